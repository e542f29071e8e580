/*
 * Renders icons from small drawing functions and checks the returned pixels: transparent corners,
 * a black rim, a white gap inside it and the object scaled to fill the middle. The pixels come
 * back as one row-major buffer, which iconOf pairs with its size so that a test can address them
 * by column and row.
 */
#include "kit/core/icon.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kit;

namespace {

constexpr uint32_t kTransparent = 0;
constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr uint32_t kOpaqueWhite = 0xffffffffu;

struct Icon {
    int size;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
    }
    // Distance of a pixel from the disk's centre pixel.
    double distance(int x, int y) const { return std::hypot(x - size / 2, y - size / 2); }
};

Icon iconOf(int size, const ObjectDrawing& drawing) { return {size, renderIcon(size, drawing)}; }

// A solid black disk: its pixels are black, whatever the icon's rim.
void solidDisk(Surface& surface) {
    surface.setFillStyle(kFillSolid);
    surface.setFillColor(kBlack);
    surface.Circle(0, 0, 10);
}

}  // namespace

TEST(Icon, TheObjectFillsTheDiskWithAWhiteGapToTheRim) {
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const Icon icon = iconOf(size, solidDisk);
        ASSERT_EQ(icon.pixels.size(), static_cast<size_t>(size) * static_cast<size_t>(size));
        // For size 64 the rim is 31: pixels beyond 31.5 must be transparent, black ones from 30
        // outwards count as rim, and black ones nearer than 29.5 count as object. The object's
        // reach must then lie between 23.25 and 29, which leaves the white gap.
        const double rim = size / 2.0 - 1;
        double objectReach = 0;
        bool rimSeen = false;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint32_t pixel = icon.at(x, y);
                const double d = icon.distance(x, y);
                if (d > rim + 0.5) {
                    EXPECT_EQ(pixel, kTransparent) << x << "," << y;
                }
                if (pixel == kOpaqueBlack && d < rim - 1.5)
                    objectReach = std::max(objectReach, d);
                rimSeen = rimSeen || (pixel == kOpaqueBlack && d >= rim - 1);
            }
        EXPECT_TRUE(rimSeen);
        EXPECT_EQ(icon.at(size / 2, size / 2), kOpaqueBlack);
        EXPECT_GT(objectReach, 0.75 * rim);
        EXPECT_LT(objectReach, rim - 2);
        for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(icon.at(x, y), kTransparent);
    }
}

TEST(Icon, ObjectsOfAnyScaleAndPlaceGiveTheSameIcon) {
    auto atOrigin = [](Surface& surface) {
        surface.Circle(0, 0, 10);
        surface.Circle(20, 5, 6);
    };
    // The drawing of atOrigin scaled by 37 and moved by (1000, -400): radius 10 becomes 370, and
    // the offset (20, 5) becomes (740, 185).
    auto farAndLarge = [](Surface& surface) {
        surface.Circle(1000, -400, 370);
        surface.Circle(1000 + 740, -400 + 185, 222);
    };
    for (int size : {16, 48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(iconOf(size, atOrigin).pixels, iconOf(size, farAndLarge).pixels);
    }
}

TEST(Icon, TheObjectKeepsTheFillItIsDrawnWith) {
    const Icon outline = iconOf(64, [](Surface& surface) { surface.Circle(0, 0, 10); });
    EXPECT_EQ(outline.at(32, 32), kOpaqueWhite);
    EXPECT_EQ(iconOf(64, solidDisk).at(32, 32), kOpaqueBlack);

    // An empty drawing has no extent to scale by, and must still give the white disk.
    const Icon white = iconOf(64, [](Surface&) {});
    EXPECT_EQ(white.at(32, 32), kOpaqueWhite);
}
