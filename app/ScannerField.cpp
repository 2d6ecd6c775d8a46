#include "ScannerField.h"

#include <QKeyEvent>

namespace kiosk {

ScannerField::ScannerField(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Nothing of it shows, so nothing it does asks for a repaint: each
    // keystroke and each blink of its cursor repainted the labels beneath
    // it and sent the frame to the display. It is still drawn with its page.
    setUpdatesEnabled(false);
}

QVariant ScannerField::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

void ScannerField::keyPressEvent(QKeyEvent* event) {
    if (event->text() == QStringLiteral("\x1D")) {
        // Goes in at the cursor, replacing any selection, as a typed character would.
        insert(event->text());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace kiosk
