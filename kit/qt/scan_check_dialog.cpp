/*
 * Lets the user check a scan against a sheet's record and shows what came of it; the menu handlers
 * for this and for printing the check page are here too. The handler reads both files in the
 * window's thread and hands them to a dialog, which runs checkScan in a worker thread. Dialog and
 * worker share the scan and the result through shared pointers. The worker alone writes the
 * result, and showResult reads it only after the thread has finished, so no lock is needed.
 * scanCheckPicture then draws the fit over a reduced scan.
 */
#include "kit/qt/scan_check_dialog.h"

#include "kit/core/errors.h"
#include "kit/qt/scan_image.h"
#include "kit/qt/sheet_files.h"
#include "kit/qt/string_conversion.h"
#include "kit/qt/wait_cursor.h"
#include "kit/qt/window_frame.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// The longest arrow, in pixels of the picture.
constexpr double kLongestArrowPixels = 14;

}  // namespace

// Takes the positions in `check` as millimetres from the scan's top left corner and brings them to
// pixels of the reduced picture. An empty scan gives a null image and leaves `magnified` as it
// was.
QImage scanCheckPicture(const GreyScan& scan, const ScanCheck& check, int longestSide, double* magnified) {
    if (scan.width <= 0 || scan.height <= 0)
        return {};
    // Wraps the scan's pixels without copying them, with rows exactly `width` bytes apart. The
    // conversion to RGB32 below gives the picture pixels of its own, so it may be painted on and
    // may outlive the scan.
    const QImage grey(scan.pixels.data(), scan.width, scan.height, scan.width, QImage::Format_Grayscale8);
    // Never enlarges. A scan of 4960 x 7016 pixels with a longest side of 560 shrinks by 0.0798 to
    // 396 x 560; the lower bound of 1 keeps a very narrow scan from rounding to no width at all.
    const double shrink = std::min(1.0, static_cast<double>(longestSide) / std::max(scan.width, scan.height));
    QImage picture = grey.scaled(std::max(1, static_cast<int>(std::lround(scan.width * shrink))),
                                 std::max(1, static_cast<int>(std::lround(scan.height * shrink))),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    // Taken from the rounded size of the picture, so that the marks stay on the blobs: at 600 dpi
    // the example gives 600 / 25.4 x 396 / 4960 = 1.89 pixels per mm.
    const double perMmX = scan.dpiAcross / 25.4 * picture.width() / scan.width;
    const double perMmY = scan.dpiDown / 25.4 * picture.height() / scan.height;
    const double largest = std::max(check.largestResidualMm, 1e-6);
    // With 1.89 pixels per mm and a largest distance of 0.1 mm this is 14 / 0.189, about 74 times.
    // The floor of 1e-6 above keeps a perfect fit from dividing by zero.
    const double factor = kLongestArrowPixels / (largest * std::min(perMmX, perMmY));
    if (magnified)
        *magnified = factor;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen fitted(QColor(0, 150, 255), 1.2), arrow(QColor(230, 0, 0), 1.4);
    for (const CheckedCopy& copy : check.copies) {
        const QPointF at(copy.fittedX * perMmX, copy.fittedY * perMmY);
        painter.setPen(fitted);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 2.5, 2.5);
        const QPointF to(at.x() + (copy.foundX - copy.fittedX) * factor * perMmX,
                         at.y() + (copy.foundY - copy.fittedY) * factor * perMmY);
        const QLineF line(at, to);
        // Under half a pixel an arrow has no visible direction, so the ring stands alone.
        if (line.length() < 0.5)
            continue;
        painter.setPen(arrow);
        painter.drawLine(line);
        // The head: two short strokes back from the tip.
        for (const double side : {150.0, -150.0}) {
            // 150 degrees from the line's direction points back along it, 30 degrees to either
            // side. Half the line's length caps the strokes, so that a short arrow is not all
            // head.
            QLineF head = QLineF::fromPolar(std::min(4.0, line.length() / 2), line.angle() + side);
            head.translate(to);
            painter.drawLine(head);
        }
    }
    return picture;
}

// Sets up all widgets first, with figures and picture hidden, and starts the worker last, when all
// that showResult touches exists.
ScanCheckDialog::ScanCheckDialog(QWidget* parent, const QString& program, const QString& scanName, GreyScan scan,
                                 ScanRecord record)
    : QDialog(parent),
      scan_(std::make_shared<const GreyScan>(std::move(scan))),
      record_(std::move(record)),
      result_(std::make_shared<ScanCheck>()) {
    setObjectName(QStringLiteral("scanCheckDialog"));
    setWindowTitle(tr("%1: check of %2").arg(program, QFileInfo(scanName).fileName()));
    auto* column = new QVBoxLayout(this);
    status_ = new QLabel(tr("Checking the scan %1 (%2 x %3 pixels at %4 dpi) against %5 copies of the record...")
                             .arg(QDir::toNativeSeparators(scanName))
                             .arg(scan_->width)
                             .arg(scan_->height)
                             .arg(qt(pointDecimal(scan_->dpiAcross, 0)))
                             .arg(record_.copies.size()));
    status_->setWordWrap(true);
    column->addWidget(status_);
    progress_ = new QProgressBar;
    progress_->setRange(0, 0);  // busy: the check does not know its own end
    progress_->setAccessibleName(tr("check in progress"));
    column->addWidget(progress_);
    figures_ = new QLabel;
    figures_->setObjectName(QStringLiteral("scanCheckFigures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    figures_->setWordWrap(true);
    figures_->hide();
    column->addWidget(figures_);
    picture_ = new QLabel;
    picture_->setObjectName(QStringLiteral("scanCheckPicture"));
    picture_->hide();
    column->addWidget(picture_, 1, Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);

    // The lambda holds its own shares of scan and result and a copy of the copies, so the thread
    // never reaches into the dialog's members.
    worker_ =
        QThread::create([scan = scan_, copies = record_.copies, across = record_.unitAcross, down = record_.unitDown,
                         result = result_] { *result = checkScan(*scan, copies, across, down); });
    worker_->setParent(this);
    // Emitted by the worker's thread: the dialog's thread takes it from its queue.
    connect(worker_, &QThread::finished, this, &ScanCheckDialog::showResult, Qt::QueuedConnection);
    worker_->start();
}

// A QThread must not be destroyed while it runs, and as a child it is destroyed right after this
// body. The wait does not cut the check short.
ScanCheckDialog::~ScanCheckDialog() { worker_->wait(); }

void ScanCheckDialog::showResult() {
    // Set before checked() is emitted, so that a receiver of the signal already gets the check
    // from result().
    done_ = true;
    progress_->hide();
    const ScanCheck& check = *result_;
    // Without a match there is no fit to draw: the reason replaces the status, and figures and
    // picture stay hidden.
    if (!check.matches) {
        status_->setText(scanCheckText(check, record_));
    } else {
        double magnified = 0;
        const QImage picture = scanCheckPicture(*scan_, check, kPictureSide, &magnified);
        status_->setText(tr("The scan against its record: the blue rings are where the fit puts the copies, the red "
                            "arrows what is left to each blob, magnified %1 times.")
                             .arg(qt(pointDecimal(magnified, 0))));
        figures_->setText(scanCheckText(check, record_));
        figures_->show();
        picture_->setPixmap(QPixmap::fromImage(picture));
        picture_->show();
    }
    // The labels shown just now need more room than the progress bar did.
    adjustSize();
    emit checked();
}

// printCheckPage throws when the page cannot be printed; nothing here catches it, so it goes to
// the boundary.
void SheetFiles::mnuPrintCheckPage_Click() {
    boundary_->run([this] {
        const CheckPagePrinted printed = printCheckPage(program_, title_ + tr(": scale check page"));
        // As a press's, what became of the page goes into the status line.
        WindowFrame::tell(*window_, checkPagePrintedText(printed));
    });
}

// Both files are chosen before either is read, and cancelling any of the questions ends the
// command without a message.
void SheetFiles::mnuCheckScan_Click() {
    boundary_->run([this] {
        const QString scanName =
            QFileDialog::getOpenFileName(window_, tr("Check a scan of a printed sheet: the scan"), folder_,
                                         tr("Scans (*.png *.tif *.tiff *.jpg *.jpeg);;All files (*)"));
        if (scanName.isEmpty())
            return;
        const QString recordName = QFileDialog::getOpenFileName(
            window_, tr("The record of the printed sheet (its table, with its description beside it)"),
            QFileInfo(scanName).absolutePath(), tr("Sheet records (*.csv)"));
        if (recordName.isEmpty())
            return;
        // Changed only once both files are chosen. The dialogs for saving start from the same
        // folder.
        folder_ = QFileInfo(recordName).absolutePath();
        ScanImage image;
        {
            // The block ends the wait cursor before the question about the resolution can appear.
            WaitCursor waiting;
            image = readScanImage(scanName);
        }
        // Looked at before `error`, because readScanImage sets both when only the resolution is
        // missing. The file is then read again with the number given.
        if (image.needsResolution) {
            bool given = false;
            const int dpi = QInputDialog::getInt(
                window_, program_,
                tr("The scan %1 does not say its resolution. Dots per inch:").arg(QDir::toNativeSeparators(scanName)),
                300, 50, 4800, 1, &given);
            if (!given)
                return;
            WaitCursor waiting;
            image = readScanImage(scanName, dpi);
        }
        if (!image.error.isEmpty())
            throw RuntimeError("The scan could not be read: " + image.error.toStdString());
        ScanRecord record = readScanRecord(recordName);
        if (!record.error.isEmpty())
            throw RuntimeError("The record could not be read: " + record.error.toStdString());
        // open() returns at once while the dialog lives on, so it is made on the heap and deletes
        // itself when closed.
        auto* dialog = new ScanCheckDialog(window_, program_, scanName, std::move(image.scan), std::move(record));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}

}  // namespace kit
