#pragma once
// Bounds how long a call into the client library may block the caller. After
// `raiseAfter` the running operation is cancelled, which the server answers
// at once; when the server cannot answer (its host has gone off the
// network), the client side of the connection is closed after `abortAfter`,
// so that the blocked call returns with a network error.
//
// One thread for the whole process watches every armed operation: arming
// and disarming cost a lock and a wake-up, not a thread per statement.
#include "ClientHandles.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace catalogue {

class OperationWatch {
public:
    // Zero for `raiseAfter` skips the polite cancel; zero or less for
    // `abortAfter` watches nothing.
    OperationWatch(AttachmentHandle& attachment, std::chrono::milliseconds raiseAfter,
                   std::chrono::milliseconds abortAfter);
    // For an operation with no attachment yet: `abort` runs on the
    // watchdog's thread when the operation has not finished in time.
    OperationWatch(std::chrono::milliseconds abortAfter, std::function<void()> abort);
    OperationWatch(const OperationWatch&) = delete;
    OperationWatch& operator=(const OperationWatch&) = delete;
    ~OperationWatch() { finish(); }

    // Stops watching, after any cancel in flight has returned; afterwards
    // fired() says whether the operation was cancelled.
    void finish() noexcept;
    bool fired() const noexcept { return fired_; }

private:
    std::uint64_t id_ = 0; // 0: nothing armed
    bool fired_ = false;
};

// Clears a cancel that arrived after the operation it was meant for had
// ended, so that it does not hit the next one.
void clearPendingCancel(AttachmentHandle& attachment) noexcept;

} // namespace catalogue
