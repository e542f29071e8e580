/*
 * Checks what circles, lines and Cls leave on a drawing surface. The aspect and relative-centre
 * rules are checked on a surface that records each circle's geometry, the rest on a PixelCanvas
 * whose pixels are read back. Canvas units run from -230 to 230, so 461 a side, and a canvas made
 * with a scale holds its picture in device pixels. Simple figures are compared with known units,
 * figures at a ratio with a shape check on their ink or with the rule worked out pixel by pixel,
 * and batches and passes with a second canvas that gets the same steps one figure at a time.
 */
#include "kit/core/pixel_canvas.h"
#include "kit/tests/device_ink.h"
#include "testing/recording_surface.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace kit;
using kit::testing::RecordingSurface;

namespace {

constexpr Rgb kGrey = kLightGrey;

// Extent of the non-background pixels of a canvas.
PixelRect inkExtent(const PixelCanvas& canvas) {
    // Starts empty and grows by one-unit rectangles whose four sides are inclusive, so a single
    // inked unit at 3,4 gives {3, 4, 3, 4}. Ink in the background's own colour does not count.
    PixelRect extent;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x)
            if (canvas.pixel(x, y) != canvas.background())
                extent.unite({x, y, x, y});
    return extent;
}

// Counts canvas units, not device pixels: a blank canvas gives 461 * 461 = 212521 at scale 2 as
// well as at scale 1.
int countPixels(const PixelCanvas& canvas, Rgb colour) {
    int count = 0;
    for (int y = PixelCanvas::kMin; y <= PixelCanvas::kMax; ++y)
        for (int x = PixelCanvas::kMin; x <= PixelCanvas::kMax; ++x)
            count += canvas.pixel(x, y) == colour;
    return count;
}

}  // namespace

// The longer half axis keeps the radius and the aspect shortens the other: up to 1 it scales the
// vertical one (0.5 gives 100 by 50), above 1 it divides the horizontal one (2 gives 50 by 100).
// No aspect counts as 1.
TEST(Circle, AspectRuleGivesTheHalfAxes) {
    struct Case {
        std::optional<float> aspect;
        double horizontal, vertical;
    };
    for (Case c : {Case{std::nullopt, 100, 100}, {1.0f, 100, 100}, {0.5f, 100, 50}, {2.0f, 50, 100}, {0.1f, 100, 10}}) {
        // A new surface for each case, so that circles[0] is the circle of this case.
        RecordingSurface surface;
        surface.Circle(0, 0, 100, false, c.aspect);
        ASSERT_EQ(surface.circles.size(), 1u);
        // Compared with a tolerance because 0.1f is not exactly a tenth.
        EXPECT_NEAR(surface.circles[0].horizontal, c.horizontal, 1e-5);
        EXPECT_NEAR(surface.circles[0].vertical, c.vertical, 1e-5);
    }
}

// A relative centre is added to the current point, which each circle moves to its own centre: 10 +
// 5 = 15 and 20 - 5 = 15.
TEST(Circle, RelativeCentreStartsFromTheLastCentre) {
    RecordingSurface surface;
    surface.Circle(10, 20, 5);
    surface.Circle(5, -5, 5, true);
    EXPECT_EQ(surface.circles[1].x, 15);
    EXPECT_EQ(surface.circles[1].y, 15);
    EXPECT_EQ(surface.currentPoint().x, 15);
    EXPECT_EQ(surface.currentPoint().y, 15);
    surface.Circle(-30, 0, 5);  // absolute again
    // Counts from the absolute centre -30,0 just drawn, not from 15,15, and so lands on -29,1.
    surface.Circle(1, 1, 5, true);
    EXPECT_EQ(surface.circles[3].x, -29);
    EXPECT_EQ(surface.circles[3].y, 1);
}

// The aspect rule once more, now in pixels. Extents are inclusive, so a radius of 100 about 0
// covers -100 to 100, which is 201 units and not 200.
TEST(PixelCanvas, EllipseSizesMatchTheAspect) {
    struct Case {
        std::optional<float> aspect;
        PixelRect extent;
    };
    for (Case c : {Case{std::nullopt, {-100, -100, 100, 100}},
                   {0.5f, {-100, -50, 100, 50}},
                   {2.0f, {-50, -100, 50, 100}},
                   {1.0f, {-100, -100, 100, 100}}}) {
        PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
        canvas.Circle(0, 0, 100, false, c.aspect);
        EXPECT_EQ(inkExtent(canvas), c.extent);
    }
}

// At radius 50 the units 49 and 51 beside the outline must both stay background, which pins its
// width and its place at once.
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
                // Black on all four sides would mean that the outline is more than one pixel thick
                // here. The loops stop at 49, so that the neighbours read go out to 50, the
                // circle's own extent.
                EXPECT_FALSE(canvas.pixel(x - 1, y) == kBlack && canvas.pixel(x + 1, y) == kBlack &&
                             canvas.pixel(x, y - 1) == kBlack && canvas.pixel(x, y + 1) == kBlack)
                    << x << "," << y;
            }
}

TEST(PixelCanvas, FillComesFirstThenTheOutline) {
    // The arguments are the background, the fill style and the fill colour. The outline's colour
    // is not among them: it stays black whatever the fill.
    PixelCanvas canvas(kWhite, kFillSolid, kBlack);
    canvas.Circle(0, 0, 100);
    // Changes the fill of later circles only; the black disk already drawn stays as it is, which
    // the ring at 75 shows.
    canvas.setFillColor(kWhite);
    canvas.Circle(0, 0, 50);
    EXPECT_EQ(canvas.pixel(0, 0), kWhite);
    EXPECT_EQ(canvas.pixel(50, 0), kBlack);  // the white disk keeps its black outline
    EXPECT_EQ(canvas.pixel(-50, 0), kBlack);
    // One unit inside the outline at 50 the white fill begins. Were the fill drawn after the
    // outline, it would cover the black at 50 too.
    EXPECT_EQ(canvas.pixel(49, 0), kWhite);
    EXPECT_EQ(canvas.pixel(75, 0), kBlack);  // the ring between
    EXPECT_EQ(canvas.pixel(101, 0), kWhite);
}

TEST(PixelCanvas, ClipsFiguresAtTheEdgeWithoutError) {
    PixelCanvas canvas(kGrey, kFillSolid, kBlack);
    // The centre is the corner unit itself, so only a quarter of the disk lies on the canvas: from
    // -230 to -230 + 20 = -210 both ways.
    canvas.Circle(-230, -230, 20);
    EXPECT_EQ(canvas.pixel(-230, -230), kBlack);
    EXPECT_EQ(inkExtent(canvas), (PixelRect{-230, -230, -210, -210}));
    canvas.Cls();
    canvas.Circle(5000, -40000, 300);
    // 1e30 fits no integer type, so a coordinate or radius like this has to be limited before it
    // is turned into a pixel index.
    canvas.Circle(1e30f, 0, 5);
    canvas.Circle(0, 0, 1e30f);
    canvas.Line(-30000, 0, 30000, 0);
    // Whatever the huge figures cover, each of the 212521 units must still be either background or
    // black.
    EXPECT_EQ(countPixels(canvas, kGrey) + countPixels(canvas, kBlack), PixelCanvas::kSize * PixelCanvas::kSize);
    EXPECT_EQ(canvas.pixel(-230, 0), kBlack);
    EXPECT_EQ(canvas.pixel(230, 0), kBlack);
}

// Even radius 0 leaves its centre's unit. The next unit's centre is 1 away, more than 0.84, so
// exactly one unit is black in each case.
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
    // Taking the changed area also clears it. Whatever a new canvas reports is dropped here, so
    // that the next take holds the line alone.
    canvas.takeDirty();
    canvas.Line(0, 0, 3, 4);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{0, 0, 3, 4}));
    EXPECT_EQ(canvas.pixel(0, 0), kBlack);
    EXPECT_EQ(canvas.pixel(3, 4), kBlack);
    // A line has one pixel for each step along its longer axis, both ends included: 4 steps down
    // from 0 to 4 make 5 pixels.
    EXPECT_EQ(countPixels(canvas, kBlack), 5);
    // The same ends in the background's colour must hit the same pixels, or some black would be
    // left behind. Erasing a line by redrawing it rests on this.
    canvas.Line(0, 0, 3, 4, kGrey);
    EXPECT_EQ(countPixels(canvas, kBlack), 0);
    // The erasing line counts as a change too, and would otherwise be united with the circle's
    // area below.
    canvas.takeDirty();
    canvas.Circle(10, 10, 5);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{5, 5, 15, 15}));
    canvas.Cls();
    EXPECT_EQ(countPixels(canvas, kGrey), PixelCanvas::kSize * PixelCanvas::kSize);
    EXPECT_EQ((canvas.takeDirty()), (PixelRect{-230, -230, 230, 230}));
    // Nothing was drawn since the take just before, so nothing is left to report.
    EXPECT_TRUE(canvas.takeDirty().empty());
}

// The canvas at a screen's device pixel ratio: figures in canvas units,
// rasterised in device pixels.
TEST(PixelCanvas, RasterisesAtTheDevicePixelRatio) {
    using kit::testing::DeviceInk;
    for (double scale : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        PixelCanvas canvas(kGrey, kFillTransparent, kBlack, scale);
        // A fraction of a device pixel rounds up: 461 * 1.25 = 576.25 gives 577, and 461 * 1.5 =
        // 691.5 gives 692.
        EXPECT_EQ(canvas.deviceSize(), static_cast<int>(std::ceil(461 * scale)));
        canvas.Circle(0, 0, 100);
        EXPECT_EQ(kit::testing::circleOutlineFault(DeviceInk::of(canvas), 0, 0, 100), "");
        canvas.Cls();
        // A centre off the whole units. Both of its values are exact in float, so the canvas and
        // the check's doubles start from the same centre.
        canvas.Circle(12.5f, -7.25f, 60);
        EXPECT_EQ(kit::testing::circleOutlineFault(DeviceInk::of(canvas), 12.5, -7.25, 60), "");

        struct Ends {
            int x1, y1, x2, y2;
        };
        // A shallow line, a steep one, the diagonal from corner to corner, and a line whose two
        // ends are the same unit.
        for (Ends e : {Ends{-100, -20, 100, 20}, {-30, 90, 40, -120}, {-230, 230, 230, -230}, {5, 5, 5, 5}}) {
            canvas.Cls();
            canvas.Line(static_cast<float>(e.x1), static_cast<float>(e.y1), static_cast<float>(e.x2),
                        static_cast<float>(e.y2));
            EXPECT_EQ(kit::testing::segmentFault(DeviceInk::of(canvas), e.x1, e.y1, e.x2, e.y2), "")
                << e.x1 << "," << e.y1 << " to " << e.x2 << "," << e.y2;
        }

        // A filled disk, read back in units.
        canvas.Cls();
        // The style and colour last until they are set again. Each scale makes its own canvas, so
        // the circles and lines above are drawn unfilled at each of them.
        canvas.setFillStyle(kFillSolid);
        canvas.setFillColor(kWhite);
        canvas.Circle(0, 0, 100);
        EXPECT_EQ(canvas.pixel(0, 0), kWhite);
        EXPECT_EQ(canvas.pixel(99, 0), kWhite);
        EXPECT_EQ(canvas.pixel(0, -101), kGrey);
        // The outline runs through the units on the circle.
        for (auto [x, y] : {std::pair{100, 0}, {0, -100}, {-100, 0}, {0, 100}}) {
            // The outline is one device pixel wide, while a unit at scale 2 is two device pixels a
            // side, so which pixel of the unit holds it is not fixed. The whole unit is searched
            // for a black one.
            bool black = false;
            // Unit y reaches from y - 0.5 to y + 0.5; 0.49 stops short of the next unit, whose
            // pixels must not count for this one.
            for (long row = canvas.deviceIndex(y - 0.5); row <= canvas.deviceIndex(y + 0.49); ++row)
                for (long column = canvas.deviceIndex(x - 0.5); column <= canvas.deviceIndex(x + 0.49); ++column)
                    black = black || canvas.devicePixel(int(column), int(row)) == kBlack;
            EXPECT_TRUE(black) << "no outline in unit " << x << "," << y;
        }
    }
}

// Figures too tall for the canvas to keep their rows are drawn row by row,
// to the same rule.
TEST(PixelCanvas, FiguresTallerThanTheCanvasFollowTheSameRule) {
    for (double scale : {1.0, 2.0})
        for (float radius : {1000.0f, 1030.0f, 2500.0f}) {
            PixelCanvas canvas(kGrey, kFillSolid, kWhite, scale);
            // The centre lies radius - 100 below the middle, so the top of each circle comes to y
            // = -100 whatever its size: 1000 - 100 = 900, and 900 - 1000 = -100. That is why the
            // two units read below suit all the radii.
            canvas.Circle(0, radius - 100, radius);
            EXPECT_EQ(
                kit::testing::circleOutlineFault(kit::testing::DeviceInk::of(canvas), 0, radius - 100, radius, false),
                "")
                << "radius " << radius << " at scale " << scale;
            EXPECT_EQ(canvas.pixel(0, 0), kWhite);
            EXPECT_EQ(canvas.pixel(0, -101), kGrey);
        }
}

// A repaint of the reported units alone must bring each changed device pixel to the screen, so the
// report may be a little too large but not too small.
TEST(PixelCanvas, TheChangedUnitsCoverTheChangedDevicePixels) {
    for (double scale : {1.0, 1.5, 2.0, 2.5}) {
        PixelCanvas canvas(kGrey, kFillSolid, kBlack, scale);
        struct Figure {
            float x, y, radius;
        };
        // A centre off the whole units, a figure across the left edge, one on the corner unit, and
        // one smaller than a unit.
        for (Figure f : {Figure{0.3f, -0.4f, 3}, {-229, 17, 9.7f}, {230, 230, 1}, {41, -88, 0.2f}}) {
            const std::vector<uint32_t> before = canvas.snapshot();
            // Empties the changed area, so that the take after the circle reports this figure and
            // not the ones before it.
            canvas.takeDirty();
            canvas.Circle(f.x, f.y, f.radius);
            const PixelRect changed = canvas.takeDirty();
            const std::vector<uint32_t> after = canvas.snapshot();
            // Guards the loop below: if the circle had drawn nothing, no pixel would be compared
            // with the changed area and the check would pass without showing anything.
            bool any = false;
            for (int row = 0; row < canvas.deviceSize(); ++row)
                for (int column = 0; column < canvas.deviceSize(); ++column) {
                    const size_t at = static_cast<size_t>(row) * static_cast<size_t>(canvas.deviceSize()) +
                                      static_cast<size_t>(column);
                    if (before[at] == after[at])
                        continue;
                    any = true;
                    // The unit that a device pixel belongs to: at scale 1.5, column 4 gives
                    // floor(4 / 1.5) = 2, which is unit -230 + 2 = -228.
                    const int x = PixelCanvas::kMin + static_cast<int>(std::floor(column / scale));
                    const int y = PixelCanvas::kMin + static_cast<int>(std::floor(row / scale));
                    ASSERT_TRUE(x >= changed.left && x <= changed.right && y >= changed.top && y <= changed.bottom)
                        << "scale " << scale << ": device pixel " << column << "," << row << " of the figure at " << f.x
                        << "," << f.y << " lies outside the changed units";
                }
            EXPECT_TRUE(any);
            // Not much more than the figure: at most a unit beyond its extent on each side.
            EXPECT_GE(changed.left, std::floor(f.x - f.radius) - 1);
            // For the figure at 0.3 with radius 3 the right side may be at most ceil(3.3) + 1 = 5.
            // A figure cut by the canvas's edge stays well under its bound.
            EXPECT_LE(changed.right, std::ceil(f.x + f.radius) + 1);
        }
    }
}

// The picture on show keeps its buffer, and so its ratio, until Cls discards it; figures at two
// ratios never share one buffer.
TEST(PixelCanvas, AnotherRatioAppliesFromTheNextCls) {
    PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
    canvas.Circle(0, 0, 50);
    // Kept to be compared after the Cls, when the buffer has grown from 461 to 922 pixels a side
    // and the number must have changed with it.
    const unsigned generation = canvas.bufferGeneration();
    canvas.useScaleFrom(2);
    canvas.Circle(0, 0, 60);  // still on the picture being shown
    EXPECT_EQ(canvas.deviceSize(), 461);
    EXPECT_EQ(canvas.pixel(60, 0), kBlack);
    // Drops the areas of the two circles, so that the full area below can only come from the Cls.
    canvas.takeDirty();
    canvas.Cls();
    EXPECT_EQ(canvas.scale(), 2.0);
    EXPECT_EQ(canvas.deviceSize(), 922);
    EXPECT_NE(canvas.bufferGeneration(), generation);
    // Still in canvas units although the buffer now has 922 pixels a side; changed areas do not
    // scale with the ratio.
    EXPECT_EQ(canvas.takeDirty(), (PixelRect{-230, -230, 230, 230}));
    EXPECT_EQ(countPixels(canvas, kGrey), PixelCanvas::kSize * PixelCanvas::kSize);
    canvas.Circle(0, 0, 50);
    EXPECT_EQ(kit::testing::circleOutlineFault(kit::testing::DeviceInk::of(canvas), 0, 0, 50), "");
}

// What the check above is for: a 1x picture shown enlarged is not sharp.
TEST(PixelCanvas, AnEnlargedPictureIsNotAnOutlineAtTheRatio) {
    PixelCanvas canvas(kGrey, kFillTransparent, kBlack);
    canvas.Circle(0, 0, 100);
    for (double scale : {1.5, 2.0}) {
        // Each device pixel takes the colour of the 1x pixel it falls in, so at scale 2 an outline
        // pixel becomes a block of two by two. The bound of 460 is the last index of the 1x
        // picture.
        const auto enlarged =
            kit::testing::DeviceInk::of(scale, static_cast<int>(std::ceil(461 * scale)), [&](int c, int r) {
                return canvas.devicePixel(std::min(460, int(c / scale)), std::min(460, int(r / scale))) == kBlack;
            });
        // A fault is what is wanted here: a check that let this picture through would prove
        // nothing in the tests that rely on it.
        EXPECT_NE(kit::testing::circleOutlineFault(enlarged, 0, 0, 100), "") << scale;
    }
}

// Figures across the edges and corners of the canvas, drawn whole into the
// buffer or cut row by row, show exactly the device pixels that the rule
// gives: the pixels whose centres lie in the circle about its centre rounded
// to the nearest half device pixel; of those, the ones with a side neighbour
// outside it are the outline, the rest the fill. Figures that reach past an
// edge by less than a pixel centre show nothing.
TEST(PixelCanvas, FiguresAcrossTheEdgesShowWhatTheRuleGives) {
    // All eight edges and corners are tried at both scales, with both radii, both fill styles and
    // three reaches: 2 * 2 * 2 * 8 * 3 = 192 canvases.
    const Rgb background = kGrey;
    for (double scale : {1.0, 2.0})
        for (float radius : {7.3f, 30.3f})
            for (int16_t fill : {kFillTransparent, kFillSolid})
                for (auto [sideX, sideY] :
                     {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
                    for (float reach : {0.3f, 1.2f, -0.2f}) {
                        // The figure reaches `reach` units past the edge, or past the corner
                        // along the diagonal, into the canvas.
                        const bool corner = sideX != 0 && sideY != 0;
                        // How far the centre lies outside the edge along each axis. With radius
                        // 7.3 and reach 1.2 that is 6.1 at an edge; at a corner it is 6.1 / 1.414
                        // = 4.31 on both axes, which makes 6.1 along the diagonal.
                        const float away = (radius - reach) / (corner ? std::sqrt(2.0f) : 1.0f);
                        // 230.5 is the outer border of unit 230, half a unit beyond its centre. A
                        // side of 0 puts the centre on the middle of that axis.
                        auto centreOn = [&](int side) { return static_cast<float>(side) * (230.5f + away); };
                        const float cx = centreOn(sideX), cy = centreOn(sideY);
                        // White fill on grey with a black outline, so that fill, outline and
                        // background cannot be taken for one another.
                        PixelCanvas canvas(background, fill, kWhite, scale);
                        canvas.Circle(cx, cy, radius);

                        auto halfPixel = [&](float unit) {
                            // Adding 230.5 moves the canvas's outer border to 0, and the rest
                            // rounds to the nearest half. At scale 1 a centre of 236.6 becomes
                            // 467.1 device pixels, and floor(934.2 + 0.5) / 2 = 467. The radius is
                            // scaled but not rounded.
                            return std::floor(2.0 * (static_cast<double>(unit) + 230.5) * scale + 0.5) / 2.0;
                        };
                        const double centreX = halfPixel(cx), centreY = halfPixel(cy);
                        const double deviceRadius = static_cast<double>(radius) * scale;
                        // Measures from the pixel's centre, hence the 0.5, and a centre exactly on
                        // the circle counts as inside. It also answers for columns and rows beyond
                        // the buffer, which the neighbours of edge pixels need.
                        auto inside = [&](long column, long row) {
                            const double across = static_cast<double>(column) + 0.5 - centreX;
                            const double down = static_cast<double>(row) + 0.5 - centreY;
                            return across * across + down * down <= deviceRadius * deviceRadius;
                        };
                        const int size = canvas.deviceSize();
                        // Starts as background everywhere, in the encoding that snapshot returns,
                        // so that the two can be compared as they are.
                        std::vector<uint32_t> expected(static_cast<size_t>(size) * static_cast<size_t>(size),
                                                       PixelCanvas::encode(background));
                        int shown = 0;
                        for (long row = 0; row < size; ++row)
                            for (long column = 0; column < size; ++column) {
                                if (!inside(column, row))
                                    continue;
                                // Neighbours are judged by the circle and not by the buffer. A
                                // figure cut by the canvas's edge therefore gets no outline along
                                // the cut, only where the circle itself ends.
                                const bool outline = !inside(column - 1, row) || !inside(column + 1, row) ||
                                                     !inside(column, row - 1) || !inside(column, row + 1);
                                // Without a solid fill the inner pixels keep the background, so
                                // they neither change the expected picture nor count as shown.
                                if (!outline && fill != kFillSolid)
                                    continue;
                                expected[static_cast<size_t>(row * size + column)] =
                                    PixelCanvas::encode(outline ? kBlack : kWhite);
                                ++shown;
                            }
                        // A reach of 1.2 must show something and one of -0.2 nothing. For 0.3 it
                        // depends on the scale, since the outermost pixel centres lie 0.5 units
                        // inside the edge at scale 1 but 0.25 at scale 2; the full comparison
                        // below still covers it.
                        if (reach > 1 || reach < 0) {
                            EXPECT_EQ(shown > 0, reach > 0);
                        }
                        EXPECT_TRUE(canvas.snapshot() == expected)
                            << "scale " << scale << ", radius " << radius << ", fill style " << fill << ", centre "
                            << cx << "," << cy;
                    }
}

// The colours shown for a canvas of few colours, taken sixteen pixels at a
// time, and for one of many, are the colours of its pixels.
TEST(PixelCanvas, CopiedColoursAreThePixelsColours) {
    for (int colours : {3, 16, 40})
        for (double scale : {1.0, 1.5}) {
            PixelCanvas canvas(kGrey, kFillSolid, kBlack, scale);
            // The background and the black outline take two places in the palette, so 16 colours
            // need 14 fills.
            for (int i = 0; i < colours - 2; ++i) {
                // The red wraps past 255, at i = 37 to 259 - 256 = 3, but the green falls by 3
                // each time without wrapping, so no two fills are the same.
                canvas.setFillColor(Rgb{static_cast<uint8_t>(7 * i), static_cast<uint8_t>(255 - 3 * i), 99});
                canvas.Circle(static_cast<float>(-200 + 11 * i), static_cast<float>(-150 + 9 * i), 40.7f);
            }
            // Makes sure that the copies below really are made from a canvas of the intended
            // number of colours.
            ASSERT_EQ(canvas.paletteSize(), static_cast<size_t>(colours));
            const int size = canvas.deviceSize();
            const std::vector<uint32_t> pixels = canvas.snapshot();
            // A part with a width that is no multiple of sixteen, and rows beyond the canvas,
            // in rows of two widths, so that the rows start at every offset from 16 bytes.
            for (int extra : {3, 4}) {
                const int left = 5, top = -3, right = size - 9, bottom = size + 4, width = size + extra;
                const size_t stride = static_cast<size_t>(width) * sizeof(uint32_t);
                // Zeroes mark what the copy must leave alone. The buffer has no rows for those
                // asked for above and below the canvas, so the copy has to leave them out.
                std::vector<uint32_t> copied(static_cast<size_t>(width) * static_cast<size_t>(size), 0u);
                // The address is that of device pixel 0,0 and not of the part's corner: column 5
                // of the canvas lands in column 5 of the buffer. The stride is in bytes.
                canvas.copyColours(left, top, right, bottom, reinterpret_cast<uint8_t*>(copied.data()), stride);
                int wrong = 0;
                for (int row = 0; row < size; ++row)
                    for (int column = 0; column < width; ++column) {
                        // Inside the part the canvas's own colour is expected, and outside it the
                        // zero from before, up to the end of the wider row.
                        const uint32_t want = column >= left && column <= right
                                                  ? pixels[static_cast<size_t>(row) * static_cast<size_t>(size) +
                                                           static_cast<size_t>(column)]
                                                  : 0u;
                        wrong += copied[static_cast<size_t>(row) * static_cast<size_t>(width) +
                                        static_cast<size_t>(column)] != want;
                    }
                EXPECT_EQ(wrong, 0) << colours << " colours at scale " << scale << ", rows " << width << " wide";
            }
        }
}

// Batches of circles, as a lattice draws them, against the same circles one
// Circle at a time: batches longer and shorter than a copy's, radii that come
// back and radii that crowd the prepared figures out, centres across the edges
// and beyond the canvas, figures taller than the canvas, values that are no
// numbers, both fill styles, and a changed area kept whole or in part.
TEST(PixelCanvas, CirclesInABatchAreTheseCirclesOneByOne) {
    const std::vector<float> lattice = {0.84f, 0.66f, 0.5f, 0.7f, 0.6f, 8.4f, 6.6f, 5.0f, 7.0f, 6.0f};
    for (double scale : {1.0, 1.5, 2.0})
        for (int16_t fill : {kFillTransparent, kFillSolid}) {
            PixelCanvas batched(kGrey, fill, kWhite, scale), oneByOne(kGrey, fill, kWhite, scale);
            // Begins with the same seed for each scale and fill style, so a batch number in a
            // failure leads back to the same circles on the next run.
            std::mt19937 random(7);
            auto uniform = [&](float from, float to) {
                return std::uniform_real_distribution<float>(from, to)(random);
            };
            for (int batch = 0; batch < 300; ++batch) {
                if (batch % 40 == 0) {
                    // Both canvases get each Cls, fill colour and take at the same point. A step
                    // given to one alone would make them differ for a reason that has nothing to
                    // do with batches.
                    batched.Cls();
                    oneByOne.Cls();
                }
                if (batch % 7 == 3) {
                    // Only part of the canvas has changed since the last look.
                    batched.takeDirty();
                    oneByOne.takeDirty();
                }
                if (fill == kFillSolid && batch % 5 == 0) {
                    const Rgb colour{static_cast<uint8_t>(batch), 40, static_cast<uint8_t>(255 - batch)};
                    batched.setFillColor(colour);
                    oneByOne.setFillColor(colour);
                }
                // From 1 to 20 circles, the length changing with each batch.
                std::vector<CircleAt> circles(static_cast<size_t>(1 + batch % 20));
                for (CircleAt& circle : circles) {
                    // Centres on half units, out to 270 and so beyond the canvas. Of each three
                    // batches the first adds a fraction to x, the second adds one to y, and the
                    // third keeps the half units.
                    circle.x = std::round(uniform(-270, 270) * 2) / 2 + (batch % 3 == 0 ? uniform(0, 1) : 0.0f);
                    circle.y = std::round(uniform(-270, 270) * 2) / 2 + (batch % 3 == 1 ? uniform(0, 1) : 0.0f);
                    const int kind = static_cast<int>(uniform(0, 100));
                    // About 70 in 100 take a lattice radius, 23 for example giving lattice[23 %
                    // 10] = 0.7. Another 25 are anything from -30 to 30, negative ones included;
                    // then come two of 700.5, one NaN and two infinite, the last of them with a
                    // NaN centre as well.
                    circle.radius = kind < 70   ? lattice[static_cast<size_t>(kind) % lattice.size()]
                                    : kind < 95 ? uniform(-30, 30)
                                    : kind < 97 ? 700.5f
                                    : kind < 98 ? std::numeric_limits<float>::quiet_NaN()
                                                : std::numeric_limits<float>::infinity();
                    if (kind == 99)
                        circle.x = std::numeric_limits<float>::quiet_NaN();
                }
                // The order within the batch has to hold: with a solid fill, a later circle covers
                // the earlier ones it overlaps.
                batched.drawCircles(circles);
                for (const CircleAt& circle : circles)
                    oneByOne.Circle(circle.x, circle.y, circle.radius);

                ASSERT_EQ(batched.palette(), oneByOne.palette());
                // The same palette, so the pixels compare as indices.
                bool same = true;
                // Row by row over deviceSize bytes, one for each pixel, because a row's stride may
                // be longer than its pixels and the bytes after them mean nothing.
                for (int row = 0; row < batched.deviceSize(); ++row)
                    same = same && std::memcmp(batched.bitsForDisplay() + ptrdiff_t{row} * batched.stride(),
                                               oneByOne.bitsForDisplay() + ptrdiff_t{row} * oneByOne.stride(),
                                               static_cast<size_t>(batched.deviceSize())) == 0;
                ASSERT_TRUE(same) << "batch " << batch << ", scale " << scale << ", fill style " << fill;
                // Bit for bit, since a centre may be NaN.
                const PointF batchedPoint = batched.currentPoint(), point = oneByOne.currentPoint();
                ASSERT_EQ(std::bit_cast<uint32_t>(batchedPoint.x), std::bit_cast<uint32_t>(point.x))
                    << "batch " << batch;
                ASSERT_EQ(std::bit_cast<uint32_t>(batchedPoint.y), std::bit_cast<uint32_t>(point.y))
                    << "batch " << batch;
                if (batch % 7 == 5) {
                    // Covers the batches since the take two batches earlier, that one included: 3,
                    // 4 and 5 of the first seven. Where a Cls fell among them, as in batch 40, it
                    // is the whole canvas.
                    ASSERT_EQ(batched.takeDirty(), oneByOne.takeDirty()) << "batch " << batch;
                }
            }
        }
}

// A canvas in a pass against one that draws everything at once. Each round is
// a lattice pass of copies across the edges, broken in its middle by one of
// the things a program may do there, over the copies held back so far; the
// two canvases must then answer and show the same.
TEST(PixelCanvas, APassShowsWhatDrawingEachFigureAtOnceShows) {
    enum class Break {
        Nothing,
        LineInOutlineColour,
        LineInAnotherColour,
        FilledFigure,
        FilledFigureAcrossTheBuffersEdge,
        FigureTallerThanTheCanvas,
        FiguresCrowdingOutThePreparedOnes,
        ClsWithinThePass,
        PixelsRead,
        ColoursCopied,
        Snapshot,
        ChangedAreaTaken,
        PassEndedAndGoneOn,
    };
    // Rounds pick from this list by their number, so a break that is in the enum but not here
    // would not be tried.
    const std::vector<Break> breaks = {Break::Nothing,
                                       Break::LineInOutlineColour,
                                       Break::LineInAnotherColour,
                                       Break::FilledFigure,
                                       Break::FilledFigureAcrossTheBuffersEdge,
                                       Break::FigureTallerThanTheCanvas,
                                       Break::FiguresCrowdingOutThePreparedOnes,
                                       Break::ClsWithinThePass,
                                       Break::PixelsRead,
                                       Break::ColoursCopied,
                                       Break::Snapshot,
                                       Break::ChangedAreaTaken,
                                       Break::PassEndedAndGoneOn};
    const std::vector<float> lattice = {8.4f, 6.6f, 5.0f, 7.0f, 6.0f};
    for (double scale : {1.0, 1.5, 2.0}) {
        PixelCanvas passed(kGrey, kFillTransparent, kWhite, scale), direct(kGrey, kFillTransparent, kWhite, scale);
        std::mt19937 random(11);
        auto uniform = [&](float from, float to) { return std::uniform_real_distribution<float>(from, to)(random); };
        // Gives both canvases the same step. Random values have to be drawn before the call: drawn
        // inside the step, they would differ between the two.
        auto both = [&](auto&& step) {
            step(passed);
            step(direct);
        };
        // The centres of this round's copies, kept so that a break can be aimed at figures that
        // the pass may still hold back.
        std::vector<PointF> copies;
        auto drawCopies = [&](int count) {
            for (int k = 0; k < count; ++k) {
                const PointF centre{uniform(-260, 260), uniform(-260, 260)};
                std::vector<CircleAt> copy(11);
                // Eleven circles over five radii, so each copy repeats its sizes, with centres up
                // to 13 units from the copy's own.
                for (size_t i = 0; i < copy.size(); ++i)
                    copy[i] = {centre.x + uniform(-13, 13), centre.y + uniform(-13, 13), lattice[i % lattice.size()]};
                both([&](PixelCanvas& canvas) { canvas.drawCircles(copy); });
                copies.push_back(centre);
            }
        };
        // Somewhere on one of the copies drawn so far.
        auto onACopy = [&] {
            // Taking 0.01 off keeps the index below the number of copies. There must be at least
            // one copy, which the first drawCopies of a round sees to.
            const PointF centre = copies[static_cast<size_t>(uniform(0, static_cast<float>(copies.size()) - 0.01f))];
            return PointF{centre.x + uniform(-6, 6), centre.y + uniform(-6, 6)};
        };
        // 40 rounds for each of the 13 breaks, 520 at each scale.
        for (int round = 0; round < 40 * static_cast<int>(breaks.size()); ++round) {
            const Break what = breaks[static_cast<size_t>(round) % breaks.size()];
            both([](PixelCanvas& canvas) { canvas.Cls(); });
            // Only this canvas gets a pass; the other draws at once and so gives the expected
            // picture.
            passed.beginPass();
            copies.clear();
            // The large figure's outline first, so that the canvas has its rows
            // prepared when the same figure comes filled over the copies.
            const PointF large{uniform(-100, 100), uniform(-100, 100)};
            if (what == Break::FilledFigureAcrossTheBuffersEdge)
                both([&](PixelCanvas& canvas) { canvas.Circle(large.x, large.y, 300); });
            // From 1 to 40 copies; the 1 is needed because onACopy picks from them.
            drawCopies(1 + static_cast<int>(uniform(0, 40)));
            const PointF at = what == Break::FilledFigureAcrossTheBuffersEdge ? large : onACopy();
            switch (what) {
                case Break::Nothing:
                    break;
                case Break::LineInOutlineColour:
                case Break::LineInAnotherColour: {
                    const float angle = uniform(0, 6.3f), length = uniform(5, 200);
                    const std::optional<Rgb> colour =
                        what == Break::LineInAnotherColour ? std::optional<Rgb>{Rgb{10, 20, 200}} : std::nullopt;
                    both([&](PixelCanvas& canvas) {
                        // Starts on a copy, so it crosses ink that may be held back. Black over
                        // the copies' black outlines looks the same in either order; the other
                        // colour shows whether the line really came after them.
                        canvas.Line(at.x, at.y, at.x + length * std::cos(angle), at.y + length * std::sin(angle),
                                    colour);
                    });
                    break;
                }
                case Break::FilledFigure:
                case Break::FilledFigureAcrossTheBuffersEdge:
                case Break::FigureTallerThanTheCanvas: {
                    // Of sizes the canvas has prepared already, but for the tallest.
                    const float radius = what == Break::FilledFigure
                                             ? lattice[static_cast<size_t>(round) % lattice.size()]
                                         : what == Break::FilledFigureAcrossTheBuffersEdge ? 300.0f
                                                                                           : uniform(520, 800);
                    both([&](PixelCanvas& canvas) {
                        // The solid fill hides the copies beneath it, so a copy held back too long
                        // would show on top of the figure.
                        canvas.setFillStyle(kFillSolid);
                        canvas.setFillColor(Rgb{200, 30, 90});
                        canvas.Circle(at.x, at.y, radius);
                        // Back to unfilled, since the copies after the break and in later rounds
                        // are drawn with whatever style is set.
                        canvas.setFillStyle(kFillTransparent);
                    });
                    break;
                }
                case Break::FiguresCrowdingOutThePreparedOnes:
                    for (int i = 0; i < 40; ++i) {
                        const PointF centre = onACopy();
                        const float radius = uniform(1, 30);
                        both([&](PixelCanvas& canvas) { canvas.Circle(centre.x, centre.y, radius); });
                    }
                    break;
                case Break::ClsWithinThePass:
                    // Copies from before the Cls must be gone for good, even those not yet drawn
                    // into the buffer when it came.
                    both([](PixelCanvas& canvas) { canvas.Cls(); });
                    break;
                case Break::PixelsRead: {
                    const long reach = std::lround(20 * scale);
                    const long centreX = passed.deviceIndex(at.x), centreY = passed.deviceIndex(at.y);
                    const long last = passed.deviceSize() - 1;
                    // Limited to the buffer, because the point may lie beyond the canvas. With the
                    // point far enough outside, the loops have nothing to read and the round goes
                    // on.
                    for (long row = std::max(0L, centreY - reach); row <= std::min(last, centreY + reach); ++row)
                        for (long column = std::max(0L, centreX - reach); column <= std::min(last, centreX + reach);
                             ++column)
                            ASSERT_EQ(passed.devicePixel(static_cast<int>(column), static_cast<int>(row)),
                                      direct.devicePixel(static_cast<int>(column), static_cast<int>(row)))
                                << "round " << round << ", scale " << scale;
                    break;
                }
                case Break::ColoursCopied: {
                    const int size = passed.deviceSize();
                    std::vector<uint32_t> fromPassed(static_cast<size_t>(size) * static_cast<size_t>(size)),
                        fromDirect(fromPassed.size());
                    const size_t stride = static_cast<size_t>(size) * sizeof(uint32_t);
                    passed.copyColours(0, 0, size - 1, size - 1, reinterpret_cast<uint8_t*>(fromPassed.data()), stride);
                    direct.copyColours(0, 0, size - 1, size - 1, reinterpret_cast<uint8_t*>(fromDirect.data()), stride);
                    ASSERT_TRUE(fromPassed == fromDirect) << "round " << round << ", scale " << scale;
                    break;
                }
                case Break::Snapshot:
                    ASSERT_TRUE(passed.snapshot() == direct.snapshot()) << "round " << round << ", scale " << scale;
                    break;
                case Break::ChangedAreaTaken:
                    // Taken from both, so that their changed areas start again from the same
                    // state.
                    ASSERT_EQ(passed.takeDirty(), direct.takeDirty()) << "round " << round << ", scale " << scale;
                    break;
                case Break::PassEndedAndGoneOn:
                    // The copies after this one are drawn outside a pass, next to those that the
                    // pass has just brought out.
                    passed.endPass();
                    break;
            }
            // Up to 19 more copies, which must lie over whatever the break drew.
            drawCopies(static_cast<int>(uniform(0, 20)));
            // For the one break that ended the pass itself, there is no pass left to end.
            if (what != Break::PassEndedAndGoneOn)
                passed.endPass();
            // The point's two floats are compared together as 64 bits, so the centres must agree
            // exactly and not just nearly.
            ASSERT_EQ(std::bit_cast<uint64_t>(passed.currentPoint()), std::bit_cast<uint64_t>(direct.currentPoint()))
                << "round " << round;
            // The rows below are compared as palette indices, which mean the same colours only if
            // both palettes hold the same entries in the same order.
            ASSERT_EQ(passed.palette(), direct.palette());
            bool same = true;
            for (int row = 0; same && row < passed.deviceSize(); ++row)
                same = std::memcmp(passed.bitsForDisplay() + ptrdiff_t{row} * passed.stride(),
                                   direct.bitsForDisplay() + ptrdiff_t{row} * direct.stride(),
                                   static_cast<size_t>(passed.deviceSize())) == 0;
            ASSERT_TRUE(same) << "round " << round << ", scale " << scale;
        }
    }
}

// A pass left by an exception, as an overflow ends a lattice pass, still shows
// the figures drawn before it.
TEST(PixelCanvas, APassEndedByAnExceptionShowsItsFigures) {
    PixelCanvas passed(kGrey, kFillTransparent, kWhite), direct(kGrey, kFillTransparent, kWhite);
    const std::vector<CircleAt> copy = {{-100, 40, 8.4f}, {-97, 41, 6.6f}, {120, -80, 5.0f}};
    passed.Cls();
    direct.Cls();
    try {
        // Scoped to the try block, so its destructor runs as the exception leaves, before the
        // handler and before the pictures are compared.
        const CanvasPass pass(passed);
        passed.drawCircles(copy);
        throw std::overflow_error("the pass went past its last node");
    } catch (const std::overflow_error&) {
    }
    direct.drawCircles(copy);
    // Makes sure that there is ink to compare; two blank canvases would agree as well.
    EXPECT_GT(countPixels(direct, kBlack), 50);
    EXPECT_TRUE(passed.snapshot() == direct.snapshot());
}
