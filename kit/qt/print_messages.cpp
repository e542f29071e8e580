/*
 * Builds the wording that the print path's errors share: names in quotes, text closed as
 * sentences, and the refusal of oversized paper, whose twip and point measures are converted to
 * millimetres.
 */
#include "kit/qt/print_messages.h"

#include "kit/core/numbers.h"
#include "kit/qt/print_destination.h"

#include <cmath>

namespace kit::says {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kMmPerTwip = 25.4 / 1440.0;

// One decimal is kept: a width of 595 points is 209.903 mm and is shown as 209.9.
std::string millimetres(double value) { return formatDouble(std::round(value * 10) / 10); }

}  // namespace

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string sentence(const std::string& text, const std::string& next) {
    std::string whole = text;
    while (!whole.empty() && whole.back() == ' ')
        whole.pop_back();
    // A text that is empty by now gets no full stop, so that `next` can stand alone without a
    // leading space.
    if (!whole.empty() && whole.back() != '.' && whole.back() != '!' && whole.back() != '?')
        whole += '.';
    if (!next.empty())
        whole += (whole.empty() ? "" : " ") + next;
    return whole;
}

std::string paperTooLarge(const DefaultPaper& paper, const std::string& consequence) {
    // sizePoints describes the upright sheet, so a landscape page swaps its sides to give the size
    // as printed.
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
