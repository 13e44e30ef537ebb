// Square images and thumbnails from image data, for avatars and attachment previews.
//
// Images are read with Qt's image readers (the formats Qt Gui and its plug-ins know: PNG, JPEG, GIF,
// BMP, ...), with the EXIF orientation applied, within Qt's allocation limit for decoded images. Any
// thread.
#pragma once

#include <QtCore/QByteArray>
#include <optional>

namespace DataUtils {

// PNG data of a square thumbnail of the image in `data` whose sides are at most `size` pixels: the
// centred square of getSquareImageDataForImageData(), scaled down (never up) to fit. Nothing when the
// data is no readable image or `size` is not positive.
std::optional<QByteArray> createThumbnailDataForImageDataWithSize(const QByteArray& data, int size);

// A square image: the data itself (the same, shared bytes) when the image is square already, else PNG
// data of the centred square whose side is the shorter of width and height. Nothing when the data is
// no readable image.
std::optional<QByteArray> getSquareImageDataForImageData(const QByteArray& data);

} // namespace DataUtils
