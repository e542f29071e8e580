/*
 * Runs printSheet on a recording page and compares where the copies land, how many there are and
 * how many random values they take with figures worked out by hand. printSheet moves the nodes
 * over a lattice whose origin is the page's centre and calls the given function once per copy;
 * that function reads the copy's centre from the same nodes object. Other tests hold pageCopies to
 * the count the pass really draws, and check the page set-up and the read-outs.
 */
#include "kit/core/page.h"
#include "kit/tests/scripted_random.h"
#include "testing/recording_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kit;
using kit::testing::RecordingPage;

namespace {

// The sets keep distinct coordinates while copies counts the circles, so copies equal to columns
// times rows means a full grid with no centre drawn twice.
struct Printed {
    std::set<double> columns, rows;
    size_t copies = 0;
    LatticeNodes<int16_t> nodes;
};

Printed printCentres(int32_t width, int32_t height, LatticeParams params, RandomSequence& random) {
    RecordingPage page(width, height);
    Printed printed;
    // The function must read the very nodes object that printSheet is given, as that is where the
    // pass puts the current centre.
    printSheet(page, params, printed.nodes, random, nullptr,
               [&] { page.Circle(printed.nodes.cellX, printed.nodes.cellY, 1); });
    for (const auto& circle : page.circles) {
        printed.columns.insert(circle.x);
        printed.rows.insert(circle.y);
    }
    printed.copies = page.circles.size();
    EXPECT_EQ(page.endDocCalls, 1);
    return printed;
}

}  // namespace

TEST(PageSetUp, OriginAtTheCentreSolidOnePixelOutlines) {
    RecordingPage page(11906, 16838);
    setUpPage(page);
    EXPECT_EQ(page.scaleWidth(), 11906);
    EXPECT_EQ(page.scaleHeight(), 16838);
    EXPECT_EQ(page.scaleLeft(), -5953);
    EXPECT_EQ(page.scaleTop(), -8419);
    EXPECT_EQ(page.drawWidth(), 1);
    EXPECT_EQ(page.fillStyle(), kFillSolid);
}

TEST(PagePass, CoversTheWholePageAtTenTimesThePitch) {
    struct Case {
        int32_t width, height;
        int16_t pitch;
        size_t columns, rows;
        double firstColumn, lastColumn, firstRow, lastRow;
    };
    // A pitch of 50 steps 500 units: columns run from -5953 to -5953 + 23 * 500 = 5547, which
    // makes 24, and the next, 6047, is past the right bound of 5953. At width 11905 the left bound
    // of -5952.5 rounds to the even -5952.
    for (Case c : {Case{11906, 16838, 50, 24, 34, -5953, 5547, -8419, 8081},
                   {16838, 11906, 50, 34, 24, -8419, 8081, -5953, 5547},
                   {11906, 16838, 10, 120, 169, -5953, 5947, -8419, 8381},
                   {11906, 16838, 500, 3, 4, -5953, 4047, -8419, 6581},
                   {11905, 16838, 50, 24, 34, -5952, 5548, -8419, 8081}}) {
        RandomSequence random;
        const Printed printed = printCentres(c.width, c.height, {c.pitch, c.pitch, 0, 0, 0}, random);
        EXPECT_EQ(printed.copies, c.columns * c.rows);
        EXPECT_EQ(printed.columns.size(), c.columns);
        EXPECT_EQ(printed.rows.size(), c.rows);
        EXPECT_EQ(*printed.columns.begin(), c.firstColumn);
        EXPECT_EQ(*printed.columns.rbegin(), c.lastColumn);
        EXPECT_EQ(*printed.rows.begin(), c.firstRow);
        EXPECT_EQ(*printed.rows.rbegin(), c.lastRow);
    }
}

TEST(PagePass, LeavesTheCountersPastTheLoopsAndTakesValuesPerCopy) {
    RandomSequence random, mirror;
    const Printed printed = printCentres(11906, 16838, {50, 50, 0, 0, 0}, random);
    // One step past the last nodes: 5547 + 500 and 8081 + 500.
    EXPECT_EQ(printed.nodes.gridX, 6047);
    EXPECT_EQ(printed.nodes.gridY, 8581);
    // The page has 24 * 34 = 816 copies, and a copy takes its two values even when the amplitudes
    // are zero. Skipping them would shift the sequence for whatever is printed next.
    for (int i = 0; i < 2 * 816; ++i)
        mirror.nextRandom();
    EXPECT_EQ(random.nextRandom(), mirror.nextRandom());

    // With an orientation, a third value and a new angle per copy.
    RecordingPage page(11906, 16838);
    LatticeNodes<int16_t> nodes;
    Orientation orientation;
    RandomSequence angled, angledMirror;
    printSheet(page, {50, 50, 0, 0, 0}, nodes, angled, &orientation, [] {});
    // With an angle amplitude of zero the random part vanishes and the base angle is left.
    EXPECT_EQ(orientation.angle, 3.14f);
    for (int i = 0; i < 3 * 816; ++i)
        angledMirror.nextRandom();
    EXPECT_EQ(angled.nextRandom(), angledMirror.nextRandom());
}

TEST(PagePass, FullWidthJitterAtTenTimesTheAmplitude) {
    RecordingPage page(11906, 16838);
    LatticeNodes<float> nodes;
    RandomSequence random;
    double low = 1e9, high = -1e9;
    int fractional = 0;
    printSheet(page, {10, 10, 200, 0, 0}, nodes, random, nullptr, [&] {
        const double offset = static_cast<double>(nodes.cellX) - nodes.gridX;
        low = std::min(low, offset);
        high = std::max(high, offset);
        // Adds one for a centre with a fraction, which float nodes must keep; the pass has 120 *
        // 169 = 20280 copies.
        fractional += nodes.cellX != std::floor(nodes.cellX);
        EXPECT_EQ(nodes.cellY, nodes.gridY);
    });
    // The offset is (1 - 2r) * 2000 with r from 0 up to but not including 1, so 2000 can occur and
    // -2000 cannot.
    EXPECT_GT(low, -2000);
    EXPECT_LE(high, 2000);
    EXPECT_LT(low, -1990);
    EXPECT_GT(high, 1990);
    EXPECT_GT(fractional, 10000);

    // Two jobs in a row give different arrangements.
    RandomSequence twice;
    std::vector<float> first, second;
    RecordingPage one(11906, 16838), two(11906, 16838);
    // Both jobs draw from one sequence, so the second goes on where the first stopped. It also
    // gets the used nodes, and must start them afresh to reach the same count.
    printSheet(one, {50, 50, 20, 20, 0}, nodes, twice, nullptr, [&] { first.push_back(nodes.cellX); });
    printSheet(two, {50, 50, 20, 20, 0}, nodes, twice, nullptr, [&] { second.push_back(nodes.cellX); });
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
}

TEST(PagePass, UnusablePagesFailBeforeAnythingIsDrawn) {
    for (auto [width, height] : {std::pair{0, 16838}, {11906, 0}, {-5, 100}}) {
        RecordingPage page(width, height);
        LatticeNodes<int16_t> nodes;
        RandomSequence random;
        EXPECT_THROW(printSheet(page, {}, nodes, random, nullptr, [] {}), PrinterError);
        EXPECT_TRUE(page.circles.empty());
        EXPECT_EQ(page.endDocCalls, 0);
    }
    // A page so large that its bounds leave 16 bits; and one whose last step does.
    for (int32_t width : {70000, 65000}) {
        // Width 70000 puts the left bound at -35000, outside 16 bits. At 65000 the bounds of
        // -32500 and 32500 fit, but with steps of 5000 the last node is exactly 32500 and the step
        // after it overflows.
        RecordingPage page(width, 16838);
        LatticeNodes<int16_t> nodes;
        RandomSequence random;
        EXPECT_THROW(printSheet(page, {500, 500, 0, 0, 0}, nodes, random, nullptr, [] {}), OverflowError) << width;
        EXPECT_EQ(page.endDocCalls, 0);
    }
}

// The count beforehand agrees with the pass on every width up to the 16-bit
// edge: the same copies, or an overflow in both. Near the edge the pass's
// step past its last node is what overflows.
TEST(PagePass, CopyCountAgreesWithThePassUpToTheSixteenBitEdge) {
    const LatticeParams params{50, 50, 0, 0, 0};
    int counted = 0, overflowed = 0;
    // Steps of 7 give odd and even widths, so bounds ending in a half are tried too.
    for (int32_t width = 62000; width <= 66000; width += 7) {
        RecordingPage page(width, 1000);
        LatticeNodes<int16_t> nodes;
        RandomSequence random;
        int drawn = 0;
        bool passOverflowed = false;
        try {
            printSheet(page, params, nodes, random, nullptr, [&] { ++drawn; });
        } catch (const OverflowError&) {
            passOverflowed = true;
        }
        if (passOverflowed) {
            ++overflowed;
            EXPECT_THROW(pageCopies(static_cast<float>(width), 1000.0f, params), OverflowError) << width;
        } else {
            ++counted;
            EXPECT_EQ(pageCopies(static_cast<float>(width), 1000.0f, params), drawn) << width;
        }
    }
    // Guards against a range of widths that reaches only one of the two outcomes.
    EXPECT_GT(counted, 0);
    EXPECT_GT(overflowed, 0);
    // Worked out by hand: 64998 has nodes -32499 ... 32001 (130 of them), and
    // 32001 + 500 fits; 65000 has its last node at 32500, and 32500 + 500 does not.
    EXPECT_EQ(pageCopies(64998.0f, 1000.0f, params), 130 * 3);
    EXPECT_THROW(pageCopies(65000.0f, 1000.0f, params), OverflowError);
}

TEST(PageReadouts, WidthAndUnitLength) {
    EXPECT_EQ(pageWidthReadout(11906), "11906");
    for (int32_t width : {11906, 11904, 11900})
        EXPECT_EQ(unitLengthReadout(width), "0.017") << width;
    // The expected texts are 200 / width to three decimals: 200 / 11906 = 0.0168 gives 0.017, and
    // 200 / 12240 = 0.0163 gives 0.016.
    EXPECT_EQ(unitLengthReadout(12240), "0.016");
    EXPECT_THROW(unitLengthReadout(0), PrinterError);
    setDecimalSeparator(",");
    EXPECT_EQ(unitLengthReadout(11906), "0,017");
    setDecimalSeparator(".");
}

// Known centres on a page whose nodes fall exactly on both bounds: W = 1000
// and H = 1200 with a pitch of 50 and 60 give columns -500, 0, 500 and rows
// -600, 0, 600. The offsets are ten times the amplitudes, stx = 3 and sty = 7
// (30 and 70 sheet units), taken x first, then y, then the angle.
TEST(PagePass, KnownCentresOnNodesExactlyOnTheBounds) {
    const LatticeParams params{50, 60, 3, 7, 1};
    struct Case {
        const char* name;
        bool turned;
        std::vector<float> values;
        double offsetX, offsetY;  // (1 - 2 r1) 30, (1 - 2 r2) 70
        float angle;              // (1 - 2 r3) 1 + 3.14
    };
    for (const Case& c : std::vector<Case>{{"two values per copy", false, {0.1f, 0.7f}, 24, -28, 0},
                                           {"three values per copy", true, {0.1f, 0.7f, 0.25f}, 24, -28, 3.64f}}) {
        RecordingPage page(1000, 1200);
        // The script has values for one copy and is used again for the next, so a pass taking one
        // too many or too few would give later copies the wrong offsets.
        kit::testing::ScriptedRandom random(c.values);
        LatticeNodes<int16_t> nodes;
        Orientation orientation;
        std::vector<std::pair<int, int>> centres;
        printSheet(page, params, nodes, random, c.turned ? &orientation : nullptr, [&] {
            centres.push_back({nodes.cellX, nodes.cellY});
            if (c.turned) {
                EXPECT_FLOAT_EQ(orientation.angle, c.angle) << c.name;
            }
        });
        std::vector<std::pair<int, int>> expected;
        // Columns are the outer loop: the comparison fixes the order of the copies as well as
        // their places.
        for (int x : {-500, 0, 500})
            for (int y : {-600, 0, 600})
                expected.push_back({x + int(c.offsetX), y + int(c.offsetY)});
        EXPECT_EQ(centres, expected) << c.name;
        EXPECT_EQ(random.taken(), 9 * c.values.size()) << c.name;
    }
}
