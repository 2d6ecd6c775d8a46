#include "LoginDeadline.h"

#include "DatabaseError.h"

#include <iberror.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Windows lists no process's sockets by handle, so the client's links cannot
// be found to be cut. The attach runs on a thread of its own instead, and
// past the bound and a grace the scan stops waiting for it. The thread goes
// on until the client returns (its connect ends with the system's handshake
// retries, about 21 s; a server hung in the middle of the login holds it
// until TCP gives up) and then closes what it got. One such thread at most:
// while one is still out, the next login waits for it within its own bound.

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

std::mutex outstandingMutex;
std::shared_ptr<Attach> outstanding; // an attach given up on that has not returned yet

} // namespace

bool clientConnectIsBounded() {
    return false;
}

AttachmentHandle attachWithinDeadline(const std::string& databaseName, const std::string& dpb, int,
                                      Clock::time_point bound, const std::string& host,
                                      LoginCuts& cuts) {
    const std::string unanswered = "Unable to complete network request to host \"" + host + "\".";
    std::shared_ptr<Attach> earlier;
    {
        std::lock_guard lock(outstandingMutex);
        earlier = std::exchange(outstanding, nullptr);
    }
    if (earlier && !earlier->waitUntil(bound)) {
        std::lock_guard lock(outstandingMutex);
        if (!outstanding)
            outstanding = earlier;
        cuts.connected = true;
        throw DatabaseError(unanswered + "\n-An earlier connection attempt has not returned yet",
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
            outstanding = attach;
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
