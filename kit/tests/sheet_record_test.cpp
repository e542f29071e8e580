#include "kit/core/sheet_record.h"
#include "kit/tests/scripted_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <numbers>
#include <sstream>

using namespace kit;

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

// A4 upright with the margins of a common office driver: 18 pt left, 36 pt
// top, 559 x 770 pt printable.
PdfPageGeometry officeA4() { return {595.276, 841.89, 18, 36, 559, 770}; }

// One disk of `radius` units per copy.
SheetRecord recordDisks(PdfSheetPage& page, const PdfPageGeometry& geometry, LatticeParams params, float radius) {
    RandomSequence random;
    LatticeNodes<int16_t> nodes;
    return printRecordedSheet(page, geometry, params, nodes, random, nullptr,
                              [&](PrinterPage& surface) { surface.Circle(nodes.cellX, nodes.cellY, radius); });
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// Copies on the nodes of an office A4 page: the first column stands on the
// left edge of the printable area and the first row on its top edge, so
// those copies are cut; the last column (5547 + 100 <= 5953) and the last row
// (8081 + 100 <= 8419) stay inside.
TEST(SheetRecord, PlacesEveryCopyOnThePaperAndTellsWholeFromCut) {
    const PdfPageGeometry a4 = officeA4();
    PdfSheetPage page(11906, 16838, a4, "test");
    const SheetRecord record = recordDisks(page, a4, {50, 50, 0, 0, 0}, 100);
    ASSERT_EQ(record.copies.size(), 816u);
    EXPECT_EQ(record.count(Placement::Whole), 816 - (34 + 24 - 1));
    EXPECT_EQ(record.count(Placement::Cut), 34 + 24 - 1);
    EXPECT_EQ(record.count(Placement::Off), 0);

    const double across = 559.0 / 11906 * kMmPerPoint, down = 770.0 / 16838 * kMmPerPoint;
    EXPECT_NEAR(record.unitAcross, across, 1e-12);
    EXPECT_NEAR(record.unitDown, down, 1e-12);
    struct Case {
        size_t index;
        double x, y;
        bool whole;
    };
    for (Case c : {Case{0, 18 * kMmPerPoint, 36 * kMmPerPoint, false},
                   {1, 18 * kMmPerPoint, 36 * kMmPerPoint + 500 * down, false},
                   {34, 18 * kMmPerPoint + 500 * across, 36 * kMmPerPoint, false},
                   {35, 18 * kMmPerPoint + 500 * across, 36 * kMmPerPoint + 500 * down, true},
                   {815, 18 * kMmPerPoint + 11500 * across, 36 * kMmPerPoint + 16500 * down, true}}) {
        const CopyPlace& copy = record.copies[c.index];
        EXPECT_NEAR(copy.x, c.x, 1e-9) << c.index;
        EXPECT_NEAR(copy.y, c.y, 1e-9) << c.index;
        EXPECT_EQ(copy.placement, c.whole ? Placement::Whole : Placement::Cut) << c.index;
        // A disk is round on paper: 200 units across, whatever the units down.
        EXPECT_NEAR(copy.width, 200 * across, 1e-9);
        EXPECT_NEAR(copy.height, 200 * across, 1e-9);
        EXPECT_EQ(copy.angle, 0);
    }
}

// Recording must not change the sheet: the same document, and the random
// sequence left where a press leaves it.
TEST(SheetRecord, RecordingPrintsThePageThatAPressPrints) {
    const PdfPageGeometry a4 = officeA4();
    const LatticeParams params{70, 40, 35, 20, 0.5f};
    PdfSheetPage pressed(11906, 16838, a4, "test"), recorded(11906, 16838, a4, "test");
    RandomSequence pressRandom, recordRandom;
    LatticeNodes<int16_t> pressNodes, recordNodes;
    Orientation pressTurn, recordTurn;
    printSheet(pressed, params, pressNodes, pressRandom, &pressTurn, [&] {
        pressed.Circle(static_cast<float>(pressNodes.cellX) + 100.0f * pressTurn.cosA, pressNodes.cellY, 60);
    });
    const SheetRecord record =
        printRecordedSheet(recorded, a4, params, recordNodes, recordRandom, &recordTurn, [&](PrinterPage& surface) {
            surface.Circle(static_cast<float>(recordNodes.cellX) + 100.0f * recordTurn.cosA, recordNodes.cellY, 60);
        });
    EXPECT_EQ(recorded.document(), pressed.document());
    EXPECT_EQ(recordRandom.nextRandom(), pressRandom.nextRandom());
    EXPECT_EQ(record.copies.size(), static_cast<size_t>(pageCopies(11906, 16838, params)));
}

// On paper y runs downwards: the program's angle a turns a copy clockwise as
// printed, so its counter-clockwise angle is -a, taken into 0 ... 360.
TEST(SheetRecord, AnglesAreCounterClockwiseAsPrinted) {
    const PdfPageGeometry square{720, 720, 0, 0, 720, 720};
    PdfSheetPage page(14400, 14400, square, "test");
    kit::testing::ScriptedRandom scripted({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f});
    LatticeNodes<int16_t> nodes;
    Orientation turn;
    const SheetRecord record =
        printRecordedSheet(page, square, {500, 500, 0, 0, 1.0f}, nodes, scripted, &turn,
                           [&](PrinterPage& surface) { surface.Circle(nodes.cellX, nodes.cellY, 10); });
    ASSERT_GE(record.copies.size(), 3u);
    const double degree = 180 / std::numbers::pi;
    for (auto [index, radians] : {std::pair{0, 3.14}, {1, 4.14}, {2, 2.14}})
        EXPECT_NEAR(record.copies[static_cast<size_t>(index)].angle, 360 - radians * degree, 1e-4) << index;
}

// A copy is off when none of its figures reaches into the printable area,
// though its outer extent may: on a square page of 14400 units, printable
// from -7200 to 7200 both ways, disks of radius 100.
TEST(SheetRecord, TellsCutCopiesFromCopiesOffThePrintableArea) {
    const PdfPageGeometry square{720, 720, 72, 72, 576, 576};
    PdfSheetPage page(14400, 14400, square, "test");
    setUpPage(page);
    CopyRecorder recorder(page, square);
    struct Case {
        double cx, cy;
        std::vector<std::pair<float, float>> disks;  // offsets from the centre
        Placement placement;
    };
    const std::vector<Case> cases{
        {0, 0, {{0, 0}}, Placement::Whole},
        {-7100, 7100, {{0, 0}}, Placement::Whole},               // touches two edges from inside
        {-7250, 0, {{0, 0}}, Placement::Cut},                    // half of it beyond the left edge
        {0, 7299, {{0, 0}}, Placement::Cut},                     // one unit of it above the bottom edge
        {-7350, 0, {{0, 0}}, Placement::Off},                    // wholly beyond the left edge
        {7200, -7301, {{0, 0}}, Placement::Off},                 // beyond the top, on the right edge's line
        {-7170, -7170, {{-150, 0}, {0, -150}}, Placement::Off},  // its extent takes in the corner, no disk does
        {-7170, -7170, {{-150, 0}, {0, -150}, {0, 0}}, Placement::Cut},
    };
    for (const Case& c : cases)
        recorder.record(c.cx, c.cy, nullptr, [&](PrinterPage& surface) {
            for (const auto& [x, y] : c.disks)
                surface.Circle(static_cast<float>(c.cx) + x, static_cast<float>(c.cy) + y, 100);
        });
    const SheetRecord record = recorder.sheet({}, false);
    ASSERT_EQ(record.copies.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(placementName(record.copies[i].placement), std::string(placementName(cases[i].placement)))
            << "case " << i;
    SheetRecord counted = record;
    EXPECT_EQ(counted.onPaper(), 5);
    EXPECT_EQ(copiesOnPaper(counted), "5 copies, 2 whole");
}

// The table for tools: one header row with units, a point in every number
// under a locale with a decimal comma, nothing else.
TEST(SheetRecord, CsvIsOneTableWithAPointUnderAnyLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    std::locale::global(std::locale("de_DE.UTF-8"));

    const PdfPageGeometry a4 = officeA4();
    PdfSheetPage page(11906, 16838, a4, "test");
    SheetRecord record = recordDisks(page, a4, {500, 500, 2.5f, 0, 0}, 100);
    const std::vector<std::string> lines = linesOf(sheetCsv(record));
    const std::string json = sheetJson(record);

    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_EQ(lines.size(), 1u + 12);
    EXPECT_EQ(lines[0], "index,x_mm,y_mm,angle_deg,width_mm,height_mm,placement");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream row(lines[i]);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        EXPECT_EQ(fields[0], std::to_string(i));
        for (size_t f = 1; f <= 5; ++f)
            EXPECT_NE(fields[f].find('.'), std::string::npos) << lines[i];
        EXPECT_TRUE(fields[6] == "whole" || fields[6] == "cut") << lines[i];
    }
    EXPECT_NE(json.find("\"stx\": 2.5,"), std::string::npos) << json;
    // The paper's width reads back as the value used: 595.276 pt in millimetres.
    const size_t width = json.find("\"width_mm\": ");
    ASSERT_NE(width, std::string::npos) << json;
    EXPECT_EQ(std::strtod(json.c_str() + width + 12, nullptr), 595.276 * kMmPerPoint);
}

// Every number of the JSON reads back as the value used, in the fewest
// digits; outside names cannot break out of their strings or lines.
TEST(SheetRecord, JsonNumbersReadBackAndNamesStayInTheirStrings) {
    SheetRecord record;
    record.program = "Anulet";
    record.version = "1.0.0";
    record.date = "2027-01-01T12:00:00Z";
    record.seed = 18446744073709551615ull;
    record.paper = "A4";
    record.queue = "Office \"2\"\n\\x";
    record.jobId = 17;
    record.geometry = officeA4();
    record.unitAcross = 0.1;
    record.unitDown = 1.0 / 3;
    record.settings = {{"r_in/r_out", "0,62"}};
    record.object = {{{"r_out", 60.000004f}, {"ellipse_b_over_a", 0.3f, false}}, {}};
    const std::string json = sheetJson(record);
    for (const std::string expected :
         {"\"seed\": 18446744073709551615,", "\"queue\": \"Office \\\"2\\\"\\u000a\\\\x\",", "\"job\": 17\n",
          "\"r_in/r_out\": \"0,62\"", "\"down_mm\": 0.3333333333333333\n", "\"date\": \"2027-01-01T12:00:00Z\",",
          // 60.000004 as a float, in millimetres at 0.1 mm per unit, as a double
          "\"r_out_mm\": 6.000000381469727,", "\"ellipse_b_over_a\": 0.30000001192092896\n"})
        EXPECT_NE(json.find(expected), std::string::npos) << expected << " in\n" << json;
    // The queue's line break stays escaped: the member is one line.
    EXPECT_EQ(json.find("\n\\x"), std::string::npos);
}

TEST(SheetRecord, DatesAreIsoAndPdf) {
    ::setenv("SOURCE_DATE_EPOCH", "1798761600", 1);
    EXPECT_EQ(sheetDate(), "2027-01-01T00:00:00Z");
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(sheetDate().size(), 20u);
    EXPECT_EQ(pdfDate("2027-01-01T15:10:12Z"), "D:20270101151012Z");
}
