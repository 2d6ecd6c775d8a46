#include "LoginDeadline.h"

#include "catalogue/client/DatabaseError.h"

#include <iberror.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Windows lists no process's sockets by handle, so the client's links cannot
// be found to be cut. The attach runs on a thread of its own instead, and
// past the bound and a grace the scan stops waiting for it. The thread goes
// on until the client returns (its connect ends with the system's handshake
// retries, about 21 s; a server hung in the middle of the login holds it
// until TCP gives up) and then closes what it got. A few such threads at
// most: the next login starts at once beside them, so that a scan after a
// hung login reaches a server that answers; past that many, a login waits
// for the oldest within its own bound.

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

// Past the bound, the client's own time-out gets a moment to answer in its own words.
constexpr std::chrono::seconds clientAnswerGrace{1};

struct Attach {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool givenUp = false;
    AttachmentHandle attachment;
    std::exception_ptr error;

    bool waitUntil(Clock::time_point until) {
        std::unique_lock lock(mutex);
        return ended.wait_until(lock, until, [this] { return done; });
    }
};

// Enough for a server that hangs at the login now and then; a server that
// hangs every login holds no more than this many threads and links.
constexpr std::size_t mostOutstanding = 3;

std::mutex outstandingMutex;
std::vector<std::shared_ptr<Attach>> outstanding; // given up on, not returned yet, oldest first

bool returned(const std::shared_ptr<Attach>& attach) {
    std::lock_guard lock(attach->mutex);
    return attach->done;
}

} // namespace

bool clientConnectIsBounded() {
    return false;
}

AttachmentHandle attachWithinDeadline(const std::string& databaseName, const std::string& dpb, int,
                                      Clock::time_point bound, const std::string& host,
                                      LoginCuts& cuts) {
    const std::string unanswered = "Unable to complete network request to host \"" + host + "\".";
    std::shared_ptr<Attach> oldest;
    {
        std::lock_guard lock(outstandingMutex);
        std::erase_if(outstanding, returned);
        if (outstanding.size() >= mostOutstanding)
            oldest = outstanding.front();
    }
    if (oldest && !oldest->waitUntil(bound)) {
        cuts.connected = true;
        throw DatabaseError(unanswered + "\n-Earlier connection attempts have not returned yet",
                            isc_network_error);
    }

    const auto attach = std::make_shared<Attach>();
    std::thread([attach, databaseName, dpb] {
        AttachmentHandle attachment;
        std::exception_ptr error;
        try {
            attachment = AttachmentHandle::attach(databaseName, dpb);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(attach->mutex);
        if (!attach->givenUp) {
            attach->attachment = std::move(attachment);
            attach->error = error;
        } // else: nobody waits for it any more; the attachment closes here
        attach->done = true;
        attach->ended.notify_all();
    }).detach();

    if (!attach->waitUntil(bound + clientAnswerGrace)) {
        std::lock_guard lock(attach->mutex);
        if (!attach->done) {
            attach->givenUp = true;
            std::lock_guard outstandingLock(outstandingMutex);
            outstanding.push_back(attach);
            cuts.connected = true;
            throw DatabaseError(unanswered, isc_network_error);
        }
    }
    std::lock_guard lock(attach->mutex);
    if (attach->error)
        std::rethrow_exception(attach->error);
    return std::move(attach->attachment);
}

} // namespace catalogue
