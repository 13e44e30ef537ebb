/*
 * Collects the clipboard's pictures by trying each picture type in table order and copying out the
 * bytes found, without decoding them.
 */
#include "platform/ui/PastedImages.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace ui {

std::vector<PastedImage> imagesOnPasteboard(const QMimeData* data) {
    if (!data) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        data = clipboard ? clipboard->mimeData() : nullptr;
    }
    std::vector<PastedImage> images;
    if (!data)
        return images;
    struct Type {
        const char16_t* extension;
        const char16_t* mimeType;
        std::initializer_list<const char16_t*> offeredAs;
    };
    static const Type kTypes[] = {
        {u"jpg", u"image/jpeg", {u"image/jpeg", u"image/jpg"}},
        {u"png", u"image/png", {u"image/png"}},
        {u"gif", u"image/gif", {u"image/gif"}},
        {u"tiff", u"image/tiff", {u"image/tiff"}},
        {u"bmp", u"image/bmp", {u"image/bmp", u"image/x-bmp", u"image/x-ms-bmp"}},
    };
    // Each type yields at most one entry: the first offered name that is present decides. BMP data
    // offered only as "image/x-bmp" is returned with the MIME type "image/bmp".
    for (const Type& type : kTypes)
        for (const char16_t* offered : type.offeredAs) {
            const QString format = QString::fromUtf16(offered);
            if (!data->hasFormat(format))
                continue;
            const QByteArray bytes = data->data(format);
            if (!bytes.isEmpty())
                images.push_back(
                    {bytes, QString::fromUtf16(type.extension), QString::fromUtf16(type.mimeType)});
            // Outside the test for empty bytes, so a name present without data also ends the
            // search for its type.
            break;
        }
    return images;
}

} // namespace ui
