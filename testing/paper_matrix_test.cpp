#include "testing/paper_matrix_test.h"

#include "testing/window_helpers.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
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
    for (const char* keys : {"Return held", "Enter held", "Space held", "Esc held", "Ctrl+P held",
                             "every shortcut held", "every menu entry chosen by a held Return", "Esc over the tooltip",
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
void sendKey(QEvent::Type type, int key, bool repeat, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* focused = QGuiApplication::focusWindow();
    if (QWidget* popup = QApplication::activePopupWidget())
        focused = popup->windowHandle();
    if (!focused && keyboardWindow)
        focused = keyboardWindow->windowHandle();
    qt_handleKeyEvent(focused, type, key, modifiers, modifiers == Qt::NoModifier ? textOfKey(key) : QString(), repeat);
}

// A key held for about two seconds of repeats, as X11 sends them both ways:
// marked release and press pairs, and presses alone (detectable auto-repeat).
void holdKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendKey(QEvent::KeyPress, key, false, modifiers);
    for (int repeat = 0; repeat < 50; ++repeat) {
        if (repeat % 2)
            sendKey(QEvent::KeyRelease, key, true, modifiers);
        sendKey(QEvent::KeyPress, key, repeat % 2, modifiers);
    }
    sendKey(QEvent::KeyRelease, key, false, modifiers);
}

// Closes each dialog as soon as it shows, as a user who cancels it, and
// counts them.
class DialogCanceller {
public:
    DialogCanceller() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++shown_;
                dialog->reject();
                // The window the dialog was over is active again, as on a desktop.
                if (keyboardWindow)
                    keyboardWindow->activateWindow();
            }
        });
        timer_.start();
    }
    int shown() const { return shown_; }

private:
    QTimer timer_;
    int shown_ = 0;
};

// What one press of a shortcut or menu entry did: the jobs that reached the
// scheduler, the dialogs shown and the errors reported.
struct Outcome {
    int jobs = 0, dialogs = 0, errors = 0;
};

Outcome outcomeOf(PrivateCups& cups, const std::function<void()>& press) {
    const int jobsBefore = cups.submittedJobs();
    reportedErrors().clear();
    DialogCanceller canceller;
    press();
    QTest::qWait(100);
    Outcome outcome;
    outcome.dialogs = canceller.shown();
    outcome.errors = int(reportedErrors().size());
    if (cups.waitUntilIdle())
        outcome.jobs = cups.submittedJobs() - jobsBefore;
    else
        outcome.jobs = -1;
    return outcome;
}

// A shortcut or menu entry held or chosen gives at most one of each, and the
// window's Print gives its one sheet.
void checkOnePress(const QString& what, const QAction& action, const Outcome& outcome) {
    const QString seen = QString("%1 (%2): %3 jobs, %4 dialogs, %5 errors: %6")
                             .arg(what, action.objectName())
                             .arg(outcome.jobs)
                             .arg(outcome.dialogs)
                             .arg(outcome.errors)
                             .arg(reportedErrors().value(0));
    QVERIFY2(outcome.jobs >= 0 && outcome.jobs <= 1 && outcome.dialogs <= 1 && outcome.errors <= 1 &&
                 outcome.jobs + outcome.dialogs + outcome.errors <= 1,
             qPrintable(seen));
    if (action.objectName() == "mnuPrint")
        QVERIFY2(outcome.jobs == 1, qPrintable(seen));
}

// The window's menus, each with a way to open it from the keyboard: the
// context menu of a control that shows its actions (the Menu key, with the
// control focused), and a menu of its own (its button's Space, or popped up
// where it belongs).
struct WindowMenu {
    QList<QAction*> entries;
    std::function<void()> open;
};

QList<WindowMenu> menusOf(QWidget& window) {
    QList<WindowMenu> menus;
    for (QWidget* owner : window.findChildren<QWidget*>())
        if (owner->contextMenuPolicy() == Qt::ActionsContextMenu && !owner->actions().isEmpty())
            menus.push_back({owner->actions(), [owner] {
                                 // As the window system sends it for the Menu key.
                                 owner->setFocus();
                                 const QPoint at = owner->rect().center();
                                 QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, owner->mapToGlobal(at));
                                 QApplication::sendEvent(owner, &menuKey);
                             }});
    for (QMenu* menu : window.findChildren<QMenu*>())
        menus.push_back({menu->actions(), [menu] { menu->popup(menu->parentWidget()->mapToGlobal(QPoint())); }});
    return menus;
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
    } else if (keys == "Ctrl+P held") {
        holdKey(Qt::Key_P, Qt::ControlModifier);
    } else if (keys == "every shortcut held") {
        // Each with its dialog cancelled as it shows, the print button focused
        // again for the next; Ctrl+P among them.
        expected = 0;
        bool printShortcut = false;
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->shortcut().isEmpty())
                continue;
            activate(*window);
            const QKeyCombination combination = action->shortcut()[0];
            const Outcome outcome =
                outcomeOf(cups, [&] { holdKey(int(combination.key()), combination.keyboardModifiers()); });
            checkOnePress("held " + action->shortcut().toString(), *action, outcome);
            expected += outcome.jobs;
            printShortcut |= action->objectName() == "mnuPrint";
            print->setFocus();
        }
        QVERIFY(printShortcut);
        reportedErrors().clear();
    } else if (keys == "every menu entry chosen by a held Return") {
        // The entry is chosen by the held key's first press; its repeats
        // then go to the dialog it opens, or to the window's focus, the
        // print button, once the menu has closed.
        expected = 0;
        int entries = 0;
        for (const WindowMenu& menu : menusOf(*window))
            for (QAction* entry : menu.entries) {
                if (entry->isSeparator() || !entry->isEnabled())
                    continue;
                ++entries;
                activate(*window);
                print->setFocus();
                bool chosen = false;
                QTimer::singleShot(200, [&] {
                    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    if (!popup)
                        return;
                    popup->setActiveAction(entry);
                    chosen = true;
                    holdKey(Qt::Key_Return);
                });
                const Outcome outcome = outcomeOf(cups, [&] {
                    menu.open();
                    QTRY_VERIFY_WITH_TIMEOUT(chosen && !QApplication::activePopupWidget(), 5000);
                });
                QVERIFY2(chosen, qPrintable(entry->text() + ": its menu did not open"));
                checkOnePress("menu entry " + entry->text(), *entry, outcome);
                expected += outcome.jobs;
            }
        QVERIFY(entries > 0);
        reportedErrors().clear();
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
