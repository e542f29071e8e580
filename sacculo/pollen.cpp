/*
 * Turns a size factor into the measures of a grain and draws the grain as eleven circles.
 * applySizeFactor fills the full and tenth shapes, and both drawPollen overloads get their circles
 * from pollenCircles, so canvas, page and icon share one geometry. The canvas overload also skips
 * copies that are out of view.
 */
#include "sacculo/pollen.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sacculo {

namespace {

// Listed in the order of the PollenShape fields: six radii, five distances along the axis, two
// side offsets. scaled and tenthOf rely on the same order.
constexpr PollenShape kBaseShape{84, 84, 66, 50, 70, 60, 30, 60, 90, 130, 120, -90, -45};

PollenShape scaled(const PollenShape& s, float f) {
    return {s.radius0 * f,   s.radius1 * f,     s.radius2 * f,    s.radius3 * f,   s.radius4 * f,
            s.radius5 * f,   s.axisDist1 * f,   s.axisDist2 * f,  s.axisDist3 * f, s.axisDist4 * f,
            s.axisDist5 * f, s.sideOffset1 * f, s.sideOffset2 * f};
}

PollenShape tenthOf(const PollenShape& s) {
    return {s.radius0 / 10,   s.radius1 / 10,     s.radius2 / 10,    s.radius3 / 10,   s.radius4 / 10,
            s.radius5 / 10,   s.axisDist1 / 10,   s.axisDist2 / 10,  s.axisDist3 / 10, s.axisDist4 / 10,
            s.axisDist5 / 10, s.sideOffset1 / 10, s.sideOffset2 / 10};
}

// Adds in double and rounds to float once, at the end.
float sum(double a, double b, double c = 0.0) { return static_cast<float>(a + b + c); }

// Each pair mirrors the axis distance but keeps the sign of the side offset, so both circles fall
// on the same side. At angle 0 and factor 1, distance 130 and offset -90 give centres (130, 90)
// and (-130, 90). The last entry must stay last, because drawPollen uses it for skipped copies.
std::array<kit::CircleAt, 11> pollenCircles(const PollenShape& s, int16_t cellX, int16_t cellY,
                                            const kit::Orientation& orientation) {
    const float c = orientation.cosA, sn = orientation.sinA;
    const double x = cellX, y = cellY;
    return {{
        {sum(x, 0), sum(y, 0), s.radius0},
        {sum(x, s.axisDist1 * c), sum(y, s.axisDist1 * sn), s.radius1},
        {sum(x, -(s.axisDist1 * c)), sum(y, -(s.axisDist1 * sn)), s.radius1},
        {sum(x, s.axisDist2 * c), sum(y, s.axisDist2 * sn), s.radius2},
        {sum(x, -(s.axisDist2 * c)), sum(y, -(s.axisDist2 * sn)), s.radius2},
        {sum(x, s.axisDist3 * c), sum(y, s.axisDist3 * sn), s.radius3},
        {sum(x, -(s.axisDist3 * c)), sum(y, -(s.axisDist3 * sn)), s.radius3},
        {sum(x, s.axisDist4 * c, s.sideOffset1 * sn), sum(y, s.axisDist4 * sn, -(s.sideOffset1 * c)), s.radius4},
        {sum(x, -(s.axisDist4 * c), s.sideOffset1 * sn), sum(y, -(s.axisDist4 * sn), -(s.sideOffset1 * c)), s.radius4},
        {sum(x, s.axisDist5 * c, s.sideOffset2 * sn), sum(y, s.axisDist5 * sn, -(s.sideOffset2 * c)), s.radius5},
        {sum(x, -(s.axisDist5 * c), s.sideOffset2 * sn), sum(y, -(s.axisDist5 * sn), -(s.sideOffset2 * c)), s.radius5},
    }};
}

}  // namespace

// Always starts from the base shape, so repeated calls do not add up: 1.2 twice still gives a
// radius of 100.8.
void applySizeFactor(PollenValues& values, float factor) {
    values.full = scaled(kBaseShape, factor);
    values.tenth = tenthOf(values.full);
}

void drawPollen(kit::PixelCanvas& canvas, const PollenShape& s, int16_t cellX, int16_t cellY,
                const kit::Orientation& orientation) {
    // A copy wholly beyond the canvas is left out but for its last figure,
    // which leaves the current point where the whole copy would. Its figures
    // lie within their centre's distance plus their radius, a side circle's
    // centre within the sum of its two offsets; a hundredth of a unit covers
    // the rounding of the centres.
    const double reach =
        std::max({std::fabs(s.radius0), std::fabs(s.axisDist1) + std::fabs(s.radius1),
                  std::fabs(s.axisDist2) + std::fabs(s.radius2), std::fabs(s.axisDist3) + std::fabs(s.radius3),
                  std::fabs(s.axisDist4) + std::fabs(s.sideOffset1) + std::fabs(s.radius4),
                  std::fabs(s.axisDist5) + std::fabs(s.sideOffset2) + std::fabs(s.radius5)}) +
        0.01;
    // Worked out before the test because a skipped copy still needs the last circle.
    const std::array<kit::CircleAt, 11> circles = pollenCircles(s, cellX, cellY, orientation);
    // At factor 1 the largest reach comes from the first side pair: 130 + 90 + 70 = 290, or 29 at
    // a tenth, plus the hundredth.
    if (!canvas.mayTouch(cellX, cellY, reach)) {
        canvas.Circle(circles.back().x, circles.back().y, circles.back().radius);
        return;
    }
    canvas.drawCircles(circles);
}

void drawPollen(kit::Surface& surface, const PollenShape& s, int16_t cellX, int16_t cellY,
                const kit::Orientation& orientation) {
    for (const kit::CircleAt& circle : pollenCircles(s, cellX, cellY, orientation))
        surface.Circle(circle.x, circle.y, circle.radius);
}

void drawIconObject(kit::Surface& surface) {
    PollenValues values;
    applySizeFactor(values, 1.0f);
    kit::Orientation across;
    across.set(0.0f);
    drawPollen(surface, values.full, 0, 0, across);
}

}  // namespace sacculo
