#include "Fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

#include <system_error>

#ifdef KIOSK_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace kiosk {
namespace {

// The installed families are listed once; hasFamily() would first resolve
// each name through the font configuration's aliases, which costs more than
// listing them all.
void substituteWhereMissing(const QString& family, const QStringList& installed) {
    const auto isInstalled = [&installed](const QString& name) {
        return installed.contains(name, Qt::CaseInsensitive);
    };
    if (isInstalled(family))
        return;
    const QStringList candidates = {QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                                    QStringLiteral("FreeSans")};
    for (const QString& candidate : candidates) {
        if (isInstalled(candidate) &&
            QFontDatabase::writingSystems(candidate).contains(QFontDatabase::Cyrillic)) {
            QFont::insertSubstitution(family, candidate);
            return;
        }
    }
    // Leave it to the font matcher: any font it picks is better than none.
}

} // namespace

FontConfigurationLoad::FontConfigurationLoad() {
#ifdef KIOSK_FONTCONFIG
    // Qt finds the configuration loaded: fontconfig keeps one for the process.
    try {
        loading_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: Qt loads it at its first font, as it would.
    }
#endif
}

FontConfigurationLoad::~FontConfigurationLoad() {
    wait();
}

void FontConfigurationLoad::wait() {
    if (loading_.joinable())
        loading_.join();
}

void applyWindows10Style(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = application.palette();
    const QColor buttonFace(0xF0, 0xF0, 0xF0);
    palette.setColor(QPalette::Window, buttonFace);
    palette.setColor(QPalette::Button, buttonFace);
    application.setPalette(palette);

    const QStringList installed = QFontDatabase::families();
    substituteWhereMissing(QStringLiteral("Tahoma"), installed);
    substituteWhereMissing(QStringLiteral("Segoe UI"), installed);

    QFile sheet(QStringLiteral(":/Windows10.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void useStandInFonts(QWidget& root) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont))
            continue; // it inherits its parent's, which is seen to on its own
        QFont font = widget->font();
        const QStringList standIns = QFont::substitutes(font.families().value(0));
        if (standIns.isEmpty())
            continue;
        font.setFamilies({standIns.first()});
        widget->setFont(font);
    }
}

} // namespace kiosk
