#pragma once

#include "kit/core/page.h"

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

// One page for the CUPS default destination. The constructor checks that the
// destination exists and accepts jobs; the page is drawn with Qt into a
// temporary PDF laid out with the destination's paper and printable area, and
// EndDoc submits it and checks the scheduler's answer. A job that ends without
// EndDoc (an error half-way) is discarded: nothing reaches the printer.
class CupsPrintJob : public PrinterPage {
public:
    explicit CupsPrintJob(const QString& title);
    ~CupsPrintJob() override;

    int32_t Width() override { return paper_.widthTwips; }
    int32_t Height() override { return paper_.heightTwips; }
    void EndDoc() override;

    // The job id CUPS gave the submitted page.
    int jobId() const { return jobId_; }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    void applyPaintSettings();

    QString title_;
    DefaultPaper paper_;
    QTemporaryFile file_;
    QPrinter printer_;
    QPainter painter_;
    QRectF printable_;  // device pixels, painter coordinates
    int jobId_ = 0;

    // What the painter was last given, to change it only when the page state changes.
    int16_t paintedFillStyle_ = -1;
    Rgb paintedFillColor_{};
    int16_t paintedDrawWidth_ = -1;
};

}  // namespace kit
