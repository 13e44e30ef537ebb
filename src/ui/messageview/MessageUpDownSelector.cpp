/*
 * Carries a press on an arrow through the control's delegate into step, which moves the list's
 * selection, refreshes the buttons, gives the screen the new message and then its title. A press
 * is dropped when the control, the controller or the list position has gone; when only the screen
 * has gone, the list still moves. The controller must be owned by a shared_ptr before the control
 * is first asked for, because weak_from_this would otherwise give an empty delegate.
 */
#include "ui/messageview/MessageUpDownSelector.h"

#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/ButtonUtils.h"

#include <QtCore/QPointer>

UpDownControl::UpDownControl(const QRectF& frame)
    : ui::View(frame) {
    // The buttons may outlive the control (a view detaches its subviews when it goes).
    QPointer<UpDownControl> self(this);
    upButton_ = ButtonUtils::largeUpArrowButtonWithTarget([self] {
        if (self)
            self->upButtonPressed();
    });
    downButton_ = ButtonUtils::largeDownArrowButtonWithTarget([self] {
        if (self)
            self->downButtonPressed();
    });
    upButton_->setObjectName(QStringLiteral("kMessageUpButtonIdentifier"));
    downButton_->setObjectName(QStringLiteral("kMessageDownButtonIdentifier"));
    addSubview(upButton_);
    addSubview(downButton_);
}

void UpDownControl::layoutSubviews() {
    upButton_->setFrame(QRectF(0, 0, 44, 44));
    downButton_->setFrame(QRectF(44, 0, 44, 44));
}

QSizeF UpDownControl::sizeThatFits(const QSizeF&) const {
    return QSizeF(88, 44);
}

void UpDownControl::setUpButtonEnabled(bool enabled) {
    upButton_->setEnabled(enabled);
}

void UpDownControl::setDownButtonEnabled(bool enabled) {
    downButton_->setEnabled(enabled);
}

void UpDownControl::upButtonPressed() {
    if (auto delegate = delegate_.lock())
        delegate->upPressed(*this);
}

void UpDownControl::downButtonPressed() {
    if (auto delegate = delegate_.lock())
        delegate->downPressed(*this);
}

const std::shared_ptr<UpDownControl>& MessageUpDownSelectorController::upDownControl() {
    if (!upDownControl_) {
        upDownControl_ = std::make_shared<UpDownControl>();
        // Weak, since the controller owns the control: a strong delegate would make a cycle that
        // keeps both alive.
        upDownControl_->setDelegate(weak_from_this());
        upDownControl_->sizeToFit();
    }
    return upDownControl_;
}

void MessageUpDownSelectorController::setListPosition(std::weak_ptr<MessageListPosition> position) {
    position_ = std::move(position);
    upDateButtonEnabled();
}

void MessageUpDownSelectorController::setMessageViewController(
    const std::shared_ptr<MessageViewController>& screen) {
    // Only a different screen loses its bar item; giving the same screen again does not clear it
    // first.
    if (const auto previous = screen_.lock(); previous && previous != screen)
        previous->navigationItem().setRightBarButtonItem(nullptr);
    screen_ = screen;
    upDownControl()->setDelegate(weak_from_this());
    if (screen)
        screen->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(upDownControl()));
}

void MessageUpDownSelectorController::upDateButtonEnabled() {
    const auto position = position_.lock();
    // Without a selected row the buttons keep the states they had; they are not disabled here.
    if (!position || !position->currentIndex())
        return;
    upDownControl()->setUpButtonEnabled(position->hasPrevious());
    upDownControl()->setDownButtonEnabled(position->hasNext());
}

void MessageUpDownSelectorController::upPressed(UpDownControl&) {
    step(false);
}

void MessageUpDownSelectorController::downPressed(UpDownControl&) {
    step(true);
}

void MessageUpDownSelectorController::step(bool down) {
    const auto position = position_.lock();
    if (!position)
        return;
    const auto message = down ? position->selectNext() : position->selectPrevious();
    // A null message ends the step before the buttons, the screen or the title are touched.
    if (!message)
        return;
    // Runs after the selection has moved, so the states are those of the new row: in a section of
    // three rows, a step from the second to the third turns the down button off.
    upDateButtonEnabled();
    if (const auto screen = screen_.lock())
        screen->setMessage(message);
    updateMessageTitle();
}

void MessageUpDownSelectorController::updateMessageTitle() {
    const auto position = position_.lock();
    const auto screen = screen_.lock();
    // Needs both: the position supplies the text and the screen shows it. step calls this after
    // the move, so the count is that of the new row.
    if (position && screen)
        screen->setTitle(position->positionTitle());
}
