/*
 * Works out a circle's centre and half-axes, hands them to paintEllipse, and only then makes that
 * centre the current point.
 */
#include "kit/core/surface.h"

#include <cmath>

namespace kit {

void Surface::Circle(float x, float y, float radius, bool relative, std::optional<float> aspect) {
    PointF centre{x, y};
    if (relative)
        centre = {currentPoint_.x + x, currentPoint_.y + y};

    double horizontal = std::fabs(static_cast<double>(radius));
    // Radius 10 gives 10 by 5 at aspect 0.5, and 5 by 10 at aspect 2.
    double vertical = horizontal;
    if (aspect && *aspect < 1.0f)
        vertical = horizontal * std::fabs(static_cast<double>(*aspect));
    else if (aspect && *aspect > 1.0f)
        horizontal = horizontal / static_cast<double>(*aspect);

    paintEllipse(centre.x, centre.y, horizontal, vertical);
    currentPoint_ = centre;
}

}  // namespace kit
