#include "ServiceNotify.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace monitoring {

std::chrono::microseconds watchdogInterval() {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds::zero();
    return std::chrono::microseconds(usec);
}

void notifyReady() {
    sd_notify(0, "READY=1");
}

void notifyAlive() {
    sd_notify(0, "WATCHDOG=1");
}

} // namespace monitoring
