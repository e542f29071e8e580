/*
 * Measures where each copy of a printed sheet lands on the paper and turns the finished record
 * into text: a CSV table, a JSON description, a subject line and dates. For each copy,
 * CopyRecorder's inline record() clears the extent flags, lets the drawing call paintEllipse() for
 * its figures, and then has add() turn the gathered extent into a CopyPlace. Measuring is done in
 * points and the places are stored in millimetres, while the geometry kept in the record stays in
 * points. The text writers only read a SheetRecord, and their numbers go through std::to_chars so
 * that a locale cannot change the decimal point.
 */
#include "kit/core/sheet_record.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace kit {

namespace {

// An inch is 72 points or 25.4 mm, so a point is about 0.3528 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
// Rounding of the extent's sums must not cut a copy that ends on the edge.
constexpr double kEdgeSlackPoints = 1e-9;

}  // namespace

// The places are fixed, trailing zeros included: 1.5 with 4 decimals gives "1.5000". The sign is
// dropped after rounding, because only the digits show whether anything is left: -0.00001 first
// becomes "-0.0000", then "0.0000", while "-0.0001" keeps its sign.
std::string pointDecimal(double value, int decimals) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    std::string out(text, end);
    // A value that rounds to zero is written without its sign.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

// The float has its own overload because widening it first would lengthen the text: 0.1f gives
// "0.1", but the same value as a double needs "0.10000000149011612".
std::string pointNumber(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// These words go into the placement column of the CSV, so changing one changes the file format.
// Off leaves the switch and shares the final return, which also gives every path a value.
const char* placementName(Placement placement) {
    switch (placement) {
        case Placement::Whole:
            return "whole";
        case Placement::Cut:
            return "cut";
        case Placement::Off:
            break;
    }
    return "off";
}

// The shortest form may be an exponent: 100000.0 is written "1e+05", which JSON accepts as a
// number.
std::string pointNumber(double value) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

int32_t SheetRecord::count(Placement placement) const {
    return static_cast<int32_t>(
        std::count_if(copies.begin(), copies.end(), [&](const CopyPlace& c) { return c.placement == placement; }));
}

std::string copiesOnPaper(const SheetRecord& record) {
    const int32_t on = record.onPaper();
    return std::to_string(on) + (on == 1 ? " copy, " : " copies, ") + std::to_string(record.count(Placement::Whole)) +
           " whole";
}

// Copies that are off the paper get a row too, so the index, counted from 1, follows the order of
// record.copies without gaps.
std::string sheetCsv(const SheetRecord& record) {
    std::string out = "index,x_mm,y_mm,angle_deg,width_mm,height_mm,placement\n";
    int32_t index = 0;
    for (const CopyPlace& c : record.copies) {
        out += std::to_string(++index) + "," + pointDecimal(c.x, 4) + "," + pointDecimal(c.y, 4) + "," +
               pointDecimal(c.angle, 4) + "," + pointDecimal(c.width, 4) + "," + pointDecimal(c.height, 4) + "," +
               placementName(c.placement) + "\n";
    }
    return out;
}

namespace {

// A JSON string of outside text: quotes, backslashes and control characters
// escaped, so that no name can end the string or break the line.
std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and pass for a
        // control character. As unsigned it falls through to the last branch, so UTF-8 text is
        // copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[byte >> 4u];
            out += kHex[byte & 0xfu];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A JSON object written member by member, one to a line.
class JsonObject {
public:
    // The depth is that of the object's own closing brace, at two spaces a level, and members sit
    // one level further in. It must match the place where the object is nested, since add()
    // inserts finished text without indenting it again.
    explicit JsonObject(int depth) : indent_(static_cast<size_t>(depth) * 2, ' ') {}
    // The name is escaped here but the value is taken as ready JSON, so outside text has to go
    // through text() instead. The separator is written before every member but the first, which
    // leaves no trailing comma.
    JsonObject& add(const std::string& name, const std::string& json) {
        body_ += (body_.empty() ? "" : ",\n") + indent_ + "  " + jsonText(name) + ": " + json;
        return *this;
    }
    JsonObject& number(const std::string& name, double value) { return add(name, pointNumber(value)); }
    JsonObject& text(const std::string& name, const std::string& value) { return add(name, jsonText(value)); }
    std::string str() const { return body_.empty() ? "{}" : "{\n" + body_ + "\n" + indent_ + "}"; }

private:
    std::string indent_;
    std::string body_;
};

double toMm(double points) { return points * kMmPerPoint; }

}  // namespace

// Inner objects are completed before the outer one takes their str(), because a member is stored
// as text and later additions to the inner object would not show.
std::string sheetJson(const SheetRecord& record) {
    const PdfPageGeometry& g = record.geometry;
    JsonObject paper(1);
    paper.text("name", record.paper);
    if (!record.paperNote.empty())
        paper.text("note", record.paperNote);
    paper.number("width_mm", toMm(g.paperWidth)).number("height_mm", toMm(g.paperHeight));
    JsonObject printable(1);
    printable.number("left_mm", toMm(g.printableLeft))
        .number("top_mm", toMm(g.printableTop))
        .number("width_mm", toMm(g.printableWidth))
        .number("height_mm", toMm(g.printableHeight));
    JsonObject unit(1);
    unit.number("across_mm", record.unitAcross).number("down_mm", record.unitDown);
    JsonObject settings(1);
    for (const SliderSetting& setting : record.settings)
        settings.text(setting.caption, setting.readout);
    JsonObject lattice(1);
    // Calling pointNumber directly lets the field's own type choose the overload; number() would
    // convert to double first.
    lattice.number("dx", record.lattice.dx)
        .number("dy", record.lattice.dy)
        .add("stx", pointNumber(record.lattice.stx))
        .add("sty", pointNumber(record.lattice.sty));
    if (record.turned)
        lattice.add("da", pointNumber(record.lattice.da));
    JsonObject sizes(2);
    for (const ObjectSize& size : record.object.sizes)
        if (size.length)
            sizes.number(size.name + "_mm", size.value * record.unitAcross);
        else
            sizes.number(size.name, size.value);
    std::string figures;
    for (const ObjectFigure& f : record.object.figures) {
        JsonObject figure(3);
        // Positions down the page scale by unitDown, but both radii scale by unitAcross, as
        // ObjectFigure holds them in units across. With units of 0.1 mm across and 0.12 mm down, a
        // y of 50 is 6 mm and a vertical radius of 50 is 5 mm.
        figure.number("x_mm", f.x * record.unitAcross)
            .number("y_mm", f.y * record.unitDown)
            .number("radius_across_mm", f.radiusAcross * record.unitAcross)
            .number("radius_down_mm", f.radiusDown * record.unitAcross)
            .number("x_units", f.x)
            .number("y_units", f.y)
            .number("radius_across_units", f.radiusAcross)
            .number("radius_down_units", f.radiusDown)
            .add("filled", f.filled ? "true" : "false");
        if (f.filled) {
            // A hash sign, three pairs of hex digits and the terminating null take exactly 8
            // characters.
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", f.fill.red, f.fill.green, f.fill.blue);
            figure.text("fill", colour);
        }
        figures += (figures.empty() ? "\n      " : ",\n      ") + figure.str();
    }
    JsonObject object(1);
    object.add("sizes", sizes.str()).add("figures", "[" + figures + (figures.empty() ? "]" : "\n    ]"));
    JsonObject counts(1);
    counts.number("on_paper", record.onPaper())
        .number("whole", record.count(Placement::Whole))
        .number("cut", record.count(Placement::Cut))
        .number("off", record.count(Placement::Off))
        .number("rows", static_cast<double>(record.copies.size()));

    // The seed is written as an integer and not through number(), since a double cannot hold every
    // 64-bit value above 2^53.
    JsonObject top(0);
    top.text("program", record.program)
        .text("version", record.version)
        .text("date", record.date)
        .add("seed", std::to_string(record.seed))
        .add("paper", paper.str())
        .add("printable_area", printable.str())
        .add("unit", unit.str())
        .add("settings", settings.str())
        .add("lattice_canvas_units", lattice.str())
        .add("turned", record.turned ? "true" : "false")
        .add("object", object.str())
        .add("copies", counts.str());
    if (!record.queue.empty()) {
        JsonObject printed(1);
        printed.text("queue", record.queue).number("job", record.jobId);
        top.add("printed", printed.str());
    }
    return top.str() + "\n";
}

std::string sheetSubject(const SheetRecord& record) {
    std::string subject = record.program + " sheet on " + record.paper + ", seed " + std::to_string(record.seed);
    for (const SliderSetting& setting : record.settings)
        subject += "; " + setting.caption + " " + setting.readout;
    return subject;
}

std::string sheetDate() {
    using namespace std::chrono;
    sys_seconds now = floor<seconds>(system_clock::now());
    // The variable replaces the clock only if its whole text is one integer in range. An empty
    // value or trailing characters leave the current time in place.
    if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
        long long epoch = 0;
        const char* end = fixed + std::char_traits<char>::length(fixed);
        if (const auto [ptr, error] = std::from_chars(fixed, end, epoch); error == std::errc() && ptr == end)
            now = sys_seconds(seconds(epoch));
    }
    // Rounding down, not towards zero, keeps the time of day from going negative before 1970: -1
    // second is 23:59:59 on 1969-12-31. A value of 86461 gives 1970-01-02T00:01:01Z.
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss<seconds> time(now - day);
    char text[32];
    const int written = std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    return std::string(text, static_cast<size_t>(std::max(written, 0)));
}

// Keeping just the digits works because both formats run from year to second. The input must be in
// UTC: the Z is added regardless, and the digits of an offset would be appended to the time.
std::string pdfDate(const std::string& isoDate) {
    std::string digits;
    for (const char c : isoDate)
        if (c >= '0' && c <= '9')
            digits += c;
    return "D:" + digits + "Z";
}

// The scale is copied once, so the page must have its final scale by now; a later change to it
// would not reach the recorder and copies would be measured in the wrong place.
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

// Points per sheet unit, converted to mm: a printable width of 576 points over a scale width of
// 5760 gives 0.1 point, about 0.0353 mm. The scale width must not be zero.
double CopyRecorder::unitAcross() const {
    return geometry_.printableWidth / static_cast<double>(scaleWidth()) * kMmPerPoint;
}

double CopyRecorder::unitDown() const {
    return geometry_.printableHeight / static_cast<double>(scaleHeight()) * kMmPerPoint;
}

// The result is in points and is not clamped, so a centre outside the printable area stays
// outside. With the area starting at 18 and 576 wide, and a scale from 0 to 1152, a cx of 576
// lands at 18 + 288 = 306.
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
    const double rx = std::fabs(horizontal * across), ry = std::fabs(vertical * across);
    // The point of the printable area nearest the centre lies within the figure.
    const PdfPageGeometry& g = geometry_;
    const double nearX = std::clamp(x, g.printableLeft, g.printableLeft + g.printableWidth);
    const double nearY = std::clamp(y, g.printableTop, g.printableTop + g.printableHeight);
    // Distances are measured in radii, so a sum of squares below 1 means inside the ellipse. With
    // the edge at 18, a centre at 10 and a radius of 10, the reach is 0.8 and the figure enters;
    // with a radius of 8 it is exactly 1, and touching does not count. A zero radius cannot be
    // divided by: 0 stands for a match on that axis and 2 for a certain miss.
    const double reachX = rx > 0 ? (nearX - x) / rx : (nearX == x ? 0 : 2);
    const double reachY = ry > 0 ? (nearY - y) / ry : (nearY == y ? 0 : 2);
    if (reachX * reachX + reachY * reachY < 1)
        reachesIn_ = true;
    // The first figure overwrites the bounds, which still hold those of the previous copy;
    // record() resets only the flags.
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
        // Scaling each component by its own unit gives the angle as it lies on paper even where
        // the units differ. The minus sign turns y downwards into counter-clockwise: cosA 0 with
        // sinA -1 gives 90 degrees.
        const double up = -static_cast<double>(orientation->sinA) * unitDown();
        double degrees = std::atan2(up, across) * 180.0 / std::numbers::pi;
        if (degrees < 0)
            degrees += 360.0;
        // A tiny negative angle plus 360 can round to exactly 360.0, which would break the range 0
        // <= angle < 360.
        place.angle = degrees >= 360.0 ? 0.0 : degrees;
    }
    if (extentSet_) {
        place.width = (right_ - left_) * kMmPerPoint;
        place.height = (bottom_ - top_) * kMmPerPoint;
        // Whole is judged by the outer extent, Cut by the figures themselves. A copy whose
        // bounding box overlaps a corner of the printable area while none of its ellipses reaches
        // in is therefore Off.
        const bool whole = left_ >= g.printableLeft - kEdgeSlackPoints && top_ >= g.printableTop - kEdgeSlackPoints &&
                           right_ <= g.printableLeft + g.printableWidth + kEdgeSlackPoints &&
                           bottom_ <= g.printableTop + g.printableHeight + kEdgeSlackPoints;
        place.placement = whole ? Placement::Whole : reachesIn_ ? Placement::Cut : Placement::Off;
    }
    copies_.push_back(place);
}

}  // namespace kit
