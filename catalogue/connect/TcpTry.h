#pragma once
// A TCP connection attempt that does not block, and the wait for several:
// what racing a host's addresses needs of each platform's sockets.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace catalogue {

// Makes sockets and name lookups usable in the process (Windows asks for it once).
void startNetworking();

// This machine's own host name, which the client connects to when a TCP
// database name leaves the host out ("/3050:/path"); "localhost" when the
// system gives none.
std::string localHostName();

class TcpTry {
public:
    enum class State { Connecting, Connected, Failed };

    // Starts connecting to `address`, which must outlive the try.
    explicit TcpTry(const addrinfo* address);
    TcpTry(TcpTry&& other) noexcept
        : socket_(std::exchange(other.socket_, noSocket)), address_(other.address_),
          state_(other.state_), error_(std::move(other.error_)) {}
    TcpTry& operator=(TcpTry&& other) noexcept {
        std::swap(socket_, other.socket_);
        address_ = other.address_;
        state_ = other.state_;
        error_ = std::move(other.error_);
        return *this;
    }
    TcpTry(const TcpTry&) = delete;
    TcpTry& operator=(const TcpTry&) = delete;
    ~TcpTry();

    State state() const { return state_; }
    const std::string& error() const { return error_; } // when Failed: the system's words
    const addrinfo* address() const { return address_; }

    // Waits at most `timeout` for a try still connecting to connect or fail.
    static void waitForAny(std::vector<TcpTry>& tries, std::chrono::milliseconds timeout);

private:
    void fail(int code);

    static constexpr std::uintptr_t noSocket = ~std::uintptr_t{0};
    std::uintptr_t socket_ = noSocket; // a descriptor, or a Windows SOCKET
    const addrinfo* address_;
    State state_ = State::Connecting;
    std::string error_;
};

} // namespace catalogue
