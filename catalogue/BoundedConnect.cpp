#include "BoundedConnect.h"

#include "DatabaseError.h"
#include "OperationWatchdog.h"
#include "ParameterBlock.h"
#include "settings/IntegerText.h"

#include <iberror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void unreachable(const std::string& host, const std::string& detail) {
    throw DatabaseError("Unable to complete network request to host \"" + host + "\".\n-" + detail,
                        isc_network_error);
}

std::string secondsText(std::chrono::seconds bound) {
    return std::to_string(bound.count()) + " s";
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

// A name is looked up on a thread of its own under the deadline: a dead name
// service would otherwise hold the kiosk for its own time-outs. The thread
// finishes on its own; a late result is dropped. An address needs no lookup.
void resolve(const std::string& host, int port, Clock::time_point deadline,
             std::chrono::seconds bound, AddressList& found) {
    const std::string service = std::to_string(port);
    const addrinfo numeric = streamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    if (::getaddrinfo(host.c_str(), service.c_str(), &numeric, &found.first) == 0)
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
    std::thread([resolution, host, service] {
        const addrinfo hints = streamHints(AI_NUMERICSERV);
        addrinfo* addresses = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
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
    int fd;
    ~Socket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// The client's own connect waits for the kernel's handshake retries (about
// two minutes) before its time-out starts: a host that drops packets would
// freeze the scan that long. This TCP connection under the deadline answers first.
void checkReachable(const TcpTarget& target, Clock::time_point deadline,
                    std::chrono::seconds bound) {
    AddressList addresses;
    resolve(target.host, target.port, deadline, bound, addresses);

    std::string lastError = "No answer within " + secondsText(bound);
    for (const addrinfo* a = addresses.first; a != nullptr; a = a->ai_next) {
        Socket socket{
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol)};
        if (socket.fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        if (::connect(socket.fd, a->ai_addr, a->ai_addrlen) == 0)
            return;
        if (errno != EINPROGRESS) {
            lastError = std::strerror(errno);
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{socket.fd, POLLOUT, 0};
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX)));
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0)
                return;
            lastError = std::strerror(error);
        } else {
            lastError = "No answer within " + secondsText(bound);
        }
        if (Clock::now() >= deadline)
            break;
    }
    unreachable(target.host, "Failed to establish a connection.\n-" + lastError);
}

// The process's sockets connected to `port`, by descriptor and inode (the
// inode tells a socket from a later one that reuses its descriptor).
std::vector<std::pair<int, ino_t>> socketsTo(int port) {
    std::vector<std::pair<int, ino_t>> found;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return found;
    while (const dirent* entry = ::readdir(folder)) {
        const int fd = std::atoi(entry->d_name);
        struct stat status {};
        if (entry->d_name[0] == '.' || ::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
        if (peerPort == port)
            found.emplace_back(fd, status.st_ino);
    }
    ::closedir(folder);
    return found;
}

// The client's own time-out covers the wait for the server's first answer
// only; a server that hangs later in the login would hold the attach until
// TCP gives up. Past the deadline, the links to the server that this attach
// opened are shut down under it, and the client returns a network error.
class LoginDeadline {
public:
    LoginDeadline(int port, std::chrono::milliseconds after)
        : port_(port), before_(socketsTo(port)) {
        watch_.emplace(after, [this] { cutNewLinks(); });
    }
    void finish() { watch_.reset(); }

private:
    void cutNewLinks() const {
        for (const auto& [fd, inode] : socketsTo(port_)) {
            const ino_t opened = inode;
            if (std::ranges::any_of(before_, [&](const auto& old) { return old.second == opened; }))
                continue;
            // The descriptor may have been closed and its number reused meanwhile.
            struct stat now {};
            if (::fstat(fd, &now) == 0 && now.st_ino == opened)
                ::shutdown(fd, SHUT_RDWR);
        }
    }

    int port_;
    std::vector<std::pair<int, ino_t>> before_;
    std::optional<OperationWatch> watch_; // last: stopped before the members above go
};

// Past the bound, the client's own time-out gets a moment to answer in its own words.
constexpr std::chrono::seconds clientAnswerGrace{1};

} // namespace

std::chrono::seconds connectBound(std::string_view loginTimeOut) {
    constexpr std::int32_t day = 86400; // as long as anyone would wait
    const auto value = settings::parseInteger(loginTimeOut);
    if (value && *value > 0)
        return std::chrono::seconds(std::min(*value, day));
    return defaultConnectBound;
}

AttachmentHandle attachWithin(const std::string& databaseName, std::string dpb,
                              const TcpTarget* tcp, std::chrono::seconds bound) {
    const auto started = Clock::now();
    if (tcp == nullptr)
        return AttachmentHandle::attach(databaseName, dpb);
    checkReachable(*tcp, started + bound, bound);
    // The client's time-out covers the server's first answer.
    addDpbNumber(dpb, isc_dpb_connect_timeout, static_cast<std::uint32_t>(bound.count()));
    try {
        // One attach over TCP at a time in the process: the links an attach
        // opened are then exactly the new ones, and no other is cut with them.
        static std::mutex oneLoginAtATime;
        const std::lock_guard login(oneLoginAtATime);
        LoginDeadline deadline(tcp->port,
                               std::max(std::chrono::milliseconds(1),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            started + bound + clientAnswerGrace - Clock::now())));
        AttachmentHandle attachment = AttachmentHandle::attach(databaseName, dpb);
        deadline.finish();
        return attachment;
    } catch (const DatabaseError& error) {
        // A refusal comes at once; an error at the bound is the client's
        // time-out, whose own words ("connection rejected") read like a refusal.
        const bool noAnswer = error.code() == isc_connect_reject || error.isLinkLost();
        if (!noAnswer || Clock::now() - started < bound * 4 / 5)
            throw;
        throw DatabaseError(std::string(error.what()) + "\n-The server did not answer within " +
                                secondsText(bound),
                            error.code());
    }
}

} // namespace catalogue
