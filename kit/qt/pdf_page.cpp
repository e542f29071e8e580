#include "kit/qt/pdf_page.h"

#include "kit/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>

#include <sys/statvfs.h>

namespace kit {

namespace {

// Below this much free space a folder that could not hold the page counts as full.
constexpr unsigned long long kFullFolderBytes = 1024 * 1024;

bool isFolderFull(const QString& folder) {
    struct statvfs facts {};
    if (statvfs(QFile::encodeName(folder).constData(), &facts) != 0)
        return false;
    return static_cast<unsigned long long>(facts.f_bavail) * facts.f_frsize < kFullFolderBytes;
}

}  // namespace

bool isCompletePdf(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const qint64 tailSize = qMin<qint64>(size, 1024);
    if (tailSize < 32 || !file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    const qsizetype end = tail.lastIndexOf("%%EOF");
    const qsizetype pointer = tail.lastIndexOf("startxref");
    if (end < 0 || pointer < 0 || pointer > end || !tail.mid(end + 5).trimmed().isEmpty())
        return false;
    bool isNumber = false;
    const qint64 table = tail.mid(pointer + 9, end - pointer - 9).trimmed().toLongLong(&isNumber);
    if (!isNumber || table <= 0 || table >= size || !file.seek(table))
        return false;
    const QByteArray start = file.read(16);
    return start.startsWith("xref") || start.contains(" obj");
}

PdfPage::PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName)
    : paper_(paper), printer_(QPrinter::HighResolution) {
    if (paper_.widthTwips <= 0 || paper_.heightTwips <= 0)
        return;  // the page set-up reports the unusable size before anything is drawn

    QString target = fileName;
    if (target.isEmpty()) {
        temporary_.setFileTemplate(QDir::tempPath() + QStringLiteral("/sheet-XXXXXX.pdf"));
        if (!temporary_.open())
            throw PrinterError("The page could not be prepared: no temporary file in " +
                               QDir::toNativeSeparators(QDir::tempPath()).toStdString() + " (" +
                               temporary_.errorString().toStdString() + "). Nothing was printed.");
        temporary_.close();
        target = temporary_.fileName();
    }
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(target);
    printer_.setDocName(title);
    printer_.setCreator(title);
    const QPageLayout layout(QPageSize(paper_.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                             paper_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             paper_.marginsPoints, QPageLayout::Point);
    if (!printer_.setPageLayout(layout))
        throw PrinterError("The page could not be laid out on the paper of the default printer.");
    if (!painter_.begin(&printer_))
        throw PrinterError("The page could not be prepared for the default printer: " +
                           QDir::toNativeSeparators(target).toStdString() + " cannot be written. Nothing was printed.");
    printable_ = QRectF(QPointF(0, 0), printer_.pageRect(QPrinter::DevicePixel).size());
    painter_.setClipRect(printable_);
}

PdfPage::~PdfPage() {
    if (painter_.isActive())
        painter_.end();
}

void PdfPage::applyPaintSettings() {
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

void PdfPage::paintEllipse(double cx, double cy, double horizontal, double vertical) {
    if (!painter_.isActive())
        throw PrinterError("The page of the default printer is not set up.");
    applyPaintSettings();
    // Device pixels are square, so both half-axes scale with the horizontal unit.
    const double unitX = printable_.width() / scaleWidth();
    const double unitY = printable_.height() / scaleHeight();
    const QPointF centre((cx - scaleLeft()) * unitX, (cy - scaleTop()) * unitY);
    painter_.drawEllipse(centre, horizontal * unitX, vertical * unitX);
}

void PdfPage::EndDoc() {
    if (!painter_.isActive())
        throw PrinterError("The page of the default printer is not set up.");
    if (!painter_.end())
        throw PrinterError("The page could not be finished for the default printer. Nothing was printed.");
    requireCompleteFile();
}

void PdfPage::requireCompleteFile() const {
    if (isCompletePdf(fileName()))
        return;
    const QString folder = QFileInfo(fileName()).absolutePath();
    const std::string where = QDir::toNativeSeparators(folder).toStdString();
    if (isFolderFull(folder))
        throw PrinterError("The page could not be written in full: the temporary folder " + where +
                           " is full. Make room there and print again. Nothing was printed.");
    throw PrinterError("The page could not be written in full to the folder " + where +
                       ". Nothing was printed.");
}

}  // namespace kit
