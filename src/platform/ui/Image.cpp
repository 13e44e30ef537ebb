#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Artwork.h"
#include "platform/ui/Screen.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtGui/QPainter>
#include <cmath>

namespace ui {

Image::Image(QImage image, double scale)
    : image_(std::move(image))
    , scale_(scale > 0 ? scale : 1.0) {}

namespace {

// The images found by name, per resources folder, languages, scale and (for theme icons) icon themes:
// a list makes the same icons for every cell it creates (the selection circles of each row), and each
// look-up would read or render the picture again. Images are implicitly shared values, so a cached one
// costs a copy of a pointer; names the bundle lacks are looked up again each time.
struct NamedImages {
    QMutex mutex;
    QHash<QString, Image> images;
};

NamedImages& namedImages() {
    static NamedImages cache;
    return cache;
}

// The look-up of a name the artwork table lacks: a file name with its extension as given, else the
// name at each scale; in the resources folder, then its "images" folder.
Image lookUpNamed(const QString& name, const fnd::Bundle& bundle, int preferred) {
    const QFileInfo info(name);
    auto load = [](const QString& path) -> Image {
        if (path.isEmpty())
            return {};
        double scale = 1.0;
        const QString base = QFileInfo(path).completeBaseName();
        for (int s = 3; s >= 2; --s)
            if (base.contains(QStringLiteral("@%1x").arg(s)))
                scale = s;
        QImage image(path);
        return image.isNull() ? Image() : Image(image, scale);
    };
    if (!info.suffix().isEmpty() &&
        (info.suffix() == u"png" || info.suffix() == u"jpg" || info.suffix() == u"jpeg")) {
        for (const QString& folder : {QString(), QStringLiteral("images/")}) {
            if (Image image = load(bundle.pathForResource(folder + info.completeBaseName(), info.suffix())))
                return image;
        }
        return {};
    }
    std::vector<int> scales{preferred};
    for (int s : {3, 2, 1})
        if (s != preferred)
            scales.push_back(s);
    for (int s : scales) {
        const QString file = s == 1 ? name : QStringLiteral("%1@%2x").arg(name).arg(s);
        for (const QString& folder : {QString(), QStringLiteral("images/")}) {
            if (Image image = load(bundle.pathForResource(folder + file, QStringLiteral("png"))))
                return image;
        }
    }
    return {};
}

} // namespace

Image Image::imageNamed(const QString& name) {
    if (name.isEmpty())
        return {};
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    const double scale = Screen::mainScreen().scale();
    const int preferredScale = int(std::clamp(std::round(scale), 1.0, 3.0));
    const std::optional<ArtworkEntry> entry = artworkEntryForName(name, scale);
    // A resource of a localization folder would differ by language: the languages are in the key; a
    // theme icon differs by the icon themes.
    QString cacheKey = bundle.resourcePath() + u'\n' + fnd::Bundle::preferredLanguages().join(u',') + u'\n' +
                       QString::number(scale) + u'\n' + name;
    if (entry && entry->source == ArtworkEntry::Source::Theme)
        cacheKey += u'\n' + artworkIconThemes();
    NamedImages& cache = namedImages();
    {
        const QMutexLocker lock(&cache.mutex);
        if (const auto found = cache.images.constFind(cacheKey); found != cache.images.cend())
            return found.value();
    }
    Image image;
    if (entry) {
        image = renderArtwork(*entry, scale);
    } else {
        image = lookUpNamed(name, bundle, preferredScale);
        if (image.isNull())
            logMissingArtworkOnce(name, QStringLiteral("the artwork table has no such name"));
    }
    image.name_ = name;
    if (!image.isNull()) {
        const QMutexLocker lock(&cache.mutex);
        cache.images.insert(cacheKey, image);
    }
    return image;
}

Image Image::imageWithContentsOfFile(const QString& path) {
    QImage image(path);
    return image.isNull() ? Image() : Image(image, 1.0);
}

Image Image::imageWithData(const QByteArray& data, double scale) {
    QImage image;
    if (!image.loadFromData(data))
        return {};
    return Image(image, scale);
}

QSizeF Image::size() const {
    return isNull() ? QSizeF() : QSizeF(image_.width() / scale_, image_.height() / scale_);
}

Image Image::imageWithRenderingMode(ImageRenderingMode mode) const {
    Image copy = *this;
    copy.mode_ = mode;
    return copy;
}

Image Image::horizontallyFlipped() const {
    Image copy = *this;
    copy.image_ = image_.mirrored(true, false);
    return copy;
}

Image Image::tinted(const QColor& color) const {
    if (isNull())
        return {};
    QImage out = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    painter.end();
    Image copy = *this;
    copy.image_ = out;
    return copy;
}

QByteArray Image::pngData() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.isNull())
        image_.save(&buffer, "PNG");
    return bytes;
}

QByteArray Image::jpegData(double quality) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image_.isNull())
        image_.save(&buffer, "JPEG", int(std::clamp(quality, 0.0, 1.0) * 100));
    return bytes;
}

} // namespace ui
