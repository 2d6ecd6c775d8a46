#pragma once
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <utility>
#include <vector>

namespace kiosk {

// A word-wrapped label that remembers its height for the widths last asked.
// Showing a page, the nested layouts ask each label the same few widths
// dozens of times, and QLabel lays its text out again for every answer.
// A label whose size a layout takes from its policy and limits alone (each
// direction Ignored or fixed) lays nothing out for its size hints, and one
// of fixed height answers that height for any width: what a layout would
// make of any answer. (Such hints do not polish the label first; showing
// the window has polished it already.)
class WrappedLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // True when no layout can use the hints: it takes the size from the
    // policy and the minimum and maximum.
    bool sizeSetWithoutHints() const;

    // Everything QLabel's answer depends on, besides the width.
    struct Measured {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0, indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        int dpi = 0;
        bool operator==(const Measured&) const = default;
    };
    Measured measured() const;

    mutable Measured answered_;
    mutable std::vector<std::pair<int, int>> heights_; // width, height; the latest last
};

} // namespace kiosk
