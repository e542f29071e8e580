/*
 * Stands between a client of the printing service and the real scheduler, and fails on purpose
 * once the document of a job appears. A thread of its own takes one connection at a time, opens a
 * matching one to the scheduler's UNIX socket and copies bytes both ways. The flags it shares with
 * the test are atomic, and its waits last at most 100 ms so that it notices a stop soon.
 */
#include "testing/dying_scheduler.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace kit::testing {

DyingScheduler::DyingScheduler(const QByteArray& socketPath, Death death, std::function<void()> killScheduler)
    : socketPath_(socketPath), death_(death), killScheduler_(std::move(killScheduler)) {
    if (listener_.fd() < 0)
        return;
    // Set before the thread starts and not changed afterwards, so server() can be read without a
    // lock.
    server_ = listener_.server();
    thread_ = std::thread([this] { serve(); });
}

DyingScheduler::~DyingScheduler() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void DyingScheduler::serve() {
    while (!stop_ && !died_) {
        pollfd waiting{listener_.fd(), POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = accept(listener_.fd(), nullptr, nullptr);
        const int upstream = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.constData(), sizeof address.sun_path - 1);
        if (client < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            close(upstream);
            continue;
        }
        relay(client, upstream);
        close(client);
        close(upstream);
    }
    // Gone: nothing answers any more.
    listener_.close();
}

void DyingScheduler::relay(int client, int upstream) {
    static const QByteArray page = "application/pdf";
    QByteArray seen;  // the end of what came before, for a mark split over two reads
    char buffer[65536];
    while (!stop_) {
        pollfd ends[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (poll(ends, 2, 100) < 0)
            return;
        if (ends[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = read(client, buffer, sizeof buffer);
            if (got <= 0)
                return;
            // Keeps the last 14 bytes, one less than the 15 of the mark. If one read ends in
            // "applicat" and the next starts with "ion/pdf", the two still join up.
            seen = seen.right(page.size() - 1) + QByteArray(buffer, int(got));
            if (seen.contains(page)) {
                // The read that completes the mark is not passed on, and the kill has returned
                // before died_ is set.
                if (death_ == Death::Killed)
                    killScheduler_();
                if (death_ == Death::NeverAnswers || death_ == Death::HangsAfterPage)
                    tookWholePage_ = swallowRequest(client, seen);
                // Set after tookWholePage_, so a test that sees died() can rely on the other
                // answer, even while the connection is still held open below.
                died_ = true;
                while (death_ == Death::HangsAfterPage && !stop_)
                    poll(nullptr, 0, 100);
                return;
            }
            if (write(upstream, buffer, size_t(got)) != got)
                return;
        }
        if (ends[1].revents & (POLLIN | POLLHUP)) {
            const ssize_t got = read(upstream, buffer, sizeof buffer);
            if (got <= 0 || write(client, buffer, size_t(got)) != got)
                return;
        }
    }
}
bool DyingScheduler::swallowRequest(int client, QByteArray seen) {
    static const QByteArray lastChunk = "\r\n0\r\n\r\n";
    char buffer[65536];
    // The bytes already read count too, because a short page may end in the same read that named
    // it.
    while (!stop_ && !seen.endsWith(lastChunk)) {
        pollfd end{client, POLLIN, 0};
        if (poll(&end, 1, 100) < 0)
            return false;
        if (!(end.revents & (POLLIN | POLLHUP)))
            continue;
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen = seen.right(lastChunk.size() - 1) + QByteArray(buffer, int(got));
    }
    return seen.endsWith(lastChunk);
}

}  // namespace kit::testing
