/*
 * Builds bar button items through small factory functions and implements the controllers that
 * cache a screen's toolbar items and act on their taps. In the edit controller a tap runs from a
 * lazily made item through call() to a member function, which changes the switch lock if editing
 * starts or ends and then tells the weakly held delegate. Bulk work is bracketed by
 * startOperation, which sizes and shows the one status overlay, and a finishOperation overload,
 * which removes it or reuses it for the result. The status line controller rewrites a single label
 * in place, so its item list is built once.
 */
#include "ui/toolkit/ToolbarControllers.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationBar.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/StatusViews.h"

#include <cmath>

// ---------------------------------------------------------------- BarButtonItemUtils

namespace BarButtonItemUtils {

std::shared_ptr<ui::BarButtonItem> doneButton(Action action) {
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, std::move(action));
}
std::shared_ptr<ui::BarButtonItem> cancelButton(Action action) {
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, std::move(action));
}
std::shared_ptr<ui::BarButtonItem> editBarButton(Action action) {
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Edit, std::move(action));
}
std::shared_ptr<ui::BarButtonItem> saveBarButton(Action action) {
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, std::move(action));
}
std::shared_ptr<ui::BarButtonItem> spacer() {
    return ui::BarButtonItem::flexibleSpace();
}
std::shared_ptr<ui::BarButtonItem> flexibleSpace() {
    return ui::BarButtonItem::flexibleSpace();
}
std::shared_ptr<ui::BarButtonItem> fixedWidth(double width) {
    return ui::BarButtonItem::fixedSpace(width);
}

// The title is used as given, so callers localise it first; the titled factories below do so and
// differ from each other in little else.
std::shared_ptr<ui::BarButtonItem> defaultButtonWithTitle(const QString& title, Action action) {
    return ui::BarButtonItem::withTitle(title, ui::BarButtonItemStyle::Plain, std::move(action));
}
std::shared_ptr<ui::BarButtonItem> selectBarButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Select"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> sendBarButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Send"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> selectAllButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Select all"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> clearAllButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Clear all"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> closeButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Close"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> loginButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Login"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> previewButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Preview"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> deleteButton(Action action) {
    auto item = defaultButtonWithTitle(fnd::localized(u"Delete"_qs), std::move(action));
    item->setTintColor(Qt::red);
    return item;
}
std::shared_ptr<ui::BarButtonItem> attachButton(Action action) {
    return defaultButtonWithTitle(fnd::localized(u"Attach"_qs), std::move(action));
}
std::shared_ptr<ui::BarButtonItem> emptyBackButtonItem() {
    return defaultButtonWithTitle(QString(), {});
}

// The label starts with an empty frame and gets its size from sizeToFit, which therefore has to
// follow setText. A later change of text needs another sizeToFit, as setStatusSyncMessage does.
std::shared_ptr<ui::BarButtonItem> labelWithString(const QString& text) {
    auto label = std::make_shared<ui::Label>(QRectF());
    label->setText(text);
    label->setBackgroundColor(Qt::transparent);
    label->sizeToFit();
    return ui::BarButtonItem::withCustomView(label);
}

} // namespace BarButtonItemUtils

// ---------------------------------------------------------------- ToolbarController

const ui::BarButtonItems& ToolbarController::toolbarItems() {
    // The base builds nothing and returns what a subclass has put into items_, which may be an
    // empty list.
    return items_;
}

// Null just clears the stored controller. The check for an existing line matters because the
// toolbar belongs to the navigation controller: setting the same one again, or from another
// toolbar controller, would otherwise stack a second line on it.
void ToolbarController::setNavigationController(const std::shared_ptr<ui::NavigationController>& navigation) {
    navigation_ = navigation;
    if (!navigation)
        return;
    ui::Toolbar* toolbar = navigation->toolbar();
    if (toolbar && !EmbossedLine::embossedLinePresentInView(*toolbar))
        EmbossedLine::addEmbossedLineToView(*toolbar, EmbossedLineAlignmentTop, true);
}

// Items wider than an equal share keep their width, and the others split what is left equally.
// With a 320 point toolbar and items of 40, 40 and 150, available is 320 - (2 * 10 + 24) = 276 and
// the share is 92; the 150 item stays, and the other two get (276 - 150) / 2 = 63 each.
void ToolbarController::resizeToEvenlySpaceToolbar(const ui::View& toolbar, const ui::BarButtonItems& items) {
    const double n = double(items.size());
    if (n == 0)
        return;
    const double available = toolbar.frame().width() - ((n - 1) * 10 + 24);
    const double share = available / n;
    double total = 0;
    double wide = 0;
    std::vector<ui::BarButtonItem*> narrow;
    for (const auto& item : items) {
        double w = item->width();
        // A width of 0 means the item has none of its own, so its custom view is measured instead;
        // an item with neither counts as 0.
        if (w == 0)
            w = item->customView() ? item->customView()->frame().width() : 0;
        total += w;
        if (w > share)
            wide += w;
        else
            narrow.push_back(item.get());
    }
    // Items that already fill the space are left alone, which also covers a toolbar too narrow for
    // its gaps, where available is negative. The empty check guards the division below.
    if (total >= available || narrow.empty())
        return;
    const double each = (available - wide) / double(narrow.size());
    for (ui::BarButtonItem* item : narrow)
        if (auto view = item->customView()) {
            const QRectF f = view->frame();
            view->setFrame(QRectF(f.x(), f.y(), each, f.height()));
        }
}

// An invisible spacer: the width lives in the custom view, not in the item.
std::shared_ptr<ui::BarButtonItem> ToolbarController::navSpaceForWidth(double width) {
    auto view = std::make_shared<ui::View>(QRectF(0, 0, width, 1));
    view->setBackgroundColor(Qt::transparent);
    auto item = ui::BarButtonItem::withCustomView(view);
    // With 0 here, resizeToEvenlySpaceToolbar falls back to the width of the view's frame.
    item->setWidth(0);
    return item;
}

std::shared_ptr<ui::BarButtonItem> ToolbarController::allocLabelWithFrame(const QRectF& frame,
                                                                          const QString& text,
                                                                          const ui::Font& font,
                                                                          const QColor& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(color);
    label->setFont(font);
    label->setText(text);
    auto item = ui::BarButtonItem::withCustomView(label);
    // The item carries the width as well as the label, and resizeToEvenlySpaceToolbar reads the
    // item's value first.
    item->setWidth(frame.width());
    return item;
}

// Null when the item has no custom view or the view is not a label, so callers must check. The
// pointer is not owning and is good only while the item keeps that view.
ui::Label* ToolbarController::uiLabelFromNavLabel(const ui::BarButtonItem& item) {
    return dynamic_cast<ui::Label*>(item.customView().get());
}

// ---------------------------------------------------------------- EditToolbarController

EditToolbarController::EditToolbarController() = default;

EditToolbarController::~EditToolbarController() {
    // The overlay is a subview of the navigation controller's view, which can outlive this object,
    // so it has to be taken down here.
    if (statusView_)
        statusView_->removeFromSuperview();
    // A screen that goes while editing (closed, or the user changed) lets the switch go.
    releaseSwitchLock();
}

// Reports false at most once for each time the flag was set, so the destructor stays silent after
// a normal cancel.
void EditToolbarController::releaseSwitchLock() {
    if (!holdsSwitchLock_)
        return;
    // Cleared before the callback runs, so that a callback leading back here finds nothing left to
    // release.
    holdsSwitchLock_ = false;
    if (switchLock_)
        switchLock_(false);
}

// Wraps a member function as a tap action. The getters hand out shared items that may outlive the
// controller, so the raw this is used only while alive_, which is destroyed with the controller,
// still exists.
std::function<void(ui::BarButtonItem&)> EditToolbarController::call(void (EditToolbarController::*method)()) {
    const std::weak_ptr<bool> alive = alive_;
    return [this, alive, method](ui::BarButtonItem&) {
        if (!alive.expired())
            (this->*method)();
    };
}

StatusView* EditToolbarController::statusView() {
    if (!statusView_)
        statusView_ = std::make_shared<StatusView>(QRectF());
    return statusView_.get();
}

// Made on first use and then cached, like the four getters below, so repeated calls give the same
// item. An item given to the setter is returned instead, with its own action; setting null makes
// the next call build a fresh one.
std::shared_ptr<ui::BarButtonItem> EditToolbarController::cancelButton() {
    if (!cancel_)
        cancel_ = BarButtonItemUtils::cancelButton(call(&EditToolbarController::cancel));
    return cancel_;
}
std::shared_ptr<ui::BarButtonItem> EditToolbarController::editButton() {
    if (!edit_)
        edit_ = BarButtonItemUtils::editBarButton(call(&EditToolbarController::edit));
    return edit_;
}
std::shared_ptr<ui::BarButtonItem> EditToolbarController::selectButton() {
    if (!select_)
        select_ = BarButtonItemUtils::selectBarButton(call(&EditToolbarController::select));
    return select_;
}
std::shared_ptr<ui::BarButtonItem> EditToolbarController::selectAllButton() {
    if (!selectAll_)
        selectAll_ = BarButtonItemUtils::selectAllButton(call(&EditToolbarController::selectAll));
    return selectAll_;
}
std::shared_ptr<ui::BarButtonItem> EditToolbarController::clearAllButton() {
    if (!clearAll_)
        clearAll_ = BarButtonItemUtils::clearAllButton(call(&EditToolbarController::clearAll));
    return clearAll_;
}

// The delegate method has an empty default body, so a screen without bulk selection need not
// override it.
void EditToolbarController::selectAll() {
    if (auto d = delegate())
        d->editToolbarSelectAll(*this);
}

void EditToolbarController::clearAll() {
    if (auto d = delegate())
        d->editToolbarClearAll(*this);
}

// The lock is taken before the delegate is told, so the screen enters edit mode with switching
// already blocked. The lock is not counted: two starts report true twice, and one end releases it.
// editMode_ is not touched here; it changes only through setEditMode.
void EditToolbarController::startEditToolBar() {
    holdsSwitchLock_ = true;
    if (switchLock_)
        switchLock_(true);
    if (auto d = delegate())
        d->editToolbarEdit(*this);
}

void EditToolbarController::endEditToolBar() {
    // Forces the release to go through, so the callback hears false even when startEditToolBar was
    // not called before.
    holdsSwitchLock_ = true;
    releaseSwitchLock();
    if (auto d = delegate())
        d->editToolbarCancel(*this);
}

// The work runs on the caller's stack before this returns. The overlay stays up afterwards, until
// a finishOperation overload is called, and that also holds when work is empty.
void EditToolbarController::startOperation(const std::function<void()>& work) {
    StatusView* status = statusView();
    status->removeFromSuperview();
    if (ui::NavigationController* navigation = navigationController()) {
        status->setFrame(navigation->view()->frame());
        navigation->view()->addSubview(statusView_);
    }
    status->showBusyWithProgressText(QString());
    if (work)
        work();
}

// On failure the overlay is gone before the alert appears. On success it is added again, at the
// frame startOperation last gave it, since no frame is set here.
void EditToolbarController::finishOperation(bool success, const QString& message,
                                            const QString& failureTitle) {
    StatusView* status = statusView();
    status->removeFromSuperview();
    if (!success) {
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(failureTitle, message,
                                                                       fnd::localized(u"OK"_qs));
        return;
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->view()->addSubview(statusView_);
    // The callback holds the overlay weakly, so a pending message does not keep it alive once the
    // controller has gone.
    const std::weak_ptr<StatusView> weak = statusView_;
    status->showSuccessMessage(message, [weak](bool) {
        if (auto view = weak.lock())
            view->removeFromSuperview();
    });
}

// Ends an operation without a result message. It tests the member rather than calling
// statusView(), which would create an overlay just to remove it.
void EditToolbarController::finishOperation() {
    if (statusView_)
        statusView_->removeFromSuperview();
}

// ---------------------------------------------------------------- FolderStatusToolbarController

std::shared_ptr<ui::BarButtonItem> FolderStatusToolbarController::statusLabel() {
    if (!status_) {
        status_ = BarButtonItemUtils::labelWithString(QString());
        if (ui::Label* label = uiLabelFromNavLabel(*status_))
            label->setTextColor(DeviceUtils::iPad() ? QColor(Qt::gray) : QColor::fromRgbF(0.33, 0.33, 0.33));
    }
    return status_;
}

// The two flexible spaces centre the label. The list is kept after the first call, so an item
// passed to setStatusLabel later does not enter it.
const ui::BarButtonItems& FolderStatusToolbarController::toolbarItems() {
    if (items_.empty())
        items_ = {BarButtonItemUtils::spacer(), statusLabel(), BarButtonItemUtils::spacer()};
    return items_;
}

// Creates the label item if needed, so a message may be set before the toolbar items are asked
// for. Nothing happens if a replacement item has no label as its custom view.
void FolderStatusToolbarController::setStatusSyncMessage(const QString& message) {
    ui::Label* label = uiLabelFromNavLabel(*statusLabel());
    if (!label)
        return;
    label->setText(message);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(FontUtils::helveticaNeueFixed12());
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(DeviceUtils::iPad() ? QColor(Qt::gray) : ColorUtils::statusBarLabelColor());
    // Has to come after the text and font, which determine the size.
    label->sizeToFit();
    const QRectF f = label->frame();
    // Rounds the frame outwards to whole points, so the text is never cut: x 10.4 with width 50.3
    // ends at 60.7, and becomes x 10 with width 51.
    label->setFrame(QRectF(std::floor(f.x()), std::floor(f.y()), std::ceil(f.right()) - std::floor(f.x()),
                           std::ceil(f.bottom()) - std::floor(f.y())));
    // The bar showing the line places it again at its new width (centred between the spaces).
    if (ui::View* bar = label->superview())
        bar->setNeedsLayout();
}

// ---------------------------------------------------------------- MultiActionBarButtonItem

void MultiActionBarButtonItem::addSecondaryTarget(const std::weak_ptr<void>& target,
                                                  const QString& actionName, SecondaryAction action) {
    // Duplicates are not filtered: a pair added twice is notified twice, and one removal drops
    // both entries.
    targets_.push_back({target, actionName, std::move(action)});
}

void MultiActionBarButtonItem::removeSecondaryTarget(const std::shared_ptr<void>& target,
                                                     const QString& actionName) {
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (auto i = qsizetype(targets_.size()) - 1; i >= 0; --i) {
        const auto& entry = targets_[size_t(i)];
        const auto held = entry.target.lock();
        // Entries whose target has been released are dropped whatever their name, so a null target
        // matches no live entry but still clears out the dead ones.
        if (!held || (held == target && entry.name == actionName))
            targets_.erase(targets_.begin() + i);
    }
}

void MultiActionBarButtonItem::notifySecondaryTargets() {
    // Iterates over a copy because an action may add or remove targets, which would invalidate
    // iterators into targets_. An entry added meanwhile waits for the next tap; one removed
    // meanwhile is still called if its target is alive.
    const auto entries = targets_;
    for (const auto& entry : entries)
        if (!entry.target.expired() && entry.action)
            entry.action(*this);
}
