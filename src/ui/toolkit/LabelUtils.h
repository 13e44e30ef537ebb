// Making and measuring text: label factories and operations on the platform label, four label
// classes (background by highlighted state, padded text, text at the top or bottom), attributed
// string builders, and measuring a string in a font or making it unbreakable. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <functional>
#include <memory>
#include <optional>

namespace LabelUtils {

// Factories: the label class made is the template argument (a subclass gets an instance of itself).
template <class L = ui::Label>
std::shared_ptr<L> labelWithFont(const ui::Font& font, const QColor& textColor) {
    auto label = std::make_shared<L>();
    label->setFont(font);
    label->setTextColor(textColor);
    label->setBackgroundColor(Qt::transparent);
    return label;
}
template <class L = ui::Label>
std::shared_ptr<L> labelWithText(const QString& text, const ui::Font& font, const QColor& textColor) {
    auto label = labelWithFont<L>(font, textColor);
    label->setText(text);
    return label;
}
// Also the highlighted text colour, user interaction on, and a tap recogniser running `tapAction`.
std::shared_ptr<ui::Label> labelWithTextAndTapAction(const QString& text, const ui::Font& font,
                                                     const QColor& textColor,
                                                     const QColor& highlightedTextColor,
                                                     std::function<void()> tapAction);

// The size of the label's text in its font, line-break mode and alignment within `size` (zero for
// empty text).
QSizeF textSizeConstrainedToSize(const ui::Label& label, const QSizeF& size);
double heightForWidth(const ui::Label& label, double width);
// Sets text, font and colour and turns on shrinking the font to fit the width.
void setTextFontTextColor(ui::Label& label, const QString& text, const ui::Font& font, const QColor& color);
void setTextFontTextColorTextAlignment(ui::Label& label, const QString& text, const ui::Font& font,
                                       const QColor& color, ui::TextAlignment alignment);
// Sizes to fit; when wider than the preferred maximum width, takes that width and one more line.
void sizeToFitUsingPreferredMaxLayoutWidth(ui::Label& label);
void setHighlightedBackgroundColor(ui::Label& label, bool highlighted, const QColor& color);
// The font's line height minus its cap height.
double lineHeightSpacer(const ui::Label& label);
// A pill for count badges: width w + (h - w / n) for a text of n characters (an empty text only
// rounds the corners), corner radius h / 2.
void roundOutLabel(ui::Label& label);
void roundOutLabelWithText(ui::Label& label, const QString& text);

} // namespace LabelUtils

// Shows the highlighted background while highlighted, when one is set; otherwise the background its
// owner set last.
class HighlightLabel : public DynamicTypeLabel {
public:
    using DynamicTypeLabel::DynamicTypeLabel;
    QColor highlightedBackgroundColor() const { return highlighted_; }
    void setHighlightedBackgroundColor(const QColor& color) { highlighted_ = color; }
    QColor originalBackgroundColor() const { return original_; }
    void setBackgroundColor(const QColor& color) override;
    void setHighlighted(bool highlighted) override;

private:
    QColor highlighted_;
    QColor original_;
};

// Its background is the colour of its highlighted state.
class HighlightedLabel : public ui::Label {
public:
    HighlightedLabel(const QColor& highlightedBackgroundColor, const QColor& nonHighlightedBackgroundColor);
    QColor highlightedBackgroundColor() const { return highlighted_; }
    QColor nonHighlightedBackgroundColor() const { return normal_; }
    void setHighlighted(bool highlighted) override;

private:
    QColor highlighted_;
    QColor normal_;
};

// Text drawn with insets: the top inset from the cap height, the bottom inset from the baseline.
class PaddedLabel : public DynamicTypeLabel {
public:
    using DynamicTypeLabel::DynamicTypeLabel;
    ui::EdgeInsets padding() const { return padding_; }
    void setPadding(const ui::EdgeInsets& padding);
    // The rectangle the text is drawn in, for bounds `rect`.
    QRectF paddedTextRect(const QRectF& rect) const;
    QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    ui::EdgeInsets padding_;
};

// Draws its text at the top (content mode Top) or bottom (Bottom) of its bounds.
class ContentModeLabel : public DynamicTypeLabel {
public:
    using DynamicTypeLabel::DynamicTypeLabel;
    QRectF contentTextRect(const QRectF& rect) const;
    void drawRect(QPainter& painter, const QRectF& rect) override;
};

namespace AttributedStringUtils {
// The text (empty for none) with the attributes over its whole length.
ui::AttributedString attributedStringWithText(const QString& text, const ui::TextAttributes& attributes);
// The same followed by an attachment showing the image.
ui::AttributedString attributedStringWithText(const QString& text, const ui::TextAttributes& attributes,
                                              const ui::Image& image);
// "title\nsubtitle" in the two attribute sets; nothing unless both texts are given.
std::optional<ui::AttributedString>
attributedStringWithTitleText(const QString& title, const ui::TextAttributes& titleAttributes,
                              const QString& subTitle, const ui::TextAttributes& subTitleAttributes);
// A space followed by the "ico_s_private" image.
ui::AttributedString privateMessageIconAttributedString();
// The text with the attributes and a tap action. The action is kept in a process-wide table under
// the returned string's link attribute ("vesquor-action:<n>"), from where runActionForLink finds it.
ui::AttributedString attributedStringWithAttributesOnClickActionBlock(const QString& text,
                                                                      const ui::TextAttributes& attributes,
                                                                      std::function<void()> action);
// Runs the action of such a link; false for any other link.
bool runActionForLink(const QString& link);
} // namespace AttributedStringUtils

namespace StringUIUtils {
// The size of the string in the font within `maxSize`; the maximum size when that measures zero.
QSizeF sizeForFontAndMaxSize(const QString& text, const ui::Font& font, const QSizeF& maxSize);
// Spaces, thin spaces and hyphens replaced by their no-break forms (same length).
QString nonBreakingString(const QString& text);
} // namespace StringUIUtils
