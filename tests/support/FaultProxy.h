#pragma once
// A TCP proxy in front of the test server that fails on command, the way
// networks and servers fail: it refuses, accepts and stays silent, freezes
// links mid-conversation, or drops them all at once.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

class FaultProxy {
public:
    enum class Mode {
        Forward, // passes everything between the client and the server
        Silent,  // accepts TCP and never answers: a server hung before it speaks
        Frozen,  // passes nothing more either way, keeping links open: a host gone off the network
        FrozenAfterFirstAnswer, // links freeze once the server has answered once: a server
                                // that hangs in the middle of a login
    };

    // Listens on a free port of a loopback address (IPv4 or IPv6) and
    // forwards to the test server.
    explicit FaultProxy(std::string address = "127.0.0.1");
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;
    ~FaultProxy();

    int port() const { return port_; }

    // Applies to the links open now and to those accepted later.
    void setMode(Mode mode) { mode_ = mode; }
    // Resets every open link, as a server restart or a pulled cable does.
    void dropLinks();
    // Passes nothing more on the links open now, while new ones work: a
    // firewall that forgot an idle link and drops its packets.
    void freezeOpenLinks();
    // Keeps the links open now passing, whatever mode comes later: another
    // attachment of the process, left working while new ones meet a fault.
    void spareOpenLinks();
    // Stops listening (connections are refused) or listens again on the same port.
    void refuse();
    void listen();

    int openLinks();
    // Connections accepted since the proxy started.
    int acceptedLinks() const { return accepted_; }

private:
    void run();
    void openListener();

    using Socket = std::intptr_t; // see Sockets.h
    std::string address_;
    int port_ = 0;
    Socket listener_ = -1;
    std::atomic<Mode> mode_ = Mode::Forward;
    std::atomic<bool> stop_ = false;
    std::atomic<int> accepted_ = 0;
    std::mutex mutex_; // guards listener_ and links_
    struct Link {
        Socket client = -1;
        Socket server = -1; // -1: accepted while silent
        int answers = 0;    // reads from the server passed on
        bool frozen = false;
        bool spared = false;
    };
    std::vector<Link> links_;
    std::thread thread_;
};

// A loopback port whose listener never accepts: once its accept queue is
// full, the kernel drops further SYNs, as it does for a host gone off the
// network or a hung server. With `handshakes` 0 the queue is full from the
// start; with 1, one connection still completes its handshake (a check that
// the server is there) and every later one waits in vain.
class DeafPort {
public:
    explicit DeafPort(const std::string& address = "127.0.0.1", int port = 0, int handshakes = 0);
    DeafPort(const DeafPort&) = delete;
    DeafPort& operator=(const DeafPort&) = delete;
    ~DeafPort();
    int port() const { return port_; }

private:
    std::intptr_t listener_ = -1;
    int port_ = 0;
    std::vector<std::intptr_t> fillers_;
};

// A name server on a loopback address that answers the first question of
// each kind about one name (its IPv4 address, and no IPv6 one) and is silent
// after: a name service that answers one lookup and then goes away. Without
// `answersFirstLookup` it is silent from the start.
class OnceAnsweringNameServer {
public:
    // Listens on port 53 of `address`; listening() is false when it cannot.
    OnceAnsweringNameServer(const std::string& address, std::string name, const std::string& ipv4,
                            bool answersFirstLookup = true);
    OnceAnsweringNameServer(const OnceAnsweringNameServer&) = delete;
    OnceAnsweringNameServer& operator=(const OnceAnsweringNameServer&) = delete;
    ~OnceAnsweringNameServer();

    bool listening() const { return socket_ >= 0; }
    int answered() const { return answered_; }
    int unanswered() const { return unanswered_; }

private:
    void run();

    std::string name_;
    unsigned char ipv4_[4] = {};
    bool answersFirstLookup_;
    std::intptr_t socket_ = -1;
    std::atomic<bool> stop_ = false;
    std::atomic<int> answered_ = 0;
    std::atomic<int> unanswered_ = 0;
    std::thread thread_;
};

} // namespace testing_support
