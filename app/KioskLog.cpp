#include "KioskLog.h"

#include "settings/ConnectionSettings.h"
#include "settings/MemIniFile.h"
#include "settings/SettingsError.h"
#include "settings/SettingsReport.h"

#include <QCoreApplication>

Q_LOGGING_CATEGORY(kioskSettings, "kiosk.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(kioskScan, "kiosk.scan", QtInfoMsg)
Q_LOGGING_CATEGORY(kioskMessage, "kiosk.message", QtInfoMsg)
Q_LOGGING_CATEGORY(kioskScreen, "kiosk.screen", QtInfoMsg)

namespace kiosk {
namespace {

QString text(const std::string& utf8) {
    return oneLine(QString::fromStdString(utf8));
}

QString fileName(const settings::SettingsReport& report) {
    return QString::fromStdString(report.file.filename().string());
}

} // namespace

void useLogLinePattern() {
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
}

QString oneLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" | "));
    line.replace(QLatin1Char('\n'), QLatin1String(" | "));
    line.replace(QLatin1Char('\r'), QLatin1String(" | "));
    return line;
}

void logStart(const std::filesystem::path& settingsFolder) {
    qCInfo(kioskSettings).noquote() << "version" << QCoreApplication::applicationVersion();
    qCInfo(kioskSettings).noquote()
        << "settings folder" << QString::fromStdString(settingsFolder.string());
}

void logSettingsInEffect(const settings::SettingsReport& report) {
    for (const settings::SettingInEffect& setting : report.inEffect)
        qCInfo(kioskSettings).noquote()
            << fileName(report) + QLatin1Char(':')
            << text(setting.key) + QLatin1Char('=') + text(setting.value)
            << (setting.line > 0 ? QStringLiteral("(line %1)").arg(setting.line)
                                 : QStringLiteral("(default)"));
}

void logDiagnostics(const settings::SettingsReport& report) {
    for (const settings::Diagnostic& diagnostic : report.diagnostics)
        qCWarning(kioskSettings).noquote() << text(settings::describe(report.file, diagnostic));
}

namespace {
ScanObserver scanObserver; // the window's thread's
} // namespace

void observeScans(ScanObserver observer) {
    scanObserver = std::move(observer);
}

void ScanLog::start(const QString& code) {
    code_ = code;
    started_ = std::chrono::steady_clock::now();
    open_ = true;
    connectionFailed_ = false;
}

void ScanLog::finish(ScanOutcome outcome, std::size_t rows, const QString& reason) {
    if (!open_)
        return;
    open_ = false;
    const auto took = std::chrono::steady_clock::now() - started_;
    if (scanObserver)
        scanObserver(outcome, connectionFailed_ || outcome == ScanOutcome::ConnectionFailed, took);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    static const char* const outcomes[] = {"found",
                                           "not found",
                                           "connection failed",
                                           "failed",
                                           "found in the local copy",
                                           "not found in the local copy"};
    // A code can be any length; the journal gets its start and its length.
    constexpr qsizetype loggedCharacters = 200;
    QString code = oneLine(code_);
    QString length;
    if (code.size() > loggedCharacters) {
        const bool pairCut = code.at(loggedCharacters - 1).isHighSurrogate();
        code = code.left(loggedCharacters - (pairCut ? 1 : 0)) + QStringLiteral("…");
        length = QStringLiteral(" (%1 characters)").arg(code_.toUcs4().size());
    }
    QString line = QStringLiteral("code \"%1\"%2: %3")
                       .arg(code, length, QLatin1String(outcomes[int(outcome)]));
    if (outcome == ScanOutcome::NotFound || outcome == ScanOutcome::NotFoundInCopy)
        line += reason.isEmpty() ? QStringLiteral(" (%1 rows)").arg(rows)
                                 : QStringLiteral(": %1").arg(reason);
    qCDebug(kioskScan).noquote() << line + QStringLiteral(", %1 ms").arg(ms);
}

void ChangedDiagnostics::log(const settings::SettingsReport& report) {
    std::vector<std::string> lines;
    for (const settings::Diagnostic& diagnostic : report.diagnostics)
        lines.push_back(settings::describe(report.file, diagnostic));
    if (lines == last_)
        return;
    last_ = std::move(lines);
    logDiagnostics(report);
}

void logConnectionSettings(const std::filesystem::path& file, ChangedDiagnostics& notes) {
    try {
        settings::SettingsReport report =
            settings::connectionSettingsReport(settings::MemIniFile(file));
        report.file = file;
        logSettingsInEffect(report);
        notes.log(report);
    } catch (const settings::SettingsError& error) {
        qCWarning(kioskSettings).noquote() << text(error.what());
    }
}

} // namespace kiosk
