/*
 * Checks the nodes a lattice pass visits, the random values it takes, the centres and angles it
 * produces and the counters it leaves behind, and then the slider settings and the redraw built
 * around it. The run helper gathers the centres handed to the draw callback. Counters, random
 * source and orientation belong to the caller and keep their state from pass to pass, which
 * several tests rely on. Where exact results matter, a scripted list of values replaces the random
 * sequence.
 */
#include "kit/core/lattice.h"
#include "kit/tests/scripted_random.h"
#include "testing/recording_surface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

using namespace kit;

namespace {

// The last field asks for a new angle at each copy. A node costs no random values in the regular
// row, two in the jittered rows (x, then y) and three in the angle row.
constexpr TriggerRow kRegular{LatticeTrigger::Command2Click, CopyCentre::Node, false};
constexpr TriggerRow kHalf{LatticeTrigger::HScroll7Change, CopyCentre::HalfWidthJitter, false};
constexpr TriggerRow kFull{LatticeTrigger::HScroll8Change, CopyCentre::FullWidthJitter, false};
constexpr TriggerRow kAngle{LatticeTrigger::HScroll9Change, CopyCentre::FullWidthJitter, true};

struct Copy {
    float x, y;
};

// Returns the centres in drawing order, as floats even when the nodes store 16-bit integers. Empty
// params give the default pitch of 50, which means 10 x 10 nodes from -230 to 220.
template <class CentreT>
std::vector<Copy> run(const TriggerRow& row, LatticeParams params, LatticeNodes<CentreT>& nodes, RandomSequence& random,
                      Orientation* orientation = nullptr, RegularCounter counter = RegularCounter::CopyCentre) {
    std::vector<Copy> copies;
    latticePass(row, counter, params, nodes, random, orientation, [&](float x, float y) { copies.push_back({x, y}); });
    return copies;
}

// How far along its sequence a random source is, compared with a fresh one.
int valuesTaken(RandomSequence used) {
    RandomSequence fresh;
    const float next = used.nextRandom();
    for (int i = 0; i < 100000; ++i)
        if (fresh.nextRandom() == next)
            return i;
    return -1;
}

}  // namespace

TEST(LatticePass, NodesRunColumnByColumnUpToAndIncluding230) {
    struct Case {
        int16_t pitch;
        int perRow;
        int16_t last;
    };
    // The last node is the largest -230 + k * pitch that does not pass 230. Pitch 10 gives 47
    // nodes a row and lands on 230; pitch 50 stops at 220, as 270 is too far; 460 just reaches 230
    // with its second node; 500 leaves the first node alone.
    for (Case c : {Case{10, 47, 230}, {50, 10, 220}, {460, 2, 230}, {500, 1, -230}}) {
        LatticeNodes<int16_t> nodes;
        RandomSequence random;
        const auto copies = run(kRegular, {c.pitch, c.pitch, 0, 0, 0}, nodes, random);
        ASSERT_EQ(copies.size(), static_cast<size_t>(c.perRow * c.perRow)) << c.pitch;
        EXPECT_EQ(copies.front().x, -230);
        EXPECT_EQ(copies.front().y, -230);
        if (c.perRow > 1) {  // the inner loop runs down a column
            EXPECT_EQ(copies[1].x, -230);
            EXPECT_EQ(copies[1].y, -230 + c.pitch);
        }
        EXPECT_EQ(copies.back().x, c.last);
        EXPECT_EQ(copies.back().y, c.last);
        EXPECT_EQ(valuesTaken(random), 0) << "a regular pass takes no random values";
    }
}

TEST(LatticePass, RegularPassLeavesItsCountersPastTheLastNode) {
    // The fields are the grid pair, then the cell pair. With the CopyCentre counter the cells run
    // the loop and stop at the first value past 230, which is 220 + 50 = 270, while the 7 and 8 in
    // the grid pair must stay untouched.
    LatticeNodes<int16_t> counted{7, 8, 0, 0};
    RandomSequence random;
    run(kRegular, {}, counted, random);
    EXPECT_EQ(counted.cellX, 270);
    EXPECT_EQ(counted.cellY, 270);
    EXPECT_EQ(counted.gridX, 7);
    EXPECT_EQ(counted.gridY, 8);

    // With the Node counter the roles swap: the grid pair runs to 270 and the cells keep their 1.5
    // and 2.5. The random source can be shared because a regular pass takes nothing from it.
    LatticeNodes<float> byNode{0, 0, 1.5f, 2.5f};
    const auto copies = run(kRegular, {}, byNode, random, nullptr, RegularCounter::Node);
    EXPECT_EQ(copies.back().x, 220);
    EXPECT_EQ(byNode.gridX, 270);
    EXPECT_EQ(byNode.gridY, 270);
    EXPECT_EQ(byNode.cellX, 1.5f);
    EXPECT_EQ(byNode.cellY, 2.5f);
}

TEST(LatticePass, JitteredPassTakesTwoValuesPerNodeEvenWithoutAmplitude) {
    LatticeNodes<int16_t> nodes;
    RandomSequence random;
    const auto copies = run(kFull, {}, nodes, random);
    for (const Copy& copy : copies) {
        EXPECT_EQ(std::fmod(copy.x + 230, 50.0f), 0);
        EXPECT_EQ(std::fmod(copy.y + 230, 50.0f), 0);
    }
    // Two values for each of the 100 nodes, although the amplitudes are zero. Skipping them would
    // shift the random values of whatever is drawn afterwards.
    EXPECT_EQ(valuesTaken(random), 200);
    EXPECT_EQ(nodes.gridX, 270);
    EXPECT_EQ(nodes.gridY, 270);
    // In a jittered pass the grid pair runs the loop, so the cells hold the last centre, 220, and
    // not a value past the end.
    EXPECT_EQ(nodes.cellX, 220);
    EXPECT_EQ(nodes.cellY, 220);

    Orientation orientation;
    RandomSequence angled;
    run(kAngle, {}, nodes, angled, &orientation);
    EXPECT_EQ(valuesTaken(angled), 300);
    // Without amplitude the angle is 3.14 and not pi, so the cosine is not quite -1 and the sine
    // not quite 0. A more exact constant would break the checks below.
    EXPECT_EQ(orientation.angle, 3.14f);
    EXPECT_EQ(orientation.cosA, static_cast<float>(std::cos(static_cast<double>(3.14f))));
    EXPECT_NE(orientation.cosA, -1.0f);
    EXPECT_NE(orientation.sinA, 0.0f);
}

TEST(LatticePass, OffsetsStayWithinTheirJitterForm) {
    // Offsets before rounding, taken from the same random values the pass uses.
    RandomSequence random;
    // Started far outside the possible range, so that the first offset replaces them.
    double lowHalf = 1e9, highHalf = -1e9, lowFull = 1e9, highFull = -1e9;
    for (int i = 0; i < 200000; ++i) {
        const float r = random.nextRandom();
        const double half = jitterOffset(CopyCentre::HalfWidthJitter, r, 20);
        const double full = jitterOffset(CopyCentre::FullWidthJitter, r, 20);
        // The forms are (r - 0.5) * 20 and (1 - 2r) * 20: r = 0.25 gives -5 and 10. The sign is
        // opposite and the full form is twice as wide.
        EXPECT_DOUBLE_EQ(half, -0.5 * full);
        lowHalf = std::min(lowHalf, half), highHalf = std::max(highHalf, half);
        lowFull = std::min(lowFull, full), highFull = std::max(highFull, full);
    }
    // Since r can be 0 but not 1, the half form includes its lower end and the full form its upper
    // end. That is why the strict and the inclusive comparisons are mirrored.
    EXPECT_GE(lowHalf, -10);
    EXPECT_LT(highHalf, 10);
    EXPECT_GT(lowFull, -20);
    EXPECT_LE(highFull, 20);
    EXPECT_LT(lowHalf, -9.99);
    EXPECT_GT(highFull, 19.99);
    EXPECT_EQ(jitterOffset(CopyCentre::HalfWidthJitter, 0.0f, 20), -10);
    EXPECT_EQ(jitterOffset(CopyCentre::FullWidthJitter, 0.0f, 20), 20);

    // And the pass stores node + offset.
    LatticeNodes<int16_t> nodes;
    // Both start from the same state, so the mirror yields the values that the pass took.
    RandomSequence passRandom, mirror;
    const auto copies = run(kHalf, {50, 50, 20, 20, 0}, nodes, passRandom);
    for (const Copy& copy : copies) {
        // Offsets stay within 10 of the node, so adding 240 puts each copy between 0 and 20 above
        // a multiple of 50. A copy at -187 gives 53 / 50, floored to 1, and so the node -180.
        const double x = -230 + 50 * std::floor((copy.x + 240) / 50);  // the node of this copy
        const float rx = mirror.nextRandom();
        // The y value is drawn and dropped, to keep the mirror in step with the two values per
        // node.
        mirror.nextRandom();
        EXPECT_EQ(copy.x, roundToInt16(x + jitterOffset(CopyCentre::HalfWidthJitter, rx, 20)));
    }
}

TEST(LatticePass, CentresRoundHalvesToEvenOrStayReal) {
    EXPECT_EQ(storeCentre<int16_t>(12.5), 12);
    EXPECT_EQ(storeCentre<int16_t>(13.5), 14);
    EXPECT_EQ(storeCentre<float>(12.5), 12.5f);

    LatticeNodes<float> real;
    RandomSequence random;
    const auto copies = run(kFull, {50, 50, 7, 7, 0}, real, random);
    // With an amplitude of 7 nearly all of the 100 x centres fall between whole numbers; had they
    // been rounded, the count would be 0.
    int fractional = 0;
    for (const Copy& copy : copies)
        fractional += copy.x != std::floor(copy.x);
    EXPECT_GT(fractional, 90);
}

TEST(LatticePass, AnglesSpreadAround314) {
    LatticeNodes<int16_t> nodes;
    RandomSequence random;
    Orientation orientation;
    std::set<float> angles;
    // Pitch 10 gives 47 * 47 = 2209 nodes, enough for more than 2000 different angles. An
    // amplitude of 3.14 around 3.14 spreads them from just above 0 up to 6.28.
    latticePass(kAngle, RegularCounter::CopyCentre, {10, 10, 0, 0, 3.14f}, nodes, random, &orientation,
                [&](float, float) {
                    // Reads the shared orientation from inside the callback, so the pass has to
                    // set the angle, sine and cosine before it draws each copy.
                    angles.insert(orientation.angle);
                    EXPECT_GT(orientation.angle, 0.0f);
                    EXPECT_LE(orientation.angle, 6.28f);
                    EXPECT_EQ(orientation.sinA, static_cast<float>(std::sin(static_cast<double>(orientation.angle))));
                });
    EXPECT_GT(angles.size(), 2000u);
    EXPECT_LT(*angles.begin(), 0.01f);
    EXPECT_GT(*angles.rbegin(), 6.27f);

    // A later pass without a new angle keeps the last copy's orientation.
    const Orientation last = orientation;
    run(kHalf, {}, nodes, random, &orientation);
    EXPECT_EQ(orientation.angle, last.angle);
}

TEST(LatticeParameters, SlidersSetTheirParameterAndReadOut) {
    LatticeParams params;
    // The pitch sliders store their value as it is and show ten times as much: 10 reads "100".
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll7Change, 10), "100");
    EXPECT_EQ(params.dx, 10);
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll8Change, 500), "5000");
    EXPECT_EQ(params.dy, 500);
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll9Change, 200), "2000");
    EXPECT_EQ(params.stx, 200);
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll10Change, 0), "0");
    // This slider counts in hundredths, so 157 is stored and shown as 1.57, and 1 keeps its
    // leading zero as "0.01".
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll11Change, 157), "1.57");
    EXPECT_EQ(params.da, 1.57f);
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll11Change, 314), "3.14");
    EXPECT_EQ(setLatticeParameter(params, LatticeTrigger::HScroll11Change, 1), "0.01");
}

TEST(Lattice, RedrawRunsPreludeThenClearsThenPasses) {
    // Rows for two triggers only. HScroll11Change has none, which is why the last redraw has to
    // throw.
    static constexpr std::array<TriggerRow, 2> rows{kRegular, kHalf};
    Lattice<int16_t> lattice({rows, RegularCounter::CopyCentre});
    // A canvas that draws nothing. It logs the clearing, and the two callbacks add their own
    // entries to the same log, so one list shows the order of all three steps.
    struct Probe : Canvas {
        Probe() : Canvas(kFillSolid, kBlack) {}
        std::vector<std::string> log;
        void Cls() override { log.push_back("Cls"); }
        void Line(float, float, float, float, std::optional<Rgb>) override {}
        void paintEllipse(double, double, double, double) override {}
    } canvas;
    RandomSequence random;
    int copies = 0;
    lattice.redraw(
        LatticeTrigger::Command2Click, canvas, random, nullptr, [&] { canvas.log.push_back("prelude"); },
        [&](float, float) {
            // Only the first copy is logged, while the counter goes on to 100.
            if (copies++ == 0)
                canvas.log.push_back("copy");
        });
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"prelude", "Cls", "copy"}));
    EXPECT_EQ(copies, 100);
    EXPECT_THROW(lattice.redraw(
                     LatticeTrigger::HScroll11Change, canvas, random, nullptr, [] {}, [](float, float) {}),
                 std::logic_error);
}

// Known centres and angles, worked out by hand from the pass's rules: the
// values are taken in the order x, y, angle, x with stx and y with sty, with
// different amplitudes so that a swap shows. Nodes (-230, -230) and (230, -230).
TEST(LatticePass, KnownCentresFromAScriptedSequence) {
    // Hides the Copy declared above within this test: the centres are 16-bit here and the angle is
    // recorded too.
    struct Copy {
        int16_t x, y;
        float angle;
    };
    struct Case {
        const char* row;
        TriggerRow trigger;
        std::vector<float> values;
        Copy first, second;
    };
    // A pitch of 460 across gives the columns -230 and 230, and 500 down gives a single row, hence
    // two nodes. In the angle pass the first x is -230 + 0.8 * 20 = -214, the first y is -230 -
    // 0.4 * 8 = -233.2, rounded to -233, and the first angle is 0.5 + 3.14 = 3.64.
    const LatticeParams params{460, 500, 20, 8, 1};
    for (const Case& c : std::vector<Case>{
             // x = node + (1 - 2 r1) 20, y = node + (1 - 2 r2) 8, angle = (1 - 2 r3) + 3.14
             {"angle pass",
              {LatticeTrigger::HScroll9Change, CopyCentre::FullWidthJitter, true},
              {0.1f, 0.7f, 0.25f, 0.9f, 0.4f, 0.6f},
              {-214, -233, 3.64f},
              {214, -228, 2.94f}},
             // x = node + (r1 - 0.5) 20, y = node + (r2 - 0.5) 8
             {"half-width pass",
              {LatticeTrigger::HScroll7Change, CopyCentre::HalfWidthJitter, false},
              {0.1f, 0.7f, 0.9f, 0.4f},
              {-238, -228, 0},
              {238, -231, 0}},
             {"full-width pass",
              {LatticeTrigger::HScroll8Change, CopyCentre::FullWidthJitter, false},
              {0.1f, 0.7f, 0.9f, 0.4f},
              {-214, -233, 0},
              {214, -228, 0}},
         }) {
        kit::testing::ScriptedRandom random(c.values);
        LatticeNodes<int16_t> nodes;
        Orientation orientation;
        std::vector<Copy> copies;
        // The stored centre and angle are read during the callback, as the next node overwrites
        // them.
        latticePass(c.trigger, RegularCounter::CopyCentre, params, nodes, random, &orientation, [&](float, float) {
            copies.push_back({nodes.cellX, nodes.cellY, orientation.angle});
        });
        ASSERT_EQ(copies.size(), 2u) << c.row;
        EXPECT_EQ(random.taken(), c.values.size()) << c.row;
        for (size_t i : {size_t{0}, size_t{1}}) {
            const Copy& expected = i == 0 ? c.first : c.second;
            EXPECT_EQ(copies[i].x, expected.x) << c.row << " copy " << i;
            EXPECT_EQ(copies[i].y, expected.y) << c.row << " copy " << i;
            if (c.trigger.newAngle) {
                EXPECT_FLOAT_EQ(copies[i].angle, expected.angle) << c.row << " copy " << i;
            }
        }
    }
}

// A centre beyond the 16-bit range stops the pass at its node with the
// platform's overflow error: the copies before it are drawn, and the random
// sequence, the turn and the node counters stand where that node left them.
TEST(LatticePass, AnOverflowingCentreStopsThePassAtItsNode) {
    // Three values a node; the fifth node's x value turns a jitter of 40000 fully right.
    std::vector<float> values(12, 0.5f);
    // Values of 0.5 mean no offset, so the first four copies sit on their nodes. A value of 0 then
    // gives the full 40000, and -230 + 40000 = 39770 is beyond 32767.
    values.insert(values.end(), {0.0f, 0.5f, 0.75f});
    kit::testing::ScriptedRandom random(values);
    LatticeNodes<int16_t> nodes;
    Orientation orientation;
    int copies = 0;
    EXPECT_THROW(latticePass(kAngle, RegularCounter::CopyCentre, {10, 10, 40000, 0, 2}, nodes, random, &orientation,
                             [&](float, float) { ++copies; }),
                 OverflowError);
    EXPECT_EQ(copies, 4);
    // Four nodes of three values and the three of the failing node: its y and angle values are
    // taken before its centre is stored.
    EXPECT_EQ(random.taken(), 15u);
    EXPECT_EQ(nodes.gridX, -230);
    // The fifth node of the first column, -230 + 4 * 10.
    EXPECT_EQ(nodes.gridY, -190);
    // The fifth node's turn, (1 - 2 * 0.75) * 2 + 3.14.
    EXPECT_EQ(orientation.angle, 2.14f);
}
