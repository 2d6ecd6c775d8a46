#include "Sockets.h"

#include <vector>

namespace testing_support::sockets {
namespace {

SOCKET handle(Socket socket) {
    return static_cast<SOCKET>(socket);
}

Socket wrap(SOCKET socket) {
    return socket == INVALID_SOCKET ? none : static_cast<Socket>(socket);
}

void setBlocking(Socket socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ::ioctlsocket(handle(socket), FIONBIO, &nonBlocking);
}

} // namespace

void startUp() {
    [[maybe_unused]] static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
}

Socket open(int family, int type, bool nonBlocking) {
    startUp();
    const Socket socket = wrap(::WSASocketW(family, type, 0, nullptr, 0,
                                            WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (socket != none && nonBlocking)
        setBlocking(socket, false);
    return socket;
}

Socket accept(Socket listener) {
    const Socket socket = wrap(::accept(handle(listener), nullptr, nullptr));
    // An accepted socket takes its listener's mode; links block.
    if (socket != none)
        setBlocking(socket, true);
    return socket;
}

void close(Socket socket) {
    if (socket != none)
        ::closesocket(handle(socket));
}

void reset(Socket socket) {
    if (socket == none)
        return;
    const linger abrupt{1, 0};
    ::setsockopt(handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abrupt),
                 sizeof abrupt);
    ::closesocket(handle(socket));
}

void shutdown(Socket socket) {
    ::shutdown(handle(socket), SD_BOTH);
}

void enable(Socket socket, int level, int option) {
    const BOOL on = TRUE;
    ::setsockopt(handle(socket), level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

// Winsock has no per-call flag for it: the socket is made non-blocking for the call.
long receiveNow(Socket socket, char* buffer, std::size_t size) {
    setBlocking(socket, false);
    const int n = ::recv(handle(socket), buffer, static_cast<int>(size), 0);
    const int error = ::WSAGetLastError();
    setBlocking(socket, true);
    return n == SOCKET_ERROR ? (error == WSAEWOULDBLOCK ? -2 : -1) : n;
}

long send(Socket socket, const char* buffer, std::size_t size) {
    const int n = ::send(handle(socket), buffer, static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

// WSAPoll fails the whole call for a socket that is none (a refusing proxy's
// listener), which poll() passes over.
bool waitForAny(Waiting* sockets, std::size_t count, int milliseconds) {
    std::vector<WSAPOLLFD> polled;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < count; ++i)
        if (sockets[i].socket != none) {
            polled.push_back({handle(sockets[i].socket), POLLRDNORM, 0});
            index.push_back(i);
        }
    if (polled.empty()) {
        ::Sleep(static_cast<DWORD>(milliseconds));
        return false;
    }
    if (::WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), milliseconds) <= 0)
        return false;
    for (std::size_t i = 0; i < polled.size(); ++i)
        sockets[index[i]].readable = polled[i].revents != 0;
    return true;
}

} // namespace testing_support::sockets
