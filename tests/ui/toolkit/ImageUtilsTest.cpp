// Image utilities: file-type icons, avatars, upright photos, thumbnails, effects and mirrored icons,
// checked on the pixels.
#include "ui/toolkit/ImageUtils.h"

#include "LogCapture.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

#include <QtCore/QBuffer>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace image_utils_test {

using namespace ui;

namespace {

// Encodes in memory: the buffer writes straight into `data`, so it has to be open for writing
// before `save` runs. PNG is lossless, so tests that decode these bytes again start from the exact
// pixels of the source image.
QByteArray pngOf(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A w x h image, blue, with a red pixel block in its top-left corner.
QImage markedImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, which ends painting before
    // the image is returned. A named painter would still be active on the image at the return.
    QPainter(&image).fillRect(0, 0, 2, 2, Qt::red);
    return image;
}

// Holds the main screen's scale for one test. The destructor also runs when an ASSERT leaves the
// test early, so the scale doesn't leak into later tests. It passes nullopt rather than an earlier
// value, so two of these must not overlap.
struct ScaleOverride {
    explicit ScaleOverride(double scale) { Screen::mainScreen().setScale(scale); }
    ~ScaleOverride() { Screen::mainScreen().setScale(std::nullopt); }
};

} // namespace

TEST(FileTypeIcons, ExtensionTestsFirstThenTheMimeType) {
    struct Case {
        QString extension, small, medium;
    };
    // The small and medium names are listed separately because they don't always correspond:
    // "Data" is unknown when small but an image when medium, and p12 and vcf expect the same name,
    // without the "m", for both.
    const std::vector<Case> cases = {
        {u"PDF"_qs, u"ico_filetype_pdf"_qs, u"ico_m_filetype_pdf"_qs},
        {u"png"_qs, u"ico_filetype_img"_qs, u"ico_m_filetype_img"_qs}, // medium through image/png
        {u"Data"_qs, u"ico_filetype_unknown"_qs, u"ico_m_filetype_img"_qs},
        {u"p12"_qs, u"ico_filetype_certificate"_qs, u"ico_filetype_certificate"_qs},
        {u"vcf"_qs, u"ico_filetype_vcard"_qs, u"ico_filetype_vcard"_qs},
        {u"jpg"_qs, u"ico_filetype_img"_qs, u"ico_m_filetype_img"_qs},
        {u"xlsx"_qs, u"ico_filetype_xls"_qs, u"ico_m_filetype_xls"_qs},
        {u"nosuchextension"_qs, u"ico_filetype_unknown"_qs, u"ico_m_filetype_unknown"_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageUtils::smallFileTypeImageNameForExtension(c.extension), c.small)
            << c.extension.toStdString();
        EXPECT_EQ(ImageUtils::mediumFileTypeImageNameForExtension(c.extension), c.medium)
            << c.extension.toStdString();
    }
    EXPECT_EQ(ImageUtils::smallFileTypeImageNameForMimeType(u"application/vnd.ms-excel"_qs),
              u"ico_filetype_xls"_qs);
    EXPECT_EQ(ImageUtils::smallFileTypeImageNameForMimeType(u"text/html"_qs), u"ico_filetype_txt"_qs);
    // An absent MIME type gives the unknown icon rather than an empty name.
    EXPECT_EQ(ImageUtils::mediumFileTypeImageNameForMimeType(std::nullopt), u"ico_m_filetype_unknown"_qs);
}

TEST(Avatars, InitialsOnARoundImage) {
    ScaleOverride scale(2);
    const Image avatar =
        ImageUtils::thumbNailImageForInitials(u"JS"_qs, 48, Qt::white, QColor(0x33, 0x66, 0x99));
    // Stops the test here on failure, since the pixel reads below need a real image.
    ASSERT_FALSE(avatar.isNull());
    uitest::saveScreenshot(avatar.qimage(), QStringLiteral("avatar-initials"));
    EXPECT_EQ(avatar.size(), QSizeF(48, 48));
    const QImage& q = avatar.qimage();
    EXPECT_EQ(q.pixelColor(1, 1).alpha(), 0);                              // outside the circle
    EXPECT_EQ(q.pixelColor(10, q.height() / 2), QColor(0x33, 0x66, 0x99)); // inside, left of the text
    // Counts light pixels in the middle third of the height and middle half of the width, where
    // the initials are drawn. The background's lightness is (0x99 + 0x33) / 2 = 102, well under
    // 200, so only the text can count. The low minimum leaves room for differences between fonts.
    int white = 0;
    for (int y = q.height() / 3; y < 2 * q.height() / 3; ++y)
        for (int x = q.width() / 4; x < 3 * q.width() / 4; ++x)
            white += q.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(white, 20);
}

TEST(PickedPhotos, JpegShotsAreTurnedUprightOthersKept) {
    const Image stored(markedImage(40, 20));
    // Starts at a value that is neither expected format, so the check below proves that the call
    // wrote it.
    int format = -1;
    // A camera shot (no reference URL) held in the "right" orientation becomes a 20 x 40 portrait with
    // the stored top-left corner at its top right.
    const Image upright = ImageUtils::imageFromImagePickerInfoDictionary({stored, 3, std::nullopt}, &format);
    EXPECT_EQ(format, PickedImageFormatJPEG);
    EXPECT_EQ(upright.qimage().size(), QSize(20, 40));
    EXPECT_EQ(upright.scale(), 1.0);
    // The quarter turn takes stored pixel (x, y) to (19 - y, x), so the red corner at (0, 0) lands
    // at (19, 0).
    EXPECT_EQ(upright.qimage().pixelColor(19, 0), QColor(Qt::red));
    // Same picture and orientation value, but with a reference URL: the size must stay 40 x 20.
    const Image png = ImageUtils::imageFromImagePickerInfoDictionary(
        {stored, 3, u"assets-library://asset/asset.PNG?id=1&ext=PNG"_qs}, &format);
    EXPECT_EQ(format, PickedImageFormatPNG);
    EXPECT_EQ(png.qimage().size(), QSize(40, 20));
    // An unknown orientation is logged and drawn as it is.
    EXPECT_EQ(ImageUtils::rotatedImageFromImagePickerImage(stored, 9).qimage().size(), QSize(40, 20));
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Unknown image orientation 9"_qs).empty());
}

TEST(Thumbnails, SquaresAndContactPictures) {
    ScaleOverride scale(2);
    const Image wide(markedImage(300, 200));
    const Image square = ImageUtils::centeredSquareImage(wide);
    EXPECT_EQ(square.qimage().size(), QSize(200, 200));
    EXPECT_EQ(square.qimage().pixelColor(0, 0), QColor(Qt::blue)); // cut from x 50: the red corner is gone
    const Image already(markedImage(50, 50));
    // Equal cache keys mean the same pixel data is shared: an image that is already square is
    // passed through, not redrawn.
    EXPECT_EQ(ImageUtils::centeredSquareImage(already).qimage().cacheKey(), already.qimage().cacheKey());

    // The aspect ratio is kept and the longer side becomes 64: 200 x 100 times 0.32 is 64 x 32.
    const Image contact = ImageUtils::scaledContactImageFromImageData(pngOf(markedImage(200, 100)));
    EXPECT_EQ(contact.size(), QSizeF(64, 32));
    EXPECT_TRUE(ImageUtils::scaledContactImageFromImageData("not an image").isNull());
    const Image thumb = ImageUtils::scaledThumbnailImageFromImageData(pngOf(markedImage(300, 200)), 40);
    EXPECT_EQ(thumb.size(), QSizeF(40, 40));
    // 40 points at the scale of 2 set above make 80 pixels a side.
    EXPECT_EQ(thumb.qimage().size(), QSize(80, 80));
    const Image background = ImageUtils::backgroundImageWithColor(Qt::green);
    EXPECT_EQ(background.qimage().size(), QSize(1, 1));
    EXPECT_EQ(background.qimage().pixelColor(0, 0), QColor(Qt::green));
    const QImage gray = ImageUtils::grayscaleImage(Image(markedImage(4, 4))).qimage();
    // Pixel (3, 3) lies outside the 2 x 2 red block, so it was pure blue and has equal channels
    // only if the conversion happened.
    const QColor g = gray.pixelColor(3, 3);
    EXPECT_TRUE(g.red() == g.green() && g.green() == g.blue());
}

TEST(Effects, BlurTintAndRefusals) {
    ScaleOverride scale(1);
    QImage half(40, 40, QImage::Format_ARGB32);
    half.fill(Qt::black);
    QPainter(&half).fillRect(20, 0, 20, 40, Qt::white);
    const Image source(half);
    // No blur, no saturation change, no tint: the image redrawn unchanged.
    const Image same = ImageUtils::applyBlurWithRadius(source, 0, QColor(), 1);
    // QImage equality also compares formats, hence the conversion before comparing.
    EXPECT_EQ(same.qimage().convertToFormat(QImage::Format_ARGB32), half);
    // A blur softens the edge between black and white.
    const QImage blurred = ImageUtils::applyBlurWithRadius(source, 6, QColor(), 1).qimage();
    // Column 19 is the last black one before the edge at 20. Unblurred it would have lightness 0,
    // so a middling value shows that white has spread into it.
    const int mid = blurred.pixelColor(19, 20).lightness();
    EXPECT_GT(mid, 40);
    EXPECT_LT(mid, 215);
    // A white tint at 0.8 brightens the black half.
    const QImage tinted =
        ImageUtils::applyBlurWithRadius(source, 0, QColor::fromRgbF(1, 1, 1, 0.8), 1).qimage();
    // White at 0.8 over black gives about 0.8 * 255 = 204.
    EXPECT_GT(tinted.pixelColor(2, 2).lightness(), 190);
    // Refusals.
    EXPECT_TRUE(ImageUtils::applyBlurWithRadius(Image(QImage(0, 10, QImage::Format_ARGB32)), 6, QColor(), 1)
                    .isNull());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"*** error: invalid size"_qs).empty());
}

TEST(Mirroring, OnlyRightToLeftLayoutMirrorsIcons) {
    const Image icon(markedImage(10, 4));
    EXPECT_EQ(ImageUtils::imageFlippedForRTL(icon).qimage().cacheKey(), icon.qimage().cacheKey());
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::RightToLeft);
    // In a 10-pixel-wide icon the red block moves from columns 0-1 to 8-9.
    EXPECT_EQ(ImageUtils::imageFlippedForRTL(icon).qimage().pixelColor(9, 0), QColor(Qt::red));
    // The direction belongs to the shared application, so it is put back for later tests. The
    // checks above are EXPECTs, which let the test reach this line even when they fail.
    Application::sharedApplication().setUserInterfaceLayoutDirection(LayoutDirection::LeftToRight);
}

} // namespace image_utils_test
