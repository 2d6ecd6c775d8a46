#pragma once
// Bounds how long a call into the client library may block the caller. After
// `raiseAfter` the running operation is cancelled, which the server answers
// at once; when the server cannot answer (its host has gone off the
// network), the client side of the connection is closed after `abortAfter`,
// so that the blocked call returns with a network error.
#include "ClientHandles.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace catalogue {

class OperationWatchdog {
public:
    // Zero for `raiseAfter` skips the polite cancel.
    OperationWatchdog(AttachmentHandle& attachment, std::chrono::milliseconds raiseAfter,
                      std::chrono::milliseconds abortAfter);
    OperationWatchdog(const OperationWatchdog&) = delete;
    OperationWatchdog& operator=(const OperationWatchdog&) = delete;
    ~OperationWatchdog() { finish(); }

    // Stops watching; after it, fired() says whether the operation was cancelled.
    void finish();
    bool fired() const { return fired_; }

private:
    void watch(isc_db_handle handle, std::chrono::milliseconds raiseAfter,
               std::chrono::milliseconds abortAfter);

    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// Clears a cancel that arrived after the operation it was meant for had
// ended, so that it does not hit the next one.
void clearPendingCancel(AttachmentHandle& attachment) noexcept;

} // namespace catalogue
