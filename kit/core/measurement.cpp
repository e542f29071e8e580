/*
 * Turns a drag into a distance: the press fixes the start, moves shift the end and show the band,
 * and the release hides the band, draws the segment and returns the text.
 */
#include "kit/core/measurement.h"

#include "kit/core/numbers.h"

#include <cmath>

namespace kit {

void Measurement::mouseDown(int16_t button, float x, float y) {
    if (button != kLeftButton)
        return;
    startX = roundToInt16(x);
    startY = roundToInt16(y);
}

bool Measurement::mouseMove(int16_t buttons, float x, float y) {
    if (buttons != kLeftButton)
        return false;
    endX = roundToInt16(x);
    endY = roundToInt16(y);
    bandShown_ = true;
    return true;
}

std::optional<std::string> Measurement::mouseUp(int16_t button, float x, float y, Canvas& canvas) {
    if (button != kLeftButton)
        return std::nullopt;
    // Rounding and subtraction can throw OverflowError, so they run on locals first; a failed
    // release leaves the end point and the band unchanged.
    const int16_t newEndX = roundToInt16(x);
    const int16_t newEndY = roundToInt16(y);
    const int16_t differenceX = sub16(startX, newEndX);
    const int16_t differenceY = sub16(startY, newEndY);
    endX = newEndX;
    endY = newEndY;
    bandShown_ = false;
    canvas.Line(startX, startY, endX, endY);
    const double squares =
        static_cast<double>(differenceX) * differenceX + static_cast<double>(differenceY) * differenceY;
    measuredDistance = static_cast<float>(std::sqrt(squares));
    // Only the text is cut to whole units: differences of 10 and 10 store about 14.14 but read 14.
    return formatSingle(std::floor(measuredDistance));
}

std::optional<Segment> Measurement::rubberBand() const {
    if (!bandShown_)
        return std::nullopt;
    return Segment{startX, startY, endX, endY};
}

}  // namespace kit
