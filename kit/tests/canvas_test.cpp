#include "kit/core/pixel_canvas.h"
#include "kit/tests/recording_surface.h"

#include <gtest/gtest.h>

using namespace kit;
using kit::testing::RecordingSurface;

namespace {

constexpr Rgb kGrey = kLightGrey;

// Extent of the non-background pixels of a canvas.
PixelRect inkExtent(const PixelCanvas& canvas) {
    PixelRect extent;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x)
            if (canvas.pixel(x, y) != canvas.background())
                extent.unite({x, y, x, y});
    return extent;
}

int countPixels(const PixelCanvas& canvas, Rgb colour) {
    int count = 0;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x)
            count += canvas.pixel(x, y) == colour;
    return count;
}

}  // namespace

TEST(Circle, AspectRuleGivesTheHalfAxes) {
    struct Case {
        std::optional<float> aspect;
        double horizontal, vertical;
    };
    for (Case c : {Case{std::nullopt, 100, 100}, {1.0f, 100, 100}, {0.5f, 100, 50}, {2.0f, 50, 100}, {0.1f, 100, 10}}) {
        RecordingSurface surface;
        surface.Circle(0, 0, 100, false, c.aspect);
        ASSERT_EQ(surface.circles.size(), 1u);
        EXPECT_NEAR(surface.circles[0].horizontal, c.horizontal, 1e-5);
        EXPECT_NEAR(surface.circles[0].vertical, c.vertical, 1e-5);
    }
}

TEST(Circle, RelativeCentreStartsFromTheLastCentre) {
    RecordingSurface surface;
    surface.Circle(10, 20, 5);
    surface.Circle(5, -5, 5, true);
    EXPECT_EQ(surface.circles[1].x, 15);
    EXPECT_EQ(surface.circles[1].y, 15);
    EXPECT_EQ(surface.currentPoint().x, 15);
    EXPECT_EQ(surface.currentPoint().y, 15);
    surface.Circle(-30, 0, 5);  // absolute again
    surface.Circle(1, 1, 5, true);
    EXPECT_EQ(surface.circles[3].x, -29);
    EXPECT_EQ(surface.circles[3].y, 1);
}

TEST(PixelCanvas, EllipseSizesMatchTheAspect) {
    struct Case {
        std::optional<float> aspect;
        PixelRect extent;
    };
    for (Case c : {Case{std::nullopt, {-100, -100, 100, 100}}, {0.5f, {-100, -50, 100, 50}},
                   {2.0f, {-50, -100, 50, 100}}, {1.0f, {-100, -100, 100, 100}}}) {
        PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
        canvas.Circle(0, 0, 100, false, c.aspect);
        EXPECT_EQ(inkExtent(canvas), c.extent);
    }
}

TEST(PixelCanvas, TransparentCircleIsAOnePixelOutline) {
    PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
    canvas.Circle(0, 0, 50);
    EXPECT_EQ(canvas.pixel(50, 0), kBlack);
    EXPECT_EQ(canvas.pixel(49, 0), kGrey);
    EXPECT_EQ(canvas.pixel(0, -50), kBlack);
    EXPECT_EQ(canvas.pixel(0, 0), kGrey);
    EXPECT_EQ(canvas.pixel(51, 0), kGrey);
    // Every row of the outline is a thin boundary: no black pixel has black on all four sides.
    for (int y = -49; y <= 49; ++y)
        for (int x = -49; x <= 49; ++x)
            if (canvas.pixel(x, y) == kBlack) {
                EXPECT_FALSE(canvas.pixel(x - 1, y) == kBlack && canvas.pixel(x + 1, y) == kBlack &&
                             canvas.pixel(x, y - 1) == kBlack && canvas.pixel(x, y + 1) == kBlack)
                    << x << "," << y;
            }
}

TEST(PixelCanvas, FillComesFirstThenTheOutline) {
    PixelCanvas canvas(kWhite, kFillSolid, kBlack);
    canvas.Circle(0, 0, 100);
    canvas.setFillColor(kWhite);
    canvas.Circle(0, 0, 50);
    EXPECT_EQ(canvas.pixel(0, 0), kWhite);
    EXPECT_EQ(canvas.pixel(50, 0), kBlack);   // the white disk keeps its black outline
    EXPECT_EQ(canvas.pixel(-50, 0), kBlack);
    EXPECT_EQ(canvas.pixel(49, 0), kWhite);
    EXPECT_EQ(canvas.pixel(75, 0), kBlack);   // the ring between
    EXPECT_EQ(canvas.pixel(101, 0), kWhite);
}

TEST(PixelCanvas, ClipsFiguresAtTheEdgeWithoutError) {
    PixelCanvas canvas(kGrey, kFillSolid, kBlack);
    canvas.Circle(-230, -230, 20);
    EXPECT_EQ(canvas.pixel(-230, -230), kBlack);
    EXPECT_EQ(inkExtent(canvas), (PixelRect{-230, -230, -210, -210}));
    canvas.Cls();
    canvas.Circle(5000, -40000, 300);
    canvas.Circle(1e30f, 0, 5);
    canvas.Circle(0, 0, 1e30f);
    canvas.Line(-30000, 0, 30000, 0);
    EXPECT_EQ(countPixels(canvas, kGrey) + countPixels(canvas, kBlack), PixelCanvas::kSize * PixelCanvas::kSize);
    EXPECT_EQ(canvas.pixel(-230, 0), kBlack);
    EXPECT_EQ(canvas.pixel(230, 0), kBlack);
}

TEST(PixelCanvas, FiguresBelowAPixelLeaveAtMostOne) {
    for (float radius : {0.0f, 0.084f, 0.84f}) {
        PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
        canvas.Circle(3, 4, radius);
        EXPECT_EQ(countPixels(canvas, kBlack), 1) << radius;
        EXPECT_EQ(canvas.pixel(3, 4), kBlack);
    }
}

TEST(PixelCanvas, LinesAndClsAndTheChangedArea) {
    PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
    canvas.takeDirty();
    canvas.Line(0, 0, 3, 4);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{0, 0, 3, 4}));
    EXPECT_EQ(canvas.pixel(0, 0), kBlack);
    EXPECT_EQ(canvas.pixel(3, 4), kBlack);
    EXPECT_EQ(countPixels(canvas, kBlack), 5);
    canvas.Line(0, 0, 3, 4, kGrey);
    EXPECT_EQ(countPixels(canvas, kBlack), 0);
    canvas.takeDirty();
    canvas.Circle(10, 10, 5);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{5, 5, 15, 15}));
    canvas.Cls();
    EXPECT_EQ(countPixels(canvas, kGrey), PixelCanvas::kSize * PixelCanvas::kSize);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{-230, -230, 230, 230}));
    EXPECT_TRUE(canvas.takeDirty().empty());
}
