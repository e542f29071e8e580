/*
 * Draws a page one ellipse at a time with a QPainter on a QPrinter that writes a PDF file. The
 * constructor fixes paper, orientation and margins before it opens the painter, and from then on
 * the painter's active state tells whether the page can still be drawn on. Pen and brush are
 * brought up to date just before a figure is drawn, so a change of page state costs nothing until
 * then.
 */
#include "testing/qt_reference_page.h"

#include "kit/core/errors.h"
#include "kit/qt/print_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>

namespace kit::testing {

QtReferencePage::QtReferencePage(const DefaultPaper& paper, const QString& title, const QString& fileName)
    : paper_(paper), printer_(QPrinter::HighResolution) {
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(fileName);
    printer_.setDocName(title);
    printer_.setCreator(title);
    const QPageLayout layout(QPageSize(paper_.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                             paper_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, paper_.marginsPoints,
                             QPageLayout::Point);
    if (!printer_.setPageLayout(layout))
        throw PrinterError("The page could not be laid out on the paper of the default printer.");
    if (!painter_.begin(&printer_))
        throw PrinterError("The page could not be prepared for the default printer: " +
                           QDir::toNativeSeparators(fileName).toStdString() + " cannot be written. " +
                           says::kNothingPrinted);
    // The painter's origin is the corner of the printable area, not of the paper, so only the size
    // of the page rectangle is kept and its margin offset is dropped.
    printable_ = QRectF(QPointF(0, 0), printer_.pageRect(QPrinter::DevicePixel).size());
    painter_.setClipRect(printable_);
}

// Closes a page that was dropped without EndDoc. The result of end() is ignored here, because a
// destructor must not throw.
QtReferencePage::~QtReferencePage() {
    if (painter_.isActive())
        painter_.end();
}

void QtReferencePage::applyPaintSettings() {
    // The remembered width starts at -1, so the first figure with any other width sets the pen.
    if (paintedDrawWidth_ != drawWidth()) {
        QPen pen(Qt::black);
        pen.setWidthF(drawWidth());
        painter_.setPen(pen);
        paintedDrawWidth_ = drawWidth();
    }
    if (paintedFillStyle_ != fillStyle() || paintedFillColor_ != fillColor()) {
        if (fillStyle() == kFillSolid)
            painter_.setBrush(QColor(fillColor().red, fillColor().green, fillColor().blue));
        else
            painter_.setBrush(Qt::NoBrush);
        paintedFillStyle_ = fillStyle();
        paintedFillColor_ = fillColor();
    }
}

void QtReferencePage::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    if (!painter_.isActive())
        throw PrinterError("The page of the default printer is not set up.");
    applyPaintSettings();
    // Device pixels are square, so both half-axes scale with the horizontal unit.
    const double unitX = printable_.width() / scaleWidth();
    const double unitY = printable_.height() / scaleHeight();
    // With a scale from -100 to 100 over 4000 pixels, unitX is 20 and cx = 0 lands at pixel 2000.
    const QPointF centre((cx - scaleLeft()) * unitX, (cy - scaleTop()) * unitY);
    painter_.drawEllipse(centre, horizontal * unitX, vertical * unitX);
}

// Works once per page: end() leaves the painter inactive, so a second call, or a figure drawn
// afterwards, throws.
void QtReferencePage::EndDoc() {
    if (!painter_.isActive())
        throw PrinterError("The page of the default printer is not set up.");
    if (!painter_.end())
        throw PrinterError(std::string("The page could not be finished for the default printer. ") +
                           says::kNothingPrinted);
}

}  // namespace kit::testing
