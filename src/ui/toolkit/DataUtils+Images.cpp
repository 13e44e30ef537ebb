/*
 * Crops encoded images to squares and scales them down to thumbnails, taking bytes in and giving
 * bytes out. The thumbnail path decodes twice: once inside the square step, then again on the
 * bytes that step returns. A failed decode, crop, scaling or encode ends in an empty optional.
 */
#include "ui/toolkit/DataUtils+Images.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <algorithm>

namespace {

std::optional<QImage> readImage(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    // Must be set before read(), which then returns upright pixels; the width and height used
    // below are those of the turned image.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> pngData(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return data;
}

} // namespace

namespace DataUtils {

std::optional<QByteArray> getSquareImageDataForImageData(const QByteArray& data) {
    const std::optional<QImage> image = readImage(data);
    if (!image)
        return std::nullopt;
    const int width = image->width();
    const int height = image->height();
    if (width == height)
        return data;
    // For a 101 x 50 image the side is 50, left is 50 - 25 = 25 and top is 0.
    const int side = std::min(width, height);
    // Centred; the halves are whole numbers, so the square always lies inside the image.
    const int left = width / 2 - side / 2;
    const int top = height / 2 - side / 2;
    const QImage square = image->copy(left, top, side, side);
    if (square.isNull())
        return std::nullopt;
    return pngData(square);
}

std::optional<QByteArray> createThumbnailDataForImageDataWithSize(const QByteArray& data, int size) {
    if (size <= 0)
        return std::nullopt;
    const std::optional<QByteArray> squareData = getSquareImageDataForImageData(data);
    if (!squareData)
        return std::nullopt;
    std::optional<QImage> image = readImage(*squareData);
    if (!image)
        return std::nullopt;
    if (image->width() > size || image->height() > size) {
        *image = image->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image->isNull())
            return std::nullopt;
    }
    // A small square image is not scaled but is still encoded again, so the result is PNG whatever
    // the input format.
    return pngData(*image);
}

} // namespace DataUtils
