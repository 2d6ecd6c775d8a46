#include "Sockets.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace testing_support::sockets {

void startUp() {}

Socket open(int family, int type, bool nonBlocking) {
    return ::socket(family, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

Socket accept(Socket listener) {
    return ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

void close(Socket socket) {
    if (socket >= 0)
        ::close(static_cast<int>(socket));
}

void reset(Socket socket) {
    if (socket < 0)
        return;
    const linger abrupt{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(static_cast<int>(socket));
}

void shutdown(Socket socket) {
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void enable(Socket socket, int level, int option) {
    const int on = 1;
    ::setsockopt(static_cast<int>(socket), level, option, &on, sizeof on);
}

long receiveNow(Socket socket, char* buffer, std::size_t size) {
    const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? -2 : n;
}

long send(Socket socket, const char* buffer, std::size_t size) {
    return ::send(static_cast<int>(socket), buffer, size, MSG_NOSIGNAL);
}

bool waitForAny(Waiting* sockets, std::size_t count, int milliseconds) {
    std::vector<pollfd> polled;
    for (std::size_t i = 0; i < count; ++i)
        polled.push_back({static_cast<int>(sockets[i].socket), POLLIN, 0});
    if (::poll(polled.data(), polled.size(), milliseconds) <= 0)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        sockets[i].readable = polled[i].revents != 0;
    return true;
}

} // namespace testing_support::sockets
