#include "WholeScreen.h"

#include "KioskLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kiosk {

WholeScreen::WholeScreen(QWidget& window) : QObject(&window), window_(window) {
    // Queued: the window is moved off a screen being removed, and may be
    // made anew for its new screen, only after these signals.
    connect(
        qApp, &QGuiApplication::primaryScreenChanged, this,
        [this](QScreen* screen) {
            watch(screen);
            cover();
        },
        Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenAdded, this, &WholeScreen::cover, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenRemoved, this, &WholeScreen::cover, Qt::QueuedConnection);
    watch(QGuiApplication::primaryScreen());
}

void WholeScreen::watch(QScreen* screen) {
    disconnect(geometryChanged_);
    if (screen != nullptr)
        geometryChanged_ = connect(screen, &QScreen::geometryChanged, this, &WholeScreen::cover);
}

void WholeScreen::cover() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    if (QWindow* handle = window_.windowHandle(); handle && handle->screen() != screen)
        handle->setScreen(screen);
    window_.setGeometry(screen->geometry());
    window_.showFullScreen();
    window_.raise();
    window_.activateWindow();
    const QRect area = screen->geometry();
    if (screen == covered_ && area == coveredArea_)
        return; // one line a change, not one a signal
    covered_ = screen;
    coveredArea_ = area;
    qCInfo(kioskScreen).noquote() << QStringLiteral("covering screen %1: %2x%3+%4+%5")
                                         .arg(screen->name())
                                         .arg(area.width())
                                         .arg(area.height())
                                         .arg(area.x())
                                         .arg(area.y());
}

} // namespace kiosk
