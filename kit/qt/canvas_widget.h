#pragma once

#include "kit/core/measurement.h"
#include "kit/core/pixel_canvas.h"

#include <QFrame>
#include <QImage>

#include <memory>
#include <optional>

namespace kit {

// A drawing canvas on the window: a 465 x 465 widget with a sunken border two
// pixels wide around the 461 x 461 units of its PixelCanvas. It only shows
// the canvas's pixels, repainting what changed, plus the rubber band of a
// measurement on top of them. One canvas unit is one logical pixel; the
// canvas is rasterised at the widget's device pixel ratio and shown 1:1.
// A repaint turns the palette indices of what it shows straight into the
// 32-bit colours of the window's backing store where that holds the canvas's
// device pixels 1:1; elsewhere they go into an image of its own, only where
// they changed since, and that image is copied.
class CanvasWidget : public QFrame {
    Q_OBJECT

public:
    explicit CanvasWidget(QWidget* parent = nullptr);

    // The canvas's initial settings; starts painted in the background colour.
    void setUp(Rgb background, int16_t fillStyle, Rgb fillColor);

    PixelCanvas& canvas() { return *canvas_; }
    const PixelCanvas& canvas() const { return *canvas_; }

    // Schedules a repaint of what the drawing operations changed.
    void flush();

    void setRubberBand(std::optional<Segment> band);
    std::optional<Segment> rubberBand() const { return band_; }

    // Canvas units of a widget position (pixel centres are whole numbers).
    QPointF toCanvasUnits(const QPointF& widgetPosition) const;

signals:
    // Button codes 1 left, 2 right, 4 middle; for a move the sum of those held.
    void mouseDown(int16_t button, int16_t shift, float x, float y);
    void mouseMove(int16_t buttons, int16_t shift, float x, float y);
    void mouseUp(int16_t button, int16_t shift, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect widgetRect(const PixelRect& rect) const;
    QRect bandRect(const Segment& band) const;
    void syncImage();
    void convert(const PixelRect& units);
    bool showOnDevice(QPainter& painter) const;

    std::unique_ptr<PixelCanvas> canvas_;
    QImage image_;  // the canvas's colours, as far as they were converted
    unsigned shownGeneration_ = 0;
    PixelRect unconverted_;  // units changed since their colours were worked out
    std::optional<Segment> band_;
};

}  // namespace kit
