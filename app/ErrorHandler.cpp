#include "ErrorHandler.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

namespace kiosk {
namespace {

void showBox(QMessageBox::Icon icon, const QString& text) {
    // Owned by the kiosk window, so that the keyboard returns to it when the
    // box closes; on a bare X server nothing else would give it back.
    QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, owner);
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
    box.exec();
    if (owner)
        owner->activateWindow();
}

} // namespace

QString applicationTitle(const QString& programFileName) {
    const QString name = programFileName.section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitle(QFileInfo(QStringLiteral("/proc/self/exe"))
                                .canonicalFilePath()
                                .section(QLatin1Char('/'), -1));
}

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showError(const std::exception& error) {
    showBox(QMessageBox::Critical, withFullStop(QString::fromUtf8(error.what())));
}

void showMessage(const QString& text) {
    showBox(QMessageBox::NoIcon, text);
}

} // namespace kiosk
