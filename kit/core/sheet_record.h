#pragma once

#include "kit/core/lattice.h"
#include "kit/core/page.h"
#include "kit/core/pdf_sheet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// How much of a copy the printable area holds: all of its outer extent,
// part of its figures, or none of them (nothing of it is printed).
enum class Placement { Whole, Cut, Off };
const char* placementName(Placement placement);

// Where one copy of a sheet landed on the paper, in millimetres from the
// paper's top left corner (y downwards).
struct CopyPlace {
    double x = 0;
    double y = 0;
    double angle = 0;   // degrees counter-clockwise as printed, 0 <= angle < 360
    double width = 0;   // the copy's outer extent across
    double height = 0;  // and down
    Placement placement = Placement::Whole;
};

// One figure of the object as a copy draws it unturned, in sheet units: its
// centre from the copy's centre (y downwards) and its half-axes, both
// lengths in units across, as the page draws them.
struct ObjectFigure {
    double x = 0, y = 0;
    double radiusAcross = 0, radiusDown = 0;
    bool filled = false;
    Rgb fill{};  // of a filled figure; outlines are black
};

// A named size of the object: a length in sheet units across, or a plain
// number (a ratio) where `length` is false.
struct ObjectSize {
    std::string name;
    double value = 0;
    bool length = true;
};

// The object in full: its sizes by name and the figures they give.
struct ObjectDescription {
    std::vector<ObjectSize> sizes;
    std::vector<ObjectFigure> figures;
};

// A slider's value as the window shows it: its caption and its read-out.
struct SliderSetting {
    std::string caption;
    std::string readout;
};

// The ground truth of one sheet: the paper it was laid out on, the settings
// it was made with, the place of the random sequence it started from, and
// where every copy landed, in page-pass order.
struct SheetRecord {
    std::string program;
    std::string version;
    std::string date;          // ISO 8601, UTC
    uint64_t seed = 0;         // values of the program's sequence taken before the sheet
    std::string paper;         // the name users know it by
    std::string paperNote;     // where it comes from, where no printer told it
    PdfPageGeometry geometry;  // points
    double unitAcross = 0;     // millimetres per sheet unit
    double unitDown = 0;
    std::vector<SliderSetting> settings;
    ObjectDescription object;
    LatticeParams lattice;
    bool turned = false;  // copies get a random angle (da applies)
    std::string queue;    // of a printed sheet
    int jobId = 0;
    std::vector<CopyPlace> copies;
    std::string document;  // the PDF as it was written, byte for byte

    int32_t count(Placement placement) const;
    // Copies with anything of them on the paper: whole and cut.
    int32_t onPaper() const { return count(Placement::Whole) + count(Placement::Cut); }
};

// What a window does with the record of a press: completes it once the page
// is drawn, before the document ends, and keeps it as soon as the scheduler
// holds the page, whatever becomes of the job after that.
struct SheetKeeping {
    std::function<void(SheetRecord&)> complete;
    std::function<void(const SheetRecord&)> keep;
};

// The record's table: one header row of column names with their units, then
// one row per copy. Numbers are written with a point whatever the locale.
std::string sheetCsv(const SheetRecord& record);
// Everything else of the record, as JSON: each number the shortest text
// that reads back as the value used.
std::string sheetJson(const SheetRecord& record);
// What a sheet's PDF says of itself: the program, the paper, the seed and
// the settings, on one line.
std::string sheetSubject(const SheetRecord& record);

// "194 copies, 170 whole": the copies on the paper and how many are whole.
std::string copiesOnPaper(const SheetRecord& record);

// A page of a paper's size that keeps nothing of what is drawn on it: the
// page of a pass that is only recorded, never printed.
class UnpaintedPage : public PrinterPage {
public:
    UnpaintedPage(int32_t widthTwips, int32_t heightTwips) : width_(widthTwips), height_(heightTwips) {}
    int32_t Width() override { return width_; }
    int32_t Height() override { return height_; }
    void EndDoc() override {}

protected:
    void paintEllipse(double, double, double, double) override {}

private:
    int32_t width_;
    int32_t height_;
};

// The date and time of now in ISO 8601 (UTC, to the second), or of
// SOURCE_DATE_EPOCH where that is set, so that a build or a test can make
// the same files twice.
std::string sheetDate();
// The same date as a PDF date ("D:20270101151012Z").
std::string pdfDate(const std::string& isoDate);

// A number with a point and `decimals` places, whatever the locale.
std::string pointDecimal(double value, int decimals);
// The shortest text with a point that reads back as the same float, or double.
std::string pointNumber(float value);
std::string pointNumber(double value);

// The figures of one copy as `render(recorder)` draws it on `page`'s scale
// centred on (cx, cy), relative to that centre.
class FigureRecorder : public PrinterPage {
public:
    int32_t Width() override { return 0; }
    int32_t Height() override { return 0; }
    void EndDoc() override {}
    std::vector<ObjectFigure> figures;
    double cx = 0, cy = 0;

protected:
    void paintEllipse(double x, double y, double horizontal, double vertical) override {
        figures.push_back({x - cx, y - cy, horizontal, vertical, fillStyle() == kFillSolid, fillColor()});
    }
};

// The object in full from its sizes and a drawing of one copy unturned at
// the origin, on a page whose closed figures are solid as the page's are.
template <class Draw>
ObjectDescription describeObject(std::vector<ObjectSize> sizes, Draw&& draw) {
    FigureRecorder recorder;
    recorder.setFillStyle(kFillSolid);
    draw(static_cast<PrinterPage&>(recorder));
    return {std::move(sizes), std::move(recorder.figures)};
}

// The producer a sheet's PDF names: the kit and its version.
inline std::string sheetProducer(const SheetRecord& record) { return "Lattice sheets " + record.version; }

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
        reachesIn_ = false;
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
    bool reachesIn_ = false;                              // a figure of the copy reaches into the printable area
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // points
    std::vector<CopyPlace> copies_;
};

// The whole print job of printSheet, recording where each copy landed (the
// record's program, paper, object and queue are the caller's to fill in): each
// copy is drawn by render(page) on the page and measured by render(recorder).
// The renderings take no random values, so the page is the one printSheet
// draws. `made(record)` sees the record once the page is drawn, before the
// document ends and goes to the printer.
template <class CentreT, class Random, class Render, class Made>
SheetRecord printRecordedSheet(PrinterPage& page, const PdfPageGeometry& geometry, const LatticeParams& params,
                               LatticeNodes<CentreT>& nodes, Random& random, Orientation* orientation, Render&& render,
                               Made&& made) {
    uint64_t seed = 0;
    if constexpr (requires { random.position(); })
        seed = random.position();
    setUpPage(page);
    CopyRecorder recorder(page, geometry);
    pagePass(page, params, nodes, random, orientation, [&] {
        render(page);
        recorder.record(static_cast<double>(nodes.cellX), static_cast<double>(nodes.cellY), orientation, render);
    });
    SheetRecord record = recorder.sheet(params, orientation != nullptr);
    record.seed = seed;
    made(record);
    page.EndDoc();
    return record;
}

template <class CentreT, class Random, class Render>
SheetRecord printRecordedSheet(PrinterPage& page, const PdfPageGeometry& geometry, const LatticeParams& params,
                               LatticeNodes<CentreT>& nodes, Random& random, Orientation* orientation,
                               Render&& render) {
    return printRecordedSheet(page, geometry, params, nodes, random, orientation, std::forward<Render>(render),
                              [](SheetRecord&) {});
}

}  // namespace kit
