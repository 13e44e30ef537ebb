/*
 * Decodes picture data, crops or scales it and encodes it again as PNG, and paints the round
 * images. Both functions that return data decode with imageFromData and encode with pngData, and
 * turn a failure of either into nullopt. The painting functions start from a transparent square,
 * so whatever they leave unpainted stays see-through.
 */
#include "contacts/ContactImages.h"

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace ContactImages {

namespace {
// An empty array stands for failure, which the callers check for.
QByteArray pngData(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return png;
}
} // namespace

QImage imageFromData(const QByteArray& data) {
    if (data.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    // Has to be set before read(). The width and height used for cropping and scaling are then
    // those of the upright picture.
    reader.setAutoTransform(true);
    return reader.read();
}

std::optional<QByteArray> createThumbnailDataForImageDataWithSize(const QByteArray& data, int size) {
    if (size <= 0)
        return std::nullopt;
    const QImage image = imageFromData(data);
    if (image.isNull())
        return std::nullopt;
    // The shorter edge sets the square and the surplus is cut evenly from both ends: a 400x300
    // image gives side 300, taken from x = 50, y = 0.
    const int side = std::min(image.width(), image.height());
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    // A 40x30 image with size 48 skips this and stays a 30x30 square.
    if (side > size)
        square = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray png = pngData(square);
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

std::optional<QByteArray> scaledContactImageFromImageData(const QByteArray& data) {
    const QImage image = imageFromData(data);
    if (image.isNull() || image.width() <= 0)
        return std::nullopt;
    const int width = static_cast<int>(kPictureWidthPoints * kPictureScale);
    // Multiplying in 64 bits keeps a tall image from overflowing int. With width 128, a 640x480
    // image becomes 128x96; a 1000x5 strip would round down to height 0, so 1 is the minimum.
    const int height =
        std::max(1, static_cast<int>(static_cast<qint64>(image.height()) * width / image.width()));
    const QByteArray png =
        pngData(image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

QImage roundedImage(const QImage& image) {
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle);
    // Draws the centred square at its own size, without scaling; the clip path set above leaves
    // the corners transparent.
    painter.drawImage(QRect(0, 0, side, side), image,
                      QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side));
    return out;
}

QImage defaultProfileImage() {
    const int side = static_cast<int>(kThumbnailSize * kPictureScale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC7, 0xC7, 0xCC));
    painter.drawEllipse(0, 0, side, side);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(side * 0.32, side * 0.18, side * 0.36, side * 0.36));
    // This ellipse starts at 0.58 of the side and is 0.6 high, so it runs past the bottom edge and
    // only its upper part shows.
    painter.drawEllipse(QRectF(side * 0.17, side * 0.58, side * 0.66, side * 0.6));
    return image;
}

QImage thumbNailImageForInitials(const QString& initials, double diameter, bool focus) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return defaultProfileImage();
    const int side = std::max(1, static_cast<int>(diameter * kPictureScale));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(focus ? QColor(0x00, 0x78, 0xD4) : QColor(0x8E, 0x8E, 0x93));
    painter.drawEllipse(0, 0, side, side);
    QFont font = painter.font();
    // Two fifths of the side: a diameter of 40 gives side 80 and a 32-pixel font. The minimum of 1
    // matters for tiny circles, as a pixel size must be positive.
    font.setPixelSize(std::max(1, side * 2 / 5));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, initials);
    return image;
}

} // namespace ContactImages
