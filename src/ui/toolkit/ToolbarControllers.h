// Bar items made the application's way (system items, plain titled items, spaces) and the bases of
// toolbar controllers: objects that make and keep a screen's bottom-bar items, handle their taps and
// report to the screen through a delegate.
//
// ToolbarController holds the items and the navigation controller whose toolbar shows them;
// EditToolbarController adds the edit mode's items and a busy and result overlay for bulk work;
// FolderStatusToolbarController shows one centred status line. MultiActionBarButtonItem forwards
// its tap to secondary targets; BarButtonItemWithViewController remembers its screen and popover.
// Main thread only.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"

#include <functional>
#include <memory>
#include <vector>

class StatusView;

namespace BarButtonItemUtils {
using Action = ui::BarButtonItem::Action;
std::shared_ptr<ui::BarButtonItem> doneButton(Action action);
std::shared_ptr<ui::BarButtonItem> cancelButton(Action action);
std::shared_ptr<ui::BarButtonItem> editBarButton(Action action);
std::shared_ptr<ui::BarButtonItem> saveBarButton(Action action);
std::shared_ptr<ui::BarButtonItem> spacer();
std::shared_ptr<ui::BarButtonItem> flexibleSpace();
std::shared_ptr<ui::BarButtonItem> fixedWidth(double width);
// Plain items with the localised "Select", "Send", "Select all", "Clear all", "Close", "Login",
// "Preview", "Delete" (red), "Attach".
std::shared_ptr<ui::BarButtonItem> selectBarButton(Action action);
std::shared_ptr<ui::BarButtonItem> sendBarButton(Action action);
std::shared_ptr<ui::BarButtonItem> selectAllButton(Action action);
std::shared_ptr<ui::BarButtonItem> clearAllButton(Action action);
std::shared_ptr<ui::BarButtonItem> closeButton(Action action);
std::shared_ptr<ui::BarButtonItem> loginButton(Action action);
std::shared_ptr<ui::BarButtonItem> previewButton(Action action);
std::shared_ptr<ui::BarButtonItem> deleteButton(Action action);
std::shared_ptr<ui::BarButtonItem> attachButton(Action action);
std::shared_ptr<ui::BarButtonItem> defaultButtonWithTitle(const QString& title, Action action);
// A plain item with an empty title: a back button that shows only its arrow.
std::shared_ptr<ui::BarButtonItem> emptyBackButtonItem();
// An item whose custom view is a label with the text, sized to fit.
std::shared_ptr<ui::BarButtonItem> labelWithString(const QString& text);
} // namespace BarButtonItemUtils

class ToolbarController {
public:
    virtual ~ToolbarController() = default;

    // Subclasses build their items on first use.
    virtual const ui::BarButtonItems& toolbarItems();
    ui::NavigationController* navigationController() const { return navigation_.lock().get(); }
    // Stores the controller (weakly) and gives its toolbar the embossed line once.
    void setNavigationController(const std::shared_ptr<ui::NavigationController>& navigation);

    // Widens the narrow items' custom views so that the items fill the toolbar: 10 points between
    // neighbours, 24 of outer margin.
    static void resizeToEvenlySpaceToolbar(const ui::View& toolbar, const ui::BarButtonItems& items);
    static std::shared_ptr<ui::BarButtonItem> navSpaceForWidth(double width);
    static std::shared_ptr<ui::BarButtonItem> allocLabelWithFrame(const QRectF& frame, const QString& text,
                                                                  const ui::Font& font, const QColor& color);
    static ui::Label* uiLabelFromNavLabel(const ui::BarButtonItem& item);

protected:
    ui::BarButtonItems items_;

private:
    std::weak_ptr<ui::NavigationController> navigation_;
};

class EditToolbarController;

class EditToolbarControllerDelegate {
public:
    virtual ~EditToolbarControllerDelegate() = default;
    virtual void editToolbarEdit(EditToolbarController& toolbar) = 0;
    virtual void editToolbarCancel(EditToolbarController& toolbar) = 0;
    virtual void editToolbarSelectAll(EditToolbarController& /*toolbar*/) {}
    virtual void editToolbarClearAll(EditToolbarController& /*toolbar*/) {}
};

class EditToolbarController : public ToolbarController {
public:
    EditToolbarController();
    ~EditToolbarController() override;

    bool editMode() const { return editMode_; }
    void setEditMode(bool editMode) { editMode_ = editMode; }
    std::shared_ptr<EditToolbarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<EditToolbarControllerDelegate>& delegate) { delegate_ = delegate; }

    StatusView* statusView();
    std::shared_ptr<ui::BarButtonItem> cancelButton();
    std::shared_ptr<ui::BarButtonItem> editButton();
    std::shared_ptr<ui::BarButtonItem> selectButton();
    std::shared_ptr<ui::BarButtonItem> selectAllButton();
    std::shared_ptr<ui::BarButtonItem> clearAllButton();
    void setCancelButton(const std::shared_ptr<ui::BarButtonItem>& item) { cancel_ = item; }
    void setEditButton(const std::shared_ptr<ui::BarButtonItem>& item) { edit_ = item; }
    void setSelectButton(const std::shared_ptr<ui::BarButtonItem>& item) { select_ = item; }
    void setSelectAllButton(const std::shared_ptr<ui::BarButtonItem>& item) { selectAll_ = item; }
    void setClearAllButton(const std::shared_ptr<ui::BarButtonItem>& item) { clearAll_ = item; }

    void edit() { startEditToolBar(); }
    void select() { startEditToolBar(); }
    void cancel() { endEditToolBar(); }
    void selectAll();
    void clearAll();
    void startEditToolBar();
    void endEditToolBar();

    // Covers the navigation controller's view with the busy overlay, then runs the work at once.
    void startOperation(const std::function<void()>& work);
    // Success: the message fades out over the screen; failure: an alert with the failure title.
    void finishOperation(bool success, const QString& message, const QString& failureTitle);
    void finishOperation();

    // Told true when edit mode starts and false when it ends (by Cancel, a finished bulk operation, or
    // the controller going with its screen while in edit mode): the shell stops switching between its
    // navigation controllers meanwhile. The screen gives the lock its struct holds.
    void setSwitchLock(std::function<void(bool locked)> lock) { switchLock_ = std::move(lock); }

private:
    std::function<void(ui::BarButtonItem&)> call(void (EditToolbarController::*method)());
    void releaseSwitchLock();

    bool editMode_ = false;
    bool holdsSwitchLock_ = false;
    std::function<void(bool locked)> switchLock_;
    std::weak_ptr<EditToolbarControllerDelegate> delegate_;
    std::shared_ptr<StatusView> statusView_;
    std::shared_ptr<ui::BarButtonItem> cancel_, edit_, select_, selectAll_, clearAll_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FolderStatusToolbarController : public ToolbarController {
public:
    const ui::BarButtonItems& toolbarItems() override;
    std::shared_ptr<ui::BarButtonItem> statusLabel();
    void setStatusLabel(const std::shared_ptr<ui::BarButtonItem>& item) { status_ = item; }
    void setStatusSyncMessage(const QString& message);

private:
    std::shared_ptr<ui::BarButtonItem> status_;
};

class MultiActionBarButtonItem : public ui::BarButtonItem {
public:
    using SecondaryAction = std::function<void(MultiActionBarButtonItem&)>;
    // `target` identifies the entry (held weakly: a released target gets nothing and is dropped).
    void addSecondaryTarget(const std::weak_ptr<void>& target, const QString& actionName,
                            SecondaryAction action);
    void removeSecondaryTarget(const std::shared_ptr<void>& target, const QString& actionName);
    void notifySecondaryTargets();
    qsizetype secondaryTargetCount() const { return qsizetype(targets_.size()); }

private:
    struct TargetAction {
        std::weak_ptr<void> target;
        QString name;
        SecondaryAction action;
    };
    std::vector<TargetAction> targets_;
};

class BarButtonItemWithViewController : public ui::BarButtonItem {
public:
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::weak_ptr<ui::ViewController>& controller) {
        viewController_ = controller;
    }
    std::shared_ptr<ui::PopoverController> popoverController() const { return popover_; }
    void setPopoverController(const std::shared_ptr<ui::PopoverController>& popover) { popover_ = popover; }

private:
    std::weak_ptr<ui::ViewController> viewController_;
    std::shared_ptr<ui::PopoverController> popover_;
};
