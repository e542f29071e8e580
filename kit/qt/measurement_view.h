#pragma once

#include "kit/core/measurement.h"
#include "kit/qt/canvas_widget.h"

#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <utility>

namespace kit {

// Connects a Measurement to the designer canvas it measures on: the rubber
// band shows on the widget, the final segment goes into the canvas, and a
// release writes the distance into its read-out and shows the read-outs.
class MeasurementView {
public:
    MeasurementView() = default;
    MeasurementView(CanvasWidget* canvas, Measurement& measurement, QLineEdit* distance, QList<QWidget*> shownOnRelease)
        : canvas_(canvas),
          measurement_(&measurement),
          distance_(distance),
          shownOnRelease_(std::move(shownOnRelease)) {}

    void mouseDown(int16_t button, float x, float y) { measurement_->mouseDown(button, x, y); }

    void mouseMove(int16_t buttons, float x, float y) {
        if (measurement_->mouseMove(buttons, x, y))
            canvas_->setRubberBand(measurement_->rubberBand());
    }

    void mouseUp(int16_t button, float x, float y) {
        const auto text = measurement_->mouseUp(button, x, y, canvas_->canvas());
        if (!text)
            return;
        canvas_->setRubberBand(std::nullopt);
        distance_->setText(QString::fromStdString(*text));
        for (QWidget* readout : shownOnRelease_)
            readout->show();
    }

private:
    CanvasWidget* canvas_ = nullptr;
    Measurement* measurement_ = nullptr;
    QLineEdit* distance_ = nullptr;
    QList<QWidget*> shownOnRelease_;
};

}  // namespace kit
