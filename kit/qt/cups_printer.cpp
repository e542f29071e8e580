/*
 * Finds the paper of the CUPS default destination, draws one page for it into a PDF through Qt,
 * and hands the finished PDF to the scheduler as a job. Sizes arrive from libcups in hundredths of
 * a millimetre and leave as twips for the page's own measures and as points for Qt's layout. The
 * constructor opens the painter and EndDoc closes it, so drawing has to happen between the two.
 * The job is submitted last, so an error before that point prints nothing.
 */
#include "kit/qt/cups_printer.h"

#include <cups/cups.h>
#include <cups/pwg.h>

#include <QDir>
#include <QPageLayout>
#include <QPageSize>

#include <cmath>
#include <cstring>
#include <memory>

namespace kit {

namespace {

// An inch is 2540 hundredths of a millimetre, 72 points or 1440 twips; an A4 width of 21000
// becomes 11905.5 twips, rounded to 11906.
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;
constexpr double kTwipsPerHundredthMm = 1440.0 / 2540.0;

struct DestDeleter {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoDeleter {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoDeleter>;

// Reads libcups's last error, so it has to be called before another libcups call replaces it.
std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no reason given";
}

// A null name asks for the default destination. A null result can mean two things, and the last
// status tells an unreachable service from a default that was never chosen.
DestPtr defaultDestination() {
    DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
    if (!dest) {
        const ipp_status_t status = cupsLastError();
        if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
            throw PrinterError("No default printer is available: the printing service cannot be reached (" +
                               lastCupsError() + ").");
        throw PrinterError("No default printer is set up. Set up a printer as the default printer and try again.");
    }
    return dest;
}

// The first source that says anything decides: the destination's own orientation option, then its
// landscape option, then the default the printer reports. An option of 3 (portrait) therefore
// returns false without looking further, while 4 and 5 are the two landscape codes.
bool isLandscape(cups_dest_t* dest, cups_dinfo_t* info) {
    if (const char* value = cupsGetOption("orientation-requested", dest->num_options, dest->options)) {
        const int code = std::atoi(value);
        return code == IPP_ORIENT_LANDSCAPE || code == IPP_ORIENT_REVERSE_LANDSCAPE;
    }
    if (cupsGetOption("landscape", dest->num_options, dest->options))
        return true;
    if (ipp_attribute_t* attribute = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "orientation-requested")) {
        const int code = ippGetInteger(attribute, 0);
        return code == IPP_ORIENT_LANDSCAPE || code == IPP_ORIENT_REVERSE_LANDSCAPE;
    }
    return false;
}

// Borrows the destination, which the caller still owns, and asks the printer for the details that
// its options leave open.
DefaultPaper paperOf(cups_dest_t* dest) {
    DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
    if (!info)
        throw PrinterError(std::string("The default printer \"") + dest->name +
                           "\" does not answer: " + lastCupsError() + ".");
    // The destination's default paper: the default of its driver's page size
    // option, which the scheduler applies to jobs, else its media option, else
    // what the scheduler calls its default media.
    cups_size_t size{};
    const char* name = cupsGetOption("PageSize", dest->num_options, dest->options);
    if (!name)
        name = cupsGetOption("media", dest->num_options, dest->options);
    if (!name && cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.get(), 0, &size))
        name = size.media;
    // The name may be in any of three vocabularies, such as iso_a4_210x297mm, iso-a4 or A4, and
    // the first table that knows it wins. It may also point into size.media, so these lookups must
    // come before size is cleared.
    pwg_media_t* defined = nullptr;
    if (name && !(defined = pwgMediaForPWG(name)) && !(defined = pwgMediaForLegacy(name)))
        defined = pwgMediaForPPD(name);
    if (!defined)
        throw PrinterError(std::string("The default printer \"") + dest->name + "\" does not tell its paper size.");
    // A named paper has its defined size; the printable area is the destination's.
    // (Custom sizes come back in libcups's own buffer, which the next lookup reuses.)
    const std::string pwgName = defined->pwg;
    const int width = defined->width, length = defined->length;
    size = cups_size_t{};
    // The search by dimensions runs only when the one by name finds nothing.
    if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info.get(), pwgName.c_str(), 0, &size) &&
        !cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, dest, info.get(), width, length, 0, &size))
        size = cups_size_t{};  // no margins known: the whole sheet is printable
    size.width = width;
    size.length = length;

    DefaultPaper paper;
    paper.destination = dest->name;
    paper.media = pwgName;
    paper.landscape = isLandscape(dest, info.get());
    // The size from libcups is upright, so landscape swaps the sides here: A4 gives 16838 by 11906
    // twips. The size in points stays upright, because QPageLayout gets the orientation separately
    // and does the turning itself.
    const double across = paper.landscape ? size.length : size.width;
    const double down = paper.landscape ? size.width : size.length;
    paper.widthTwips = static_cast<int32_t>(std::lround(across * kTwipsPerHundredthMm));
    paper.heightTwips = static_cast<int32_t>(std::lround(down * kTwipsPerHundredthMm));
    paper.sizePoints = QSizeF(size.width * kPointsPerHundredthMm, size.length * kPointsPerHundredthMm);
    // Qt takes margins as left, top, right, bottom. After the quarter turn the sheet's bottom edge
    // lies at the content's left, so a bottom margin of 12 points becomes the left one.
    const QMarginsF upright(size.left * kPointsPerHundredthMm, size.top * kPointsPerHundredthMm,
                            size.right * kPointsPerHundredthMm, size.bottom * kPointsPerHundredthMm);
    // Landscape turns the content a quarter counter-clockwise on the sheet.
    paper.marginsPoints = paper.landscape
                              ? QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right())
                              : upright;
    return paper;
}

// Only the exact value "false" refuses; a destination that doesn't state the option passes.
void requireAcceptingJobs(cups_dest_t* dest) {
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    if (accepting && std::strcmp(accepting, "false") == 0)
        throw PrinterError(std::string("The default printer \"") + dest->name +
                           "\" is not accepting jobs. Nothing was printed.");
}

// Checks acceptance first, so that a printer that takes no jobs is reported before it is asked
// about its paper.
DefaultPaper acceptingDefaultPaper() {
    DestPtr dest = defaultDestination();
    requireAcceptingJobs(dest.get());
    return paperOf(dest.get());
}

}  // namespace

DefaultPaper queryDefaultPaper() {
    DestPtr dest = defaultDestination();
    return paperOf(dest.get());
}

std::string defaultPageWidthReadout() { return pageWidthReadout(queryDefaultPaper().widthTwips); }

// With an unusable paper size the painter stays inactive, and later drawing or EndDoc throws.
PdfPage::PdfPage(const DefaultPaper& paper, const QString& title, const QString& fileName)
    : paper_(paper), printer_(QPrinter::HighResolution) {
    if (paper_.widthTwips <= 0 || paper_.heightTwips <= 0)
        return;  // the page set-up reports the unusable size before anything is drawn

    QString target = fileName;
    if (target.isEmpty()) {
        temporary_.setFileTemplate(QDir::tempPath() + QStringLiteral("/sheet-XXXXXX.pdf"));
        if (!temporary_.open())
            throw PrinterError("The page could not be prepared: no temporary file (" +
                               temporary_.errorString().toStdString() + ").");
        // Closing keeps the file on disk under its unique name, where the printer writes by name;
        // the QTemporaryFile member removes it when the page is destroyed.
        temporary_.close();
        target = temporary_.fileName();
    }
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(target);
    printer_.setDocName(title);
    printer_.setCreator(title);
    // The layout has to be in place before the painter begins, since the device's pixel area
    // follows from it.
    const QPageLayout layout(QPageSize(paper_.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                             paper_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             paper_.marginsPoints, QPageLayout::Point);
    if (!printer_.setPageLayout(layout))
        throw PrinterError("The page could not be laid out on the paper of the default printer.");
    if (!painter_.begin(&printer_))
        throw PrinterError("The page could not be prepared for the default printer.");
    // The painter's origin is the corner of the printable area, not of the sheet, so only the size
    // of the page rectangle is kept.
    printable_ = QRectF(QPointF(0, 0), printer_.pageRect(QPrinter::DevicePixel).size());
    painter_.setClipRect(printable_);
}

// A page dropped before EndDoc still has an active painter, which is ended here while the printer
// and the file it draws to exist.
PdfPage::~PdfPage() {
    if (painter_.isActive())
        painter_.end();
}

// Pen and brush are compared with what the painter last got, so a run of ellipses in one style
// sets them once. The remembered values must change together with the painter's.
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

// Maps page units to device pixels: with 5000 pixels across a scale width of 100, a unit is 50
// pixels, and a centre at 30 with the scale's left at 10 lands on pixel 1000.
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

// Ending the painter completes the PDF; a second call finds it inactive and throws.
void PdfPage::EndDoc() {
    if (!painter_.isActive())
        throw PrinterError("The page of the default printer is not set up.");
    if (!painter_.end())
        throw PrinterError("The page could not be finished for the default printer. Nothing was printed.");
}

// The paper is queried before the base page is built, so a missing or refusing printer throws
// before any file is created.
CupsPrintJob::CupsPrintJob(const QString& title) : PdfPage(acceptingDefaultPaper(), title), title_(title) {}

// The PDF must be complete before libcups reads it, hence the base call first. The named byte
// arrays keep the file name and title alive during the submission.
void CupsPrintJob::EndDoc() {
    PdfPage::EndDoc();
    const QByteArray file = QFile::encodeName(fileName());
    const QByteArray title = title_.toUtf8();
    // The job names the paper it was laid out for, so that it is printed on that paper unscaled.
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("media", paper().media.c_str(), 0, &options);
    jobId_ = cupsPrintFile2(CUPS_HTTP_DEFAULT, paper().destination.c_str(), file.constData(), title.constData(),
                            optionCount, options);
    // Freed before the result is checked, so the throw below leaks nothing. A job id of 0 is
    // libcups's sign of failure.
    cupsFreeOptions(optionCount, options);
    if (jobId_ == 0)
        throw PrinterError("The default printer \"" + paper().destination +
                           "\" did not take the page: " + lastCupsError() + ". Nothing was printed.");
}

}  // namespace kit
