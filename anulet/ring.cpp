/*
 * Paints the ring as three filled circles on one centre. The order matters: the white disk must
 * cover the black one, and the dot comes last.
 */
#include "anulet/ring.h"

namespace anulet {

void drawRing(kit::Surface& surface, float cx, float cy, float rOut, float rIn, float rCenter) {
    surface.setFillColor(kit::kBlack);
    surface.Circle(cx, cy, rOut);
    surface.setFillColor(kit::kWhite);
    surface.Circle(cx, cy, rIn);
    surface.setFillColor(kit::kBlack);
    surface.Circle(cx, cy, rCenter);
}

void drawIconObject(kit::Surface& surface) {
    surface.setFillStyle(kit::kFillSolid);
    drawRing(surface, 0, 0, 90, 60, 15);
}

}  // namespace anulet
