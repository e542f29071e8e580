/*
 * Measures where each copy of a sheet lands on the paper and writes the result as CSV. Figures
 * rendered on a CopyRecorder reach paintEllipse, which widens a single extent in points; add then
 * turns that extent, the centre and the orientation into a CopyPlace in millimetres. The extent is
 * shared by successive copies, so a copy's figures must all be painted between the reset in record
 * and the add that follows. sheet copies the collected places into a SheetRecord, which sheetCsv
 * formats through std::to_chars helpers.
 */
#include "kit/core/sheet_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// Rounding of the extent's sums must not cut a copy that ends on the edge.
constexpr double kEdgeSlackPoints = 1e-9;

// An inch is 25.4 mm and 72 points, so 841.89 points become "297.000".
std::string mm(double points) { return pointDecimal(points * kMmPerPoint, 3); }

}  // namespace

std::string pointDecimal(double value, int decimals) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    // to_chars writes no terminating null, so the string has to be built up to the returned end.
    std::string out(text, end);
    // A value that rounds to zero is written without its sign.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

std::string pointNumber(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

int32_t SheetRecord::wholeCopies() const {
    return static_cast<int32_t>(
        std::count_if(copies.begin(), copies.end(), [](const CopyPlace& c) { return c.whole; }));
}

std::string sheetCsv(const SheetRecord& record) {
    const PdfPageGeometry& g = record.geometry;
    const int32_t whole = record.wholeCopies();
    const auto all = static_cast<int32_t>(record.copies.size());
    std::string out;
    out += "# " + record.program + " " + record.version + "\n";
    out += "# paper: " + record.paper + ", " + mm(g.paperWidth) + " x " + mm(g.paperHeight) + " mm\n";
    out += "# printable area (mm from the paper's top left corner): left " + mm(g.printableLeft) + ", top " +
           mm(g.printableTop) + ", width " + mm(g.printableWidth) + ", height " + mm(g.printableHeight) + "\n";
    // Seven places, because the unit is small and gets multiplied: 0.0352778 mm over 5760 units is
    // 203.2 mm, while 0.035 would give 201.6.
    out += "# unit (mm per sheet unit): across " + pointDecimal(record.unitAcross, 7) + ", down " +
           pointDecimal(record.unitDown, 7) + "\n";
    out += "# object:";
    for (const auto& [name, value] : record.object)
        out.append(" ").append(name).append("=").append(value);
    out += "\n# lattice (canvas units; the page has ten times the pitch and jitter): dx=" +
           std::to_string(record.lattice.dx) + " dy=" + std::to_string(record.lattice.dy) +
           " stx=" + pointNumber(record.lattice.stx) + " sty=" + pointNumber(record.lattice.sty);
    if (record.turned)
        out += " da=" + pointNumber(record.lattice.da);
    out += "\n";
    if (!record.queue.empty())
        out += "# printed on: " + record.queue + ", job " + std::to_string(record.jobId) + "\n";
    out += "# copies: " + std::to_string(all) + ", whole " + std::to_string(whole) + ", cut " +
           std::to_string(all - whole) + "\n";
    out += "index,x_mm,y_mm,angle_deg,width_mm,height_mm,placement\n";
    int32_t index = 0;
    for (const CopyPlace& c : record.copies) {
        out += std::to_string(++index) + "," + pointDecimal(c.x, 4) + "," + pointDecimal(c.y, 4) + "," +
               pointDecimal(c.angle, 4) + "," + pointDecimal(c.width, 4) + "," + pointDecimal(c.height, 4) + "," +
               (c.whole ? "whole" : "cut") + "\n";
    }
    return out;
}

CopyRecorder::CopyRecorder(const PrinterPage& page, const PdfPageGeometry& geometry) : geometry_(geometry) {
    setScaleWidth(page.scaleWidth());
    setScaleHeight(page.scaleHeight());
    setScaleLeft(page.scaleLeft());
    setScaleTop(page.scaleTop());
    setFillStyle(kFillSolid);
}

SheetRecord CopyRecorder::sheet(const LatticeParams& params, bool turned) const {
    SheetRecord record;
    record.geometry = geometry_;
    record.unitAcross = unitAcross();
    record.unitDown = unitDown();
    record.lattice = params;
    record.turned = turned;
    record.copies = copies_;
    return record;
}

// A printable width of 576 points across 5760 units makes 0.1 point, or about 0.0352778 mm, per
// unit; the scale width must not be zero.
double CopyRecorder::unitAcross() const {
    return geometry_.printableWidth / static_cast<double>(scaleWidth()) * kMmPerPoint;
}

double CopyRecorder::unitDown() const {
    return geometry_.printableHeight / static_cast<double>(scaleHeight()) * kMmPerPoint;
}

// The scale's left and top are the sheet coordinates of the printable area's corner, so a centre
// there lands on (printableLeft, printableTop), not on the paper's own corner.
CopyRecorder::PointOnPaper CopyRecorder::onPaper(double cx, double cy) const {
    const PdfPageGeometry& g = geometry_;
    return {g.printableLeft +
                (cx - static_cast<double>(scaleLeft())) * g.printableWidth / static_cast<double>(scaleWidth()),
            g.printableTop +
                (cy - static_cast<double>(scaleTop())) * g.printableHeight / static_cast<double>(scaleHeight())};
}

void CopyRecorder::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    // Both half-axes are lengths in units across.
    const double across = geometry_.printableWidth / static_cast<double>(scaleWidth());
    const auto [x, y] = onPaper(cx, cy);
    // The vertical half-axis takes the across factor too, so a circle stays round on the paper
    // even where a unit down has another length.
    const double rx = horizontal * across, ry = vertical * across;
    // The first figure sets the bounds outright; merging it would mix in the bounds left by the
    // previous copy, or the initial zeros.
    if (!extentSet_) {
        left_ = x - rx, right_ = x + rx, top_ = y - ry, bottom_ = y + ry;
        extentSet_ = true;
        return;
    }
    left_ = std::min(left_, x - rx);
    right_ = std::max(right_, x + rx);
    top_ = std::min(top_, y - ry);
    bottom_ = std::max(bottom_, y + ry);
}

void CopyRecorder::add(double cx, double cy, const Orientation* orientation) {
    const PdfPageGeometry& g = geometry_;
    CopyPlace place;
    const PointOnPaper centre = onPaper(cx, cy);
    place.x = centre.x * kMmPerPoint;
    place.y = centre.y * kMmPerPoint;
    if (orientation) {
        // The axis (cosA, sinA) in sheet units, y downwards, as it lies on the paper.
        const double across = static_cast<double>(orientation->cosA) * unitAcross();
        // Negated because sheet y runs downwards while the angle counts counter-clockwise: with
        // cosA 0 and sinA 1 the axis points down, atan2 gives -90, and the step below makes it
        // 270.
        const double up = -static_cast<double>(orientation->sinA) * unitDown();
        double degrees = std::atan2(up, across) * 180.0 / std::numbers::pi;
        if (degrees < 0)
            degrees += 360.0;
        // A tiny negative angle such as -1e-15 rounds to exactly 360 when 360 is added; it becomes
        // 0 to keep the range half-open.
        place.angle = degrees >= 360.0 ? 0.0 : degrees;
    }
    // A copy that painted no figure keeps the defaults, a width and height of 0 and whole set. The
    // edge test compares points with points; only the stored sizes are converted.
    if (extentSet_) {
        place.width = (right_ - left_) * kMmPerPoint;
        place.height = (bottom_ - top_) * kMmPerPoint;
        place.whole = left_ >= g.printableLeft - kEdgeSlackPoints && top_ >= g.printableTop - kEdgeSlackPoints &&
                      right_ <= g.printableLeft + g.printableWidth + kEdgeSlackPoints &&
                      bottom_ <= g.printableTop + g.printableHeight + kEdgeSlackPoints;
    }
    copies_.push_back(place);
}

}  // namespace kit
