#include "kit/core/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SHEET_PALETTE_SHUFFLE 1
#endif

namespace kit {

namespace {

constexpr int kMaxCachedRows = 1024;
// Units beyond each edge of the canvas that the buffer holds: more than the
// figures of a lattice copy reach from their centres.
constexpr double kMarginUnits = 24;

// floor() for values well inside the int range, without a library call.
inline int floorToInt(double value) {
    const int truncated = static_cast<int>(value);
    return truncated > value ? truncated - 1 : truncated;
}

// Half-width w of the figure at distance `t` from its centre across the rows,
// (w / horizontal)^2 + (t / vertical)^2 = 1, or -1 when that row misses it.
double rowHalfWidth(double horizontal, double vertical, double t) {
    const double at = std::abs(t);
    if (at > vertical + 1e-9)
        return -1;
    if (vertical <= 0.0)
        return horizontal;
    const double ratio = at / vertical;
    return horizontal * std::sqrt(std::max(0.0, 1.0 - ratio * ratio));
}

// Columns (left, right) of row k of a figure, as offsets from its base pixel;
// left > right when the row holds no pixel centre of the figure. The centre
// lies on the base pixel's centre, or on its leading edge along a `corner` axis.
std::pair<int, int> figureRow(double horizontal, double vertical, bool cornerX, bool cornerY, int k) {
    const double width = rowHalfWidth(horizontal, vertical, k + (cornerY ? 0.5 : 0.0));
    if (width < 0)
        return {0, -1};
    if (cornerX)
        return {-static_cast<int>(std::floor(width + 0.5 + 1e-9)), static_cast<int>(std::floor(width - 0.5 + 1e-9))};
    const int half = static_cast<int>(std::floor(width + 1e-9));
    return {-half, half};
}

// The interior of a row (its pixels that touch no pixel outside the figure):
// inside the row's own ends and within the rows above and below it.
std::pair<int, int> rowInterior(std::pair<int, int> here, std::pair<int, int> above, std::pair<int, int> below) {
    return {std::max({here.first + 1, above.first, below.first}),
            std::min({here.second - 1, above.second, below.second})};
}

// The first and last row offsets that can hold a pixel centre of the figure.
std::pair<int, int> figureRows(double vertical, bool cornerY) {
    const double shift = cornerY ? 0.5 : 0.0;
    return {-static_cast<int>(std::floor(vertical + shift + 1e-9)),
            static_cast<int>(std::floor(vertical - shift + 1e-9))};
}

}  // namespace

PixelCanvas::PixelCanvas(Rgb background, int16_t fillStyle, Rgb fillColor, double scale)
    : Canvas(fillStyle, fillColor), background_(background) {
    palette_.push_back(encode(background));
    outlineIndex_ = indexOf(foreColor());
    resize(scale);
}

double PixelCanvas::usableScale(double scale) {
    // Past these a screen is not a screen; the buffer stays a sensible size.
    return std::isfinite(scale) ? std::clamp(scale, 0.25, 8.0) : 1.0;
}

void PixelCanvas::resize(double scale) {
    scale_ = usableScale(scale);
    deviceSize_ = static_cast<int>(std::ceil(kSize * scale_ - 1e-9));
    margin_ = static_cast<int>(std::ceil(kMarginUnits * scale_));
    stride_ = (deviceSize_ + 2 * margin_ + 3) & ~3;
    origin_ = static_cast<size_t>(margin_) * static_cast<size_t>(stride_) + static_cast<size_t>(margin_);
    pixels_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(deviceSize_ + 2 * margin_), 0);
    ++bufferGeneration_;
    for (EllipseRows& rows : cache_)
        rows.horizontal = -1;
    hints_.fill(nullptr);
    batchMemos_.fill({});
    dirty_ = {};
    held_.resize(static_cast<size_t>((deviceSize_ + 2 * margin_) >> kBandShift) + 1);
}

long PixelCanvas::deviceIndex(double unit) const { return static_cast<long>(std::floor((unit - kMin + 0.5) * scale_)); }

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
    // What was held back is cleared away unseen.
    for (std::vector<HeldOutline>& band : held_)
        band.clear();
    anyHeld_ = false;
    if (nextScale_ > 0.0 && nextScale_ != scale_)
        resize(nextScale_);
    nextScale_ = 0.0;
    const uint8_t background = indexOf(background_);
    for (int row = 0; row < deviceSize_; ++row)
        std::memset(at(0, row), background, static_cast<size_t>(deviceSize_));
    markDirty(0, 0, deviceSize_ - 1, deviceSize_ - 1);
}

Rgb PixelCanvas::pixel(int x, int y) const {
    return devicePixel(static_cast<int>(deviceIndex(x)), static_cast<int>(deviceIndex(y)));
}

Rgb PixelCanvas::devicePixel(int column, int row) const {
    storeHeld();
    const uint32_t value = palette_[*at(column, row)];
    return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::vector<uint32_t> PixelCanvas::snapshot() const {
    storeHeld();
    std::vector<uint32_t> colours;
    colours.reserve(static_cast<size_t>(deviceSize_) * static_cast<size_t>(deviceSize_));
    for (int row = 0; row < deviceSize_; ++row)
        for (int column = 0; column < deviceSize_; ++column)
            colours.push_back(palette_[*at(column, row)]);
    return colours;
}

namespace {

void copyColoursOneByOne(const uint8_t* indices, uint32_t* colours, int count, const uint32_t* palette) {
    for (int i = 0; i < count; ++i)
        colours[i] = palette[indices[i]];
}

#ifdef SHEET_PALETTE_SHUFFLE
// Sixteen pixels at a time, for palettes of at most sixteen colours: each
// byte of the colours looked up in a table of sixteen by a byte shuffle.
[[gnu::target("ssse3")]] void copyColoursSixteenAtATime(const uint8_t* indices, uint32_t* colours, int count,
                                                        const uint32_t* palette, size_t paletteSize) {
    alignas(16) uint8_t planes[4][16] = {};
    for (size_t i = 0; i < paletteSize; ++i)
        for (size_t plane = 0; plane < 4; ++plane)
            planes[plane][i] = static_cast<uint8_t>(palette[i] >> (8 * plane));
    const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[0]));
    const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[1]));
    const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[2]));
    const __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(planes[3]));
    // Up to where the colours start on a boundary of 16 bytes: a store off one
    // splits at every fourth store where it crosses into the next cache line.
    int i = 0;
    for (; i < count && (reinterpret_cast<uintptr_t>(colours + i) & 15) != 0; ++i)
        colours[i] = palette[indices[i]];
    for (; i + 16 <= count; i += 16) {
        const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        const __m128i b = _mm_shuffle_epi8(blue, index), g = _mm_shuffle_epi8(green, index);
        const __m128i r = _mm_shuffle_epi8(red, index), a = _mm_shuffle_epi8(alpha, index);
        const __m128i lowBlueGreen = _mm_unpacklo_epi8(b, g), highBlueGreen = _mm_unpackhi_epi8(b, g);
        const __m128i lowRedAlpha = _mm_unpacklo_epi8(r, a), highRedAlpha = _mm_unpackhi_epi8(r, a);
        auto* out = reinterpret_cast<__m128i*>(colours + i);
        _mm_store_si128(out, _mm_unpacklo_epi16(lowBlueGreen, lowRedAlpha));
        _mm_store_si128(out + 1, _mm_unpackhi_epi16(lowBlueGreen, lowRedAlpha));
        _mm_store_si128(out + 2, _mm_unpacklo_epi16(highBlueGreen, highRedAlpha));
        _mm_store_si128(out + 3, _mm_unpackhi_epi16(highBlueGreen, highRedAlpha));
    }
    copyColoursOneByOne(indices + i, colours + i, count - i, palette);
}

bool canShuffleBytes() {
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

}  // namespace

void PixelCanvas::copyColours(int left, int top, int right, int bottom, uint8_t* colours, size_t colourStride) const {
    storeHeld();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, deviceSize_ - 1);
    bottom = std::min(bottom, deviceSize_ - 1);
    if (left > right)
        return;
    const int count = right - left + 1;
    const uint32_t* palette = palette_.data();
#ifdef SHEET_PALETTE_SHUFFLE
    const bool sixteen = palette_.size() <= 16 && canShuffleBytes();
#endif
    for (int row = top; row <= bottom; ++row) {
        const uint8_t* indices = at(left, row);
        uint32_t* to = reinterpret_cast<uint32_t*>(colours + static_cast<size_t>(row) * colourStride) + left;
#ifdef SHEET_PALETTE_SHUFFLE
        if (sixteen) {
            copyColoursSixteenAtATime(indices, to, count, palette, palette_.size());
            continue;
        }
#endif
        copyColoursOneByOne(indices, to, count, palette);
    }
}

PixelRect PixelCanvas::takeDirty() {
    const PixelRect device = dirty_;
    dirty_ = {};
    if (device.empty())
        return device;
    // Every unit that a changed device pixel overlaps.
    auto firstUnit = [this](int pixel) { return std::max(kMin, kMin + floorToInt(pixel / scale_)); };
    auto lastUnit = [this](int pixel) {
        return std::min(kMax, kMin + static_cast<int>(std::ceil((pixel + 1) / scale_)) - 1);
    };
    return {firstUnit(device.left), firstUnit(device.top), lastUnit(device.right), lastUnit(device.bottom)};
}

void PixelCanvas::markDirty(int left, int top, int right, int bottom) {
    PixelRect rect{std::max(left, 0), std::max(top, 0), std::min(right, deviceSize_ - 1),
                   std::min(bottom, deviceSize_ - 1)};
    dirty_.unite(rect);
}

void PixelCanvas::span(int y, int fromX, int toX, uint8_t value) {
    fromX = std::max(fromX, 0);
    toX = std::min(toX, deviceSize_ - 1);
    if (fromX > toX)
        return;
    uint8_t* run = at(fromX, y);
    const int length = toX - fromX + 1;
    if (length > 16) {
        std::memset(run, value, static_cast<size_t>(length));
        return;
    }
    for (int i = 0; i < length; ++i)
        run[i] = value;
}

const PixelCanvas::EllipseRows& PixelCanvas::findRows(double horizontal, double vertical, bool cornerX, bool cornerY) {
    for (EllipseRows& rows : cache_)
        if (rows.is(horizontal, vertical, cornerX, cornerY))
            return rows;
    // Outlines held back may be of the figure whose slot this takes.
    storeHeld();
    EllipseRows& rows = cache_[nextCacheSlot_];
    nextCacheSlot_ = (nextCacheSlot_ + 1) % cache_.size();
    rows.horizontal = horizontal;
    rows.vertical = vertical;
    rows.cornerX = cornerX;
    rows.cornerY = cornerY;

    const auto [firstRow, lastRow] = figureRows(vertical, cornerY);
    rows.firstRow = firstRow;
    const size_t count = lastRow >= firstRow ? static_cast<size_t>(lastRow - firstRow + 1) : 0;
    rows.outerLeft.assign(count, 0);
    rows.outerRight.assign(count, -1);
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        std::tie(rows.outerLeft[i], rows.outerRight[i]) =
            figureRow(horizontal, vertical, cornerX, cornerY, firstRow + static_cast<int>(i));
        any = any || rows.outerLeft[i] <= rows.outerRight[i];
    }
    if (!any) {
        // A figure that holds no pixel centre leaves its base pixel.
        rows.firstRow = 0;
        rows.outerLeft.assign(1, 0);
        rows.outerRight.assign(1, 0);
    }
    const size_t rowCount = rows.outerLeft.size();
    rows.innerLeft.assign(rowCount, 0);
    rows.innerRight.assign(rowCount, -1);
    rows.minColumn = 0;
    rows.maxColumn = 0;
    bool first = true;
    for (size_t i = 0; i < rowCount; ++i) {
        const int left = rows.outerLeft[i], right = rows.outerRight[i];
        if (left > right)
            continue;
        rows.minColumn = first ? left : std::min(rows.minColumn, left);
        rows.maxColumn = first ? right : std::max(rows.maxColumn, right);
        first = false;
        if (i == 0 || i + 1 == rowCount)
            continue;
        std::tie(rows.innerLeft[i], rows.innerRight[i]) =
            rowInterior({left, right}, {rows.outerLeft[i - 1], rows.outerRight[i - 1]},
                        {rows.outerLeft[i + 1], rows.outerRight[i + 1]});
    }

    rows.outlineOffsets.clear();
    rows.interiorRuns.clear();
    for (size_t i = 0; i < rowCount; ++i) {
        const int left = rows.outerLeft[i], right = rows.outerRight[i];
        const int innerLeft = rows.innerLeft[i], innerRight = rows.innerRight[i];
        const int32_t rowOffset = (rows.firstRow + static_cast<int>(i)) * stride_;
        for (int dx = left; dx <= right; ++dx)
            if (innerLeft > innerRight || dx < innerLeft || dx > innerRight)
                rows.outlineOffsets.push_back(rowOffset + dx);
        if (innerLeft <= innerRight)
            rows.interiorRuns.push_back({rowOffset + innerLeft, innerRight - innerLeft + 1});
    }
    // Whole blocks of four: a pixel written twice is the same pixel.
    while (rows.outlineOffsets.size() % 4 != 0)
        rows.outlineOffsets.push_back(rows.outlineOffsets.back());
    return rows;
}

void PixelCanvas::paintRow(int y, int baseX, int outerLeft, int outerRight, int innerLeft, int innerRight, bool filled,
                           uint8_t fill) {
    if (outerLeft > outerRight)
        return;
    if (innerLeft > innerRight) {
        span(y, baseX + outerLeft, baseX + outerRight, outlineIndex_);
        return;
    }
    if (filled)
        span(y, baseX + innerLeft, baseX + innerRight, fill);
    span(y, baseX + outerLeft, baseX + innerLeft - 1, outlineIndex_);
    span(y, baseX + innerRight + 1, baseX + outerRight, outlineIndex_);
}

// A figure too tall to keep: only its rows on the canvas are worked out.
void PixelCanvas::paintLargeEllipse(int baseX, int baseY, double horizontal, double vertical, bool cornerX,
                                    bool cornerY) {
    const auto [firstRow, lastRow] = figureRows(vertical, cornerY);
    const int firstY = std::max(0, baseY + firstRow), lastY = std::min(deviceSize_ - 1, baseY + lastRow);
    const bool filled = fillStyle() == kFillSolid;
    const uint8_t fill = filled ? fillIndex() : 0;
    auto row = [&](int k) { return figureRow(horizontal, vertical, cornerX, cornerY, k); };
    PixelRect touched;
    for (int y = firstY; y <= lastY; ++y) {
        const int k = y - baseY;
        const auto [left, right] = row(k);
        if (left > right)
            continue;
        int innerLeft = 0, innerRight = -1;
        if (k > firstRow && k < lastRow)
            std::tie(innerLeft, innerRight) = rowInterior({left, right}, row(k - 1), row(k + 1));
        paintRow(y, baseX, left, right, innerLeft, innerRight, filled, fill);
        touched.unite({baseX + left, y, baseX + right, y});
    }
    if (!touched.empty())
        markDirty(touched.left, touched.top, touched.right, touched.bottom);
}

namespace {

// The two signed 32-bit halves of a 64-bit word.
inline int32_t lowHalf(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
inline int32_t highHalf(uint64_t pair) { return static_cast<int32_t>(static_cast<int64_t>(pair) >> 32); }

// A coordinate in device pixels rounded to the nearest half pixel: the base
// pixel and whether the point is that pixel's leading edge rather than its centre.
std::pair<int, bool> halfPixel(double device) {
    const int halves = floorToInt(2.0 * device + 0.5);
    return {halves >> 1, (halves & 1) == 0};
}

}  // namespace

void PixelCanvas::storeOutline(uint8_t* base, const EllipseRows& rows, uint8_t outline) {
    const int32_t* offset = rows.outlineOffsets.data();
    const int32_t* const end = offset + rows.outlineOffsets.size();
    // Two offsets per load, since the loop is bound by its memory
    // operations; every outline pixel takes the same value, in any order.
    for (; offset != end; offset += 4) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, offset, sizeof a);
        std::memcpy(&b, offset + 2, sizeof b);
        base[lowHalf(a)] = outline;
        base[highHalf(a)] = outline;
        base[lowHalf(b)] = outline;
        base[highHalf(b)] = outline;
    }
}

void PixelCanvas::storeHeldBands() {
    uint8_t* const corner = at(0, 0);
    const uint8_t outline = outlineIndex_;
    for (std::vector<HeldOutline>& band : held_) {
        for (const HeldOutline& figure : band)
            storeOutline(corner + figure.offset, *figure.rows, outline);
        band.clear();
    }
    anyHeld_ = false;
}

void PixelCanvas::endPass() {
    storeHeld();
    inPass_ = false;
}

void PixelCanvas::paintMemoised(double cx, double cy, double horizontal, double vertical, RowsMemo* memo) {
    // In device pixels from the buffer's corner.
    const double deviceX = (cx - kMin + 0.5) * scale_;
    const double deviceY = (cy - kMin + 0.5) * scale_;
    horizontal *= scale_;
    vertical *= scale_;
    // Figures that cannot touch the canvas, and NaN or infinite values, draw nothing.
    if (!reaches(deviceX, deviceY, horizontal, vertical))
        return;

    const auto [baseX, cornerX] = halfPixel(deviceX);
    const auto [baseY, cornerY] = halfPixel(deviceY);
    if (vertical > kMaxCachedRows) {
        storeHeld();
        paintLargeEllipse(baseX, baseY, horizontal, vertical, cornerX, cornerY);
        return;
    }
    // A memo's rows may have made way for another figure's since.
    const EllipseRows** memoised = memo ? &memo->placed[(cornerX ? 1u : 0u) | (cornerY ? 2u : 0u)] : nullptr;
    const EllipseRows* found = memoised ? *memoised : nullptr;
    if (!found || !found->is(horizontal, vertical, cornerX, cornerY)) {
        found = &rowsFor(horizontal, vertical, cornerX, cornerY);
        if (memoised)
            *memoised = found;
    }
    const EllipseRows& rows = *found;
    const int rowCount = static_cast<int>(rows.outerLeft.size());
    const int top = baseY + rows.firstRow, bottom = top + rowCount - 1;
    const int left = baseX + rows.minColumn, right = baseX + rows.maxColumn;
    const uint8_t outline = outlineIndex_;
    const bool filled = fillStyle() == kFillSolid;
    const uint8_t fill = filled ? fillIndex() : 0;

    const int last = deviceSize_ - 1;
    const bool inBuffer = left >= -margin_ && right <= last + margin_ && top >= -margin_ && bottom <= last + margin_;
    if (inBuffer) {
        if (!filled && inPass_) {
            hold(bandOf(baseY), baseX, baseY, rows);
        } else {
            storeHeld();
            uint8_t* base = at(baseX, baseY);
            if (filled)
                for (const auto& [offset, length] : rows.interiorRuns)
                    std::fill_n(base + offset, length, fill);
            storeOutline(base, rows, outline);
        }
        // After a Cls, as in every lattice pass, the whole canvas has changed already.
        if (!(dirty_.left == 0 && dirty_.top == 0 && dirty_.right == last && dirty_.bottom == last))
            dirty_.unite({std::max(left, 0), std::max(top, 0), std::min(right, last), std::min(bottom, last)});
        return;
    }

    storeHeld();

    const int firstY = std::max(0, top);
    const int lastY = std::min(last, bottom);
    for (int y = firstY; y <= lastY; ++y) {
        const auto row = static_cast<size_t>(y - top);
        paintRow(y, baseX, rows.outerLeft[row], rows.outerRight[row], rows.innerLeft[row], rows.innerRight[row], filled,
                 fill);
    }
    markDirty(left, firstY, right, lastY);
}

void PixelCanvas::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    paintMemoised(cx, cy, horizontal, vertical, nullptr);
}

void PixelCanvas::drawCircles(std::span<const CircleAt> circles) {
    // In a lattice pass, every circle of a copy on the canvas is an outline
    // wholly within the buffer, of a figure that its memo holds, after a Cls
    // that changed the whole canvas. Such circles are held back here with what
    // this needs of the canvas read once; all others are painted as Circle
    // paints them.
    const int last = deviceSize_ - 1;
    const bool held = inPass_ && fillStyle() != kFillSolid && dirty_.left == 0 && dirty_.top == 0 &&
                      dirty_.right == last && dirty_.bottom == last;
    const double scale = scale_;
    // Room for the rounding of the centre to a half pixel and of the half-axes to whole rows and columns.
    const double lowest = 3.0 - margin_, highest = last + margin_ - 3.0;
    // A copy's circles overlap one another: held in one band, that of the
    // first, they are stored together, while their rows are in the cache.
    constexpr size_t kNoBand = ~size_t{0};
    size_t band = kNoBand;
    for (size_t i = 0; i < circles.size(); ++i) {
        const CircleAt& circle = circles[i];
        const double radius = std::fabs(static_cast<double>(circle.radius));
        RowsMemo* memo = i < batchMemos_.size() ? &batchMemos_[i] : nullptr;
        if (held && memo) {
            const double deviceX = (static_cast<double>(circle.x) - kMin + 0.5) * scale;
            const double deviceY = (static_cast<double>(circle.y) - kMin + 0.5) * scale;
            const double half = radius * scale;
            // False for NaN and infinite values too.
            if (deviceX - half >= lowest && deviceX + half <= highest && deviceY - half >= lowest &&
                deviceY + half <= highest && half <= kMaxCachedRows) {
                const auto [baseX, cornerX] = halfPixel(deviceX);
                const auto [baseY, cornerY] = halfPixel(deviceY);
                const EllipseRows* rows = memo->placed[(cornerX ? 1u : 0u) | (cornerY ? 2u : 0u)];
                if (rows && rows->is(half, half, cornerX, cornerY)) {
                    if (band == kNoBand)
                        band = bandOf(baseY);
                    hold(band, baseX, baseY, *rows);
                    continue;
                }
            }
        }
        paintMemoised(circle.x, circle.y, radius, radius, memo);
    }
    if (!circles.empty())
        setCurrentPoint({circles.back().x, circles.back().y});
}

void PixelCanvas::Line(float x1, float y1, float x2, float y2, std::optional<Rgb> colour) {
    storeHeld();
    const uint8_t value = indexOf(colour.value_or(foreColor()));
    PixelRect touched;
    forEachDeviceLinePixel(x1, y1, x2, y2, [&](long x, long y) {
        if (x < 0 || y < 0 || x >= deviceSize_ || y >= deviceSize_)
            return;
        *at(static_cast<int>(x), static_cast<int>(y)) = value;
        touched.unite({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y)});
    });
    dirty_.unite(touched);
}

}  // namespace kit
