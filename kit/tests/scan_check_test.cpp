#include "kit/core/scan_check.h"
#include "kit/qt/scan_image.h"
#include "testing/scan_sheets.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

// Scans made from sheets printed with the programs' own objects by the kit's
// page writer and rendered by poppler, with errors of a known size applied
// in the test; the check must tell each error back.

using namespace kit;
using namespace kit::testing;

namespace {

constexpr int32_t kA4Width = 11906, kA4Height = 16838;

// The record as a tool reads the file the programs write, with each copy's
// ink centroid from its object's geometry.
std::vector<RecordedCopy> readBack(const PrintedSheet& sheet, bool withInk = true) {
    RecordTable table = readRecordTable(sheet.csv);
    EXPECT_EQ(table.error, "");
    EXPECT_EQ(table.copies.size(), sheet.record.copies.size());
    if (withInk)
        addInkOffsets(sheet.object, table.copies, table.unitAcross, table.unitDown);
    return table.copies;
}

// The whole copies whose outer extent the scan shows wholly, worked out from
// the error the test applies.
int copiesInside(const SheetRecord& record, const ScanError& error) {
    const double turn = error.turnDegrees * std::numbers::pi / 180, c = std::cos(turn), s = std::sin(turn);
    int inside = 0;
    for (const CopyPlace& copy : record.copies) {
        if (copy.placement != Placement::Whole)
            continue;
        bool all = true;
        for (double dx : {-copy.width / 2, copy.width / 2})
            for (double dy : {-copy.height / 2, copy.height / 2}) {
                const double x = (copy.x + dx) * error.scaleAcross, y = (copy.y + dy) * error.scaleDown;
                const double u = c * x + s * y + error.shiftRight, v = -s * x + c * y + error.shiftDown;
                all = all && u >= 0 && v >= 0 && u <= error.widthMm && v <= error.heightMm;
            }
        inside += all;
    }
    return inside;
}

struct ScanCase {
    const char* name;
    SheetObject object;
    ScanError error;
    // The part of the paper at the scan's top left corner before the turn and scales, mm.
    double fromX, fromY;
};

// The scan's shift that puts the paper's point (fromX, fromY) at the scan's corner.
ScanError placed(const ScanCase& c) {
    ScanError e = c.error;
    const double turn = e.turnDegrees * std::numbers::pi / 180;
    const double x = c.fromX * e.scaleAcross, y = c.fromY * e.scaleDown;
    e.shiftRight = -(std::cos(turn) * x + std::sin(turn) * y);
    e.shiftDown = -(-std::sin(turn) * x + std::cos(turn) * y);
    return e;
}

}  // namespace

// Each error of scale across and down, turn and shift is told back within
// 0.1 % and 0.03 degrees, the shift within 0.1 mm, and at least 95 % of the
// whole copies the scan shows are found: whole sheets and parts, at 150, 300
// 600 and 1200 dpi, on grey and uneven paper, with noise and blur, with Sacculo's
// turned grains, Ovitra's figures and Anulet's rings.
TEST(ScanCheck, TellsEachErrorOfAScanBack) {
    const ScanCase cases[] = {
        {"grains, whole A4 at 300 dpi, grey uneven paper, noise, blur",
         SheetObject::Pollen,
         {1.003, 0.9975, 2.5, 0, 0, 215, 300, 300, 235, 205, 35, 8, true},
         -4,
         -3},
        {"grains, a part at 600 dpi turned the other way, noise",
         SheetObject::Pollen,
         {0.9965, 1.0025, -4.6, 0, 0, 90, 110, 600, 240, 240, 20, 12, false},
         60,
         90},
        {"rings, a part at 300 dpi, blur",
         SheetObject::Ring,
         {1.002, 1.004, -1.2, 0, 0, 120, 150, 300, 230, 245, 10, 6, true},
         30,
         100},
        {"rings, a part at 150 dpi",
         SheetObject::Ring,
         {0.998, 1.0015, 3.3, 0, 0, 150, 140, 150, 250, 250, 0, 4, false},
         20,
         50},
        {"rings, a small part at 1200 dpi on paper darkening from left to right",
         SheetObject::Ring,
         {1.0025, 0.9985, -3.8, 0, 0, 40, 45, 1200, 250, 170, 60, 10, true},
         80,
         120},
        {"elliptic figures, a part at 600 dpi turned by 5 degrees, blur and noise",
         SheetObject::EllipticPollen,
         {1.0045, 1.001, 5.0, 0, 0, 80, 70, 600, 225, 240, 30, 10, true},
         100,
         180},
    };
    const ScratchFolder folder;
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        RandomSequence random;
        const PrintedSheet sheet = printTestSheet(c.object, officeA4(), kA4Width, kA4Height, random);
        const auto pdf = folder.write("sheet.pdf", sheet.document);
        const ScanError error = placed(c);
        const GreyScan scan = simulatedScan(pdf, sheet.geometry, error);
        const std::vector<RecordedCopy> record = readBack(sheet);
        const ScanCheck check = checkScan(scan, record, sheet.record.unitAcross, sheet.record.unitDown);
        ASSERT_TRUE(check.matches) << check.reason;
        EXPECT_NEAR(check.scaleAcross, error.scaleAcross, 0.001);
        EXPECT_NEAR(check.scaleDown, error.scaleDown, 0.001);
        EXPECT_NEAR(check.micronsPerUnitAcross, sheet.record.unitAcross * 1000 * error.scaleAcross,
                    sheet.record.unitAcross * 1000 * 0.001);
        EXPECT_NEAR(check.micronsPerUnitDown, sheet.record.unitDown * 1000 * error.scaleDown,
                    sheet.record.unitDown * 1000 * 0.001);
        EXPECT_NEAR(check.turnDegrees, error.turnDegrees, 0.03);
        EXPECT_NEAR(check.shiftRightMm, error.shiftRight, 0.1);
        EXPECT_NEAR(check.shiftDownMm, error.shiftDown, 0.1);
        const int inside = copiesInside(sheet.record, error);
        EXPECT_GE(check.copiesFound, 0.95 * inside);
        EXPECT_LE(check.copiesFound, check.copiesExpected);
        EXPECT_NEAR(check.copiesExpected, inside, 2 + 0.01 * inside);
        EXPECT_LT(check.largestResidualMm, 0.1);
        std::printf(
            "%s: scale %.5f %.5f, turn %.4f, shift %.3f %.3f (applied %.5f %.5f %.4f %.3f %.3f); "
            "%d of %d found (%d inside), %d unmatched; largest residual %.4f mm (copy %d), rms %.4f mm\n",
            c.name, check.scaleAcross, check.scaleDown, check.turnDegrees, check.shiftRightMm, check.shiftDownMm,
            error.scaleAcross, error.scaleDown, error.turnDegrees, error.shiftRight, error.shiftDown, check.copiesFound,
            check.copiesExpected, inside, check.copiesUnmatched, check.largestResidualMm, check.largestResidualCopy,
            check.rmsResidualMm);
    }
}

// A scan checked against the record of another arrangement of the same
// lattice (the next press) does not match, and says so without figures: for
// grains whose jitter moves them up to 1.3 mm, and for rings moved up to
// 0.5 mm, as far as a blob may lie from its copy.
TEST(ScanCheck, ARecordOfAnotherSheetDoesNotMatch) {
    const ScratchFolder folder;
    for (SheetObject object : {SheetObject::Pollen, SheetObject::Ring}) {
        SCOPED_TRACE(object == SheetObject::Pollen ? "grains" : "rings");
        RandomSequence random;
        const PrintedSheet scanned = printTestSheet(object, officeA4(), kA4Width, kA4Height, random);
        const PrintedSheet other = printTestSheet(object, officeA4(), kA4Width, kA4Height, random);
        const auto pdf = folder.write("sheet.pdf", scanned.document);
        const ScanError error = placed({"", object, {1.002, 0.999, 1.5, 0, 0, 180, 250, 300}, 10, 20});
        const GreyScan scan = simulatedScan(pdf, scanned.geometry, error);
        const ScanCheck own = checkScan(scan, readBack(scanned), scanned.record.unitAcross, scanned.record.unitDown);
        EXPECT_TRUE(own.matches) << own.reason;
        const ScanCheck check = checkScan(scan, readBack(other), other.record.unitAcross, other.record.unitDown);
        EXPECT_FALSE(check.matches);
        EXPECT_NE(check.reason.find("does not match"), std::string::npos) << check.reason;
        for (double figure : {check.scaleAcross, check.scaleDown, check.turnDegrees, check.shiftRightMm,
                              check.shiftDownMm, check.largestResidualMm, check.micronsPerUnitAcross})
            EXPECT_EQ(figure, 0);
        EXPECT_TRUE(check.copies.empty());
        std::printf("another sheet: %s\n", check.reason.c_str());

        // Nor does a scan of paper without ink.
        GreyScan blank = scan;
        std::fill(blank.pixels.begin(), blank.pixels.end(), uint8_t{230});
        const ScanCheck none = checkScan(blank, readBack(scanned), scanned.record.unitAcross, scanned.record.unitDown);
        EXPECT_FALSE(none.matches);
        EXPECT_NE(none.reason, "");
    }
}

// Sacculo's grain does not centre its ink on its centre: its side pairs push
// the ink's centroid across its axis, a different way for each turned copy.
// The record's centres with each copy's ink offset from the grain's geometry
// fit to a few micrometres. Without them the check finds the offset itself,
// the same in each copy's own frame, and tells the same scale and turn.
TEST(ScanCheck, TurnedGrainsFitOnTheirInkCentroids) {
    const ScratchFolder folder;
    RandomSequence random;
    const PrintedSheet sheet = printTestSheet(SheetObject::Pollen, officeA4(), kA4Width, kA4Height, random);
    const auto pdf = folder.write("sheet.pdf", sheet.document);
    const ScanError error = placed({"", SheetObject::Pollen, {1.001, 1.002, -2, 0, 0, 200, 280, 300}, 5, 10});
    const GreyScan scan = simulatedScan(pdf, sheet.geometry, error);

    const std::vector<RecordedCopy> withInk = readBack(sheet), centresOnly = readBack(sheet, false);
    double largestOffset = 0, smallestOffset = 1e9;
    for (const RecordedCopy& copy : withInk) {
        largestOffset = std::max(largestOffset, std::hypot(copy.inkX, copy.inkY));
        smallestOffset = std::min(smallestOffset, std::hypot(copy.inkX, copy.inkY));
    }
    // The same length for every copy, up to the units' difference across and down.
    EXPECT_GT(smallestOffset, 0.9 * largestOffset);
    for (const std::vector<RecordedCopy>* record : {&withInk, &centresOnly}) {
        const ScanCheck check = checkScan(scan, *record, sheet.record.unitAcross, sheet.record.unitDown);
        ASSERT_TRUE(check.matches) << check.reason;
        EXPECT_NEAR(check.scaleAcross, error.scaleAcross, 0.001);
        EXPECT_NEAR(check.scaleDown, error.scaleDown, 0.001);
        EXPECT_NEAR(check.turnDegrees, error.turnDegrees, 0.03);
        EXPECT_NEAR(check.shiftRightMm, error.shiftRight, 0.1);
        EXPECT_NEAR(check.shiftDownMm, error.shiftDown, 0.1);
        const double found = std::hypot(check.inkOffsetAlongMm, check.inkOffsetAcrossMm);
        if (record == &withInk) {
            EXPECT_LT(check.largestResidualMm, 0.03);
            EXPECT_LT(found, 0.01);
        } else {
            EXPECT_NEAR(found, (smallestOffset + largestOffset) / 2, 0.03);
            EXPECT_LT(check.largestResidualMm, 0.1);
        }
        std::printf(
            "grain's ink offset %.4f to %.4f mm; %s the record's offsets: largest residual %.4f mm, "
            "rms %.4f mm, offset found %.4f mm along and %.4f mm across\n",
            smallestOffset, largestOffset, record == &withInk ? "with" : "without", check.largestResidualMm,
            check.rmsResidualMm, check.inkOffsetAlongMm, check.inkOffsetAcrossMm);
    }
}

// The whole way from files: a scan saved as a JPEG at 600 dpi, whose
// compression blurs and rings the edges, and the record's CSV file.
TEST(ScanCheck, ChecksAJpegScanAgainstTheRecordsFile) {
    const ScratchFolder folder;
    RandomSequence random;
    const PrintedSheet sheet = printTestSheet(SheetObject::Ring, officeA4(), kA4Width, kA4Height, random);
    const ScanError error =
        placed({"", SheetObject::Ring, {0.9975, 1.003, -2.2, 0, 0, 60, 50, 600, 245, 235, 15, 3, true}, 120, 200});
    const GreyScan scan = simulatedScan(folder.write("sheet.pdf", sheet.document), sheet.geometry, error);
    QImage image(scan.pixels.data(), scan.width, scan.height, scan.width, QImage::Format_Grayscale8);
    image.setDotsPerMeterX(qRound(600 / 0.0254));
    image.setDotsPerMeterY(qRound(600 / 0.0254));
    const QString jpeg = QString::fromStdString((folder.path() / "scan.jpg").string());
    ASSERT_TRUE(image.save(jpeg, "jpg", 70));
    const ScanImage read = readScanImage(jpeg);
    ASSERT_EQ(read.error.toStdString(), "");
    const RecordTable record = readRecordFile(QString::fromStdString(folder.write("sheet.csv", sheet.csv).string()));
    ASSERT_EQ(record.error, "");
    const ScanCheck check = checkScan(read.scan, record.copies, record.unitAcross, record.unitDown);
    ASSERT_TRUE(check.matches) << check.reason;
    EXPECT_NEAR(check.scaleAcross, error.scaleAcross, 0.001);
    EXPECT_NEAR(check.scaleDown, error.scaleDown, 0.001);
    EXPECT_NEAR(check.turnDegrees, error.turnDegrees, 0.03);
    EXPECT_GE(check.copiesFound, 0.95 * copiesInside(sheet.record, error));
}

// The record's angle of each turned copy, on paper whose units across and
// down differ, gives back the orientation it was drawn with.
TEST(ScanCheck, RecordedAnglesGiveBackTheOrientation) {
    const PdfPageGeometry a4 = officeA4();
    PdfSheetPage page(kA4Width, kA4Height, a4, "test");
    RandomSequence random;
    LatticeNodes<int16_t> nodes;
    Orientation turn;
    std::vector<Orientation> drawn;
    const SheetRecord record =
        printRecordedSheet(page, a4, {100, 100, 0, 0, 3.14f}, nodes, random, &turn, [&](PrinterPage& surface) {
            if (&surface != &page)
                drawn.push_back(turn);
            surface.Circle(nodes.cellX, nodes.cellY, 10);
        });
    ASSERT_EQ(drawn.size(), record.copies.size());
    ASSERT_NE(record.unitAcross, record.unitDown);
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Orientation back = recordedOrientation(record.copies[i].angle, record.unitAcross, record.unitDown);
        EXPECT_NEAR(back.cosA, drawn[i].cosA, 1e-5) << i;
        EXPECT_NEAR(back.sinA, drawn[i].sinA, 1e-5) << i;
    }
}

// The centroid of what a copy inks, on paper whose units differ across and
// down: disks apart weigh by their areas, a light disk over a dark one
// takes its ink away again.
TEST(ScanCheck, InkCentroidOfDrawnFigures) {
    const double across = 0.02, down = 0.018;
    struct Case {
        const char* name;
        std::vector<std::tuple<float, float, float, Rgb>> disks;  // centre and radius in units, fill
        double x, y;                                              // mm
    };
    const double big = 100 * 100, small = 50 * 50;
    const Case cases[] = {
        {"two disks apart",
         {{-200, 0, 100, kBlack}, {300, 100, 50, kBlack}},
         (big * -200 + small * 300) / (big + small) * across,
         small * 100 / (big + small) * down},
        {"a light disk cuts a hole",
         {{0, 0, 100, kBlack}, {40, 0, 50, kWhite}},
         -small * 40 / (big - small) * across,
         0},
        {"a ring with its dot", {{0, 0, 100, kBlack}, {0, 0, 60, kWhite}, {0, 0, 20, kBlack}}, 0, 0},
    };
    for (const Case& c : cases) {
        InkCentroid ink(across, down);
        for (const auto& [x, y, r, fill] : c.disks) {
            ink.setFillColor(fill);
            ink.Circle(x, y, r);
        }
        const InkCentroid::Offset offset = ink.offsetMm();
        // Sampled 160 times across the figures' extent: within a thousandth of it.
        EXPECT_NEAR(offset.x, c.x, 0.005) << c.name;
        EXPECT_NEAR(offset.y, c.y, 0.005) << c.name;
    }
}

// The record's rows as the programs write them today, and as one plain table
// whose columns come in another order with others among them.
TEST(ScanCheck, ReadsTheRecordsRows) {
    RandomSequence random;
    const PrintedSheet sheet = printTestSheet(SheetObject::Ring, officeA4(), kA4Width, kA4Height, random);
    const RecordTable written = readRecordTable(sheet.csv);
    ASSERT_EQ(written.error, "");
    ASSERT_EQ(written.copies.size(), sheet.record.copies.size());
    EXPECT_NEAR(written.unitAcross, sheet.record.unitAcross, 1e-7);
    EXPECT_NEAR(written.unitDown, sheet.record.unitDown, 1e-7);
    for (size_t i = 0; i < written.copies.size(); ++i) {
        const RecordedCopy& read = written.copies[i];
        const CopyPlace& truth = sheet.record.copies[i];
        EXPECT_EQ(read.index, static_cast<int32_t>(i + 1));
        EXPECT_NEAR(read.x, truth.x, 5e-5);
        EXPECT_NEAR(read.y, truth.y, 5e-5);
        EXPECT_NEAR(read.width, truth.width, 5e-5);
        EXPECT_EQ(read.whole, truth.placement == Placement::Whole);
    }

    const RecordTable plain = readRecordTable(
        "program,placement,y_mm,index,x_mm,angle_deg,note\r\n"
        "Sacculo,whole,20.5,1,10.25,180.5,\"a, quoted\"\r\n"
        "Sacculo,cut,3.0,2,-1.5,0,\r\n");
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(plain.copies.size(), 2u);
    EXPECT_EQ(plain.copies[0].index, 1);
    EXPECT_EQ(plain.copies[0].x, 10.25);
    EXPECT_EQ(plain.copies[0].y, 20.5);
    EXPECT_EQ(plain.copies[0].angle, 180.5);
    EXPECT_TRUE(plain.copies[0].whole);
    EXPECT_FALSE(plain.copies[1].whole);
    EXPECT_EQ(plain.copies[1].width, 0);
    EXPECT_EQ(plain.unitAcross, 0);

    struct Broken {
        const char* text;
        const char* error;
    };
    for (const Broken& b :
         {Broken{"index,x_mm,angle_deg,placement\n1,2,3,whole\n", "line 1: no column y_mm"},
          {"index,x_mm,y_mm,angle_deg,placement\n1,2,3,4,whole\n2,2,x,4,cut\n", "line 3 does not read as a copy"},
          {"index,x_mm,y_mm,angle_deg,placement\n1,2,3,4,halfway\n", "line 2 does not read as a copy"},
          {"index,x_mm,y_mm,angle_deg,placement\n1,2e9,3,4,whole\n", "line 2 does not read as a copy"},
          {"# only a comment\n", "no header row"}}) {
        const RecordTable table = readRecordTable(b.text);
        EXPECT_EQ(table.error, b.error) << b.text;
        EXPECT_TRUE(table.copies.empty()) << b.text;
    }
}

// A scan in each format a scanner writes, with the resolution it states, or
// the one given where it states none.
TEST(ScanCheck, ReadsScansWithTheirResolution) {
    const ScratchFolder folder;
    QImage image(64, 48, QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = static_cast<uchar>(x < 32 ? 40 : 220);
    image.setDotsPerMeterX(qRound(600 / 0.0254));
    image.setDotsPerMeterY(qRound(1200 / 0.0254));
    for (const char* format : {"png", "tiff", "jpg"}) {
        const QString name = QString::fromStdString((folder.path() / "scan.").string()) + format;
        ASSERT_TRUE(image.save(name, format)) << format;
        const ScanImage read = readScanImage(name);
        ASSERT_EQ(read.error.toStdString(), "") << format;
        EXPECT_TRUE(read.resolutionFromFile) << format;
        EXPECT_EQ(read.scan.dpiAcross, 600) << format;
        EXPECT_EQ(read.scan.dpiDown, 1200) << format;
        ASSERT_EQ(read.scan.width, 64) << format;
        ASSERT_EQ(read.scan.height, 48) << format;
        EXPECT_NEAR(read.scan.pixels[10 * 64 + 5], 40, 4) << format;
        EXPECT_NEAR(read.scan.pixels[10 * 64 + 60], 220, 4) << format;
    }
    QImage unstated(64, 48, QImage::Format_Grayscale8);
    unstated.fill(200);
    const QString name = QString::fromStdString((folder.path() / "plain.png").string());
    ASSERT_TRUE(unstated.save(name));
    EXPECT_NE(readScanImage(name).error.toStdString().find("states no resolution"), std::string::npos);
    const ScanImage given = readScanImage(name, 300);
    EXPECT_EQ(given.error.toStdString(), "");
    EXPECT_EQ(given.scan.dpiAcross, 300);
    EXPECT_FALSE(given.resolutionFromFile);
    EXPECT_NE(readScanImage(QString::fromStdString((folder.path() / "missing.png").string())).error, "");
}

int main(int argc, char* argv[]) {
    // Qt finds its image format plugins, TIFF's among them, through the application.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
