/*
 * Drives the sacculo form through its own widgets, looked up by object name, and checks the
 * read-outs, the pixels of both canvases and the form's state. Each test builds its own form, so
 * what passes from one test to another is process-wide: the collected errors, the decimal
 * separator and the CUPS_SERVER variable. The first two are reset before each test; a test that
 * needs an unreachable printing service sets the third itself. Expected figures are computed here
 * from the drawing rules and compared with the canvas.
 */
#include "kit/core/numbers.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"
#include "sacculo/form1.h"
#include "testing/private_cups.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include "testing/canvas_figures.h"
#include "testing/page_comparison.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"

#include <QtTest>

#include <cmath>
#include <memory>

using kit::testing::PrivateCups;

using namespace kit::testing;

namespace {

// A shown window. Whether it came on the screen is for the test to check: a
// failed check in a constructor would only leave the constructor.
struct Window {
    Window() : form(std::make_unique<sacculo::Form1>()) {
        form->show();
        // Runs the event loop until the window is exposed, or returns false when its time runs
        // out. isVisible(), mouse events and the window handle mean little before that.
        exposed = QTest::qWaitForWindowExposed(form.get());
    }
    // Owns the form: references from canvasOf() and pointers from control() end with this object,
    // so the Window must outlive them in a test.
    std::unique_ptr<sacculo::Form1> form;
    bool exposed = false;
    // Gives the helpers the plain QWidget they take; tests reach the form's own state through the
    // form member.
    QWidget& operator*() { return *form; }
};

}  // namespace

// Qt Test runs the private slots by name: initTestCase() once, init() before each test and each
// data row, a slot ending in _data to fill the table of its namesake, and the others as tests.
class SacculoWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { collectErrors(); }
    void init() {
        // Tests switch the separator to a comma and do not switch it back, and a failed check
        // leaves a test at once. Resetting here rather than at the end of a test covers both
        // cases.
        reportedErrors().clear();
        kit::setDecimalSeparator(".");
    }

    void printedPageIsTheSheetOfTheReferencePage() {
        sacculo::Form1 window;
        // Turned and jittered copies, some over the page's edges.
        for (auto [name, value] :
             {std::pair{"HScroll7", 30}, {"HScroll8", 40}, {"HScroll9", 200}, {"HScroll10", 120}, {"HScroll11", 314}})
            slide(window, name, value);
        // A copy, taken after the sliders have moved, so that the sheet is drawn from these
        // settings and the window plays no further part.
        const sacculo::State start = window.state();
        checkSameSheetAsReference([&](kit::PrinterPage& page) {
            // A working copy for each call: start stays as it was, so a repeated call begins with
            // the same random state and orientation.
            sacculo::State state = start;
            kit::printSheet(page, state.lattice.params, state.lattice.nodes, state.random, &state.orientation, [&] {
                // The callback captures by reference and reads the cell and the orientation at the
                // moment it is called. It must therefore use the same state object that
                // printSheet() was given.
                sacculo::drawPollen(page, state.shape.full, state.lattice.nodes.cellX, state.lattice.nodes.cellY,
                                    state.orientation);
            });
        });
    }
    void everyCaptionIsShownWhole() {
        sacculo::Form1 window;
        window.show();
        checkCaptionsFit(window);
    }
    void enterPressesAFocusedButtonAndReadoutsLineUp() {
        sacculo::Form1 window;
        checkEnterAndReadoutAlignment(window, "Command2");
    }
    void aKeyboardReachesAndMovesEverySlider() {
        sacculo::Form1 window;
        checkSlidersByKeyboard(window, {"HScroll2", "HScroll7", "HScroll8", "HScroll9", "HScroll10", "HScroll11"});
    }
    void startsWithTheControlsOfTheLayout() {
        Window w;
        QVERIFY(w.exposed);
        QWidget& f = *w;
        QCOMPARE(f.windowTitle(), QString("Sacculo"));
        QCOMPARE(control<QWidget>(f, "layout")->size(), QSize(998, 733));
        struct Expected {
            const char* name;
            QRect geometry;
        };
        // geometry() counts from the parent's corner, not the window's. Command2 at (360, 8) is
        // thus a place inside Picture2, which the parent check below confirms.
        for (Expected e : {Expected{"Picture1", {24, 0, 465, 465}},
                           {"Picture2", {504, 0, 465, 465}},
                           {"Command1", {376, 16, 65, 41}},
                           {"Command4", {512, 640, 185, 89}},
                           {"HScroll11", {776, 640, 129, 33}},
                           {"Label8", {8, 0, 337, 129}},
                           {"Command2", {360, 8, 65, 41}},
                           {"Text4", {240, 680, 65, 33}}})
            QCOMPARE(control<QWidget>(f, e.name)->geometry(), e.geometry);
        QCOMPARE(control<QWidget>(f, "Command2")->parentWidget()->objectName(), QString("Picture2"));
        QCOMPARE(control<QPushButton>(f, "Command4")->text(), QString("print out on DIN A4 "));
        QCOMPARE(control<QLabel>(f, "Label4")->text(), QString("distance = "));
        QCOMPARE(control<QLabel>(f, "Label16")->text(), QString("total width of printed page ="));
        QCOMPARE(control<QLabel>(f, "Label7")->font().pointSize(), 12);
        QCOMPARE(control<QLineEdit>(f, "Text2")->font().pointSize(), 8);
        // isVisible() is also false for a child of a window that is not shown, so this says
        // something only because the window was found exposed above.
        for (const char* hidden : {"Label4", "Text3", "Label5", "Label16", "Text4", "Label6"})
            QVERIFY2(!control<QWidget>(f, hidden)->isVisible(), hidden);
        // Text7 and Text8 read ten times their slider, 500 for position 50. Text2 starts as a bare
        // "1" and gets its " x" only once the size slider has moved.
        for (auto [box, initial] : {std::pair{"Text2", "1"},
                                    {"Text3", ""},
                                    {"Text4", ""},
                                    {"Text7", "500"},
                                    {"Text8", "500"},
                                    {"Text9", "0"},
                                    {"Text10", "0"},
                                    {"Text11", "0"}})
            QCOMPARE(textOf(f, box), QString(initial));
        struct Range {
            const char* name;
            int min, max, small, large, value;
        };
        for (Range r : {Range{"HScroll2", 1, 200, 1, 1, 100},
                        {"HScroll7", 10, 500, 1, 10, 50},
                        {"HScroll8", 10, 500, 1, 1, 50},
                        {"HScroll9", 0, 200, 1, 1, 0},
                        {"HScroll10", 0, 200, 1, 1, 0},
                        {"HScroll11", 0, 314, 1, 1, 0}}) {
            auto* s = control<QScrollBar>(f, r.name);
            QCOMPARE(s->minimum(), r.min);
            QCOMPARE(s->maximum(), r.max);
            QCOMPARE(s->singleStep(), r.small);
            QCOMPARE(s->pageStep(), r.large);
            QCOMPARE(s->value(), r.value);
        }
        QCOMPARE(inkPixels(canvasOf(f, "Picture1")), 0);
        QCOMPARE(inkPixels(canvasOf(f, "Picture2")), 0);
        QCOMPARE(canvasOf(f, "Picture1").background(), kit::kLightGrey);
        // The state must agree with the sliders before any of them moves: dx is the 50 of
        // HScroll7, and radius4 is the unscaled 70 that belongs to size position 100.
        QCOMPARE(w.form->state().lattice.params.dx, int16_t(50));
        QCOMPARE(w.form->state().shape.full.radius4, 70.0f);
    }

    void sizeSliderRescalesBeforeAnyOrientation() {
        Window w;
        QVERIFY(w.exposed);
        // The slider already stands at 100, and a scroll bar reports no change when it is given
        // the value it has. Going to 150 first makes the return to 100 a real change that draws.
        slide(*w, "HScroll2", 150);
        QCOMPARE(textOf(*w, "Text2"), QString("1.5 x"));
        slide(*w, "HScroll2", 100);
        QCOMPARE(textOf(*w, "Text2"), QString("1 x"));
        // Five concentric circles on each canvas.
        const auto& p1 = canvasOf(*w, "Picture1");
        // No axis is set yet, so the circles share the origin as their centre and each radius can
        // be read off at (r, 0).
        for (int r : {84, 70, 66, 60, 50})
            QCOMPARE(p1.pixel(r, 0), kit::kBlack);
        // At position 150 the smallest circle had radius 50 * 1.5 = 75. Grey here shows that the
        // earlier drawing was wiped before the new one.
        QCOMPARE(p1.pixel(75, 0), kit::kLightGrey);
        QCOMPARE(p1.pixel(0, 0), kit::kLightGrey);
        const auto& p2 = canvasOf(*w, "Picture2");
        // Picture2 shows a tenth of the size: the outer radius 84 becomes 8.4 and lands on pixel
        // 8.
        QCOMPARE(p2.pixel(8, 0), kit::kBlack);
        QCOMPARE(p2.pixel(0, 0), kit::kLightGrey);

        slide(*w, "HScroll2", 1);
        QCOMPARE(textOf(*w, "Text2"), QString("0.01 x"));
        // At factor 0.01 even the largest radius is 0.84, less than a pixel, so the whole object
        // shrinks to the one pixel at the origin.
        QCOMPARE(inkPixels(p1), 1);
        QCOMPARE(inkPixels(p2), 1);
        QCOMPARE(p1.pixel(0, 0), kit::kBlack);

        kit::setDecimalSeparator(",");
        slide(*w, "HScroll2", 150);
        QCOMPARE(textOf(*w, "Text2"), QString("1,5 x"));
    }

    // Every circle on both canvases where the rules put it: on Picture1 the
    // grain at full scale about the origin, on Picture2 a regular pass of
    // tenth-scale grains on the nodes, turned to 3.14 by the start button; or,
    // before any orientation, the one grain of the size slider on each.
    void everyCircleIsWhereTheRulesPutIt_data() {
        QTest::addColumn<bool>("oriented");
        QTest::addColumn<QList<int>>("sliders");  // HScroll2, HScroll7, HScroll8
        // The two pitches are read only in oriented rows; here they just fill the list.
        QTest::newRow("no orientation yet") << false << QList<int>{150, 50, 50};
        QTest::newRow("start values") << true << QList<int>{100, 50, 50};
        QTest::newRow("smaller, uneven pitch") << true << QList<int>{60, 80, 40};
        QTest::newRow("small, dense and wide") << true << QList<int>{37, 30, 110};
        QTest::newRow("larger") << true << QList<int>{150, 120, 70};
    }
    void everyCircleIsWhereTheRulesPutIt() {
        QFETCH(bool, oriented);
        QFETCH(QList<int>, sliders);
        Window w;
        QVERIFY(w.exposed);
        // The button comes before the size slider, so the slider has to rescale an object that is
        // already turned. In the row with size 100 the slider does not move, and Picture1 shows
        // what the button itself drew.
        if (oriented)
            click(*w, "Command1");
        slide(*w, "HScroll2", sliders[0]);
        // The rules: base sizes times the factor in single precision, a tenth
        // of each on Picture2; the axis (cos, sin) of the stored angle, or
        // none before one is set; the side pairs pushed across it.
        const auto single = [](double value) { return double(float(value)); };
        const double factor = single(sliders[0] / 100.0);
        const float angle = 3.14f;
        // With both at 0 the offsets vanish and the eleven circles fall together into five rings,
        // of base radii 84, 70, 66, 60 and 50.
        const double c = oriented ? single(std::cos(double(angle))) : 0,
                     s = oriented ? single(std::sin(double(angle))) : 0;
        const auto grain = [&](double cx, double cy, double scale) {
            // scale is only a switch: anything but 1 means division by ten, after the full size
            // has been rounded. Base 84 at factor 1.5 gives 126, and 12.6 on Picture2.
            const auto size = [&](double base) {
                const double full = single(base * factor);
                return scale == 1 ? full : single(full / 10);
            };
            const double r[] = {size(84), size(84), size(66), size(50), size(70), size(60)};
            const double d1 = size(30), d2 = size(60), d3 = size(90), d4 = size(130), d5 = size(120);
            // The push (o * s, -o * c) stands at right angles to the axis (c, s) and is the same
            // for both circles of a pair. At 3.14 and full size, side pair 4 ahead lies at x =
            // -130 - 0.14 and y = 0.21 - 90, about (-130.14, -89.79).
            const double o1 = size(-90), o2 = size(-45);
            return std::vector<CanvasOutline>{
                {"central circle", cx, cy, r[0], r[0]},
                {"pair 1, ahead", cx + d1 * c, cy + d1 * s, r[1], r[1]},
                {"pair 1, behind", cx - d1 * c, cy - d1 * s, r[1], r[1]},
                {"pair 2, ahead", cx + d2 * c, cy + d2 * s, r[2], r[2]},
                {"pair 2, behind", cx - d2 * c, cy - d2 * s, r[2], r[2]},
                {"pair 3, ahead", cx + d3 * c, cy + d3 * s, r[3], r[3]},
                {"pair 3, behind", cx - d3 * c, cy - d3 * s, r[3], r[3]},
                {"side pair 4, ahead", cx + d4 * c + single(o1 * s), cy + d4 * s - single(o1 * c), r[4], r[4]},
                {"side pair 4, behind", cx - d4 * c + single(o1 * s), cy - d4 * s - single(o1 * c), r[4], r[4]},
                {"side pair 5, ahead", cx + d5 * c + single(o2 * s), cy + d5 * s - single(o2 * c), r[5], r[5]},
                {"side pair 5, behind", cx - d5 * c + single(o2 * s), cy - d5 * s - single(o2 * c), r[5], r[5]}};
        };
        std::vector<CanvasOutline> preview = grain(0, 0, 0.1);
        if (oriented) {
            slide(*w, "HScroll7", sliders[1]);
            slide(*w, "HScroll8", sliders[2]);
            click(*w, "Command2");
            preview.clear();
            // The jitter sliders stay at 0, so the copies sit exactly on the nodes. Both ends are
            // included if the pitch meets them: pitch 80 gives -230, -150, -70, 10, 90 and 170,
            // six columns, and pitch 40 twelve rows up to 210.
            for (int gx = -230; gx <= 230; gx += sliders[1])
                for (int gy = -230; gy <= 230; gy += sliders[2])
                    for (CanvasOutline& outline : grain(gx, gy, 0.1)) {
                        // Puts the node into the name, so that a mismatch message tells which copy
                        // is wrong.
                        outline.name += QString(" of the copy at (%1, %2)").arg(gx).arg(gy);
                        preview.push_back(outline);
                    }
        }
        const QString designer = outlinesMismatch(canvasOf(*w, "Picture1"), grain(0, 0, 1));
        QVERIFY2(designer.isEmpty(), qPrintable("Picture1: " + designer));
        const QString lattice = outlinesMismatch(canvasOf(*w, "Picture2"), preview);
        QVERIFY2(lattice.isEmpty(), qPrintable("Picture2: " + lattice));
    }

    void startButtonDrawsTheOrientedObjectWithoutAPrintingService() {
        // CUPS_SERVER may name a socket path. Set before the window is built, it holds for
        // whatever the form asks of the printing service.
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        Window w;
        QVERIFY(w.exposed);
        click(*w, "Command1");
        const auto& p1 = canvasOf(*w, "Picture1");
        // Circle 8 at about (-130.14, -89.79) with radius 70, circle 11 at (119.93, -45.19) with radius 60.
        QCOMPARE(p1.pixel(-130 - 70, -90), kit::kBlack);
        QCOMPARE(p1.pixel(120 + 60, -45), kit::kBlack);
        QCOMPARE(p1.pixel(-130, -90 - 70), kit::kBlack);
        // The start button draws on Picture1 alone; the lattice waits for its own trigger.
        QCOMPARE(inkPixels(canvasOf(*w, "Picture2")), 0);
        // No error box for someone who only shapes the object: the page
        // read-out and the status line say what is missing and how to set it up.
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        checkNoPrinterShown(*w, "Text4");
        QCOMPARE(w.form->state().orientation.angle, 3.14f);
        // The program goes on.
        slide(*w, "HScroll2", 200);
        QCOMPARE(textOf(*w, "Text2"), QString("2 x"));
        // At factor 2 one circle of side pair 4 has its centre near (-260, -180) and radius 140,
        // so it crosses the left edge column, x = -230, near y = -43. Ink there shows that an
        // object larger than the canvas is cut at the edge and still drawn.
        bool clipped = false;
        for (int y = -230; y <= 230; ++y)
            clipped |= p1.pixel(-230, y) == kit::kBlack;
        QVERIFY(clipped);
    }

    void errorsAreShownInAMessageBox() {
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        // Takes the collecting presenter away, so that the error goes to the message box.
        kit::EventBoundary::setPresenter({});
        Window w;
        QVERIFY(w.exposed);
        QString shown, title;
        // The modal box runs its own event loop, and click() returns only when it is closed. The
        // timer that reads and accepts it must therefore be started first. If no box is found,
        // shown stays empty and the check on it fails.
        QTimer::singleShot(200, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                title = box->windowTitle();
                box->accept();
            }
        });
        click(*w, "Command4");
        // Comes before the checks, because a failed one returns at once and would leave later
        // tests with modal boxes instead of collected errors.
        collectErrors();
        QVERIFY2(shown.contains("printing service cannot be reached"), qPrintable(shown));
        QCOMPARE(title, QString("Sacculo"));
        QVERIFY(w.form->isVisible());
    }

    void latticeTriggersFollowTheirRows() {
        Window w;
        QVERIFY(w.exposed);
        click(*w, "Command2");
        const auto& p2 = canvasOf(*w, "Picture2");
        QVERIFY(inkPixels(p2) > 0);
        // After a pass the counters hold the first node beyond the canvas: from -230 in steps of
        // 50 the last one drawn is 220, and the next is 270.
        QCOMPARE(w.form->state().lattice.nodes.cellX, int16_t(270));
        QCOMPARE(w.form->state().lattice.nodes.cellY, int16_t(270));

        auto* dx = control<QScrollBar>(*w, "HScroll7");
        dx->setFocus();
        // One single step takes the slider from 50 to 51. The nodes then run from -230 to 229, and
        // the counter stops at 280. The page step that follows adds 10, hence 610.
        QTest::keyClick(dx, Qt::Key_Right);
        QCOMPARE(textOf(*w, "Text7"), QString("510"));
        QCOMPARE(w.form->state().lattice.nodes.gridX, int16_t(-230 + 10 * 51));
        dx->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(textOf(*w, "Text7"), QString("610"));

        slide(*w, "HScroll9", 20);
        QCOMPARE(textOf(*w, "Text9"), QString("200"));
        slide(*w, "HScroll10", 200);
        QCOMPARE(textOf(*w, "Text10"), QString("2000"));
        kit::setDecimalSeparator(",");
        // This slider counts in hundredths: 157 is 1.57 in the state and "1,57" with the comma set
        // just above.
        slide(*w, "HScroll11", 157);
        QCOMPARE(textOf(*w, "Text11"), QString("1,57"));
        QCOMPARE(w.form->state().lattice.params.da, 1.57f);
        const float lastAngle = w.form->state().orientation.angle;
        slide(*w, "HScroll8", 100);
        QCOMPARE(textOf(*w, "Text8"), QString("1000"));
        // The angle is compared while da is no longer 0: moving HScroll8 must update its read-out
        // and leave the stored orientation as it was.
        QCOMPARE(w.form->state().orientation.angle, lastAngle);
    }

    void sameActionsDrawTheSameLattices() {
        Window a, b;
        // The random state is part of each form's own state, so the same actions in the same order
        // must give the same picture. Keep the order equal for both windows when changing the
        // steps.
        for (Window* w : {&a, &b}) {
            slide(**w, "HScroll9", 30);
            slide(**w, "HScroll11", 300);
            slide(**w, "HScroll7", 10);
            click(**w, "Command2");
            slide(**w, "HScroll10", 25);
        }
        QCOMPARE(canvasOf(*a, "Picture2").snapshot(), canvasOf(*b, "Picture2").snapshot());
        // Guards against two blank canvases passing as equal.
        QVERIFY(inkPixels(canvasOf(*a, "Picture2")) > 1000);
    }

    void thumbDragChangesOnlyAtTheEnd() {
        Window w;
        QVERIFY(w.exposed);
        auto* slider = control<QScrollBar>(*w, "HScroll9");
        // While the slider is held down, only its position moves: neither read-out nor canvas may
        // follow. Letting go delivers the last position, 60, which reads 600; the 40 on the way
        // leaves no trace.
        slider->setSliderDown(true);
        slider->setSliderPosition(40);
        slider->setSliderPosition(60);
        QCOMPARE(textOf(*w, "Text9"), QString("0"));
        QCOMPARE(inkPixels(canvasOf(*w, "Picture2")), 0);
        slider->setSliderDown(false);
        QCOMPARE(textOf(*w, "Text9"), QString("600"));
    }

    void dragMeasuresAndLeavesTheObjectAlone() {
        Window w;
        QVERIFY(w.exposed);
        slide(*w, "HScroll2", 120);  // the object on Picture1
        auto* picture1 = control<kit::CanvasWidget>(*w, "Picture1");
        const auto before = picture1->canvas().snapshot();
        // Events go to the native window, not to the canvas widget, so Qt itself picks the
        // receiver and keeps the mouse with it during a drag. Coordinates are therefore those of
        // the window.
        QWindow* handle = w.form->windowHandle();
        // Canvas point (0, 0) lies 230 pixels in from the first column, behind a border of 2. The
        // widget's 465 pixels are 2 + 461 + 2, for coordinates from -230 to 230.
        const QPoint origin = picture1->mapTo(w.form.get(), QPoint(2 + 230, 2 + 230));
        QTest::mousePress(handle, Qt::LeftButton, {}, origin + QPoint(-100, -20));
        for (int i = 1; i <= 20; ++i)
            QTest::mouseMove(handle, origin + QPoint(-100 + 10 * i, -20 + 2 * i));
        QVERIFY(picture1->rubberBand().has_value());
        // The band is kept apart from the canvas: during the drag the picture itself must not
        // change, which is why the snapshot was taken before the press.
        QCOMPARE(picture1->canvas().snapshot(), before);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(100, 20));
        QVERIFY(!picture1->rubberBand().has_value());
        QCOMPARE(textOf(*w, "Text3"), QString("203"));  // sqrt(200^2 + 40^2) = 203.96
        for (const char* shown : {"Label4", "Text3", "Label5", "Label16", "Text4", "Label6"})
            QVERIFY2(control<QWidget>(*w, shown)->isVisible(), shown);
        // Letting go adds the dragged segment to the picture for good and touches nothing else.
        QCOMPARE(picture1->canvas().snapshot(), withSegment(before, -100, -20, 100, 20));

        // A drag that leaves the canvas keeps reaching it, with outside coordinates.
        QTest::mousePress(handle, Qt::LeftButton, {}, origin);
        QTest::mouseMove(handle, origin + QPoint(400, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(400, 0));
        // The full 400 is measured, although the canvas ends at 230: the end point is not pulled
        // back to the edge.
        QCOMPARE(textOf(*w, "Text3"), QString("400"));

        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        click(*w, "Command1");
        // Starting the designer anew withdraws the measured distance, while the page width stays
        // on view even with no printing service to ask.
        for (const char* hidden : {"Label4", "Text3", "Label5"})
            QVERIFY2(!control<QWidget>(*w, hidden)->isVisible(), hidden);
        for (const char* shown : {"Label16", "Text4", "Label6"})
            QVERIFY2(control<QWidget>(*w, shown)->isVisible(), shown);
    }

    void otherButtonsFreezeTheBand() {
        Window w;
        QVERIFY(w.exposed);
        auto* picture1 = control<kit::CanvasWidget>(*w, "Picture1");
        QWindow* handle = w.form->windowHandle();
        const QPoint origin = picture1->mapTo(w.form.get(), QPoint(232, 232));
        QTest::mousePress(handle, Qt::LeftButton, {}, origin);
        QTest::mouseMove(handle, origin + QPoint(30, 0));
        QTest::mousePress(handle, Qt::RightButton, {}, origin + QPoint(30, 0));
        QTest::mouseMove(handle, origin + QPoint(60, 0));
        // The left button stays down throughout. With the right one pressed as well, the move to
        // 60 is ignored and the band keeps its end at 30; after the right one is released, the
        // next move counts again.
        QCOMPARE(picture1->rubberBand()->x2, int16_t(30));
        QTest::mouseRelease(handle, Qt::RightButton, {}, origin + QPoint(60, 0));
        QTest::mouseMove(handle, origin + QPoint(70, 0));
        QCOMPARE(picture1->rubberBand()->x2, int16_t(70));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(70, 0));
        QCOMPARE(textOf(*w, "Text3"), QString("70"));
    }

    void screenReadersHearTheCaptions() {
        Window w;
        QVERIFY(w.exposed);
        checkAccessibleNames(*w, {{"Picture1", "pollen designer"},
                                  {"Command1", "start designer"},
                                  {"HScroll2", "relative size"},
                                  {"Text2", "relative size"},
                                  {"Text3", "distance"},
                                  {"HScroll9", "stx"},
                                  {"HScroll10", "sty"},
                                  {"HScroll11", "da"}});
    }
    void keepsItsColoursUnderADarkTheme() {
        // Hands over a way to build the form instead of a finished one, so the check decides when
        // it is made.
        checkOwnColoursUnderADarkTheme([] { return std::make_unique<sacculo::Form1>(); });
    }
    void readoutsAreReadOnlyAndUncovered() {
        Window w;
        QVERIFY(w.exposed);
        checkReadouts(*w, "Text7");
        checkCursors(*w, true);
    }
    void fitsTheScreen() {
        Window w;
        QVERIFY(w.exposed);
        checkFitsTheScreen(*w);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SacculoWindow)
#include "window_test.moc"
