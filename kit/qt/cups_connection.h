#pragma once

#include <cups/cups.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <string>

namespace kit {

// One exchange with the CUPS scheduler on a connection of its own, within a
// limit on silence: the exchange goes on as long as the scheduler takes or
// gives data, and ends when nothing moved for the limit. While it waits for
// the scheduler, the window of the running handler repaints and a request to
// close it is honoured, which abandons the exchange; clicks and keys wait
// for no handler. A scheduler that asks for a password gets it from a dialog
// of the window (asked again a few times when refused), or, where no shown
// window runs a handler, only the password already given during the run.
// A failed exchange leaves nothing behind: the next one connects afresh.
class CupsConnection {
public:
    // How long a print job, and a read-out or a start-up, waits without progress.
    static constexpr std::chrono::milliseconds kJobLimit{10000};
    static constexpr std::chrono::milliseconds kReadoutLimit{3000};
    // How often a refused password is asked for.
    static constexpr int kPasswordAsks = 3;

    // Connects to the scheduler that libcups names (CUPS_SERVER, client.conf,
    // the local socket); throws PrinterError when it cannot be reached, its
    // message ending in `consequence` (such as "Nothing was printed."), which
    // also ends the message of an exchange that runs out of time.
    CupsConnection(std::chrono::milliseconds limit, std::string consequence);
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    http_t* http() const { return http_; }
    const std::string& server() const { return server_; }
    const std::string& consequence() const { return consequence_; }

    // The exchange moved on: the limit on silence starts again.
    void progressed();
    // Whether data written to the connection has not left it yet.
    bool unsentData() const;
    // Lets the window repaint and take a close between steps of an exchange
    // that has no wait of libcups's; true when it was closed.
    bool windowClosed();

    // Whether the exchange ran out of time, was abandoned by closing the
    // window or cancelling the password, or was refused for want of a password.
    bool interrupted() const;
    bool abandoned() const { return abandoned_ || loginCancelled_; }
    // Throws the error of an interrupted exchange: AbandonedError, or a
    // PrinterError that the printing service at server() does not answer,
    // demands encryption that could not be set up, or refused the password or
    // the user.
    void throwIfInterrupted() const;

private:
    static int onWait(http_t* http, void* connection);
    static const char* onPassword(const char* prompt, http_t* http, const char* method, const char* resource,
                                  void* connection);
    const char* password();
    bool waitGoesOn();

    http_t* http_ = nullptr;
    std::string server_;
    std::string consequence_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
    long unsent_ = -1;          // bytes of the connection's socket not yet sent, at the last look
    time_t activity_ = 0;       // libcups's time of the connection's last read or write, at the last look
    QPointer<QWidget> window_;  // the shown window of the running handler, whose closing abandons the wait
    CupsConnection* outer_;     // the connection whose password callback this one's replaces
    std::string password_;      // what the password callback handed libcups, kept while libcups reads it
    int passwordAsks_ = 0;
    bool triedKeptPassword_ = false;
    bool passwordRefused_ = false;  // asked kPasswordAsks times, or refused where no one could be asked
    bool loginCancelled_ = false;
    bool timedOut_ = false;
    bool abandoned_ = false;
};

// Why the last libcups call failed, in words for a message.
std::string cupsFailure();

// What was wrong with the printing service's answer to the request that
// gave `response` on `http`, when it was broken: an HTTP error, something
// that is not IPP (garbage, an answer cut short, a connection closed before
// it), or an IPP error other than the ones a working service gives (`expected`);
// empty when the answer was a working one. Its words start after "The
// printing service at <server> ".
std::string brokenAnswer(http_t* http, ipp_t* response, ipp_status_t expected = IPP_STATUS_OK);

// Whether the last libcups call was refused for want of a password or of the right user.
bool cupsRefusedLogin();

}  // namespace kit
