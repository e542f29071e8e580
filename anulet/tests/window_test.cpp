/*
 * Drives the anulet window through its sliders, buttons, keyboard and mouse, and checks what comes
 * out: read-out texts, the radii and lattice in the window's state, pixels of its two canvases,
 * and the printed sheet. Most tests work on the shown window that init prepares in form; others
 * build their own window, and the two printing tests draw the page directly from a copy of a
 * window's state. Picture1 shows the ring at full scale and Picture2 a lattice of rings at a tenth
 * of it, so a radius of 100 is looked for at 100 on the one and at 10 on the other.
 */
#include "anulet/form1.h"
#include "kit/core/numbers.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "anulet/ring.h"
#include "testing/canvas_figures.h"
#include "testing/page_comparison.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QtTest>

#include <memory>

using namespace kit::testing;

namespace {

// Colours along the positive x axis of a canvas, as 'B' black and 'w' white, at the given distances.
QString alongX(const kit::PixelCanvas& canvas, std::initializer_list<int> distances) {
    // One letter per distance, in the order given. A colour other than black or white becomes '?',
    // so it fails the comparison and shows up in the message.
    QString result;
    for (int x : distances)
        result += canvas.pixel(x, 0) == kit::kBlack ? 'B' : canvas.pixel(x, 0) == kit::kWhite ? 'w' : '?';
    return result;
}

// Draws one number from a copy of each sequence, so the sequences compared do not move on. Equal
// means that the next number agrees.
bool sameRandomState(const kit::RandomSequence& a, const kit::RandomSequence& b) {
    kit::RandomSequence x = a, y = b;
    return x.nextRandom() == y.nextRandom();
}

}  // namespace

// Qt Test runs initTestCase once, then init before and cleanup after each test function or data
// row. A slider moved in one test therefore does not carry over to the next through form.
class AnuletWindow : public QObject, public FreshWindow<anulet::Form1> {
    Q_OBJECT

private slots:
    void initTestCase() { startWithoutScheduler(); }
    // A failed check here keeps Qt Test from running the test function, which is why the tests
    // dereference form without checking it.
    void init() { QVERIFY(showFreshWindow()); }

    void printedPageIsTheSheetOfTheReferencePage() {
        anulet::Form1 window;
        slide(window, "HScroll1", 50);  // a ring from 50 to 100 around a dot
        slide(window, "HScroll3", 30);
        // Moving these two sliders draws random numbers, so the state is copied only after the
        // last slide.
        for (auto [name, value] : {std::pair{"HScroll9", 200}, {"HScroll10", 200}})
            slide(window, name, value);
        const anulet::State start = window.state();
        checkSameSheetAsReference([&](kit::PrinterPage& page) {
            // The copy is made inside the callback: changes that printing makes to the nodes or
            // the random sequence stay in it, and start remains as the window left it.
            anulet::State state = start;
            auto& nodes = state.lattice.nodes;
            kit::printSheet(page, state.lattice.params, nodes, state.random, nullptr, [&] {
                anulet::drawRing(page, nodes.cellX, nodes.cellY, state.ring.rOut, state.ring.rIn, state.ring.rCenter);
            });
        });
    }

    // The default ring (outer and inner radius 100, a dot of 10) is nothing
    // but its one-device-pixel outline around the dot: a closed black ring at
    // 300 and at 1200 dpi.
    void theDefaultRingPrintsAsAClosedBlackRing() {
        anulet::Form1 window;
        const anulet::State start = window.state();
        QTemporaryDir folder;
        const QString file = folder.path() + "/ring.pdf";
        {
            // The page lives in its own block so that it is destroyed before renderFirstPage reads
            // the file.
            kit::PdfPage page(genericA4(), "ring", file);
            anulet::State state = start;
            auto& nodes = state.lattice.nodes;
            kit::printSheet(page, state.lattice.params, nodes, state.random, nullptr, [&] {
                anulet::drawRing(page, nodes.cellX, nodes.cellY, state.ring.rOut, state.ring.rIn, state.ring.rCenter);
            });
        }
        // The copy on the node (-5453, -7919), the second column and row, within the printable area.
        for (int dpi : {300, 1200}) {
            // Pixels per drawing unit: 11906 units across the sheet span 559.28 points, and a
            // point is dpi / 72 pixels. That gives about 0.196 at 300 dpi and 0.783 at 1200, so
            // the ring's radius of 100 is roughly 20 and 78 pixels.
            const double unit = 559.28 / 11906 * dpi / 72;
            // The node lies 500 units in from the left and top edges of the sheet, since -5953 +
            // 500 = -5453 and -8419 + 500 = -7919. The 18 and 36 are offsets in points. At 300 dpi
            // the centre comes to pixel (172, 245).
            const QPoint centre(int((18 + 500.0 * 559.28 / 11906) * dpi / 72),
                                int((36 + 500.0 * 769.89 / 16838) * dpi / 72));
            // The square reaches 130 units from the centre: enough for the ring at 100, but well
            // short of the next copy, whose ring starts 400 units away at the pitch of 500. A
            // wider crop could add regions to the count below.
            const int half = int(130 * unit);
            const GreyPage page =
                renderFirstPage(file, dpi, QRect(centre - QPoint(half, half), QSize(2 * half, 2 * half)));
            // A crop of full width keeps the ring's centre at pixel (half, half), which the rays
            // below start from.
            QCOMPARE(page.width, 2 * half);
            // Starting from white, a page without ink stays at 255 and fails.
            int darkest = 255;
            for (unsigned char pixel : page.pixels)
                darkest = qMin<int>(darkest, pixel);
            QVERIFY2(darkest < 64, qPrintable(QString("darkest pixel %1 at %2 dpi").arg(darkest).arg(dpi)));
            // The ring and the dot, each one region; every ray from the centre crosses the ring.
            QCOMPARE(darkRegions(page), 2);
            // Walks outwards in 24 directions between 80 and 120 units, at 300 dpi from 15 to 22
            // pixels. Starting at 80 keeps the dot of radius 10 from counting as the ring.
            for (int degrees = 0; degrees < 360; degrees += 15) {
                bool crossed = false;
                for (int r = int(80 * unit); r < int(120 * unit) && !crossed; ++r) {
                    const int x = half + int(r * std::cos(degrees * M_PI / 180)),
                              y = half + int(r * std::sin(degrees * M_PI / 180));
                    // The coordinates are cut to whole pixels and the outline is very thin, so a
                    // ray could slip between two of its pixels. Looking at a block of two by two
                    // pixels prevents that.
                    crossed = page.dark(x, y) || page.dark(x + 1, y) || page.dark(x, y + 1) || page.dark(x + 1, y + 1);
                }
                QVERIFY2(crossed, qPrintable(QString("no ink at %1 degrees, %2 dpi").arg(degrees).arg(dpi)));
            }
        }
    }
    void everyCaptionIsShownWhole() {
        anulet::Form1 window;
        window.show();
        checkCaptionsFit(window);
    }
    void enterPressesAFocusedButtonAndReadoutsLineUp() {
        anulet::Form1 window;
        checkEnterAndReadoutAlignment(window, "Command2");
    }
    void theErrorBoxNamesTheProgram() {
        anulet::Form1 window;
        activate(window);
        const QStringList box = errorBoxOf([&] { click(window, "Command4"); });
        // value() yields an empty string for a missing entry, so if no box appears the comparison
        // fails instead of reading past the list.
        QCOMPARE(box.value(0), QString("Anulet"));
        QVERIFY2(box.value(1).contains("Nothing was printed"), qPrintable(box.value(1)));
    }
    void aKeyboardReachesAndMovesEverySlider() {
        anulet::Form1 window;
        checkSlidersByKeyboard(window,
                               {"HScroll2", "HScroll1", "HScroll3", "HScroll7", "HScroll8", "HScroll9", "HScroll10"});
    }
    void cleanup() { form.reset(); }

    void startsWithTheControlsOfTheLayout() {
        QCOMPARE(form->windowTitle(), QString("Anulet"));
        QCOMPARE(control<QWidget>(*form, "layout")->size(), QSize(998, 733));
        QCOMPARE(control<QLabel>(*form, "P")->text(), QString("r_in/r_out"));
        QCOMPARE(control<QLabel>(*form, "Label12")->text(), QString("grade of randomization "));
        QCOMPARE(control<QPushButton>(*form, "Command4")->text(),
                 QString("print out  on DIN A4       1Pixel =0,017 mm"));
        QCOMPARE(control<QWidget>(*form, "Command1")->parentWidget()->objectName(), QString("Picture1"));
        QCOMPARE(control<QWidget>(*form, "Command1")->geometry(), QRect(280, 16, 65, 41));
        QCOMPARE(control<QWidget>(*form, "Command2")->parentWidget()->objectName(), QString("Picture2"));
        QCOMPARE(textOf(*form, "Text3"), QString("Text3"));
        // These three belong to the measurement and stay hidden until a line has been dragged on
        // Picture1.
        for (const char* hidden : {"Label4", "Text3", "Label5"})
            QVERIFY2(!control<QWidget>(*form, hidden)->isVisible(), hidden);
        for (auto [box, initial] : {std::pair{"Text1", "1"}, {"Text2", "1"}, {"Text4", "10"}, {"Text7", "500"}})
            QCOMPARE(textOf(*form, box), QString(initial));
        QCOMPARE(control<QScrollBar>(*form, "HScroll1")->minimum(), 0);
        QCOMPARE(control<QScrollBar>(*form, "HScroll3")->maximum(), 100);
        QCOMPARE(control<QScrollBar>(*form, "HScroll7")->pageStep(), 10);
        QCOMPARE(canvasOf(*form, "Picture1").background(), kit::kWhite);
        QCOMPARE(inkPixels(canvasOf(*form, "Picture1")), 0);
        QCOMPARE(inkPixels(canvasOf(*form, "Picture2")), 0);
    }

    void designerRingAndItsSliders() {
        click(*form, "Command1");
        const auto& p1 = canvasOf(*form, "Picture1");
        const auto& p2 = canvasOf(*form, "Picture2");
        //                  centre, dot edge, field, white outline, field, outer edge, outside
        QCOMPARE(alongX(p1, {0, 10, 12, 50, 99, 100, 101}), QString("BBwwwBw"));
        // The same ring at a tenth: the dot ends at 1 and the outline is at 10.
        QCOMPARE(alongX(p2, {0, 1, 5, 10, 11}), QString("BBwBw"));

        slide(*form, "HScroll1", 50);
        QCOMPARE(textOf(*form, "Text1"), QString("0.5"));
        QCOMPARE(alongX(p1, {0, 30, 49, 50, 75, 100, 101}), QString("BwwBBBw"));
        QCOMPARE(form->state().ring.rIn, 50.0f);

        slide(*form, "HScroll2", 150);
        QCOMPARE(textOf(*form, "Text2"), QString("1.5 x"));
        // The new size keeps the ratio of 0.5: 150 * 0.5 = 75.
        QCOMPARE(form->state().ring.rIn, 75.0f);
        QCOMPARE(form->state().ring.rOut, 150.0f);
        QCOMPARE(alongX(p1, {0, 74, 75, 100, 150, 151}), QString("BwBBBw"));
        // The inner radius is 7.5 here; the pixel at 7 is already black, the one at 5 still white.
        QCOMPARE(alongX(p2, {0, 5, 7, 10, 15, 16}), QString("BwBBBw"));
        QCOMPARE(textOf(*form, "Text1"), QString("0.5"));

        // The separator changes while the window is open, and the next slide already writes the
        // read-out with it.
        kit::setDecimalSeparator(",");
        slide(*form, "HScroll1", 37);
        QCOMPARE(textOf(*form, "Text1"), QString("0,37"));
        slide(*form, "HScroll3", 100);
        QCOMPARE(textOf(*form, "Text4"), QString("100"));
        QCOMPARE(alongX(p1, {0, 60, 100}), QString("BBB"));
    }

    // Every disk of the rings on both canvases where the rules put it: the
    // ring at full scale about the origin of Picture1, and a lattice of
    // tenth-scale rings on the nodes of Picture2 at the pitch of its sliders.
    void everyRingIsWhereTheRulesPutIt_data() {
        QTest::addColumn<QList<int>>("sliders");  // HScroll2, HScroll1, HScroll3, HScroll7, HScroll8
        QTest::newRow("thin ring") << QList<int>{150, 100, 20, 60, 60};
        QTest::newRow("half ring") << QList<int>{100, 50, 15, 50, 70};
        QTest::newRow("wide ring, large dot") << QList<int>{200, 37, 55, 90, 45};
        QTest::newRow("small, no white field") << QList<int>{73, 20, 40, 30, 120};
        QTest::newRow("dot beyond the ring") << QList<int>{40, 60, 90, 200, 200};
    }
    void everyRingIsWhereTheRulesPutIt() {
        QFETCH(QList<int>, sliders);
        click(*form, "Command1");
        // The pitch sliders come last because they redraw the lattice on Picture2. Moving HScroll3
        // after them would leave that canvas as it was.
        const char* names[] = {"HScroll2", "HScroll1", "HScroll3", "HScroll7", "HScroll8"};
        for (int i = 0; i < sliders.size(); ++i)
            slide(*form, names[i], sliders[i]);
        // The rules: the outer radius 100 times the size, the inner one the
        // outer times the ratio, the centre radius the slider's; a tenth of
        // each on Picture2, in single precision.
        const auto single = [](double value) { return double(float(value)); };
        // Rounds to single precision after each step, as the window's float radii do, so that an
        // edge close to a pixel boundary falls on the same side. For the sliders 73 and 20 the
        // radii are 73 and about 14.6; the dot of 40 then covers the whole white field.
        const double out = single(100 * single(sliders[0] / 100.0)), in = single(out * single(sliders[1] / 100.0));
        const double centre = sliders[2];
        QString wrong = ringsMismatch(canvasOf(*form, "Picture1"), {{0, 0}}, out, in, centre);
        QVERIFY2(wrong.isEmpty(), qPrintable("Picture1: " + wrong));
        // Columns and rows start at -230 and go on while they are within 230. A pitch of 60 gives
        // eight, up to 190; a pitch of 200 gives three: -230, -30 and 170.
        std::vector<std::pair<double, double>> nodes;
        for (int gx = -230; gx <= 230; gx += sliders[3])
            for (int gy = -230; gy <= 230; gy += sliders[4])
                nodes.emplace_back(gx, gy);
        wrong =
            ringsMismatch(canvasOf(*form, "Picture2"), nodes, single(out / 10), single(in / 10), single(centre / 10));
        QVERIFY2(wrong.isEmpty(), qPrintable("Picture2: " + wrong));
    }

    void sizeSliderBeforeTheRatioKeepsRatioOne() {
        slide(*form, "HScroll2", 1);
        QCOMPARE(textOf(*form, "Text2"), QString("0.01 x"));
        // The ratio is still 1 because its slider has not moved, so the inner radius equals the
        // outer one: 100 * 0.01 = 1.
        QCOMPARE(form->state().ring.rIn, 1.0f);
        QCOMPARE(form->state().ring.rOutTenth, 0.1f);
        slide(*form, "HScroll1", 0);  // a solid black disk
        slide(*form, "HScroll2", 100);
        // The ratio of 0 survives the change of size, so the disk stays solid out to 100.
        QCOMPARE(form->state().ring.rIn, 0.0f);
        QCOMPARE(alongX(canvasOf(*form, "Picture1"), {0, 50, 99, 100, 101}), QString("BBBBw"));
    }

    void startButtonResetsThePitchItShows() {
        slide(*form, "HScroll7", 100);
        // The read-out is ten times the slider's value.
        QCOMPARE(textOf(*form, "Text7"), QString("1000"));
        const kit::RandomSequence before = form->state().random;
        click(*form, "Command2");
        QCOMPARE(control<QScrollBar>(*form, "HScroll7")->value(), 50);
        QCOMPARE(control<QScrollBar>(*form, "HScroll8")->value(), 50);
        QCOMPARE(textOf(*form, "Text7"), QString("500"));
        QCOMPARE(textOf(*form, "Text8"), QString("500"));
        // Resetting and drawing the lattice takes no number from the random sequence.
        QVERIFY(sameRandomState(before, form->state().random));
        const auto& p2 = canvasOf(*form, "Picture2");
        QCOMPARE(p2.pixel(-180 + 10, -230), kit::kBlack);  // the copy at the second column, pitch 50
        // The columns run from -230 to 220 at pitch 50; cellX is left at the next step, the first
        // one beyond 230.
        QCOMPARE(form->state().lattice.nodes.cellX, int16_t(270));
        slide(*form, "HScroll8", 60);
        // Moving one pitch slider leaves the other direction's pitch alone.
        QCOMPARE(form->state().lattice.params.dx, int16_t(50));

        // The pitch sliders draw a regular lattice whatever the amplitudes; HScroll3 then draws off the canvas.
        slide(*form, "HScroll9", 50);
        const kit::RandomSequence jittered = form->state().random;
        QVERIFY(!sameRandomState(before, jittered));
        slide(*form, "HScroll7", 70);
        QVERIFY(sameRandomState(jittered, form->state().random));
        const auto regular = p2.snapshot();
        // The second column is at -230 + 70 = -160, and the tenth-scale outer radius of 10 puts
        // its right edge at -150. Jitter would have moved it.
        QCOMPARE(p2.pixel(-230 + 70 + 10, -230), kit::kBlack);
        slide(*form, "HScroll3", 40);
        QCOMPARE(p2.snapshot(), regular);
        slide(*form, "HScroll10", 50);
        QVERIFY(!sameRandomState(jittered, form->state().random));
    }

    void measuresOnTheWhiteCanvas() {
        click(*form, "Command1");
        auto* picture1 = control<kit::CanvasWidget>(*form, "Picture1");
        const auto before = picture1->canvas().snapshot();
        QWindow* handle = form->windowHandle();
        // The canvas has its origin at (232, 232) of the widget. The events go to the native
        // window, so the point is mapped to the form's coordinates.
        const QPoint origin = picture1->mapTo(form.get(), QPoint(232, 232));
        QTest::mousePress(handle, Qt::LeftButton, {}, origin + QPoint(-100, 0));
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(handle, origin + QPoint(-100 + 20 * i, 3 * i));
        // Nothing is left on the canvas while the button is down; the segment is drawn into it on
        // release.
        QCOMPARE(picture1->canvas().snapshot(), before);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(100, 0));
        // The moves drift down to y = 30, but the release is back on the axis. A length taken from
        // the last move would be about 202, so 200 shows that the release point counts.
        QCOMPARE(textOf(*form, "Text3"), QString("200"));
        for (const char* shown : {"Label4", "Text3", "Label5"})
            QVERIFY2(control<QWidget>(*form, shown)->isVisible(), shown);
        QCOMPARE(picture1->canvas().snapshot(), withSegment(before, -100, 0, 100, 0));
        // Starting the designer again puts the measurement read-out away.
        click(*form, "Command1");
        QVERIFY(!control<QWidget>(*form, "Text3")->isVisible());
    }

    void screenReadersHearTheCaptions() {
        checkAccessibleNames(*form, {{"Picture1", "ring designer"},
                                     {"Command1", "start designer"},
                                     {"HScroll2", "diameter"},
                                     {"HScroll1", "r_in/r_out"},
                                     {"Text4", "r_center"},
                                     {"HScroll9", "stx"},
                                     {"HScroll10", "sty"}});
    }
    void keepsItsColoursUnderADarkTheme() {
        // Hands over a way to build a window instead of form, which init has already built under
        // the ordinary colours.
        checkOwnColoursUnderADarkTheme([] { return std::make_unique<anulet::Form1>(); });
    }
    void readoutsAreReadOnlyAndUncovered() {
        checkReadouts(*form, "Text7");
        checkCursors(*form, true);
        // Without a printer the status line says how to set one up.
        click(*form, "Command1");
        // A missing printer is expected to be a hint in the status line, not a reported error.
        QVERIFY2(reportedErrors().isEmpty(), qPrintable(reportedErrors().join("; ")));
        QVERIFY2(statusText(*form).contains("lpoptions -d NAME"), qPrintable(statusText(*form)));
    }
    void fitsTheScreen() { checkFitsTheScreen(*form); }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(AnuletWindow)
#include "window_test.moc"
