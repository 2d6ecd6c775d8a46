#include "PngImage.h"

namespace kiosk {

// The Windows zip carries no image-format plugins, and PNG is built into
// QtGui: Qt's own reader loads nothing more there.
QImage pngResource(const QString& path) {
    QImage image(path, "PNG");
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace kiosk
