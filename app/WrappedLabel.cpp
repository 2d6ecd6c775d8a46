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

int WrappedLabel::heightForWidth(int width) const {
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
