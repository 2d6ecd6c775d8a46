#pragma once
// A TCP proxy in front of the test server that fails on command, the way
// networks and servers fail: it refuses, accepts and stays silent, freezes
// links mid-conversation, or drops them all at once.
#include <atomic>
#include <mutex>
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

    // Listens on a free loopback port and forwards to the test server.
    FaultProxy();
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
    // Stops listening (connections are refused) or listens again on the same port.
    void refuse();
    void listen();

    int openLinks();

private:
    void run();
    void openListener();

    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<Mode> mode_ = Mode::Forward;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_; // guards listener_ and links_
    struct Link {
        int client = -1;
        int server = -1; // -1: accepted while silent
        int answers = 0; // reads from the server passed on
        bool frozen = false;
    };
    std::vector<Link> links_;
    std::thread thread_;
};

// A loopback port that completes no TCP handshake: its listener's accept
// queue is full, so the kernel drops further SYNs, as a host gone off the
// network does.
class DeafPort {
public:
    DeafPort();
    DeafPort(const DeafPort&) = delete;
    DeafPort& operator=(const DeafPort&) = delete;
    ~DeafPort();
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

} // namespace testing_support
