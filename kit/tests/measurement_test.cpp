/*
 * Sends presses, moves and releases to a measurement and checks the distance text, the rubber band
 * and the segment left on the canvas. A left press sets the start, moves with the left button
 * alone carry the end along, and the left release closes the band, draws the segment and returns
 * the text. The points and the last distance stay in the object between events, so a test can run
 * several drags on one measurement.
 */
#include "kit/core/errors.h"
#include "kit/core/measurement.h"
#include "kit/core/pixel_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kit;

namespace {

struct Point {
    float x, y;
};

// Passes through the midpoint on the way, so the result must depend on the ends alone. A release
// that measures nothing comes back as "none".
std::string drag(Measurement& measurement, Canvas& canvas, Point from, Point to) {
    measurement.mouseDown(kLeftButton, from.x, from.y);
    measurement.mouseMove(kLeftButton, (from.x + to.x) / 2, (from.y + to.y) / 2);
    measurement.mouseMove(kLeftButton, to.x, to.y);
    return measurement.mouseUp(kLeftButton, to.x, to.y, canvas).value_or("none");
}

}  // namespace

TEST(Measurement, DistanceOfTheRoundedPointsWithTheFractionCut) {
    struct Case {
        Point from, to;
        const char* shown;
    };
    // Rounding comes first, with halves going to even: 10.5 becomes 10 and 11.5 becomes 12, so the
    // distance is 2 and not 1. The root is then cut, not rounded: 1.41 shows as "1" and 14142.1 as
    // "14142".
    for (Case c : {Case{{0, 0}, {3, 4}, "5"},
                   {{-100, 0}, {100, 0}, "200"},
                   {{0, 0}, {1, 1}, "1"},
                   {{10.5f, 0}, {11.5f, 0}, "2"},
                   {{0, 0}, {0, 0}, "0"},
                   {{-5000, -5000}, {5000, 5000}, "14142"}}) {
        PixelCanvas canvas(kLightGrey, kFillTransparent, kBlack);
        Measurement measurement;
        EXPECT_EQ(drag(measurement, canvas, c.from, c.to), c.shown);
    }
    PixelCanvas canvas(kLightGrey, kFillTransparent, kBlack);
    Measurement measurement;
    measurement.mouseDown(kLeftButton, 7, 7);
    EXPECT_EQ(measurement.mouseUp(kLeftButton, 7, 7, canvas), "0");
    EXPECT_EQ(measurement.measuredDistance, 0);
    EXPECT_EQ(drag(measurement, canvas, {0, 0}, {1, 1}), "1");
    // The stored distance keeps the fraction that the text drops.
    EXPECT_FLOAT_EQ(measurement.measuredDistance, std::sqrt(2.0f));
}

TEST(Measurement, OnlyTheLeftButtonMeasures) {
    PixelCanvas canvas(kLightGrey, kFillTransparent, kBlack);
    Measurement measurement;
    measurement.mouseDown(kRightButton, 50, 50);
    EXPECT_EQ(measurement.startX, 0);
    measurement.mouseDown(kLeftButton, 10, 10);
    EXPECT_TRUE(measurement.mouseMove(kLeftButton, 20, 10));
    EXPECT_FALSE(measurement.mouseMove(kLeftButton + kRightButton, 90, 90));  // frozen
    EXPECT_FALSE(measurement.mouseMove(0, 90, 90));
    EXPECT_FALSE(measurement.mouseMove(kMiddleButton, 90, 90));
    // The three refused moves must leave the end where the last accepted one put it.
    EXPECT_EQ(measurement.endX, 20);
    EXPECT_EQ(measurement.rubberBand()->x2, 20);
    EXPECT_TRUE(measurement.mouseMove(kLeftButton, 30, 10));  // follows again
    EXPECT_EQ(measurement.rubberBand()->x2, 30);
    // Releasing another button returns no text and keeps the band, so the drag can still be
    // finished with the left one.
    EXPECT_FALSE(measurement.mouseUp(kRightButton, 30, 10, canvas));
    EXPECT_TRUE(measurement.rubberBand());
    EXPECT_EQ(measurement.mouseUp(kLeftButton, 40, 10, canvas), "30");
    EXPECT_FALSE(measurement.rubberBand());
}

TEST(Measurement, TheBandLeavesTheCanvasAloneAndTheReleaseDrawsOneSegment) {
    PixelCanvas canvas(kLightGrey, kFillTransparent, kBlack);
    canvas.Circle(0, 0, 84);
    canvas.Circle(-30, 0, 84);
    const auto before = canvas.snapshot();
    Measurement measurement;
    measurement.mouseDown(kLeftButton, -200, -150);
    // The moves run on to (200, 130), past the release point, so the drawn segment must end at the
    // release and not at the last move.
    for (int step = 0; step <= 40; ++step)
        measurement.mouseMove(kLeftButton, static_cast<float>(-200 + 10 * step), static_cast<float>(-150 + 7 * step));
    EXPECT_EQ(canvas.snapshot(), before);
    measurement.mouseUp(kLeftButton, 180, 120, canvas);

    // Expected pixels are the earlier picture with one black line walked over it. Coordinates
    // start at -230, so (-200, -150) is column 30 of row 80; both ends lie on the canvas, which
    // keeps the index in range.
    std::vector<uint32_t> expected = before;
    PixelCanvas::forEachLinePixel(-200, -150, 180, 120, [&](long x, long y) {
        expected[static_cast<size_t>(y + 230) * PixelCanvas::kSize + static_cast<size_t>(x + 230)] =
            PixelCanvas::encode(kBlack);
    });
    EXPECT_EQ(canvas.snapshot(), expected);
}

TEST(Measurement, MovesWithoutAPressStartFromTheStoredPoints) {
    Measurement measurement;
    // With no press before it, the band starts from the initial start point, (0, 0).
    EXPECT_TRUE(measurement.mouseMove(kLeftButton, 30, 40));
    EXPECT_EQ(measurement.rubberBand()->x1, 0);
    EXPECT_EQ(measurement.rubberBand()->y1, 0);
    EXPECT_EQ(measurement.rubberBand()->y2, 40);
}

TEST(Measurement, DragsFarOutsideGoOnMeasuring) {
    PixelCanvas canvas(kWhite, kFillSolid, kWhite);
    Measurement measurement;
    EXPECT_EQ(drag(measurement, canvas, {0, 0}, {3000, 4000}), "5000");
    EXPECT_EQ(canvas.pixel(0, 0), kBlack);
    // On the line to (3000, 4000), which leaves the canvas: the visible part is still drawn.
    EXPECT_EQ(canvas.pixel(150, 200), kBlack);
    // Each end fits into 16 bits, but their difference of 40000 does not.
    EXPECT_THROW(drag(measurement, canvas, {-20000, 0}, {20000, 0}), OverflowError);
}
