/*
 * Chooses file-type icon names and draws, cuts and recolours bitmaps. The icon part goes from an
 * extension through an ordered table of tests, then through the words of its MIME type, to a
 * resource name ending in "unknown" when nothing matches. The drawing functions mostly share one
 * path: a cleared canvas, a painter working in points, and the finished bitmap wrapped with the
 * scale the canvas was made at. Functions that deal in plain pixels, such as the photo turning,
 * use scale 1 instead. The effects work directly on premultiplied pixels, so colour channels must
 * not exceed alpha there. Nothing is kept between calls.
 */
#include "ui/toolkit/ImageUtils.h"

#include "logging/TvnLog.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/StringUtils.h"

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// One row per file kind. Small and medium icons have separate tests because the image row chooses
// them by different predicates; the other rows give the same test twice.
struct ExtensionIcon {
    bool (*smallTest)(const QString&);
    bool (*mediumTest)(const QString&);
    const char16_t* small;
    const char16_t* medium;
};

// Searched from the top and the first passing test wins, so the position of a row decides for an
// extension that two tests accept. The certificate and vCard rows name the small icon in the
// medium column too.
const ExtensionIcon kExtensionIcons[] = {
    {StringUtils::isXlsExtension, StringUtils::isXlsExtension, u"ico_filetype_xls", u"ico_m_filetype_xls"},
    {StringUtils::isAiExtension, StringUtils::isAiExtension, u"ico_filetype_ai", u"ico_m_filetype_ai"},
    {StringUtils::isAudioExtension, StringUtils::isAudioExtension, u"ico_filetype_audio",
     u"ico_m_filetype_audio"},
    {StringUtils::isPngExtension, StringUtils::isDataExtension, u"ico_filetype_img", u"ico_m_filetype_img"},
    {StringUtils::isEmailExtension, StringUtils::isEmailExtension, u"ico_filetype_eml",
     u"ico_m_filetype_eml"},
    {StringUtils::isDocExtension, StringUtils::isDocExtension, u"ico_filetype_doc", u"ico_m_filetype_doc"},
    {StringUtils::isMovieExtension, StringUtils::isMovieExtension, u"ico_filetype_movie",
     u"ico_m_filetype_movie"},
    {StringUtils::isPdfExtension, StringUtils::isPdfExtension, u"ico_filetype_pdf", u"ico_m_filetype_pdf"},
    {StringUtils::isPptExtension, StringUtils::isPptExtension, u"ico_filetype_ppt", u"ico_m_filetype_ppt"},
    {StringUtils::isPsdExtension, StringUtils::isPsdExtension, u"ico_filetype_psd", u"ico_m_filetype_psd"},
    {StringUtils::isTextExtension, StringUtils::isTextExtension, u"ico_filetype_txt", u"ico_m_filetype_txt"},
    {StringUtils::isZipExtension, StringUtils::isZipExtension, u"ico_filetype_zip", u"ico_m_filetype_zip"},
    {StringUtils::isSupportedCertificateExtension, StringUtils::isSupportedCertificateExtension,
     u"ico_filetype_certificate", u"ico_filetype_certificate"},
    {StringUtils::isVCardExtension, StringUtils::isVCardExtension, u"ico_filetype_vcard",
     u"ico_filetype_vcard"},
};

// MIME words, looked for in this order, and the icon suffix each gives.
const std::pair<const char16_t*, const char16_t*> kMimeWords[] = {
    {u"excel", u"xls"},      {u"postscript", u"ai"}, {u"audio", u"audio"}, {u"image", u"img"},
    {u"eml", u"eml"},        {u"document", u"doc"},  {u"video", u"movie"}, {u"pdf", u"pdf"},
    {u"powerpoint", u"ppt"}, {u"psd", u"psd"},       {u"text", u"txt"},    {u"zip", u"zip"},
};

// Looks for the words anywhere in the type, whatever the case, and takes the first in table order:
// "application/vnd.ms-excel" contains "excel" and gives "xls", while a type holding both "image"
// and "psd" gives "img". An absent type and one without a known word both give "unknown", so the
// callers get a complete name in any case.
QString mimeSuffix(const std::optional<QString>& mimeType) {
    if (!mimeType)
        return QStringLiteral("unknown");
    for (const auto& [word, suffix] : kMimeWords)
        if (mimeType->contains(QString::fromUtf16(word), Qt::CaseInsensitive))
            return QString::fromUtf16(suffix);
    return QStringLiteral("unknown");
}

double screenScale() {
    return ui::Screen::mainScreen().scale();
}

// A transparent canvas of `size` points at `scale` with a painter's coordinates in points.
QImage canvas(const QSizeF& size, double scale) {
    // The pixel size is rounded to the nearest whole number: 10.4 points at scale 3 are 31.2, so
    // 31 pixels. The lower bound of 1 x 1 keeps an empty or tiny size from making a null QImage,
    // on which a painter cannot start.
    QImage image((size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // Lets a painter on this image take coordinates in points; without it the drawing would fill
    // only a corner at scales above 1.
    image.setDevicePixelRatio(scale);
    // QImage leaves new pixels uninitialised, so whatever the caller does not paint would
    // otherwise show garbage.
    image.fill(Qt::transparent);
    return image;
}

// Stretches the whole bitmap into `rect`, which is in the painter's points; the proportions are
// kept only if the caller's rectangle has them.
void drawImage(QPainter& painter, const ui::Image& image, const QRectF& rect) {
    painter.drawImage(rect, image.qimage());
}

// The logged size is in bitmap pixels, followed by the scale, for example 200x100@2x.
void logImageError(const QString& message, const ui::Image& image) {
    TVN_LOG(TVNLOG_ERROR, message,
            QStringLiteral("%1x%2@%3x")
                .arg(image.qimage().width())
                .arg(image.qimage().height())
                .arg(image.scale()));
}

// One horizontal and one vertical box pass of width n (odd) with edge extension, src to dst.
void boxBlurPass(const QImage& src, QImage& dst, int n) {
    // Keeps a running sum per channel, so the cost per pixel does not grow with n. The window runs
    // from x - r to x + r, which is n pixels only for odd n. `dst` must have the size of `src`,
    // both 32-bit and at least 1 x 1. Colours are averaged premultiplied: a colour sum never
    // exceeds the alpha sum, so the result stays valid and clear pixels add no colour.
    const int w = src.width();
    const int h = src.height();
    const int r = n / 2;
    QImage tmp(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(tmp.scanLine(y));
        int sum[4] = {0, 0, 0, 0};
        // Fills the window for x = 0. Positions left of the edge repeat pixel 0: with r = 1 the
        // window holds p0, p0, p1.
        for (int k = -r; k <= r; ++k) {
            const QRgb p = in[std::clamp(k, 0, w - 1)];
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        for (int x = 0; x < w; ++x) {
            // The pixel is written before the window moves on. The division truncates, so a pass
            // can lower a channel by a fraction of a step but never raise it.
            out[x] = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
            // Moves the window one pixel to the right. From x = 0 with r = 1 it adds p2 and drops
            // the repeated p0, leaving p0, p1, p2. Both indexes are clamped exactly as in the
            // first fill, or the sums would drift.
            const QRgb add = in[std::clamp(x + r + 1, 0, w - 1)];
            const QRgb drop = in[std::clamp(x - r, 0, w - 1)];
            sum[0] += qAlpha(add) - qAlpha(drop), sum[1] += qRed(add) - qRed(drop);
            sum[2] += qGreen(add) - qGreen(drop), sum[3] += qBlue(add) - qBlue(drop);
        }
    }
    for (int x = 0; x < w; ++x) {
        int sum[4] = {0, 0, 0, 0};
        // Reads column x of the horizontal result, with rows beyond the top or bottom repeating
        // the edge row. Taking `tmp` and not `src` is what joins the two passes into a square box.
        auto at = [&](int y) {
            return reinterpret_cast<const QRgb*>(tmp.constScanLine(std::clamp(y, 0, h - 1)))[x];
        };
        for (int k = -r; k <= r; ++k) {
            const QRgb p = at(k);
            sum[0] += qAlpha(p), sum[1] += qRed(p), sum[2] += qGreen(p), sum[3] += qBlue(p);
        }
        for (int y = 0; y < h; ++y) {
            reinterpret_cast<QRgb*>(dst.scanLine(y))[x] =
                qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
            const QRgb add = at(y + r + 1);
            const QRgb drop = at(y - r);
            sum[0] += qAlpha(add) - qAlpha(drop), sum[1] += qRed(add) - qRed(drop);
            sum[2] += qGreen(add) - qGreen(drop), sum[3] += qBlue(add) - qBlue(drop);
        }
    }
}

// The saturation matrix on blue, green and red (rows: input channel, columns: output channel), in
// 1/256 steps.
void saturate(const QImage& src, QImage& dst, double s) {
    // At s = 0 the three columns are equal, so the output channels all become the same luminance;
    // s = 1 leaves colours practically alone, larger values push them away from grey and negative
    // ones turn them to the opposite side of it.
    const double m[3][3] = {
        {0.0722 + 0.9278 * s, 0.0722 - 0.0722 * s, 0.0722 - 0.0722 * s},
        {0.7152 - 0.7152 * s, 0.7152 + 0.2848 * s, 0.7152 - 0.7152 * s},
        {0.2126 - 0.2126 * s, 0.2126 - 0.2126 * s, 0.2126 + 0.7873 * s},
    };
    // Fixed-point weights spare floating-point work per pixel. At s = 0 they are 18, 183 and 54,
    // so opaque pure red (255) becomes 255 * 54 / 256 = 53 in all three channels.
    int q[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            q[i][j] = int(std::lround(m[i][j] * 256));
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // The source pixel is read completely before the output pixel is written, so `src` and
            // `dst` may be the same image, as in grayscaleImage.
            const int c[3] = {qBlue(in[x]), qGreen(in[x]), qRed(in[x])};
            int o[3];
            // The upper limit is the pixel's alpha and not 255, because a premultiplied colour
            // above its alpha is invalid and would blend wrongly. The lower limit is needed since
            // some weights are negative for s above 1 or below 0.
            for (int j = 0; j < 3; ++j)
                o[j] = std::clamp((c[0] * q[0][j] + c[1] * q[1][j] + c[2] * q[2][j]) / 256, 0, qAlpha(in[x]));
            out[x] = qRgba(o[2], o[1], o[0], qAlpha(in[x]));
        }
    }
}

} // namespace

namespace ImageUtils {

// The table comes first and the MIME type is only the fallback for extensions that no row accepts;
// if that gives no match either, the name is "ico_filetype_unknown".
QString smallFileTypeImageNameForExtension(const QString& extension) {
    for (const auto& icon : kExtensionIcons)
        if (icon.smallTest(extension))
            return QString::fromUtf16(icon.small);
    return smallFileTypeImageNameForMimeType(StringUtils::getMimeType(extension));
}

// Same order as the small form, but with the medium tests and names, so the two can disagree about
// an extension.
QString mediumFileTypeImageNameForExtension(const QString& extension) {
    for (const auto& icon : kExtensionIcons)
        if (icon.mediumTest(extension))
            return QString::fromUtf16(icon.medium);
    return mediumFileTypeImageNameForMimeType(StringUtils::getMimeType(extension));
}

QString smallFileTypeImageNameForMimeType(const std::optional<QString>& mimeType) {
    return u"ico_filetype_"_qs + mimeSuffix(mimeType);
}

QString mediumFileTypeImageNameForMimeType(const std::optional<QString>& mimeType) {
    return u"ico_m_filetype_"_qs + mimeSuffix(mimeType);
}

ui::Image imageForFileWithExtension(const QString& extension) {
    return ui::Image::imageNamed(smallFileTypeImageNameForExtension(extension));
}
ui::Image attachmentRepositoryImageForFileWithExtension(const QString& extension) {
    return ui::Image::imageNamed(mediumFileTypeImageNameForExtension(extension));
}
ui::Image imageForFileWithMimeType(const std::optional<QString>& mimeType) {
    return ui::Image::imageNamed(smallFileTypeImageNameForMimeType(mimeType));
}
ui::Image attachmentRepositoryImageForFileWithMimeType(const std::optional<QString>& mimeType) {
    return ui::Image::imageNamed(mediumFileTypeImageNameForMimeType(mimeType));
}

ui::Image defaultProfileImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_profile_default"));
}
ui::Image focusDefaultProfileImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_profile_default_purple"));
}
ui::Image trustedSignedImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_s_check_green"));
}
ui::Image untrustedSignedImage() {
    return ui::Image::imageNamed(QStringLiteral("ico_s_question_red"));
}

ui::Image thumbNailImageForInitials(const QString& initials, double diameter, const QColor& textColor,
                                    const QColor& backgroundColor) {
    // The initials centred on the background, in HelveticaNeue at a third of the diameter (shrunk to
    // fit the width), cut round.
    const double scale = screenScale();
    // The square is drawn at the screen's scale, the same one roundedImage uses, so the later cut
    // does not resample to another resolution.
    QImage square = canvas(QSizeF(diameter, diameter), scale);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, diameter, diameter);
    painter.fillRect(box, backgroundColor);
    ui::Font font = ui::Font::fontWithName(QStringLiteral("HelveticaNeue"), diameter / 3);
    // Only ever shrinks the text: at diameter 60 the font starts at 20 points; a fitting size of
    // 16 replaces it, one of 25 does not.
    const double fitting = ui::TextRendering::fittingFontSize(initials, font, diameter, 1);
    if (fitting < font.pointSize())
        font = font.fontWithSize(fitting);
    painter.setFont(font.qfont());
    painter.setPen(textColor);
    painter.drawText(box, Qt::AlignCenter, initials);
    painter.end();
    // The sides are equal, so the corner radius becomes half the diameter and the rounded
    // rectangle is a circle.
    return roundedImage(ui::Image(square, scale));
}

ui::Image thumbNailImageForInitials(const QString& initials, double diameter) {
    return thumbNailImageForInitials(initials, diameter, ColorUtils::AppPrimaryContrastActionColor(),
                                     ColorUtils::AppDisabledActionColor());
}

ui::Image focusThumbNailImageForInitials(const QString& initials, double diameter) {
    return thumbNailImageForInitials(initials, diameter, ColorUtils::AppPrimaryContrastActionColor(),
                                     ColorUtils::AppPrimaryActionColor());
}

// Without a URL the picture counts as JPEG, so imageFromImagePickerInfoDictionary turns it
// upright. Otherwise the "ext" query item decides, whatever its case: "ext=gif" gives
// PickedImageFormatPNG, while "ext=heic" or a URL without the item gives PickedImageFormatOther.
int imageFormatForAssetLibraryUrl(const std::optional<QString>& url) {
    if (!url)
        return PickedImageFormatJPEG;
    const QString ext = QUrlQuery(QUrl(*url)).queryItemValue(QStringLiteral("ext")).toUpper();
    if (ext == u"JPG" || ext == u"JPEG")
        return PickedImageFormatJPEG;
    if (ext == u"PNG" || ext == u"GIF")
        return PickedImageFormatPNG;
    return PickedImageFormatOther;
}

// `format` is written before the picture is touched, so the caller gets it even when the picture
// turns out null.
ui::Image imageFromImagePickerInfoDictionary(const ImagePickerInfo& info, int* format) {
    const int found = imageFormatForAssetLibraryUrl(info.referenceUrl);
    if (format)
        *format = found;
    return found == PickedImageFormatJPEG
               ? rotatedImageFromImagePickerImage(info.originalImage, info.orientation)
               : info.originalImage;
}

ui::Image rotatedImageFromImagePickerImage(const ui::Image& image, int orientation) {
    // The stored bitmap turned so that it shows upright: left and right are quarter turns counter-
    // clockwise and clockwise, the mirrored forms flip first (left mirrored is the transpose, right
    // mirrored the transverse).
    QTransform t;
    switch (orientation) {
    case 0:
        break;
    case 1:
        t.rotate(180);
        break;
    case 2:
        t.rotate(-90);
        break;
    case 3:
        t.rotate(90);
        break;
    case 4:
        t.scale(-1, 1);
        break;
    case 5:
        t.scale(1, -1);
        break;
    case 6:
        // Maps (x, y) to (y, x), so rows become columns.
        t = QTransform(0, 1, 1, 0, 0, 0);
        break;
    case 7:
        // Maps (x, y) to (-y, -x), the mirror on the other diagonal.
        t = QTransform(0, -1, -1, 0, 0, 0);
        break;
    // The matrix stays the identity here, so the picture goes on unturned. The switch comes before
    // the null test, so an unknown value is logged for a null image too.
    default:
        TVN_LOG(TVNLOG_ERROR, u"Unknown image orientation %ld passed in ", qint64(orientation));
        break;
    }
    if (image.isNull())
        return image;
    QImage out = image.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied).transformed(t);
    // The ratio must agree with the scale 1.0 given below, so that one pixel counts as one point.
    // Quarter turns swap the sides: 4000 x 3000 becomes 3000 x 4000.
    out.setDevicePixelRatio(1.0);
    return ui::Image(out, 1.0);
}

// `size` is the size of the picture before turning, and the picture is stretched to it without
// regard to proportions. Fractions are cut off, so a side below 1 gives an empty bitmap size and a
// null result. The bitmap has scale 1.
ui::Image imageWithImageScaledToSize(const ui::Image& image, const QSizeF& size, int orientation) {
    const double a = size.width();
    const double b = size.height();
    const bool upright = orientation == 0 || orientation == 1;
    const QSize pixels = upright ? QSize(int(a), int(b)) : QSize(int(b), int(a));
    if (pixels.isEmpty() || image.isNull())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Painter calls act on the coordinates in reverse order, so the move is applied before the
    // turn and brings the picture back onto the canvas. For orientation 2 and a size of 100 x 50
    // the canvas is 50 x 100 and (x, y) lands on (50 - y, x), which fills it exactly.
    if (orientation == 2)
        painter.rotate(90), painter.translate(0, -b);
    else if (orientation == 3)
        painter.rotate(-90), painter.translate(-a, 0);
    else if (orientation == 1)
        painter.translate(a, b), painter.rotate(-180);
    painter.drawImage(QRectF(0, 0, a, b), image.qimage());
    painter.end();
    return ui::Image(out, 1.0);
}

// Drawn in orientation 0 at scale 1, so the width and height are real pixels of the PNG and not
// points.
QByteArray thumbnailImageWithWidthHeight(const ui::Image& image, unsigned width, unsigned height) {
    return imageWithImageScaledToSize(image, QSizeF(width, height)).pngData();
}

// Stretches to exactly `size` in points, so the caller must keep the proportions. A size of 64 x
// 48 on a screen of scale 2 gives a bitmap of 128 x 96.
ui::Image imageByResizingToSize(const ui::Image& image, const QSizeF& size) {
    const double scale = screenScale();
    QImage out = canvas(size, scale);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImage(painter, image, QRectF(QPointF(), size));
    painter.end();
    return ui::Image(out, scale);
}

// The factor applies to the size in points and the result has scale 1: an image of 100 x 100
// points at scale 2, halved, becomes 50 x 50 pixels, not 100 x 100.
ui::Image scaleImage(const ui::Image& image, double factor) {
    const QSizeF size = image.size() * factor;
    QImage out = canvas(size, 1.0);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImage(painter, image, QRectF(QPointF(), size));
    painter.end();
    return ui::Image(out, 1.0);
}

ui::Image transparentImageWithSize(const QSizeF& size) {
    return ui::Image(canvas(size, screenScale()), screenScale());
}

// Works in bitmap pixels and keeps the scale, so nothing is resampled. A null image counts as 0 x
// 0, is therefore square and comes back as it is.
ui::Image centeredSquareImage(const ui::Image& image) {
    const QImage& q = image.qimage();
    if (q.width() == q.height())
        return image;
    const int side = std::min(q.width(), q.height());
    if (side <= 0)
        return {};
    // The offsets are whole pixels: 1000 x 601 is cut to 601 x 601 from x = 199, the odd pixel
    // being lost on the right.
    const QImage cut = q.copy((q.width() - side) / 2, (q.height() - side) / 2, side, side);
    if (cut.isNull())
        return {};
    return ui::Image(cut, image.scale());
}

ui::Image scaledThumbnailImageWithThumbnailLength(const ui::Image& image, double length) {
    const ui::Image square = centeredSquareImage(image);
    if (square.isNull())
        return {};
    // Both tests are needed to skip the redraw. For length 40 on a screen of scale 2, an 80 x 80
    // bitmap at scale 2 is returned as it is; a 40 x 40 bitmap at scale 1 has the same size in
    // points but is redrawn.
    if (square.size() == QSizeF(length, length) && square.scale() == screenScale())
        return square;
    return imageByResizingToSize(square, QSizeF(length, length));
}

ui::Image scaledThumbnailImageFromImageData(const QByteArray& data, double length) {
    return scaledThumbnailImageWithThumbnailLength(ui::Image::imageWithData(data), length);
}

ui::Image scaledContactImageFromImageData(const QByteArray& data) {
    const ui::Image image = ui::Image::imageWithData(data);
    // The width is a divisor below, so zero has to be caught here. An image of 200 x 100 gives 64
    // x 32; one narrower than 64 is enlarged.
    if (image.isNull() || image.size().width() <= 0)
        return {};
    return imageByResizingToSize(image, QSizeF(64, 64 / image.size().width() * image.size().height()));
}

// A single pixel at scale 1, with no extent of its own; the user of the image has to stretch or
// tile it.
ui::Image backgroundImageWithColor(const QColor& color) {
    QImage out(1, 1, QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    return ui::Image(out, 1.0);
}

ui::Image roundedImage(const ui::Image& image) {
    const QSizeF size = image.size();
    if (image.isNull())
        return {};
    const double scale = screenScale();
    QImage out = canvas(size, scale);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half the smaller side is the largest radius that fits: 100 x 40 gives 20, which makes the
    // short ends half circles.
    const double radius = std::min(size.width() / 2, size.height() / 2);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(), size), radius, radius);
    // The clip must be set before drawing; the corners outside it then keep the transparency of
    // the canvas.
    painter.setClipPath(path);
    drawImage(painter, image, QRectF(QPointF(), size));
    painter.end();
    return ui::Image(out, scale);
}

ui::Image grayscaleImage(const ui::Image& image) {
    if (image.isNull())
        return {};
    // The conversion may share its pixels with the source image. The first scanLine call on `out`
    // in saturate detaches it, so the original keeps its colours.
    QImage out = image.qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    saturate(out, out, 0);
    return ui::Image(out, image.scale());
}

ui::Image offlineFileImage(const ui::Image& image) {
    const ui::Image badge = ui::Image::imageNamed(QStringLiteral("ico_offlinefile"));
    const QSizeF badgeSize = badge.size();
    const double scale = screenScale();
    // Never smaller than the image itself (a missing badge would crop it).
    QImage out = canvas(QSizeF(std::max(badgeSize.width() + 17, image.size().width()),
                               std::max(badgeSize.height() + 19, image.size().height())),
                        scale);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImage(painter, image, QRectF(QPointF(), image.size()));
    // Drawn after the image so that it lies on top.
    if (!badge.isNull())
        drawImage(painter, badge, QRectF(QPointF(17, 19), badgeSize));
    painter.end();
    return ui::Image(out, scale);
}

QByteArray pngData(const ui::Image& image) {
    return image.pngData();
}
QByteArray jpegData(const ui::Image& image) {
    return image.jpegData(1.0);
}

// Checks the input, builds an effect layer (blur, then saturation, then mask) when one is needed,
// and lays the image, that layer and the tint over each other. The radius is in points. The mask
// limits only the effect layer; the tint covers the whole rectangle.
ui::Image applyBlurWithRadius(const ui::Image& image, double radius, const QColor& tintColor,
                              double saturationDeltaFactor, const ui::Image& maskImage) {
    const QSizeF size = image.size();
    if (size.width() < 1 || size.height() < 1) {
        TVN_LOG(TVNLOG_ERROR, u"*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %@",
                size.width(), size.height(), QStringLiteral("image"));
        return {};
    }
    if (image.isNull()) {
        logImageError(QStringLiteral("*** error: image must be backed by a CGImage: %@"), image);
        return {};
    }
    if (maskImage.size() != QSizeF() && maskImage.isNull()) {
        logImageError(QStringLiteral("*** error: maskImage must be backed by a CGImage: %@"), maskImage);
        return {};
    }
    // Differences below about 1.2e-7 count as none, so a radius of 0 with a factor of 1 skips the
    // pixel work and only the tint remains.
    const double epsilon = std::numeric_limits<float>::epsilon();
    const bool blur = radius > epsilon;
    const bool saturation = std::abs(saturationDeltaFactor - 1.0) > epsilon;
    const double scale = screenScale();
    const QRectF rect(QPointF(), size);

    QImage effect;
    if (blur || saturation) {
        // Redrawn at the screen scale first, because the box width below is computed in pixels of
        // that scale and the passes need this pixel format.
        QImage input = canvas(size, scale);
        {
            // The block ends the painter before the passes read the pixels.
            QPainter painter(&input);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            drawImage(painter, image, rect);
        }
        QImage output(input.size(), QImage::Format_ARGB32_Premultiplied);
        output.setDevicePixelRatio(scale);
        // Tells which of the two buffers holds the latest result. A new step has to keep it right,
        // or the layer is taken from a stale buffer.
        bool inOutput = false;
        if (blur) {
            const double r = radius * scale;
            // Width of the box whose threefold use comes close to a Gaussian blur. Radius 20 at
            // scale 2 gives r = 40 and n = 75; at scale 1 it gives 38, which is raised to 39
            // because boxBlurPass needs an odd width.
            int n = int(std::floor(r * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
            if (n % 2 == 0)
                n += 1;
            // Three passes alternate between the buffers, so the result ends in `output`; an even
            // number would leave it in `input`.
            boxBlurPass(input, output, n);
            boxBlurPass(output, input, n);
            boxBlurPass(input, output, n);
            inOutput = true;
        }
        if (saturation) {
            if (inOutput)
                saturate(output, input, saturationDeltaFactor);
            else
                saturate(input, output, saturationDeltaFactor);
            inOutput = !inOutput;
        }
        effect = inOutput ? output : input;
        if (!maskImage.isNull()) {
            QPainter painter(&effect);
            // Multiplies the layer by the mask's alpha: it stays where the mask is opaque and
            // vanishes where it is clear, which lets the unblurred image show there. The mask's
            // colours do not count.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            drawImage(painter, maskImage, rect);
        }
    }

    // The order gives the look: the original at the bottom, the effect over it, the tint last so
    // that it is not blurred or saturated.
    QImage out = canvas(size, scale);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawImage(painter, image, rect);
    if (!effect.isNull())
        painter.drawImage(rect, effect);
    // An invalid colour means no tint.
    if (tintColor.isValid())
        painter.fillRect(rect, tintColor);
    painter.end();
    return ui::Image(out, scale);
}

ui::Image applyLightEffect(const ui::Image& image) {
    return applyBlurWithRadius(image, 30, QColor::fromRgbF(1.0, 1.0, 1.0, 0.3), 1.8);
}
ui::Image applyExtraLightEffect(const ui::Image& image) {
    return applyBlurWithRadius(image, 20, QColor::fromRgbF(0.97, 0.97, 0.97, 0.82), 1.8);
}
ui::Image applyDarkEffect(const ui::Image& image) {
    // The tint weighs 0.73 against 0.27 for the picture, so an opaque white area ends near 0.27 +
    // 0.11 * 0.73 = 0.35 of full brightness.
    return applyBlurWithRadius(image, 20, QColor::fromRgbF(0.11, 0.11, 0.11, 0.73), 1.8);
}
// The given colour's own alpha is replaced by 0.6, while an invalid colour stays invalid and adds
// no tint. The factor -1 turns colours to the opposite side of grey before the tint goes over
// them.
ui::Image applyTintEffectWithColor(const ui::Image& image, const QColor& color) {
    QColor tint = color;
    if (tint.isValid())
        tint.setAlphaF(0.6);
    return applyBlurWithRadius(image, 10, tint, -1.0);
}

// The direction is asked at the call, so a stored result does not follow a later change of layout.
ui::Image imageFlippedForRTL(const ui::Image& image) {
    return DeviceRTLSupport::layoutDirectionNeedRTL() ? image.horizontallyFlipped() : image;
}

} // namespace ImageUtils
