// The traits of the environment a view or controller is shown in: the interface idiom and the
// horizontal and vertical size classes, as the adaptive presentations and the date picker's
// height read them.
//
// Size classes follow the window's size (the main screen's for views outside a window):
// - phone: compact width; compact height in landscape (wider than high), regular in portrait;
// - tablet: regular height; regular width from 600 points on (the whole screen, the larger part of
//   split view), compact below (the smaller parts of split view, slide over).
#pragma once

#include "platform/ui/Device.h"

#include <QtCore/QSizeF>

namespace ui {

enum class UserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

struct TraitCollection {
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Unspecified;
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;

    // The traits of a window of `size` on a device of `idiom`.
    static TraitCollection forSize(const QSizeF& size, UserInterfaceIdiom idiom);
    // The traits of a window of `size` on the current device.
    static TraitCollection forSize(const QSizeF& size);

    bool operator==(const TraitCollection&) const = default;
};

} // namespace ui
