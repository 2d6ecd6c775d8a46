/*
 * Tries point sizes downward in steps of two, measuring the wrapped text at each, and returns the
 * first that fits.
 */
#include "FittingText.h"

#include <QFontMetrics>

namespace kiosk {

// From 20 with smallest 11 it tries 20, 18, 16, 14 and 12, then returns 11 unmeasured.
QFont fittingFont(const QFont& font, const QString& text, const QSize& box, int smallest) {
    QFont candidate = font;
    for (int size = font.pointSize(); size > smallest; size -= 2) {
        candidate.setPointSize(size);
        const QRect needed = QFontMetrics(candidate).boundingRect(
            QRect(0, 0, box.width(), 0), Qt::AlignCenter | Qt::TextWordWrap, text);
        // The width is checked too: a single word wider than the box is not broken, so it sticks
        // out sideways.
        if (needed.width() <= box.width() && needed.height() <= box.height())
            return candidate;
    }
    candidate.setPointSize(smallest);
    return candidate;
}

} // namespace kiosk
