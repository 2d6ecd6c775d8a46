#include "OperationWatchdog.h"

namespace catalogue {

OperationWatchdog::OperationWatchdog(AttachmentHandle& attachment,
                                     std::chrono::milliseconds raiseAfter,
                                     std::chrono::milliseconds abortAfter) {
    if (abortAfter.count() <= 0 || !attachment)
        return;
    // The handle's value, not its address: the owner may zero it meanwhile.
    thread_ =
        std::thread(&OperationWatchdog::watch, this, *attachment.get(), raiseAfter, abortAfter);
}

void OperationWatchdog::watch(isc_db_handle handle, std::chrono::milliseconds raiseAfter,
                              std::chrono::milliseconds abortAfter) {
    const auto started = std::chrono::steady_clock::now();
    auto cancel = [&](std::unique_lock<std::mutex>& lock, ISC_USHORT how) {
        fired_ = true;
        lock.unlock(); // finish() must not wait on a cancel in flight
        ISC_STATUS_ARRAY status{};
        fb_cancel_operation(status, &handle, how);
        lock.lock();
    };
    std::unique_lock lock(mutex_);
    const auto finished = [this] { return finished_; };
    if (raiseAfter.count() > 0) {
        if (finishedSignal_.wait_until(lock, started + raiseAfter, finished))
            return;
        cancel(lock, fb_cancel_raise);
    }
    if (finishedSignal_.wait_until(lock, started + abortAfter, finished))
        return;
    cancel(lock, fb_cancel_abort);
}

void OperationWatchdog::finish() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    finishedSignal_.notify_one();
    thread_.join();
}

void clearPendingCancel(AttachmentHandle& attachment) noexcept {
    ISC_STATUS_ARRAY status{};
    fb_cancel_operation(status, attachment.get(), fb_cancel_disable);
    fb_cancel_operation(status, attachment.get(), fb_cancel_enable);
}

} // namespace catalogue
