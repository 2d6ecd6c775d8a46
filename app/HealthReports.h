#pragma once
// What the running kiosk reports about its health: to the service manager,
// that it is ready and, from the event loop, that it still turns (the
// unit's watchdog restarts a kiosk whose loop stopped); to the shop's
// monitoring, the scan counters in a metrics file, when one is named.
#include "KioskLog.h"
#include "monitoring/MetricsFile.h"
#include "monitoring/ScanMetrics.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace kiosk {

class HealthReports : public QObject {
public:
    // Call once the window is shown: readiness goes out when the event loop
    // first runs. `metricsFile` empty: no metrics.
    explicit HealthReports(const QString& metricsFile, QObject* parent = nullptr);
    ~HealthReports() override;

private:
    void count(ScanOutcome outcome, bool connectionFailed,
               std::chrono::steady_clock::duration took);

    QTimer alive_;
    monitoring::ScanMetrics metrics_;
    std::unique_ptr<monitoring::MetricsFile> file_;
};

// The kiosk's one option, --metrics-file PATH; empty when not given.
QString metricsFileOption(const QStringList& arguments);

} // namespace kiosk
