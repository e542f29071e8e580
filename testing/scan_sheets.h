#pragma once

#include "kit/core/numbers.h"
#include "kit/core/pdf_sheet.h"
#include "kit/core/scan_check.h"
#include "kit/core/sheet_record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kit::testing {

// The programs' objects, each drawn by its program's own printer rendering.
enum class SheetObject { Pollen, EllipticPollen, Ring };

// A sheet as a press of the program prints it: the kit's page writer through
// the page pass with the program's object, and its record.
struct PrintedSheet {
    SheetObject object = SheetObject::Pollen;
    PdfPageGeometry geometry;  // points
    std::string document;      // the PDF
    SheetRecord record;
    std::string csv;  // the record as the programs write it
};

// Sacculo's grain at size factor 1 turned at random (da 3), Ovitra's figure
// and Anulet's ring (radii 100, 55 and 20) as their windows start, on
// lattices that keep the copies apart.
PrintedSheet printTestSheet(SheetObject object, const PdfPageGeometry& geometry, int32_t widthTwips,
                            int32_t heightTwips, RandomSequence& random);

// A4 upright with the margins of a common office driver.
PdfPageGeometry officeA4();

// Where the ink of each copy of `copies` centres on paper, from the object's
// drawn geometry at the copy's angle.
void addInkOffsets(SheetObject object, std::vector<RecordedCopy>& copies, double unitAcross, double unitDown);

// The part of a PDF's first page from (left, top) pixels, `width` by
// `height`, rendered in grey by poppler's pdftoppm at `dpi`.
GreyScan renderWithPoppler(const std::filesystem::path& pdf, int dpi, long left, long top, long width, long height);

// What a scanner and printer do to a sheet. The scan shows a point (x, y) of
// the paper, in mm, at R(turn) * (scaleAcross * x, scaleDown * y) + shift mm
// from its top left corner, R counter-clockwise as viewed (a point right of
// the turn's centre moves up for a turn above 0).
struct ScanError {
    double scaleAcross = 1;
    double scaleDown = 1;
    double turnDegrees = 0;
    double shiftRight = 0;  // mm
    double shiftDown = 0;
    double widthMm = 0;  // of the scan
    double heightMm = 0;
    int dpi = 300;
    double paperLeft = 255;  // the paper's grey at the scan's left and right edges
    double paperRight = 255;
    double ink = 0;
    double noise = 0;  // standard deviation of grey levels
    bool blur = false;
};

// The scan of the rendered sheet that `error` describes: the page rendered by
// poppler at the scan's resolution, resampled, toned, blurred and noised.
GreyScan simulatedScan(const std::filesystem::path& pdf, const PdfPageGeometry& geometry, const ScanError& error);

// A folder of its own under the system's temporary folder, removed with it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `data` to `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& data) const;

private:
    std::filesystem::path path_;
};

}  // namespace kit::testing
