#pragma once

#include "kit/core/lattice.h"
#include "kit/core/page.h"
#include "kit/core/pdf_sheet.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// Where one copy of a sheet landed on the paper, in millimetres from the
// paper's top left corner (y downwards).
struct CopyPlace {
    double x = 0;
    double y = 0;
    double angle = 0;   // degrees counter-clockwise as printed, 0 <= angle < 360
    double width = 0;   // the copy's outer extent across
    double height = 0;  // and down
    bool whole = true;  // the outer extent lies within the printable area
};

// The ground truth of one sheet: the paper it was laid out on, the settings
// it was made with and where every copy landed, in page-pass order.
struct SheetRecord {
    std::string program;
    std::string version;
    std::string paper;         // the name users know it by, with a note where no printer told it
    PdfPageGeometry geometry;  // points
    double unitAcross = 0;     // millimetres per sheet unit
    double unitDown = 0;
    std::vector<std::pair<std::string, std::string>> object;  // the object's settings, name and value
    LatticeParams lattice;
    bool turned = false;  // copies get a random angle (da applies)
    std::string queue;    // of a printed sheet
    int jobId = 0;
    std::vector<CopyPlace> copies;

    int32_t wholeCopies() const;
};

// The record as CSV: comment lines naming the sheet, then one row per copy.
// Numbers are written with a point whatever the locale.
std::string sheetCsv(const SheetRecord& record);

// A number with a point and `decimals` places, whatever the locale.
std::string pointDecimal(double value, int decimals);
// The shortest text with a point that reads back as the same float.
std::string pointNumber(float value);

// Measures each copy by having it drawn once more on a page of its own that
// paints nothing and only keeps the extent of the figures, in points on the
// paper laid out by `geometry`. Made after the set-up of the page it stands
// beside, whose scale it takes.
class CopyRecorder : public PrinterPage {
public:
    CopyRecorder(const PrinterPage& page, const PdfPageGeometry& geometry);

    int32_t Width() override { return 0; }
    int32_t Height() override { return 0; }
    void EndDoc() override {}

    // Adds the copy that `render(*this)` draws centred on (cx, cy) in sheet
    // units, turned by `orientation` where there is one.
    template <class Render>
    void record(double cx, double cy, const Orientation* orientation, Render&& render) {
        extentSet_ = false;
        render(static_cast<PrinterPage&>(*this));
        add(cx, cy, orientation);
    }

    // The record of the copies so far, on the paper and with the settings of the pass.
    SheetRecord sheet(const LatticeParams& params, bool turned) const;

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    struct PointOnPaper {
        double x, y;
    };
    PointOnPaper onPaper(double cx, double cy) const;
    void add(double cx, double cy, const Orientation* orientation);
    double unitAcross() const;
    double unitDown() const;

    PdfPageGeometry geometry_;
    bool extentSet_ = false;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // points
    std::vector<CopyPlace> copies_;
};

// The whole print job of printSheet, recording where each copy landed (the
// record's program, paper, object and queue are the caller's to fill in): each
// copy is drawn by render(page) on the page and measured by render(recorder).
// The renderings take no random values, so the page is the one printSheet draws.
template <class CentreT, class Random, class Render>
SheetRecord printRecordedSheet(PrinterPage& page, const PdfPageGeometry& geometry, const LatticeParams& params,
                               LatticeNodes<CentreT>& nodes, Random& random, Orientation* orientation,
                               Render&& render) {
    setUpPage(page);
    CopyRecorder recorder(page, geometry);
    pagePass(page, params, nodes, random, orientation, [&] {
        render(page);
        recorder.record(static_cast<double>(nodes.cellX), static_cast<double>(nodes.cellY), orientation, render);
    });
    page.EndDoc();
    return recorder.sheet(params, orientation != nullptr);
}

}  // namespace kit
