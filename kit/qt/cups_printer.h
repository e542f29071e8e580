#pragma once

#include "kit/core/page.h"
#include "kit/qt/controls.h"

#include <QMarginsF>
#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <cstdint>
#include <string>

namespace kit {

// The paper that the CUPS default destination is set to, in the orientation
// it prints in: size in twips and in points, and its printable area.
struct DefaultPaper {
    std::string destination;
    std::string media;  // its IPP name
    int32_t widthTwips = 0;
    int32_t heightTwips = 0;
    QSizeF sizePoints;
    QMarginsF marginsPoints;  // left, top, right, bottom
    bool landscape = false;
};

// Asks CUPS for its default destination and the paper it is set to. Throws
// PrinterError when there is none or it cannot tell its paper.
DefaultPaper queryDefaultPaper();

// The page width readout of the default printer.
std::string defaultPageWidthReadout();

// A page drawn with Qt into a PDF file laid out with the given paper and
// printable area. Without a file name it draws into a temporary file, which
// goes when the page does.
class PdfPage : public PrinterPage {
public:
    PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName = QString());
    ~PdfPage() override;

    int32_t Width() override { return paper_.widthTwips; }
    int32_t Height() override { return paper_.heightTwips; }
    // Finishes the file.
    void EndDoc() override;

    const DefaultPaper& paper() const { return paper_; }
    QString fileName() const { return printer_.outputFileName(); }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    void applyPaintSettings();

    DefaultPaper paper_;
    QTemporaryFile temporary_;
    QPrinter printer_;
    QPainter painter_;
    QRectF printable_;  // device pixels, painter coordinates

    // What the painter was last given, to change it only when the page state changes.
    int16_t paintedFillStyle_ = -1;
    Rgb paintedFillColor_{};
    int16_t paintedDrawWidth_ = -1;
};

// One page for the CUPS default destination. The constructor checks that the
// destination exists and accepts jobs and lays the page out on its paper;
// EndDoc submits the page and checks the scheduler's answer. A job that ends
// without EndDoc (an error half-way) is discarded: nothing reaches the printer.
class CupsPrintJob : public PdfPage {
public:
    explicit CupsPrintJob(const QString& title);

    void EndDoc() override;

    // The job id CUPS gave the submitted page.
    int jobId() const { return jobId_; }

private:
    QString title_;
    int jobId_ = 0;
};

// A press of a print button: one page of the lattice on the default printer,
// each copy drawn by render(page) at the centre the page pass has set.
template <class CentreT, class Render>
void printOnDefaultPrinter(const QString& title, Lattice<CentreT>& lattice, RandomSequence& random,
                           Orientation* orientation, Render&& render) {
    WaitCursor waiting;
    CupsPrintJob page(title);
    printSheet(page, lattice.params, lattice.nodes, random, orientation, [&] { render(page); });
}

}  // namespace kit
