/*
 * Holds an attributed string and one base style, and leaves measuring and drawing to
 * TextRendering. The setters here store a value and ask for a redraw. effectiveStyle derives
 * highlight, dimming and shrinking afresh on each use, so the stored font and colour stay as they
 * were set. sizeThatFits leaves a single line's layout in kept_, which drawRect hands on to the
 * drawing.
 */
#include "platform/ui/Label.h"

#include <QtGui/QPainter>
#include <cmath>

namespace ui {

Label::Label(const QRectF& frame)
    : View(frame) {
    setUserInteractionEnabled(false);
    style_.font = Font::systemFontOfSize(17);
    style_.color = Qt::black;
}

void Label::setText(const QString& text) {
    // The shortcut holds only for text without styling. The same characters set over a styled
    // string still replace it, which drops its attributes.
    if (text == attributed_.string() && attributed_.runs().size() <= 1 &&
        (attributed_.runs().empty() || attributed_.runs().front().attributes == TextAttributes{}))
        return;
    attributed_ = AttributedString(text);
    update();
}

void Label::setAttributedText(const AttributedString& text) {
    attributed_ = text;
    update();
}

void Label::setFont(const Font& font) {
    style_.font = font;
    update();
}

void Label::setTextColor(const QColor& color) {
    style_.color = color.isValid() ? color : QColor(Qt::black);
    update();
}

void Label::setHighlightedTextColor(const QColor& color) {
    highlightedColor_ = color;
    update();
}

void Label::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void Label::setEnabled(bool enabled) {
    enabled_ = enabled;
    update();
}

void Label::setTextAlignment(TextAlignment alignment) {
    style_.alignment = alignment;
    update();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    style_.lineBreakMode = mode;
    // Set even when the mode equals the current one, so a deliberate choice can be told from the
    // default.
    lineBreakModeChosen_ = true;
    update();
}

void Label::setNumberOfLines(int lines) {
    style_.numberOfLines = std::max(0, lines);
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFont_ = adjusts;
    update();
}

void Label::setMinimumScaleFactor(double factor) {
    // A factor of 0 switches shrinking off in effectiveStyle, even with adjustsFont_ set.
    minimumScale_ = std::clamp(factor, 0.0, 1.0);
    update();
}

double Label::displayedFontSize() const {
    return effectiveStyle().font.pointSize();
}

TextStyle Label::effectiveStyle() const {
    TextStyle style = style_;
    if (highlighted_ && highlightedColor_.isValid())
        style.color = highlightedColor_;
    // Dimming comes after the highlight colour is chosen, so it applies to whichever colour is
    // shown: alpha 1 becomes 0.44, alpha 0.5 becomes 0.22.
    if (!enabled_)
        style.color.setAlphaF(style.color.alphaF() * 0.44);
    if (adjustsFont_ && style.numberOfLines == 1 && minimumScale_ > 0 && bounds().width() > 0) {
        // The floor for shrinking: a 17 point font with a scale of 0.5 is asked to go no lower
        // than 8.5.
        const double minimum = style.font.pointSize() * minimumScale_;
        const double size =
            TextRendering::fittingFontSize(attributed_.string(), style.font, bounds().width(), minimum);
        if (size < style.font.pointSize())
            style.font = style.font.fontWithSize(size);
    }
    return style;
}

QRectF Label::textRectForBounds(const QRectF& bounds, int numberOfLines) const {
    TextStyle style = effectiveStyle();
    // Replaced after effectiveStyle has run, so whether the font shrinks depends on the label's
    // own line count and bounds, not on the arguments.
    style.numberOfLines = numberOfLines;
    const QSizeF size = TextRendering::boundingSize(attributed_, style, bounds.size());
    return QRectF(bounds.topLeft(),
                  QSizeF(std::min(size.width(), bounds.width()), std::min(size.height(), bounds.height())));
}

// Measures with style_ rather than effectiveStyle: a font shrunk to the present bounds would
// otherwise feed back into the size asked for. For multi-line text a preferred width overrides the
// offered one.
QSizeF Label::sizeThatFits(const QSizeF& size) const {
    double width = size.width() > 0 ? size.width() : 0;
    if (style_.numberOfLines != 1 && preferredMaxWidth_ > 0)
        width = preferredMaxWidth_;
    if (style_.numberOfLines == 1) {
        // Single lines take their natural width; the line is kept for drawing it (a cell measures
        // its labels to place them, then draws them).
        return TextRendering::boundingSize(attributed_, style_, QSizeF(), kept_);
    }
    return TextRendering::boundingSize(attributed_, style_, QSizeF(width, 0));
}

bool Label::isTruncated() const {
    const TextStyle style = effectiveStyle();
    const QSizeF full = TextRendering::boundingSize(
        attributed_, TextStyle{style.font, style.color, style.alignment, LineBreakMode::WordWrap, 0},
        QSizeF(bounds().width(), 0));
    // A single line is cut when its natural width, at the font size shown, exceeds the bounds by
    // more than half a point: in a width of 100, 100.4 counts as fitting and 100.6 as cut.
    // Multi-line text compares heights with the same slack.
    if (style.numberOfLines == 1) {
        const QSizeF line = TextRendering::boundingSize(attributed_, style, QSizeF());
        return line.width() > bounds().width() + 0.5;
    }
    const QSizeF shown = TextRendering::boundingSize(attributed_, style, bounds().size());
    return full.height() > shown.height() + 0.5;
}

void Label::drawRect(QPainter& painter, const QRectF& rect) {
    if (attributed_.isEmpty())
        return;
    // Vertically centred, as the platform draws labels.
    TextRendering::drawCentredVertically(painter, attributed_, effectiveStyle(), rect, kept_);
}

} // namespace ui
