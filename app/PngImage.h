#pragma once
// A PNG picture carried as a resource. On Linux it is decoded with libpng
// directly: reading it through Qt's image reader loads every image-format
// plugin installed, which costs the start more than the picture.
#include <QImage>
#include <QString>

namespace kiosk {

// The picture in QImage::Format_ARGB32; a null image when the resource is
// missing or is not a PNG.
QImage pngResource(const QString& path);

} // namespace kiosk
