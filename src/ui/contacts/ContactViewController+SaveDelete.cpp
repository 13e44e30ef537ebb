// Making the user's work permanent or dropping it: Save and Cancel of edit mode, deleting the
// contact, storing a contact that exists only on the screen (from a vCard or the directory) as a new
// contact or merged into an existing one, and adding the contact to or removing it from the VIPs.
#include "contacts/ContactMerge.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactHeaderCell.h"
#include "ui/contacts/ContactScreenSupport.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"

using namespace Qt::StringLiterals;

namespace {

// Saves, discards, deletes or merges the shown contact and changes its VIP link. Save, Cancel and
// delete work in the screen's own context, while VIP work uses a second context that is saved at
// once. Save, Cancel and delete take the contact's observers off first and put them back if the
// contact stays, so the work itself redraws no rows. A successful save calls registerClientChange
// if it is set, and a failed one raises an alert. The header's two choices, new contact or merge,
// end in edit mode, where the Save button stores the result.
QString accountIdOf(const ManagedObjectContact& contact) {
    const auto account = contact.exchangeAccount();
    return account ? account->accountId() : QString();
}

} // namespace

// ---------------------------------------------------------------- Save and Cancel

bool ContactViewController::saveContactOrAlert(ManagedObjectContact& contact) {
    // The alert carries the store's own error text. The false result lets callers stop before they
    // leave edit mode or report a change.
    if (const fnd::Status saved = contact.save(); !saved) {
        presentAlert(fnd::localized(u"Can't Save Contact"), saved.error().localizedDescription());
        return false;
    }
    return true;
}

// Order matters here: text entry ends first, so that a focused field can hand over its value, then
// the contact is made fit to store, and the switch out of edit mode comes after a successful save.
void ContactViewController::saveButtonPressed() {
    const ContactPtr shown = rows_.contact();
    if (!shown)
        return;
    if (isViewLoaded())
        view()->endEditing(true);
    // contactIsBeingDeleted() marks the copy it makes of a contact deleted during editing. Saving
    // turns that copy into an ordinary contact, so the mark must go; otherwise Cancel would still
    // treat it as one to drop.
    shown->setIsBeingDeletedValue(false);
    // A contact can come here without a folder, for instance one made for an account that had no
    // default contacts folder at the time. The lookup is repeated now and may still find none.
    if (!shown->folder())
        shown->setFolder(Folder::defaultContactsForAccount(accountIdOf(*shown), managedObjectContext()));
    removeKVOForContact();
    const bool saved = saveContactOrAlert(*shown);
    // The observers return whatever the outcome, since after a refused save the user goes on
    // editing the same contact.
    setupKVOForContact(shown);
    // A refused save keeps the screen in edit mode with the user's values; nothing is sent.
    if (!saved)
        return;
    // On a screen opened just to enter a new contact, edit mode stays on after the save, and
    // closing is left to the secondary targets told below.
    if (!editModeOnly_) {
        setEditing(false, false);
        refreshToolbar(true);
    }
    saveButton().notifySecondaryTargets();
    if (services_->registerClientChange)
        services_->registerClientChange();
}

// Cancel has three outcomes: a contact marked as being deleted, or one on a screen that only
// edits, is let go; a stored contact returns to its saved values; an unsaved one just leaves edit
// mode.
void ContactViewController::cancelButtonPressed() {
    const ContactPtr shown = rows_.contact();
    const bool beingDeleted = shown && shown->isBeingDeletedValue();
    if (isViewLoaded())
        view()->endEditing(true);
    if (beingDeleted || editModeOnly_) {
        setContact(nullptr);
    } else if (shown) {
        // A contact with a temporary id exists only in this context, so a rollback would drop the
        // contact itself. It is skipped, and the contact keeps the values typed so far.
        if (!shown->objectID().isTemporaryID()) {
            // The screen's context holds only this edit: everything it made is dropped.
            removeKVOForContact();
            managedObjectContext()->rollback();
            setupKVOForContact(shown);
            // The observers were off during the rollback, so a display name that it restored has
            // not reached the Save button yet.
            updateSaveEnabled();
        }
        setEditing(false, false);
    }
    cancelButton().notifySecondaryTargets();
}

// ---------------------------------------------------------------- delete

void ContactViewController::deleteContact() {
    const ContactPtr shown = rows_.contact();
    if (!shown)
        return;
    const auto& context = managedObjectContext();
    removeKVOForContact();
    // The deletion becomes permanent with the save below. Until then the rollback can still undo
    // it.
    shown->deleteContact();
    if (const fnd::Status saved = context->save(); !saved) {
        // Nothing was deleted: the contact comes back and the screen stays.
        ContactScreenSupport::logSaveFailure(saved.error());
        context->rollback();
        setupKVOForContact(shown);
        if (isViewLoaded())
            tableView()->reloadData();
        presentAlert(fnd::localized(u"Can't Delete Contact"), saved.error().localizedDescription());
        return;
    }
    // Emptying the rows first means setContact() finds no previous contact and does not try to
    // discard the one just deleted. The second call then reloads the table and closes the screen
    // if it is on top.
    rows_.setContact(nullptr);
    setContact(nullptr);
    if (services_->registerClientChange)
        services_->registerClientChange();
}

// ---------------------------------------------------------------- saving from the header

void ContactViewController::saveToContacts() {
    const ContactPtr shown = rows_.contact();
    if (!shown)
        return;
    // A stored contact needs no choice between new and existing, so its pending values are saved
    // straight away.
    if (shown->persisted()) {
        if (saveContactOrAlert(*shown) && services_->registerClientChange)
            services_->registerClientChange();
        return;
    }
    // With no contact in the account to merge into, the sheet would offer just one useful choice,
    // so it is left out.
    if (!ManagedObjectContact::hasExistingContactsForAccount(shown->exchangeAccount())) {
        createNewContactFromHeader();
        return;
    }
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    // The sheet and its actions hold the screen weakly, because the screen itself keeps the sheet
    // in sheet_ and strong references would form a cycle.
    sheet->viewController = weak_from_this();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Create New Contact"), CustomActionSheetAction::StyleDefault, [weak](auto&) {
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->createNewContactFromHeader();
        }));
    auto existing = CustomActionSheetAction::actionWithTitle(
        fnd::localized(u"Add to Existing Contact"), CustomActionSheetAction::StyleDefault, [weak](auto&) {
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->presentExistingContactPicker();
        });
    existing->animateDismiss = DeviceUtils::iPhone();
    // The picker is itself a presented screen, so this action is set to be handled after the sheet
    // is dismissed.
    existing->handleAfterDismiss = true;
    sheet->addAction(existing);
    sheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation)) {
        // The popover points at the header's button when that cell is on screen. The header can be
        // scrolled away or have no such button, and then the sheet is shown in the navigation
        // view.
        ContactHeaderCell* header = nullptr;
        if (isViewLoaded())
            header = dynamic_cast<ContactHeaderCell*>(
                tableView()->cellForRowAtIndexPath({ContactSections::Header, 0}));
        if (header && header->saveToContactsButton())
            sheet->showFromRect(header->saveToContactsButton()->bounds(), *header->saveToContactsButton(),
                                ui::PopoverArrowDirectionAny, true);
        else
            sheet->showInView(*navigation->view());
    } else {
        sheet->showInView(navigation ? *navigation->view() : *view());
    }
}

// Nothing is stored yet: the unsaved contact is put in edit mode, and saveButtonPressed() stores
// it.
void ContactViewController::createNewContactFromHeader() {
    setTitle(fnd::localized(u"New Contact"));
    setEditing(true, false);
}

void ContactViewController::presentExistingContactPicker() {
    const ContactPtr shown = rows_.contact();
    if (!shown)
        return;
    auto picker = std::make_shared<ContactFolderViewController>(accountIdOf(*shown), services_);
    picker->setSingleContactSelectMode(true);
    picker->setLocalContactSelectMode(true);
    picker->setSelectSingleContactDelegate(weakAs<SelectSingleContact>());
    auto navigation = std::make_shared<AppNavigationController>(picker);
    ui::ViewController* presenter = navigationController()
                                        ? static_cast<ui::ViewController*>(navigationController())
                                        : static_cast<ui::ViewController*>(this);
    presenter->presentViewController(navigation, true);
}

// The picked contact is looked up by id in the screen's context, so the merge, a later Cancel and
// the Save button work on the same object. The merged result opens in edit mode and is not saved
// here. If the pick is null, unknown or the shown contact itself, nothing is merged, but the
// picker still closes.
std::optional<SelectSingleContactRefusal>
ContactViewController::onContactSelected(const ContactPtr& contact) {
    const ContactPtr kept = rows_.contact();
    const auto existing = contact ? std::dynamic_pointer_cast<ManagedObjectContact>(
                                        managedObjectContext()->objectWithID(contact->objectID()))
                                  : nullptr;
    if (existing && kept && existing != kept) {
        // The new data goes in while it is still there; the unsaved contact is discarded after.
        ContactMerge::mergeInformationFromOtherContact(*existing, *kept);
        setContact(existing);
        setEditing(true, false);
    }
    if (ui::ViewController* presented =
            (navigationController() ? static_cast<ui::ViewController*>(navigationController())
                                    : static_cast<ui::ViewController*>(this))
                ->presentedViewController())
        presented->dismissViewControllerAnimated(true);
    return std::nullopt;
}

void ContactViewController::onUserCancelContactSelection() {
    ui::ViewController* presenter = navigationController()
                                        ? static_cast<ui::ViewController*>(navigationController())
                                        : static_cast<ui::ViewController*>(this);
    if (ui::ViewController* presented = presenter->presentedViewController())
        presented->dismissViewControllerAnimated(true);
}

// ---------------------------------------------------------------- VIPs

std::shared_ptr<ManagedObjectContact>
ContactViewController::copyForVipWork(const store::ManagedObjectContextPtr& work) {
    // A stored contact is found again by its id. An unsaved one gets a new row in the default
    // contacts folder of the logged-on account, with an empty folder id if there is none. The
    // caller must save the work context, and gets null when there is nothing to work on.
    const ContactPtr shown = rows_.contact();
    if (!shown)
        return nullptr;
    ContactPtr copy;
    if (shown->persisted()) {
        copy = std::dynamic_pointer_cast<ManagedObjectContact>(work->objectWithID(shown->objectID()));
    } else {
        const QString accountId = services_->loggedOnAccountId ? services_->loggedOnAccountId() : QString();
        const auto folder = Folder::defaultContactsForAccount(accountId, work);
        copy = ManagedObjectContact::createWithAccountId(accountId, folder ? folder->folderId() : QString(),
                                                         work);
    }
    if (!copy)
        return nullptr;
    copy->setContactPropertiesFromContact(*shown);
    copy->copyPictureDataFromContact(*shown);
    return copy;
}

void ContactViewController::addToVipContact() {
    // In a context of its own, saved at once: the screen's unsaved edits stay out of it, and no VIP
    // row is left behind in the screen's context for a contact the screen then lets go.
    const auto work = ManagedObjectContextUtils::createContext();
    const ContactPtr copy = copyForVipWork(work);
    if (!copy)
        return;
    // A contact that already has a VIP row keeps it, which avoids a second one. With the
    // addVipContact callback set, no row is made here; the callback gets the copy after the save.
    if (!addVipContact && !copy->vipContact()) {
        const auto vip = ManagedVIPContact::createForAccount(copy->exchangeAccount());
        if (vip)
            vip->setContact(copy);
    }
    copy->configureSortNames();
    // For an unsaved shown contact this save inserts a stored copy. The screen hears of it through
    // the save notification, and handleInsertedSavedContacts() then shows the copy instead.
    if (const fnd::Status saved = work->save(); !saved) {
        ContactScreenSupport::logSaveFailure(saved.error());
        presentAlert(fnd::localized(u"Can't Add to VIPs"), saved.error().localizedDescription());
        return;
    }
    if (services_->registerClientChange)
        services_->registerClientChange();
    if (addVipContact)
        addVipContact(copy);
}

void ContactViewController::removeVipContact() {
    const auto work = ManagedObjectContextUtils::createContext();
    const ContactPtr copy = copyForVipWork(work);
    if (!copy)
        return;
    // The VIP row goes with the link (its deletion takes the "VIP" category off the contact).
    if (const auto vip = copy->vipContact())
        work->deleteObject(vip);
    copy->setVipContact(nullptr);
    if (const fnd::Status saved = work->save(); !saved) {
        ContactScreenSupport::logSaveFailure(saved.error());
        presentAlert(fnd::localized(u"Can't Remove from VIPs"), saved.error().localizedDescription());
        return;
    }
    if (services_->registerClientChange)
        services_->registerClientChange();
}
