/*
 * Builds a one-page PDF whose bars a user measures with a ruler to see whether a printer keeps its
 * scale. checkPageDocument first tests the printable area, then takes the bars from checkPageBars
 * and the text from checkPageLines and lays both out in millimetres down from the paper's top left
 * corner. Content gathers the drawing operators, turning millimetres into points and flipping the
 * vertical axis. The finished stream goes with the fonts and document information into a list of
 * objects, which pdfFile makes into the result.
 */
#include "kit/core/check_page.h"

#include "kit/core/errors.h"
#include "kit/core/pdf_file.h"
#include "kit/core/sheet_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kit {

namespace {

// An inch is 72 points or 25.4 mm, so the geometry's points times this are millimetres.
constexpr double kMmPerPoint = 25.4 / 72;
constexpr double kBarMm = 100.0;
constexpr double kBarThicknessMm = 1.5;
constexpr double kTickWidthMm = 0.12;
// Where the bars lie, mm from the printable area's top left corner.
constexpr double kInsetMm = 8;
constexpr double kAcrossBarsTopMm = 22;
constexpr double kAcrossBarsStepMm = 20;
// The second across bar lies at 22 + 20 = 42 mm with its label's baseline at 48.5 mm, so the down
// bars start well below both.
constexpr double kDownBarsTopMm = 72;
constexpr double kDownBarsStepMm = 28;
// Right of the second down bar, which stands at 8 + 28 = 36 mm and has its label's baseline at
// 50.5 mm.
constexpr double kTextLeftMm = 74;
// The room the bars and their labels need.
constexpr double kNeededWidthMm = kInsetMm + kBarMm + 12;
constexpr double kNeededHeightMm = kDownBarsTopMm + kBarMm + 10;

// Formats without converting: points and font sizes pass through here as well as millimetres.
std::string mm(double value, int decimals) { return pointDecimal(value, decimals); }

// UTF-8 text as WinAnsi bytes in a PDF string: what the standard fonts can
// show is kept, a control character or anything beyond Latin-1 becomes '?'.
std::string pdfText(const std::string& utf8) {
    std::string out = "(";
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = byte;
        if (byte >= 0x80) {
            code = '?';
            // Lead bytes C2 and C3 cover U+0080 to U+00FF in two bytes: C3 A9 gives (3 << 6) |
            // 0x29 = 0xE9, written below as \351.
            if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
                (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
                code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
                ++i;
            } else {
                // Skips the rest of a longer character, so that it leaves one '?' rather than one
                // for each byte.
                while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
                    ++i;
            }
            // 0x80 to 0x9F are control codes in Latin-1 but mostly printable signs in WinAnsi, so
            // passing them on would show the wrong character.
            if (code < 0xA0)
                code = '?';
        }
        if (code < 0x20 || code == 0x7f) {
            out += '?';
        } else if (code == '(' || code == ')' || code == '\\') {
            // A bare parenthesis or backslash could end the PDF string early or change its
            // meaning.
            out += '\\';
            out += static_cast<char>(code);
        } else if (code > 0x7e) {
            // Holds the backslash, three digits and the terminator; code is at most 0xFF, which is
            // 377 in octal.
            char octal[6];
            std::snprintf(octal, sizeof octal, "\\%03o", code);
            out += octal;
        } else {
            out += static_cast<char>(code);
        }
    }
    return out + ")";
}

// Outside text on one line: control characters shown as '?'.
std::string plain(const std::string& text) {
    std::string out;
    // The limit counts bytes. The cast keeps UTF-8 bytes from 0x80 up out of the control range
    // where char is signed.
    for (const char c : text.substr(0, 200))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

// The page's content, in mm from the paper's top left corner, written in points.
class Content {
public:
    explicit Content(double paperHeightPt) : height_(paperHeightPt) {}

    // PDF measures upwards from the bottom edge and `re` takes the lower left corner, hence both
    // top and height are subtracted: on 297 mm paper, top 22 and height 1.5 give 273.5 mm.
    void rectangle(double left, double top, double width, double height) {
        out_ += pt(left) + " " + pt(height_mm() - top - height) + " " + pt(width) + " " + pt(height) + " re f\n";
    }
    // Text at (x, y), y its baseline; turned a quarter counter-clockwise where `upwards`.
    void text(double x, double y, double sizePt, const std::string& utf8, bool bold = false, bool upwards = false) {
        const std::string at = pt(x) + " " + pt(height_mm() - y);
        // F1 and F2 must match the font names in the page's resources. The four numbers before the
        // position are the text matrix, either upright or a quarter turn.
        out_ += std::string("BT /") + (bold ? "F2 " : "F1 ") + mm(sizePt, 1) + " Tf " +
                (upwards ? "0 1 -1 0 " : "1 0 0 1 ") + at + " Tm " + pdfText(utf8) + " Tj ET\n";
    }
    const std::string& str() const { return out_; }

private:
    double height_mm() const { return height_ * kMmPerPoint; }
    // Four decimals of a point are finer than 0.0001 mm, so rounding does not disturb the bar
    // lengths.
    static std::string pt(double millimetres) { return mm(millimetres / kMmPerPoint, 4); }

    double height_;
    std::string out_;
};

// A bar from (left, top) along its axis with a tick at every `tickEvery` of
// its length, longer at every fifth and numbered at every tenth by
// `numberStep`; no tick reaches past the bar's ends, so its ends are the bar's.
void drawBar(Content& page, const CheckBar& bar, double left, double top, double tickEvery, double numberStep) {
    const double length = bar.lengthMm;
    if (bar.across)
        page.rectangle(left, top, length, kBarThicknessMm);
    else
        page.rectangle(left, top, kBarThicknessMm, length);
    // The small addition saves the end tick when a quotient such as 30 comes out a hair below the
    // whole number.
    const auto ticks = static_cast<int>(std::floor(length / tickEvery + 1e-9));
    for (int i = 0; i <= ticks; ++i) {
        // Moves the end ticks inwards by half their width: on a 100 mm bar they centre on 0.06 and
        // 99.94 mm.
        const double at = std::clamp(i * tickEvery, kTickWidthMm / 2, length - kTickWidthMm / 2);
        const bool numbered = i % 10 == 0;
        const double reach = numbered ? 3.5 : i % 5 == 0 ? 2.5 : 1.5;
        const int tenth = i / 10;
        // Tick 30 is numbered 3 * 10 = 30 on a millimetre bar and 3 * 1000 = 3,000 on a unit bar.
        const std::string number = groupedThousands(std::llround(tenth * numberStep));
        if (bar.across) {
            page.rectangle(left + at - kTickWidthMm / 2, top - reach, kTickWidthMm, reach);
            // Half a millimetre per character is about half a digit's width at 5 points, which
            // centres the number over its tick.
            if (numbered)
                page.text(left + at - 0.5 * static_cast<double>(number.size()), top - reach - 0.8, 5, number);
        } else {
            page.rectangle(left + kBarThicknessMm, top + at - kTickWidthMm / 2, reach, kTickWidthMm);
            if (numbered)
                page.text(left + kBarThicknessMm + reach + 0.6, top + at + 0.9, 5, number);
        }
    }
}

}  // namespace

// Needs a unit count above zero; checkPageDocument checks this before it asks for any bars or
// lines.
double CheckPageFacts::unitAcrossMm() const { return geometry.printableWidth * kMmPerPoint / unitsAcross; }
double CheckPageFacts::unitDownMm() const { return geometry.printableHeight * kMmPerPoint / unitsDown; }

// Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
// 1234,567 and then 1,234,567. The index is signed because it drops below zero for short numbers,
// and the minus sign is added last so that no comma can follow it.
std::string groupedThousands(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return (value < 0 ? "-" : "") + digits;
}

// Gives the millimetre bar before the unit bar in each direction; checkPageDocument places them in
// that order.
std::vector<CheckBar> checkPageBars(const CheckPageFacts& facts) {
    std::vector<CheckBar> bars;
    for (const bool across : {true, false}) {
        const double unit = across ? facts.unitAcrossMm() : facts.unitDownMm();
        const char* way = across ? " across" : " down";
        bars.push_back({across, kBarMm, 0, mm(kBarMm, 1) + " mm" + way});
        // The largest whole thousand of units within the millimetre bar.
        const auto thousands = std::max<int32_t>(1, static_cast<int32_t>(std::floor(kBarMm / (1000 * unit))));
        // With a unit of 0.03 mm, 100 / 30 rounds down to 3, which makes a bar of 3,000 units and
        // 90 mm.
        const int32_t units = 1000 * thousands;
        const double length = units * unit;
        bars.push_back({across, length, units, groupedThousands(units) + " units = " + mm(length, 2) + " mm" + way});
    }
    return bars;
}

std::vector<std::string> checkPageLines(const CheckPageFacts& facts) {
    const PdfPageGeometry& g = facts.geometry;
    const std::string queue = facts.queue.empty() ? "none (saved as a file)" : plain(facts.queue);
    std::string paper = plain(facts.paper) + ", " + mm(g.paperWidth * kMmPerPoint, 1) + " x " +
                        mm(g.paperHeight * kMmPerPoint, 1) + " mm";
    if (!facts.paperNote.empty())
        paper += " (" + plain(facts.paperNote) + ")";
    // Factors of 1000 turn millimetres into micrometres. The micro sign is two UTF-8 bytes within
    // Latin-1, so pdfText keeps it.
    return {
        "Printer queue: " + queue,
        "Paper: " + paper,
        "Printable area: " + mm(g.printableWidth * kMmPerPoint, 2) + " x " + mm(g.printableHeight * kMmPerPoint, 2) +
            " mm, from " + mm(g.printableLeft * kMmPerPoint, 2) + " mm left and " +
            mm(g.printableTop * kMmPerPoint, 2) + " mm top",
        "1 unit = " + mm(1000 * facts.unitAcrossMm(), 4) + " \xC2\xB5m across, " + mm(1000 * facts.unitDownMm(), 4) +
            " \xC2\xB5m down (" + groupedThousands(facts.unitsAcross) + " x " + groupedThousands(facts.unitsDown) +
            " units)",
        "Made " + plain(facts.date) + " by " + plain(facts.program) + " " + plain(facts.version),
        "To check: measure each bar with a ruler from end to end;",
        "each should be as long as its label says, within 0.5 mm",
        "(0.5 %); a scan at 600 dpi or more tells within 0.05 mm.",
    };
}

std::string checkPageDocument(const CheckPageFacts& facts, const std::string& title,
                              const PdfSheetPage::Information& information) {
    const PdfPageGeometry& g = facts.geometry;
    const double left = g.printableLeft * kMmPerPoint, top = g.printableTop * kMmPerPoint;
    const double width = g.printableWidth * kMmPerPoint, height = g.printableHeight * kMmPerPoint;
    // Must come before the bars are worked out, since their unit lengths divide by these counts.
    if (facts.unitsAcross <= 0 || facts.unitsDown <= 0 || width < kNeededWidthMm || height < kNeededHeightMm)
        throw PrinterError("The printable area of " + plain(facts.paper) + " (" + mm(width, 1) + " x " + mm(height, 1) +
                           " mm) cannot hold the check page's bars, which need " + mm(kNeededWidthMm, 0) + " x " +
                           mm(kNeededHeightMm, 0) + " mm, so no check page was made.");
    // Takes the paper height in points, unlike the drawing calls, which take millimetres.
    Content page(g.paperHeight);
    const double x0 = left + kInsetMm;
    page.text(x0, top + kInsetMm + 4, 14, "Scale check page of " + plain(facts.program), true);
    const std::vector<CheckBar> bars = checkPageBars(facts);
    // Separate counters, so that each direction's bars step from their own starting place.
    int across = 0, down = 0;
    for (const CheckBar& bar : bars) {
        // Millimetre ticks, or a tick at every 100 units.
        const double tickMm = bar.units == 0 ? 1.0 : 100.0 * bar.lengthMm / bar.units;
        // Every tenth tick is numbered: ten ticks of 1 mm make 10, ten of 100 units make 1,000.
        // For 3,000 units in 90 mm the ticks are 3 mm apart.
        const double numberStep = bar.units == 0 ? 10 : 1000;
        if (bar.across) {
            const double y = top + kAcrossBarsTopMm + across++ * kAcrossBarsStepMm;
            drawBar(page, bar, x0, y, tickMm, numberStep);
            page.text(x0, y + kBarThicknessMm + 5, 9, bar.label);
        } else {
            const double x = x0 + down++ * kDownBarsStepMm;
            drawBar(page, bar, x, top + kDownBarsTopMm, tickMm, numberStep);
            // Starts level with the bar's lower end and reads upwards alongside it.
            page.text(x + kBarThicknessMm + 13, top + kDownBarsTopMm + bar.lengthMm, 9, bar.label, false, true);
        }
    }
    double y = top + kDownBarsTopMm + 4;
    for (const std::string& line : checkPageLines(facts)) {
        page.text(left + kTextLeftMm, y, 9, line);
        y += 5.5;
    }

    // Position sets the number that references use, counting from 1: the page is 3, its content 4,
    // the information 5 and the fonts 6 and 7. An object added in between would break them.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + mm(g.paperWidth, 4) + " " +
                      mm(g.paperHeight, 4) + "] /Resources << /Font << /F1 6 0 R /F2 7 0 R >> >> /Contents 4 0 R >>");
    // The length counts the content's bytes alone, without the line breaks next to the stream
    // keywords.
    objects.push_back("<< /Length " + std::to_string(page.str().size()) + " >>\nstream\n" + page.str() + "\nendstream");
    std::string info = "<< /Title " + pdfText(title) + " /Creator " + pdfText(title);
    if (!information.subject.empty())
        info += " /Subject " + pdfText(information.subject);
    // Optional entries are left out when empty instead of being written as empty strings.
    if (!information.creationDate.empty())
        info += " /CreationDate " + pdfText(information.creationDate);
    objects.push_back(info + " /Producer " + pdfText(information.producer) + " >>");
    // The regular font must come first, as F1 points to object 6 and F2 to object 7. The encoding
    // matches the bytes pdfText writes.
    for (const char* font : {"Helvetica", "Helvetica-Bold"})
        objects.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + font +
                          " /Encoding /WinAnsiEncoding >>");

    return pdfFile(objects);
}

}  // namespace kit
