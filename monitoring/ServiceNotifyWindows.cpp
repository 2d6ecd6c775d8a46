#include "ServiceNotify.h"

// Windows has no notify socket: a kiosk there is started by the user's
// session (the Startup folder, assigned access), which watches nothing.
namespace monitoring {

std::chrono::microseconds watchdogInterval() {
    return std::chrono::microseconds::zero();
}

void notifyReady() {}

void notifyAlive() {}

} // namespace monitoring
