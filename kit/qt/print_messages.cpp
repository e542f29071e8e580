/*
 * Builds the wording that the print path's errors share, as plain strings with no state kept
 * between calls. Text from elsewhere is decoded one UTF-8 sequence at a time, and each sequence is
 * either copied whole or replaced by a printable escape. The other functions join finished pieces
 * into sentences and turn paper sizes into millimetres; they do not escape what they are given.
 */
#include "kit/qt/print_messages.h"

#include "kit/core/numbers.h"
#include "kit/qt/print_destination.h"

#include <cmath>

namespace kit::says {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kMmPerTwip = 25.4 / 1440.0;

// Rounds to a tenth: 595 pt is 209.903 mm and shows as 209.9.
std::string millimetres(double value) { return formatDouble(std::round(value * 10) / 10); }

// The length of the UTF-8 sequence at `at`, and its code point; 0 where the bytes are no UTF-8.
size_t utf8Sequence(const std::string& text, size_t at, char32_t& point) {
    // `at` must lie inside the text; only the bytes after the lead are checked against its end.
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, so they are left out here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 80 A8 gives 0x2, then 0x80, then 0x2028.
        point = (point << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and points past Unicode's end are no UTF-8 either.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
        return 0;
    return length;
}

bool mustEscape(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
           (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0x200E ||
           point == 0x200F || point == 0x061C;
}

// Fills from the right and pads with zeros; digits beyond `digits` are dropped. Four are enough
// here, as the highest point escaped is 0x2069.
std::string hex(unsigned value, int digits) {
    static const char kDigits[] = "0123456789abcdef";
    std::string written(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        written[static_cast<size_t>(i)] = kDigits[value & 0xFu];
    return written;
}

}  // namespace

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string outside(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t point = 0;
        const size_t length = utf8Sequence(text, at, point);
        if (length == 0) {
            // Only one byte is skipped, so a valid character right after a stray byte is still
            // read as itself.
            shown += "\\x" + hex(static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        if (!mustEscape(point))
            shown.append(text, at, length);
        else if (point == '\n')
            shown += "\\n";
        else if (point == '\r')
            shown += "\\r";
        else if (point == '\t')
            shown += "\\t";
        else if (point < 0x80)
            shown += "\\x" + hex(point, 2);
        else
            shown += "\\u" + hex(point, 4);
        at += length;
    }
    return shown;
}

// Every escape is longer than the bytes it replaces, so any replacement shows as a difference.
bool hasControls(const std::string& text) { return outside(text) != text; }

std::string sentence(const std::string& text, const std::string& next) {
    std::string whole = text;
    // Trailing spaces go first, or they would hide a closing mark and a second one would be added.
    while (!whole.empty() && whole.back() == ' ')
        whole.pop_back();
    if (!whole.empty() && whole.back() != '.' && whole.back() != '!' && whole.back() != '?')
        whole += '.';
    if (!next.empty())
        whole += (whole.empty() ? "" : " ") + next;
    return whole;
}

std::string paperTooLarge(const DefaultPaper& paper, const std::string& consequence) {
    // sizePoints is upright, so a landscape sheet swaps its sides: 595 x 842 pt is 842 across.
    const double across = paper.landscape ? paper.sizePoints.height() : paper.sizePoints.width();
    const double down = paper.landscape ? paper.sizePoints.width() : paper.sizePoints.height();
    // The places of the copies are 16-bit numbers of sheet units (twips) about the page's centre.
    const double reach = (32767.0 + 32768.0) * kMmPerTwip;
    return "The paper of the default printer " + quoted(paper.destination) + ", " + paper.paperName + " (" +
           millimetres(across * kMmPerPoint) + " x " + millimetres(down * kMmPerPoint) +
           " mm), is too large for the sheet's 16-bit units: the copies' places must stay within -32768 to 32767 "
           "units of 1/1440 inch about the middle of the page, less than " +
           millimetres(reach) + " mm across and down. Choose smaller paper. " + consequence;
}

}  // namespace kit::says
