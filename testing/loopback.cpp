#include "testing/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kit::testing {

LoopbackListener::LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        return;
    // sin_port stays 0, which asks the kernel for any free port; getsockname() then writes the
    // chosen one into `address`.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close();
        return;
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() { close(); }

QByteArray LoopbackListener::server() const { return "127.0.0.1:" + QByteArray::number(port_); }

// Resets both fields, so a second call, such as the destructor's, does nothing.
void LoopbackListener::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

// The temporary listener closes on return, so another process may take the port before the caller
// does.
int freeLoopbackPort() { return LoopbackListener().port(); }

bool acceptsConnections(int port) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

}  // namespace kit::testing
