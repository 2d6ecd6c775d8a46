/*
 * Sets the application's look in one pass: the style, two palette colours, substitutes for missing
 * fonts, and last the style sheet.
 */
#include "Fonts.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace kiosk {
namespace {

// An installed family is left alone; otherwise the first candidate that qualifies is taken, so the
// order of the list is the order of preference.
void substituteWhereMissing(const QString& family) {
    if (QFontDatabase::hasFamily(family))
        return;
    const QStringList candidates = {QStringLiteral("DejaVu Sans"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans"),
                                    QStringLiteral("FreeSans")};
    for (const QString& candidate : candidates) {
        // Being installed is not enough: a candidate without Cyrillic is passed over.
        if (QFontDatabase::hasFamily(candidate) &&
            QFontDatabase::writingSystems(candidate).contains(QFontDatabase::Cyrillic)) {
            QFont::insertSubstitution(family, candidate);
            return;
        }
    }
    // Leave it to the font matcher: any font it picks is better than none.
}

} // namespace

void applyWindows10Style(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = application.palette();
    const QColor buttonFace(0xF0, 0xF0, 0xF0);
    // Without a colour group, setColor() covers the active, inactive and disabled states alike;
    // the other roles keep their colours.
    palette.setColor(QPalette::Window, buttonFace);
    palette.setColor(QPalette::Button, buttonFace);
    application.setPalette(palette);

    substituteWhereMissing(QStringLiteral("Tahoma"));
    substituteWhereMissing(QStringLiteral("Segoe UI"));

    QFile sheet(QStringLiteral(":/Windows10.qss"));
    // If the resource does not open, the style, palette and substitutes above still apply.
    if (sheet.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace kiosk
