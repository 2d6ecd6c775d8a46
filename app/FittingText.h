#pragma once
#include <QFont>
#include <QSize>
#include <QString>

namespace kiosk {

// `font` at the largest point size, from its own down to `smallest`, at which
// `text` wrapped at word boundaries fits in `box`; at `smallest` when none
// does (the label then clips). An admin's text of any length stays readable
// where a price of a few characters is drawn.
QFont fittingFont(const QFont& font, const QString& text, const QSize& box, int smallest);

} // namespace kiosk
