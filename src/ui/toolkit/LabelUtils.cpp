/*
 * Sets up, sizes and draws labels, and builds the attributed strings shown in them. The free
 * functions work on any ui::Label through its public setters, while the label classes override
 * highlighting, measuring or drawing and leave the rest to their base. Tappable strings are the
 * one part with shared state: building one stores its action in a table private to this code under
 * a fresh link, and runActionForLink later looks that link up and runs the action.
 */
#include "ui/toolkit/LabelUtils.h"

#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtCore/QHash>
#include <cmath>
#include <limits>

namespace {

// Created on first use, so it does not depend on the order in which statics are initialised.
// Access is not synchronised.
QHash<QString, std::function<void()>>& labelActionTable() {
    static QHash<QString, std::function<void()>> table;
    return table;
}

} // namespace

namespace LabelUtils {

// Builds on labelWithText, so the label also gets the transparent background set by labelWithFont.
std::shared_ptr<ui::Label> labelWithTextAndTapAction(const QString& text, const ui::Font& font,
                                                     const QColor& textColor,
                                                     const QColor& highlightedTextColor,
                                                     std::function<void()> tapAction) {
    auto label = labelWithText(text, font, textColor);
    label->setHighlightedTextColor(highlightedTextColor);
    label->setUserInteractionEnabled(true);
    ViewUtils::addTapGesture(*label, std::move(tapAction));
    return label;
}

QSizeF textSizeConstrainedToSize(const ui::Label& label, const QSizeF& size) {
    return StringUtils::textSizeConstrainedToSize(label.text(), size, label.lineBreakMode(),
                                                  label.textAlignment(), label.font().qfont());
}

double heightForWidth(const ui::Label& label, double width) {
    // The height limit is the largest double, so only the width constrains the text.
    return textSizeConstrainedToSize(label, QSizeF(width, std::numeric_limits<double>::max())).height();
}

void setTextFontTextColor(ui::Label& label, const QString& text, const ui::Font& font, const QColor& color) {
    label.setText(text);
    label.setFont(font);
    label.setTextColor(color);
    label.setAdjustsFontSizeToFitWidth(true);
}

void setTextFontTextColorTextAlignment(ui::Label& label, const QString& text, const ui::Font& font,
                                       const QColor& color, ui::TextAlignment alignment) {
    setTextFontTextColor(label, text, font, color);
    label.setTextAlignment(alignment);
}

void sizeToFitUsingPreferredMaxLayoutWidth(ui::Label& label) {
    label.sizeToFit();
    // A preferred width of 0 means no limit. For example, with a limit of 200 and a line height of
    // 20, a fitted label of 250 x 20 becomes 200 x 40.
    const double max = label.preferredMaxLayoutWidth();
    if (max > 0 && label.frame().width() > max) {
        const QRectF frame = label.frame();
        label.setFrame(QRectF(frame.topLeft(), QSizeF(max, frame.height() + label.font().lineHeight())));
    }
}

// The colour is set last so that it wins: a HighlightedLabel, for one, sets its own background
// inside setHighlighted.
void setHighlightedBackgroundColor(ui::Label& label, bool highlighted, const QColor& color) {
    label.setHighlighted(highlighted);
    label.setBackgroundColor(color);
}

double lineHeightSpacer(const ui::Label& label) {
    return label.font().lineHeight() - label.font().capHeight();
}

// A single character always ends up h wide, which makes a circle: w = 8, h = 20 gives 8 + (20 - 8)
// = 20. Two characters with w = 16 give 16 + (20 - 8) = 28. The frame must fit the text closely
// beforehand, because a second call starts from the widened frame and would take 28 to 34.
void roundOutLabel(ui::Label& label) {
    const QRectF frame = label.frame();
    const double w = frame.width();
    const double h = frame.height();
    const qsizetype n = label.text().size();
    // An empty text would make the division below a division by zero.
    if (n > 0)
        label.setFrame(QRectF(frame.topLeft(), QSizeF(w + (h - w / double(n)), h)));
    label.setCornerRadius(h / 2);
}

void roundOutLabelWithText(ui::Label& label, const QString& text) {
    // The text must be set and fitted before rounding, since roundOutLabel works from the frame's
    // width and the text length.
    label.setText(text);
    label.sizeToFit();
    roundOutLabel(label);
}

} // namespace LabelUtils

// ----------------------------------------------------------------------------------- label classes

void HighlightLabel::setBackgroundColor(const QColor& color) {
    DynamicTypeLabel::setBackgroundColor(color);
    // Remembered so that setHighlighted can bring this colour back when the highlight ends.
    original_ = color;
}

void HighlightLabel::setHighlighted(bool highlighted) {
    DynamicTypeLabel::setHighlighted(highlighted);
    // Goes to the base class on purpose: this class's own setBackgroundColor would record the
    // highlight colour as the original one. Without a valid highlight colour the background is
    // left alone.
    if (highlighted_.isValid())
        DynamicTypeLabel::setBackgroundColor(highlighted ? highlighted_ : original_);
}

HighlightedLabel::HighlightedLabel(const QColor& highlightedBackgroundColor,
                                   const QColor& nonHighlightedBackgroundColor)
    : highlighted_(highlightedBackgroundColor)
    , normal_(nonHighlightedBackgroundColor) {
    setBackgroundColor(normal_);
}

void HighlightedLabel::setHighlighted(bool highlighted) {
    ui::Label::setHighlighted(highlighted);
    setBackgroundColor(highlighted ? highlighted_ : normal_);
}

void PaddedLabel::setPadding(const ui::EdgeInsets& padding) {
    padding_ = padding;
    setNeedsDisplay();
}

// A font's line box has space above the capitals and below the baseline, and a non-zero inset is
// reduced by that space so that it counts from the letters. With insets of 10, ascender 15, cap
// height 11 and line height 20, t is 4 and b is 5: the text starts 6 down and the height shrinks
// by 6 + 5 = 11. A zero inset gets no correction.
QRectF PaddedLabel::paddedTextRect(const QRectF& rect) const {
    const ui::Font f = font();
    const double t = padding_.top != 0 ? f.ascender() - f.capHeight() : 0;
    const double b = padding_.bottom != 0 ? f.lineHeight() - f.ascender() : 0;
    return QRectF(rect.x() + padding_.left, rect.y() + (padding_.top - t),
                  rect.width() - (padding_.left + padding_.right),
                  rect.height() - ((padding_.top - t) + (padding_.bottom - b)));
}

QSizeF PaddedLabel::sizeThatFits(const QSizeF& size) const {
    const QSizeF base = DynamicTypeLabel::sizeThatFits(size);
    double width = base.width() + padding_.left + padding_.right;
    double height = base.height() + padding_.top + padding_.bottom;
    // A limit of 0 or less on a side leaves that side unclamped.
    if (size.width() > 0 && width > size.width())
        width = size.width();
    if (size.height() > 0 && height > size.height())
        height = size.height();
    return {width, height};
}

void PaddedLabel::drawRect(QPainter& painter, const QRectF& rect) {
    DynamicTypeLabel::drawRect(painter, paddedTextRect(rect));
}

QRectF ContentModeLabel::contentTextRect(const QRectF& rect) const {
    const double e = sizeThatFits(rect.size()).height();
    switch (contentMode()) {
    case ui::ContentMode::Top:
        return QRectF(rect.x(), 0, rect.width(), e);
    case ui::ContentMode::Bottom:
        // Text 20 high in bounds 50 high, starting at y = 0, is placed at y = 30.
        return QRectF(rect.x(), rect.y() + rect.height() - e, rect.width(), e);
    default:
        return rect;
    }
}

void ContentModeLabel::drawRect(QPainter& painter, const QRectF& rect) {
    DynamicTypeLabel::drawRect(painter, contentTextRect(rect));
}

// ---------------------------------------------------------------------------- attributed strings

namespace AttributedStringUtils {

ui::AttributedString attributedStringWithText(const QString& text, const ui::TextAttributes& attributes) {
    return ui::AttributedString(text, attributes);
}

ui::AttributedString attributedStringWithText(const QString& text, const ui::TextAttributes& attributes,
                                              const ui::Image& image) {
    ui::AttributedString result(text, attributes);
    ui::TextAttributes attachment;
    attachment.attachment = image;
    // U+FFFC is Unicode's object replacement character, the one-character placeholder that carries
    // the attachment. It has its own attributes, so those of the text do not extend to it.
    result.append(QString(QChar(0xFFFC)), attachment);
    return result;
}

std::optional<ui::AttributedString>
attributedStringWithTitleText(const QString& title, const ui::TextAttributes& titleAttributes,
                              const QString& subTitle, const ui::TextAttributes& subTitleAttributes) {
    // The test is for null, not empty: an empty but non-null subtitle still yields the title and
    // its line break.
    if (title.isNull() || subTitle.isNull())
        return std::nullopt;
    ui::AttributedString result(title + u'\n', titleAttributes);
    result.append(subTitle, subTitleAttributes);
    return result;
}

ui::AttributedString privateMessageIconAttributedString() {
    ui::AttributedString result(QStringLiteral(" "));
    ui::TextAttributes attachment;
    attachment.attachment = ui::Image::imageNamed(QStringLiteral("ico_s_private"));
    result.append(QString(QChar(0xFFFC)), attachment);
    return result;
}

// Each call takes a new number, so equal texts keep separate actions. Nothing removes entries from
// the table, so whatever `action` captures stays alive until the process ends. A link already
// present in `attributes` is replaced.
ui::AttributedString attributedStringWithAttributesOnClickActionBlock(const QString& text,
                                                                      const ui::TextAttributes& attributes,
                                                                      std::function<void()> action) {
    static int next = 0;
    const QString link = QStringLiteral("vesquor-action:%1").arg(++next);
    labelActionTable().insert(link, std::move(action));
    ui::TextAttributes withAction = attributes;
    withAction.link = link;
    return ui::AttributedString(text, withAction);
}

bool runActionForLink(const QString& link) {
    const auto found = labelActionTable().constFind(link);
    if (found == labelActionTable().constEnd() || !*found)
        return false;
    // Copied before it runs, because the action may itself build a tappable string, and that
    // insertion can rehash the table and invalidate `found`.
    const auto action = *found;
    action();
    return true;
}

} // namespace AttributedStringUtils

namespace StringUIUtils {

QSizeF sizeForFontAndMaxSize(const QString& text, const ui::Font& font, const QSizeF& maxSize) {
    const QSizeF size = StringUtils::textSizeConstrainedToSize(text, maxSize, ui::LineBreakMode::WordWrap,
                                                               ui::TextAlignment::Natural, font.qfont());
    // QSizeF::isNull() needs both sides to be zero, so a result with only one zero side is
    // returned as measured.
    return size.isNull() ? maxSize : size;
}

// Each replacement is one character for one, so ranges computed on the original text still fit the
// result. Tabs and line breaks are not touched.
QString nonBreakingString(const QString& text) {
    QString out = text;
    out.replace(QChar(0x0020), QChar(0x00A0));
    out.replace(QChar(0x2009), QChar(0x202F));
    out.replace(QChar(0x002D), QChar(0x2011));
    out.replace(QChar(0x2010), QChar(0x2011));
    return out;
}

} // namespace StringUIUtils
