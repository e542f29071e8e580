#pragma once

// Checks of what a canvas shows in device pixels, whatever shows it: the
// canvas's own buffer or a picture of the widget taken at the screen's ratio.

#include "kit/core/pixel_canvas.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kit::testing {

// The black device pixels of the canvas area, columns and rows from its corner,
// at `scale` device pixels per canvas unit.
struct DeviceInk {
    double scale = 1;
    int size = 0;  // device pixels per side
    std::vector<std::pair<int, int>> black;

    static DeviceInk of(double scale, int size, const std::function<bool(int, int)>& isBlack) {
        DeviceInk ink{scale, size, {}};
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column)
                if (isBlack(column, row))
                    ink.black.emplace_back(column, row);
        return ink;
    }
    static DeviceInk of(const PixelCanvas& canvas) {
        return of(canvas.scale(), canvas.deviceSize(),
                  [&](int column, int row) { return canvas.devicePixel(column, row) == kBlack; });
    }

    // Where a point in canvas units lies, in device pixels from the corner.
    double device(double unit) const { return (unit - PixelCanvas::kMin + 0.5) * scale; }
    // The canvas unit that a device pixel lies in.
    int unitOf(int pixel) const { return PixelCanvas::kMin + static_cast<int>(std::floor((pixel + 0.5) / scale)); }
};

// Empty when the ink is the one-device-pixel outline of a circle of `radius`
// units about (cx, cy), drawn at the device resolution: its pixels lie inside
// the circle and within one device pixel of it, about a centre that the
// rasteriser may move by a quarter device pixel in each direction (to the
// nearest half pixel); otherwise what is wrong. Only `whole` circles must be
// closed all round; of others the canvas shows an arc.
inline std::string circleOutlineFault(const DeviceInk& ink, double cx, double cy, double radius, bool whole = true) {
    const double centreShift = 0.25 * std::sqrt(2.0);
    const double centreX = ink.device(cx), centreY = ink.device(cy), deviceRadius = radius * ink.scale;
    std::set<std::pair<int, int>> black(ink.black.begin(), ink.black.end());
    for (auto [column, row] : ink.black) {
        const double distance = std::hypot(column + 0.5 - centreX, row + 0.5 - centreY);
        if (distance > deviceRadius + centreShift || distance < deviceRadius - 1.0 - centreShift)
            return "pixel " + std::to_string(column) + "," + std::to_string(row) + " lies " + std::to_string(distance) +
                   " device pixels from the centre, not " + std::to_string(deviceRadius);
        // A 1x picture enlarged would show blocks of black pixels.
        if (black.count({column + 1, row}) && black.count({column, row + 1}) && black.count({column + 1, row + 1}))
            return "a 2 x 2 block of black pixels at " + std::to_string(column) + "," + std::to_string(row);
    }
    if (!whole)
        return ink.black.empty() ? "no arc" : "";
    // Closed all round: every half degree of the circle has an outline pixel beside it.
    const double perimeter = 2 * M_PI * deviceRadius;
    // An eight-connected ring takes about 4 sqrt(2) pixels per radius, 0.9 of the perimeter.
    if (static_cast<double>(ink.black.size()) < perimeter * 0.85)
        return std::to_string(ink.black.size()) + " outline pixels for a perimeter of " + std::to_string(perimeter) +
               " device pixels";
    for (int step = 0; step < 720; ++step) {
        const double angle = step * M_PI / 360;
        const int column = static_cast<int>(std::floor(centreX + deviceRadius * std::cos(angle)));
        const int row = static_cast<int>(std::floor(centreY + deviceRadius * std::sin(angle)));
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx)
                near = black.count({column + dx, row + dy}) > 0;
        if (!near)
            return "a gap in the outline at " + std::to_string(column) + "," + std::to_string(row);
    }
    return {};
}

// Empty when the ink is the segment between two points in canvas units, one
// device pixel wide, from the device pixel of one end to that of the other,
// and on the units of the same segment drawn at one device pixel per unit
// (or a neighbour of one across the segment); otherwise what is wrong.
inline std::string segmentFault(const DeviceInk& ink, int x1, int y1, int x2, int y2) {
    if (ink.black.empty())
        return "no segment";
    const double ax = ink.device(x1), ay = ink.device(y1), bx = ink.device(x2), by = ink.device(y2);
    const double length = std::hypot(bx - ax, by - ay);
    std::set<std::pair<int, int>> black(ink.black.begin(), ink.black.end());
    for (auto end : {std::pair{ax, ay}, {bx, by}})
        if (!black.count({static_cast<int>(std::floor(end.first)), static_cast<int>(std::floor(end.second))}))
            return "an end of the segment is not drawn";
    std::set<std::pair<int, int>> unitsAtOne;
    PixelCanvas::forEachLinePixel(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                  static_cast<float>(y2), [&](long x, long y) {
                                      unitsAtOne.insert({int(x), int(y)});
                                  });
    const bool flat = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (auto [column, row] : ink.black) {
        const double px = column + 0.5 - ax, py = row + 0.5 - ay;
        const double across = length > 0 ? std::fabs(px * (by - ay) - py * (bx - ax)) / length : std::hypot(px, py);
        if (across > 1.0)
            return "pixel " + std::to_string(column) + "," + std::to_string(row) + " lies " + std::to_string(across) +
                   " device pixels off the segment";
        const int ux = ink.unitOf(column), uy = ink.unitOf(row);
        bool onUnits = false;
        for (int d = -1; d <= 1 && !onUnits; ++d)
            onUnits = unitsAtOne.count(flat ? std::pair{ux, uy + d} : std::pair{ux + d, uy}) > 0;
        if (!onUnits)
            return "unit " + std::to_string(ux) + "," + std::to_string(uy) + " is not on the segment at ratio 1";
    }
    return {};
}

}  // namespace kit::testing
