#include "ui/messageview/MessageUpDownSelector.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/ButtonUtils.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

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
        upDownControl_->setDelegate(weak_from_this());
        upDownControl_->sizeToFit();
    }
    return upDownControl_;
}

void MessageUpDownSelectorController::setMessageFolderViewController(
    std::weak_ptr<MessageListSelection> list) {
    list_ = std::move(list);
    upDateButtonEnabled();
}

void MessageUpDownSelectorController::setMessageViewController(
    const std::shared_ptr<MessageViewController>& screen) {
    if (const auto previous = screen_.lock(); previous && previous != screen)
        previous->navigationItem().setRightBarButtonItem(nullptr);
    screen_ = screen;
    upDownControl()->setDelegate(weak_from_this());
    if (screen)
        screen->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(upDownControl()));
}

void MessageUpDownSelectorController::upDateButtonEnabled() {
    const auto list = list_.lock();
    const auto position = list ? list->selectedPosition() : std::nullopt;
    if (!position)
        return;
    upDownControl()->setUpButtonEnabled(position->index > 0);
    upDownControl()->setDownButtonEnabled(position->index < position->count - 1);
}

void MessageUpDownSelectorController::upPressed(UpDownControl&) {
    step(-1);
}

void MessageUpDownSelectorController::downPressed(UpDownControl&) {
    step(1);
}

void MessageUpDownSelectorController::step(qsizetype by) {
    const auto list = list_.lock();
    const auto position = list ? list->selectedPosition() : std::nullopt;
    if (!position)
        return;
    const qsizetype target = position->index + by;
    if (target < 0 || target >= position->count)
        return;
    upDownControl()->setUpButtonEnabled(target > 0);
    upDownControl()->setDownButtonEnabled(target < position->count - 1);
    list->selectRowAtIndex(target);
    if (const auto screen = screen_.lock())
        screen->setMessage(list->currentlySelectedMessage());
    updateMessageTitleWithIndex(target, position->count);
}

QString MessageUpDownSelectorController::titleForIndex(qsizetype index, qsizetype count) {
    const QString title = fnd::format(fnd::localized(u"%1$d of %2$d"), qint64(index + 1), qint64(count));
    return LocaleUtils::isArabic()
               ? StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(title)
               : title;
}

void MessageUpDownSelectorController::updateMessageTitleWithIndex(qsizetype index, qsizetype count) {
    if (const auto screen = screen_.lock())
        screen->setTitle(titleForIndex(index, count));
}
