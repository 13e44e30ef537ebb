// Image work of the screens: file-type icons by extension or MIME type (small and medium), initials
// avatars, named state images, photos turned upright, thumbnails and resizing, one-colour
// backgrounds, rounded, grey-scale and badged copies, PNG and JPEG data, the blur, saturation and
// tint effects of frosted overlays, and the mirrored form of an icon for right-to-left layout.
//
// Images are ui::Image values (a QImage and a scale). New images are drawn at the main screen's scale
// unless said otherwise. Named images are bundle resources; a missing one gives a null image.
// Orientations are the camera's EXIF-style values: 0 up, 1 down, 2 left, 3 right, 4 to 7 the
// mirrored forms in the same order. Main thread (the avatar draws a label), the rest any thread.
#pragma once

#include "platform/ui/Image.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <optional>

// The format of a picked photo: 0 JPEG, 1 PNG or GIF, 2 any other.
enum PickedImageFormat : int {
    PickedImageFormatJPEG = 0,
    PickedImageFormatPNG = 1,
    PickedImageFormatOther = 2
};

// What an image picker hands over (the result of ui::ImagePicker).
using ImagePickerInfo = ui::ImagePickerInfo;

namespace ImageUtils {

// File-type icons: the small icons of rows and the medium icons of the attachments browser.
ui::Image imageForFileWithExtension(const QString& extension);
ui::Image attachmentRepositoryImageForFileWithExtension(const QString& extension);
ui::Image imageForFileWithMimeType(const std::optional<QString>& mimeType);
ui::Image attachmentRepositoryImageForFileWithMimeType(const std::optional<QString>& mimeType);
// The image names the above look up (for tests and for callers that want the name).
QString smallFileTypeImageNameForExtension(const QString& extension);
QString mediumFileTypeImageNameForExtension(const QString& extension);
QString smallFileTypeImageNameForMimeType(const std::optional<QString>& mimeType);
QString mediumFileTypeImageNameForMimeType(const std::optional<QString>& mimeType);

ui::Image defaultProfileImage();
ui::Image focusDefaultProfileImage();
ui::Image trustedSignedImage();
ui::Image untrustedSignedImage();

// A round image of the diameter with the text centred in HelveticaNeue at diameter / 3 points.
ui::Image thumbNailImageForInitials(const QString& initials, double diameter, const QColor& textColor,
                                    const QColor& backgroundColor);
ui::Image thumbNailImageForInitials(const QString& initials, double diameter);
ui::Image focusThumbNailImageForInitials(const QString& initials, double diameter);

// The picked image: upright at scale 1 for a JPEG (also a camera shot), unchanged otherwise; the
// format through `format` when given.
ui::Image imageFromImagePickerInfoDictionary(const ImagePickerInfo& info, int* format = nullptr);
// The format named by a photo-library URL's "ext" query item.
int imageFormatForAssetLibraryUrl(const std::optional<QString>& url);
// The image drawn upright at scale 1 (an unknown orientation is logged and drawn as it is).
ui::Image rotatedImageFromImagePickerImage(const ui::Image& image, int orientation);

// The image redrawn into a bitmap of the size (pixels), turned by the four unmirrored orientations.
ui::Image imageWithImageScaledToSize(const ui::Image& image, const QSizeF& size, int orientation = 0);
// PNG data of imageWithImageScaledToSize at that size.
QByteArray thumbnailImageWithWidthHeight(const ui::Image& image, unsigned width, unsigned height);
ui::Image imageByResizingToSize(const ui::Image& image, const QSizeF& size);
ui::Image scaleImage(const ui::Image& image, double factor);
ui::Image transparentImageWithSize(const QSizeF& size);
// The image itself when square, else the centred square of its bitmap; null when it cannot be cut.
ui::Image centeredSquareImage(const ui::Image& image);
ui::Image scaledThumbnailImageWithThumbnailLength(const ui::Image& image, double length);
ui::Image scaledThumbnailImageFromImageData(const QByteArray& data, double length);
// 64 points wide, the height in proportion; null for data that is no image.
ui::Image scaledContactImageFromImageData(const QByteArray& data);

ui::Image backgroundImageWithColor(const QColor& color);
// Masked to a rounded rectangle of corner radius half the smaller side (a square becomes a circle).
ui::Image roundedImage(const ui::Image& image);
ui::Image grayscaleImage(const ui::Image& image);
// The image with the "ico_offlinefile.png" badge at (17, 19).
ui::Image offlineFileImage(const ui::Image& image);
QByteArray pngData(const ui::Image& image);
QByteArray jpegData(const ui::Image& image);

// Effects: null (and a log line) for an image smaller than 1 x 1 point, one without bitmap, or a
// mask without bitmap.
ui::Image applyBlurWithRadius(const ui::Image& image, double radius, const QColor& tintColor,
                              double saturationDeltaFactor, const ui::Image& maskImage = {});
ui::Image applyLightEffect(const ui::Image& image);
ui::Image applyExtraLightEffect(const ui::Image& image);
ui::Image applyDarkEffect(const ui::Image& image);
ui::Image applyTintEffectWithColor(const ui::Image& image, const QColor& color);

// The mirrored image in right-to-left layout, else the image itself.
ui::Image imageFlippedForRTL(const ui::Image& image);

} // namespace ImageUtils
