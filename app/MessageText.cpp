/*
 * A label that measures and paints its text through a QTextDocument, while QLabel keeps the text
 * itself. The measuring methods and the painting share that one document and change its text
 * width, so each sets the width it needs before reading a size or drawing.
 */
#include "MessageText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

namespace kiosk {

MessageText::MessageText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a layout ask heightForWidth(), so that a narrower label is given more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    document_.setUndoRedoEnabled(false);
    document_.setDocumentMargin(0);
    document_.setDefaultFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document_.setDefaultTextOption(option);
    document_.setPlainText(text);
}

int MessageText::naturalWidth() const {
    // A width of -1 turns wrapping off, so the ideal width is that of the longest line.
    document_.setTextWidth(-1);
    return qCeil(document_.idealWidth());
}

int MessageText::heightForWidth(int width) const {
    // Kept at 1 or more because a negative width would mean no wrapping.
    document_.setTextWidth(std::max(width, 1));
    return qCeil(document_.size().height());
}

QSize MessageText::sizeHint() const {
    const int width = naturalWidth();
    return {width, heightForWidth(width)};
}

// Any width will do: the text breaks wherever it must.
QSize MessageText::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth(), fontMetrics().height()};
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // This also lays the document out at the label's present width for the drawing below. With a
    // height of 40, text 16 high starts at 12; text 60 high starts at 0.
    const int textHeight = heightForWidth(width());
    // Centred beside the icon, as the box's own label is; from its start
    // when there is not room for all of it.
    painter.translate(0, std::max(0, (height() - textHeight) / 2));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws with the Text role, so the label's own foreground colour is put there.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    context.clip = QRectF(0, 0, width(), height());
    document_.documentLayout()->draw(&painter, context);
}

void MessageText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The document holds its own copy of the font, and a new font changes the size hints.
        document_.setDefaultFont(font());
        updateGeometry();
    }
    QLabel::changeEvent(event);
}

} // namespace kiosk
