/*
 * Checks the grain's drawing in two ways: by the exact circles that reach a recording surface, and
 * by the pixels left on real canvases. Each test first fills a PollenValues through
 * applySizeFactor, then reads its full or tenth set or passes one to drawPollen with a centre and
 * an orientation. The last test draws the same copy by two routes and requires equal results.
 */
#include "kit/core/pixel_canvas.h"
#include "sacculo/pollen.h"
#include "testing/recording_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <vector>

using namespace sacculo;
using kit::testing::RecordingSurface;

TEST(Pollen, ElevenCirclesAtTheirCentresForAngle314) {
    PollenValues values;
    applySizeFactor(values, 1.0f);
    kit::Orientation orientation;
    orientation.set(3.14f);
    RecordingSurface surface;
    drawPollen(surface, values.full, 0, 0, orientation);
    struct Expected {
        double x, y, r;
    };
    // Centres follow from distances along the axis (cos, sin) and across it (sin, -cos). For the
    // eighth circle, 130 along and -90 across at 3.14 give x = -130 - 0.14 and y = 0.21 - 90, so
    // (-130.14, -89.79).
    const Expected expected[] = {
        {0, 0, 84},           {-30.00, 0.05, 84},    {30.00, -0.05, 84},  {-60.00, 0.10, 66},
        {60.00, -0.10, 66},   {-90.00, 0.14, 50},    {90.00, -0.14, 50},  {-130.14, -89.79, 70},
        {129.86, -90.21, 70}, {-120.07, -44.81, 60}, {119.93, -45.19, 60}};
    ASSERT_EQ(surface.circles.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_NEAR(surface.circles[i].x, expected[i].x, 0.01) << "circle " << i + 1;
        EXPECT_NEAR(surface.circles[i].y, expected[i].y, 0.01) << "circle " << i + 1;
        EXPECT_EQ(surface.circles[i].horizontal, expected[i].r);
        EXPECT_EQ(surface.circles[i].vertical, expected[i].r);
    }
}

TEST(Pollen, WithoutOrientationAllCirclesShareTheCentre) {
    PollenValues values;
    applySizeFactor(values, 1.0f);
    RecordingSurface surface;
    // An orientation that was never set must cancel every offset. Setting angle 0 would not do the
    // same, since its cosine of 1 spreads the pairs along x.
    drawPollen(surface, values.full, 12, -7, kit::Orientation{});
    std::set<double> radii;
    for (const auto& circle : surface.circles) {
        EXPECT_EQ(circle.x, 12);
        EXPECT_EQ(circle.y, -7);
        radii.insert(circle.horizontal);
    }
    // Five radii for eleven circles: the set merges the two of each pair, and the centre shares 84
    // with the first pair.
    EXPECT_EQ(radii, (std::set<double>{50, 60, 66, 70, 84}));
}

TEST(Pollen, SizeFactorScalesBothSets) {
    PollenValues values;
    applySizeFactor(values, 0.01f);
    EXPECT_FLOAT_EQ(values.full.radius0, 0.84f);
    EXPECT_FLOAT_EQ(values.tenth.radius0, 0.084f);
    // The factor applies to the base values, not to the previous result: 130 becomes 260 here,
    // where scaling on from 0.01 would give 2.6.
    applySizeFactor(values, 2.0f);
    EXPECT_EQ(values.full.axisDist4, 260);
    EXPECT_EQ(values.full.sideOffset1, -180);
    EXPECT_EQ(values.tenth.axisDist4, 26);
    EXPECT_EQ(values.tenth.radius5, 12);

    // At factor 2 the object runs off the designer canvas, clipped without error.
    kit::PixelCanvas canvas(kit::kLightGrey, kit::kFillTransparent, kit::kBlack);
    kit::Orientation orientation;
    orientation.set(3.14f);
    drawPollen(canvas, values.full, 0, 0, orientation);
    bool leftEdge = false, rightEdge = false;
    // The eighth circle spans x from about -400 to -120 and its partner about 120 to 400, so both
    // edge columns are crossed.
    for (int y = -230; y <= 230; ++y) {
        leftEdge |= canvas.pixel(-230, y) == kit::kBlack;
        rightEdge |= canvas.pixel(230, y) == kit::kBlack;
    }
    EXPECT_TRUE(leftEdge);
    EXPECT_TRUE(rightEdge);
}

// A copy whose centre lies just beyond an edge or a corner of the canvas, at
// several orientations and both ratios: the canvas, which leaves out copies
// wholly beyond it, shows what all eleven circles drawn one by one show, and
// keeps the same current point.
TEST(Pollen, CopiesAcrossTheEdgesShowAllTheirCircles) {
    PollenValues values;
    applySizeFactor(values, 1.0f);
    int touching = 0, beyond = 0;
    for (double scale : {1.0, 2.0}) {
        kit::PixelCanvas leftOut(kit::kLightGrey, kit::kFillTransparent, kit::kBlack, scale);
        kit::PixelCanvas oneByOne(kit::kLightGrey, kit::kFillTransparent, kit::kBlack, scale);
        for (float angle : {0.7f, 3.14f, 4.4f})
            for (auto [sideX, sideY] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}})
                for (int pastEdge = 10; pastEdge <= 32; pastEdge += 2) {
                    kit::Orientation orientation;
                    orientation.set(angle);
                    // The tenth set reaches at most about 22.8 units from its centre (the root of
                    // 13² + 9², plus radius 7), so the distances from 10 to 32 cover both
                    // outcomes.
                    const auto x = static_cast<int16_t>(sideX * (230 + pastEdge));
                    const auto y = static_cast<int16_t>(sideY * (230 + pastEdge));
                    // Pixels left from the previous round would make a copy beyond the edge count
                    // as touching.
                    leftOut.Cls();
                    oneByOne.Cls();
                    drawPollen(leftOut, values.tenth, x, y, orientation);
                    // The cast hides the canvas type from overload resolution, so the circles are
                    // drawn one by one. Without it both calls would be the same and the comparison
                    // would prove nothing.
                    drawPollen(static_cast<kit::Surface&>(oneByOne), values.tenth, x, y, orientation);
                    // Both canvases have the same palette, so their pixels compare as indices.
                    ASSERT_EQ(leftOut.palette(), oneByOne.palette());
                    bool same = true, blank = true;
                    for (int row = 0; row < oneByOne.deviceSize(); ++row) {
                        const uint8_t* shown =
                            oneByOne.bitsForDisplay() + static_cast<ptrdiff_t>(row) * oneByOne.stride();
                        const auto width = static_cast<size_t>(oneByOne.deviceSize());
                        same = same &&
                               std::memcmp(leftOut.bitsForDisplay() + static_cast<ptrdiff_t>(row) * leftOut.stride(),
                                           shown, width) == 0;
                        // Blankness is judged on the one-by-one canvas, the reference, and relies
                        // on index 0 being the cleared background.
                        blank = blank && std::all_of(shown, shown + width, [](uint8_t index) { return index == 0; });
                    }
                    EXPECT_TRUE(same) << "centre " << x << "," << y << ", angle " << angle << ", scale " << scale;
                    // A copy that is left out must still move the current point as drawing it
                    // would.
                    EXPECT_EQ(leftOut.currentPoint().x, oneByOne.currentPoint().x);
                    EXPECT_EQ(leftOut.currentPoint().y, oneByOne.currentPoint().y);
                    ++(blank ? beyond : touching);
                }
    }
    // The table spans copies that reach onto the canvas and copies that do not.
    EXPECT_GT(touching, 50);
    EXPECT_GT(beyond, 50);
}
