#pragma once

#include "kit/core/lattice.h"
#include "kit/core/surface.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// A scan as 8-bit grey pixels row by row, 0 black, with its resolution.
struct GreyScan {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height
    double dpiAcross = 0;
    double dpiDown = 0;
};

// One copy of a sheet's record, as a check of a scan needs it.
struct RecordedCopy {
    int32_t index = 0;  // as the record numbers it
    double x = 0;       // the copy's centre, mm from the paper's top left corner
    double y = 0;       // (y downwards)
    double angle = 0;   // degrees counter-clockwise as printed
    double width = 0;   // its outer extent across and down, mm
    double height = 0;
    bool whole = true;  // the printable edge does not cut it
    double inkX = 0;    // from the centre to the centroid of the copy's ink, mm on paper:
    double inkY = 0;    // what a scan shows of a copy whose ink does not centre on it
};

// A record's rows read back, or what kept them from reading.
struct RecordTable {
    std::vector<RecordedCopy> copies;
    double unitAcross = 0;  // mm per sheet unit, where the text names it
    double unitDown = 0;
    std::string error;  // empty when every row read
};

// Reads the rows of a record: comment lines starting with '#' (the unit
// line among them is read where it is there), one header row naming the
// columns, then one row per copy. The columns are found by name (index, x_mm,
// y_mm, angle_deg, width_mm, height_mm, placement; the first four and the
// placement are needed), so other columns and another order read too.
RecordTable readRecordTable(std::string_view text);

// A blob of ink found in a scan: its darkness-weighted centroid in mm from the
// scan's top left corner.
struct FoundCopy {
    double x = 0;
    double y = 0;
    double ink = 0;  // its ink in pixels at full darkness
};

// The copies a scan shows: blobs of ink darker than the paper around them,
// on paper that may be grey or uneven; a blob that the scan's edge cuts, and
// specks far smaller than the typical blob, are left out, and so is a blob of
// several copies that touch (far more ink than the typical blob). A blob
// within another's bounds (a ring's dot) is part of it.
std::vector<FoundCopy> findCopies(const GreyScan& scan);

// One whole copy of the record that the fit placed on a blob.
struct CheckedCopy {
    size_t copy = 0;    // into the record's copies
    double foundX = 0;  // the blob's centroid, mm in the scan
    double foundY = 0;
    double fittedX = 0;  // where the fit puts the copy's ink centroid
    double fittedY = 0;
};

// How a scan of a printed sheet compares with the sheet's record. The scan
// shows a point (x, y) of the paper, in mm, at
//     R(turn) * (scaleAcross * x, scaleDown * y) + shift
// mm from the scan's top left corner, where R turns counter-clockwise as the
// scan is viewed. The figures hold only where `matches`.
struct ScanCheck {
    bool matches = false;
    std::string reason;  // why it does not match

    double scaleAcross = 0;  // 1 is exact
    double scaleDown = 0;
    double micronsPerUnitAcross = 0;  // the sheet unit as printed and scanned
    double micronsPerUnitDown = 0;
    double turnDegrees = 0;
    double shiftRightMm = 0;  // where the paper's top left corner lies in the scan
    double shiftDownMm = 0;

    int32_t copiesFound = 0;      // whole copies of the record placed on a blob
    int32_t copiesExpected = 0;   // whole copies of the record wholly inside the scan
    int32_t copiesUnmatched = 0;  // blobs that no whole copy explains
    double largestResidualMm = 0;
    int32_t largestResidualCopy = 0;  // its index in the record
    double rmsResidualMm = 0;
    // What the fit found of the copies' ink centroid beyond the record's ink
    // offsets: in the frame of a copy at angle 0 (along is the paper's x).
    double inkOffsetAlongMm = 0;
    double inkOffsetAcrossMm = 0;

    std::vector<CheckedCopy> copies;  // every copy fitted, the expected ones and any the scan's edge nears
};

// Checks a scan against the record of the sheet it should show, whose unit is
// `unitAcross` by `unitDown` mm. The scan may show any part of the sheet,
// turned up to 6 degrees either way, at a scale within about 2 % of its
// resolution. Too few of the record's copies on the blobs, or too few blobs,
// is a record that does not match the scan.
ScanCheck checkScan(const GreyScan& scan, const std::vector<RecordedCopy>& record, double unitAcross, double unitDown);
// The same from the blobs already found, on a scan of `widthMm` by `heightMm`.
ScanCheck checkFoundCopies(const std::vector<FoundCopy>& found, double widthMm, double heightMm,
                           const std::vector<RecordedCopy>& record, double unitAcross, double unitDown);

// The orientation (cosA, sinA, in sheet units) that turns a copy to the
// record's `degrees` counter-clockwise as printed, on paper whose unit is
// `unitAcross` by `unitDown` mm: for drawing it once more on an InkCentroid.
Orientation recordedOrientation(double degrees, double unitAcross, double unitDown);

// A surface that one copy is drawn on, centred on (0, 0) in sheet units of
// `unitAcross` by `unitDown` mm, to find where the centroid of its ink lies
// on paper: the figures filled in a dark colour ink the paper, those filled
// in a light one clear it again, as printed.
class InkCentroid : public Surface {
public:
    InkCentroid(double unitAcross, double unitDown);

    // From the copy's centre to the centroid of its ink, mm on paper; (0, 0)
    // where nothing was inked.
    struct Offset {
        double x = 0;
        double y = 0;
    };
    Offset offsetMm() const;

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    struct Figure {
        double x, y, rx, ry;  // mm on paper
        bool ink;
    };
    double unitAcross_;
    double unitDown_;
    std::vector<Figure> figures_;
};

}  // namespace kit
