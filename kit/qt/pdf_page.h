#pragma once

#include "kit/core/page.h"
#include "kit/qt/print_destination.h"

#include <QPainter>
#include <QPrinter>
#include <QRectF>
#include <QString>
#include <QTemporaryFile>

#include <cstdint>

namespace kit {

// A page drawn with Qt into a PDF file laid out with the given paper and
// printable area. Without a file name it draws into a temporary file, which
// goes when the page does.
class PdfPage : public PrinterPage {
public:
    PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName = QString());
    ~PdfPage() override;

    int32_t Width() override { return paper_.widthTwips; }
    int32_t Height() override { return paper_.heightTwips; }
    // Finishes the file and checks that all of it was written; throws
    // PrinterError when the document is not complete.
    void EndDoc() override;

    const DefaultPaper& paper() const { return paper_; }
    QString fileName() const { return printer_.outputFileName(); }

protected:
    void paintEllipse(double cx, double cy, double horizontal, double vertical) override;

private:
    void applyPaintSettings();
    void requireCompleteFile() const;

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

// Whether `file` holds a whole PDF document: it ends in its trailer, and the
// cross-reference table that the trailer points to is where it says.
bool isCompletePdf(const QString& file);

}  // namespace kit
