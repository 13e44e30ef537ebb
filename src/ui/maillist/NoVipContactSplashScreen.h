// The VIP view's empty state: laid over the list while the account has no VIP contact, an icon,
// "No VIPs" and a line of text over an "Add a VIP" button (20 points below the text) that starts
// adding a VIP. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

class NoVipContactSplashScreen : public ui::View {
public:
    // The button's action gets the button, for anchoring.
    explicit NoVipContactSplashScreen(std::function<void(ui::View& from)> addVip);

    ui::Label* titleLabel() const { return title_.get(); }
    ui::Label* messageLabel() const { return message_.get(); }
    ui::Button* addButton() const { return add_.get(); }
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> star_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::Label> message_;
    std::shared_ptr<ui::Button> add_;
};
