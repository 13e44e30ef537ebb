// Square images and thumbnails made from image data.
#include "ui/toolkit/DataUtils+Images.h"

#include <QtCore/QBuffer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace image_data_test {

namespace {

// An image whose centred square (side min(width, height)) is green and whose margins are red.
QByteArray imageWithGreenCentre(int width, int height, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    const int side = std::min(width, height);
    // Both halves are rounded down separately. For 301 x 200 this gives 150 - 100 = 50, so the
    // green covers columns 50 to 249 with 50 red columns before it and 51 after.
    const int left = width / 2 - side / 2;
    const int top = height / 2 - side / 2;
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x)
            image.setPixelColor(x, y, Qt::green);
    QByteArray data;
    // The buffer writes straight into data, so the encoded bytes are there once save returns.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

bool isPng(const QByteArray& data) {
    return data.startsWith("\x89PNG\r\n\x1a\n");
}

} // namespace

TEST(ImageData, SquareImageIsTheDataItself) {
    const QByteArray data = imageWithGreenCentre(64, 64);
    const std::optional<QByteArray> square = DataUtils::getSquareImageDataForImageData(data);
    ASSERT_TRUE(square);
    // Compares addresses, not contents: a square image must come back sharing the same bytes,
    // without being decoded and encoded again.
    EXPECT_EQ(square->constData(), data.constData());
}

TEST(ImageData, OblongImagesAreCutToTheirCentredSquare) {
    // Both orientations, sides that leave an odd margin, and a very small image. A cut that is one
    // pixel off brings a red edge into a corner; PNG keeps colours exactly, so they can be
    // compared directly.
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{300, 200}, {200, 300}, {301, 200}, {200, 301}, {7, 2}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const std::optional<QByteArray> square =
            DataUtils::getSquareImageDataForImageData(imageWithGreenCentre(width, height));
        ASSERT_TRUE(square);
        EXPECT_TRUE(isPng(*square));
        const QImage image = QImage::fromData(*square);
        const int side = std::min(width, height);
        ASSERT_EQ(image.size(), QSize(side, side));
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            EXPECT_EQ(image.pixelColor(corner), QColor(Qt::green));
    }
}

TEST(ImageData, ThumbnailsAreSquarePngsNoLargerThanAsked) {
    // JPEG input shows that the result is PNG whatever came in. It also alters colours slightly,
    // so only sizes are checked.
    const QByteArray jpeg = imageWithGreenCentre(300, 200, "JPEG");
    // A request for 500 gives 200, the shorter side of the 300 x 200 source: thumbnails are not
    // enlarged.
    for (const auto& [size, expectedSide] :
         std::vector<std::pair<int, int>>{{100, 100}, {200, 200}, {500, 200}}) {
        SCOPED_TRACE(size);
        const std::optional<QByteArray> thumbnail =
            DataUtils::createThumbnailDataForImageDataWithSize(jpeg, size);
        ASSERT_TRUE(thumbnail);
        EXPECT_TRUE(isPng(*thumbnail));
        EXPECT_EQ(QImage::fromData(*thumbnail).size(), QSize(expectedSide, expectedSide));
    }
    EXPECT_FALSE(DataUtils::createThumbnailDataForImageDataWithSize(jpeg, 0));
}

TEST(ImageData, DataThatIsNoImageGivesNothing) {
    // The third entry needs its explicit length of 10, since a plain C string would end at the
    // first zero byte. The last one is a real PNG cut off after 40 bytes, with its header complete
    // but its pixel data missing.
    for (const QByteArray& data :
         {QByteArray(), QByteArray("not an image"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10),
          imageWithGreenCentre(30, 20).left(40)}) {
        EXPECT_FALSE(DataUtils::getSquareImageDataForImageData(data));
        EXPECT_FALSE(DataUtils::createThumbnailDataForImageDataWithSize(data, 10));
    }
}

} // namespace image_data_test
