/*
 * Drives Form1 through its controls, found by object name, and checks the read-outs, the state()
 * it exposes and the pixels of its two canvases. Expected positions are worked out here from
 * slider values, independently of the drawing code. Most tests share the window in form, which is
 * made anew for each of them, while some build their own to control its setup. No printing service
 * is reachable, so pressing print leads to an error report, which the tests read back.
 */
#include "kit/core/numbers.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"
#include "ovitra/form1.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "ovitra/figure.h"
#include "testing/canvas_figures.h"
#include "testing/page_comparison.h"
#include "testing/window_for_everyone.h"
#include "testing/window_helpers.h"
#include "testing/window_set_ups.h"

#include <QtTest>

#include <memory>

using namespace kit::testing;

// Qt Test calls initTestCase once, then init and cleanup around each test and each data row, so
// slider positions do not carry over from one to the next.
class OvitraWindow : public QObject, public FreshWindow<ovitra::Form1> {
    Q_OBJECT

private slots:
    void initTestCase() { startWithoutScheduler(); }
    // A failure here makes Qt Test skip the test itself, so the tests can use form without
    // checking it for null.
    void init() { QVERIFY(showFreshWindow()); }

    void printedPageIsTheSheetOfTheReferencePage() {
        ovitra::Form1 window;
        for (auto [name, value] : {std::pair{"HScroll7", 40}, {"HScroll8", 30}, {"HScroll9", 200}, {"HScroll10", 150}})
            slide(window, name, value);
        // Taken after the sliders have moved, so it holds their values and the random sequence as
        // their passes left it.
        const ovitra::State start = window.state();
        checkSameSheetAsReference([&](kit::PrinterPage& page) {
            // Each call prints from its own copy, so the random numbers one print uses up affect
            // neither another call nor the window.
            ovitra::State state = start;
            // Must stay a reference: the callback below reads cellX and cellY while printSheet
            // works on these same nodes. A copy would leave the centres unchanged for the whole
            // sheet.
            auto& nodes = state.lattice.nodes;
            kit::printSheet(page, state.lattice.params, nodes, state.random, nullptr,
                            [&] { ovitra::drawFigure(page, nodes.cellX, nodes.cellY, state.figure); });
        });
    }
    void everyCaptionIsShownWhole() {
        ovitra::Form1 window;
        window.show();
        checkCaptionsFit(window);
    }
    void enterPressesAFocusedButtonAndReadoutsLineUp() {
        ovitra::Form1 window;
        checkEnterAndReadoutAlignment(window, "Command2");
    }
    void theErrorBoxNamesTheProgram() {
        ovitra::Form1 window;
        activate(window);
        // Escape presses the print button, which fails here for want of a printing service and so
        // brings up the box. Its title comes first in the list, its message second.
        const QStringList box = errorBoxOf([&] { QTest::keyClick(&window, Qt::Key_Escape); });
        // value() yields an empty string for a missing entry, so a box that does not appear fails
        // the comparison instead of ending the run.
        QCOMPARE(box.value(0), QString("Ovitra"));
        QVERIFY2(box.value(1).contains("Nothing was printed"), qPrintable(box.value(1)));
    }
    void aKeyboardReachesAndMovesEverySlider() {
        ovitra::Form1 window;
        checkSlidersByKeyboard(window, {"HScroll1", "HScroll2", "HScroll3", "HScroll4", "HScroll5", "HScroll6",
                                        "HScroll7", "HScroll8", "HScroll9", "HScroll10"});
    }
    // Destroys the window after each test, failed ones included, before init makes the next.
    void cleanup() { form.reset(); }

    void startsBlankWithTheReadoutsOfTheSliders() {
        QCOMPARE(form->windowTitle(), QString("Form1"));
        QCOMPARE(control<QWidget>(*form, "layout")->size(), QSize(998, 733));
        const char* boxes[] = {"Text1", "Text2", "Text3", "Text4", "Text5",
                               "Text6", "Text7", "Text8", "Text9", "Text10"};
        // These texts come from the form itself, as no slider has moved yet. That is why the
        // aspect reads 0.50 here but 0.5 once its slider has been moved and put back. The lattice
        // read-outs show ten times the slider: 50 reads 500.
        const char* initial[] = {"100", "0.50", "50", "80", "60", "50", "500", "500", "0", "0"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(textOf(*form, boxes[i]), QString(initial[i]));
        // Loading draws nothing; the first press or slider move does.
        QCOMPARE(inkPixels(canvasOf(*form, "Picture1")), 0);
        QCOMPARE(inkPixels(canvasOf(*form, "Picture2")), 0);
        QCOMPARE(control<QWidget>(*form, "Command2")->parentWidget()->objectName(), QString("Picture2"));
        QCOMPARE(control<QWidget>(*form, "Command4")->geometry(), QRect(760, 640, 129, 33));
        QCOMPARE(control<QLineEdit>(*form, "Text11")->hasFrame(), false);
        QVERIFY(!control<QWidget>(*form, "Picture3")->isVisible());
        struct Range {
            const char* name;
            int min, max, large, value;
        };
        // The limits matter to the code behind the sliders: every maximum fits an int16_t, and the
        // minimum of 10 for HScroll7 and HScroll8 keeps the grid steps above zero.
        for (Range r : {Range{"HScroll1", 50, 200, 1, 100},
                        {"HScroll2", 10, 200, 1, 50},
                        {"HScroll3", 10, 200, 1, 50},
                        {"HScroll4", 0, 200, 1, 80},
                        {"HScroll5", 0, 100, 1, 60},
                        {"HScroll6", 0, 100, 1, 50},
                        {"HScroll7", 10, 500, 10, 50},
                        {"HScroll8", 10, 500, 1, 50},
                        {"HScroll9", 0, 200, 1, 0},
                        {"HScroll10", 0, 200, 1, 0}}) {
            auto* s = control<QScrollBar>(*form, r.name);
            QCOMPARE(s->minimum(), r.min);
            QCOMPARE(s->maximum(), r.max);
            QCOMPARE(s->pageStep(), r.large);
            QCOMPARE(s->singleStep(), 1);
            QCOMPARE(s->value(), r.value);
        }
        // The tab order runs from the designer canvas through the start button to the print button.
        QCOMPARE(control<QWidget>(*form, "Command1")->nextInFocusChain()->objectName(), QString("Command4"));
    }

    void startsWithoutAPrintingService() {
        // The tests' CUPS server is a socket that does not exist.
        QCOMPARE(textOf(*form, "Text11"), QString("no service"));
        QCOMPARE(textOf(*form, "Text12"), QString("no service"));
        QVERIFY(control<QLineEdit>(*form, "Text11")->toolTip().contains("cannot be reached"));
        // At the start the missing service shows only in the read-outs; a report is made when a
        // print is asked for.
        QVERIFY(reportedErrors().isEmpty());
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(reportedErrors().size(), 1);
        QVERIFY2(reportedErrors()[0].contains("printing service cannot be reached"), qPrintable(reportedErrors()[0]));
        // Esc presses the print button wherever the focus is, a read-out included.
        auto* readout = control<QLineEdit>(*form, "Text1");
        readout->setFocus();
        QTest::keyClick(readout, Qt::Key_Escape);
        // The list is not cleared in between, so the second press brings the count to two.
        QCOMPARE(reportedErrors().size(), 2);
        // After two failed prints the sliders must still work.
        slide(*form, "HScroll1", 120);
        QCOMPARE(textOf(*form, "Text1"), QString("120"));
    }

    // With the starting values the ellipse reaches 100 across and 50 down. The lower circles, of
    // radius 50, are centred at (80, 60) and (-80, 60), the upper one at (0, -50), with y growing
    // downwards. The points listed are extremes of these outlines: 80 + 50 gives (130, 60), and 60
    // + 50 gives (80, 110).
    void designerDrawsTheFigureAtTheOrigin() {
        click(*form, "Command1");
        const auto& p1 = canvasOf(*form, "Picture1");
        for (QPoint black : {QPoint(100, 0), QPoint(-100, 0), QPoint(0, 50), QPoint(130, 60), QPoint(80, 110),
                             QPoint(-30, 60), QPoint(-130, 60), QPoint(0, -100), QPoint(50, -50)})
            QVERIFY2(p1.pixel(black.x(), black.y()) == kit::kBlack,
                     qPrintable(QString("%1,%2").arg(black.x()).arg(black.y())));
        // One pixel beyond the ellipse's tip must be free, which pins its size.
        QVERIFY(p1.pixel(101, 0) != kit::kBlack);
        // A point inside the ellipse but on no outline: it stays free only if the shapes are not
        // filled.
        QVERIFY(p1.pixel(0, 20) != kit::kBlack);
        // Command1 does not clear the canvas, so drawing the same figure again must change no
        // pixel.
        const auto once = p1.snapshot();
        click(*form, "Command1");
        QCOMPARE(p1.snapshot(), once);

        slide(*form, "HScroll2", 200);  // upright: 100 wide, 200 high
        QCOMPARE(textOf(*form, "Text2"), QString("2"));
        QCOMPARE(p1.pixel(0, -100), kit::kBlack);
        // Above an aspect of 1 the parameter a becomes the vertical half-axis and the horizontal
        // one is a / aspect, here 100 / 2 = 50. The old tip at (100, 0) must have been cleared.
        QCOMPARE(p1.pixel(50, 0), kit::kBlack);
        QVERIFY(p1.pixel(100, 0) != kit::kBlack);
        slide(*form, "HScroll2", 10);
        QCOMPARE(textOf(*form, "Text2"), QString("0.1"));
        slide(*form, "HScroll2", 50);
        QCOMPARE(textOf(*form, "Text2"), QString("0.5"));
        // Changed while the window is open: the next read-out already uses the comma.
        kit::setDecimalSeparator(",");
        slide(*form, "HScroll2", 37);
        QCOMPARE(textOf(*form, "Text2"), QString("0,37"));
    }

    // Command2 centres the copies on the nodes without jitter, so exact pixels can be checked.
    void regularPassPlacesTenthFiguresOnTheNodes() {
        click(*form, "Command2");
        const auto& p2 = canvasOf(*form, "Picture2");
        // At node (-230, -230): ellipse 20 x 10, circles of radius 5 at (-222, -224) and (-230, -235).
        QCOMPARE(p2.pixel(-220, -230), kit::kBlack);
        QCOMPARE(p2.pixel(-230, -225), kit::kBlack);
        QCOMPARE(p2.pixel(-217, -224), kit::kBlack);
        QCOMPARE(p2.pixel(-222, -219), kit::kBlack);
        QVERIFY(p2.pixel(-222, -224) != kit::kBlack);
        // The grid counter ends on the first value past the limit: from -230 in steps of 50 the
        // last node is 220, and the next value, 270, exceeds 230 and ends the pass.
        QCOMPARE(form->state().lattice.nodes.gridX, int16_t(270));
        QCOMPARE(form->state().lattice.nodes.gridY, int16_t(270));
        // A pass centred on the nodes leaves cellX at its starting value; the jittered passes are
        // the ones that write it.
        QCOMPARE(form->state().lattice.nodes.cellX, 0.0f);
        QCOMPARE(form->state().tenth.ellipseATenth, 10.0f);

        // Shape sliders leave the preview alone until the next pass.
        const auto before = p2.snapshot();
        // The radius becomes 200 in the figure at once, but its tenth stays 5 until Command2 runs
        // a pass and makes it 20.
        slide(*form, "HScroll3", 200);
        slide(*form, "HScroll1", 200);
        QCOMPARE(p2.snapshot(), before);
        QCOMPARE(form->state().tenth.circleRTenth, 5.0f);
        click(*form, "Command2");
        QVERIFY(p2.snapshot() != before);
        QCOMPARE(form->state().tenth.circleRTenth, 20.0f);
    }

    // Every figure on both canvases where the rules put it, for shapes across
    // the sliders' ranges: on Picture1 the figure at full scale about the
    // origin, on Picture2 a regular pass of tenth-scale figures on the nodes.
    void everyFigureIsWhereTheRulesPutIt_data() {
        // In order: ellipse a, aspect in hundredths, circle radius, x, y, z, then the grid steps
        // across and down. The upright row is the only one with an aspect above 1; the round one
        // sits exactly on the limit, where both half-axes equal a.
        QTest::addColumn<QList<int>>("sliders");  // HScroll1 to HScroll8
        QTest::newRow("start values") << QList<int>{100, 50, 50, 80, 60, 50, 50, 50};
        QTest::newRow("flat, circles on the centre") << QList<int>{200, 10, 15, 0, 0, 0, 50, 50};
        QTest::newRow("round, circles far out") << QList<int>{120, 100, 30, 150, 100, 100, 120, 70};
        QTest::newRow("upright, uneven offsets") << QList<int>{100, 200, 10, 37, 13, 71, 60, 90};
        QTest::newRow("small, upper circle high") << QList<int>{50, 73, 23, 64, 27, 97, 100, 40};
    }
    void everyFigureIsWhereTheRulesPutIt() {
        QFETCH(QList<int>, sliders);
        // A slider set to the value it already has sends no change. In the row of start values
        // nothing would therefore draw on Picture1 without this press.
        click(*form, "Command1");
        for (int i = 0; i < sliders.size(); ++i)
            slide(*form, qPrintable(QString("HScroll%1").arg(i + 1)), sliders[i]);
        // Comes last, because moving HScroll7 or HScroll8 leaves a jittered pass on Picture2,
        // while the expected outlines lie on the nodes.
        click(*form, "Command2");
        // The rules: the ellipse's half-axes by its aspect, three circles of
        // radius r, below the centre by y at x either side, above it by z;
        // on Picture2 every length a tenth, in single precision.
        const auto figure = [&](double cx, double cy, double scale) {
            // scale only chooses the branch and is never multiplied in. A tenth is divided in
            // double precision and then rounded to float, the precision in which the window holds
            // its tenth sizes: 37 becomes the float nearest 3.7.
            const auto length = [&](int value) { return scale == 1 ? double(value) : double(float(value / 10.0)); };
            const double a = length(sliders[0]), aspect = double(float(sliders[1] / 100.0));
            const double r = length(sliders[2]), x = length(sliders[3]), y = length(sliders[4]), z = length(sliders[5]);
            return std::vector<CanvasOutline>{
                {"ellipse", cx, cy, aspect <= 1 ? a : a / aspect, aspect <= 1 ? a * aspect : a},
                {"lower right circle", cx + x, cy + y, r, r},
                {"lower left circle", cx - x, cy + y, r, r},
                {"upper circle", cx, cy - z, r, r}};
        };
        const QString designer = outlinesMismatch(canvasOf(*form, "Picture1"), figure(0, 0, 1));
        QVERIFY2(designer.isEmpty(), qPrintable("Picture1: " + designer));
        std::vector<CanvasOutline> preview;
        // Walks the same nodes as the regular pass. Steps of 120 and 70 give 4 columns (-230,
        // -110, 10, 130) and 7 rows (-230 to 190), so 28 copies with 112 outlines.
        for (int gx = -230; gx <= 230; gx += sliders[6])
            for (int gy = -230; gy <= 230; gy += sliders[7])
                for (CanvasOutline& outline : figure(gx, gy, 0.1)) {
                    // The copy's node goes into the name, so a mismatch tells which copy is wrong.
                    outline.name += QString(" of the copy at (%1, %2)").arg(gx).arg(gy);
                    preview.push_back(outline);
                }
        const QString lattice = outlinesMismatch(canvasOf(*form, "Picture2"), preview);
        QVERIFY2(lattice.isEmpty(), qPrintable("Picture2: " + lattice));
    }

    void jitteredCentresStayReal() {
        slide(*form, "HScroll9", 7);
        QCOMPARE(textOf(*form, "Text9"), QString("70"));
        slide(*form, "HScroll10", 7);
        // After a pass cellX and cellY still hold the centre of the last copy drawn.
        const float x = form->state().lattice.nodes.cellX;
        const float y = form->state().lattice.nodes.cellY;
        // One coordinate may fall on a whole number by chance, so a fraction in either is enough
        // to show that centres are not rounded to pixels.
        QVERIFY(x != std::floor(x) || y != std::floor(y));
        // Jitter moves the copies' centres but not the grid counter, which ends at 270 as in a
        // regular pass.
        QCOMPARE(form->state().lattice.nodes.gridX, int16_t(270));
        slide(*form, "HScroll7", 10);
        QCOMPARE(textOf(*form, "Text7"), QString("100"));
        // Steps of 10 and 50 make 47 columns of 10 copies, 470 in all. The jitter varies how they
        // overlap, so the ink is checked against a lower bound, not an exact count.
        QVERIFY(inkPixels(canvasOf(*form, "Picture2")) > 5000);
    }

    void screenReadersHearTheCaptions() {
        checkAccessibleNames(*form, {{"Picture1", "pollen designer"},
                                     {"Command1", "start designer"},
                                     {"HScroll1", "Ellipse a"},
                                     {"Text2", "Ellipse b/a"},
                                     {"Text11", "width of page"},
                                     {"HScroll9", "Stx"},
                                     {"HScroll10", "Sty"}});
    }
    void keepsItsColoursUnderADarkTheme() {
        checkOwnColoursUnderADarkTheme([] { return std::make_unique<ovitra::Form1>(); });
        // The canvases keep a light face.
        QApplication::setPalette(darkDesktopPalette());
        // Built after the palette change on purpose: the constructor takes the canvas colour from
        // the palette once, so an earlier window would prove nothing.
        ovitra::Form1 window;
        QVERIFY(qGray(kit::PixelCanvas::encode(canvasOf(window, "Picture1").background())) >= 200);
        // The palette belongs to the whole application, so it is put back for the tests that
        // follow.
        QApplication::setPalette(QPalette());
    }
    void readoutsAreReadOnlyAndUncovered() {
        checkReadouts(*form, "Text11");
        checkCursors(*form, false);
        checkNoPrinterShown(*form, "Text11");
    }
    void fitsTheScreen() { checkFitsTheScreen(*form); }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(OvitraWindow)
#include "window_test.moc"
