#pragma once
// The kiosk's word to the service manager over the notify socket the unit
// hands down (NOTIFY_SOCKET): ready once, then alive at regular intervals
// for the unit's watchdog. Without a socket every call does nothing.
#include <chrono>

namespace monitoring {

// The watchdog interval (WATCHDOG_USEC) when it is meant for this process
// (WATCHDOG_PID is this process or unset); zero when there is no watchdog.
std::chrono::microseconds watchdogInterval();

void notifyReady();
void notifyAlive();

} // namespace monitoring
