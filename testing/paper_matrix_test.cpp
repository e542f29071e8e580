#include "testing/paper_matrix_test.h"

#include "testing/window_helpers.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <cmath>

#include <signal.h>

namespace kit::testing {

namespace {

// The print button's tooltip names the paper that a plain job gets, the
// driver's printable area, the true unit lengths and the copies that the page
// pass puts on that paper at pitch 50, and the printed page has.
void checkPrintSummary(const QString& tip, const PaperMatrix::Paper& paper) {
    const QRegularExpression summary(
        R"(^(\S+): (\S+), ([\d.]+) x ([\d.]+) mm; printable ([\d.]+) x ([\d.]+) mm; )"
        R"(1 unit = ([\d.]+) \x{00b5}m across, ([\d.]+) \x{00b5}m down; (\d+) copies, \d+ whole$)");
    const auto found = summary.match(tip);
    QVERIFY2(found.hasMatch(), qPrintable(tip));
    auto number = [&](int field) { return found.captured(field).toDouble(); };
    constexpr double mmPerPoint = 25.4 / 72;
    QRectF printable = paper.printablePoints;
    if (paper.landscape)
        printable = printable.transposed();
    const struct {
        double shown, expected, within;
    } checks[] = {
        {number(3), paper.facts.widthPoints * mmPerPoint, 1},
        {number(4), paper.facts.heightPoints * mmPerPoint, 1},
        {number(5), printable.width() * mmPerPoint, 0.5},
        {number(6), printable.height() * mmPerPoint, 0.5},
        {number(7), printable.width() * mmPerPoint * 1000 / paper.widthTwips(), 0.05},
        {number(8), printable.height() * mmPerPoint * 1000 / paper.heightTwips(), 0.05},
        {number(9), double(nodesAlong(paper.widthTwips(), 500) * nodesAlong(paper.heightTwips(), 500)), 0},
    };
    for (const auto& check : checks)
        QVERIFY2(qAbs(check.shown - check.expected) <= check.within,
                 qPrintable(QString("%1: %2 where %3 is expected").arg(tip).arg(check.shown).arg(check.expected)));
}

// The window's status line after a press that printed: what the next press
// prints, as the tooltip says it, and to which queue and as which job the
// copies of the rules went.
void checkStatusAfterPrint(QWidget& window, const PaperMatrix::Paper& paper) {
    auto* line = window.findChild<QLabel*>("statusText");
    QVERIFY(line);
    const QString next = line->text().section('\n', 0, 0), last = line->text().section('\n', 1);
    QVERIFY2(next.startsWith("Next press prints: "), qPrintable(next));
    checkPrintSummary(next.mid(QString("Next press prints: ").size()), paper);
    const QRegularExpression sent(R"(^Last press: sent to (\S+) as job (\d+): (\d+) copies on ([^;]+?)(; .+)?\.$)");
    const auto found = sent.match(last);
    QVERIFY2(found.hasMatch(), qPrintable(last));
    QVERIFY2(next.mid(QString("Next press prints: ").size()).startsWith(found.captured(1) + ": " + found.captured(4)),
             qPrintable(line->text()));
    QVERIFY(found.captured(2).toInt() > 0);
    QCOMPARE(found.captured(3).toLong(),
             long(nodesAlong(paper.widthTwips(), 500) * nodesAlong(paper.heightTwips(), 500)));
}

}  // namespace

void PaperMatrixTest::initTestCase() {
    collectErrors();
    matrix_ = std::make_unique<PaperMatrix>();
    if (!matrix_->unavailableReason().isEmpty())
        QSKIP(qPrintable("no private CUPS scheduler: " + matrix_->unavailableReason()));
}

void PaperMatrixTest::cleanupTestCase() { matrix_.reset(); }

void PaperMatrixTest::printsOnThePaperOfAPlainJob_data() {
    QTest::addColumn<QString>("row");
    for (const QString& row : PaperMatrix::rows())
        QTest::newRow(qPrintable(row)) << row;
}

void PaperMatrixTest::printsOnThePaperOfAPlainJob() {
    QFETCH(QString, row);
    QVERIFY2(matrix_->useRow(row), qPrintable(matrix_->lastError()));
    PaperMatrix::Paper paper;
    QVERIFY2(matrix_->plainJobPaper(paper), qPrintable(matrix_->lastError()));

    std::unique_ptr<QWidget> window = program_.makeWindow();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    reportedErrors().clear();
    if (const std::optional<int> width = program_.widthReadout(*window))
        QVERIFY2(qAbs(*width - paper.widthTwips()) <= 20,
                 qPrintable(QString("read-out %1, paper %2").arg(*width).arg(paper.widthTwips())));
    if (const std::optional<QString> unit = program_.unitLengthReadout(*window)) {
        const double millimetres = std::floor(200000.0 / paper.widthTwips() + 0.5) / 1000;
        QCOMPARE(*unit, QString::number(millimetres) + " mm");
    }
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    checkPrintSummary(tooltipOf(*window, "Command4"), paper);
    // The pointer leaves the button and the tooltip goes; an Esc now prints.
    QToolTip::hideText();
    QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));

    matrix_->removeOutput();
    const int jobsBefore = matrix_->cups().submittedJobs();
    program_.pressPrint(*window);
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    QVERIFY(matrix_->waitForOutput());
    QCOMPARE(matrix_->cups().submittedJobs() - jobsBefore, 1);
    checkStatusAfterPrint(*window, paper);
    checkPrintedSheet(matrix_->outputFile(), paper, 500, program_.regionsPerCopy);
}

// A queue set to a page size that neither libcups nor its driver knows: the
// tooltip and the press name it, and nothing is printed on another paper.
void PaperMatrixTest::anUnknownPaperNameIsNamed() {
    QVERIFY2(matrix_->useRow("driver default A4"), qPrintable(matrix_->lastError()));
    PrivateCups& cups = matrix_->cups();
    QVERIFY2(cups.addDriverQueue("DriverA4", {"-o", "PageSize-default=Tabloid12"}), qPrintable(cups.lastError()));
    std::unique_ptr<QWidget> window = program_.makeWindow();
    activate(*window);
    const QString tip = tooltipOf(*window, "Command4");
    QVERIFY2(tip.contains("\"Tabloid12\""), qPrintable(tip));
    QToolTip::hideText();
    QVERIFY(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    reportedErrors().clear();
    const int jobsBefore = cups.submittedJobs();
    program_.pressPrint(*window);
    QCOMPARE(reportedErrors().size(), 1);
    QVERIFY2(reportedErrors()[0].contains("\"Tabloid12\"") && reportedErrors()[0].contains("Nothing was printed"),
             qPrintable(reportedErrors()[0]));
    QVERIFY(cups.waitUntilIdle());
    QCOMPARE(cups.submittedJobs(), jobsBefore);
}

void PaperMatrixTest::keysPrintAtMostOneSheet_data() {
    QTest::addColumn<QString>("keys");
    for (const char* keys : {"Return held", "Enter held", "Space held", "Esc held", "Esc over the tooltip",
                             "box closed by a held Return", "press while a job waits"})
        QTest::newRow(keys) << QString(keys);
}

namespace {

QString textOfKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "\r";
        case Qt::Key_Space:
            return " ";
        case Qt::Key_Escape:
            return "\x1b";
        default:
            return {};
    }
}

// A key event as the window system sends it, to the window that has the
// keyboard: the active one, or, between a message box that closes and its
// window becoming active again (which the offscreen platform leaves out), the window.
QPointer<QWidget> keyboardWindow;
void sendKey(QEvent::Type type, int key, bool repeat) {
    QWindow* focused = QGuiApplication::focusWindow();
    if (!focused && keyboardWindow)
        focused = keyboardWindow->windowHandle();
    qt_handleKeyEvent(focused, type, key, Qt::NoModifier, textOfKey(key), repeat);
}

// A key held for about two seconds of repeats, as X11 sends them both ways:
// marked release and press pairs, and presses alone (detectable auto-repeat).
void holdKey(int key, bool release = true) {
    sendKey(QEvent::KeyPress, key, false);
    for (int repeat = 0; repeat < 50; ++repeat) {
        if (repeat % 2)
            sendKey(QEvent::KeyRelease, key, true);
        sendKey(QEvent::KeyPress, key, repeat % 2);
    }
    if (release)
        sendKey(QEvent::KeyRelease, key, false);
}

}  // namespace

void PaperMatrixTest::keysPrintAtMostOneSheet() {
    QFETCH(QString, keys);
    QVERIFY2(matrix_->useRow("driver default A4"), qPrintable(matrix_->lastError()));
    PrivateCups& cups = matrix_->cups();
    std::unique_ptr<QWidget> window = program_.makeWindow();
    activate(*window);
    keyboardWindow = window.get();
    auto* print = control<QPushButton>(*window, "Command4");
    print->setFocus();
    reportedErrors().clear();
    const int jobsBefore = cups.submittedJobs();
    int expected = 1;

    if (keys == "Return held") {
        holdKey(Qt::Key_Return);
    } else if (keys == "Enter held") {
        holdKey(Qt::Key_Enter);
    } else if (keys == "Space held") {
        holdKey(Qt::Key_Space);
    } else if (keys == "Esc held") {
        holdKey(Qt::Key_Escape);
        expected = program_.escapePrints ? 1 : 0;
    } else if (keys == "Esc over the tooltip") {
        tooltipOf(*window, "Command4");
        QVERIFY(QToolTip::isVisible());
        sendKey(QEvent::KeyPress, Qt::Key_Escape, false);
        sendKey(QEvent::KeyRelease, Qt::Key_Escape, false);
        if (program_.escapePrints)
            QVERIFY(!QToolTip::isVisible());
        QToolTip::hideText();
        expected = 0;
    } else if (keys == "box closed by a held Return") {
        // The press finds the queue refusing and its message box shows; the
        // held key's repeats close the box and go on into the window, and
        // the key's release is lost. Meanwhile the queue takes jobs again.
        QVERIFY(cups.reject("DriverA4"));
        EventBoundary::setPresenter({});
        QStringList boxes;
        QTimer::singleShot(300, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                boxes << box->text();
            cups.accept("DriverA4");
            for (int repeat = 0; repeat < 40; ++repeat)
                sendKey(QEvent::KeyPress, Qt::Key_Return, repeat % 2);
        });
        sendKey(QEvent::KeyPress, Qt::Key_Return, false);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        collectErrors();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].contains("not accepting jobs"), qPrintable(boxes[0]));
        QCOMPARE(window->isVisible(), true);
        QTest::qWait(200);
        sendKey(QEvent::KeyRelease, Qt::Key_Return, false);  // let go at last, for the next row
        expected = 0;
    } else if (keys == "press while a job waits") {
        // The scheduler stops answering for a while; meanwhile an
        // accessibility client presses the button.
        QVERIFY(cups.signal(SIGSTOP));
        bool pressedMeanwhile = false;
        QTimer::singleShot(300, [&] {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(print);
            if (QAccessibleActionInterface* actions = button ? button->actionInterface() : nullptr) {
                actions->doAction(QAccessibleActionInterface::pressAction());
                pressedMeanwhile = true;
            }
        });
        QTimer::singleShot(1200, [&] { cups.signal(SIGCONT); });
        sendKey(QEvent::KeyPress, Qt::Key_Return, false);
        sendKey(QEvent::KeyRelease, Qt::Key_Return, false);
        QTest::qWait(1500);
        cups.signal(SIGCONT);
        QVERIFY(pressedMeanwhile);
    }
    QVERIFY(cups.waitUntilIdle());
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    QCOMPARE(cups.submittedJobs() - jobsBefore, expected);
}

}  // namespace kit::testing
