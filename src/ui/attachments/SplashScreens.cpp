/*
 * Shows a centred icon, title and explanation in place of an empty list. The generic content view
 * builds its three subviews on first use and fills them from the icon and text methods its
 * subclasses override, while the splash screen around it measures the content and centres it. The
 * attachments version picks its texts by a disposition and by the account's mail sync period. That
 * period is read when the disposition is set, and reloadContent() then carries the new texts into
 * the views.
 */
#include "ui/attachments/SplashScreens.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// Negative: the icon begins 20 points above the content view's top edge. layoutSubviews() and
// sizeThatFits() must both count it, or the content would be centred wrongly.
constexpr double kIconTop = -20;
constexpr double kIconToMajor = 16;
constexpr double kMajorToMinor = 20;
constexpr double kSideMargin = 48;

// Rounded up so that a line of, say, 23.4 points gets a frame of 24 and is not cut off.
double lineHeight(const ui::Label& label) {
    return std::ceil(label.font().lineHeight());
}
} // namespace

GenericSplashScreenContentView::GenericSplashScreenContentView(std::function<void()> action)
    : action_(std::move(action)) {}

// Built on first use and not in the constructor, where a subclass's iconImage() could not be
// reached and weak_from_this() would still be empty. The content view must therefore be owned by a
// shared_ptr before the first call, or taps would do nothing.
ui::Button* GenericSplashScreenContentView::iconImageButton() {
    if (!iconImageButton_) {
        iconImageButton_ = ButtonUtils::buttonWithImage(iconImage(), [weak = weak_from_this()] {
            if (const auto self = std::static_pointer_cast<GenericSplashScreenContentView>(weak.lock());
                self && self->action_)
                self->action_();
        });
        // Without an action the icon is only a picture and takes no touches.
        iconImageButton_->setUserInteractionEnabled(static_cast<bool>(action_));
        iconImageButton_->setAccessibilityIdentifier(u"splashIcon"_s);
        addSubview(iconImageButton_);
    }
    return iconImageButton_.get();
}

DynamicTypeLabel* GenericSplashScreenContentView::majorTitle() {
    if (!majorTitle_) {
        majorTitle_ = std::make_shared<DynamicTypeLabel>();
        majorTitle_->setTextAlignment(ui::TextAlignment::Center);
        majorTitle_->setFont(FontUtils::helveticaNeueMediumHeadline3());
        majorTitle_->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline3));
        majorTitle_->setTextColor(ColorUtils::AppTitleColor());
        majorTitle_->setAccessibilityIdentifier(u"splashMajorTitle"_s);
        addSubview(majorTitle_);
    }
    return majorTitle_.get();
}

DynamicTypeLabel* GenericSplashScreenContentView::minorTitle() {
    if (!minorTitle_) {
        minorTitle_ = std::make_shared<DynamicTypeLabel>();
        minorTitle_->setTextAlignment(ui::TextAlignment::Center);
        // Zero means no limit on lines; the text wraps to the width given by the layout.
        minorTitle_->setNumberOfLines(0);
        minorTitle_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        minorTitle_->setFont(FontUtils::helveticaNeueBody());
        minorTitle_->setTypeCategory(QString::fromUtf16(DynamicTypeBody));
        minorTitle_->setTextColor(ColorUtils::AppTitleColor());
        minorTitle_->setAccessibilityIdentifier(u"splashMinorTitle"_s);
        addSubview(minorTitle_);
    }
    return minorTitle_.get();
}

// The getters create any view still missing, so this also serves as the first fill. New text may
// need another height, hence the layout request.
void GenericSplashScreenContentView::reloadContent() {
    iconImageButton()->setImage(iconImage());
    majorTitle()->setText(majorTitleString());
    minorTitle()->setText(minorTitleString());
    setNeedsLayout();
}

// Stacks the parts from the top. With an icon 120 high and a title line of 24, the title starts at
// -20 + 120 + 16 = 116 and the explanation at 116 + 24 + 20 = 160.
void GenericSplashScreenContentView::layoutSubviews() {
    const double width = bounds().width();
    const QSizeF icon = iconImageButton()->currentImage().size();
    iconImageButton()->setFrame(QRectF((width - icon.width()) / 2, kIconTop, icon.width(), icon.height()));
    const double majorTop = kIconTop + icon.height() + kIconToMajor;
    majorTitle()->setFrame(QRectF(0, majorTop, width, lineHeight(*majorTitle())));
    const double minorTop = majorTop + lineHeight(*majorTitle()) + kMajorToMinor;
    minorTitle()->setFrame(QRectF(0, minorTop, width, minorTitle()->sizeThatFits(QSizeF(width, 0)).height()));
}

// Must add up the same parts as layoutSubviews(): with the icon and title above and an explanation
// of 60, 120 - 20 + 16 + 24 + 20 + 60 = 220. A width of zero or less counts as unbounded and comes
// back as the largest double, so callers then use only the height.
QSizeF GenericSplashScreenContentView::sizeThatFits(const QSizeF& size) const {
    // The getters may create and add subviews, so measuring is const only on the surface.
    auto& self = const_cast<GenericSplashScreenContentView&>(*this);
    const double unbounded = std::numeric_limits<double>::max();
    const double width = size.width() > 0 ? size.width() : unbounded;
    const double iconHeight = self.iconImageButton()->currentImage().size().height();
    const QSizeF minor = self.minorTitle()->sizeThatFits(
        QSizeF(size.width() > 0 ? size.width() : 0, size.height() > 0 ? size.height() : 0));
    return QSizeF(width, iconHeight + kIconTop + kIconToMajor + lineHeight(*self.majorTitle()) +
                             kMajorToMinor + minor.height());
}

void GenericSplashScreenContentView::scaleDynamicType() {
    majorTitle()->scaleDynamicType();
    minorTitle()->scaleDynamicType();
    setNeedsLayout();
}

GenericSplashScreen::GenericSplashScreen(std::shared_ptr<GenericSplashScreenContentView> contentView)
    : contentView_(std::move(contentView)) {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    // Uses the member, because the constructor's argument was moved from and is empty by now.
    addSubview(contentView_);
}

// In 375 by 667 the content gets 375 - 96 = 279 points of width; at a height of 220 its top is
// 223.5, rounded to 224. The lower bound keeps the width from going negative in views narrower
// than 96.
void GenericSplashScreen::layoutSubviews() {
    const QRectF b = bounds();
    const double width = std::max(0.0, b.width() - 2 * kSideMargin);
    const double height = contentView_->sizeThatFits(QSizeF(width, b.height())).height();
    contentView_->setFrame(QRectF(kSideMargin, std::round((b.height() - height) / 2), width, height));
}

// Scaled fonts change the content's height, so this view has to centre it again too.
void GenericSplashScreen::scaleDynamicType() {
    contentView_->scaleDynamicType();
    setNeedsLayout();
}

// ---- No attachments ----

NoAttachmentsContentView::NoAttachmentsContentView(SyncPeriod syncPeriod)
    : syncPeriod_(std::move(syncPeriod)) {}

// The words complete the phrase "within the last" in minorTitleString(). An unlisted period gives
// an empty string, which makes that method use the text without a period.
QString NoAttachmentsContentView::syncMailPeriodText(int period) {
    switch (period) {
    case 1:
        return fnd::localized(u"day"_s);
    case 2:
        return fnd::localized(u"3 days"_s);
    case 3:
        return fnd::localized(u"week"_s);
    case 4:
        return fnd::localized(u"2 weeks"_s);
    case 5:
        return fnd::localized(u"month"_s);
    default:
        return {};
    }
}

// Looks up the context and the account at every call, not when the function is made, so a later
// login is picked up. A missing context or account gives an empty period.
NoAttachmentsContentView::SyncPeriod
NoAttachmentsContentView::storeSyncPeriod(std::function<store::ManagedObjectContextPtr()> mainContext) {
    return [mainContext = std::move(mainContext)] {
        const auto context = mainContext ? mainContext() : nullptr;
        const auto account =
            context ? TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context) : nullptr;
        return account ? account->emailSyncFilter() : QString();
    };
}

// Both members are set before reloadContent(), whose text methods read them. A sync period changed
// in the settings shows up only at the next call.
void NoAttachmentsContentView::setViewDisposition(unsigned disposition) {
    disposition_ = disposition;
    syncFilter_ = syncPeriod_ ? syncPeriod_() : QString();
    reloadContent();
}

QString NoAttachmentsContentView::majorTitleString() const {
    return disposition_ == NoAttachmentsOfflineFiles ? fnd::localized(u"No Offline Files"_s)
                                                     : fnd::localized(u"No Recent Files"_s);
}

// For recent files the period arrives as text: "3" gives "week", whereas empty or non-numeric text
// fails the conversion and a number without a word yields nothing; both fall back to the general
// sentence.
QString NoAttachmentsContentView::minorTitleString() const {
    if (disposition_ == NoAttachmentsOfflineFiles)
        return fnd::localized(u"Save attachments on your device so you can access them offline."_s);
    bool known = false;
    const int period = syncFilter_.toInt(&known);
    // No limit, and a period without a word, give the text without a period.
    const QString word = known ? syncMailPeriodText(period) : QString();
    if (word.isEmpty())
        return fnd::localized(
            u"You haven\u2019t sent or received any attachments. Search for the files you\u2019re "
            "looking for or increase the sync mail period in Settings."_s);
    // The sentence is translated first and the word put in afterwards, so a translation has to
    // keep the %@ placeholder.
    return fnd::format(
        fnd::localized(u"You haven\u2019t sent or received any attachments within the last %@. Search "
                       "for the files you\u2019re looking for or increase the sync mail period in "
                       "Settings."_s),
        word);
}

ui::Image NoAttachmentsContentView::iconImage() const {
    return ui::Image::imageNamed(disposition_ == NoAttachmentsOfflineFiles ? u"noofflinefile"_s
                                                                           : u"noattachment"_s);
}

NoAttachmentsSplashScreen::NoAttachmentsSplashScreen(NoAttachmentsContentView::SyncPeriod syncPeriod)
    : GenericSplashScreen(std::make_shared<NoAttachmentsContentView>(std::move(syncPeriod))) {
    setAccessibilityIdentifier(u"noAttachmentsSplashScreen"_s);
    // Runs after make_shared has finished, so the content view is fully built and owned when its
    // subviews are created. The sync period function is therefore already called during this
    // construction.
    noAttachmentsContentView()->setViewDisposition(NoAttachmentsRecentFiles);
}

// The cast holds because the constructor always passes a NoAttachmentsContentView to the base
// class.
NoAttachmentsContentView* NoAttachmentsSplashScreen::noAttachmentsContentView() const {
    return static_cast<NoAttachmentsContentView*>(contentView());
}

void NoAttachmentsSplashScreen::setViewDisposition(unsigned disposition) {
    noAttachmentsContentView()->setViewDisposition(disposition);
    // The content view asks for layout only for itself; the new text may change its height, so it
    // must also be centred again here.
    setNeedsLayout();
}
