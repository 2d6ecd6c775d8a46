#include "HealthReports.h"

#include "monitoring/ServiceNotify.h"

#include <chrono>

namespace kiosk {

HealthReports::HealthReports(QObject* parent) : QObject(parent) {
    const auto watchdog = monitoring::watchdogInterval();
    // A quarter, not the half the watchdog allows: a busy machine may run
    // the timer late, and one late beat must not cost the kiosk its life.
    alive_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(watchdog / 4));
    connect(&alive_, &QTimer::timeout, this, [] { monitoring::notifyAlive(); });
    QTimer::singleShot(0, this, [this, watchdog] {
        monitoring::notifyReady();
        if (watchdog.count() > 0) {
            monitoring::notifyAlive();
            alive_.start();
        }
    });
}

} // namespace kiosk
