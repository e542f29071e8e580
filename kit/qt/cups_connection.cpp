#include "kit/qt/cups_connection.h"

#include "kit/core/errors.h"
#include "kit/qt/event_boundary.h"

#include <QCoreApplication>

namespace kit {

namespace {

// How often a wait for the scheduler lets the window repaint.
constexpr double kWaitSliceSeconds = 0.05;

}  // namespace

CupsConnection::CupsConnection(std::chrono::milliseconds limit, std::string consequence)
    : consequence_(std::move(consequence)), deadline_(std::chrono::steady_clock::now() + limit) {
    // Only a window that is shown can be closed during the wait (a window
    // still loading is not shown yet).
    QWidget* window = EventBoundary::runningWindow();
    if (window && window->isVisible())
        window_ = window;
    const std::string host = cupsServer();
    server_ = host.empty() || host[0] == '/' ? host : host + ":" + std::to_string(ippPort());
    int cancel = 0;
    http_ = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(limit.count()), &cancel);
    if (!http_)
        throw PrinterError("The printing service cannot be reached at " + server_ +
                               ": it is not running there, or the printer settings name another server. " +
                               consequence_,
                           PrinterError::Cause::Unreachable);
    httpSetTimeout(http_, kWaitSliceSeconds, &CupsConnection::onWait, this);
}

CupsConnection::~CupsConnection() { httpClose(http_); }

int CupsConnection::onWait(http_t*, void* data) {
    auto* self = static_cast<CupsConnection*>(data);
    if (std::chrono::steady_clock::now() >= self->deadline_) {
        self->timedOut_ = true;
        return 0;
    }
    // Repaints and window-system requests, no clicks or keys: no other
    // handler starts while this one waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (const QWidget* window = self->window_.data(); window != nullptr && !window->isVisible()) {
        self->abandoned_ = true;
        return 0;
    }
    return 1;
}

void CupsConnection::throwIfInterrupted() const {
    if (abandoned_)
        throw AbandonedError();
    if (timedOut_)
        throw PrinterError("The printing service at " + server_ + " does not answer. " + consequence_,
                           PrinterError::Cause::NoAnswer);
}

std::string cupsFailure() {
    // libcups reports some broken connections as "successful-ok".
    if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        return "the connection to the printing service broke off";
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no reason given";
}

}  // namespace kit
