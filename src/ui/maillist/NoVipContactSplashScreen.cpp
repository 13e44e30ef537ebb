/*
 * Shows a centred column of icon, title, message and button in place of an empty VIP list. The
 * constructor sets texts and colours and ends in scaleDynamicType(), which sets the fonts and asks
 * for layout. layoutSubviews() then measures the labels in those fonts and stacks the four views.
 */
#include "ui/maillist/NoVipContactSplashScreen.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"

NoVipContactSplashScreen::NoVipContactSplashScreen(std::function<void(ui::View& from)> addVip)
    : ui::View(QRectF(0, 0, 320, 480))
    , star_(std::make_shared<ui::ImageView>(ui::Image::imageNamed(QStringLiteral("novip"))))
    , title_(std::make_shared<ui::Label>())
    , message_(std::make_shared<ui::Label>())
    , add_(std::make_shared<ui::Button>(ui::ButtonType::System)) {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    setAccessibilityIdentifier(QStringLiteral("noVipContactSplashScreen"));
    title_->setText(fnd::localized(u"No VIPs"));
    title_->setTextColor(ColorUtils::AppTitleColor());
    title_->setTextAlignment(ui::TextAlignment::Center);
    message_->setText(fnd::localized(u"Quickly access mail from your most important contacts."));
    message_->setTextColor(ColorUtils::appPrimaryBlackColor());
    message_->setTextAlignment(ui::TextAlignment::Center);
    // Zero means no limit on lines, so the message wraps and takes the height measured in
    // layoutSubviews().
    message_->setNumberOfLines(0);
    add_->setTitle(fnd::localized(u"Add a VIP"));
    add_->setTitleColor(ColorUtils::AppPrimaryActionColor());
    add_->setAccessibilityIdentifier(QStringLiteral("addVipButton"));
    // The action owns the callback; with an empty one a tap does nothing.
    add_->addAction(ui::ControlEventTouchUpInside, [addVip = std::move(addVip)](ui::Control& button) {
        if (addVip)
            addVip(button);
    });
    // The explicit conversions give the list a single element type, which the braces need.
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(star_), std::shared_ptr<ui::View>(title_),
          std::shared_ptr<ui::View>(message_), std::shared_ptr<ui::View>(add_)})
        addSubview(view);
    scaleDynamicType();
}

void NoVipContactSplashScreen::scaleDynamicType() {
    title_->setFont(FontUtils::helveticaNeueLightHeadline());
    message_->setFont(FontUtils::helveticaNeueBody());
    add_->titleLabel()->setFont(FontUtils::helveticaNeueMediumBody());
    setNeedsLayout();
}

void NoVipContactSplashScreen::layoutSubviews() {
    const double width = bounds().width();
    const double margin = 24;
    const double textWidth = std::max(0.0, width - 2 * margin);
    // The huge height stands for no limit, so only the width makes the text wrap.
    const QSizeF titleSize = title_->sizeThatFits(QSizeF(textWidth, 1e6));
    const QSizeF messageSize = message_->sizeThatFits(QSizeF(textWidth, 1e6));
    add_->sizeToFit();
    const double starSide = 48;
    const double total =
        starSide + 16 + titleSize.height() + 8 + messageSize.height() + 20 + add_->frame().height();
    // Centres the column but keeps it at least the margin from the top. With a title of 34, a
    // message of 40 and a button of 44, the total is 210; in a view 480 high the icon starts at
    // 135. In a view 200 high it starts at 24 and the column runs past the bottom.
    double y = std::max(margin, (bounds().height() - total) / 2);
    star_->setFrame(QRectF((width - starSide) / 2, y, starSide, starSide));
    y += starSide + 16;
    title_->setFrame(QRectF(margin, y, textWidth, titleSize.height()));
    y += titleSize.height() + 8;
    message_->setFrame(QRectF(margin, y, textWidth, messageSize.height()));
    y += messageSize.height() + 20;
    // Keeps the button at least 44 points each way, so a short title still leaves a large enough
    // target.
    const double buttonWidth = std::max(add_->frame().width(), 44.0);
    add_->setFrame(QRectF((width - buttonWidth) / 2, y, buttonWidth, std::max(add_->frame().height(), 44.0)));
}
