// Text measurement for the screens: the size a text takes in a font within a box.
//
// Measured with Qt's font metrics: the font is what Qt resolves `font` to on this machine (families
// missing here, such as "HelveticaNeue", fall back through fontconfig, usually to "DejaVu Sans" or
// "Liberation Sans"). Needs a QGuiApplication; main thread.
#pragma once

#include "platform/ui/Text.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>

namespace StringUtils {

// The size, in whole points, that `text` takes when laid out with `font` inside `size`: lines wrap
// by words or characters as `lineBreakMode` says (other modes keep each paragraph on one line, cut
// to the width); lines that do not fit the height are left out, keeping at least one. A width or
// height of 0 or less means no limit. The zero size for empty text.
QSizeF textSizeConstrainedToSize(const QString& text, QSizeF size, ui::LineBreakMode lineBreakMode,
                                 ui::TextAlignment alignment, const QFont& font);

} // namespace StringUtils
