/*
 * Keeps one stop handler for the process and runs it when the client library reports a shutdown
 * caused by a signal; other reasons are ignored.
 */
#include "ClientShutdown.h"

#include <ibase.h>

#include <utility>

namespace catalogue {
namespace {

std::function<void()>& stopHandler() {
    static std::function<void()> handler;
    return handler;
}

int onShutdown(const int reason, const int, void*) {
    if (reason == fb_shutrsn_signal && stopHandler())
        stopHandler()();
    return 0;
}

} // namespace

void whenStoppedBySignal(std::function<void()> stop) {
    // Stored before the callback is registered, so that a signal right afterwards finds it.
    stopHandler() = std::move(stop);
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, onShutdown, fb_shut_preproviders, nullptr);
}

} // namespace catalogue
