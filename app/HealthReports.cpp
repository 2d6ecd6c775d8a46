#include "HealthReports.h"

#include "monitoring/ServiceNotify.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <chrono>

Q_LOGGING_CATEGORY(kioskMetrics, "kiosk.metrics", QtInfoMsg)

namespace kiosk {
namespace {

// Often enough for a collector that scrapes every 15 s or more; a burst of
// scans is one write.
constexpr std::chrono::seconds metricsInterval{5};
// Without scans the same text again, so that the file's age shows a kiosk
// that no longer runs; the alert rules allow five of these.
constexpr std::chrono::minutes metricsRefresh{1};

} // namespace

HealthReports::HealthReports(const QString& metricsFile, QObject* parent) : QObject(parent) {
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

    if (metricsFile.isEmpty())
        return;
    metrics_.version = QCoreApplication::applicationVersion().toStdString();
    metrics_.started = monitoring::ScanMetrics::Clock::now();
    file_ = std::make_unique<monitoring::MetricsFile>(
        metricsFile.toStdString(), metricsInterval, metricsRefresh, [](const std::string& line) {
            qCWarning(kioskMetrics).noquote() << QString::fromStdString(line);
        });
    file_->publish(metrics_);
    observeScans([this](ScanOutcome outcome, bool connectionFailed,
                        std::chrono::steady_clock::duration took) {
        count(outcome, connectionFailed, took);
    });
    qCInfo(kioskMetrics).noquote() << "metrics to" << metricsFile;
}

HealthReports::~HealthReports() {
    if (file_)
        observeScans({});
}

void HealthReports::count(ScanOutcome outcome, bool connectionFailed,
                          std::chrono::steady_clock::duration took) {
    if (connectionFailed)
        metrics_.recordConnectionFailure();
    metrics_.recordScan(outcome, took, monitoring::ScanMetrics::Clock::now());
    file_->publish(metrics_); // a copy under a lock; the writer's thread does the rest
}

QString metricsFileOption(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption metricsFile(QStringLiteral("metrics-file"),
                                         QStringLiteral("Write the scan counters to this file."),
                                         QStringLiteral("PATH"));
    parser.addOption(metricsFile);
    if (!parser.parse(arguments))
        qCWarning(kioskMetrics).noquote() << parser.errorText();
    return parser.value(metricsFile);
}

} // namespace kiosk
