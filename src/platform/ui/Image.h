// An image with a scale (pixels per point), as the screens use them: looked up by name in the
// bundle's resources, made from data, drawn at their size in points.
//
// imageNamed(name) renders a name of the artwork table (platform/ui/Artwork.h,
// resources/images/artwork.tsv: the project's files and the icon theme's icons, at the table's size
// times the screen's scale). A name the table lacks is looked up as a file of the resources folder:
// the name as given when it has an extension; else "<name>@<s>x.png" for the screen's scale s, then
// the other scales (3, 2, 1), then "<name>.png", each in the folder and then in its "images" folder.
// A name with no picture gives a null image that still carries the name (a view shows nothing for
// it) and one warning for the process. An image found is kept for the process (per resources folder,
// languages, scale and, for theme icons, the icon themes), so the same name gives the same image without
// reading its file again. Images are immutable values; any thread may make them.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <optional>

namespace ui {

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image {
public:
    Image() = default;
    explicit Image(QImage image, double scale = 1.0);

    static Image imageNamed(const QString& name);
    static Image imageWithContentsOfFile(const QString& path);
    // Null when the data holds no image Qt can read.
    static Image imageWithData(const QByteArray& data, double scale = 1.0);

    bool isNull() const { return image_.isNull(); }
    explicit operator bool() const { return !isNull(); }
    // The size in points.
    QSizeF size() const;
    double scale() const { return scale_; }
    const QImage& qimage() const { return image_; }
    ImageRenderingMode renderingMode() const { return mode_; }
    // The name imageNamed was asked for, also when it found nothing (empty for other images).
    const QString& name() const { return name_; }
    Image imageWithRenderingMode(ImageRenderingMode mode) const;
    // The image mirrored left to right.
    Image horizontallyFlipped() const;
    // The image in one colour, keeping its alpha (how template images are drawn).
    Image tinted(const QColor& color) const;

    QByteArray pngData() const;
    QByteArray jpegData(double quality) const;

    bool operator==(const Image& other) const { return scale_ == other.scale_ && image_ == other.image_; }

private:
    QImage image_;
    QString name_;
    double scale_ = 1.0;
    ImageRenderingMode mode_ = ImageRenderingMode::Automatic;
};

// What an image picker hands over: the picked image with its orientation (the camera's EXIF-style
// values: 0 up, 1 down, 2 left, 3 right, 4 to 7 the mirrored forms in the same order), and the
// library's reference to the picture ("file:...?ext=PNG"; none for a camera shot).
struct ImagePickerInfo {
    Image originalImage;
    int orientation = 0;
    std::optional<QString> referenceUrl;
};

} // namespace ui
