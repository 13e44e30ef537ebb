#include "ui/maillist/SelectMessageForReplyView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/WeakAction.h"
#include "ui/maillist/MailListRules.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr double kMargin = 15;
constexpr double kSpacing = 25.0 / 3;
constexpr double kButtonHeight = 44;
} // namespace

SelectMessageForReplyView::SelectMessageForReplyView() {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    prompt_ = std::make_shared<DynamicTypeLabel>();
    prompt_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    prompt_->setFont(FontUtils::helveticaNeueBody());
    prompt_->setTextColor(ColorUtils::appPrimaryBlackColor());
    prompt_->setAccessibilityIdentifier(u"selectMessagePrompt"_s);
    // The prompt wraps rather than being cut at large text sizes.
    prompt_->setNumberOfLines(0);
    prompt_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    attachment_ = std::make_shared<DynamicTypeLabel>();
    attachment_->setTypeCategory(QString::fromUtf16(DynamicTypeCaption1));
    attachment_->setFont(FontUtils::helveticaNeueCaption1());
    attachment_->setTextColor(ColorUtils::messagePreviewColor());
    attachment_->setAccessibilityIdentifier(u"selectMessageAttachments"_s);
    button_ = std::make_shared<DynamicTypeButton>(ui::ButtonType::System);
    button_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
    button_->setTitle(fnd::localized(u"New Message"_s));
    button_->setTitleColor(ColorUtils::AppPrimaryActionColor());
    button_->setFont(FontUtils::helveticaNeueBody());
    button_->setAccessibilityIdentifier(u"selectMessageNewMessageButton"_s);
    addSubview(prompt_);
    addSubview(attachment_);
    addSubview(button_);
}

void SelectMessageForReplyView::setComposeButtonAction(std::function<void()> action) {
    compose_ = std::move(action);
    // Wired here, not in the constructor: the view's weak self exists only once it is owned.
    if (composeWired_)
        return;
    composeWired_ = true;
    button_->addAction(ui::ControlEventTouchUpInside,
                       ui::weakAction(this, [](SelectMessageForReplyView& self) {
                           if (self.compose_)
                               self.compose_();
                       }));
}

void SelectMessageForReplyView::configureWithAttachmentCount(qsizetype count, qint64 totalBytes) {
    prompt_->setText(fnd::localized(count == 1 ? u"Select a message for this attachment"_s
                                               : u"Select a message for these attachments"_s));
    const QString files =
        count == 1 ? fnd::localized(u"1 file"_s) : fnd::format(fnd::localized(u"%ld files"_s), qint64(count));
    attachment_->setText(MailListRules::localeDigits(
        fnd::format(u"%@, %@", files, fnd::ByteCountFormatter::stringFromByteCount(totalBytes))));
    setNeedsLayout();
}

double SelectMessageForReplyView::promptHeightForWidth(double width) const {
    return std::ceil(std::max(prompt_->font().lineHeight(),
                              prompt_->sizeThatFits(QSizeF(std::max(0.0, width - 2 * kMargin), 0)).height()));
}

QSizeF SelectMessageForReplyView::systemLayoutSizeFittingSize(const QSizeF& size) const {
    return QSizeF(size.width(), std::ceil(promptHeightForWidth(size.width()) +
                                          attachment_->font().lineHeight() + kButtonHeight + 3 * kSpacing));
}

void SelectMessageForReplyView::scaleDynamicType() {
    prompt_->scaleDynamicType();
    attachment_->scaleDynamicType();
    button_->scaleDynamicType();
    setNeedsLayout();
}

void SelectMessageForReplyView::layoutSubviews() {
    const double width = bounds().width() - 2 * kMargin;
    double y = kSpacing;
    prompt_->setFrame(QRectF(kMargin, y, width, promptHeightForWidth(bounds().width())));
    y = prompt_->frame().bottom() + kSpacing;
    attachment_->setFrame(QRectF(kMargin, y, width, std::ceil(attachment_->font().lineHeight())));
    y = attachment_->frame().bottom() + kSpacing;
    button_->sizeToFit();
    button_->setFrame(QRectF(kMargin, y, std::max(button_->frame().width(), 44.0), kButtonHeight));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view :
             std::initializer_list<ui::View*>{prompt_.get(), attachment_.get(), button_.get()})
            ViewRTLSupport::makeRTL(*view);
}
