#pragma once
#include <QLabel>
#include <QTextDocument>

namespace kiosk {

// The text of a message box: plain text broken at blanks and, where a word
// is wider than a line (a long path), inside the word, so that any text
// fits any width. A QLabel, so that style sheets and accessibility treat it
// as the box's own label; it lays the text out itself because QLabel's word
// wrap cannot break inside a word.
class MessageText : public QLabel {
public:
    explicit MessageText(const QString& text, QWidget* parent = nullptr);

    int naturalWidth() const; // of the widest line, unbroken
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    mutable QTextDocument document_; // laid out at the width asked for last
};

} // namespace kiosk
