// The VIP view of the mail list: the strip of VIP contacts in the search bar's header while the
// view is on, the empty state over the list while the account has no VIP contact, and the strip's
// choices filtering the list and its search, the chosen contact on the title's minor line, the saves
// of other contexts that touch VIPs or their mail, and the objects of a worker's coming save loaded
// into the list's context first.
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/Model.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/ManagedObjectConversation.h"
#include "ui/maillist/HeaderSearchBar.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/maillist/NoVipContactSplashScreen.h"
#include "ui/toolkit/NavigationTitles.h"

#include <atomic>
#include <mutex>

// What the will-update observer reads on the worker that posts the notice: whether the VIP view is
// on, the list's context and the drill-down's conversation.
struct MessageFolderViewController::VipPreload {
    // Atomic, so the observer can read it without the lock and return at once while the VIP view
    // is off.
    std::atomic<bool> on{false};
    // Guards context and conversationId, which vipModeDidChange writes and the observer copies on
    // the worker's thread.
    std::mutex lock;
    store::ManagedObjectContextPtr context;
    QString conversationId;
};

// The splash is made on first use and starts hidden. Its isHidden() therefore answers whether the
// empty state is showing even before it has been added to a view, and the methods below rely on
// that.
NoVipContactSplashScreen* MessageFolderViewController::noVipContactSplashScreen() {
    if (!noVipSplash_) {
        noVipSplash_ = std::make_shared<NoVipContactSplashScreen>(
            ui::weakAction(this, [](MessageFolderViewController& self, ui::View& from) {
                // The strip is dropped when the VIP view goes off while the splash is kept, so the
                // button must check that a strip is still there.
                if (self.vipStrip_)
                    self.vipStrip_->selectContactAndAddVipContactFromView(from);
            }));
        noVipSplash_->setHidden(true);
    }
    return noVipSplash_.get();
}

// Can run before the screen is set up: the values for the worker are stored in any case, the rest
// waits for setUp_. setupViewController calls it again in the VIP view once the list and the
// search exist.
void MessageFolderViewController::vipModeDidChange() {
    if (vipPreload_) {
        std::lock_guard guard(vipPreload_->lock);
        vipPreload_->context = managedObjectContext();
        vipPreload_->conversationId = conversationId_;
        // Written while the lock is still held, so a worker that sees true and then takes the lock
        // finds the context and conversation id already in place.
        vipPreload_->on = vipMode_;
    }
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
        // When selectAllContacts() returns false, the strip's own chosen contact is passed to the
        // list and the search, so both filter by the contact the strip has selected.
        if (vipStrip_ && !vipStrip_->selectAllContacts())
            if (const auto chosen = vipContactInListContext(vipStrip_->selectedVipContact())) {
                if (MessageFetchController* list = messageFetchController())
                    list->setVipContact(chosen);
                if (search_)
                    search_->setVipContact(chosen);
            }
    } else {
        // Must come before the reset, because taking the strip's view and controller out of their
        // parents still needs vipStrip_.
        removeVipContactBarFromSearchBar();
        vipStrip_.reset();
        if (NavigationItemTitleControl* title = titleView())
            title->setMinorTitle(QString(), 0);
    }
    // The bar has just gained or lost the strip, so it is given to the table again as its header.
    if (ui::TableView* table = tableView(); table && search_)
        table->setTableHeaderView(search_->sharedSearchBar());
}

void MessageFolderViewController::addVipContactBarToSearchBar() {
    // Without a search bar or a strip there is nothing to place and the call does nothing.
    HeaderSearchBar* bar = search_ ? search_->headerSearchBar() : nullptr;
    if (!bar || !vipStrip_)
        return;
    const auto strip = vipStrip_->viewController();
    // The width comes from the bar and the height from the strip's content, so the strip must have
    // its text size set before this runs.
    strip->view()->setFrame(QRectF(0, 0, bar->frame().width(), vipStrip_->contentHeight()));
    bar->setHeader(strip->sharedView());
    vipStrip_->setSuperScrollView(tableView());
    if (const auto& table = tableViewController()) {
        table->addChildViewController(strip);
        strip->didMoveToParentViewController(this);
    }
}

void MessageFolderViewController::removeVipContactBarFromSearchBar() {
    HeaderSearchBar* bar = search_ ? search_->headerSearchBar() : nullptr;
    if (vipStrip_) {
        const auto strip = vipStrip_->viewController();
        // Containment is undone in the usual order: the controller is told it is leaving, its view
        // goes, then the controller itself is removed.
        strip->willMoveToParentViewController(nullptr);
        strip->view()->removeFromSuperview();
        strip->removeFromParentViewController();
    }
    if (bar)
        bar->setHeader(nullptr);
}

void MessageFolderViewController::selectedAllVipContacts() {
    // The list and the search get the same filter before the fetch, so the fetch already runs with
    // it. The edit selection is cleared because its ticks belong to rows of the previous filter,
    // and the message pane is adjusted only after the new rows are known.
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

std::shared_ptr<ManagedVIPContact>
MessageFolderViewController::vipContactInListContext(const std::shared_ptr<ManagedVIPContact>& contact) {
    const auto context = managedObjectContext();
    // A managed object may only be used with objects of its own context. A null contact, a missing
    // list context or a contact already in that context comes back unchanged.
    if (!contact || !context || contact->managedObjectContext() == context)
        return contact;
    // The strip's row, read again in the list's own context by its id.
    return std::dynamic_pointer_cast<ManagedVIPContact>(context->existingObjectWithID(contact->objectID()));
}

void MessageFolderViewController::selectedVipContact(const std::shared_ptr<ManagedVIPContact>& chosen) {
    // From here on only the list context's copy is used. The steps then follow the same order as
    // in selectedAllVipContacts: filters, ticks, fetch, pane, title.
    const auto contact = vipContactInListContext(chosen);
    if (MessageFetchController* list = messageFetchController())
        list->setVipContact(contact);
    if (search_)
        search_->setVipContact(contact);
    clearEditSelection();
    performFetch();
    adjustMessageViewControllerAndSelectionForNewFetchController();
    updateTitleMessageCount();
}

// Brings the splash, toolbar and Edit button in line with the number of VIP contacts. With 0
// contacts and the splash hidden it is shown; with 2 and the splash hidden only the toolbar and
// Edit button are restored; with 2 and the splash showing it is hidden. With 0 and the splash
// already showing no branch applies.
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
        // A right button that is already there is kept, so a button set by another state of the
        // screen is not replaced.
        if (!navigationItem().rightBarButtonItem() && allowsEditing())
            navigationItem().setRightBarButtonItem(editToolbarController()->editButton());
    } else if (count > 0) {
        hideNoVipSplashScreen(animated);
    }
}

void MessageFolderViewController::showNoVipSplashScreen(bool animated) {
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    // The splash stays in the view after it is hidden, so it is added only once; its frame and its
    // place in front are set again on each showing.
    if (!splash->superview() && isViewLoaded())
        view()->addSubview(noVipSplash_);
    splash->setFrame(view()->bounds());
    splash->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Made clear before it is unhidden, so the fade starts from nothing instead of flashing at
    // full strength.
    splash->setAlpha(0);
    splash->setHidden(false);
    view()->bringSubviewToFront(splash);
    if (MailListMessageScreen* shown = pane())
        shown->hideTapAnyMessageView(true);
    if (animated)
        ui::Animation(0.3).alpha(*splash, 1).start();
    else
        splash->setAlpha(1);
    // Editing is cancelled before the Edit button and toolbar go away. The member is read
    // directly, so no toolbar controller is made just to ask it.
    if (editToolbarController_ && editToolbarController_->editMode())
        editToolbarCancel(*editToolbarController_);
    navigationItem().setRightBarButtonItem(nullptr);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(true, animated);
}

void MessageFolderViewController::hideNoVipSplashScreen(bool animated) {
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    // Starts from fully visible, whatever alpha an unfinished fade-in left behind.
    splash->setAlpha(1);
    splash->setHidden(false);
    // The weak pointer lets the fade end after this screen is gone. Until it ends isHidden() stays
    // false, so a check made during the 0.3 seconds still counts the splash as showing. Alpha goes
    // back to 1 once the splash is hidden.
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

void MessageFolderViewController::updateVipMinorTitle() {
    NavigationItemTitleControl* title = titleView();
    if (!title || !vipMode_)
        return;
    MessageFetchController* list = messageFetchController();
    const auto chosen = list ? list->vipContact() : nullptr;
    const auto contact = chosen ? chosen->contact() : nullptr;
    // No single contact is chosen, or the VIP entry has no contact behind it: the minor line is
    // emptied.
    if (!contact) {
        title->setMinorTitle(QString(), 0);
        return;
    }
    title->setMinorTitle(contact->orderedDisplayName(),
                         (unsigned long)(folder_ ? chosen->numberOfUnreadMessagesInFolder(folder_) : 0));
}

void MessageFolderViewController::showVipContact(ui::Control& sender) {
    // Runs when the title is tapped. It needs one chosen contact, so a tap while all VIP contacts
    // are listed does nothing.
    MessageFetchController* list = messageFetchController();
    const auto chosen = list ? list->vipContact() : nullptr;
    if (vipMode_ && vipStrip_ && chosen)
        vipStrip_->presentVipContactFromView(chosen, sender);
}

void MessageFolderViewController::readdVipContactBar() {
    if (!vipMode_ || !vipStrip_)
        return;
    // The strip is scaled first because addVipContactBarToSearchBar reads its content height for
    // the new frame.
    vipStrip_->scaleDynamicType();
    removeVipContactBarFromSearchBar();
    addVipContactBarToSearchBar();
    if (ui::TableView* table = tableView(); table && search_)
        table->setTableHeaderView(search_->sharedSearchBar());
}

void MessageFolderViewController::monitorManagedObjectChanges(const fnd::Notification& notification) {
    if (!vipMode_ || !setUp_)
        return;
    const auto changes = store::saveChanges(notification);
    const auto context = managedObjectContext();
    // Saves of a different store are dropped here, since their object ids mean nothing to this
    // list's context.
    if (!changes || !context || changes->coordinator != context->persistentStoreCoordinator().get())
        return;
    // Told by the ids' entities alone; an updated message is looked at only when the list's context
    // holds it loaded (before or after the save's merge), so no save makes the store read.
    const auto* model = context->persistentStoreCoordinator()->managedObjectModel().get();
    const auto* vipEntity = model ? model->entityNamed(ManagedVIPContact::entityName()) : nullptr;
    const auto* mailEntity = model ? model->entityNamed(MessageItem::entityName()) : nullptr;
    // Answers false when the model lacks the entity or the id has none, so such ids set no flag.
    const auto isKind = [](const store::ManagedObjectID& id, const store::EntityDescription* entity) {
        return entity && id.entity() && id.entity()->isKindOfEntity(*entity);
    };
    MailListRules::VipSave save;
    for (const auto& id : changes->inserted) {
        save.vipInserted = save.vipInserted || isKind(id, vipEntity);
        save.mailChanged = save.mailChanged || isKind(id, mailEntity);
    }
    for (const auto& id : changes->deleted) {
        save.vipDeleted = save.vipDeleted || isKind(id, vipEntity);
        save.mailChanged = save.mailChanged || isKind(id, mailEntity);
    }
    for (const auto& id : changes->updated) {
        save.vipUpdated = save.vipUpdated || isKind(id, vipEntity);
        if (!isKind(id, mailEntity))
            continue;
        save.mailChanged = true;
        // One loaded message with a VIP contact is enough, so later ones are not looked up. Faults
        // are skipped because reading vipContact() on one would make the store read its row.
        if (!save.vipMailUpdated)
            if (const auto held = std::dynamic_pointer_cast<MessageItem>(context->objectRegisteredForID(id)))
                save.vipMailUpdated = !held->isFault() && held->vipContact() != nullptr;
    }
    NoVipContactSplashScreen* splash = noVipContactSplashScreen();
    // The rules get the collected flags and whether the empty state is showing. Reload refreshes
    // the title count and checks the splash with animation; EmptyStateCheck does only the check,
    // without animation.
    switch (MailListRules::vipSaveEffect(save, !splash->isHidden())) {
    case MailListRules::VipSaveEffect::Reload:
        TVN_LOG(TVNLOG_INFO, u"VIP view reloaded after a save of VIP contacts or their mail");
        updateTitleMessageCount();
        manageNoVipSplashScreenVisibility(true);
        break;
    case MailListRules::VipSaveEffect::EmptyStateCheck:
        manageNoVipSplashScreenVisibility(false);
        break;
    case MailListRules::VipSaveEffect::None:
        break;
    }
}

void MessageFolderViewController::observeWorkerUpdatesForVipView() {
    // Shared between the screen and the observer's block, so the block can read it on the worker
    // without touching the screen.
    vipPreload_ = std::make_shared<VipPreload>();
    // Posted on the worker before it changes the objects; the worker waits until the main thread has
    // loaded them, so the merge of its save finds them in the list's context.
    willUpdateObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(NotificationDispatcher::kWillUpdateCoreData), nullptr, nullptr,
        [preload = vipPreload_,
         weak = std::weak_ptr<ui::ViewController>(weak_from_this())](const fnd::Notification& notification) {
            if (!preload->on.load())
                return;
            store::ManagedObjectContextPtr context;
            QString conversationId;
            {
                // Held only while copying. If the worker kept it during its wait for the main
                // thread, vipModeDidChange could block the main thread on the same lock and
                // neither would go on.
                std::lock_guard guard(preload->lock);
                context = preload->context;
                conversationId = preload->conversationId;
            }
            const auto workerContext = NotificationDispatcher::willUpdateCoreDataManagedObject(notification);
            // Nothing to load when the worker uses the list's own context, and ids from another
            // coordinator could not be found in it.
            if (!context || !workerContext || workerContext == context ||
                workerContext->persistentStoreCoordinator() != context->persistentStoreCoordinator())
                return;
            std::vector<store::ManagedObjectID> ids;
            for (const auto& object : NotificationDispatcher::willUpdateCoreDataUpdatedSet(notification)) {
                // A drill-down's messages; else the messages and conversations (the flat and the
                // conversation list).
                const auto message = std::dynamic_pointer_cast<MessageItem>(object);
                // With conversation id "A" set, a message of "A" is wanted, while one of "B" or a
                // conversation object is not. With no id set, messages and conversations are both
                // taken.
                const bool wanted =
                    !conversationId.isEmpty()
                        ? message && message->conversationId() == conversationId
                        : message || std::dynamic_pointer_cast<ManagedObjectConversation>(object);
                if (wanted)
                    ids.push_back(object->objectID());
            }
            if (ids.empty())
                return;
            // Only ids cross to the main thread, because the objects themselves belong to the
            // worker's context. The screen is looked up there through the weak pointer, and
            // nothing is loaded if it has gone.
            fnd::performOnMainThread(
                [weak, ids] {
                    if (auto screen = std::dynamic_pointer_cast<MessageFolderViewController>(weak.lock()))
                        screen->faultInObjectForObjectIDs(ids);
                },
                true);
        });
}

void MessageFolderViewController::faultInObjectForObjectIDs(
    const std::vector<store::ManagedObjectID>& objectIds) {
    const auto context = managedObjectContext();
    if (!context)
        return;
    // Reading the object with its row fills a fault.
    for (const auto& id : objectIds)
        context->existingObjectWithID(id);
}
