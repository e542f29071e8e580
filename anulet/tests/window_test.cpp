#include "anulet/form1.h"
#include "kit/core/numbers.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/event_boundary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "kit/tests/window_helpers.h"

#include <QtTest>

#include <memory>

using namespace kit::testing;

namespace {

// Colours along the positive x axis of a canvas, as 'B' black and 'w' white, at the given distances.
QString alongX(const kit::PixelCanvas& canvas, std::initializer_list<int> distances) {
    QString result;
    for (int x : distances)
        result += canvas.pixel(x, 0) == kit::kBlack ? 'B' : canvas.pixel(x, 0) == kit::kWhite ? 'w' : '?';
    return result;
}

bool sameRandomState(const kit::RandomSequence& a, const kit::RandomSequence& b) {
    kit::RandomSequence x = a, y = b;
    return x.nextRandom() == y.nextRandom();
}

}  // namespace

class AnuletWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<anulet::Form1> form;

private slots:
    void initTestCase() {
        qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
        collectErrors();
    }
    void init() {
        reportedErrors().clear();
        kit::setDecimalSeparator(".");
        form = std::make_unique<anulet::Form1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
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
        QCOMPARE(box.value(0), QString("Anulet"));
        QVERIFY2(box.value(1).contains("Nothing was printed"), qPrintable(box.value(1)));
    }
    void aKeyboardReachesAndMovesEverySlider() {
        anulet::Form1 window;
        checkSlidersByKeyboard(window, {"HScroll2", "HScroll1", "HScroll3", "HScroll7", "HScroll8", "HScroll9", "HScroll10"});
    }
    void cleanup() { form.reset(); }

    void startsWithTheControlsOfTheLayout() {
        QCOMPARE(form->windowTitle(), QString("Anulet"));
        QCOMPARE(form->size(), QSize(998, 733));
        QCOMPARE(control<QLabel>(*form, "P")->text(), QString("r_in/r_out"));
        QCOMPARE(control<QLabel>(*form, "Label12")->text(), QString("grade of randomization "));
        QCOMPARE(control<QPushButton>(*form, "Command4")->text(),
                 QString("print out  on DIN A4       1Pixel =0,017 mm"));
        QCOMPARE(control<QWidget>(*form, "Command1")->parentWidget()->objectName(), QString("Picture1"));
        QCOMPARE(control<QWidget>(*form, "Command1")->geometry(), QRect(280, 16, 65, 41));
        QCOMPARE(control<QWidget>(*form, "Command2")->parentWidget()->objectName(), QString("Picture2"));
        QCOMPARE(textOf(*form, "Text3"), QString("Text3"));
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
        QCOMPARE(alongX(p2, {0, 1, 5, 10, 11}), QString("BBwBw"));

        slide(*form, "HScroll1", 50);
        QCOMPARE(textOf(*form, "Text1"), QString("0.5"));
        QCOMPARE(alongX(p1, {0, 30, 49, 50, 75, 100, 101}), QString("BwwBBBw"));
        QCOMPARE(form->state().ring.rIn, 50.0f);

        slide(*form, "HScroll2", 150);
        QCOMPARE(textOf(*form, "Text2"), QString("1.5 x"));
        QCOMPARE(form->state().ring.rIn, 75.0f);
        QCOMPARE(form->state().ring.rOut, 150.0f);
        QCOMPARE(alongX(p1, {0, 74, 75, 100, 150, 151}), QString("BwBBBw"));
        QCOMPARE(alongX(p2, {0, 5, 7, 10, 15, 16}), QString("BwBBBw"));
        QCOMPARE(textOf(*form, "Text1"), QString("0.5"));

        kit::setDecimalSeparator(",");
        slide(*form, "HScroll1", 37);
        QCOMPARE(textOf(*form, "Text1"), QString("0,37"));
        slide(*form, "HScroll3", 100);
        QCOMPARE(textOf(*form, "Text4"), QString("100"));
        QCOMPARE(alongX(p1, {0, 60, 100}), QString("BBB"));
    }

    void sizeSliderBeforeTheRatioKeepsRatioOne() {
        slide(*form, "HScroll2", 1);
        QCOMPARE(textOf(*form, "Text2"), QString("0.01 x"));
        QCOMPARE(form->state().ring.rIn, 1.0f);
        QCOMPARE(form->state().ring.rOutTenth, 0.1f);
        slide(*form, "HScroll1", 0);  // a solid black disk
        slide(*form, "HScroll2", 100);
        QCOMPARE(form->state().ring.rIn, 0.0f);
        QCOMPARE(alongX(canvasOf(*form, "Picture1"), {0, 50, 99, 100, 101}), QString("BBBBw"));
    }

    void startButtonResetsThePitchItShows() {
        slide(*form, "HScroll7", 100);
        QCOMPARE(textOf(*form, "Text7"), QString("1000"));
        const kit::RandomSequence before = form->state().random;
        click(*form, "Command2");
        QCOMPARE(control<QScrollBar>(*form, "HScroll7")->value(), 50);
        QCOMPARE(control<QScrollBar>(*form, "HScroll8")->value(), 50);
        QCOMPARE(textOf(*form, "Text7"), QString("500"));
        QCOMPARE(textOf(*form, "Text8"), QString("500"));
        QVERIFY(sameRandomState(before, form->state().random));
        const auto& p2 = canvasOf(*form, "Picture2");
        QCOMPARE(p2.pixel(-180 + 10, -230), kit::kBlack);  // the copy at the second column, pitch 50
        QCOMPARE(form->state().lattice.nodes.cellX, int16_t(270));
        slide(*form, "HScroll8", 60);
        QCOMPARE(form->state().lattice.params.dx, int16_t(50));

        // The pitch sliders draw a regular lattice whatever the amplitudes; HScroll3 then draws off the canvas.
        slide(*form, "HScroll9", 50);
        const kit::RandomSequence jittered = form->state().random;
        QVERIFY(!sameRandomState(before, jittered));
        slide(*form, "HScroll7", 70);
        QVERIFY(sameRandomState(jittered, form->state().random));
        const auto regular = p2.snapshot();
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
        const QPoint origin = picture1->mapTo(form.get(), QPoint(232, 232));
        QTest::mousePress(handle, Qt::LeftButton, {}, origin + QPoint(-100, 0));
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(handle, origin + QPoint(-100 + 20 * i, 3 * i));
        QCOMPARE(picture1->canvas().snapshot(), before);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, origin + QPoint(100, 0));
        QCOMPARE(textOf(*form, "Text3"), QString("200"));
        for (const char* shown : {"Label4", "Text3", "Label5"})
            QVERIFY2(control<QWidget>(*form, shown)->isVisible(), shown);
        QCOMPARE(picture1->canvas().snapshot(), withSegment(before, -100, 0, 100, 0));
        click(*form, "Command1");
        QVERIFY(!control<QWidget>(*form, "Text3")->isVisible());
    }
};

QTEST_MAIN(AnuletWindow)
#include "window_test.moc"
