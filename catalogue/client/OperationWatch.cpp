/*
 * Cancels client calls that overrun their time, from one background thread shared by the process.
 * An OperationWatch arms an entry with a cancel function and up to two deadlines; the thread
 * sleeps until the nearest one, sends the polite cancel and later the abort, and finish() removes
 * the entry and learns whether either was sent. One mutex guards the entries and is let go while a
 * cancel runs. One condition variable serves both directions: it wakes the thread for an earlier
 * deadline and disarm() when a cancel has returned.
 */
#include "OperationWatch.h"

#include "ClientLibrary.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace catalogue {
namespace {

using Clock = std::chrono::steady_clock;

class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog watchdog;
        return watchdog;
    }

    // `cancel` gets true for the polite cancel, false for the abort.
    std::uint64_t arm(std::function<void(bool polite)> cancel, std::chrono::milliseconds raiseAfter,
                      std::chrono::milliseconds abortAfter) {
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (!thread_.joinable())
            thread_ = std::thread(&Watchdog::run, this);
        const std::uint64_t id = ++lastId_;
        Entry& entry = entries_[id];
        entry.cancel = std::move(cancel);
        entry.raiseAt = raiseAfter.count() > 0 ? now + raiseAfter : Clock::time_point::min();
        entry.abortAt = now + abortAfter;
        // The thread needs waking just for a deadline ahead of the one it sleeps towards. A disarm
        // leaves wakeAt_ alone, at the cost of an idle pass.
        if (nextDeadline(entry) < wakeAt_)
            changed_.notify_all();
        return id;
    }

    // Returns whether a cancel was sent. The map's iterators survive other inserts and erases, so
    // `found` still holds after the wait has given up the lock.
    bool disarm(std::uint64_t id) {
        std::unique_lock lock(mutex_);
        const auto found = entries_.find(id);
        if (found == entries_.end())
            return false;
        // The handle may be detached once we return: no cancel may still be on its way.
        changed_.wait(lock, [&] { return !found->second.cancelling; });
        const bool fired = found->second.fired;
        entries_.erase(found);
        return fired;
    }

private:
    struct Entry {
        std::function<void(bool polite)> cancel;
        Clock::time_point raiseAt; // min(): no polite cancel, or already sent
        Clock::time_point abortAt;
        bool fired = false;
        bool aborted = false;
        bool cancelling = false;
    };

    // With delays of 5000 and 7000 ms, the entry is due at 5000 for the polite cancel, then at
    // 7000 for the abort, then no more.
    static Clock::time_point nextDeadline(const Entry& entry) {
        if (entry.aborted || entry.cancelling)
            return Clock::time_point::max();
        return entry.raiseAt != Clock::time_point::min() ? entry.raiseAt : entry.abortAt;
    }

    Watchdog() = default;
    ~Watchdog() {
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
            wakeAt_ = Clock::time_point::max();
            Entry* due = nullptr;
            for (auto& [id, entry] : entries_) {
                const auto deadline = nextDeadline(entry);
                if (deadline <= now) {
                    // One entry is handled per pass and the scan then starts afresh, since the map
                    // may change while the lock is released.
                    due = &entry;
                    break;
                }
                wakeAt_ = std::min(wakeAt_, deadline);
            }
            if (due == nullptr) {
                if (wakeAt_ == Clock::time_point::max())
                    changed_.wait(lock);
                else
                    changed_.wait_until(lock, wakeAt_);
                continue;
            }
            // Has to be read before raiseAt is reset, which marks the polite cancel as sent.
            const bool polite = due->raiseAt != Clock::time_point::min();
            due->raiseAt = Clock::time_point::min();
            due->aborted = !polite;
            due->fired = true;
            due->cancelling = true;
            lock.unlock(); // disarm() waits for this cancel, not on the lock
            due->cancel(polite);
            lock.lock();
            due->cancelling = false; // entries are erased only by disarm(), which waited
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t lastId_ = 0;
    Clock::time_point wakeAt_ = Clock::time_point::max();
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

OperationWatch::OperationWatch(AttachmentHandle& attachment, std::chrono::milliseconds raiseAfter,
                               std::chrono::milliseconds abortAfter) {
    if (abortAfter.count() <= 0 || !attachment)
        return;
    // The handle's value, not its address: the owner zeroes it on detach.
    id_ = Watchdog::instance().arm(
        [handle = *attachment.get()](bool polite) mutable {
            ISC_STATUS_ARRAY status{};
            client().fb_cancel_operation(status, &handle,
                                         polite ? fb_cancel_raise : fb_cancel_abort);
        },
        raiseAfter, abortAfter);
}

OperationWatch::OperationWatch(std::chrono::milliseconds abortAfter, std::function<void()> abort) {
    if (abortAfter.count() <= 0)
        return;
    // With zero as the first delay the entry goes straight to its abort, so the flag tells nothing
    // here.
    id_ = Watchdog::instance().arm([abort = std::move(abort)](bool) { abort(); },
                                   std::chrono::milliseconds::zero(), abortAfter);
}

void OperationWatch::finish() noexcept {
    // Ids start at 1, so 0 means nothing was armed or finish() has already run; the destructor's
    // repeat call leaves fired_ as it was.
    if (id_ == 0)
        return;
    fired_ = Watchdog::instance().disarm(id_);
    id_ = 0;
}

void clearPendingCancel(AttachmentHandle& attachment) noexcept {
    ISC_STATUS_ARRAY status{};
    // Cancelling must end up enabled again, or a later time-out on this attachment could not
    // cancel politely.
    client().fb_cancel_operation(status, attachment.get(), fb_cancel_disable);
    client().fb_cancel_operation(status, attachment.get(), fb_cancel_enable);
}

} // namespace catalogue
