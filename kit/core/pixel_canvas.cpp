#include "kit/core/pixel_canvas.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

constexpr int kMaxCachedRows = 1024;

// Half-width of the figure's pixel row dy: the largest |dx| with
// (dx / horizontal)^2 + (dy / vertical)^2 <= 1, or -1 when the row is empty.
int rowHalfWidth(double horizontal, double vertical, int dy) {
    const double ady = std::abs(dy);
    if (ady > vertical + 1e-9)
        return -1;
    if (vertical <= 0.0)
        return static_cast<int>(std::floor(horizontal + 1e-9));
    const double ratio = ady / vertical;
    const double width = horizontal * std::sqrt(std::max(0.0, 1.0 - ratio * ratio));
    return static_cast<int>(std::floor(width + 1e-9));
}

}  // namespace

void PixelRect::unite(const PixelRect& other) {
    if (other.empty())
        return;
    if (empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

PixelCanvas::PixelCanvas(Rgb background, int16_t fillStyle, Rgb fillColor)
    : Canvas(fillStyle, fillColor),
      background_(background),
      pixels_(static_cast<size_t>(kSize) * kSize, encode(background)) {}

void PixelCanvas::Cls() {
    std::fill(pixels_.begin(), pixels_.end(), encode(background_));
    markDirty(kMin, kMin, kMax, kMax);
}

Rgb PixelCanvas::pixel(int x, int y) const {
    const uint32_t value = pixels_[static_cast<size_t>(y - kMin) * kSize + static_cast<size_t>(x - kMin)];
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

PixelRect PixelCanvas::takeDirty() {
    const PixelRect result = dirty_;
    dirty_ = {};
    return result;
}

void PixelCanvas::markDirty(int left, int top, int right, int bottom) {
    PixelRect rect{std::max(left, kMin), std::max(top, kMin), std::min(right, kMax), std::min(bottom, kMax)};
    dirty_.unite(rect);
}

void PixelCanvas::span(int y, int fromX, int toX, uint32_t value) {
    fromX = std::max(fromX, kMin);
    toX = std::min(toX, kMax);
    if (fromX > toX)
        return;
    uint32_t* row = pixels_.data() + static_cast<size_t>(y - kMin) * kSize - kMin;
    std::fill(row + fromX, row + toX + 1, value);
}

const PixelCanvas::EllipseRows& PixelCanvas::rowsFor(double horizontal, double vertical) {
    for (const EllipseRows& rows : cache_)
        if (rows.horizontal == horizontal && rows.vertical == vertical)
            return rows;

    const bool cacheable = vertical <= kMaxCachedRows;
    EllipseRows& rows = cacheable ? cache_[nextCacheSlot_] : scratch_;
    if (cacheable)
        nextCacheSlot_ = (nextCacheSlot_ + 1) % cache_.size();

    const int lastRow = static_cast<int>(std::floor(vertical + 1e-9));
    rows.horizontal = horizontal;
    rows.vertical = vertical;
    rows.outer.resize(static_cast<size_t>(lastRow) + 1);
    rows.inner.resize(static_cast<size_t>(lastRow) + 1);
    for (int dy = 0; dy <= lastRow; ++dy)
        rows.outer[static_cast<size_t>(dy)] = rowHalfWidth(horizontal, vertical, dy);
    for (int dy = 0; dy <= lastRow; ++dy) {
        const int here = rows.outer[static_cast<size_t>(dy)];
        const int above = dy == 0 ? here : rows.outer[static_cast<size_t>(dy - 1)];
        const int below = dy == lastRow ? rowHalfWidth(horizontal, vertical, dy + 1)
                                        : rows.outer[static_cast<size_t>(dy + 1)];
        rows.inner[static_cast<size_t>(dy)] = std::min({here - 1, above, below});
    }
    if (!cacheable)
        rows.horizontal = -1;  // scratch rows are never found again
    return rows;
}

void PixelCanvas::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    if (!(std::isfinite(cx) && std::isfinite(cy) && std::isfinite(horizontal) && std::isfinite(vertical)))
        return;
    const double limit = 1.0e6;
    if (std::fabs(cx) > limit || std::fabs(cy) > limit || horizontal > limit || vertical > limit)
        return;

    const int centreX = static_cast<int>(std::floor(cx + 0.5));
    const int centreY = static_cast<int>(std::floor(cy + 0.5));
    const int reachX = static_cast<int>(std::floor(horizontal + 1e-9));
    const int reachY = static_cast<int>(std::floor(vertical + 1e-9));
    if (centreX + reachX < kMin || centreX - reachX > kMax || centreY + reachY < kMin ||
        centreY - reachY > kMax)
        return;

    const EllipseRows& rows = rowsFor(horizontal, vertical);
    const int lastRow = static_cast<int>(rows.outer.size()) - 1;
    const uint32_t outline = encode(foreColor());
    const uint32_t fill = encode(fillColor());
    const bool filled = fillStyle() == kFillSolid;

    const int firstY = std::max(kMin, centreY - lastRow);
    const int lastY = std::min(kMax, centreY + lastRow);
    for (int y = firstY; y <= lastY; ++y) {
        const auto row = static_cast<size_t>(std::abs(y - centreY));
        const int outer = rows.outer[row];
        if (outer < 0)
            continue;
        const int inner = rows.inner[row];
        if (inner < 0) {
            span(y, centreX - outer, centreX + outer, outline);
            continue;
        }
        if (filled)
            span(y, centreX - inner, centreX + inner, fill);
        span(y, centreX - outer, centreX - inner - 1, outline);
        span(y, centreX + inner + 1, centreX + outer, outline);
    }
    markDirty(centreX - reachX, firstY, centreX + reachX, lastY);
}

void PixelCanvas::Line(float x1, float y1, float x2, float y2, std::optional<Rgb> colour) {
    const uint32_t value = encode(colour.value_or(foreColor()));
    PixelRect touched;
    forEachLinePixel(x1, y1, x2, y2, [&](long x, long y) {
        if (!contains(static_cast<int>(x), static_cast<int>(y)))
            return;
        pixels_[static_cast<size_t>(y - kMin) * kSize + static_cast<size_t>(x - kMin)] = value;
        touched.unite({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y)});
    });
    dirty_.unite(touched);
}

}  // namespace kit
