#pragma once

#include "kit/core/measurement.h"
#include "kit/qt/canvas_widget.h"

#include <QString>

#include <optional>

namespace kit {

// Connects a Measurement to the designer canvas it measures on: the rubber
// band shows on the widget, the final segment goes into the canvas.
class MeasurementView {
public:
    MeasurementView(CanvasWidget* canvas, Measurement& measurement) : canvas_(canvas), measurement_(&measurement) {}

    void mouseDown(int16_t button, float x, float y) { measurement_->mouseDown(button, x, y); }
    void mouseMove(int16_t buttons, float x, float y) {
        if (measurement_->mouseMove(buttons, x, y))
            canvas_->setRubberBand(measurement_->rubberBand());
    }
    // The distance read-out text after a left release.
    std::optional<QString> mouseUp(int16_t button, float x, float y) {
        const auto text = measurement_->mouseUp(button, x, y, canvas_->canvas());
        if (!text)
            return std::nullopt;
        canvas_->setRubberBand(std::nullopt);
        return QString::fromStdString(*text);
    }

private:
    CanvasWidget* canvas_;
    Measurement* measurement_;
};

}  // namespace kit
