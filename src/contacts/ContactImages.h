// The contact pictures: the square thumbnail kept in the contact row, the stored picture redrawn at a
// fixed width, and the round images the screens show. Images are read with Qt's image readers (every
// format Qt knows, EXIF orientation applied). Any thread; drawing initials needs the GUI application
// object (without one the default image stands in).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <optional>

namespace ContactImages {

inline constexpr int kThumbnailSize = 48;
inline constexpr int kPictureWidthPoints = 64;
inline constexpr double kPictureScale = 2.0;

QImage imageFromData(const QByteArray& data);
// PNG data of the centred square of the image, scaled down (never up) to at most `size` pixels.
std::optional<QByteArray> createThumbnailDataForImageDataWithSize(const QByteArray& data, int size);
// PNG data of the image redrawn 64 points wide (at twice the pixels), the height in proportion;
// nothing for data that is no image.
std::optional<QByteArray> scaledContactImageFromImageData(const QByteArray& data);
// The image cut to a circle (transparent outside).
QImage roundedImage(const QImage& image);
QImage defaultProfileImage();
// A filled circle of `diameter` points with the initials centred in it.
QImage thumbNailImageForInitials(const QString& initials, double diameter, bool focus = false);

} // namespace ContactImages
