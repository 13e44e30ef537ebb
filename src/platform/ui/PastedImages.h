// The pictures a paste brings: what the clipboard holds under each picture type, in this order —
// JPEG ("jpg", "image/jpeg"), PNG ("png"), GIF ("gif"), TIFF ("tiff"), BMP ("bmp", also offered
// as "image/x-bmp" or "image/x-ms-bmp") — each with the type's extension and MIME type, the bytes
// as the clipboard holds them. Content offered under several types comes once per type, as the
// editor saves it. The desktop clipboard offers no PICT or QuickTime pictures. Main thread only
// (the clipboard's).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <vector>

class QMimeData;

namespace ui {

struct PastedImage {
    QByteArray data;
    QString fileExtension;
    QString mimeType;
};

// From `data`, or the application's clipboard when null.
std::vector<PastedImage> imagesOnPasteboard(const QMimeData* data = nullptr);

} // namespace ui
