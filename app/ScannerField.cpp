/*
 * Handles two cases itself, the input-method-enabled query and the group separator key, and leaves
 * the rest to QLineEdit.
 */
#include "ScannerField.h"

#include <QKeyEvent>

namespace kiosk {

ScannerField::ScannerField(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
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
