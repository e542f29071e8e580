#pragma once

#include "kit/core/surface.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Button codes of the canvas mouse events: the one button that went down or
// up, or for a move the sum of the buttons held.
enum : int16_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };

struct Segment {
    int16_t x1, y1, x2, y2;
};

// Distance measurement on a designer canvas by a left-button drag. While the
// left button alone is held the rubber band follows the pointer; it is shown
// over the canvas and never drawn into it. The release draws the final segment
// and yields the read-out text.
class Measurement {
public:
    int16_t startX = 0;
    int16_t startY = 0;
    int16_t endX = 0;
    int16_t endY = 0;
    float measuredDistance = 0;

    void mouseDown(int16_t button, float x, float y);
    // True when the rubber band moved.
    bool mouseMove(int16_t buttons, float x, float y);
    // For a left release: draws the final segment on `canvas` and returns the
    // distance read-out text.
    std::optional<std::string> mouseUp(int16_t button, float x, float y, Canvas& canvas);

    // The rubber band to show over the canvas, if any.
    std::optional<Segment> rubberBand() const;

private:
    bool bandShown_ = false;
};

}  // namespace kit
