#include "kit/core/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

constexpr int kMaxCachedRows = 1024;

// floor() for values well inside the int range, without a library call.
inline int floorToInt(double value) {
    const int truncated = static_cast<int>(value);
    return truncated > value ? truncated - 1 : truncated;
}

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

PixelCanvas::PixelCanvas(Rgb background, int16_t fillStyle, Rgb fillColor)
    : Canvas(fillStyle, fillColor), background_(background), pixels_(static_cast<size_t>(kStride) * kSize, 0) {
    palette_.push_back(encode(background));
    outlineIndex_ = indexOf(foreColor());
}

uint8_t PixelCanvas::fillIndex() {
    if (!lastFillKnown_ || lastFill_ != fillColor()) {
        lastFill_ = fillColor();
        lastFillIndex_ = indexOf(lastFill_);
        lastFillKnown_ = true;
    }
    return lastFillIndex_;
}

uint8_t PixelCanvas::indexOf(Rgb colour) {
    const uint32_t value = encode(colour);
    for (size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == value)
            return static_cast<uint8_t>(i);
    if (palette_.size() < 256) {
        palette_.push_back(value);
        return static_cast<uint8_t>(palette_.size() - 1);
    }
    size_t nearest = 0;
    long best = -1;
    for (size_t i = 0; i < palette_.size(); ++i) {
        const long dr = long((palette_[i] >> 16) & 0xff) - colour.red;
        const long dg = long((palette_[i] >> 8) & 0xff) - colour.green;
        const long db = long(palette_[i] & 0xff) - colour.blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best)
            best = distance, nearest = i;
    }
    return static_cast<uint8_t>(nearest);
}

void PixelCanvas::Cls() {
    std::fill(pixels_.begin(), pixels_.end(), indexOf(background_));
    markDirty(kMin, kMin, kMax, kMax);
}

Rgb PixelCanvas::pixel(int x, int y) const {
    const uint32_t value = palette_[pixels_[static_cast<size_t>(y - kMin) * kStride + static_cast<size_t>(x - kMin)]];
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::vector<uint32_t> PixelCanvas::snapshot() const {
    std::vector<uint32_t> colours;
    colours.reserve(static_cast<size_t>(kSize) * kSize);
    for (int row = 0; row < kSize; ++row)
        for (int column = 0; column < kSize; ++column)
            colours.push_back(palette_[pixels_[static_cast<size_t>(row) * kStride + column]]);
    return colours;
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

void PixelCanvas::span(int y, int fromX, int toX, uint8_t value) {
    fromX = std::max(fromX, kMin);
    toX = std::min(toX, kMax);
    if (fromX > toX)
        return;
    uint8_t* run = pixels_.data() + static_cast<size_t>(y - kMin) * kStride + (fromX - kMin);
    const int length = toX - fromX + 1;
    if (length > 16) {
        std::memset(run, value, static_cast<size_t>(length));
        return;
    }
    for (int i = 0; i < length; ++i)
        run[i] = value;
}

const PixelCanvas::EllipseRows& PixelCanvas::findRows(double horizontal, double vertical) {
    for (EllipseRows& rows : cache_)
        if (rows.horizontal == horizontal && rows.vertical == vertical) {
            lastRows_ = &rows;
            return rows;
        }

    const bool cacheable = vertical <= kMaxCachedRows;
    EllipseRows& rows = cacheable ? cache_[nextCacheSlot_] : scratch_;
    if (cacheable)
        nextCacheSlot_ = (nextCacheSlot_ + 1) % cache_.size();
    lastRows_ = nullptr;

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
    rows.outlineOffsets.clear();
    rows.interiorRuns.clear();
    if (cacheable) {
        for (int dy = -lastRow; dy <= lastRow; ++dy) {
            const int outer = rows.outer[static_cast<size_t>(std::abs(dy))];
            const int inner = rows.inner[static_cast<size_t>(std::abs(dy))];
            if (outer < 0)
                continue;
            const int32_t rowOffset = dy * kStride;
            for (int dx = -outer; dx <= outer; ++dx)
                if (dx < -inner || dx > inner)
                    rows.outlineOffsets.push_back(rowOffset + dx);
            if (inner >= 0)
                rows.interiorRuns.push_back({rowOffset - inner, 2 * inner + 1});
        }
    } else {
        rows.horizontal = -1;  // scratch rows are never found again
    }
    return rows;
}

void PixelCanvas::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    // Figures that cannot touch the canvas, and NaN or infinite values, draw nothing.
    const double margin = 0.5;
    if (!(cx + horizontal >= kMin - margin && cx - horizontal <= kMax + margin && cy + vertical >= kMin - margin &&
          cy - vertical <= kMax + margin && horizontal <= 1.0e6 && vertical <= 1.0e6))
        return;

    const int centreX = floorToInt(cx + 0.5);
    const int centreY = floorToInt(cy + 0.5);
    const int reachX = floorToInt(horizontal + 1e-9);

    const EllipseRows& rows = rowsFor(horizontal, vertical);
    const int lastRow = static_cast<int>(rows.outer.size()) - 1;
    const uint8_t outline = outlineIndex_;
    const bool filled = fillStyle() == kFillSolid;
    const uint8_t fill = filled ? fillIndex() : 0;

    const bool wholly = centreX - reachX >= kMin && centreX + reachX <= kMax && centreY - lastRow >= kMin &&
                        centreY + lastRow <= kMax;
    if (wholly && !rows.outlineOffsets.empty()) {
        uint8_t* centre = pixels_.data() + static_cast<size_t>(centreY - kMin) * kStride + (centreX - kMin);
        if (filled)
            for (const auto& [offset, length] : rows.interiorRuns)
                std::fill_n(centre + offset, length, fill);
        const int32_t* offset = rows.outlineOffsets.data();
        const int32_t* const end = offset + rows.outlineOffsets.size();
        const int32_t* const blocksEnd = offset + (rows.outlineOffsets.size() & ~size_t{7});
        for (; offset != blocksEnd; offset += 8) {
            centre[offset[0]] = outline;
            centre[offset[1]] = outline;
            centre[offset[2]] = outline;
            centre[offset[3]] = outline;
            centre[offset[4]] = outline;
            centre[offset[5]] = outline;
            centre[offset[6]] = outline;
            centre[offset[7]] = outline;
        }
        for (; offset != end; ++offset)
            centre[*offset] = outline;
        dirty_.unite({centreX - reachX, centreY - lastRow, centreX + reachX, centreY + lastRow});
        return;
    }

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
    const uint8_t value = indexOf(colour.value_or(foreColor()));
    PixelRect touched;
    forEachLinePixel(x1, y1, x2, y2, [&](long x, long y) {
        if (!contains(static_cast<int>(x), static_cast<int>(y)))
            return;
        pixels_[static_cast<size_t>(y - kMin) * kStride + static_cast<size_t>(x - kMin)] = value;
        touched.unite({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y)});
    });
    dirty_.unite(touched);
}

}  // namespace kit
