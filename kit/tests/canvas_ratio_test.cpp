// A canvas on a screen with a device pixel ratio, as Qt gives it to a process
// started with QT_SCALE_FACTOR: what the widget shows, read back from a picture
// of it taken at that ratio, and the canvas units that the mouse gives. Run
// with two screens of different ratios (the offscreen platform's two_screens.json),
// the window moves from one to the other.

#include "kit/core/measurement.h"
#include "kit/qt/canvas_widget.h"
#include "kit/qt/measurement_view.h"
#include "kit/tests/device_ink.h"

#include <qpa/qplatformbackingstore.h>
#include <QBackingStore>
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

    // The device pixels of the window as the platform has them to show, not a
    // picture that the widget paints for the test.
    QImage screenPixels() {
        QCoreApplication::processEvents();
        const QImage shot = window.backingStore()->handle()->toImage();
        return shot.convertToFormat(QImage::Format_RGB32);
    }

    // Empty when the screen shows the canvas's every device pixel, and the
    // border that a plain frame of its style shows beside it; else the first
    // pixel that differs.
    std::string screenFault(const QFrame& plainFrame) {
        const QImage screen = screenPixels();
        const double ratio = expectedRatio;
        auto devicePoint = [&](const QWidget* widget, QPoint at) {
            const QPointF point = QPointF(widget->mapTo(&window, at)) * ratio;
            return QPoint(static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y())));
        };
        const QPoint origin = devicePoint(canvas, canvas->contentsRect().topLeft());
        const kit::PixelCanvas& pixels = canvas->canvas();
        for (int row = 0; row < pixels.deviceSize(); ++row)
            for (int column = 0; column < pixels.deviceSize(); ++column) {
                const kit::Rgb colour = pixels.devicePixel(column, row);
                const QRgb shown = screen.pixel(origin + QPoint(column, row));
                if (shown != qRgb(colour.red, colour.green, colour.blue))
                    return "canvas device pixel " + std::to_string(column) + "," + std::to_string(row) + " shows " +
                           QColor(shown).name().toStdString();
            }
        const QPoint canvasCorner = devicePoint(canvas, {0, 0}), frameCorner = devicePoint(&plainFrame, {0, 0});
        const QRect inside(origin, QSize(pixels.deviceSize(), pixels.deviceSize()));
        const int side = static_cast<int>(std::lround(canvas->width() * ratio));
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                const QPoint at = canvasCorner + QPoint(column, row);
                if (!inside.contains(at) && screen.pixel(at) != screen.pixel(frameCorner + QPoint(column, row)))
                    return "border device pixel " + std::to_string(column) + "," + std::to_string(row) + " differs";
            }
        return {};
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

    // A full repaint and the repaints of small changes after it, in many
    // colours (more than fit the fast palette), filled and outlined.
    void theScreenShowsTheCanvasAndItsBorder() {
        QFrame plainFrame(&window);
        plainFrame.setFrameStyle(canvas->frameStyle());
        plainFrame.setLineWidth(canvas->lineWidth());
        // An even step down keeps it on whole device pixels at 150 %.
        plainFrame.setGeometry(canvas->geometry().translated(0, canvas->height() + 41));
        window.resize(window.width(), plainFrame.geometry().bottom() + 10);
        plainFrame.show();
        kit::PixelCanvas& pixels = canvas->canvas();
        pixels.Cls();
        pixels.setFillStyle(kit::kFillSolid);
        for (int i = 0; i < 40; ++i) {
            pixels.setFillColor({static_cast<uint8_t>(i * 6), static_cast<uint8_t>(255 - i * 5), 128});
            pixels.Circle(static_cast<float>(-220 + i * 11), static_cast<float>(-200 + (i % 7) * 60),
                          5.5f + static_cast<float>(i % 9));
        }
        pixels.setFillStyle(kit::kFillTransparent);
        pixels.Circle(225, 225, 20);  // across a corner
        canvas->flush();
        std::string fault = screenFault(plainFrame);
        QVERIFY2(fault.empty(), ("after the full repaint: " + fault).c_str());

        pixels.Line(-50, 10, 60, 30, kit::Rgb{255, 0, 0});
        canvas->flush();
        fault = screenFault(plainFrame);
        QVERIFY2(fault.empty(), ("after a line: " + fault).c_str());
        pixels.setFillStyle(kit::kFillSolid);
        pixels.setFillColor({0, 0, 255});
        pixels.Circle(-229, 0, 3);  // at the left edge, next to the border
        canvas->flush();
        fault = screenFault(plainFrame);
        QVERIFY2(fault.empty(), ("after a circle at the edge: " + fault).c_str());
        pixels.setFillStyle(kit::kFillTransparent);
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
