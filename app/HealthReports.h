#pragma once
// What the running kiosk reports about its health: to the service manager,
// that it is ready and, from the event loop, that it still turns (the
// unit's watchdog restarts a kiosk whose loop stopped).
#include <QObject>
#include <QTimer>

namespace kiosk {

class HealthReports : public QObject {
public:
    // Call once the window is shown: readiness goes out when the event loop
    // first runs.
    explicit HealthReports(QObject* parent = nullptr);

private:
    QTimer alive_;
};

} // namespace kiosk
