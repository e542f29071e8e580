#pragma once

#include "kit/core/pdf_sheet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit::testing {

// The page writer as it was before every copy was drawn in the content: kept
// as a fixture, so that the page the kit writes now can be rasterised beside
// the page it wrote then. It is not used to print.
//
// The printer page as a one-page PDF document that the kit wrote itself.
// Every copy of a sheet has the same shape and only its centre (and its
// orientation) changes, so the shape is written once, as a form, and each
// copy is one transform and one use of that form: the document grows with
// the number of copies, not with the number of circles. Copies of round
// figures turned on a page whose units across and down differ are drawn by
// forms of the shape at whole steps of turn, each copy the nearest of them
// turned the rest of the way in sheet units, where that rest leaves the
// circles round to half a thousandth of a point. A copy that matches no form
// (or whose form too few copies share) is written figure by figure: each
// figure's shape is a form of its own, and the copy one chain of moves from
// figure to figure, each drawing its figure's form. Outlines are the thinnest
// line the printing device draws (line width 0), filled figures are filled
// and then outlined, and the printable area clips everything.
class FormerPdfSheetPage : public PrinterPage {
public:
    using Deflate = PdfSheetPage::Deflate;

    FormerPdfSheetPage(int32_t widthTwips, int32_t heightTwips, PdfPageGeometry geometry, std::string title,
                       Deflate deflate = {});

    int32_t Width() override { return widthTwips_; }
    int32_t Height() override { return heightTwips_; }
    void beginCopy(double cx, double cy, float cosA, float sinA) override;
    void endCopy() override;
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
    bool placeTurned(double angle);
    bool startTurnedShape(double angle);
    double unitAcross() const;
    double unitDown() const;
    std::string stream(const std::string& dictionary, const std::string& data) const;

    int32_t widthTwips_;
    int32_t heightTwips_;
    PdfPageGeometry geometry_;
    std::string title_;
    Deflate deflate_;

    bool inCopy_ = false;
    double copyX_ = 0, copyY_ = 0;            // the copy's centre in points
    double copySheetX_ = 0, copySheetY_ = 0;  // and in sheet units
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

    // Copies of one shape of round figures turned on a page whose units
    // across and down differ. Its forms stand at whole steps of turn from the
    // form `seed`, a whole number of steps to the half turn; the step keeps
    // what is left to turn small enough that the circles stay round. A half
    // turn needs no forms of its own: on paper it turns every figure about the
    // centre, whatever the units.
    struct TurnedShape {
        size_t seed;
        int way;  // how the copies' angle turns them on the page: +1 or -1
        long stepsToHalfTurn;
        double step;
        int decimals;                            // of the rest of the turn, as written for each copy
        double reach;                            // of the seed's centres from the copy's centre, in points
        double largestRadius;                    // of its circles, in points
        std::vector<double> sheetX, sheetY;      // the seed's centres in sheet units
        std::unordered_map<long, size_t> forms;  // whole steps of turn: turned form
    };
    struct TurnedForm {
        std::vector<Figure> figures;  // centres in sheet units, as written; half-axes in points
        std::vector<long> circleForms;
        std::string body;
        size_t uses = 0;
        long name = -1;  // its number in the file, once the content draws it
    };
    void writeTurnedForm(TurnedForm& form) const;
    // Turned copies wait until the page's end, or until something else is
    // drawn: a form pays for itself only over several copies, and a copy whose
    // form too few others use is written figure by figure instead.
    struct WaitingCopy {
        size_t form;
        std::string turn;  // the rest of the turn and the centre, as the content writes them
        size_t firstFigure;
        double x, y;  // the copy's centre in points
    };
    void drawWaitingCopies();
    std::vector<WaitingCopy> waiting_;
    std::vector<Figure> waitingFigures_;
    std::vector<size_t> drawnTurnedForms_;  // in the order of their names
    std::vector<TurnedShape> turnedShapes_;
    std::vector<TurnedForm> turnedForms_;
    // Turned copies are placed in sheet units, where their centres are the
    // page pass's own numbers; the content is in sheet units between these.
    void enterSheetUnits();
    void leaveSheetUnits();
    bool inSheetUnits_ = false;
    bool usesUnitCircle_ = false;
    bool haveContentFill_ = false;
    Rgb contentFill_{};
    std::string content_;
    std::string document_;
};

}  // namespace kit::testing
