#include "FaultProxy.h"

#include "Sockets.h"
#include "TestCatalogue.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace testing_support {
namespace {

using sockets::Socket;

// A bound socket on a numeric address (IPv4 or IPv6) and port, 0 for a free one.
Socket boundSocket(const std::string& address, int port, int type) {
    sockets::startUp();
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = type;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        throw std::runtime_error("not an address: " + address);
    const Socket fd = sockets::open(found->ai_family, type);
    sockets::enable(fd, SOL_SOCKET, SO_REUSEADDR);
    if (found->ai_family == AF_INET6)
        sockets::enable(fd, IPPROTO_IPV6, IPV6_V6ONLY);
    const int bound = ::bind(fd, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen));
    ::freeaddrinfo(found);
    if (bound != 0) {
        sockets::close(fd);
        throw std::runtime_error("cannot bind " + address + " port " + std::to_string(port));
    }
    return fd;
}

int portOf(Socket fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.ss_family == AF_INET6
                     ? reinterpret_cast<const sockaddr_in6&>(address).sin6_port
                     : reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

Socket connectToServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(serverAccess().port)));
    ::inet_pton(AF_INET, serverAccess().host.c_str(), &address.sin_addr);
    const Socket fd = sockets::open(AF_INET, SOCK_STREAM);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        sockets::close(fd);
        return sockets::none;
    }
    return fd;
}

} // namespace

FaultProxy::FaultProxy(std::string address) : address_(std::move(address)) {
    openListener();
    thread_ = std::thread(&FaultProxy::run, this);
}

FaultProxy::~FaultProxy() {
    stop_ = true; // seen within the thread's short wait
    thread_.join();
    dropLinks();
    refuse();
}

void FaultProxy::openListener() {
    const Socket fd = boundSocket(address_, port_, SOCK_STREAM);
    if (::listen(fd, 16) != 0) {
        sockets::close(fd);
        throw std::runtime_error("the proxy cannot listen on port " + std::to_string(port_));
    }
    port_ = portOf(fd);
    listener_ = fd;
}

void FaultProxy::dropLinks() {
    std::lock_guard lock(mutex_);
    for (const Link& link : links_) {
        sockets::reset(link.client);
        sockets::reset(link.server);
    }
    links_.clear();
}

void FaultProxy::freezeOpenLinks() {
    std::lock_guard lock(mutex_);
    for (Link& link : links_)
        link.frozen = true;
}

void FaultProxy::spareOpenLinks() {
    std::lock_guard lock(mutex_);
    for (Link& link : links_)
        link.spared = true;
}

void FaultProxy::refuse() {
    std::lock_guard lock(mutex_);
    if (listener_ >= 0) {
        // The proxy's thread may be polling it: shut it down at once, not
        // when that poll lets go of it.
        sockets::shutdown(listener_);
        sockets::close(listener_);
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
    std::vector<sockets::Waiting> waiting;
    while (!stop_) {
        std::unique_lock lock(mutex_);
        const Mode mode = mode_;
        waiting.assign({{listener_}});
        for (const Link& link : links_) {
            const bool passing =
                !link.frozen && (link.spared || mode == Mode::Forward ||
                                 (mode == Mode::FrozenAfterFirstAnswer && link.answers == 0));
            if (passing && link.server >= 0) {
                waiting.push_back({link.client});
                waiting.push_back({link.server});
            }
        }
        lock.unlock();
        // A short wait, so that a change of mode or of the links is seen soon.
        if (!sockets::waitForAny(waiting.data(), waiting.size(), 20) || stop_)
            continue;
        lock.lock();
        if (waiting[0].readable && waiting[0].socket == listener_) {
            const Socket client = sockets::accept(listener_);
            if (client != sockets::none) {
                ++accepted_;
                links_.push_back({client, mode_ == Mode::Silent || mode_ == Mode::Frozen
                                              ? -1
                                              : connectToServer()});
            }
        }
        for (std::size_t i = 1; i < waiting.size(); ++i) {
            if (!waiting[i].readable)
                continue;
            for (auto link = links_.begin(); link != links_.end(); ++link) {
                const bool fromClient = link->client == waiting[i].socket;
                if (!fromClient && link->server != waiting[i].socket)
                    continue;
                // Not blocking: the descriptor may be a new link's, reusing a dropped one's number.
                const long n = sockets::receiveNow(waiting[i].socket, buffer, sizeof buffer);
                if (n == -2)
                    break;
                const Socket to = fromClient ? link->server : link->client;
                if (n <= 0 || sockets::send(to, buffer, static_cast<std::size_t>(n)) != n) {
                    sockets::close(link->client); // one end went: so does the other
                    sockets::close(link->server);
                    links_.erase(link);
                } else if (!fromClient) {
                    ++link->answers;
                }
                break;
            }
        }
    }
}

DeafPort::DeafPort(const std::string& address, int port, int handshakes)
    : listener_(boundSocket(address, port, SOCK_STREAM)) {
    // The queue holds one connection more than the backlog asked for.
    ::listen(listener_, std::max(handshakes - 1, 0));
    port_ = portOf(listener_);
    if (handshakes > 0)
        return;
    sockaddr_storage self{};
    socklen_t length = sizeof self;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&self), &length);
    for (int i = 0; i < 4; ++i) { // fill the queue
        const Socket fd = sockets::open(self.ss_family, SOCK_STREAM, true);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&self), length);
        fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

DeafPort::~DeafPort() {
    for (const Socket fd : fillers_)
        sockets::close(fd);
    sockets::close(listener_);
}

namespace {

// A name in a question, as dotted text; empty when the message is cut short.
std::string questionName(const unsigned char* message, std::size_t size, std::size_t& at) {
    std::string name;
    while (at < size && message[at] != 0) {
        const std::size_t length = message[at++];
        if (length > 63 || at + length > size)
            return {};
        if (!name.empty())
            name += '.';
        for (std::size_t i = 0; i < length; ++i)
            name += static_cast<char>(std::tolower(message[at + i]));
        at += length;
    }
    ++at; // the root label
    return name;
}

} // namespace

OnceAnsweringNameServer::OnceAnsweringNameServer(const std::string& address, std::string name,
                                                 const std::string& ipv4, bool answersFirstLookup)
    : name_(std::move(name)), answersFirstLookup_(answersFirstLookup) {
    ::inet_pton(AF_INET, ipv4.c_str(), ipv4_);
    try {
        socket_ = boundSocket(address, 53, SOCK_DGRAM);
    } catch (const std::runtime_error&) {
        return;
    }
    thread_ = std::thread(&OnceAnsweringNameServer::run, this);
}

OnceAnsweringNameServer::~OnceAnsweringNameServer() {
    if (socket_ < 0)
        return;
    stop_ = true; // seen within the thread's short wait
    thread_.join();
    sockets::close(socket_);
}

void OnceAnsweringNameServer::run() {
    std::vector<int> answeredTypes;
    unsigned char query[512];
    for (;;) {
        sockets::Waiting waiting{socket_};
        if (stop_)
            return;
        if (!sockets::waitForAny(&waiting, 1, 50))
            continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const long n = ::recvfrom(socket_, reinterpret_cast<char*>(query), sizeof query, 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
        constexpr std::size_t header = 12;
        if (n < static_cast<long>(header))
            continue;
        const auto size = static_cast<std::size_t>(n);
        std::size_t at = header;
        const std::string name = questionName(query, size, at);
        if (at + 4 > size)
            continue;
        const int type = query[at] << 8 | query[at + 1];
        at += 4; // type and class
        if (!answersFirstLookup_ || std::ranges::find(answeredTypes, type) != answeredTypes.end()) {
            ++unanswered_;
            continue;
        }
        answeredTypes.push_back(type);
        const bool known = name == name_;
        const bool withAddress = known && type == 1; // A; any other kind has no record
        std::vector<unsigned char> reply(query, query + at);
        reply[2] = static_cast<unsigned char>(0x84 | (query[2] & 0x01)); // an authoritative answer
        reply[3] = known ? 0x80 : 0x83;                                  // or: no such name
        reply[4] = 0, reply[5] = 1;                                      // the question
        reply[6] = 0, reply[7] = withAddress ? 1 : 0;
        for (int i = 8; i < 12; ++i)
            reply[i] = 0;
        if (withAddress) {
            const unsigned char record[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
            reply.insert(reply.end(), std::begin(record), std::end(record));
            reply.insert(reply.end(), std::begin(ipv4_), std::end(ipv4_));
        }
        ::sendto(socket_, reinterpret_cast<const char*>(reply.data()),
                 static_cast<int>(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        ++answered_;
    }
}

} // namespace testing_support
