#include "kit/qt/cups_connection.h"

#include "kit/core/errors.h"
#include "kit/qt/event_boundary.h"
#include "kit/qt/password_dialog.h"
#include "kit/qt/print_messages.h"

#include <QCoreApplication>
#include <QEvent>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace kit {

namespace {

// How often a wait for the scheduler lets the window repaint.
constexpr double kWaitSliceSeconds = 0.05;

// The password the user gave during this run, for the next connections to
// the same server; in memory only.
struct KeptLogin {
    std::string server;
    std::string user;
    std::string password;
};
KeptLogin& keptLogin() {
    static KeptLogin login;
    return login;
}

CupsConnection*& activeConnection() {
    static CupsConnection* connection = nullptr;
    return connection;
}

// Whether an exchange is letting the window run while it waits: libcups keeps
// the last error of its thread, which another exchange in between would replace.
bool& insideWait() {
    static bool inside = false;
    return inside;
}

// Swallows clicks and keys while a handler waits, so that no second handler
// starts inside it (a second press would print twice); everything else, a
// close from the window manager included, goes through.
class InputBlocker : public QObject {
public:
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::ContextMenu:
            case QEvent::ToolTip:
                return true;
            default:
                return false;
        }
    }
};

long unsentBytes(http_t* http) {
    int unsent = 0;
    if (!http || ioctl(httpGetFd(http), SIOCOUTQ, &unsent) != 0)
        return -1;
    return unsent;
}

// Connects once more without encryption, to tell a server that cannot set up
// encryption from one that is not there.
bool answersWithoutEncryption(const std::string& host, std::chrono::milliseconds limit) {
    int cancel = 0;
    http_t* plain = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                 static_cast<int>(limit.count()), &cancel);
    httpClose(plain);
    return plain != nullptr;
}

}  // namespace

CupsConnection::CupsConnection(std::chrono::milliseconds limit, std::string consequence)
    : consequence_(std::move(consequence)),
      limit_(limit),
      deadline_(std::chrono::steady_clock::now() + limit),
      outer_(activeConnection()) {
    if (insideWait())
        throw PrinterError("The printing service is busy with an exchange of this program. " + consequence_,
                           PrinterError::Cause::NoAnswer);
    // Only a window that is shown can be closed during the wait (a window
    // still loading is not shown yet), and only such a window asks for a password.
    QWidget* window = EventBoundary::runningWindow();
    if (window && window->isVisible())
        window_ = window;
    // Never libcups's own prompt, which reads the terminal.
    activeConnection() = this;
    cupsSetPasswordCB2(&CupsConnection::onPassword, this);
    const std::string host = cupsServer();
    server_ = host.empty() || host[0] == '/' ? host : host + ":" + std::to_string(ippPort());
    int cancel = 0;
    const http_encryption_t encryption = cupsEncryption();
    http_ = httpConnect2(host.c_str(), ippPort(), nullptr, AF_UNSPEC, encryption, 1, static_cast<int>(limit.count()),
                         &cancel);
    if (!http_) {
        const std::string failure = cupsLastErrorString() ? cupsLastErrorString() : "no reason given";
        activeConnection() = outer_;
        cupsSetPasswordCB2(&CupsConnection::onPassword, outer_);
        // Both settings set up encryption while connecting: Always with TLS
        // from the start, Required as an upgrade of the plain connection.
        if ((encryption == HTTP_ENCRYPTION_ALWAYS || encryption == HTTP_ENCRYPTION_REQUIRED) &&
            answersWithoutEncryption(host, limit))
            throw PrinterError(says::sentence("The printing service at " + server_ +
                                                  " answers, but an encrypted connection to it could not be set up (" +
                                                  failure + "); the printer settings ask for encryption",
                                              consequence_),
                               PrinterError::Cause::Unreachable);
        throw PrinterError("The printing service cannot be reached at " + server_ +
                               ": it is not running there, or the printer settings name another server. " +
                               consequence_,
                           PrinterError::Cause::Unreachable);
    }
    httpSetTimeout(http_, kWaitSliceSeconds, &CupsConnection::onWait, this);
    activity_ = httpGetActivity(http_);
}

CupsConnection::~CupsConnection() {
    httpClose(http_);
    activeConnection() = outer_;
    cupsSetPasswordCB2(&CupsConnection::onPassword, outer_);
}

bool CupsConnection::unsentData() const { return unsentBytes(http_) > 0; }

void CupsConnection::progressed() { deadline_ = std::chrono::steady_clock::now() + limit_; }

bool CupsConnection::interrupted() const { return timedOut_ || abandoned_ || loginCancelled_ || passwordRefused_; }

int CupsConnection::onWait(http_t*, void* data) { return static_cast<CupsConnection*>(data)->waitGoesOn() ? 1 : 0; }

bool CupsConnection::waitGoesOn() {
    // Data leaving the socket is progress, however slowly it goes; so is
    // whatever libcups read or wrote, which moves its activity time (whole
    // seconds). An answer that came in is progress too: one request can wait
    // on several answers, such as a refused password that libcups tries once
    // more before it asks again, each answer delayed by the server.
    const long unsent = unsentBytes(http_);
    if (unsent != unsent_) {
        if (unsent_ >= 0)
            progressed();
        unsent_ = unsent;
    }
    if (const time_t activity = httpGetActivity(http_); activity != activity_) {
        activity_ = activity;
        progressed();
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
        timedOut_ = true;
        return false;
    }
    if (windowClosed()) {
        abandoned_ = true;
        return false;
    }
    return true;
}

bool CupsConnection::windowClosed() {
    {
        InputBlocker blocker;
        insideWait() = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        insideWait() = false;
    }
    if (const QWidget* window = window_.data(); window != nullptr && !window->isVisible())
        abandoned_ = true;
    return abandoned_;
}

const char* CupsConnection::onPassword(const char*, http_t*, const char*, const char*, void* data) {
    auto* self = static_cast<CupsConnection*>(data);
    return self ? self->password() : nullptr;
}

const char* CupsConnection::password() {
    KeptLogin& kept = keptLogin();
    if (!triedKeptPassword_ && kept.server == server_ && !kept.password.empty()) {
        triedKeptPassword_ = true;
        cupsSetUser(kept.user.c_str());
        password_ = kept.password;
        return password_.c_str();
    }
    if (triedKeptPassword_ && kept.server == server_)
        kept.password.clear();
    QWidget* window = window_.data();
    if (window == nullptr || passwordAsks_ >= kPasswordAsks) {
        passwordRefused_ = true;
        return nullptr;
    }
    PasswordDialog dialog(window, server_, cupsUser(), passwordAsks_ > 0 || triedKeptPassword_);
    ++passwordAsks_;
    // What the user types is tried as typed, not once more as the kept password.
    triedKeptPassword_ = true;
    insideWait() = true;
    const bool given = dialog.exec() == QDialog::Accepted;
    insideWait() = false;
    // The time the user takes is no silence of the scheduler.
    progressed();
    const QWidget* stillShown = window_.data();
    if (!given || stillShown == nullptr || !stillShown->isVisible()) {
        loginCancelled_ = true;
        return nullptr;
    }
    password_ = dialog.password();
    cupsSetUser(dialog.user().c_str());
    kept = KeptLogin{server_, dialog.user(), password_};
    return password_.c_str();
}

void CupsConnection::throwIfInterrupted() const {
    if (abandoned())
        throw AbandonedError();
    if (timedOut_)
        throw PrinterError("The printing service at " + server_ + " does not answer. " + consequence_,
                           PrinterError::Cause::NoAnswer);
    // A server that demands encryption answers 426 to a plain request; libcups
    // upgrades the connection, and the answer stays when that fails.
    if (httpGetStatus(http_) == HTTP_STATUS_UPGRADE_REQUIRED)
        throw PrinterError(says::sentence("The printing service at " + server_ +
                                              " asks for encryption, but an encrypted connection to it could not be "
                                              "set up",
                                          consequence_),
                           PrinterError::Cause::Unreachable);
    if (passwordRefused_ && passwordAsks_ > 0)
        throw PrinterError("The printing service at " + server_ + " did not take the password of the user " +
                               says::quoted(cupsUser()) + " (asked " + std::to_string(passwordAsks_) + " times). " +
                               consequence_,
                           PrinterError::Cause::Unauthorized);
    if (passwordRefused_ || cupsRefusedLogin()) {
        const std::string refusal =
            window_.isNull() ? "asks for a password (" + cupsFailure() + "); a press of the print button asks for it"
                             : "refused the user " + says::quoted(cupsUser()) + " (" + cupsFailure() + ")";
        throw PrinterError(says::sentence("The printing service at " + server_ + " " + refusal, consequence_),
                           PrinterError::Cause::Unauthorized);
    }
}

std::string cupsFailure() {
    // libcups reports some broken connections as "successful-ok".
    if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        return "the connection to the printing service broke off";
    const char* text = cupsLastErrorString();
    return text && *text ? text : "no reason given";
}

std::string brokenAnswer(http_t* http, ipp_t* response, ipp_status_t expected) {
    // A password wanted, or encryption, is no broken answer: the connection tells those itself.
    if (cupsRefusedLogin())
        return {};
    const http_status_t status = httpGetStatus(http);
    if (status >= HTTP_STATUS_MULTIPLE_CHOICES && status != HTTP_STATUS_UNAUTHORIZED &&
        status != HTTP_STATUS_FORBIDDEN && status != HTTP_STATUS_UPGRADE_REQUIRED)
        return "answered with an error, HTTP " + std::to_string(static_cast<int>(status)) + " (" +
               says::outside(httpStatus(status)) + ")";
    if (!response) {
        const char* reason = cupsLastErrorString();
        const std::string why = reason && *reason && std::string(reason) != "Success" ? says::outside(reason) : "";
        return "gave no answer that is IPP: it broke off the connection, cut its answer short or sent something "
               "else" +
               (why.empty() ? std::string() : " (" + why + ")");
    }
    const ipp_status_t answered = ippGetStatusCode(response);
    if (answered > IPP_STATUS_OK_EVENTS_COMPLETE && answered != expected) {
        ipp_attribute_t* message = ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
        const char* text = message ? ippGetString(message, 0, nullptr) : nullptr;
        return "answered with the error " + says::outside(ippErrorString(answered)) +
               (text && *text ? ": " + says::outside(text) : std::string());
    }
    return {};
}

bool cupsRefusedLogin() {
    const ipp_status_t status = cupsLastError();
    return status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN ||
           status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

}  // namespace kit
