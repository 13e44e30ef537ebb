/*
 * Derives size classes from a size and an idiom by plain comparisons; the one-argument overload
 * adds the current device's idiom and takes the same path.
 */
#include "platform/ui/TraitCollection.h"

namespace ui {

namespace {
constexpr double kRegularTabletWidth = 600;
}

TraitCollection TraitCollection::forSize(const QSizeF& size, UserInterfaceIdiom idiom) {
    TraitCollection traits;
    traits.userInterfaceIdiom = idiom;
    if (idiom == UserInterfaceIdiom::Pad) {
        traits.horizontalSizeClass = size.width() >= kRegularTabletWidth ? UserInterfaceSizeClass::Regular
                                                                         : UserInterfaceSizeClass::Compact;
        traits.verticalSizeClass = UserInterfaceSizeClass::Regular;
    } else {
        traits.horizontalSizeClass = UserInterfaceSizeClass::Compact;
        // The comparison is strict, so a square 500 x 500 phone window counts as portrait and gets
        // a Regular height.
        traits.verticalSizeClass =
            size.width() > size.height() ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    }
    return traits;
}

TraitCollection TraitCollection::forSize(const QSizeF& size) {
    return forSize(size, Device::currentDevice().userInterfaceIdiom());
}

} // namespace ui
