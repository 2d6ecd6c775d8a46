/*
 * Starts each connect on a non-blocking socket and learns later from poll() how it ended. A try
 * settles in its constructor or stays Connecting until waitForAny() finds its descriptor ready.
 * The socket stays open even after a failure, until the destructor closes it.
 */
#include "TcpTry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace catalogue {

void startNetworking() {}

std::string localHostName() {
    // The last byte is never written, so a name cut short still ends in NUL.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

TcpTry::TcpTry(const addrinfo* address) : address_(address) {
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0) {
        fail(errno);
        return;
    }
    socket_ = static_cast<std::uintptr_t>(fd);
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
        state_ = State::Connected;
    else if (errno != EINPROGRESS)
        fail(errno);
}

TcpTry::~TcpTry() {
    if (socket_ != noSocket)
        ::close(static_cast<int>(socket_));
}

void TcpTry::fail(int code) {
    state_ = State::Failed;
    error_ = std::strerror(code);
}

void TcpTry::waitForAny(std::vector<TcpTry>& tries, std::chrono::milliseconds timeout) {
    std::vector<pollfd> waiting;
    std::vector<TcpTry*> connecting;
    for (TcpTry& t : tries)
        if (t.state_ == State::Connecting) {
            waiting.push_back({static_cast<int>(t.socket_), POLLOUT, 0});
            connecting.push_back(&t);
        }
    // A time-out or an interrupted poll leaves the states as they were. With nothing connecting,
    // this sleeps for the whole time-out.
    if (::poll(waiting.data(), waiting.size(),
               static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX))) <= 0)
        return;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].revents == 0)
            continue;
        // Readiness alone does not tell success from failure: SO_ERROR holds 0 or the code the
        // connect failed with.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0)
            connecting[i]->state_ = State::Connected;
        else
            connecting[i]->fail(error);
    }
}

} // namespace catalogue
