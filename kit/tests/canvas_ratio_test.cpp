// A canvas on a screen with a device pixel ratio, as Qt gives it to a process
// started with QT_SCALE_FACTOR: what the widget shows, read back from a picture
// of it taken at that ratio, and the canvas units that the mouse gives. Run
// with two screens of different ratios (the offscreen platform's two_screens.json),
// the window moves from one to the other.

#include "kit/core/measurement.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/measurement_view.h"
#include "kit/tests/device_ink.h"

#include <QLineEdit>
#include <QScreen>
#include <QtTest>

using kit::testing::DeviceInk;

class CanvasAtRatio : public QObject {
    Q_OBJECT

    double expectedRatio = qEnvironmentVariable("SHEET_EXPECTED_RATIO", "1").toDouble();
    QWidget window;
    kit::CanvasWidget* canvas = nullptr;
    QLineEdit* distance = nullptr;
    kit::Measurement measurement;
    kit::MeasurementView view;

    // The black device pixels of the drawing area on a picture of the widget.
    DeviceInk shownInk() {
        const QImage shot = canvas->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const int origin = static_cast<int>(std::lround(canvas->contentsRect().left() * ratio));
        const int size = canvas->canvas().deviceSize();
        return DeviceInk::of(ratio, size, [&](int column, int row) {
            const QPoint at(origin + column, origin + row);
            return shot.rect().contains(at) && shot.pixel(at) == qRgb(0, 0, 0);
        });
    }

    QPoint widgetPoint(int x, int y) const {
        return canvas->contentsRect().topLeft() + QPoint(x - kit::PixelCanvas::kMin, y - kit::PixelCanvas::kMin);
    }

private slots:
    void initTestCase() {
        canvas = new kit::CanvasWidget(&window);
        canvas->setGeometry(10, 10, 465, 465);
        distance = new QLineEdit(&window);
        distance->setGeometry(10, 480, 100, 20);
        window.resize(485, 510);
        view = kit::MeasurementView(canvas, measurement, distance, {});
        connect(canvas, &kit::CanvasWidget::mouseDown,
                [this](int16_t b, int16_t, float x, float y) { view.mouseDown(b, x, y); });
        connect(canvas, &kit::CanvasWidget::mouseMove,
                [this](int16_t b, int16_t, float x, float y) { view.mouseMove(b, x, y); });
        connect(canvas, &kit::CanvasWidget::mouseUp,
                [this](int16_t b, int16_t, float x, float y) { view.mouseUp(b, x, y); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void theCanvasTakesTheScreensRatio() {
        QCOMPARE(canvas->devicePixelRatioF(), expectedRatio);
        canvas->canvas().Cls();
        canvas->flush();
        QCOMPARE(canvas->canvas().scale(), expectedRatio);
        QCOMPARE(canvas->canvas().deviceSize(), static_cast<int>(std::ceil(461 * expectedRatio)));
        QCOMPARE(canvas->grab().toImage().devicePixelRatio(), expectedRatio);
    }

    void aCircleShowsAsAnOutlineOneDevicePixelWide() {
        canvas->canvas().Cls();
        canvas->canvas().Circle(0, 0, 100);
        canvas->flush();
        const DeviceInk ink = shownInk();
        const std::string fault = kit::testing::circleOutlineFault(ink, 0, 0, 100);
        QVERIFY2(fault.empty(), fault.c_str());
    }

    // A drag measures in canvas units whatever the ratio; the rubber band and
    // the final segment cover the same device pixels, on the same units as at
    // ratio 1.
    void theMeasurementLandsOnTheSameUnits() {
        canvas->canvas().Cls();
        canvas->flush();
        QWindow* handle = window.windowHandle();
        auto at = [&](int x, int y) { return canvas->mapTo(&window, widgetPoint(x, y)); };
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, at(-100, -20));
        QTest::mouseMove(handle, at(0, 0));
        QTest::mouseMove(handle, at(100, 20));
        QVERIFY(canvas->rubberBand().has_value());
        const DeviceInk band = shownInk();
        std::string fault = kit::testing::segmentFault(band, -100, -20, 100, 20);
        QVERIFY2(fault.empty(), ("rubber band: " + fault).c_str());
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(100, 20));
        QCOMPARE(distance->text(), QString("203"));
        QCOMPARE(measurement.startX, int16_t(-100));
        QCOMPARE(measurement.endY, int16_t(20));
        QVERIFY(!canvas->rubberBand().has_value());
        const DeviceInk line = shownInk();
        fault = kit::testing::segmentFault(line, -100, -20, 100, 20);
        QVERIFY2(fault.empty(), ("final segment: " + fault).c_str());
        QVERIFY(band.black == line.black);
        const DeviceInk stored = DeviceInk::of(canvas->canvas());
        QVERIFY(stored.black == line.black);
    }

    // Moved to a screen with another ratio, the picture is shown as it is
    // until the next drawing, which is rasterised at the new ratio.
    void aMoveToAnotherScreenTakesEffectAtTheNextDrawing() {
        QScreen* here = window.screen();
        QScreen* other = nullptr;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->devicePixelRatio() != here->devicePixelRatio())
                other = screen;
        QVERIFY2(other, "the test needs two screens of different ratios");
        canvas->canvas().Cls();
        canvas->canvas().Circle(0, 0, 100);
        canvas->flush();
        const double before = canvas->canvas().scale();
        QCOMPARE(before, here->devicePixelRatio());

        window.windowHandle()->setScreen(other);
        window.move(other->geometry().topLeft() + QPoint(50, 50));
        QTRY_COMPARE(canvas->devicePixelRatioF(), other->devicePixelRatio());
        canvas->grab();  // a repaint there
        QCOMPARE(canvas->canvas().scale(), before);

        canvas->canvas().Cls();
        canvas->canvas().Circle(0, 0, 100);
        canvas->flush();
        QCOMPARE(canvas->canvas().scale(), other->devicePixelRatio());
        const std::string fault = kit::testing::circleOutlineFault(shownInk(), 0, 0, 100);
        QVERIFY2(fault.empty(), fault.c_str());
    }
};

QTEST_MAIN(CanvasAtRatio)
#include "canvas_ratio_test.moc"
