#pragma once

#include "testing/loopback.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <thread>

namespace kit::testing {

// A relay in front of the scheduler's socket that watches for the page of a
// job (a request naming application/pdf, which only the document of a job
// does, even split over two reads). When the page starts, the scheduler dies,
// in one of four ways, and the relay takes no more connections.
class DyingScheduler {
public:
    enum class Death {
        DropsConnection,  // the connection breaks before any of the page gets through
        Killed,           // as that, after `killScheduler` killed the real scheduler
        NeverAnswers,     // takes the whole page, then breaks off without an answer
        HangsAfterPage,   // takes the whole page, then keeps the connection and says nothing
    };
    DyingScheduler(const QByteArray& socketPath, Death death, std::function<void()> killScheduler);
    ~DyingScheduler();
    DyingScheduler(const DyingScheduler&) = delete;
    DyingScheduler& operator=(const DyingScheduler&) = delete;

    // Where libcups reaches the relay; empty when it could not listen.
    QByteArray server() const { return server_; }
    bool died() const { return died_; }
    // After the page was taken: whether the whole page, up to the end of its request, came in.
    bool tookWholePage() const { return tookWholePage_; }

private:
    void serve();
    void relay(int client, int upstream);
    // Reads the rest of a chunked request up to its last, empty chunk.
    bool swallowRequest(int client, QByteArray seen);

    QByteArray socketPath_;
    Death death_;
    std::function<void()> killScheduler_;
    LoopbackListener listener_;
    QByteArray server_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> died_{false};
    std::atomic<bool> tookWholePage_{false};
};

}  // namespace kit::testing
