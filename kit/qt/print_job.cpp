#include "kit/qt/print_job.h"

#include "kit/core/errors.h"
#include "kit/qt/cups_connection.h"
#include "kit/qt/print_messages.h"
#include "kit/qt/queue_state.h"

#include <cups/cups.h>

#include <QFile>

#include <cctype>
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

// The paper of a default printer that would print a job now.
DefaultPaper readyDefaultPaper() {
    DefaultPaper paper = acceptingDefaultPaper();
    if (!paper.queueProblem.empty()) {
        std::string problem = paper.queueProblem;
        problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
        throw PrinterError(says::sentence(problem, says::kNothingPrinted));
    }
    return paper;
}

}  // namespace

CupsPrintJob::CupsPrintJob(const QString& title) : PdfPage(readyDefaultPaper(), title), title_(title) {}

void CupsPrintJob::EndDoc() {
    PdfPage::EndDoc();
    QFile document(fileName());
    if (!document.open(QIODevice::ReadOnly))
        throw PrinterError("The page could not be read back for the default printer: " +
                           document.errorString().toStdString() + ". " + says::kNothingPrinted);
    const std::string& destination = paper().destination;
    const std::string printer = "\"" + destination + "\"";
    const QByteArray title = title_.toUtf8();

    CupsConnection connection(CupsConnection::kJobLimit, says::kNothingPrinted);
    // The job names the paper it was laid out for and the options that keep
    // it exact, so that no queue or user default scales, tiles, turns or
    // repeats it.
    cups_option_t* options = nullptr;
    int optionCount = 0;
    for (const JobOption& option : exactSheetOptions(paper()))
        optionCount = cupsAddOption(option.name.c_str(), option.value.c_str(), optionCount, &options);
    jobId_ = cupsCreateJob(connection.http(), destination.c_str(), title.constData(), optionCount, options);
    // A scheduler may close a connection before it reads a request on it
    // (one that counts too many clients from this host does), which libcups
    // reports as an internal error with no answer. No job exists then, and
    // one made by a request sent again has its page sent only once: the
    // request goes once more on the connection opened again.
    if (jobId_ == 0 && cupsLastError() == IPP_STATUS_ERROR_INTERNAL && !connection.interrupted() &&
        httpGetStatus(connection.http()) == HTTP_STATUS_ERROR &&
        httpReconnect2(connection.http(), static_cast<int>(CupsConnection::kJobLimit.count()), nullptr) == 0)
        jobId_ = cupsCreateJob(connection.http(), destination.c_str(), title.constData(), optionCount, options);
    cupsFreeOptions(optionCount, options);
    if (jobId_ == 0) {
        connection.throwIfInterrupted();
        throw PrinterError(says::sentence("The default printer " + printer + " did not take the page: " + cupsFailure(),
                                          says::kNothingPrinted));
    }

    // From here on the scheduler holds a job: one whose page did not arrive
    // whole is taken back, or, where that is not sure, reported as such.
    auto failed = [&](const std::string& what) {
        const std::string reason = connection.abandoned() ? "the window was closed"
                                   : connection.interrupted()
                                       ? "the printing service at " + connection.server() + " stopped answering"
                                       : cupsFailure();
        const bool cancelled = cancelJob(destination, jobId_);
        if (connection.abandoned() && cancelled)
            throw AbandonedError();
        if (cancelled)
            throw PrinterError("The default printer " + printer + " did not take the page: " + reason + " while " +
                               what + ". " + says::kNothingPrinted);
        if (scheduled_)
            scheduled_();
        throw PrinterError("The page may not have been printed: " + reason + " while " + what +
                           ". Look at the queue of the printer " + printer + " (for instance with lpstat -o) " +
                           "before printing again.");
    };
    if (cupsStartDocument(connection.http(), destination.c_str(), jobId_, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE)
        failed("the page was sent");
    while (!document.atEnd()) {
        const QByteArray chunk = document.read(kChunkBytes);
        if (chunk.isEmpty() || connection.windowClosed() ||
            cupsWriteRequestData(connection.http(), chunk.constData(), static_cast<size_t>(chunk.size())) !=
                HTTP_STATUS_CONTINUE)
            failed("the page was sent");
        connection.progressed();
    }
    // Not cupsFinishDocument: when the connection breaks before the answer it
    // returns the status of the previous request, which was a success.
    ipp_t* answer = cupsGetResponse(connection.http(), ("/printers/" + destination).c_str());
    const bool taken = answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_CONFLICTING;
    ippDelete(answer);
    // Written is not sent: a page that a stalled link holds in the socket was still being sent.
    if (!taken)
        failed(connection.unsentData() ? "the page was sent" : "its answer to the page was awaited");
    if (scheduled_)
        scheduled_();
    followed_ = followJob(connection, destination, jobId_);
}

}  // namespace kit
