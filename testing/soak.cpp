/*
 * Drives one program window through long sessions against a private print scheduler. runSoak draws
 * random actions from a single seeded generator and, after each, compares the read-outs and the
 * program's state with the sliders; runRepetition repeats slider changes and prints and bounds the
 * growth of resident memory. Both begin with showSession, which needs a printer that is ready
 * before it makes the window. The Qt Test checks inside helpers and lambdas return only from that
 * function, so the session loops ask currentTestFailed before going on.
 */
#include "testing/soak.h"

#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"
#include "testing/private_cups.h"
#include "testing/set_up_problem.h"
#include "testing/window_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace kit::testing {

namespace {

// The second field of statm counts resident pages: 5000 pages of 4096 bytes give 5000 * 4 = 20000
// kB. Gives -1 when the file cannot be opened or has no second field.
long residentKilobytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

enum class PrinterMode { A4, Letter, Rejecting, Missing };

// The private scheduler with an A4 and a Letter queue; the session picks the
// default, rejects jobs or takes the default queue away.
class SoakPrinter {
public:
    SoakPrinter() {
        if (cups_.unavailableReason().isEmpty())
            ready_ = cups_.addQueue("Sheet", "A4") && cups_.addQueue("Letter", "Letter") && cups_.setDefault("Sheet");
    }
    // Why the session cannot print, or empty when it can.
    QString unavailableReason() const { return cups_.unavailableReason(); }
    bool available() const { return ready_; }
    PrinterMode mode() const { return mode_; }
    QString queue() const { return mode_ == PrinterMode::Letter ? "Letter" : "Sheet"; }

    void setMode(PrinterMode mode) {
        if (!ready_ || mode == mode_)
            return;
        // Undoes the old mode first, so that both queues exist and accept jobs before the new mode
        // is set up. From Rejecting to Missing, for example, "Sheet" accepts again, is made the
        // default and is then removed.
        if (mode_ == PrinterMode::Rejecting)
            QVERIFY(cups_.accept("Sheet"));
        if (mode_ == PrinterMode::Missing)
            QVERIFY(cups_.addQueue("Sheet", "A4"));
        mode_ = mode;
        QVERIFY(cups_.setDefault(queue()));
        if (mode == PrinterMode::Missing)  // the default queue goes, and no other becomes the default
            QVERIFY(cups_.removeQueue("Sheet"));
        if (mode == PrinterMode::Rejecting)
            QVERIFY(cups_.reject("Sheet"));
    }

    PrivateCups& cups() { return cups_; }

private:
    PrivateCups cups_;
    bool ready_ = false;
    PrinterMode mode_ = PrinterMode::A4;
};

// The window of a session, shown, its error reports collected; what stands
// in the way when the printer cannot take the session's presses.
SetUpProblem showSession(const SoakProgram& program, SoakPrinter& printer, std::unique_ptr<QWidget>& window) {
    collectErrors();
    if (!printer.unavailableReason().isEmpty())
        return {true, "no private CUPS scheduler for the print presses: " + printer.unavailableReason()};
    if (!printer.available())
        return {false, "the private scheduler took no queue: " + printer.cups().lastError()};
    window = program.makeWindow();
    window->show();
    return {};
}

// Presses print; checks what a user would see for the printer's state.
void pressPrint(QWidget& window, const SoakProgram& program, SoakPrinter& printer, std::mt19937& random,
                int& expectedPages, int& validPages) {
    reportedErrors().clear();
    const bool expectPage =
        printer.available() && (printer.mode() == PrinterMode::A4 || printer.mode() == PrinterMode::Letter);
    expectedPages += expectPage;
    const QString queue = printer.queue();
    // An output file left by an earlier press would pass for this one's.
    if (printer.available())
        printer.cups().removeOutput(queue);
    if (program.escPrints && random() % 2)
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        control<QPushButton>(window, "Command4")->click();
    if (!expectPage) {
        QCOMPARE(reportedErrors().size(), 1);
        if (printer.available()) {
            // A job still under way could write its file later, so the absence is checked only
            // once the scheduler is idle.
            QVERIFY(printer.cups().waitUntilIdle());
            QVERIFY(!QFileInfo::exists(printer.cups().outputFile(queue)));
        }
        return;
    }
    QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
    QVERIFY(printer.cups().waitForOutput(queue));
    const PdfFacts facts = pdfFacts(printer.cups().outputFile(queue));
    QCOMPARE(facts.pages, 1);
    // Paper sizes in points of 1/72 inch: A4 is 210 / 25.4 * 72 = 595.28 wide, Letter 8.5 * 72 =
    // 612. The half-point tolerance below accepts a page rounded to 595 x 842.
    const QSizeF paper = printer.mode() == PrinterMode::Letter ? QSizeF(612, 792) : QSizeF(595.28, 841.89);
    QVERIFY2(
        qAbs(facts.widthPoints - paper.width()) < 0.5 && qAbs(facts.heightPoints - paper.height()) < 0.5,
        qPrintable(QString("%1 printed on %2 x %3 points").arg(queue).arg(facts.widthPoints).arg(facts.heightPoints)));
    ++validPages;
}

// Plays a drag of one to twelve moves in which further buttons may go down and up. It checks
// nothing itself; the session loop does so afterwards.
void drag(QWidget& window, std::mt19937& random) {
    auto* canvas = control<CanvasWidget>(window, "Picture1");
    scrollIntoView(*canvas);  // the window may be smaller than its layout
    QWindow* handle = window.windowHandle();
    auto anywhere = [&](int reach) {
        // A reach of 0 gives 0 to 465 on the canvas, a reach of 2000 gives -2000 to 2465, which
        // can lie far outside it.
        std::uniform_int_distribution<int> coordinate(-reach, 465 + reach);
        return canvas->mapTo(&window, QPoint(coordinate(random), coordinate(random)));
    };
    // Left stands twice, so the first press is left in two cases of four; the later draw skips the
    // first entry and picks the three buttons evenly.
    const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    const Qt::MouseButton first = buttons[random() % 4];
    QTest::mousePress(handle, first, {}, anywhere(0));
    // Follows which buttons are down, so that a drawn button is released if held and pressed if
    // not. It can become empty before the moves end.
    std::set<Qt::MouseButton> held{first};
    const int moves = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < moves; ++i) {
        const QPoint at = anywhere(random() % 3 == 0 ? 2000 : 0);
        if (random() % 6 == 0) {
            const Qt::MouseButton other = buttons[1 + random() % 3];
            if (held.count(other)) {
                QTest::mouseRelease(handle, other, {}, at);
                held.erase(other);
            } else {
                QTest::mousePress(handle, other, {}, at);
                held.insert(other);
            }
        }
        QTest::mouseMove(handle, at);
    }
    // No button stays down into the next action.
    const QPoint end = anywhere(random() % 3 == 0 ? 2000 : 0);
    for (Qt::MouseButton button : held)
        QTest::mouseRelease(handle, button, {}, end);
}

}  // namespace

QtMessageHandler testMessages = nullptr;

// Drags far outside the window are the point; Qt Test's note about each is not.
void quietOutsideEvents(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains("occurs outside target window") && testMessages)
        testMessages(type, context, message);
}

QString latticeDisagreement(const LatticeParams& params, QWidget& window) {
    auto value = [&](const char* name) { return control<QScrollBar>(window, name)->value(); };
    if (params.dx != value("HScroll7") || params.dy != value("HScroll8") ||
        params.stx != static_cast<float>(value("HScroll9")) || params.sty != static_cast<float>(value("HScroll10")))
        return QString("the lattice parameters differ from their sliders");
    // Looked up without control, because a window may have no such slider; the amplitude is then
    // not compared.
    auto* angle = window.findChild<QScrollBar*>("HScroll11");
    // Exact comparison: slider value 157 must be held as 1.57 rounded to float.
    if (angle && params.da != static_cast<float>(angle->value() / 100.0))
        return QString("the angle amplitude differs from its slider");
    return QString();
}

void runSoak(const SoakProgram& program, int actions) {
    testMessages = qInstallMessageHandler(quietOutsideEvents);
    // Puts the old handler back on every way out, including the returns hidden in QVERIFY.
    struct Restore {
        ~Restore() { qInstallMessageHandler(testMessages); }
    } restore;
    const QByteArray seedText = qgetenv("SHEET_SOAK_SEED");
    const unsigned seed = seedText.isEmpty() ? std::random_device{}() : seedText.toUInt();
    std::printf("soak seed %u (replay with SHEET_SOAK_SEED=%u), %d actions\n", seed, seed, actions);
    // Flushed at once, so the seed is on record even if the session crashes.
    std::fflush(stdout);
    // Every choice below draws from this one generator, so adding, dropping or reordering a draw
    // changes what a given seed replays.
    std::mt19937 random(seed);

    SoakPrinter printer;
    // Declared after the printer, so the window is destroyed first, while the scheduler still
    // exists.
    std::unique_ptr<QWidget> window;
    SHEET_SET_UP(showSession(program, printer, window));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // A right press on a scroll bar (the window's own, on a screen smaller
    // than its layout, or a slider) opens the bar's menu, which waits for the
    // user: the session closes it again, as a user who did not mean it would.
    QTimer closeMenus;
    QObject::connect(&closeMenus, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    closeMenus.start(50);

    // A read-out keeps its first text until its slider moves for the first time, so that text is
    // the expected one until then.
    std::map<std::string, QString> initialText;
    std::map<std::string, int> lastValue;
    // changed only grows: a slider moved back to its first value is still expected to show
    // r.text(value). typed holds boxes whose text the session overwrote, which are not compared
    // for now.
    std::set<std::string> changed, typed;
    for (const SliderReadout& r : program.readouts) {
        initialText[r.readout] = control<QLineEdit>(*window, r.readout)->text();
        lastValue[r.slider] = control<QScrollBar>(*window, r.slider)->value();
    }

    int expectedPages = 0, validPages = 0;
    for (int action = 0; action < actions; ++action) {
        // The limits below are running totals out of 100: 30 for setting a value, 45 - 30 = 15 for
        // a step, and 70 - 68 = 2 for a print.
        const int kind = static_cast<int>(random() % 100);
        QString what;
        // Drawn for every action, even one that uses no slider; readouts must not be empty, as the
        // remainder by zero is undefined.
        const SliderReadout& pick = program.readouts[random() % program.readouts.size()];
        auto* slider = control<QScrollBar>(*window, pick.slider);
        if (kind < 30) {
            // One draw in ten goes exactly to each end of the range; the rest are spread over the
            // whole of it.
            const int choice = static_cast<int>(random() % 10);
            const int value = choice == 0 ? slider->minimum()
                              : choice == 1
                                  ? slider->maximum()
                                  : std::uniform_int_distribution<int>(slider->minimum(), slider->maximum())(random);
            what = QString("%1 to %2").arg(pick.slider).arg(value);
            slider->setValue(value);
        } else if (kind < 45) {
            const QAbstractSlider::SliderAction steps[] = {
                QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub};
            what = QString("%1 step").arg(pick.slider);
            slider->triggerAction(steps[random() % 4]);
        } else if (kind < 55) {
            const Qt::Key keys[] = {Qt::Key_Right,    Qt::Key_Left, Qt::Key_PageUp,
                                    Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            what = QString("%1 key").arg(pick.slider);
            slider->setFocus();
            QTest::keyClick(slider, keys[random() % 6]);
        } else if (kind < 68) {
            const char* button = program.startButtons[random() % program.startButtons.size()];
            what = QString("click %1").arg(button);
            control<QPushButton>(*window, button)->click();
        } else if (kind < 70) {
            // A4 comes up in three cases of six, the others in one each. The mode stays until the
            // next print action.
            const PrinterMode modes[] = {PrinterMode::A4,     PrinterMode::A4,        PrinterMode::A4,
                                         PrinterMode::Letter, PrinterMode::Rejecting, PrinterMode::Missing};
            printer.setMode(modes[random() % 6]);
            what = QString("print with printer mode %1").arg(int(printer.mode()));
            pressPrint(*window, program, printer, random, expectedPages, validPages);
        } else if (kind < 85) {
            what = "drag on Picture1";
            if (program.measures || random() % 4 == 0)
                drag(*window, random);
        } else if (kind < 93) {
            const SliderReadout& box = program.readouts[random() % program.readouts.size()];
            what = QString("type into %1").arg(box.readout);
            QTest::keyClicks(control<QLineEdit>(*window, box.readout), "7,5x");
            typed.insert(box.readout);
        } else {
            const QSize size(300 + static_cast<int>(random() % 1200), 200 + static_cast<int>(random() % 900));
            what = QString("resize to %1 x %2").arg(size.width()).arg(size.height());
            window->resize(size);
        }
        if (QTest::currentTestFailed()) {
            qWarning("action %d (%s) failed, seed %u", action, qPrintable(what), seed);
            return;
        }
        QVERIFY2(window->isVisible(), qPrintable(what));

        for (const SliderReadout& r : program.readouts) {
            const int value = control<QScrollBar>(*window, r.slider)->value();
            if (value != lastValue[r.slider]) {
                changed.insert(r.slider);
                // The slider's Change writes the read-out again, which replaces the typed text:
                // after a move from 10 to 12 the box is compared with r.text(12).
                typed.erase(r.readout);
                lastValue[r.slider] = value;
            }
            if (typed.count(r.readout))
                continue;
            const QString expected = changed.count(r.slider) ? r.text(value) : initialText[r.readout];
            const QString shown = control<QLineEdit>(*window, r.readout)->text();
            QVERIFY2(shown == expected, qPrintable(QString("after action %1 (%2), seed %3: %4 shows \"%5\", %6 at %7 "
                                                           "expects \"%8\"")
                                                       .arg(action)
                                                       .arg(what)
                                                       .arg(seed)
                                                       .arg(r.readout, shown, r.slider)
                                                       .arg(value)
                                                       .arg(expected)));
        }
        const QString disagreement = program.disagreement(*window);
        QVERIFY2(
            disagreement.isEmpty(),
            qPrintable(QString("after action %1 (%2), seed %3: %4").arg(action).arg(what).arg(seed).arg(disagreement)));
    }
    std::printf("soak done: %d valid one-page PDFs printed of %d presses on a working queue\n", validPages,
                expectedPages);
    QCOMPARE(validPages, expectedPages);
    QVERIFY(printer.cups().waitUntilIdle());
    EventBoundary::setPresenter({});
}

// Both counts are split over ten rounds by integer division, so multiples of ten run in full,
// while 205 prints would make 20 a round, 200 in all.
void runRepetition(const SoakProgram& program, int passes, int prints) {
    SoakPrinter printer;
    std::unique_ptr<QWidget> window;
    SHEET_SET_UP(showSession(program, printer, window));
    auto* amplitude = control<QScrollBar>(*window, "HScroll9");
    control<QScrollBar>(*window, "HScroll7")->setValue(20);
    control<QScrollBar>(*window, "HScroll8")->setValue(20);

    // Alternates 11 and 10 because a scroll bar signals a change only when the value differs; an
    // offset of 1 starts with 10. Gives the mean time per setValue in milliseconds.
    auto timedPasses = [&](int count, int offset) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < count; ++i)
            amplitude->setValue((offset + i) % 2 ? 10 : 11);
        return static_cast<double>(clock.nsecsElapsed()) / 1e6 / count;
    };
    // The clicks may queue up jobs; the scheduler is waited for once, after the last of them.
    auto pressPrints = [&](int count) {
        for (int i = 0; i < count; ++i) {
            reportedErrors().clear();
            control<QPushButton>(*window, "Command4")->click();
            QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        }
        QVERIFY(printer.cups().waitUntilIdle(300000));
    };

    // Warm up, then measure.
    timedPasses(200, 0);
    // Prints run at 500, passes at 20. These first rounds let memory that is taken once on first
    // use settle before the baseline is read.
    control<QScrollBar>(*window, "HScroll7")->setValue(500);
    control<QScrollBar>(*window, "HScroll8")->setValue(500);
    pressPrints(10);
    control<QScrollBar>(*window, "HScroll7")->setValue(20);
    control<QScrollBar>(*window, "HScroll8")->setValue(20);
    const long startKb = residentKilobytes();
    const double firstPassMs = timedPasses(100, 0);

    const int rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        timedPasses(passes / rounds, round);
        control<QScrollBar>(*window, "HScroll7")->setValue(500);
        control<QScrollBar>(*window, "HScroll8")->setValue(500);
        pressPrints(prints / rounds);
        if (QTest::currentTestFailed())
            return;
        control<QScrollBar>(*window, "HScroll7")->setValue(20);
        control<QScrollBar>(*window, "HScroll8")->setValue(20);
    }
    const double lastPassMs = timedPasses(100, 1);
    const long endKb = residentKilobytes();
    // 400 is 200 warm-up passes and two timed sets of 100; 10 is the warm-up prints.
    std::printf(
        "repetition: %d lattice passes and %d prints; resident %ld kB at the start, %ld kB at the end "
        "(%+ld kB); a pass took %.3f ms at the start and %.3f ms at the end\n",
        passes + 400, prints + 10, startKb, endKb, endKb - startKb, firstPassMs, lastPassMs);
    // Written out before the check, so the figures are there when it fails.
    std::fflush(stdout);
    // Flat: what a leak of one page or one pass per press would far exceed.
    QVERIFY2(endKb - startKb < 16L * 1024, "resident memory grew by more than 16 MB");
    EventBoundary::setPresenter({});
}

}  // namespace kit::testing
