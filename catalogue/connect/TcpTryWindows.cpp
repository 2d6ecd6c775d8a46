#include "TcpTry.h"

#include "platform/WindowsText.h"

#include <algorithm>
#include <utility>

namespace catalogue {

void startNetworking() {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started; // without it every socket call fails, and says so
}

std::string localHostName() {
    startNetworking();
    char name[256] = {}; // the longest name Windows Sockets gives, and its NUL
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

TcpTry::TcpTry(const addrinfo* address) : address_(address) {
    startNetworking();
    const SOCKET s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (s == INVALID_SOCKET) {
        fail(::WSAGetLastError());
        return;
    }
    socket_ = static_cast<std::uintptr_t>(s);
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    if (::connect(s, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0)
        state_ = State::Connected;
    else if (const int code = ::WSAGetLastError(); code != WSAEWOULDBLOCK)
        fail(code);
}

TcpTry::~TcpTry() {
    if (socket_ != noSocket)
        ::closesocket(static_cast<SOCKET>(socket_));
}

void TcpTry::fail(int code) {
    state_ = State::Failed;
    // Wide, not the ANSI code page's bytes: the text is in the user's language.
    error_ = platform::systemMessage(static_cast<unsigned long>(code));
}

// select(), not WSAPoll(): older Windows 10 builds' WSAPoll does not report a
// refused connect. A failed connect shows in the exception set.
void TcpTry::waitForAny(std::vector<TcpTry>& tries, std::chrono::milliseconds timeout) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const TcpTry& t : tries)
        if (t.state_ == State::Connecting && writable.fd_count < FD_SETSIZE) {
            FD_SET(static_cast<SOCKET>(t.socket_), &writable);
            FD_SET(static_cast<SOCKET>(t.socket_), &failed);
        }
    const long long ms = std::max<long long>(timeout.count(), 0);
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000 * 1000)};
    if (::select(0, nullptr, &writable, &failed, &wait) <= 0)
        return;
    for (TcpTry& t : tries) {
        const auto s = static_cast<SOCKET>(t.socket_);
        if (t.state_ != State::Connecting)
            continue;
        if (FD_ISSET(s, &writable)) {
            t.state_ = State::Connected;
        } else if (FD_ISSET(s, &failed)) {
            int error = 0;
            int length = sizeof error;
            ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
            t.fail(error);
        }
    }
}

} // namespace catalogue
