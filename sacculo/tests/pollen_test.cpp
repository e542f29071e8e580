#include "kit/core/pixel_canvas.h"
#include "sacculo/pollen.h"
#include "testing/recording_surface.h"

#include <gtest/gtest.h>

#include <set>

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
    drawPollen(surface, values.full, 12, -7, kit::Orientation{});
    std::set<double> radii;
    for (const auto& circle : surface.circles) {
        EXPECT_EQ(circle.x, 12);
        EXPECT_EQ(circle.y, -7);
        radii.insert(circle.horizontal);
    }
    EXPECT_EQ(radii, (std::set<double>{50, 60, 66, 70, 84}));
}

TEST(Pollen, SizeFactorScalesBothSets) {
    PollenValues values;
    applySizeFactor(values, 0.01f);
    EXPECT_FLOAT_EQ(values.full.radius0, 0.84f);
    EXPECT_FLOAT_EQ(values.tenth.radius0, 0.084f);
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
    for (int y = -230; y <= 230; ++y) {
        leftEdge |= canvas.pixel(-230, y) == kit::kBlack;
        rightEdge |= canvas.pixel(230, y) == kit::kBlack;
    }
    EXPECT_TRUE(leftEdge);
    EXPECT_TRUE(rightEdge);
}
