#include "kit/qt/print_job.h"

#include "kit/core/errors.h"
#include "kit/qt/cups_connection.h"

#include <cups/cups.h>

#include <QFile>

#include <chrono>

namespace kit {

namespace {

constexpr qint64 kChunkBytes = qint64{64} * 1024;
constexpr std::chrono::milliseconds kCancelLimit{2000};

// Takes back a job whose page did not reach the scheduler whole; true when
// the scheduler confirmed it.
bool cancelJob(const std::string& destination, int jobId) {
    try {
        CupsConnection connection(kCancelLimit, "");
        return cupsCancelJob2(connection.http(), destination.c_str(), jobId, 0) == IPP_STATUS_OK;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace

CupsPrintJob::CupsPrintJob(const QString& title) : PdfPage(acceptingDefaultPaper(), title), title_(title) {}

void CupsPrintJob::EndDoc() {
    PdfPage::EndDoc();
    QFile document(fileName());
    if (!document.open(QIODevice::ReadOnly))
        throw PrinterError("The page could not be read back for the default printer: " +
                           document.errorString().toStdString() + ". Nothing was printed.");
    const std::string& destination = paper().destination;
    const std::string printer = "\"" + destination + "\"";
    const QByteArray title = title_.toUtf8();

    CupsConnection connection(CupsConnection::kJobLimit, "Nothing was printed.");
    // The job names the paper it was laid out for and the options that keep
    // it exact, so that no queue or user default scales, tiles, turns or
    // repeats it.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (const JobOption& option : exactSheetOptions(paper()))
        optionCount = cupsAddOption(option.name.c_str(), option.value.c_str(), optionCount, &options);
    jobId_ = cupsCreateJob(connection.http(), destination.c_str(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId_ == 0) {
        connection.throwIfInterrupted();
        throw PrinterError("The default printer " + printer + " did not take the page: " + cupsFailure() +
                           ". Nothing was printed.");
    }

    // From here on the scheduler holds a job: one whose page did not arrive
    // whole is taken back, or, where that is not sure, reported as such.
    auto failed = [&](const std::string& what) {
        const std::string reason = connection.interrupted()
                                       ? "the printing service at " + connection.server() + " stopped answering"
                                       : cupsFailure();
        const bool cancelled = cancelJob(destination, jobId_);
        if (connection.abandoned() && cancelled)
            throw AbandonedError();
        if (cancelled)
            throw PrinterError("The default printer " + printer + " did not take the page (" + what + ": " + reason +
                               "). Nothing was printed.");
        throw PrinterError("The page may not have been printed: " + reason + " while " + what +
                           ". Look at the queue of the printer " + printer + " (for instance with lpstat -o) " +
                           "before printing again.");
    };
    if (cupsStartDocument(connection.http(), destination.c_str(), jobId_, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        failed("the page was sent");
    while (!document.atEnd()) {
        const QByteArray chunk = document.read(kChunkBytes);
        if (chunk.isEmpty() || cupsWriteRequestData(connection.http(), chunk.constData(),
                                                    static_cast<size_t>(chunk.size())) != HTTP_STATUS_CONTINUE)
            failed("the page was sent");
    }
    // Not cupsFinishDocument: when the connection breaks before the answer it
    // returns the status of the previous request, which was a success.
    ipp_t* answer = cupsGetResponse(connection.http(), ("/printers/" + destination).c_str());
    const bool taken = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(answer);
    if (!taken)
        failed("the scheduler took the page");
}

}  // namespace kit
