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

}  // namespace anulet
