// The VIP view of the mail list: the strip of VIP contacts in the search bar's header while the
// view is on, the empty state over the list while the account has no VIP contact, and the strip's
// choices filtering the list and its search.
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "ui/maillist/HeaderSearchBar.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/maillist/NoVipContactSplashScreen.h"
#include "ui/toolkit/NavigationTitles.h"

NoVipContactSplashScreen* MessageFolderViewController::noVipContactSplashScreen() {
    if (!noVipSplash_) {
        noVipSplash_ = std::make_shared<NoVipContactSplashScreen>(
            ui::weakAction(this, [](MessageFolderViewController& self, ui::View& from) {
                if (self.vipStrip_)
                    self.vipStrip_->selectContactAndAddVipContactFromView(from);
            }));
        noVipSplash_->setHidden(true);
    }
    return noVipSplash_.get();
}

void MessageFolderViewController::vipModeDidChange() {
    if (!setUp_)
        return;
    if (vipMode_) {
        if (screens_.vipContactStrip && !vipStrip_)
            vipStrip_ = screens_.vipContactStrip(
                exchangeAccount(), ui::weakAction(this, &MessageFolderViewController::selectedAllVipContacts),
                ui::weakAction(this, [](MessageFolderViewController& self,
                                        const std::shared_ptr<ManagedVIPContact>& contact) {
                    self.selectedVipContact(contact);
                }));
        addVipContactBarToSearchBar();
        if (vipStrip_ && !vipStrip_->selectAllContacts())
            if (const auto chosen = vipStrip_->selectedVipContact()) {
                if (MessageFetchController* list = messageFetchController())
                    list->setVipContact(chosen);
                if (search_)
                    search_->setVipContact(chosen);
            }
    } else {
        removeVipContactBarFromSearchBar();
        vipStrip_.reset();
        if (NavigationItemTitleControl* title = titleView())
            title->setMinorTitle(QString(), 0);
    }
    if (ui::TableView* table = tableView(); table && search_)
        table->setTableHeaderView(search_->sharedSearchBar());
}

void MessageFolderViewController::addVipContactBarToSearchBar() {
    HeaderSearchBar* bar = search_ ? search_->headerSearchBar() : nullptr;
    if (!bar || !vipStrip_)
        return;
    const auto strip = vipStrip_->viewController();
    strip->view()->setFrame(QRectF(0, 0, bar->frame().width(), vipStrip_->contentHeight()));
    bar->setHeader(strip->sharedView());
    if (const auto& table = tableViewController()) {
        table->addChildViewController(strip);
        strip->didMoveToParentViewController(this);
    }
}

void MessageFolderViewController::removeVipContactBarFromSearchBar() {
    HeaderSearchBar* bar = search_ ? search_->headerSearchBar() : nullptr;
    if (vipStrip_) {
        const auto strip = vipStrip_->viewController();
        strip->willMoveToParentViewController(nullptr);
        strip->view()->removeFromSuperview();
        strip->removeFromParentViewController();
    }
    if (bar)
        bar->setHeader(nullptr);
}

void MessageFolderViewController::selectedAllVipContacts() {
    if (MessageFetchController* list = messageFetchController())
        list->setAllVipContacts(true);
    if (search_)
        search_->setAllVipContacts(true);
    if (NavigationItemTitleControl* title = titleView())
        title->setMinorTitle(QString(), 0);
    clearEditSelection();
    performFetch();
    adjustMessageViewControllerAndSelectionForNewFetchController();
    updateTitleMessageCount();
}

void MessageFolderViewController::selectedVipContact(const std::shared_ptr<ManagedVIPContact>& contact) {
    if (MessageFetchController* list = messageFetchController())
        list->setVipContact(contact);
    if (search_)
        search_->setVipContact(contact);
    clearEditSelection();
    performFetch();
    adjustMessageViewControllerAndSelectionForNewFetchController();
    updateTitleMessageCount();
}

void MessageFolderViewController::manageNoVipSplashScreenVisibility(bool animated) {
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    if (!vipMode_) {
        if (!splash->isHidden())
            hideNoVipSplashScreen(animated);
        return;
    }
    const quint64 count = ManagedVIPContact::countForAccount(exchangeAccount());
    ui::NavigationController* navigation = navigationController();
    if (count == 0 && splash->isHidden()) {
        showNoVipSplashScreen(animated);
    } else if (count > 0 && splash->isHidden()) {
        if (navigation)
            navigation->setToolbarHidden(false, animated);
        if (!navigationItem().rightBarButtonItem() && allowsEditing())
            navigationItem().setRightBarButtonItem(editToolbarController()->editButton());
    } else if (count > 0) {
        hideNoVipSplashScreen(animated);
    }
}

void MessageFolderViewController::showNoVipSplashScreen(bool animated) {
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    if (!splash->superview() && isViewLoaded())
        view()->addSubview(noVipSplash_);
    splash->setFrame(view()->bounds());
    splash->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    splash->setAlpha(0);
    splash->setHidden(false);
    view()->bringSubviewToFront(splash);
    if (MailListMessageScreen* shown = pane())
        shown->hideTapAnyMessageView(true);
    if (animated)
        ui::Animation(0.3).alpha(*splash, 1).start();
    else
        splash->setAlpha(1);
    if (editToolbarController_ && editToolbarController_->editMode())
        editToolbarCancel(*editToolbarController_);
    navigationItem().setRightBarButtonItem(nullptr);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void MessageFolderViewController::hideNoVipSplashScreen(bool animated) {
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    splash->setAlpha(1);
    splash->setHidden(false);
    const auto finish = [weak = std::weak_ptr<NoVipContactSplashScreen>(noVipSplash_)](bool) {
        if (const auto shown = weak.lock()) {
            shown->setHidden(true);
            shown->setAlpha(1);
        }
    };
    if (animated)
        ui::Animation(0.3).alpha(*splash, 0).start(finish);
    else
        finish(true);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(false, animated);
    if (!navigationItem().rightBarButtonItem() && allowsEditing())
        navigationItem().setRightBarButtonItem(editToolbarController()->editButton());
}
