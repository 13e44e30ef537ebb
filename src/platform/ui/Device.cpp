/*
 * Answers from the idiom setting, the main screen's size and the foundation's device calls,
 * working each answer out again when asked.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/Device.h"
#include "platform/ui/Screen.h"

namespace ui {

// One instance, made at the first call, so an idiom set on it holds for every caller.
Device& Device::currentDevice() {
    static Device device;
    return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
    if (idiom_)
        return *idiom_;
    // Case does not matter; an unset or unknown value falls through to the size test.
    const QString env = qEnvironmentVariable("VESQUOR_IDIOM").toLower();
    if (env == u"pad" || env == u"tablet")
        return UserInterfaceIdiom::Pad;
    if (env == u"phone")
        return UserInterfaceIdiom::Phone;
    // The launch size: a window resized on the desktop stays on the idiom it started with.
    const QSizeF size = Screen::mainScreen().launchBounds().size();
    // A launch size of 1024 x 768 has a shorter side of 768 and gives Pad; 1000 x 700 gives Phone.
    return std::min(size.width(), size.height()) >= 768 ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

DeviceOrientation Device::orientation() const {
    const QSizeF size = Screen::mainScreen().bounds().size();
    // A square screen counts as portrait.
    return size.width() > size.height() ? DeviceOrientation::LandscapeLeft : DeviceOrientation::Portrait;
}

QString Device::model() const {
    return userInterfaceIdiom() == UserInterfaceIdiom::Pad ? QStringLiteral("iPad")
                                                           : QStringLiteral("iPhone");
}

QString Device::systemName() const {
    return fnd::Device::systemName();
}

QString Device::systemVersion() const {
    return fnd::Device::systemVersion();
}

QString Device::name() const {
    return fnd::Device::hostName();
}

} // namespace ui
