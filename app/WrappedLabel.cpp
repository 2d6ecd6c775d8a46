#include "WrappedLabel.h"

#include <algorithm>

namespace kiosk {

namespace {
constexpr std::size_t rememberedWidths = 4;
}

WrappedLabel::Measured WrappedLabel::measured() const {
    return {text(),   font(),      contentsMargins(), margin(),
            indent(), alignment(), wordWrap(),        logicalDpiY()};
}

bool WrappedLabel::sizeSetWithoutHints() const {
    const QSizePolicy policy = sizePolicy();
    return (policy.horizontalPolicy() == QSizePolicy::Ignored ||
            minimumWidth() == maximumWidth()) &&
           (policy.verticalPolicy() == QSizePolicy::Ignored || minimumHeight() == maximumHeight());
}

QSize WrappedLabel::sizeHint() const {
    return sizeSetWithoutHints() ? minimumSize() : QLabel::sizeHint();
}

QSize WrappedLabel::minimumSizeHint() const {
    return sizeSetWithoutHints() ? minimumSize() : QLabel::minimumSizeHint();
}

int WrappedLabel::heightForWidth(int width) const {
    if (minimumHeight() == maximumHeight())
        return minimumHeight(); // what a layout would make of any answer
    Measured now = measured();
    if (!(now == answered_)) {
        answered_ = std::move(now);
        heights_.clear();
    }
    const auto known = std::find_if(heights_.begin(), heights_.end(),
                                    [width](const auto& seen) { return seen.first == width; });
    if (known != heights_.end())
        return known->second;
    const int height = QLabel::heightForWidth(width);
    if (heights_.size() == rememberedWidths)
        heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

} // namespace kiosk
