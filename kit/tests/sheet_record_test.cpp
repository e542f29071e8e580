#include "kit/core/sheet_record.h"
#include "kit/tests/scripted_random.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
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
    EXPECT_EQ(record.wholeCopies(), 816 - (34 + 24 - 1));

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
        EXPECT_EQ(copy.whole, c.whole) << c.index;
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

// A CSV for tools: a point in every number under a locale with a decimal comma.
TEST(SheetRecord, CsvNamesTheSheetAndWritesAPointUnderAnyLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    std::locale::global(std::locale("de_DE.UTF-8"));

    const PdfPageGeometry a4 = officeA4();
    PdfSheetPage page(11906, 16838, a4, "test");
    SheetRecord record = recordDisks(page, a4, {500, 500, 2.5f, 0, 0}, 100);
    record.program = "Anulet";
    record.version = "1.0.0";
    record.paper = "A4";
    record.object = {{"rOut", pointNumber(100)}, {"rIn", pointNumber(62.5f)}};
    record.queue = "Office";
    record.jobId = 17;
    const std::vector<std::string> lines = linesOf(sheetCsv(record));

    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());

    const std::vector<std::string> header{
        "# Anulet 1.0.0",
        "# paper: A4, 210.000 x 297.000 mm",
        std::string("# printable area (mm from the paper's top left corner): ") +
            "left 6.350, top 12.700, width 197.203, height 271.639",
        "# unit (mm per sheet unit): across 0.0165633, down 0.0161325",
        "# object: rOut=100 rIn=62.5",
        "# lattice (canvas units; the page has ten times the pitch and jitter): dx=500 dy=500 stx=2.5 sty=0",
        "# printed on: Office, job 17",
        "# copies: 12, whole 6, cut 6",
        "index,x_mm,y_mm,angle_deg,width_mm,height_mm,placement",
    };
    ASSERT_EQ(lines.size(), header.size() + 12);
    for (size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(lines[i], header[i]);
    for (size_t i = header.size(); i < lines.size(); ++i) {
        std::vector<std::string> fields;
        std::istringstream row(lines[i]);
        for (std::string field; std::getline(row, field, ',');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 7u) << lines[i];
        EXPECT_EQ(fields[0], std::to_string(i - header.size() + 1));
        for (size_t f = 1; f <= 5; ++f)
            EXPECT_NE(fields[f].find('.'), std::string::npos) << lines[i];
        EXPECT_TRUE(fields[6] == "whole" || fields[6] == "cut") << lines[i];
    }
}
