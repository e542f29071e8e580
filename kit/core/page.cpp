/*
 * Prepares a printer page and works out its copy count and read-outs. The set-up must precede the
 * page pass, which takes its bounds from the scale stored here.
 */
#include "kit/core/page.h"

#include <cmath>

namespace kit {

namespace {

void requireUsableWidth(int32_t paperWidthTwips) {
    if (paperWidthTwips <= 0)
        throw PrinterError("The default printer reports a paper width of " + formatInt32(paperWidthTwips) +
                           ", so no sheet can be laid out on it.");
}

}  // namespace

void setUpPage(PrinterPage& page) {
    const int32_t height = page.Height();
    page.setScaleHeight(static_cast<float>(height));
    const int32_t width = page.Width();
    page.setScaleWidth(static_cast<float>(width));
    requireUsableWidth(width);
    if (height <= 0)
        throw PrinterError("The default printer reports a paper height of " + formatInt32(height) +
                           ", so no sheet can be laid out on it.");
    // Uses the scale sizes set above: a width of 11906 puts the left edge at -5953 and the right
    // edge at 5953.
    page.setScaleLeft(-page.scaleWidth() / 2);
    page.setScaleTop(-page.scaleHeight() / 2);
    page.setDrawWidth(1);
    page.setFillStyle(kFillSolid);
}

// Counts without drawing or taking random values. With a width of 11906 and dx 50, nodes run from
// -5953 in steps of 500, so 11906 / 500 + 1 gives 24 across.
int32_t pageCopies(float scaleWidth, float scaleHeight, const LatticeParams& params) {
    auto along = [](float scale, int16_t pitch) {
        const int32_t last = roundToInt16(scale / 2.0), first = roundToInt16(-scale / 2.0);
        const int16_t step = mul16(10, pitch);
        if (last < first)
            return int32_t{0};
        const int32_t copies = (last - first) / step + 1;
        // The pass steps once past its last node in 16 bits, as the page pass does.
        add16(static_cast<int16_t>(first + (copies - 1) * step), step);
        return copies;
    };
    return along(scaleWidth, params.dx) * along(scaleHeight, params.dy);
}

std::string pageWidthReadout(int32_t paperWidthTwips) { return formatInt32(paperWidthTwips); }

std::string unitLengthReadout(int32_t paperWidthTwips) {
    requireUsableWidth(paperWidthTwips);
    // 200000 is 200 mm in micrometres, and adding 0.5 before the floor rounds to the nearest:
    // 11906 twips give 16.8, then 17, which reads 0.017.
    const double micrometres = std::floor(200000.0 / paperWidthTwips + 0.5);
    return formatDouble(micrometres / 1000.0);
}

}  // namespace kit
