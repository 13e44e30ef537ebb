// Picking a picture for a message or a contact: from the picture library or from a camera.
//
// ImagePicker is the interface screens are given (tests give a fake). desktop() is the desktop's:
// - the library is the user's Pictures folder (the XDG user directory, else ~/Pictures; or the
//   folder given), offered in Qt's own file dialog (not the desktop's native one, so that tests can
//   drive it with real key events), window-modal over the presenting screen, showing the pictures
//   it can read (PNG, JPEG, GIF, TIFF, BMP). Without that folder the dialog opens on the home
//   folder: picking from the library is always offered, while the library counts as available
//   (isSourceTypeAvailable) only when its folder exists;
// - the library's newest picture (by the time the file was last written: a photo keeps the time it
//   was taken when it is copied in) stands for the last photo taken; a PNG whose name starts with
//   "Screenshot", or that lies in a "Screenshots" folder, counts as a screenshot;
// - a camera is offered only when Qt Multimedia lists one: its picture is taken on a screen of its
//   own (viewfinder, Cancel, Take Photo) presented over the presenting screen. Without one the
//   camera is not available, and screens leave the choice out.
// A picked picture comes with its orientation (read from the file, not applied) and a reference
// naming its format ("file:///.../picture.png?ext=PNG"; none for a camera shot). Main thread only.
#pragma once

#include "platform/ui/Image.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace ui {
class ViewController;
}

namespace media {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1 };

// The library's newest picture.
struct LibraryPicture {
    ui::ImagePickerInfo info;
    QString filePath;
    QDateTime created;
    bool isScreenshot = false;
};

class ImagePicker {
public:
    // The picked picture, or nothing when the user cancelled. A chosen file that is not a picture
    // the application can read comes with a null image (and the file's URL as its reference).
    using Done = std::function<void(std::optional<ui::ImagePickerInfo> picked)>;

    virtual ~ImagePicker() = default;
    virtual bool isSourceTypeAvailable(ImagePickerSourceType source) = 0;
    // Lets the user pick over `presenter`; `done` runs once on the main thread. A camera that is not
    // available answers nothing at once.
    virtual void pickImage(ui::ViewController& presenter, ImagePickerSourceType source, Done done) = 0;
    // Nothing for an empty library (or none at all).
    virtual std::optional<LibraryPicture> newestPicture() = 0;

    // The desktop's picker over `picturesFolder` (empty: the user's Pictures folder).
    static std::shared_ptr<ImagePicker> desktop(const QString& picturesFolder = {});

    // The picture file read as a picker hands it over (null image when it cannot be read).
    static ui::ImagePickerInfo infoForFile(const QString& path);
};

// Object names of the desktop picker's dialog and camera screen (tests find them by these).
inline constexpr auto kImagePickerLibraryObjectName = u"ImagePickerLibrary";
inline constexpr auto kImagePickerCameraObjectName = u"ImagePickerCamera";

} // namespace media
