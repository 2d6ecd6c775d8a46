// The price-checker kiosk: one full-screen window that shows the price of a
// scanned product. It takes no command-line arguments.
#include "ErrorHandler.h"
#include "Fonts.h"
#include "KioskLog.h"
#include "Unit1.h"
#include "catalogue/ClientShutdown.h"
#include "settings/SettingsPaths.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    application.setApplicationName(kiosk::applicationTitle());
    application.setApplicationVersion(QStringLiteral(KIOSK_VERSION));
    kiosk::useLogLinePattern();
    kiosk::logStart(settings::settingsFolder());
    application.setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    application.setQuitOnLastWindowClosed(true);
    kiosk::applyWindows10Style(application);

    catalogue::whenStoppedBySignal(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });

    TForm1 Form1;
    showOnWholeScreen(Form1);
    return application.exec();
}
