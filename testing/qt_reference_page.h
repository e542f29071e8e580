#pragma once

#include "kit/core/page.h"
#include "kit/qt/print_destination.h"

#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <QString>

#include <cstdint>

namespace kit::testing {

// The page drawn circle by circle through Qt's PDF engine, into a PDF file
// laid out with the given paper and printable area: what the printed page is
// compared with, and what the benchmark measures the page against.
class QtReferencePage : public PrinterPage {
public:
    QtReferencePage(const DefaultPaper& paper, const QString& title, const QString& fileName);
    ~QtReferencePage() override;

    int32_t Width() override { return paper_.widthTwips; }
    int32_t Height() override { return paper_.heightTwips; }
    void EndDoc() override;

    const DefaultPaper& paper() const { return paper_; }
    QString fileName() const { return printer_.outputFileName(); }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    void applyPaintSettings();

    DefaultPaper paper_;
    QPrinter printer_;
    QPainter painter_;
    QRectF printable_;  // device pixels, painter coordinates

    // What the painter was last given, to change it only when the page state changes.
    int16_t paintedFillStyle_ = -1;
    Rgb paintedFillColor_{};
    int16_t paintedDrawWidth_ = -1;
};

}  // namespace kit::testing
