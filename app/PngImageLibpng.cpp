/*
 * Decodes in libpng's two steps: the begin call parses the header for the picture's size, and the
 * finish call writes the pixels straight into a QImage of that size.
 */
#include "PngImage.h"

#include <QFile>

#include <png.h>

namespace kiosk {

QImage pngResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(),
                                          static_cast<png_size_t>(bytes.size())))
        return {};
    // BGRA bytes are QImage's ARGB32 words on a little-endian machine.
    png.format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(),
                               static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        // With a null image the finish call never ran, so libpng's read state is still held and
        // must be released here.
        png_image_free(&png);
        return {};
    }
    return image;
}

} // namespace kiosk
