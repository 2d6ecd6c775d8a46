#include "BoundedConnect.h"

#include "DatabaseError.h"
#include "DatabaseName.h"
#include "ParameterBlock.h"
#include "settings/IntegerText.h"

#include <iberror.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

std::string secondsText(std::chrono::seconds bound) {
    return std::to_string(bound.count()) + " s";
}

std::string unreachableText(const std::string& host, const std::string& detail) {
    return "Unable to complete network request to host \"" + host + "\".\n-" + detail;
}

// No address of the host completed a TCP handshake within the bound.
std::string noHandshakeText(const std::string& host, std::chrono::seconds bound) {
    return unreachableText(host, "Failed to establish a connection.\n-No answer within " +
                                     secondsText(bound));
}

[[noreturn]] void unreachable(const std::string& host, const std::string& detail) {
    throw DatabaseError(unreachableText(host, detail), isc_network_error);
}

struct AddressList {
    addrinfo* first = nullptr;
    AddressList() = default;
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() {
        if (first != nullptr)
            ::freeaddrinfo(first);
    }
};

addrinfo streamHints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

// The client takes an IPv6 address in brackets; the lookup takes it bare.
std::string withoutBrackets(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// A name is looked up on a thread of its own under the deadline: a dead name
// service would otherwise hold the kiosk for its own time-outs. The thread
// finishes on its own; a late result is dropped. An address needs no lookup.
void resolve(const std::string& host, int port, Clock::time_point deadline,
             std::chrono::seconds bound, AddressList& found) {
    const std::string bare = withoutBrackets(host);
    const std::string service = std::to_string(port);
    const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    if (::getaddrinfo(bare.c_str(), service.c_str(), &numeric, &found.first) == 0)
        return;
    found.first = nullptr;

    struct Resolution {
        std::mutex mutex;
        std::condition_variable resolved;
        bool done = false;
        int rc = 0;
        AddressList addresses;
    };
    const auto resolution = std::make_shared<Resolution>();
    std::thread([resolution, bare, service] {
        const addrinfo hints = streamHints(AI_NUMERICSERV);
        addrinfo* addresses = nullptr;
        const int rc = ::getaddrinfo(bare.c_str(), service.c_str(), &hints, &addresses);
        std::lock_guard lock(resolution->mutex);
        resolution->rc = rc;
        resolution->addresses.first = addresses;
        resolution->done = true;
        resolution->resolved.notify_all();
    }).detach();
    std::unique_lock lock(resolution->mutex);
    if (!resolution->resolved.wait_until(lock, deadline, [&] { return resolution->done; }))
        unreachable(host,
                    "Failed to locate host machine.\n-No answer from the name service within " +
                        secondsText(bound));
    if (resolution->rc != 0)
        unreachable(host, std::string("Failed to locate host machine.\n-") +
                              ::gai_strerror(resolution->rc));
    std::swap(found.first, resolution->addresses.first);
}

struct Socket {
    int fd = -1;
    explicit Socket(int descriptor) : fd(descriptor) {}
    Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The lookup's order (the system's preference), with the address families
// taking turns, so that a family the network does not carry costs one try.
std::vector<const addrinfo*> inTurns(const addrinfo* first) {
    std::vector<const addrinfo*> preferred, other;
    for (const addrinfo* a = first; a != nullptr; a = a->ai_next)
        (a->ai_family == first->ai_family ? preferred : other).push_back(a);
    std::vector<const addrinfo*> order;
    for (std::size_t i = 0; i < std::max(preferred.size(), other.size()); ++i) {
        if (i < preferred.size())
            order.push_back(preferred[i]);
        if (i < other.size())
            order.push_back(other[i]);
    }
    return order;
}

// A connection not answered within this long gets a rival to the next
// address ("happy eyeballs"): a server on the shop's network answers well
// within it, and an address that drops packets then costs a quarter second,
// not the bound.
constexpr std::chrono::milliseconds nextAddressAfter{250};

// The client's own connect waits for the kernel's handshake retries (about
// two minutes) before its time-out starts, trying the addresses one by one:
// a host that drops packets would freeze the scan that long. These TCP
// connections under the deadline find the address that answers first.
const addrinfo* reachFirst(const std::string& host, const addrinfo* addresses,
                           Clock::time_point deadline, std::chrono::seconds bound) {
    const std::vector<const addrinfo*> order = inTurns(addresses);
    struct Attempt {
        Socket socket;
        const addrinfo* address;
    };
    std::vector<Attempt> running;
    std::size_t next = 0;
    auto nextStart = Clock::now();
    std::string lastError;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        if (next < order.size() && (running.empty() || now >= nextStart)) {
            const addrinfo* a = order[next++];
            Socket socket{::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                   a->ai_protocol)};
            if (socket.fd < 0) {
                lastError = std::strerror(errno);
                continue;
            }
            if (::connect(socket.fd, a->ai_addr, a->ai_addrlen) == 0)
                return a;
            if (errno != EINPROGRESS) {
                lastError = std::strerror(errno);
                continue;
            }
            running.push_back({std::move(socket), a});
            nextStart = now + nextAddressAfter;
            continue;
        }
        if (running.empty())
            break;
        std::vector<pollfd> waiting;
        for (const Attempt& attempt : running)
            waiting.push_back({attempt.socket.fd, POLLOUT, 0});
        const auto until = next < order.size() ? std::min(deadline, nextStart) : deadline;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        if (::poll(waiting.data(), waiting.size(),
                   static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX))) <= 0)
            continue;
        for (std::size_t i = waiting.size(); i-- > 0;) {
            if (waiting[i].revents == 0)
                continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(waiting[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return running[i].address;
            lastError = std::strerror(error);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            nextStart = Clock::now(); // a refusal hands over at once
        }
    }
    if (!running.empty() || lastError.empty())
        throw DatabaseError(noHandshakeText(host, bound), isc_network_error);
    unreachable(host, "Failed to establish a connection.\n-" + lastError);
}

// An address as text, without brackets.
std::string numericText(const addrinfo* address) {
    char text[NI_MAXHOST] = {};
    ::getnameinfo(address->ai_addr, address->ai_addrlen, text, sizeof text, nullptr, 0,
                  NI_NUMERICHOST);
    return text;
}

// The process's sockets, by descriptor and inode (the inode tells a socket
// from a later one that reuses its descriptor).
std::vector<std::pair<int, ino_t>> openSockets() {
    std::vector<std::pair<int, ino_t>> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return found;
    while (const dirent* entry = ::readdir(folder)) {
        struct stat status {};
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode))
            found.emplace_back(fd, status.st_ino);
    }
    ::closedir(folder);
    return found;
}

// TCP states as the kernel lists them.
constexpr int tcpSynSent = 0x02;
constexpr int tcpListen = 0x0A;

struct TcpLink {
    int state = 0;
    int peerPort = 0;
};

// The TCP sockets of the process's network, by inode, with their state and
// peer port. Unlike getpeername(), this sees a socket that is still connecting.
std::unordered_map<ino_t, TcpLink> tcpLinks() {
    std::unordered_map<ino_t, TcpLink> links;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the column titles
        while (std::getline(in, line)) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, peer, state, queues, timer, retransmits, uid, timeout;
            ino_t inode = 0;
            if (!(fields >> slot >> local >> peer >> state >> queues >> timer >> retransmits >>
                  uid >> timeout >> inode))
                continue;
            const auto colon = peer.rfind(':');
            if (colon == std::string::npos)
                continue;
            links[inode] = {static_cast<int>(std::strtol(state.c_str(), nullptr, 16)),
                            static_cast<int>(std::strtol(peer.c_str() + colon + 1, nullptr, 16))};
        }
    }
    return links;
}

// Past the bound, the client's own time-out gets a moment to answer in its own words.
constexpr std::chrono::seconds clientAnswerGrace{1};

// The client's own time-out covers the wait for the server's first answer
// only: its TCP connect waits for the kernel's handshake retries, and a
// server that hangs later in the login holds the attach until TCP gives up.
// At the bound, the links to the server's port that this attach opened and
// that are still connecting are shut down under it (no time-out of the
// client's runs for them); a grace later, the connected ones too. The cut is
// made again every tenth of a second until the attach returns, so that a
// link the client opens after a cut goes the same way. The client then
// returns an error.
//
// One thread for the whole process keeps the deadline of the login under
// way (there is one at a time): a login costs a wake-up, not a thread.
class LoginWatcher {
public:
    static LoginWatcher& instance() {
        static LoginWatcher watcher;
        return watcher;
    }

    void start(int port, Clock::time_point bound) {
        // Only another attachment of the process can hold links to the
        // server already; without one, no descriptor needs looking at.
        std::set<ino_t> before;
        if (AttachmentHandle::openCount() > 0)
            for (const auto& [fd, inode] : openSockets())
                before.insert(inode);
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable())
                thread_ = std::thread(&LoginWatcher::run, this);
            port_ = port;
            bound_ = bound;
            before_ = std::move(before);
            cut_.clear();
            cuts_ = {};
            watching_ = true;
        }
        changed_.notify_all();
    }

    struct Cuts {
        bool connecting = false; // a link was cut while connecting
        bool connected = false;  // a link was cut once connected
    };
    // Ends the watch; no cut is on its way once this returns.
    Cuts finish() {
        std::lock_guard lock(mutex_);
        watching_ = false;
        return cuts_;
    }

private:
    LoginWatcher() = default;
    ~LoginWatcher() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const auto now = Clock::now();
            if (!watching_)
                changed_.wait(lock);
            else if (now < bound_)
                changed_.wait_until(lock, bound_);
            else {
                cutNewLinks(now >= bound_ + clientAnswerGrace);
                changed_.wait_for(lock, std::chrono::milliseconds(100));
            }
        }
    }

    void cutNewLinks(bool connectedToo) {
        const auto links = tcpLinks();
        for (const auto& [fd, inode] : openSockets()) {
            const auto link = links.find(inode);
            if (before_.contains(inode) || cut_.contains(inode) || link == links.end() ||
                link->second.peerPort != port_ || link->second.state == tcpListen)
                continue;
            const bool connecting = link->second.state == tcpSynSent;
            if (!connecting && !connectedToo)
                continue;
            // The descriptor may have been closed and its number reused meanwhile.
            struct stat now {};
            if (::fstat(fd, &now) != 0 || now.st_ino != inode || ::shutdown(fd, SHUT_RDWR) != 0)
                continue;
            cut_.insert(inode);
            (connecting ? cuts_.connecting : cuts_.connected) = true;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool watching_ = false;
    bool stopping_ = false;
    int port_ = 0;
    Clock::time_point bound_;
    std::set<ino_t> before_;
    std::set<ino_t> cut_;
    Cuts cuts_;
    std::thread thread_;
};

// Watches one login from construction to finish() (or destruction).
class LoginDeadline {
public:
    LoginDeadline(int port, Clock::time_point bound) {
        LoginWatcher::instance().start(port, bound);
    }
    LoginDeadline(const LoginDeadline&) = delete;
    LoginDeadline& operator=(const LoginDeadline&) = delete;
    ~LoginDeadline() { finish(); }

    void finish() {
        if (watching_)
            cuts_ = LoginWatcher::instance().finish();
        watching_ = false;
    }
    // After finish(): whether a link was cut while connecting, or once connected.
    bool cutConnecting() const { return cuts_.connecting; }
    bool cutConnected() const { return cuts_.connected; }

private:
    bool watching_ = true;
    LoginWatcher::Cuts cuts_;
};

} // namespace

std::chrono::seconds connectBound(std::string_view loginTimeOut) {
    constexpr std::int32_t day = 86400; // as long as anyone would wait
    const auto value = settings::parseInteger(loginTimeOut);
    if (value && *value > 0)
        return std::chrono::seconds(std::min(*value, day));
    return defaultConnectBound;
}

AttachmentHandle attachWithin(const TcpTarget& target, std::string dpb,
                              std::chrono::seconds bound) {
    const auto started = Clock::now();
    AddressList addresses;
    resolve(target.host, target.port, started + bound, bound, addresses);
    // Several addresses are raced to find one that answers. A single one
    // needs no try of its own: the client connects to it under the deadline.
    const bool raced = addresses.first->ai_next != nullptr;
    const std::string address = numericText(
        raced ? reachFirst(target.host, addresses.first, started + bound, bound) : addresses.first);
    // The address reached, in the form the client takes, so that the client
    // looks nothing up: a name service that answered once may not again.
    const std::string databaseName =
        tcpDatabaseName(address.find(':') == std::string::npos ? address : "[" + address + "]",
                        target.port, target.database);
    // The client's time-out covers the server's first answer.
    addDpbNumber(dpb, isc_dpb_connect_timeout, static_cast<std::uint32_t>(bound.count()));

    // One attach over TCP at a time in the process: the links an attach
    // opened are then exactly the new ones, and no other is cut with them.
    static std::mutex oneLoginAtATime;
    const std::lock_guard login(oneLoginAtATime);
    LoginDeadline deadline(target.port, started + bound);
    try {
        AttachmentHandle attachment = AttachmentHandle::attach(databaseName, dpb);
        deadline.finish();
        return attachment;
    } catch (const DatabaseError& error) {
        deadline.finish();
        if (deadline.cutConnecting() && !raced)
            // No handshake within the bound: as the race says it of several addresses.
            throw DatabaseError(noHandshakeText(target.host, bound), isc_network_error);
        if (!raced && error.code() == isc_network_error && !deadline.cutConnected())
            // The client does not say why its connect failed (refused, no
            // route): a try of our own within what is left of the bound says
            // it. A failure costs these calls, not every scan.
            reachFirst(target.host, addresses.first, started + bound, bound);
        std::string message = error.what();
        // A refusal comes at once; an error at the bound is the client's
        // time-out, whose own words ("connection rejected") read like a refusal.
        const bool noAnswer = error.code() == isc_connect_reject || error.isLinkLost();
        if (deadline.cutConnecting())
            message += "\n-The server did not accept the connection within " + secondsText(bound);
        else if (deadline.cutConnected() || (noAnswer && Clock::now() - started >= bound * 4 / 5))
            message += "\n-The server did not answer within " + secondsText(bound);
        // The client names the address the race reached; the settings name the host.
        if (raced && withoutBrackets(target.host) != address &&
            message.find("host \"" + address + "\"") != std::string::npos)
            message += "\n-Host \"" + target.host + "\" was reached at " + address;
        if (message == error.what())
            throw;
        throw DatabaseError(message, error.code());
    }
}

} // namespace catalogue
