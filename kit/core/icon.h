#pragma once

#include "kit/core/surface.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

// Draws a program's object at its own scale, anywhere on the surface.
using ObjectDrawing = std::function<void(Surface&)>;

// A program's icon of size x size pixels: the object, scaled to fill a white
// disk with a black rim, rasterised as the canvases do. Pixels are 0xAARRGGBB,
// row by row from the top; outside the disk they are transparent (0).
std::vector<uint32_t> renderIcon(int size, const ObjectDrawing& drawObject);

}  // namespace kit
