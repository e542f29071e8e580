#pragma once

#include "kit/core/surface.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <vector>

namespace kit {

// Pixel bounds in canvas coordinates, inclusive; empty when left > right.
struct PixelRect {
    int left = 1;
    int top = 1;
    int right = 0;
    int bottom = 0;
    bool empty() const { return left > right || top > bottom; }
    void unite(const PixelRect& other) {
        if (other.empty())
            return;
        if (empty()) {
            *this = other;
            return;
        }
        left = left < other.left ? left : other.left;
        top = top < other.top ? top : other.top;
        right = right > other.right ? right : other.right;
        bottom = bottom > other.bottom ? bottom : other.bottom;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A 461 x 461 canvas that rasterises straight into its own pixel buffer.
// Pixel (x, y) for x, y in -230 ... 230; x to the right, y downwards. Figures
// are crisp: a one-pixel outline (the pixels of the figure that touch its
// outside), an exact fill inside it, and whatever lies off the canvas is cut.
// Pixels are bytes indexing a palette of the colours drawn so far, which keeps
// the whole buffer in a core's cache while a lattice of thousands of circles
// is drawn; a canvas that has used 256 colours paints further ones in the
// nearest colour it has.
class PixelCanvas : public Canvas {
public:
    static constexpr int kMin = -230;
    static constexpr int kMax = 230;
    static constexpr int kSize = kMax - kMin + 1;
    static constexpr int kStride = 464;  // bytes per row, a multiple of four

    PixelCanvas(Rgb background, int16_t fillStyle, Rgb fillColor);

    void Cls() override;
    void Line(float x1, float y1, float x2, float y2,
              std::optional<Rgb> colour = std::nullopt) override;

    Rgb background() const { return background_; }
    Rgb pixel(int x, int y) const;
    static bool contains(int x, int y) { return x >= kMin && x <= kMax && y >= kMin && y <= kMax; }

    // Row-major palette indices, kStride bytes per row, top row first, for
    // showing the canvas; palette() gives their 0xffRRGGBB colours and
    // paletteSize() changes whenever a colour is added.
    uint8_t* bitsForDisplay() { return pixels_.data(); }
    const std::vector<uint32_t>& palette() const { return palette_; }
    size_t paletteSize() const { return palette_.size(); }

    // The 0xffRRGGBB colour of every pixel, row by row.
    std::vector<uint32_t> snapshot() const;

    // The pixels changed since the last call.
    PixelRect takeDirty();

    // Visits the pixels of the segment between the rounded end points, inside
    // the canvas or not, in order from the first point.
    template <class Visit>
    static void forEachLinePixel(float x1, float y1, float x2, float y2, Visit&& visit);

    static uint32_t encode(Rgb colour) {
        return 0xff000000u | (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
    }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    struct EllipseRows {
        double horizontal = -1;
        double vertical = -1;
        std::vector<int> outer;  // half-width of the figure's row at |dy|
        std::vector<int> inner;  // half-width of the interior (no outline), -1 when none
        // For figures wholly on the canvas: buffer offsets from the centre pixel
        // of every outline pixel, and the interior as (offset, length) runs.
        std::vector<int32_t> outlineOffsets;
        std::vector<std::pair<int32_t, int32_t>> interiorRuns;
    };

    const EllipseRows& rowsFor(double horizontal, double vertical) {
        if (lastRows_ && lastRows_->horizontal == horizontal && lastRows_->vertical == vertical)
            return *lastRows_;
        return findRows(horizontal, vertical);
    }
    const EllipseRows& findRows(double horizontal, double vertical);
    uint8_t indexOf(Rgb colour);
    uint8_t fillIndex();
    void span(int y, int fromX, int toX, uint8_t value);
    void markDirty(int left, int top, int right, int bottom);

    Rgb background_;
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> palette_;
    Rgb lastFill_{};
    uint8_t lastFillIndex_ = 0;
    bool lastFillKnown_ = false;
    uint8_t outlineIndex_ = 0;
    PixelRect dirty_;
    std::array<EllipseRows, 16> cache_;
    size_t nextCacheSlot_ = 0;
    const EllipseRows* lastRows_ = nullptr;
    EllipseRows scratch_;
};

template <class Visit>
void PixelCanvas::forEachLinePixel(float x1, float y1, float x2, float y2, Visit&& visit) {
    auto toPixel = [](float v) {
        const double clamped = std::fmax(-1.0e6, std::fmin(1.0e6, static_cast<double>(v)));
        return static_cast<long>(std::floor(clamped + 0.5));
    };
    long x = toPixel(x1), y = toPixel(y1);
    const long xEnd = toPixel(x2), yEnd = toPixel(y2);
    const long deltaX = std::labs(xEnd - x), deltaY = -std::labs(yEnd - y);
    const long stepX = x < xEnd ? 1 : -1, stepY = y < yEnd ? 1 : -1;
    long error = deltaX + deltaY;
    for (;;) {
        visit(x, y);
        if (x == xEnd && y == yEnd)
            break;
        const long twice = 2 * error;
        if (twice >= deltaY) {
            error += deltaY;
            x += stepX;
        }
        if (twice <= deltaX) {
            error += deltaX;
            y += stepY;
        }
    }
}

}  // namespace kit
