#pragma once

#include "kit/core/pixel_canvas.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kit::testing {

// An outline that the rules put on a canvas: its centre and half-axes in canvas units.
struct CanvasOutline {
    QString name;
    double cx, cy, across, down;
};

namespace canvas_figures {

// How far (x, y) lies from the outline, in canvas units: from the polygon
// of points along it a unit or less apart.
inline double distance(const CanvasOutline& outline, double x, double y) {
    const double reach = std::max(outline.across, outline.down);
    if (std::abs(x - outline.cx) > outline.across + 3 || std::abs(y - outline.cy) > outline.down + 3)
        return std::max(std::abs(x - outline.cx) - outline.across, std::abs(y - outline.cy) - outline.down);
    const int corners = std::max(32, int(2 * M_PI * reach) + 1);
    double nearest = 1e9;
    double fromX = outline.cx + outline.across, fromY = outline.cy;
    for (int corner = 1; corner <= corners; ++corner) {
        const double turn = 2 * M_PI * corner / corners;
        const double toX = outline.cx + outline.across * std::cos(turn),
                     toY = outline.cy + outline.down * std::sin(turn);
        const double sx = toX - fromX, sy = toY - fromY, length = sx * sx + sy * sy;
        const double along = length > 0 ? std::clamp(((x - fromX) * sx + (y - fromY) * sy) / length, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(x - fromX - along * sx, y - fromY - along * sy));
        fromX = toX;
        fromY = toY;
    }
    return nearest;
}

inline bool inkNear(const PixelCanvas& canvas, int x, int y) {
    for (int ny = y - 1; ny <= y + 1; ++ny)
        for (int nx = x - 1; nx <= x + 1; ++nx)
            if (PixelCanvas::contains(nx, ny) && canvas.pixel(nx, ny) != canvas.background())
                return true;
    return false;
}

}  // namespace canvas_figures

// Whether the canvas shows exactly these outlines: each point of an outline
// on the canvas that no other outline comes near has ink beside it, and each
// pixel of ink lies within `within` units of one of them. Empty when it
// does; else what is missing or too much, where.
inline QString outlinesMismatch(const PixelCanvas& canvas, const std::vector<CanvasOutline>& outlines,
                                double within = 1.6) {
    using canvas_figures::distance;
    QStringList wrong;
    for (size_t i = 0; i < outlines.size() && wrong.size() < 8; ++i) {
        const CanvasOutline& outline = outlines[i];
        const int steps = std::max(16, int(8 * (outline.across + outline.down)));
        int missing = 0, looked = 0;
        QString firstMissing;
        for (int step = 0; step < steps; ++step) {
            const double turn = 2 * M_PI * step / steps;
            const double x = outline.cx + outline.across * std::cos(turn),
                         y = outline.cy + outline.down * std::sin(turn);
            const int px = int(std::lround(x)), py = int(std::lround(y));
            // Beside the canvas's edge its ink may lie just beyond it.
            if (!PixelCanvas::contains(px - 1, py - 1) || !PixelCanvas::contains(px + 1, py + 1))
                continue;
            bool shared = false;
            for (size_t j = 0; j < outlines.size() && !shared; ++j)
                shared = j != i && distance(outlines[j], x, y) < 2.5;
            if (shared)
                continue;
            ++looked;
            if (!canvas_figures::inkNear(canvas, px, py) && missing++ == 0)
                firstMissing = QString("(%1, %2)").arg(px).arg(py);
        }
        if (missing > 0)
            wrong << QString("%1 at (%2, %3), %4 x %5: no ink at %6 of its %7 points, first at %8")
                         .arg(outline.name)
                         .arg(outline.cx)
                         .arg(outline.cy)
                         .arg(outline.across)
                         .arg(outline.down)
                         .arg(missing)
                         .arg(looked)
                         .arg(firstMissing);
    }
    int stray = 0;
    QString firstStray;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x) {
            if (canvas.pixel(x, y) == canvas.background())
                continue;
            const bool onOne = std::any_of(outlines.begin(), outlines.end(), [&](const CanvasOutline& outline) {
                return distance(outline, x, y) <= within;
            });
            if (!onOne && stray++ == 0)
                firstStray = QString("(%1, %2)").arg(x).arg(y);
        }
    if (stray > 0)
        wrong << QString("%1 pixels of ink on no outline of the rules, first at %2").arg(stray).arg(firstStray);
    return wrong.join("; ");
}

// Whether the canvas shows a ring of the rules around each of these centres,
// none overlapping another: a black disk of radius `out`, a white one of
// radius `in` over it and a black one of radius `centre` over both, each
// outlined in black; the background beyond. Pixels within a unit of a
// radius may be either. Empty when it does; else how many pixels differ and
// the first of them.
inline QString ringsMismatch(const PixelCanvas& canvas, const std::vector<std::pair<double, double>>& centres,
                             double out, double in, double centre) {
    int wrongPixels = 0;
    QString first;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x) {
            double nearest = 1e9;
            for (const auto& [cx, cy] : centres)
                nearest = std::min(nearest, std::hypot(x - cx, y - cy));
            const auto near = [&](double radius) { return std::abs(nearest - radius) <= 1; };
            const bool inCentre = nearest < centre - 1;
            if (!inCentre && (near(out) || near(in) || near(centre)))
                continue;
            const bool black = inCentre || (nearest >= in && nearest < out);
            const Rgb expected = black ? kBlack : nearest < in ? kWhite : canvas.background();
            if (canvas.pixel(x, y) != expected && wrongPixels++ == 0)
                first = QString("(%1, %2), %3 from the nearest centre").arg(x).arg(y).arg(nearest);
        }
    return wrongPixels == 0 ? QString()
                            : QString("%1 pixels not as the rules paint them, first at %2").arg(wrongPixels).arg(first);
}

}  // namespace kit::testing
