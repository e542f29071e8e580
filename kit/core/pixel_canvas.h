#pragma once

#include "kit/core/surface.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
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
// Canvas units: (x, y) for x, y in -230 ... 230, x to the right, y downwards;
// unit (x, y) is the square of side 1 centred on that point. The buffer holds
// device pixels, `scale` of them per unit (1, 1.5, 2 ... for the screen's
// device pixel ratio); every coordinate given to the canvas is in units, and
// figures are rasterised at the device resolution: radii and centres scaled,
// never an enlarged 1x picture. A figure's centre is rounded to the nearest
// half device pixel (a pixel's centre or its edge). Figures are crisp: a
// one-device-pixel outline (the pixels of the figure that touch its outside),
// an exact fill inside it, and whatever lies off the canvas is cut. Pixels are
// bytes indexing a palette of the colours drawn so far, which keeps the whole
// buffer in a core's cache while a lattice of thousands of circles is drawn; a
// canvas that has used 256 colours paints further ones in the nearest colour
// it has.
class PixelCanvas final : public Canvas {
public:
    static constexpr int kMin = -230;
    static constexpr int kMax = 230;
    static constexpr int kSize = kMax - kMin + 1;

    PixelCanvas(Rgb background, int16_t fillStyle, Rgb fillColor, double scale = 1.0);
    // The hints and memos point into the canvas's own figures.
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;

    // Clears to the background; at the scale asked for with useScaleFrom, if any.
    void Cls() override;
    void Line(float x1, float y1, float x2, float y2, std::optional<Rgb> colour = std::nullopt) override;

    // In a pass, outlines without a fill wholly within the buffer are held
    // back and stored at its end, band by band of rows: they all take one
    // value, so no order among them shows, and a band's rows stay in a
    // core's nearer caches while its figures are stored, where a lattice's
    // copies in their own order go back and forth across the whole canvas.
    // Anything else drawn, and every read of the pixels, stores them first.
    void beginPass() override { inPass_ = true; }
    void endPass() override;

    // The circles one after the other, each exactly as Circle(x, y, radius)
    // draws it, leaving the current point on the last centre. A lattice draws
    // the same few circles for every copy, thousands of times a pass: a
    // circle's place in the batch remembers where its pixels were prepared.
    void drawCircles(std::span<const CircleAt> circles);
    // A figure of these half-axes about this centre, all in units, painted as
    // Circle paints it but leaving the current point alone: for surfaces that
    // draw onto a canvas through a transform of their own.
    void paintFigure(double cx, double cy, double horizontal, double vertical) {
        paintEllipse(cx, cy, horizontal, vertical);
    }

    // Device pixels per unit, and per side of the buffer.
    double scale() const { return scale_; }
    int deviceSize() const { return deviceSize_; }
    // The canvas keeps no list of figures, so a new scale (the window moved to
    // a screen with another ratio) applies from the next Cls on.
    void useScaleFrom(double scale) { nextScale_ = usableScale(scale); }

    Rgb background() const { return background_; }
    // The colour of unit (x, y): the device pixel at its centre.
    Rgb pixel(int x, int y) const;
    Rgb devicePixel(int column, int row) const;
    static bool contains(int x, int y) { return x >= kMin && x <= kMax && y >= kMin && y <= kMax; }
    // The device pixel that holds a point given in units, unclamped.
    long deviceIndex(double unit) const;

    // Row-major palette indices, stride() bytes per row, top row first, for
    // showing the canvas; palette() gives their 0xffRRGGBB colours and
    // paletteSize() changes whenever a colour is added. The buffer moves when
    // the scale changes; bufferGeneration() counts those moves.
    uint8_t* bitsForDisplay() {
        storeHeld();
        return pixels_.data() + origin_;
    }
    int stride() const { return stride_; }
    unsigned bufferGeneration() const { return bufferGeneration_; }
    const std::vector<uint32_t>& palette() const { return palette_; }
    size_t paletteSize() const { return palette_.size(); }

    // Whether anything drawn within `reach` units of (x, y) can touch the
    // canvas; a figure wholly beyond it draws nothing.
    bool mayTouch(double x, double y, double reach) const {
        return reaches((x - kMin + 0.5) * scale_, (y - kMin + 0.5) * scale_, reach * scale_, reach * scale_);
    }

    // The 0xffRRGGBB colour of every device pixel, row by row.
    std::vector<uint32_t> snapshot() const;
    // The 0xffRRGGBB colours of the device pixels from (left, top) to (right,
    // bottom), inclusive, into the rows of `colours`, `colourStride` bytes
    // apart, each starting at column 0.
    void copyColours(int left, int top, int right, int bottom, uint8_t* colours, size_t colourStride) const;

    // The units whose pixels changed since the last call.
    PixelRect takeDirty();

    // Visits the pixels of the segment between the rounded end points, inside
    // the canvas or not, in order from the first point.
    template <class Visit>
    static void forEachLinePixel(float x1, float y1, float x2, float y2, Visit&& visit);
    // The same for the device pixels (column, row) of the segment between two
    // points in units, as Line draws it.
    template <class Visit>
    void forEachDeviceLinePixel(float x1, float y1, float x2, float y2, Visit&& visit) const;

    static uint32_t encode(Rgb colour) {
        return 0xff000000u | (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
    }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    // The pixels of a figure of given half-axes in device pixels, as column
    // and row offsets from a base pixel. A centre lies on the base pixel's
    // centre, or on its top-left corner along an axis marked `corner`.
    struct EllipseRows {
        double horizontal = -1;
        double vertical = -1;
        bool cornerX = false;
        bool cornerY = false;
        int firstRow = 0;  // offset of the first row
        int minColumn = 0, maxColumn = 0;
        // Per row: the figure's columns and its interior's (no outline), empty when left > right.
        std::vector<int> outerLeft, outerRight, innerLeft, innerRight;
        // For figures wholly on the canvas: buffer offsets from the base pixel
        // of every outline pixel, and the interior as (offset, length) runs.
        std::vector<int32_t> outlineOffsets;
        std::vector<std::pair<int32_t, int32_t>> interiorRuns;
        bool is(double h, double v, bool cx, bool cy) const {
            return horizontal == h && vertical == v && cornerX == cx && cornerY == cy;
        }
    };

    // Where a figure's rows were found for each placing of its centre: at
    // the centre of a pixel or on its edge, across and down.
    struct RowsMemo {
        std::array<const EllipseRows*, 4> placed{};
    };
    void paintMemoised(double cx, double cy, double horizontal, double vertical, RowsMemo* memo);
    static void storeOutline(uint8_t* base, const EllipseRows& rows, uint8_t outline);

    // An outline held back in a pass: its base pixel, as an offset from the
    // canvas's first pixel, and its figure's rows in the cache, which stores
    // what is held before it gives a slot to another figure.
    struct HeldOutline {
        int32_t offset;
        const EllipseRows* rows;
    };
    size_t bandOf(int baseY) const { return static_cast<size_t>((baseY + margin_) >> kBandShift); }
    void hold(size_t band, int baseX, int baseY, const EllipseRows& rows) {
        held_[band].push_back({static_cast<int32_t>(static_cast<ptrdiff_t>(baseY) * stride_ + baseX), &rows});
        anyHeld_ = true;
    }
    void storeHeld() {
        if (anyHeld_)
            storeHeldBands();
    }
    // For the readers: holding outlines back changes no pixel that can be read.
    void storeHeld() const { const_cast<PixelCanvas*>(this)->storeHeld(); }
    void storeHeldBands();

    const EllipseRows& rowsFor(double horizontal, double vertical, bool cornerX, bool cornerY) {
        const EllipseRows*& hinted = hints_[hintSlot(horizontal, vertical, cornerX, cornerY)];
        if (hinted && hinted->is(horizontal, vertical, cornerX, cornerY))
            return *hinted;
        const EllipseRows& rows = findRows(horizontal, vertical, cornerX, cornerY);
        hinted = &rows;
        return rows;
    }
    static size_t hintSlot(double horizontal, double vertical, bool cornerX, bool cornerY) {
        uint64_t across = 0, down = 0;
        std::memcpy(&across, &horizontal, sizeof across);
        std::memcpy(&down, &vertical, sizeof down);
        const uint64_t mixed = (across ^ (down * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
        return ((mixed >> 58) ^ (cornerX ? 1u : 0u) ^ (cornerY ? 2u : 0u)) & (kHints - 1);
    }
    const EllipseRows& findRows(double horizontal, double vertical, bool cornerX, bool cornerY);
    // Whether a figure of these half-axes about this centre, in device pixels
    // from the canvas's corner, can touch the canvas; not for NaN or infinite values.
    bool reaches(double deviceX, double deviceY, double horizontal, double vertical) const {
        const double limit = 1.0e6 * scale_;
        return deviceX + horizontal >= 0 && deviceX - horizontal <= deviceSize_ && deviceY + vertical >= 0 &&
               deviceY - vertical <= deviceSize_ && horizontal <= limit && vertical <= limit;
    }
    uint8_t indexOf(Rgb colour);
    uint8_t fillIndex();
    void span(int y, int fromX, int toX, uint8_t value);
    void paintRow(int y, int baseX, int outerLeft, int outerRight, int innerLeft, int innerRight, bool filled,
                  uint8_t fill);
    void paintLargeEllipse(int baseX, int baseY, double horizontal, double vertical, bool cornerX, bool cornerY);
    void markDirty(int left, int top, int right, int bottom);
    void resize(double scale);
    static double usableScale(double scale);
    template <class Visit>
    static void walkLine(long x, long y, long xEnd, long yEnd, Visit&& visit);

    uint8_t* at(int column, int row) {
        return pixels_.data() + origin_ + static_cast<ptrdiff_t>(row) * stride_ + column;
    }
    const uint8_t* at(int column, int row) const {
        return pixels_.data() + origin_ + static_cast<ptrdiff_t>(row) * stride_ + column;
    }

    double scale_ = 1.0;
    double nextScale_ = 0.0;  // none asked for
    int deviceSize_ = kSize;
    // The buffer reaches this many device pixels beyond the canvas on every
    // side, never shown, so that a small figure across an edge is drawn
    // whole, as one wholly inside, with no clipping of its own.
    int margin_ = 0;
    int stride_ = 0;
    size_t origin_ = 0;  // where the canvas's first device pixel lies in the buffer
    unsigned bufferGeneration_ = 0;
    Rgb background_;
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> palette_;
    Rgb lastFill_{};
    uint8_t lastFillIndex_ = 0;
    bool lastFillKnown_ = false;
    uint8_t outlineIndex_ = 0;
    PixelRect dirty_;  // device pixels
    std::array<EllipseRows, 32> cache_;
    size_t nextCacheSlot_ = 0;
    // Where a figure was last found in the cache, by a hash of its shape: a
    // lattice comes back to a few figures in an order that neither the last
    // figure nor a scan of the cache predicts.
    static constexpr size_t kHints = 64;
    std::array<const EllipseRows*, kHints> hints_{};
    // By place in a batch of drawCircles; beyond its end, the hints answer.
    std::array<RowsMemo, 16> batchMemos_{};
    // Outlines held back in a pass, by band of 2^kBandShift device rows from the buffer's top.
    static constexpr int kBandShift = 5;
    std::vector<std::vector<HeldOutline>> held_;
    bool anyHeld_ = false;
    bool inPass_ = false;
};

template <class Visit>
void PixelCanvas::walkLine(long x, long y, long xEnd, long yEnd, Visit&& visit) {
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

namespace detail {
inline double clampUnits(float v) { return std::fmax(-1.0e6, std::fmin(1.0e6, static_cast<double>(v))); }
}  // namespace detail

template <class Visit>
void PixelCanvas::forEachLinePixel(float x1, float y1, float x2, float y2, Visit&& visit) {
    auto toPixel = [](float v) { return static_cast<long>(std::floor(detail::clampUnits(v) + 0.5)); };
    walkLine(toPixel(x1), toPixel(y1), toPixel(x2), toPixel(y2), visit);
}

template <class Visit>
void PixelCanvas::forEachDeviceLinePixel(float x1, float y1, float x2, float y2, Visit&& visit) const {
    auto toDevice = [this](float v) { return deviceIndex(detail::clampUnits(v)); };
    walkLine(toDevice(x1), toDevice(y1), toDevice(x2), toDevice(y2), visit);
}

}  // namespace kit
