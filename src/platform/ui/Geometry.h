// Geometry of the UI layer: points are Qt's device-independent pixels (1 point = 1 logical pixel),
// frames and sizes are doubles, as on the mobile platform.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace ui {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    constexpr bool operator==(const EdgeInsets&) const = default;
};

// `rect` shrunk by the insets.
inline QRectF insetRect(const QRectF& rect, const EdgeInsets& insets) {
    return rect.adjusted(insets.left, insets.top, -insets.right, -insets.bottom);
}

// Autoresizing: which margins and sizes of a view follow its superview's size changes.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

enum class LayoutDirection { LeftToRight, RightToLeft };

} // namespace ui
