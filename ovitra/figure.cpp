/*
 * Draws the pollen figure at full size or at one tenth. Both drawing functions put the ellipse at
 * an absolute centre and then step from circle to circle, so the order of the calls fixes the
 * layout. drawFigureTenth works from the sizes that tenthSizes has divided beforehand.
 */
#include "ovitra/figure.h"

#include "kit/core/numbers.h"

namespace ovitra {

namespace {

float tenthOf(int16_t value) { return static_cast<float>(value / 10.0); }

}  // namespace

TenthSizes tenthSizes(const FigureParams& figure) {
    return {tenthOf(figure.ellipseA), tenthOf(figure.circleX), tenthOf(figure.circleY), tenthOf(figure.circleR),
            tenthOf(figure.circleZ)};
}

void drawFigure(kit::Surface& surface, float cx, float cy, const FigureParams& figure) {
    // With the start values the steps are (80, 60), (-160, 0) and (80, -110), so the circles land
    // at (80, 60), (-80, 60) and (0, -50) from the centre.
    const int16_t back = kit::mul16(-2, figure.circleX);
    const int16_t up = kit::neg16(kit::add16(figure.circleZ, figure.circleY));
    const float r = figure.circleR;
    surface.Circle(cx, cy, figure.ellipseA, false, figure.ellipseBA);
    surface.Circle(figure.circleX, figure.circleY, r, true);
    surface.Circle(back, 0, r, true);
    surface.Circle(figure.circleX, up, r, true);
}

void drawFigureTenth(kit::Surface& surface, float cx, float cy, const TenthSizes& tenth, float ellipseBA) {
    const float r = tenth.circleRTenth;
    surface.Circle(cx, cy, tenth.ellipseATenth, false, ellipseBA);
    surface.Circle(tenth.circleXTenth, tenth.circleYTenth, r, true);
    surface.Circle(-2 * tenth.circleXTenth, 0, r, true);
    surface.Circle(tenth.circleXTenth, -tenth.circleYTenth - tenth.circleZTenth, r, true);
}

void drawIconObject(kit::Surface& surface) { drawFigure(surface, 0, 0, FigureParams{}); }

}  // namespace ovitra
