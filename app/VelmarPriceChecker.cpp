// The price-checker kiosk: one full-screen window that shows the price of a
// scanned product. Its one option, --metrics-file PATH, has it keep scan
// counters in that file for the shop's monitoring.
#include "ErrorHandler.h"
#include "FirstFrame.h"
#include "Fonts.h"
#include "HealthReports.h"
#include "KioskLog.h"
#include "LogDestination.h"
#include "PngImage.h"
#include "Unit1.h"
#include "platform/StopSignals.h"
#include "settings/SettingsPaths.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <mutex>

namespace {

// SIGTERM or SIGINT ends the kiosk's event loop; a scan blocked in the
// database layer for longer than this ends the process at once.
constexpr std::chrono::milliseconds stopGrace{2000};

std::mutex applicationMutex;
QCoreApplication* runningApplication = nullptr; // guarded by applicationMutex

} // namespace

int main(int argc, char** argv) {
    // The window has no frame, so there is no decoration for Qt's Wayland
    // plugin to draw; asked whether it could draw one, it loads the GPU's EGL
    // driver first. Set before any thread starts: fontconfig reads the
    // environment as it loads.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_DISABLE_WINDOWDECORATION"))
        qputenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    platform::takeStopSignals(
        [](int) {
            std::lock_guard lock(applicationMutex);
            if (runningApplication != nullptr)
                QMetaObject::invokeMethod(runningApplication, &QCoreApplication::quit,
                                          Qt::QueuedConnection);
        },
        stopGrace);
    // After the stop signals are blocked: a thread started before them
    // would take them the default way.
    kiosk::FontConfigurationLoad fonts; // while the application starts
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    application.setApplicationName(kiosk::applicationTitle());
    application.setApplicationVersion(QStringLiteral(KIOSK_VERSION));
    kiosk::useLogLinePattern();
    kiosk::sendLogToSystem();
    kiosk::logStart(settings::settingsFolder());
    application.setQuitOnLastWindowClosed(true);
    fonts.wait();
    kiosk::applyWindows10Style(application);

    {
        std::lock_guard lock(applicationMutex);
        runningApplication = &application;
    }

    // Only a taskbar shows the icon: it waits for the first frame. At debug
    // level kiosk.screen says when that was, for the start's benchmark.
    const kiosk::AfterFirstFrame firstFrame([&application] {
        qCDebug(kioskScreen, "first frame painted at %lld ns of the monotonic clock",
                static_cast<long long>(kiosk::AfterFirstFrame::monotonicNs()));
        application.setWindowIcon(
            QIcon(QPixmap::fromImage(kiosk::pngResource(QStringLiteral(":/icon.png")))));
    });

    TForm1 Form1;
    showOnWholeScreen(Form1);
    kiosk::HealthReports health(kiosk::metricsFileOption(application.arguments()));
    const int status = application.exec();
    std::lock_guard lock(applicationMutex);
    runningApplication = nullptr;
    return status;
}
