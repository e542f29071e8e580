#pragma once

#include "kit/core/surface.h"

#include <cstdint>

namespace ovitra {

// The elliptic pollen figure: an ellipse with two circles below its centre,
// side by side, and one above it.
struct FigureParams {
    int16_t ellipseA = 100;  // radius argument of the ellipse
    int16_t circleR = 50;    // radius of the three circles
    float ellipseBA = 0.5f;  // aspect b/a of the ellipse
    int16_t circleX = 80;    // lower circles: across from the centre
    int16_t circleY = 60;    //               and below it
    int16_t circleZ = 50;    // upper circle: above the centre
};

// The figure at one tenth, for the lattice preview.
struct TenthSizes {
    float ellipseATenth = 0;
    float circleXTenth = 0;
    float circleYTenth = 0;
    float circleRTenth = 0;
    float circleZTenth = 0;
};

TenthSizes tenthSizes(const FigureParams& figure);

// The figure at full size centred on (cx, cy): the ellipse at an absolute
// centre, then the three circles each placed from the one drawn before.
void drawFigure(kit::Surface& surface, float cx, float cy, const FigureParams& figure);

// The same figure at one tenth, in single precision.
void drawFigureTenth(kit::Surface& surface, float cx, float cy, const TenthSizes& tenth, float ellipseBA);

// The object of the program's icon: the figure of the start.
void drawIconObject(kit::Surface& surface);

}  // namespace ovitra
