/*
 * Lays out a prompt, a line with file count and size, and a compose button in one column. The
 * owner asks systemLayoutSizeFittingSize() for the height to reserve, and layoutSubviews() then
 * places the parts. Both use the same gaps and promptHeightForWidth(), so the reserved height fits
 * the layout. The compose callback sits in a shared holder and can be replaced after the button is
 * made.
 */
#include "ui/maillist/SelectMessageForReplyView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "ui/maillist/MailListRules.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Used for both measuring and placing; a gap added in only one of the two would cut off the button
// or leave a strip below it.
constexpr double kPromptTop = 8;
constexpr double kLabelGap = 9;
constexpr double kButtonGap = 8;
} // namespace

SelectMessageForReplyView::SelectMessageForReplyView() {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    // Read once: scaleDynamicType() changes the fonts but leaves this height alone.
    heightForViews_ = FontDynamicType::defaultScaledRowHeight();
    prompt_ = std::make_shared<DynamicTypeLabel>();
    prompt_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    prompt_->setFont(FontUtils::helveticaNeueCaption1());
    prompt_->setTextColor(ColorUtils::openInTextLabelTextColor());
    prompt_->setTextAlignment(ui::TextAlignment::Center);
    prompt_->setText(fnd::localized(u"Select a message for this attachment"_s));
    prompt_->setAccessibilityIdentifier(u"selectMessagePrompt"_s);
    // The prompt wraps rather than being cut at large text sizes.
    prompt_->setNumberOfLines(0);
    prompt_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    attachment_ = std::make_shared<DynamicTypeLabel>();
    attachment_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    attachment_->setFont(FontUtils::helveticaNeueCaption1());
    attachment_->setTextColor(ColorUtils::AppDisabledActionColor());
    attachment_->setTextAlignment(ui::TextAlignment::Center);
    attachment_->setAccessibilityIdentifier(u"selectMessageAttachments"_s);
    // Captures the holder, not the function in it, which is still empty now. The function is
    // looked up at each tap, and the view itself is not captured.
    button_ = ButtonUtils::newMessageButtonWithTarget<DynamicTypeButton>([compose = compose_] {
        if (*compose)
            (*compose)();
    });
    button_->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline3));
    button_->setTitle(fnd::localized(u"New Message"_s));
    button_->setTitleColor(ColorUtils::AppPrimaryActionColor());
    button_->setFont(FontUtils::helveticaNeueHeadline3());
    button_->setAccessibilityIdentifier(u"selectMessageNewMessageButton"_s);
    SeparatorLineView::addSeparatorToTopAndBottomOfView(*button_);
    addSubview(prompt_);
    addSubview(attachment_);
    addSubview(button_);
}

// Changes the content of the holder. Putting a new holder in compose_ would leave the button with
// the old one.
void SelectMessageForReplyView::setComposeButtonAction(std::function<void()> action) {
    *compose_ = std::move(action);
}

void SelectMessageForReplyView::configureWithAttachmentCount(qsizetype count, qint64 totalBytes) {
    // Only a count of exactly 1 takes the singular texts; 0 reads as plural.
    prompt_->setText(fnd::localized(count == 1 ? u"Select a message for this attachment"_s
                                               : u"Select a message for these attachments"_s));
    const QString files =
        count == 1 ? fnd::localized(u"1 file"_s) : fnd::format(fnd::localized(u"%ld files"_s), qint64(count));
    // The digits are converted after joining, so that the count and the size use the same
    // numerals.
    attachment_->setText(MailListRules::localeDigits(
        fnd::format(u"%@, %@", files, fnd::ByteCountFormatter::stringFromByteCount(totalBytes))));
    setNeedsLayout();
}

double SelectMessageForReplyView::promptHeightForWidth(double width) const {
    // Never less than one line, and rounded up to a whole point: a wrapped height of 28.6 gives
    // 29. A negative width is treated as 0.
    return std::ceil(std::max(prompt_->font().lineHeight(),
                              prompt_->sizeThatFits(QSizeF(std::max(0.0, width), 0)).height()));
}

QSizeF SelectMessageForReplyView::systemLayoutSizeFittingSize(const QSizeF& size) const {
    // The width comes back unchanged and the height passed in is ignored. With a prompt of 15, a
    // count line of 14.3 and a row of 44, the sum with the gaps is 98.3, so the height is 99.
    return QSizeF(size.width(),
                  std::ceil(promptHeightForWidth(size.width()) + attachment_->font().lineHeight() +
                            heightForViews_ + kPromptTop + kLabelGap + kButtonGap));
}

void SelectMessageForReplyView::scaleDynamicType() {
    prompt_->scaleDynamicType();
    attachment_->scaleDynamicType();
    button_->scaleDynamicType();
    setNeedsLayout();
}

void SelectMessageForReplyView::layoutSubviews() {
    const double width = bounds().width();
    prompt_->setFrame(QRectF(0, kPromptTop, width, promptHeightForWidth(width)).toAlignedRect());
    attachment_->setFrame(
        QRectF(0, prompt_->frame().bottom() + kLabelGap, width, std::ceil(attachment_->font().lineHeight()))
            .toAlignedRect());
    button_->setFrame(
        QRectF(0, attachment_->frame().bottom() + kButtonGap, width, heightForViews_).toAlignedRect());
}
