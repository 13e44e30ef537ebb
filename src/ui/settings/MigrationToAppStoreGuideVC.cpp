/*
 * Builds a plain page of three wrapping labels over a Close button and lays them out by hand in
 * one centred column. viewDidLoad creates the views and then asks the status source for the first
 * time; later calls to detectMigrationStatusAndUpdateView go the same way, storing the answer,
 * setting the label text and requesting a layout pass. The layout measures each label afresh, so a
 * longer status line pushes the button down.
 */
#include "ui/settings/MigrationToAppStoreGuideVC.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double kGuideMargin = 24;
constexpr double kGuideMaxWidth = 560;
constexpr double kGuideSpacing = 16;
constexpr double kGuideCloseHeight = 44;

// Zero lines means no line limit: the text wraps to the width it is given, which the height
// measurement in viewWillLayoutSubviews relies on.
std::shared_ptr<ui::Label> makeGuideLabel(const ui::Font& font, const QColor& color,
                                          const QString& identifier) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setTextAlignment(ui::TextAlignment::Natural);
    label->setAccessibilityIdentifier(identifier);
    return label;
}

} // namespace

MigrationToAppStoreGuideVC::MigrationToAppStoreGuideVC(std::function<void()> closeButtonActionBlock,
                                                       MigrationStatusSource statusSource)
    : closeButtonActionBlock_(std::move(closeButtonActionBlock))
    , statusSource_(std::move(statusSource)) {}

MigrationToAppStoreGuideVC::~MigrationToAppStoreGuideVC() = default;

QString MigrationToAppStoreGuideVC::statusText(const MigrationStatus& status) {
    if (status.gracePeriodOver)
        return fnd::localized(u"The time to move has ended. Please install Teku Mail from the store now."_s);
    // timeLeft must already be readable text, since it goes into the sentence unchanged: "2 days"
    // gives "You can keep using this version for 2 days."
    return fnd::format(fnd::localized(u"You can keep using this version for %@."_s), status.timeLeft);
}

void MigrationToAppStoreGuideVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::white);
    titleLabel_ = makeGuideLabel(FontUtils::helveticaNeueHeadline(), ColorUtils::appPrimaryBlackColor(),
                                 u"MigrationGuideTitle"_s);
    titleLabel_->setText(fnd::localized(u"Teku Mail is moving to the store"_s));
    messageLabel_ = makeGuideLabel(FontUtils::helveticaNeueBody(), ColorUtils::appPrimaryBlackColor(),
                                   u"MigrationGuideMessage"_s);
    messageLabel_->setText(fnd::localized(
        u"This version of Teku Mail will stop working. Install Teku Mail from your software store "
        u"and sign in there with your work account; your mail, calendar and contacts come back "
        u"from the server."_s));
    statusLabel_ = makeGuideLabel(FontUtils::helveticaNeueSubHeadline(), ColorUtils::appSecondaryTextColor(),
                                  u"MigrationGuideStatus"_s);
    closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    closeButton_->setTitle(fnd::localized(u"Close"_s));
    closeButton_->setAccessibilityIdentifier(u"MigrationGuideClose"_s);
    // The controller owns the button and the button owns this action, so a strong capture would
    // keep both alive for good.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    closeButton_->addAction(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        // The locked pointer keeps the guide alive while the block runs, even if the block drops
        // the last other reference to it.
        const auto self = std::static_pointer_cast<MigrationToAppStoreGuideVC>(weak.lock());
        if (self && self->closeButtonActionBlock_)
            self->closeButtonActionBlock_();
    });
    for (const auto& subview : std::initializer_list<std::shared_ptr<ui::View>>{titleLabel_, messageLabel_,
                                                                                statusLabel_, closeButton_})
        view()->addSubview(subview);
    // Must come last: it writes to statusLabel_, which exists only from here on.
    detectMigrationStatusAndUpdateView();
}

void MigrationToAppStoreGuideVC::detectMigrationStatusAndUpdateView() {
    status_ = statusSource_ ? statusSource_() : MigrationStatus();
    // Before the view is loaded there are no labels to fill; the answer is still kept for
    // migrationStatus().
    if (!isViewLoaded())
        return;
    statusLabel_->setText(statusText(status_));
    view()->setNeedsLayout();
}

void MigrationToAppStoreGuideVC::viewWillLayoutSubviews() {
    const QRectF bounds = view()->bounds();
    // The column is the view less both margins, at most 560 wide and never negative. A view 800
    // wide gives 560 at x = 120; one 375 wide gives 327 at x = 24.
    const double width = std::min(kGuideMaxWidth, std::max(0.0, bounds.width() - 2 * kGuideMargin));
    const double x = (bounds.width() - width) / 2;
    double y = kGuideMargin * 3;
    for (ui::Label* label : {titleLabel_.get(), messageLabel_.get(), statusLabel_.get()}) {
        const double height = label->sizeThatFits(QSizeF(width, 0)).height();
        label->setFrame(QRectF(x, y, width, height));
        y += height + kGuideSpacing;
    }
    const double closeWidth = std::min(width, 200.0);
    // y already includes the gap after the status label, so the button starts 32 below that text.
    closeButton_->setFrame(
        QRectF((bounds.width() - closeWidth) / 2, y + kGuideSpacing, closeWidth, kGuideCloseHeight));
}
