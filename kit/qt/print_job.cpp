#include "kit/qt/print_job.h"

#include "kit/core/errors.h"

#include <cups/cups.h>

#include <QFile>

namespace kit {

namespace {

std::string lastCupsError() {
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no reason given";
}

}  // namespace

CupsPrintJob::CupsPrintJob(const QString& title) : PdfPage(acceptingDefaultPaper(), title), title_(title) {}

void CupsPrintJob::EndDoc() {
    PdfPage::EndDoc();
    const QByteArray file = QFile::encodeName(fileName());
    const QByteArray title = title_.toUtf8();
    // The job names the paper it was laid out for, so that it is printed on that paper unscaled.
    cups_option_t* options = nullptr;
    const int optionCount = cupsAddOption("media", paper().media.c_str(), 0, &options);
    jobId_ = cupsPrintFile2(CUPS_HTTP_DEFAULT, paper().destination.c_str(), file.constData(), title.constData(),
                            optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId_ == 0)
        throw PrinterError("The default printer \"" + paper().destination +
                           "\" did not take the page: " + lastCupsError() + ". Nothing was printed.");
}

}  // namespace kit
