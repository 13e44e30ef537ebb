/*
 * Turns the alignment and line break mode into Qt text flags, lets the font metrics lay the text
 * out in a box of the given width and practically endless height, then cuts the result to the
 * limits and rounds it up.
 */
#include "ui/toolkit/StringUtils+Measurement.h"

#include <QtGui/QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace StringUtils {

QSizeF textSizeConstrainedToSize(const QString& text, QSizeF size, ui::LineBreakMode lineBreakMode,
                                 ui::TextAlignment alignment, const QFont& font) {
    if (text.isEmpty())
        return QSizeF(0, 0);
    constexpr qreal kUnlimited = 1.0e7;
    const qreal maxWidth = size.width() > 0 ? size.width() : kUnlimited;
    int flags = 0;
    switch (alignment) {
    case ui::TextAlignment::Left:
        flags |= Qt::AlignLeft;
        break;
    case ui::TextAlignment::Center:
        flags |= Qt::AlignHCenter;
        break;
    case ui::TextAlignment::Right:
        flags |= Qt::AlignRight;
        break;
    case ui::TextAlignment::Justified:
        flags |= Qt::AlignJustify;
        break;
    case ui::TextAlignment::Natural:
        flags |= Qt::AlignLeading;
        break;
    }
    switch (lineBreakMode) {
    case ui::LineBreakMode::WordWrap:
        flags |= Qt::TextWordWrap;
        break;
    case ui::LineBreakMode::CharWrap:
        flags |= Qt::TextWrapAnywhere;
        break;
    default:
        break;
    }
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxWidth, kUnlimited), flags, text);
    const qreal width = std::min(bounds.width(), maxWidth);
    qreal height = bounds.height();
    // The cut goes by whole lines: with a line spacing of 15 and a limit of 40, text 60 high keeps
    // floor(40 / 15) = 2 lines, so 30. A limit of 10 still keeps one line, and the height is then
    // 15, above the limit.
    if (size.height() > 0 && height > size.height()) {
        const qreal lineHeight = metrics.lineSpacing();
        const qreal visibleLines = std::max<qreal>(1, std::floor(size.height() / lineHeight));
        height = std::min(height, visibleLines * lineHeight);
    }
    return QSizeF(std::ceil(width), std::ceil(height));
}

} // namespace StringUtils
