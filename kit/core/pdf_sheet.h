#pragma once

#include "kit/core/page.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kit {

// Where the page lies on the paper, in points: the paper in the orientation
// it prints in, and the printable area from the paper's top left corner.
struct PdfPageGeometry {
    double paperWidth = 0;
    double paperHeight = 0;
    double printableLeft = 0;
    double printableTop = 0;
    double printableWidth = 0;
    double printableHeight = 0;
};

// A number with at most `decimals` decimals and no trailing zeros: "12.5", "-3".
std::string pdfNumber(double value, int decimals = 3);
// A PDF text string: ASCII as it is, with its specials escaped.
std::string pdfTextString(const std::string& text);

// The printer page as a one-page PDF document that the kit writes itself.
//
// Every figure is drawn in the content itself, in sheet units under one
// transform, and each copy is reached by a whole relative move from the one
// before: a form, a glyph or a saved graphics state per copy costs poppler
// about 3 ms at 600 dpi in one bit per pixel, which on a page of twenty
// thousand copies is a minute. A copy whose figures lie as the copy's before
// did repeats that copy's text with its own move, its circles written round
// its centre; any other copy (a turned one, say) moves to each circle in
// turn and draws it from a small table of circle paths. The content is
// written and compressed in pieces as the page pass goes, so a page of any
// size is never held uncompressed; a run of copies whose texts are the same
// is one piece, drawn as often as the run is long, so a regular page is a few
// kilobytes. The rasterisers keep the transform in single precision: it is
// set afresh every few thousand copies so that the moves cannot drift.
// Outlines are the thinnest line the printing device draws (line width 0),
// filled figures are filled and then outlined, and the printable area clips
// everything.
class PdfSheetPage : public PrinterPage {
public:
    // Compresses a stream into the zlib format, or returns an empty string
    // where it cannot; without it the streams are written uncompressed.
    using Deflate = std::function<std::string(const std::string&)>;

    PdfSheetPage(int32_t widthTwips, int32_t heightTwips, PdfPageGeometry geometry, std::string title,
                 Deflate deflate = {});

    int32_t Width() override { return widthTwips_; }
    int32_t Height() override { return heightTwips_; }
    void beginCopy(double cx, double cy, float cosA, float sinA) override;
    void endCopy() override;
    // Writes the document; document() holds it afterwards.
    void EndDoc() override;

    const std::string& document() const { return document_; }

    // What the document's information says beside its title: its subject,
    // its creation date (a PDF date) and the producer; set before EndDoc.
    struct Information {
        std::string subject;
        std::string creationDate;
        std::string producer = "Lattice sheets";
    };
    void setInformation(Information information) { information_ = std::move(information); }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

    // The document information dictionary's entries, as "/Key value" pairs.
    virtual std::string information() const;

public:
    // One figure, in hundredths of a sheet unit: its centre (relative to its
    // copy's centre within a copy) and its half-axes across and down in sheet
    // units, which keep it round on paper.
    struct Figure {
        long long x, y, rx, ry;
        bool filled;
        Rgb fill;
        bool operator==(const Figure&) const = default;
    };

private:
    void startContent();
    void drawCopy(long long centreX, long long centreY, const std::vector<Figure>& figures);
    const std::string& circlePath(const Figure& figure);
    void fillColour(std::string& text, const Figure& figure);
    void addCopy(const std::string& shape, size_t shapeNumber);
    void endRun();
    void addRaw(const std::string& text);
    void flushPending();
    size_t streamOf(const std::string& data);
    std::string stream(const std::string& dictionary, const std::string& data) const;
    long long hundredths(double sheetUnits) const;

    int32_t widthTwips_;
    int32_t heightTwips_;
    PdfPageGeometry geometry_;
    std::string title_;
    Information information_;
    Deflate deflate_;
    std::string sheetTransform_;  // "q ... cm": from sheet units to the paper's points, y downwards

    bool started_ = false;
    bool inCopy_ = false;
    long long copyX_ = 0, copyY_ = 0;  // the copy's centre
    std::vector<Figure> copy_;
    long long atX_ = 0, atY_ = 0;  // where the transform's origin is on the sheet
    size_t copiesSinceReset_ = 0;
    bool haveFill_ = false;
    Rgb fill_{};
    double downOverAcross_ = 1;  // a sheet unit across over one down, in points

    // The copy before, and its text of figures round its centre.
    std::vector<Figure> lastShape_;
    std::string lastShapeText_;
    std::unordered_map<long long, std::string> circlePaths_;  // by half-axes and paint

    // The content is a list of streams. Copies wait, with the content
    // between them, until they are long enough to be compressed as a stream
    // of their own; a run of kRun copies of the same text is one stream
    // instead, drawn once per run. Content that comes again is named by its
    // parts, each a text (a move, say) and the number of a shape's figures
    // drawn after it, so that it is put together only the first time.
    std::string copyText_;  // the copy being written, up to its figures if they are a shape's
    size_t shapeText_ = 0;  // counts the texts of figures written
    struct Pending {
        std::string move;
        size_t shape;  // 0 for none
        size_t count;
    };
    std::vector<Pending> pending_;
    std::string pendingKey_;
    size_t pendingBytes_ = 0;
    std::unordered_map<size_t, std::string> shapeTexts_;  // the figures' texts that pending_ and the run use
    std::string runMove_;                                 // the text of each copy of the run being counted
    size_t runShape_ = 0;                                 // and the number of its figures' text
    size_t runLength_ = 0;
    std::unordered_map<std::string, size_t> runs_;      // a run's move and shape: the stream of kRun copies
    std::unordered_map<std::string, size_t> repeated_;  // waiting content, by its parts: its stream
    size_t keptBytes_ = 0;                              // of those pieces
    std::vector<size_t> offsets_;                       // of each object in the document
    std::vector<size_t> contents_;                      // the page's streams in order
    std::string document_;
};

// A stream object of the given dictionary's entries and data, compressed
// where `deflate` can.
std::string pdfStream(const std::string& dictionary, const std::string& data, const PdfSheetPage::Deflate& deflate);

}  // namespace kit
