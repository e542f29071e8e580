#pragma once

#include "kit/core/surface.h"

namespace anulet {

// The ring with a central dot: a black disk, a white disk on it and a black
// disk on both, each outlined in black.
struct RingRadii {
    float rOut = 100;
    float rIn = 100;
    float rCenter = 10;
    float rOutTenth = 10;
    float rInTenth = 10;
    float rCenterTenth = 1;
};

void drawRing(kit::Surface& surface, float cx, float cy, float rOut, float rIn, float rCenter);

// The object of the program's icon: a ring with r_in / r_out = 2/3 and a dot.
void drawIconObject(kit::Surface& surface);

}  // namespace anulet
