#pragma once

#include "kit/core/errors.h"
#include "kit/core/lattice.h"
#include "kit/core/numbers.h"
#include "kit/core/surface.h"

#include <cstdint>
#include <string>

namespace kit {

// The default printer's page. Width and Height are the paper's size in twips;
// after the set-up the printable area runs from ScaleLeft to ScaleLeft +
// ScaleWidth across and from ScaleTop to ScaleTop + ScaleHeight down.
class PrinterPage : public Surface {
public:
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    // Ends the document: the page goes to the printer.
    virtual void EndDoc() = 0;
    // The page pass tells where one copy begins and ends: its centre and
    // orientation. What is drawn in between is that copy.
    virtual void beginCopy(double cx, double cy, float cosA, float sinA) { (void)cx, (void)cy, (void)cosA, (void)sinA; }
    virtual void endCopy() {}

    void setScaleWidth(float value) { scaleWidth_ = value; }
    void setScaleHeight(float value) { scaleHeight_ = value; }
    void setScaleLeft(float value) { scaleLeft_ = value; }
    void setScaleTop(float value) { scaleTop_ = value; }
    void setDrawWidth(int16_t value) { drawWidth_ = value; }

    float scaleWidth() const { return scaleWidth_; }
    float scaleHeight() const { return scaleHeight_; }
    float scaleLeft() const { return scaleLeft_; }
    float scaleTop() const { return scaleTop_; }
    int16_t drawWidth() const { return drawWidth_; }

protected:
    PrinterPage() : Surface(kFillTransparent, kBlack) {}

private:
    float scaleWidth_ = 1;
    float scaleHeight_ = 1;
    float scaleLeft_ = 0;
    float scaleTop_ = 0;
    int16_t drawWidth_ = 1;
};

// Origin at the centre of the printable area, one sheet unit per twip of the
// paper, outlines one device pixel wide, closed figures solid.
void setUpPage(PrinterPage& page);

// The page width readout and the unit length readout (millimetres per sheet
// unit, taking the printable width as 200 mm, rounded to whole micrometres).
std::string pageWidthReadout(int32_t paperWidthTwips);
std::string unitLengthReadout(int32_t paperWidthTwips);

// How many copies the page pass puts on a page of the given scale: the nodes
// from -ScaleWidth/2 to ScaleWidth/2 at 10 dx across and likewise down.
// Throws OverflowError wherever the page pass would, its last 16-bit step
// past the page included.
int32_t pageCopies(float scaleWidth, float scaleHeight, const LatticeParams& params);

// One jittered pass over the whole page at ten times the preview's pitch and
// amplitudes, full-width jitter, a new angle per copy where `orientation` is
// given. draw() renders the copy at (cellX, cellY).
template <class CentreT, class Random, class Draw>
void pagePass(PrinterPage& page, const LatticeParams& params, LatticeNodes<CentreT>& nodes, Random& random,
              Orientation* orientation, Draw&& draw) {
    const int16_t xEnd = roundToInt16(page.scaleWidth() / 2.0);
    const int16_t xStart = roundToInt16(-page.scaleWidth() / 2.0);
    const int16_t xStep = mul16(10, params.dx);
    for (nodes.gridX = xStart; nodes.gridX <= xEnd; nodes.gridX = add16(nodes.gridX, xStep)) {
        const int16_t yEnd = roundToInt16(page.scaleHeight() / 2.0);
        const int16_t yStart = roundToInt16(-page.scaleHeight() / 2.0);
        const int16_t yStep = mul16(10, params.dy);
        for (nodes.gridY = yStart; nodes.gridY <= yEnd; nodes.gridY = add16(nodes.gridY, yStep)) {
            const double x = (1.0 - 2.0 * random.nextRandom()) * params.stx * 10.0 + nodes.gridX;
            const double y = (1.0 - 2.0 * random.nextRandom()) * params.sty * 10.0 + nodes.gridY;
            if (orientation)
                orientation->set(randomAngle(random.nextRandom(), params.da));
            nodes.cellX = storeCentre<CentreT>(x);
            nodes.cellY = storeCentre<CentreT>(y);
            page.beginCopy(static_cast<double>(nodes.cellX), static_cast<double>(nodes.cellY),
                           orientation ? orientation->cosA : 1.0f, orientation ? orientation->sinA : 0.0f);
            draw();
            page.endCopy();
        }
    }
}

// The whole print job: set-up, page pass, end of document.
template <class CentreT, class Random, class Draw>
void printSheet(PrinterPage& page, const LatticeParams& params, LatticeNodes<CentreT>& nodes, Random& random,
                Orientation* orientation, Draw&& draw) {
    setUpPage(page);
    pagePass(page, params, nodes, random, orientation, draw);
    page.EndDoc();
}

}  // namespace kit
