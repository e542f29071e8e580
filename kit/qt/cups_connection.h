#pragma once

#include <cups/cups.h>

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <string>

namespace kit {

// One exchange with the CUPS scheduler on a connection of its own, within a
// time limit. While it waits for the scheduler, the window of the running
// handler repaints and a request to close it is honoured, which abandons the
// exchange. A failed exchange leaves nothing behind: the next one connects
// afresh.
class CupsConnection {
public:
    // How long a user waits for a print job, and for a read-out or a start-up.
    static constexpr std::chrono::milliseconds kJobLimit{10000};
    static constexpr std::chrono::milliseconds kReadoutLimit{3000};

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

    // Whether the exchange ran out of time or was abandoned by closing the window.
    bool interrupted() const { return timedOut_ || abandoned_; }
    bool abandoned() const { return abandoned_; }
    // Throws the error of an interrupted exchange: AbandonedError, or a
    // PrinterError that the printing service at server() does not answer.
    void throwIfInterrupted() const;

private:
    static int onWait(http_t* http, void* connection);

    http_t* http_ = nullptr;
    std::string server_;
    std::string consequence_;
    std::chrono::steady_clock::time_point deadline_;
    QPointer<QWidget> window_;  // the shown window of the running handler, whose closing abandons the wait
    bool timedOut_ = false;
    bool abandoned_ = false;
};

// Why the last libcups call failed, in words for a message.
std::string cupsFailure();

}  // namespace kit
