#pragma once

#include <QByteArray>

namespace kit::testing {

// A TCP socket listening on a free port of 127.0.0.1, closed with the object
// (or by close()). Without a socket, fd() is negative and port() 0.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    // The address as libcups names a server: 127.0.0.1:<port>.
    QByteArray server() const;
    void close();

private:
    int fd_ = -1;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment, or 0.
int freeLoopbackPort();
// Whether something takes connections on that port of 127.0.0.1.
bool acceptsConnections(int port);

}  // namespace kit::testing
