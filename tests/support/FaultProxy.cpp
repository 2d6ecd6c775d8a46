#include "FaultProxy.h"

#include "TestCatalogue.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

int connectToServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(serverAccess().port)));
    ::inet_pton(AF_INET, serverAccess().host.c_str(), &address.sin_addr);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closing with a zero linger time sends a reset, not an orderly end.
void reset(int fd) {
    if (fd < 0)
        return;
    const linger abrupt{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd);
}

} // namespace

FaultProxy::FaultProxy() {
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    openListener();
    thread_ = std::thread(&FaultProxy::run, this);
}

FaultProxy::~FaultProxy() {
    stop_ = true;
    [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
    thread_.join();
    dropLinks();
    refuse();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FaultProxy::openListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port_);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("the proxy cannot listen on port " + std::to_string(port_));
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listener_ = fd;
}

void FaultProxy::dropLinks() {
    std::lock_guard lock(mutex_);
    for (const Link& link : links_) {
        reset(link.client);
        reset(link.server);
    }
    links_.clear();
}

void FaultProxy::freezeOpenLinks() {
    std::lock_guard lock(mutex_);
    for (Link& link : links_)
        link.frozen = true;
}

void FaultProxy::refuse() {
    std::lock_guard lock(mutex_);
    if (listener_ >= 0) {
        // The proxy's thread may be polling it: shut it down at once, not
        // when that poll lets go of it.
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
    }
    listener_ = -1;
}

void FaultProxy::listen() {
    std::lock_guard lock(mutex_);
    if (listener_ < 0)
        openListener();
}

int FaultProxy::openLinks() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(links_.size());
}

void FaultProxy::run() {
    char buffer[65536];
    std::vector<pollfd> waiting;
    while (!stop_) {
        std::unique_lock lock(mutex_);
        const Mode mode = mode_;
        waiting.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
        for (const Link& link : links_) {
            const bool passing =
                !link.frozen && (mode == Mode::Forward ||
                                 (mode == Mode::FrozenAfterFirstAnswer && link.answers == 0));
            if (passing && link.server >= 0) {
                waiting.push_back({link.client, POLLIN, 0});
                waiting.push_back({link.server, POLLIN, 0});
            }
        }
        lock.unlock();
        // A short wait, so that a change of mode or of the links is seen soon.
        if (::poll(waiting.data(), waiting.size(), 20) <= 0 || stop_)
            continue;
        lock.lock();
        if (waiting[1].revents != 0 && waiting[1].fd == listener_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                links_.push_back({client, mode_ == Mode::Silent || mode_ == Mode::Frozen
                                              ? -1
                                              : connectToServer()});
        }
        for (std::size_t i = 2; i < waiting.size(); ++i) {
            if (waiting[i].revents == 0)
                continue;
            for (auto link = links_.begin(); link != links_.end(); ++link) {
                const bool fromClient = link->client == waiting[i].fd;
                if (!fromClient && link->server != waiting[i].fd)
                    continue;
                // Not blocking: the descriptor may be a new link's, reusing a dropped one's number.
                const ssize_t n = ::recv(waiting[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n < 0 && errno == EAGAIN)
                    break;
                const int to = fromClient ? link->server : link->client;
                // No SIGPIPE when the other end has gone: the link just ends.
                if (n <= 0 || ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    ::close(link->client); // one end went: so does the other
                    ::close(link->server);
                    links_.erase(link);
                } else if (!fromClient) {
                    ++link->answers;
                }
                break;
            }
        }
    }
}

DeafPort::DeafPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) { // fill the queue
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        fillers_.push_back(fd);
    }
    ::usleep(100000);
}

DeafPort::~DeafPort() {
    for (int fd : fillers_)
        ::close(fd);
    ::close(listener_);
}

} // namespace testing_support
