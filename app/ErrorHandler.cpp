#include "ErrorHandler.h"

#include "InWindowBox.h"
#include "KioskLog.h"
#include "platform/ProgramFile.h"

#include <QPointer>
#include <QWidget>

namespace kiosk {
namespace {

QPointer<QWidget>& messageHost() {
    static QPointer<QWidget> host;
    return host;
}

void showBox(QMessageBox::Icon icon, const QString& text) {
    qCWarning(kioskMessage).noquote()
        << (icon == QMessageBox::Critical ? "error box:" : "message box:") << oneLine(text);
    InWindowBox box(icon, applicationTitle(), text);
    if (QWidget* host = messageHost(); host != nullptr && host->isVisible())
        box.execIn(*host);
    else
        box.execOnScreen();
}

} // namespace

void setMessageHost(QWidget* window) {
    messageHost() = window;
}

QString applicationTitle(const QString& programFileName) {
    const QString name = programFileName.section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    const std::u8string name = platform::programFile().filename().u8string();
    return applicationTitle(QString::fromUtf8(reinterpret_cast<const char*>(name.data()),
                                              static_cast<qsizetype>(name.size())));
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
