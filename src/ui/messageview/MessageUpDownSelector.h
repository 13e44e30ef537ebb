// The previous and next arrows of the message screen's navigation bar and what connects them to
// the list that opened the message.
//
// UpDownControl: the up button at (0, 0) and the down button at (44, 0), each 44 x 44 points
// (88 x 44 in all), telling its delegate of each press.
//
// MessageUpDownSelectorController: made by the message screen for the list position it is given
// (MessageListPosition, the mail list's selected row). It puts the control as the right bar item of
// the screen's navigation item, keeps the buttons' enabled states to the position (up above the
// first row, down above the last row of its section; no stepping across sections), and on a press
// moves the list's selection to the neighbouring row, gives the screen that row's message and sets
// the screen's title to the position's "n of m". Without a selected row a press changes nothing.
// Position and screen are held weakly (the list owns its position). Main thread only.
#pragma once

#include "platform/ui/View.h"
#include "ui/maillist/MailListScreens.h"

#include <memory>

namespace ui {
class Button;
}
class MessageViewController;
class UpDownControl;

class UpDownDelegate {
public:
    virtual ~UpDownDelegate() = default;
    virtual void upPressed(UpDownControl& control) = 0;
    virtual void downPressed(UpDownControl& control) = 0;
};

class UpDownControl : public ui::View {
public:
    explicit UpDownControl(const QRectF& frame = {});

    ui::Button* upButton() const { return upButton_.get(); }
    ui::Button* downButton() const { return downButton_.get(); }
    void setDelegate(std::weak_ptr<UpDownDelegate> delegate) { delegate_ = std::move(delegate); }
    void setUpButtonEnabled(bool enabled);
    void setDownButtonEnabled(bool enabled);
    void upButtonPressed();
    void downButtonPressed();

    void layoutSubviews() override;
    QSizeF sizeThatFits(const QSizeF& size) const override;

private:
    std::shared_ptr<ui::Button> upButton_;
    std::shared_ptr<ui::Button> downButton_;
    std::weak_ptr<UpDownDelegate> delegate_;
};

class MessageUpDownSelectorController : public UpDownDelegate,
                                        public std::enable_shared_from_this<MessageUpDownSelectorController> {
public:
    MessageUpDownSelectorController() = default;

    // Made on first use: a control with this object as delegate, sized to fit.
    const std::shared_ptr<UpDownControl>& upDownControl();
    // Keeps the list's position and sets the buttons for its selected row.
    void setListPosition(std::weak_ptr<MessageListPosition> position);
    // Takes the control off the previous screen's bar, puts it as the new screen's right bar item.
    void setMessageViewController(const std::shared_ptr<MessageViewController>& screen);
    void upDateButtonEnabled();
    void upPressed(UpDownControl& control) override;
    void downPressed(UpDownControl& control) override;
    // The screen's title for the position's selected row.
    void updateMessageTitle();

private:
    void step(bool down);

    std::shared_ptr<UpDownControl> upDownControl_;
    std::weak_ptr<MessageListPosition> position_;
    std::weak_ptr<MessageViewController> screen_;
};
