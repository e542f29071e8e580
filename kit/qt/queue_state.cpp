#include "kit/qt/queue_state.h"

#include "kit/core/errors.h"
#include "kit/qt/print_messages.h"

#include <QThread>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace kit {

namespace {

constexpr std::chrono::milliseconds kFollowLimit{4000};
constexpr std::chrono::milliseconds kFollowStep{150};
constexpr unsigned long kFollowSliceMs = 20;
// The completed jobs asked for whether a queue counts its pages.
constexpr int kCountingJobs = 20;

// Keywords stand here without a severity suffix, because lookups compare them with bare reasons.
// The table does more than translate: isTrouble takes its keywords as conditions that keep a
// printer from printing, so a new entry also changes which queues are reported.
struct ReasonWords {
    const char* keyword;
    const char* words;
};

// The reasons that users meet most, in words; others are shown as their keyword.
constexpr ReasonWords kReasonWords[] = {
    {"paused", "it was stopped on purpose (cupsenable starts it again)"},
    {"media-jam", "paper jam"},
    {"media-empty", "out of paper"},
    {"media-needed", "it needs paper loaded"},
    {"toner-empty", "out of toner"},
    {"marker-supply-empty", "out of ink or toner"},
    {"door-open", "a door is open"},
    {"cover-open", "a cover is open"},
    {"offline", "it is offline"},
    {"connecting-to-device", "it cannot reach the device"},
    {"shutdown", "it is shut down"},
};

// What CUPS's network backends say while they retry a device that does not
// answer (the scheduler reports no reason keyword for it, only this message).
constexpr const char* kUnreachableMessages[] = {
    "The printer may not exist or is unavailable at this time.",
    "The printer is unreachable at this time.",
    "The printer is not responding.",
    "Unable to locate printer.",
};

// A reason keyword without its severity: "media-jam-error" is "media-jam".
std::string bareReason(const std::string& reason) {
    // One suffix at most is removed, and a reason that consists of nothing but a suffix is left as
    // it is.
    for (const char* suffix : {"-error", "-warning", "-report"}) {
        const std::string end(suffix);
        if (reason.size() > end.size() && reason.compare(reason.size() - end.size(), end.size(), end) == 0)
            return reason.substr(0, reason.size() - end.size());
    }
    return reason;
}

// An error of the printer that keeps it from printing: a reason marked as
// an error, or one of the conditions known to stop a printer. The
// scheduler's own notes (cups-...) and passing states are none.
bool isTrouble(const std::string& reason) {
    const std::string error = "-error";
    if (reason.size() > error.size() && reason.compare(reason.size() - error.size(), error.size(), error) == 0)
        return true;
    // A warning or report is no trouble even for a listed condition: "media-empty-warning" is
    // passed over, while "media-empty" and "media-empty-error" count. connecting-to-device is
    // listed for its wording, but counts only with "-error", which the test above has already
    // caught.
    if (reason != bareReason(reason) || reason == "connecting-to-device")
        return false;
    return std::any_of(std::begin(kReasonWords), std::end(kReasonWords),
                       [&](const ReasonWords& entry) { return reason == entry.keyword; });
}

// What the printer says of itself: the device's alert (a backend's "Paper
// jam in tray 1"; the scheduler clears its own message when it stops the
// queue on an error), its message, or else its reasons in words.
std::string reasonOf(const QueueState& state) {
    // The alert wins over the message. If nothing useful is left of the chosen text, the reasons
    // are used.
    if (!state.alert.empty() || !state.message.empty()) {
        std::string message = state.alert.empty() ? state.message : state.alert;
        while (!message.empty() && (message.back() == '.' || message.back() == ' '))
            message.pop_back();
        // The text follows a colon in the callers' sentences, hence the small first letter: "Paper
        // jam in tray 1." becomes "paper jam in tray 1". A word that starts with two capitals,
        // such as "USB", is left alone.
        if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
            std::islower(static_cast<unsigned char>(message[1])))
            message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
        // The scheduler's "Paused" says less than the reason in words.
        if (!message.empty() && message != "paused")
            return message;
    }
    // A queue that stopped on an error is paused too; the error is the reason.
    const bool errorBesidesPause = std::any_of(state.reasons.begin(), state.reasons.end(), [](const std::string& r) {
        // "paused" is in kReasonWords and so passes isTrouble; it has to be excluded by name.
        return isTrouble(r) && bareReason(r) != "paused";
    });
    std::string words;
    for (const std::string& reason : state.reasons) {
        // With "paused" and "media-jam-error" the result is just "paper jam"; with "paused" alone
        // it is the hint about cupsenable.
        if (!isTrouble(reason) || (errorBesidesPause && bareReason(reason) == "paused"))
            continue;
        const std::string bare = bareReason(reason);
        const auto known = std::find_if(std::begin(kReasonWords), std::end(kReasonWords),
                                        [&](const ReasonWords& entry) { return bare == entry.keyword; });
        words += (words.empty() ? "" : ", ") + (known != std::end(kReasonWords) ? std::string(known->words) : bare);
    }
    return words.empty() ? "no reason given" : words;
}

// Whether the queue's backend cannot reach the device: a reason that says
// so, or, while the queue works on a job, a network backend's message.
bool deviceUnreachable(const QueueState& state) {
    // The severity is ignored here, unlike in isTrouble: "offline-report" is enough to call the
    // device unreachable.
    const bool offline = std::any_of(state.reasons.begin(), state.reasons.end(), [](const std::string& reason) {
        const std::string bare = bareReason(reason);
        return bare == "connecting-to-device" || bare == "offline" || bare == "timed-out";
    });
    if (offline)
        return true;
    // The comparison is exact, final full stop included, so it needs the message as the scheduler
    // sent it, not the trimmed text of reasonOf.
    return state.state == IPP_PSTATE_PROCESSING &&
           std::any_of(std::begin(kUnreachableMessages), std::end(kUnreachableMessages),
                       [&](const char* message) { return state.message == message; });
}

// Why the device cannot be reached, as the printer says it.
std::string deviceReason(const QueueState& state) {
    // A plain connecting-to-device is no trouble to isTrouble, so without an alert or message
    // reasonOf could end in "no reason given"; this wording replaces it.
    return state.alert.empty() && state.message.empty() ? "it does not answer" : reasonOf(state);
}

std::string printerUri(const std::string& printer) {
    char uri[HTTP_MAX_URI];
    // Assembled by CUPS rather than joined by hand, so that characters of the name that are
    // special in a URI are encoded. The URI only names the queue in the request; the request
    // itself travels over the caller's connection.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());
    return uri;
}

std::string whereToLook(const std::string& printer, int jobId) {
    return "Look at the printer and at its queue (for instance with lpstat -p " + printer + " -o " + printer +
           "); the job is " + printer + "-" + std::to_string(jobId) + ".";
}

std::string whereToLookForTheDevice(const std::string& printer, int jobId) {
    return "Look at whether the device is switched on and connected, and at the address the printer has for it "
           "and its queue (for instance with lpstat -v " +
           printer + " -o " + printer + "); the job is " + printer + "-" + std::to_string(jobId) + ".";
}

// Whether the queue tells the pages it prints: another of its completed
// jobs has printed some. A queue whose filters report no pages counts none
// for every job, and its count says nothing.
bool countsPages(const CupsConnection& connection, const std::string& printer, int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kCountingJobs);
    static const char* const kWanted[] = {"job-id", "job-impressions-completed"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    bool counts = false;
    int id = 0, pages = 0;
    // Each job's attributes, in any order, end at a separator or at the end.
    for (ipp_attribute_t* attribute = ippFirstAttribute(response);; attribute = ippNextAttribute(response)) {
        const char* attributeName = attribute ? ippGetName(attribute) : nullptr;
        if (!attributeName) {
            counts = counts || (id != 0 && id != jobId && pages > 0);
            id = pages = 0;
            if (!attribute)
                break;
        } else if (ippGetValueTag(attribute) == IPP_TAG_INTEGER) {
            if (std::string(attributeName) == "job-id")
                id = ippGetInteger(attribute, 0);
            else if (std::string(attributeName) == "job-impressions-completed")
                pages = ippGetInteger(attribute, 0);
        }
    }
    ippDelete(response);
    return counts;
}

// Lets the window repaint and take a close for `pause`; true when it was closed.
bool pauseClosed(CupsConnection& connection, std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
        if (connection.windowClosed())
            return true;
        QThread::msleep(kFollowSliceMs);
    }
    // Catches a close that came during the last slice, and makes a pause of zero still check once.
    return connection.windowClosed();
}

}  // namespace

// Does not report a failed request: the CUPS calls below accept a null response, and the fields
// whose attributes are missing keep their defaults.
QueueState queueState(const CupsConnection& connection, const std::string& printer) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                          "printer-alert-description"};
    // The count must match the entries of kWanted. cupsDoRequest frees the request, so only the
    // response is deleted here.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    QueueState state;
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        state.state = static_cast<ipp_pstate_t>(ippGetInteger(attribute, 0));
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD))
        for (int i = 0; i < ippGetCount(attribute); ++i)
            if (const char* reason = ippGetString(attribute, i, nullptr))
                state.reasons.emplace_back(reason);
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
        if (const char* message = ippGetString(attribute, 0, nullptr))
            state.message = message;
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "printer-alert-description", IPP_TAG_TEXT))
        if (const char* alert = ippGetString(attribute, 0, nullptr))
            state.alert = alert;
    ippDelete(response);
    return state;
}

// Gives an empty text when a page would print now. Otherwise the text starts with a small letter
// and has no full stop, as callers build their own sentence from it.
std::string queueProblem(const std::string& printer, const QueueState& state) {
    const bool troubled = std::any_of(state.reasons.begin(), state.reasons.end(), [](const std::string& reason) {
        return isTrouble(reason) && bareReason(reason) != "paused";
    });
    // Asked before the test for trouble, since a plain connecting-to-device is not trouble and
    // would pass as a working queue. A stopped queue is left to the wording below.
    if (state.state != IPP_PSTATE_STOPPED && deviceUnreachable(state))
        return "the printer " + says::quoted(printer) + " cannot reach its device: " + deviceReason(state) +
               "; the page would wait in its queue";
    if (state.state != IPP_PSTATE_STOPPED && !troubled)
        return {};
    const std::string how = state.state == IPP_PSTATE_STOPPED ? " is stopped: " : " reports: ";
    return "the printer " + says::quoted(printer) + how + reasonOf(state) + "; the page would wait in its queue";
}

FollowedJob followJob(CupsConnection& connection, const std::string& printer, int jobId) {
    const std::string name = says::quoted(printer);
    const auto until = std::chrono::steady_clock::now() + kFollowLimit;
    FollowedJob followed;
    while (std::chrono::steady_clock::now() < until) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(printer).c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-impressions-completed"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, kWanted);
        ipp_t* response = cupsDoRequest(connection.http(), request, "/");
        ipp_attribute_t* stateAttribute = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const auto job = static_cast<ipp_jstate_t>(stateAttribute ? ippGetInteger(stateAttribute, 0) : 0);
        ipp_attribute_t* pagesAttribute = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER);
        const bool noPage = job == IPP_JSTATE_COMPLETED && pagesAttribute && ippGetInteger(pagesAttribute, 0) == 0;
        std::string jobReasons;
        if (ipp_attribute_t* attribute = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
            for (int i = 0; i < ippGetCount(attribute); ++i)
                if (const char* reason = ippGetString(attribute, i, nullptr))
                    jobReasons += (jobReasons.empty() ? "" : ", ") + std::string(reason);
        ippDelete(response);
        // Completed is not printed: a queue's settings or its driver may leave
        // the printer no page, which a queue that counts its pages tells.
        if (job == IPP_JSTATE_COMPLETED && noPage && !connection.interrupted() &&
            countsPages(connection, printer, jobId)) {
            std::string message = "No page came out of the printer " + name + ": it completed job ";
            message += printer + "-" + std::to_string(jobId);
            message +=
                " without printing one (job-impressions-completed 0), while its earlier jobs printed theirs. "
                "Look at the printer's settings and its page log. ";
            message += says::kNothingPrinted;
            throw PrinterError(message);
        }
        // A job the scheduler no longer tells of, or a connection that broke,
        // ends the following: the job was confirmed already.
        if (!stateAttribute || job == IPP_JSTATE_COMPLETED || connection.interrupted())
            return {};
        const QueueState queue = queueState(connection, printer);
        followed.done = false;
        followed.processing = job == IPP_JSTATE_PROCESSING;
        followed.printerSays = queue.alert.empty() && queue.message.empty() ? std::string() : reasonOf(queue);
        std::string message;
        if (job == IPP_JSTATE_ABORTED || job == IPP_JSTATE_CANCELED) {
            message = "The page was not printed: the printer " + name;
            message += job == IPP_JSTATE_ABORTED ? " aborted its job (" : " cancelled its job (";
            message += jobReasons + "; the printer: " + reasonOf(queue) + "). ";
        } else if (job == IPP_JSTATE_HELD) {
            message = "The page waits in the queue of the printer " + name + ": its job is held (";
            message += jobReasons + ") and prints once it is released. ";
        } else if (job == IPP_JSTATE_STOPPED || queue.state == IPP_PSTATE_STOPPED) {
            message = "The page waits in the queue of the printer " + name + ", which is stopped: ";
            message += reasonOf(queue) + ". It prints once the printer is ready and started again. ";
        } else if (deviceUnreachable(queue)) {
            throw PrinterError("The page waits in the queue of the printer " + name +
                                   ", which cannot reach its device: " + deviceReason(queue) +
                                   ". It prints once the device answers. " + whereToLookForTheDevice(printer, jobId),
                               PrinterError::Cause::WaitsInQueue);
        }
        if (!message.empty())
            throw PrinterError(message + whereToLook(printer, jobId),
                               job == IPP_JSTATE_ABORTED || job == IPP_JSTATE_CANCELED
                                   ? PrinterError::Cause::Other
                                   : PrinterError::Cause::WaitsInQueue);
        if (pauseClosed(connection, kFollowStep))
            return followed;
    }
    return followed;
}

}  // namespace kit
