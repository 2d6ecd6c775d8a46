#include "LoginDeadline.h"

#include <condition_variable>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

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

    // Ends the watch; no cut is on its way once this returns.
    LoginCuts finish() {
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
    LoginCuts cuts_;
    std::thread thread_;
};

} // namespace

bool clientConnectIsBounded() {
    return true;
}

AttachmentHandle attachWithinDeadline(const std::string& databaseName, const std::string& dpb,
                                      int port, Clock::time_point bound, const std::string&,
                                      LoginCuts& cuts) {
    LoginWatcher& watcher = LoginWatcher::instance();
    watcher.start(port, bound);
    try {
        AttachmentHandle attachment = AttachmentHandle::attach(databaseName, dpb);
        cuts = watcher.finish();
        return attachment;
    } catch (...) {
        cuts = watcher.finish();
        throw;
    }
}

} // namespace catalogue
