/*
 * Makes test sheets and the scans a scanner might give of them. printTestSheet draws one object
 * over a lattice into a PDF held in memory and keeps the record made with it, and addInkOffsets
 * works out from the same drawing code where each copy's ink centres. The PDF has to be on disk,
 * for example through ScratchFolder, before simulatedScan can use it, because pdftoppm reads a
 * file and leaves its picture beside it. simulatedScan renders the needed part of the page with
 * renderWithPoppler, then resamples, tones, blurs and noises it in that order. Failures of files
 * and of pdftoppm come out as std::runtime_error.
 */
#include "testing/scan_sheets.h"

#include "anulet/ring.h"
#include "ovitra/figure.h"
#include "sacculo/pollen.h"

#include <QProcess>
#include <QStringList>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kit::testing {

namespace {

constexpr double kMmPerPoint = 25.4 / 72;
// Used both to print the ring and to find its ink centre, so the two always describe the same
// figure.
constexpr float kRingOut = 100, kRingIn = 55, kRingCentre = 20;

// The one grain shape that printTestSheet prints and addInkOffsets measures. A change to the size
// factor here must also go into the record's size_factor in printTestSheet.
sacculo::PollenShape grain() {
    sacculo::PollenValues values;
    sacculo::applySizeFactor(values, 1);
    return values.full;
}

GreyScan readPgm(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    long width = 0, height = 0, top = 0;
    in >> magic >> width >> height >> top;
    // Takes the single whitespace byte that ends the header. Extraction leaves it in the stream,
    // and without this each pixel would land one place late and the last one would be lost.
    in.get();
    // A file that is absent or cut short in its header leaves some of these at their starting
    // values, so it fails here too.
    if (magic != "P5" || width <= 0 || height <= 0 || top != 255)
        throw std::runtime_error("pdftoppm wrote no 8-bit grey picture: " + file.string());
    GreyScan scan;
    scan.width = static_cast<int32_t>(width);
    scan.height = static_cast<int32_t>(height);
    // With a top value of 255 each pixel is one byte and rows have no padding, so width times
    // height bytes are the whole picture.
    scan.pixels.resize(static_cast<size_t>(width * height));
    in.read(reinterpret_cast<char*>(scan.pixels.data()), static_cast<std::streamsize>(scan.pixels.size()));
    if (!in)
        throw std::runtime_error("pdftoppm's picture ends early: " + file.string());
    return scan;
}

}  // namespace

PdfPageGeometry officeA4() { return {595.276, 841.89, 18, 36, 559, 770}; }

// The drawing callbacks hold the nodes and the orientation by reference and read them anew at each
// call, so these locals must live until printRecordedSheet returns. Only the pollen hands over an
// orientation, since the other two drawings take none.
PrintedSheet printTestSheet(SheetObject object, const PdfPageGeometry& geometry, int32_t widthTwips,
                            int32_t heightTwips, RandomSequence& random) {
    PrintedSheet sheet;
    sheet.object = object;
    sheet.geometry = geometry;
    PdfSheetPage page(widthTwips, heightTwips, geometry, "scan test");
    switch (object) {
        case SheetObject::Pollen: {
            const sacculo::PollenShape shape = grain();
            LatticeNodes<int16_t> nodes;
            Orientation orientation;
            sheet.record = printRecordedSheet(
                page, geometry, {100, 90, 8, 8, 3}, nodes, random, &orientation, [&](PrinterPage& surface) {
                    sacculo::drawPollen(surface, shape, nodes.cellX, nodes.cellY, orientation);
                });
            // Set after the call, because printRecordedSheet's result replaces the whole record.
            sheet.record.program = "Sacculo";
            sheet.record.object = {{{"size_factor", 1, false}}, {}};
            break;
        }
        case SheetObject::EllipticPollen: {
            const ovitra::FigureParams figure;
            LatticeNodes<float> nodes;
            sheet.record = printRecordedSheet(
                page, geometry, {40, 40, 5, 5, 0}, nodes, random, nullptr,
                [&](PrinterPage& surface) { ovitra::drawFigure(surface, nodes.cellX, nodes.cellY, figure); });
            sheet.record.program = "Ovitra";
            break;
        }
        case SheetObject::Ring: {
            LatticeNodes<int16_t> nodes;
            sheet.record = printRecordedSheet(
                page, geometry, {30, 30, 3, 3, 0}, nodes, random, nullptr, [&](PrinterPage& surface) {
                    anulet::drawRing(surface, nodes.cellX, nodes.cellY, kRingOut, kRingIn, kRingCentre);
                });
            sheet.record.program = "Anulet";
            break;
        }
    }
    sheet.record.version = "test";
    sheet.record.paper = "test paper";
    sheet.document = page.document();
    // Written last, so that the text holds the program, version and paper filled in above.
    sheet.csv = sheetCsv(sheet.record);
    return sheet;
}

// Draws the object at node (0, 0) on a surface that gathers ink, so that the centroid found is
// already the offset from the copy's node. The units across and down must be those of the sheet
// that the copies came from.
void addInkOffsets(SheetObject object, std::vector<RecordedCopy>& copies, double unitAcross, double unitDown) {
    const sacculo::PollenShape shape = grain();
    std::optional<InkCentroid::Offset> unturned;  // the same for every copy of an object that is not turned
    for (RecordedCopy& copy : copies) {
        InkCentroid ink(unitAcross, unitDown);
        switch (object) {
            case SheetObject::Pollen:
                sacculo::drawPollen(ink, shape, 0, 0, recordedOrientation(copy.angle, unitAcross, unitDown));
                break;
            case SheetObject::EllipticPollen:
                ovitra::drawFigure(ink, 0, 0, ovitra::FigureParams{});
                break;
            case SheetObject::Ring:
                anulet::drawRing(ink, 0, 0, kRingOut, kRingIn, kRingCentre);
                break;
        }
        // For the pollen this stays empty and each copy gets the offset of its own angle; for the
        // others the first copy's offset serves them all.
        if (object != SheetObject::Pollen && !unturned)
            unturned = ink.offsetMm();
        const InkCentroid::Offset offset = unturned ? *unturned : ink.offsetMm();
        copy.inkX = offset.x;
        copy.inkY = offset.y;
    }
}

GreyScan renderWithPoppler(const std::filesystem::path& pdf, int dpi, long left, long top, long width, long height) {
    // With -singlefile pdftoppm adds no page number, so the picture is this name plus ".pgm". Two
    // renders of one folder at the same dpi share the name and must not run at once.
    const std::filesystem::path base = pdf.parent_path() / ("render-" + std::to_string(dpi));
    QProcess poppler;
    poppler.start("pdftoppm", {"-gray", "-singlefile", "-r", QString::number(dpi), "-x", QString::number(left), "-y",
                               QString::number(top), "-W", QString::number(width), "-H", QString::number(height),
                               QString::fromStdString(pdf.string()), QString::fromStdString(base.string())});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without pdftoppm ends here as well.
    if (!poppler.waitForFinished(60000) || poppler.exitStatus() != QProcess::NormalExit || poppler.exitCode() != 0)
        throw std::runtime_error("pdftoppm failed: " + poppler.readAllStandardError().toStdString());
    GreyScan scan = readPgm(base.string() + ".pgm");
    std::filesystem::remove(base.string() + ".pgm");
    // The picture file carries no resolution, so it is noted from the request.
    scan.dpiAcross = scan.dpiDown = dpi;
    return scan;
}

// Works backwards: for each pixel of the scan it asks which point of the paper lies there, so no
// pixel is left without a value. The error's widthMm and heightMm start at 0 and must be set, or
// the scan has no pixels; the scales must not be 0.
GreyScan simulatedScan(const std::filesystem::path& pdf, const PdfPageGeometry& geometry, const ScanError& error) {
    const double turn = error.turnDegrees * std::numbers::pi / 180, c = std::cos(turn), s = std::sin(turn);
    const double pixelsPerMm = error.dpi / 25.4;
    const long width = std::lround(error.widthMm * pixelsPerMm);
    const long height = std::lround(error.heightMm * pixelsPerMm);
    // From the scan, in mm, back to the paper: undo the shift, the turn, the scales.
    const auto toPaper = [&](double u, double v) {
        // The steps are undone in reverse order. With no turn, a shift of 2 mm and a scale of
        // 1.01, the scan's u = 103 gives (103 - 2) / 1.01 = 100 mm on the paper.
        const double du = u - error.shiftRight, dv = v - error.shiftDown;
        return std::pair{(c * du - s * dv) / error.scaleAcross, (s * du + c * dv) / error.scaleDown};
    };
    // Only the part of the page that the scan shows is rendered.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    // The mapping is linear, so the scan's rectangle becomes a parallelogram whose extremes lie at
    // its corners; four points are enough.
    for (auto [u, v] :
         {std::pair{0.0, 0.0}, {error.widthMm, 0.0}, {0.0, error.heightMm}, {error.widthMm, error.heightMm}}) {
        const auto [x, y] = toPaper(u, v);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // The whole page in pixels, which bounds the crop: A4 at 300 dpi is 2480 by 3508.
    const long pageW = std::lround(geometry.paperWidth * kMmPerPoint * pixelsPerMm);
    const long pageH = std::lround(geometry.paperHeight * kMmPerPoint * pixelsPerMm);
    // The extra pixels leave room for the truncating cast and for the right and lower neighbours
    // of the bilinear sample. The limits keep at least one pixel each way, even when the scan lies
    // wholly off the page.
    const long left = std::clamp(static_cast<long>(x0 * pixelsPerMm) - 2, 0L, pageW - 1);
    const long top = std::clamp(static_cast<long>(y0 * pixelsPerMm) - 2, 0L, pageH - 1);
    const long right = std::clamp(static_cast<long>(x1 * pixelsPerMm) + 3, left + 1, pageW);
    const long bottom = std::clamp(static_cast<long>(y1 * pixelsPerMm) + 3, top + 1, pageH);
    const GreyScan page = renderWithPoppler(pdf, error.dpi, left, top, right - left, bottom - top);

    // Bilinear samples of the rendered page (white beyond it), toned between
    // the paper's grey and the ink.
    std::vector<float> level(static_cast<size_t>(width * height));
    const auto source = [&](long x, long y) -> float {
        if (x < 0 || y < 0 || x >= page.width || y >= page.height)
            return 255;
        return page.pixels[static_cast<size_t>(y * page.width + x)];
    };
    for (long j = 0; j < height; ++j)
        for (long i = 0; i < width; ++i) {
            // The half pixel takes the centre of the scan's pixel, and the half taken off below
            // returns to pixel indices. Without shift, turn or scaling, pixel 10 gives 10.5 - 0.5
            // = 10, so the rendered pixel is copied unmixed.
            const auto [x, y] =
                toPaper((static_cast<double>(i) + 0.5) / pixelsPerMm, (static_cast<double>(j) + 0.5) / pixelsPerMm);
            const double sx = x * pixelsPerMm - 0.5 - static_cast<double>(left);
            const double sy = y * pixelsPerMm - 0.5 - static_cast<double>(top);
            // Rounds down, not towards 0: -0.3 must give index -1 and weight 0.7, where a plain
            // cast would give index 0 and a negative weight.
            const auto ix = static_cast<long>(std::floor(sx)), iy = static_cast<long>(std::floor(sy));
            const auto fx = static_cast<float>(sx - static_cast<double>(ix)),
                       fy = static_cast<float>(sy - static_cast<double>(iy));
            const float value = (source(ix, iy) * (1 - fx) + source(ix + 1, iy) * fx) * (1 - fy) +
                                (source(ix, iy + 1) * (1 - fx) + source(ix + 1, iy + 1) * fx) * fy;
            // The paper's grey runs in a line from left to right: from 250 to 230 it is 240
            // halfway. A rendered 255 becomes that grey, a rendered 0 the ink's, and the values
            // between are mixed in proportion.
            const double paper = error.paperLeft + (error.paperRight - error.paperLeft) * static_cast<double>(i) /
                                                       static_cast<double>(width);
            level[static_cast<size_t>(j * width + i)] =
                static_cast<float>(error.ink + (paper - error.ink) * static_cast<double>(value) / 255);
        }
    if (error.blur) {
        // Twice [1 2 1] / 4 across and down: a blur of about one pixel's radius.
        std::vector<float> pass(level.size());
        // Each round goes from level to pass and back, so no pixel is read after it was changed
        // and the result always ends in level. The weights add up to 1, and the clamped indices
        // repeat the edge pixel, so an even area keeps its grey up to the border.
        for (int round = 0; round < 2; ++round) {
            for (long j = 0; j < height; ++j)
                for (long i = 0; i < width; ++i) {
                    const auto at = [&](long x) {
                        return level[static_cast<size_t>(j * width + std::clamp(x, 0L, width - 1))];
                    };
                    pass[static_cast<size_t>(j * width + i)] = (at(i - 1) + 2 * at(i) + at(i + 1)) / 4;
                }
            for (long j = 0; j < height; ++j)
                for (long i = 0; i < width; ++i) {
                    const auto at = [&](long y) {
                        return pass[static_cast<size_t>(std::clamp(y, 0L, height - 1) * width + i)];
                    };
                    level[static_cast<size_t>(j * width + i)] = (at(j - 1) + 2 * at(j) + at(j + 1)) / 4;
                }
        }
    }
    GreyScan scan;
    scan.width = static_cast<int32_t>(width);
    scan.height = static_cast<int32_t>(height);
    scan.dpiAcross = scan.dpiDown = error.dpi;
    scan.pixels.resize(level.size());
    // Seeded anew with the same number at each call, so that equal arguments give equal noise.
    std::mt19937 generator(20270101);
    std::normal_distribution<float> noise(0, static_cast<float>(error.noise));
    for (size_t k = 0; k < level.size(); ++k) {
        const float value = level[k] + (error.noise > 0 ? noise(generator) : 0.0f);
        // Clamped before the cast: white paper at 255 with noise of +3 would otherwise wrap round
        // to 2, nearly black.
        scan.pixels[k] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    }
    return scan;
}

ScratchFolder::ScratchFolder() {
    // mkdtemp writes the name it chose over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string pattern = (std::filesystem::temp_directory_path() / "sheet-scan-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code does not throw for a file it cannot remove; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write(const std::string& name, const std::string& data) const {
    std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out << data;
    // Flushed before the path is returned, so that another program can read the whole file at
    // once. A failed open or a full disk shows here too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace kit::testing
