#pragma once

#include "kit/core/lattice.h"
#include "kit/core/pixel_canvas.h"
#include "kit/core/surface.h"

#include <cstdint>

namespace sacculo {

// The shape of the model pollen grain: a central circle, three pairs along the
// axis and two pairs pushed to one side of it.
struct PollenShape {
    float radius0 = 0, radius1 = 0, radius2 = 0, radius3 = 0, radius4 = 0, radius5 = 0;
    float axisDist1 = 0, axisDist2 = 0, axisDist3 = 0, axisDist4 = 0, axisDist5 = 0;
    float sideOffset1 = 0, sideOffset2 = 0;
};

// Full-scale shape values and their tenth-scale copies for the lattice canvas.
struct PollenValues {
    PollenShape full;
    PollenShape tenth;
};

// Every value = base value * factor, then every tenth-scale value = value / 10.
void applySizeFactor(PollenValues& values, float factor);

// The eleven circles of one pollen grain centred on (cellX, cellY), oriented
// by (cosA, sinA). The surface's fill style decides outline or disk.
void drawPollen(kit::Surface& surface, const PollenShape& shape, int16_t cellX, int16_t cellY,
                const kit::Orientation& orientation);
// The same on a canvas, where a copy wholly beyond the canvas takes no time.
void drawPollen(kit::PixelCanvas& canvas, const PollenShape& shape, int16_t cellX, int16_t cellY,
                const kit::Orientation& orientation);

// The object of the program's icon: the pollen grain of the start, axis across.
void drawIconObject(kit::Surface& surface);

}  // namespace sacculo
