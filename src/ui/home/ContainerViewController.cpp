/*
 * Keeps a side menu and the app's main panes as child controllers stacked in one view. The
 * stacking order is the state: the subview directly below the menu is the pane on show, and
 * switching panes moves a view there while the others stay loaded behind it. The mail, calendar,
 * contacts and settings panes come from the panes service on first request and are then kept in
 * their slots. A zip preview is an extra pane that lies over mail until it is removed.
 */
#include "ui/home/ContainerViewController.h"

#include "platform/ui/View.h"
#include "ui/home/IPadHomeMenuViewController.h"
#include "ui/home/MailPanes.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/RTLSupport.h"

ContainerViewController::ContainerViewController(store::ManagedObjectContextPtr context,
                                                 HomeServices services)
    : context_(std::move(context))
    , services_(std::move(services)) {}

ContainerViewController::~ContainerViewController() = default;

void ContainerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    ui::View* v = view();
    v->setBackgroundColor(Qt::transparent);
    menu_ = std::make_shared<IPadHomeMenuViewController>(context_, services_);
    // shared_from_this() requires that a shared_ptr already owns this controller when its view
    // loads.
    menu_->setContainer(std::static_pointer_cast<ContainerViewController>(shared_from_this()));
    ui::View* menuView = menu_->view();
    menuView->setAutoresizesSubviews(true);
    menuView->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    const double statusBar = ApplicationUtils::tkStandardStatusBarHeight();
    // The menu starts below the status bar: in a view 768 high with a bar of 20 it begins at y 20
    // and is 748 high.
    menuView->setFrame(QRectF(0, statusBar, kMenuWidth, v->frame().height() - statusBar));
    addChildViewController(menu_);
    v->addSubview(menu_->sharedView());
    v->bringSubviewToFront(menuView);
    // adopt() adds a pane on top of the stack, so the mail view is moved under the menu here.
    if (auto mail = mailSplitViewController())
        v->insertSubviewBelowSubview(mail->sharedView(), menuView);
    menu_->didMoveToParentViewController(this);
    // Qt widgets clip their children: the view clips to its bounds.
}

void ContainerViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // In right-to-left layouts the menu belongs at the right edge. Its x depends on the width of
    // the view, so it is set again on each layout pass: a menu 80 wide in a view of 1024 goes to x
    // 944.
    if (!DeviceRTLSupport::layoutDirectionNeedRTL() || !menu_)
        return;
    ui::View* menuView = menu_->view();
    QRectF frame = menuView->frame();
    frame.moveLeft(view()->frame().width() - frame.width());
    menuView->setFrame(frame);
}

// Fills an empty slot with a pane and makes it a child; a filled slot is returned unchanged. A
// null pane leaves the slot empty, so a later request tries again. The view lands on top of the
// stack, and the tap handlers then move it below the menu.
std::shared_ptr<ui::ViewController> ContainerViewController::adopt(std::shared_ptr<ui::ViewController>& slot,
                                                                   std::shared_ptr<ui::ViewController> pane,
                                                                   const QRectF& frame) {
    if (slot || !pane)
        return slot;
    slot = std::move(pane);
    addChildViewController(slot);
    slot->view()->setFrame(frame);
    view()->addSubview(slot->sharedView());
    slot->didMoveToParentViewController(this);
    return slot;
}

std::shared_ptr<ui::ViewController> ContainerViewController::mailSplitViewController() {
    if (!mail_) {
        const auto panes = this->panes();
        // Takes the view's size as it stands, without the orientation test of correctFrame().
        const double w = view()->frame().width() - kMenuWidth;
        const QRectF frame(DeviceRTLSupport::layoutDirectionNeedRTL() ? 0 : kMenuWidth, 0, w,
                           view()->frame().height());
        adopt(mail_, panes ? panes->mailSplitViewController() : nullptr, frame);
    }
    return mail_;
}

std::shared_ptr<ui::ViewController> ContainerViewController::calendarNavigationController() {
    if (!calendar_) {
        const auto panes = this->panes();
        adopt(calendar_, panes ? panes->calendarNavigationController() : nullptr, correctFrame());
    }
    return calendar_;
}

std::shared_ptr<ui::ViewController> ContainerViewController::contactsSplitViewController() {
    if (!contacts_) {
        const auto panes = this->panes();
        adopt(contacts_, panes ? panes->contactsSplitViewController() : nullptr, correctFrame());
    }
    return contacts_;
}

std::shared_ptr<ui::ViewController> ContainerViewController::settingsNavigationController() {
    if (!settings_) {
        const auto panes = this->panes();
        adopt(settings_, panes ? panes->settingsNavigationController() : nullptr, correctFrame());
    }
    return settings_;
}

std::shared_ptr<MailPanes> ContainerViewController::panes() const {
    // Without the service the getters return null, which insertBelowMenu() ignores, so a tap then
    // leaves the panes as they are.
    return services_.panes ? services_.panes() : nullptr;
}

// The area beside the menu: to its right, or from x 0 in right-to-left layouts, where the menu is
// at the right edge.
QRectF ContainerViewController::correctFrame() const {
    auto* self = const_cast<ContainerViewController*>(this);
    const QRectF bounds = self->view()->frame();
    const double x = DeviceRTLSupport::layoutDirectionNeedRTL() ? 0 : kMenuWidth;
    const double w = bounds.width() - kMenuWidth;
    const double h = bounds.height();
    const int orientation = ApplicationUtils::statusBarOrientation();
    const bool landscape =
        orientation == InterfaceOrientationLandscapeRight || orientation == InterfaceOrientationLandscapeLeft;
    // The status bar says landscape but the view still has portrait sizes, so width and height are
    // swapped. Example with a menu 80 wide: a view of 768 by 1024 gives w 688 and h 1024, and the
    // pane becomes 944 by 768.
    if (landscape && w < h)
        return QRectF(x, 0, h - kMenuWidth, w + kMenuWidth);
    return QRectF(x, 0, w, h);
}

// Reads the pane on show from the stacking order, as no field records it.
ui::ViewController* ContainerViewController::visiblePane() const {
    if (!menu_ || !isViewLoaded())
        return nullptr;
    auto* self = const_cast<ContainerViewController*>(this);
    const auto& subviews = self->view()->subviews();
    ui::View* menuView = menu_->view();
    // Subviews run from back to front. Starting at 1 keeps i - 1 valid, and a menu at index 0 has
    // no pane below it, which gives null.
    for (size_t i = 1; i < subviews.size(); ++i)
        if (subviews[i].get() == menuView)
            return subviews[i - 1]->viewController();
    return nullptr;
}

// Brings a pane into view by placing it directly under the menu, over the other panes. A null pane
// is accepted, since the getters can return one.
void ContainerViewController::insertBelowMenu(ui::ViewController* pane) {
    if (!pane || !menu_)
        return;
    view()->insertSubviewBelowSubview(pane->sharedView(), menu_->view());
}

void ContainerViewController::didTapMailButton() {
    auto mail = mailSplitViewController();
    if (zip_) {
        // The view may have changed size since the preview was added, so its frame is set again.
        zip_->view()->setFrame(correctFrame());
        insertBelowMenu(zip_.get());
        if (mail)
            view()->insertSubviewBelowSubview(mail->sharedView(), zip_->view());
    } else {
        insertBelowMenu(mail.get());
    }
    if (menu_)
        menu_->selectMenuWithIndex(0);
}

void ContainerViewController::didTapCalendarButton() {
    insertBelowMenu(calendarNavigationController().get());
    if (menu_)
        menu_->selectMenuWithIndex(1);
}

void ContainerViewController::didTapContactsButton() {
    insertBelowMenu(contactsSplitViewController().get());
}

void ContainerViewController::didTapSettingsButton() {
    insertBelowMenu(settingsNavigationController().get());
}

void ContainerViewController::showSettingsView() {
    // Takes the route through the menu's own button handler instead of calling
    // didTapSettingsButton() directly.
    if (menu_)
        menu_->onSettingsButtonPressed();
}

// Adds a controller that gets no slot here, so the caller has to keep track of it for removal.
// With belowMenu false its view goes on top of everything, the menu included.
void ContainerViewController::addViewControllerBelowMenuButtons(
    const std::shared_ptr<ui::ViewController>& controller, bool belowMenu) {
    if (!controller)
        return;
    addChildViewController(controller);
    controller->view()->setFrame(correctFrame());
    if (belowMenu)
        insertBelowMenu(controller.get());
    else
        view()->addSubview(controller->sharedView());
    controller->didMoveToParentViewController(this);
}

void ContainerViewController::addZipPreviewController(const std::shared_ptr<ui::ViewController>& controller) {
    // While zip_ is set, didTapMailButton() shows the preview instead of the bare mail pane.
    zip_ = controller;
    addViewControllerBelowMenuButtons(controller, true);
}

void ContainerViewController::removeZipPreviewController() {
    if (!zip_)
        return;
    // The child is told before it is detached, and zip_ is released last because each step uses
    // it. Once the view is gone, the pane that lay behind it is on show, and the mail button leads
    // to mail again.
    zip_->willMoveToParentViewController(nullptr);
    zip_->removeFromParentViewController();
    zip_->view()->removeFromSuperview();
    zip_.reset();
}
