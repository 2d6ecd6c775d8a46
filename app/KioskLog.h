#pragma once
// The admin's log: one line per event on standard error (the journal, under
// the service), by Qt logging category so that QT_LOGGING_RULES sets the
// detail. Never a password.
#include "monitoring/ScanOutcome.h"

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace settings {
struct SettingsReport;
}

Q_DECLARE_LOGGING_CATEGORY(kioskSettings) // "kiosk.settings": what the kiosk runs with
Q_DECLARE_LOGGING_CATEGORY(kioskScan)     // "kiosk.scan": each scan, at debug level
Q_DECLARE_LOGGING_CATEGORY(kioskMessage)  // "kiosk.message": the text of every message box
Q_DECLARE_LOGGING_CATEGORY(kioskScreen)   // "kiosk.screen": the screen the window covers

namespace kiosk {

// "kiosk.settings: ..." unless the admin set QT_MESSAGE_PATTERN.
void useLogLinePattern();

// A multi-line text on one line: each line break becomes " | ".
QString oneLine(const QString& text);

// The version and the settings folder.
void logStart(const std::filesystem::path& settingsFolder);
// Every setting in effect with where it came from (a secret masked).
void logSettingsInEffect(const settings::SettingsReport& report);
// Every value that was not taken as written.
void logDiagnostics(const settings::SettingsReport& report);

using monitoring::ScanOutcome;

// One debug line per scan: its code, outcome and the time from Enter to the
// outcome (a message box's time on screen is not part of it).
class ScanLog {
public:
    void start(const QString& code);
    // The scan's connection failed, whatever answers it then (the local copy).
    void connectionFailed() { connectionFailed_ = true; }
    // The first outcome after start() is logged; later ones are not.
    // `reason`: why a code was not found without the server's rows.
    void finish(ScanOutcome outcome, std::size_t rows = 0, const QString& reason = {});

private:
    QString code_;
    std::chrono::steady_clock::time_point started_;
    bool open_ = false;
    bool connectionFailed_ = false;
};

// Told of every scan that ScanLog logs: its outcome, whether its connection
// failed (ConnectionFailed, or a failure the local copy then answered) and
// the time from Enter to its outcome (the metrics count them). Empty: nobody
// is told.
using ScanObserver =
    std::function<void(ScanOutcome, bool connectionFailed, std::chrono::steady_clock::duration)>;
void observeScans(ScanObserver observer);

// Logs a file's diagnostics when they differ from those it logged last, so
// that a file read at every scan does not repeat itself.
class ChangedDiagnostics {
public:
    void log(const settings::SettingsReport& report);

private:
    std::vector<std::string> last_;
};

// The connection settings at start: in effect, and their diagnostics (which
// `notes` then remembers). A file that cannot be read is logged, not raised:
// the first scan reports it.
void logConnectionSettings(const std::filesystem::path& file, ChangedDiagnostics& notes);

} // namespace kiosk
