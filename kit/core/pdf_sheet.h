#pragma once

#include "kit/core/page.h"

#include <cstdint>
#include <functional>
#include <string>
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

// The printer page as a one-page PDF document that the kit writes itself.
// Every copy of a sheet has the same shape and only its centre (and its
// orientation) changes, so the shape is written once, as a form, and each
// copy is one transform and one use of that form: the document grows with
// the number of copies, not with the number of circles. A copy that does not
// match a form exactly (copies turned on a page whose units across and down
// differ in length) is written figure by figure: each figure's shape is a
// form of its own, and the copy one chain of moves from figure to figure,
// each drawing its figure's form. Outlines are the
// thinnest line the printing device draws (line width 0), filled figures are
// filled and then outlined, and the printable area clips everything.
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

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    // One figure of a copy, in points, relative to the copy's centre (y down).
    struct Figure {
        double x, y, rx, ry;
        bool filled;
        Rgb fill;
    };
    struct Form {
        std::vector<Figure> figures;  // the first copy of this shape, relative to its centre
        double angle;                 // that copy's angle
    };

    double pointX(double x) const;
    double pointY(double y) const;
    void writeFigures(std::string& out, const std::vector<Figure>& figures, double dx, double dy) const;
    void placeFigures(const std::vector<Figure>& figures, double dx, double dy);
    bool placeWithForm(double angle);
    std::string stream(const std::string& dictionary, const std::string& data) const;

    int32_t widthTwips_;
    int32_t heightTwips_;
    PdfPageGeometry geometry_;
    std::string title_;
    Deflate deflate_;

    bool inCopy_ = false;
    double copyX_ = 0, copyY_ = 0;  // the copy's centre in points
    double cosA_ = 1, sinA_ = 0;
    std::vector<Figure> copy_;
    std::vector<Form> forms_;
    int turnSign_ = 0;  // how the copies' angle turns them on the page: +1, -1, or not known yet

    // A circle or ellipse of given half-axes in thousandths of a point,
    // filled or outlined, as a form of its own.
    struct CircleForm {
        long long rx, ry;
        bool filled;
        double seenRx, seenRy;  // half-axes in points last found to round to it
    };
    long circleFormFor(const Figure& figure);

    std::vector<CircleForm> circleForms_;
    bool usesUnitCircle_ = false;
    bool haveContentFill_ = false;
    Rgb contentFill_{};
    std::string content_;
    std::string document_;
};

}  // namespace kit
