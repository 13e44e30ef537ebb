// The device as the screens see it: the interface idiom (phone or tablet), the orientation and the
// system's name and version.
//
// The idiom is a setting: setUserInterfaceIdiom (tests, the application shell), else
// $VESQUOR_IDIOM ("phone" or "pad"), else decided by the main screen's launch size (a shorter side
// of at least 768 points is a tablet): resizing the window on the desktop keeps the idiom, as a
// tablet keeps it in split view; the screens get the new size through their layout and
// ViewController::viewWillTransitionToSize. The orientation follows the main screen's shape.
#pragma once

#include <QtCore/QString>
#include <optional>

namespace ui {

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class DeviceOrientation {
    Unknown,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    FaceUp,
    FaceDown
};

class Device {
public:
    static Device& currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const;
    void setUserInterfaceIdiom(std::optional<UserInterfaceIdiom> idiom) { idiom_ = idiom; }
    DeviceOrientation orientation() const;
    // "iPad" on the tablet idiom, "iPhone" otherwise: the device kind the screens name.
    QString model() const;
    QString systemName() const;
    QString systemVersion() const;
    QString name() const;

private:
    std::optional<UserInterfaceIdiom> idiom_;
};

} // namespace ui
