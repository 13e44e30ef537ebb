/*
 * Shows one contact as a table and keeps table, bar buttons and toolbar in step with it. The entry
 * points turn a stored contact, search result, vCard or bare name into an object of the screen's
 * own context and hand it to setContact(), which swaps observers, discards a replaced unsaved
 * contact and closes the screen when given null. Field changes come back through the observers as
 * row reloads, and saves of other contexts are merged in. Code that replaces or bulk-changes the
 * contact removes the observers first and sets them up again afterwards.
 */
#include "ui/contacts/ContactViewController.h"

#include "contacts/ContactVCard.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "smime/CertificateInfo.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactHeaderCell.h"
#include "ui/contacts/ContactPropertyCells.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactUrls.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DirectedDatePicker.h"
#include "ui/toolkit/PopoverControllerDelegate.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/TextEntry.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;
namespace S = ContactSections;

namespace {

// The observed fields of the contact and the rows they redraw (the header for the name fields, the
// picture and the VIP link).
struct ObservedKey {
    const char16_t* key;
    int section;
    int row;
};
// Maps a field to its place in the table, so the numbers must agree with the rows that rows_
// builds. Several fields can share a row: homeAddressCity and homeAddressStreet both redraw row 1
// of the address section. didSelectFaceTime() relies on the same phone and internet row numbers.
const ObservedKey kObservedKeys[] = {
    {u"displayName", S::Header, 0},
    {u"firstName", S::Header, 0},
    {u"lastName", S::Header, 0},
    {u"jobTitle", S::Header, 0},
    {u"officeLocation", S::Header, 0},
    {u"companyName", S::Header, 0},
    {u"pictureReference", S::Header, 0},
    {u"vipContact", S::Header, 0},
    {u"mobilePhoneNumber", S::Phone, 0},
    {u"businessPhoneNumber", S::Phone, 1},
    {u"homePhoneNumber", S::Phone, 2},
    {u"homeFaxNumber", S::Phone, 3},
    {u"pagerNumber", S::Phone, 4},
    {u"business2PhoneNumber", S::Phone, 5},
    {u"assistantPhoneNumber", S::Phone, 6},
    {u"companyMainPhone", S::Phone, 7},
    {u"home2PhoneNumber", S::Phone, 8},
    {u"radioPhoneNumber", S::Phone, 9},
    {u"carPhoneNumber", S::Phone, 10},
    {u"businessFaxNumber", S::Phone, 11},
    {u"email1Address", S::Internet, 0},
    {u"email2Address", S::Internet, 1},
    {u"email3Address", S::Internet, 2},
    {u"iMAddress", S::Internet, 3},
    {u"iMAddress2", S::Internet, 4},
    {u"iMAddress3", S::Internet, 5},
    {u"webPage", S::Internet, 6},
    {u"alias", S::Alias, 0},
    {u"businessAddressCity", S::Address, 0},
    {u"businessAddressCountry", S::Address, 0},
    {u"businessAddressPostalCode", S::Address, 0},
    {u"businessAddressState", S::Address, 0},
    {u"businessAddressStreet", S::Address, 0},
    {u"homeAddressCity", S::Address, 1},
    {u"homeAddressCountry", S::Address, 1},
    {u"homeAddressPostalCode", S::Address, 1},
    {u"homeAddressState", S::Address, 1},
    {u"homeAddressStreet", S::Address, 1},
    {u"otherAddressCity", S::Address, 2},
    {u"otherAddressCountry", S::Address, 2},
    {u"otherAddressPostalCode", S::Address, 2},
    {u"otherAddressState", S::Address, 2},
    {u"otherAddressStreet", S::Address, 2},
    {u"assistantName", S::Company, 0},
    {u"managerName", S::Company, 1},
    {u"middleName", S::Personal, 0},
    {u"nickName", S::Personal, 1},
    {u"spouse", S::Personal, 2},
    {u"accountName", S::Personal, 3},
    {u"customerId", S::Personal, 4},
    {u"governmentId", S::Personal, 5},
    {u"birthday", S::Dates, 0},
    {u"anniversary", S::Dates, 1},
    {u"notes", S::Notes, 0},
};

// What an observed key's value is, for telling whether a change changed anything: texts and dates
// as themselves, the picture by its bytes, the VIP link by the row's id.
QVariant observedValue(const ManagedObjectContact& contact, const QString& key) {
    if (key == u"pictureReference"_s)
        return contact.picture();
    // The link is compared by the id of the VIP row, and a contact without one gives an invalid
    // value.
    if (key == u"vipContact"_s) {
        const auto vip = contact.vipContact();
        return vip ? QVariant(vip->objectID().uriRepresentation()) : QVariant();
    }
    return contact.valueForKey(key);
}

// An invalid value equals just another invalid one. Unset against an empty text therefore counts
// as a change, while unset against unset does not.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

std::shared_ptr<MultiActionBarButtonItem> systemItem(ui::BarButtonSystemItem item,
                                                     ui::BarButtonItem::Action action) {
    auto button = std::make_shared<MultiActionBarButtonItem>();
    button->configureSystemItem(item, std::move(action));
    return button;
}

} // namespace

ContactViewController::ContactViewController(ContactScreenServicesPtr services)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , services_(std::move(services)) {
    // The closure takes its own reference to the policies, not to the screen, and asks them anew
    // at each call. Either kind of FaceTime is enough. It reads services_, because the
    // constructor's parameter has already been moved from.
    rows_.context().faceTimeAllowed = [policies = services_->policies] {
        return policies->allowFaceTime() || policies->allowFaceTimeAudio();
    };
}

ContactViewController::~ContactViewController() {
    // The observers go first, so that discarding the contact below does not call back into a
    // screen being destroyed.
    removeKVOForContact();
    // An unsaved contact goes with the screen.
    if (const auto& shown = rows_.contact(); shown && !shown->persisted())
        if (const auto context = shown->managedObjectContext())
            context->deleteObject(shown);
    // The callbacks would find the screen gone anyway; cancelling also ends the request itself.
    if (serverFetch_)
        serverFetch_->cancelOperation();
}

// The context is made on first use and not in the constructor, because weak_from_this() gives an
// empty pointer until a shared_ptr owns the screen. An observer set up that early could never
// reach it.
const store::ManagedObjectContextPtr& ContactViewController::managedObjectContext() {
    if (!context_) {
        context_ = ManagedObjectContextUtils::createContext();
        // Saves of other contexts reach the screen's context on the main thread.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        saveObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
            [weak](const fnd::Notification& notification) {
                fnd::performOnMainThread(
                    [weak, notification] {
                        if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                            self->mergeSaveNotification(notification);
                    },
                    true);
            });
    }
    return context_;
}

void ContactViewController::mergeSaveNotification(const fnd::Notification& notification) {
    const auto& context = managedObjectContext();
    // The screen's own saves are already in its context and need no merge.
    if (notification.object == context.get())
        return;
    const auto changes = store::saveChanges(notification);
    const auto coordinator = context->persistentStoreCoordinator();
    // Saves that go to another store coordinator, or whose changes cannot be read, do not concern
    // this context.
    if (!changes || !coordinator || changes->coordinator != coordinator.get())
        return;
    // Inserted contacts are looked at before the merge, so a temporary contact can give way to its
    // stored copy first. The merge then runs in either case.
    if (!changes->inserted.empty())
        handleInsertedSavedContacts(changes->inserted);
    ManagedObjectContextUtils::mergeMainThreadSaveNotification(context, notification);
}

void ContactViewController::handleInsertedSavedContacts(const std::vector<store::ManagedObjectID>& ids) {
    const auto shown = rows_.contact();
    // Just an unsaved contact can be replaced this way; a stored one is updated by the merge.
    if (!shown || shown->persisted())
        return;
    // A saved copy of the shown temporary contact (adding it to the VIPs saves one) replaces it.
    for (const auto& id : ids) {
        const auto object = managedObjectContext()->objectWithID(id);
        const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(object);
        // Search results are passed over, because setContactWithContact() would make yet another
        // new contact out of one instead of showing the saved copy.
        if (!contact || std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(object) ||
            contact == shown)
            continue;
        if (contact->isSameContact(*shown)) {
            // The first match ends the search. After this call the screen shows another contact,
            // so comparing further ids with the old one would be pointless.
            setContactWithContact(contact);
            return;
        }
    }
}

// ---------------------------------------------------------------- entry points

void ContactViewController::setContactWithContact(const ContactPtr& contact) {
    // Null closes the screen through setContact(), without touching the modes or the toolbar here.
    if (!contact) {
        setContact(nullptr);
        return;
    }
    // The given contact may belong to any context, so it is looked up by its id in the screen's
    // own. Edits and a rollback then stay within this screen.
    const auto& context = managedObjectContext();
    ContactPtr shown;
    // A search result is not a contact that can be edited and saved, so a new contact is made from
    // it. If it cannot be found in this context, shown stays null and the screen closes.
    if (const auto result = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(contact)) {
        const QString accountId =
            result->exchangeAccount() ? result->exchangeAccount()->accountId() : QString();
        const auto mine = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(
            context->objectWithID(result->objectID()));
        const auto folder = Folder::defaultContactsForAccount(accountId, context);
        if (mine && folder) {
            shown = mine->createAsContactInFolder(folder);
        } else if (mine) {
            // An account without a default contacts folder: an unsaved copy without a folder (a
            // save then tells that it cannot be stored).
            TVN_LOG(TVNLOG_WARNING, u"No default contacts folder for account %@", accountId);
            shown = ManagedObjectContact::createWithAccountId(accountId, QString(), context);
            if (shown)
                shown->setContactPropertiesFromContact(*mine);
        }
    } else {
        shown = std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(contact->objectID()));
    }
    setContact(shown);
    editModeOnly_ = false;
    // On screen, setEditing() leaves edit mode and reloads the table itself. A table that is
    // loaded but not shown gets just the reload.
    if (isViewLoaded() && view()->superview()) {
        setEditing(false, false);
        view()->setNeedsLayout();
    } else if (isViewLoaded()) {
        tableView()->reloadData();
    }
    refreshToolbar(true);
}

void ContactViewController::setContactWithVCard(const VCardParser& card) {
    const auto& context = managedObjectContext();
    // The card becomes an unsaved contact of the logged-on account. Without such an account there
    // is nothing to attach it to and setContact() gets null; without a default folder the folder
    // id is empty, and saveButtonPressed() looks for a folder again.
    const auto account = TKExchangeAccount::findWithAccountId(
        services_->loggedOnAccountId ? services_->loggedOnAccountId() : QString(), context);
    const auto folder = account ? Folder::defaultContactsForAccount(account->accountId(), context) : nullptr;
    setContact(account ? ContactVCard::createWithVCard(card, account, folder ? folder->folderId() : QString())
                       : nullptr);
    editModeOnly_ = false;
    if (isViewLoaded() && view()->superview()) {
        setEditing(false, false);
        view()->setNeedsLayout();
    }
    // An unsaved contact has no toolbar actions, so this empties and hides the toolbar until the
    // contact is stored.
    refreshToolbar(false);
}

void ContactViewController::setContactWithDisplayName(const QString& displayName, const QString& emailAddress,
                                                      const QString& accountId) {
    const auto& context = managedObjectContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    const auto folder = Folder::defaultContactsForAccount(accountId, context);
    const QString folderId = folder ? folder->folderId() : QString();
    // A contact already stored in the default folder under this address is shown as it is, with no
    // directory lookup and no temporary copy.
    if (const auto stored = ManagedObjectContact::findContactForAccount(account, folderId, emailAddress)) {
        setContactWithContact(stored);
        return;
    }
    // The temporary contact shows what is known at once, with first and last name split from the
    // display name. A name that yields no last name leaves that field empty.
    const auto temporary = ManagedObjectContact::createWithAccountId(accountId, folderId, context);
    if (temporary) {
        temporary->setEmail1Address(emailAddress);
        temporary->setDisplayName(displayName);
        temporary->setFirstName(StringUtils::firstName(displayName));
        temporary->setLastName(StringUtils::lastName(displayName).value_or(QString()));
    }
    setContact(temporary);
    editModeOnly_ = false;
    if (isViewLoaded() && view()->superview()) {
        setEditing(false, false);
        view()->setNeedsLayout();
    }
    refreshToolbar(false);
    // The lookup starts last, because its answer is filled into whatever contact rows_ holds at
    // that time.
    if (temporary)
        loadContactFromServerWithAccount(accountId, emailAddress);
}

void ContactViewController::editNewContact(const QString& accountId, const QString& folderId) {
    setContact(ManagedObjectContact::createWithAccountId(accountId, folderId, managedObjectContext()));
    // With this set, Save stays in edit mode and Cancel lets the contact go instead of returning
    // to a read-only view. The other entry points clear it again.
    editModeOnly_ = true;
    const QString title = fnd::localized(u"New Contact");
    setTitle(title);
    if (!LocaleUtils::isEnglish()) {
        // Longer titles of other languages shrink to the bar's width.
        auto label = std::make_shared<ui::Label>(QRectF(0, 0, 200, 20));
        label->setText(title);
        label->setFont(ui::Font::boldSystemFontOfSize(17));
        label->setBackgroundColor(Qt::transparent);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);
        navigationItem().setTitleView(label);
    }
    setEditing(true, false);
    if (isViewLoaded() && view()->superview())
        view()->setNeedsLayout();
}

// The one place where the shown contact is exchanged. The old observers go before anything
// changes, and the new ones are set up after rows_ holds the new contact, since their callbacks
// read it from there.
void ContactViewController::setContact(const ContactPtr& contact) {
    removeKVOForContact();
    const ContactPtr previous = rows_.contact();
    // An unsaved contact belongs to this screen alone, so replacing it deletes it from its
    // context. Passing the same contact again keeps it, and callers that must avoid the discard
    // empty rows_ beforehand.
    if (previous && previous != contact && !previous->persisted())
        if (const auto context = previous->managedObjectContext())
            context->deleteObject(previous);
    rows_.setContact(contact);
    if (contact) {
        setupKVOForContact(contact);
        updateSaveEnabled();
    }
    if (isViewLoaded())
        tableView()->reloadData();
    ui::NavigationController* navigation = navigationController();
    // Null closes the screen, but just when it is the top one: with another screen above it,
    // popping would remove that one instead. Leaving edit mode first restores the bar buttons.
    if (!contact && navigation && navigation->topViewController() == this) {
        setEditing(false, false);
        navigation->popViewControllerAnimated(true);
    }
}

void ContactViewController::setCertificateInfo(std::shared_ptr<CertificateInfo> info) {
    rows_.setCertificateInfo(std::move(info));
    if (isViewLoaded())
        tableView()->reloadData();
}

void ContactViewController::updateSaveEnabled() {
    const auto& shown = rows_.contact();
    // A contact cannot be saved without a display name. With no contact shown, the button is off
    // too.
    saveButton().setEnabled(shown && shown->hasDisplayName());
}

// ---------------------------------------------------------------- observing the contact

void ContactViewController::setupKVOForContact(const ContactPtr& contact) {
    // This appends to contactObservers_, so the old observers must be removed beforehand or each
    // change would be handled twice. The callbacks hold the screen weakly, because the screen owns
    // their tokens.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    const auto observe = [&](const QString& key) {
        contactObservers_.push_back(
            contact->observeValueForKey(key, [weak, key](const QString&, fnd::KeyValuePhase phase) {
                auto self = std::static_pointer_cast<ContactViewController>(weak.lock());
                if (!self || !self->rows_.contact())
                    return;
                const auto& shown = *self->rows_.contact();
                // A change arrives in two phases. The value before it is put aside under its key,
                // and when the change is done it is taken out and compared with the new one.
                // Setting mobilePhoneNumber from 555 to 556 thus gives a call with both values,
                // while setting 555 again ends in contactValueChanged() without a redraw.
                if (phase == fnd::KeyValuePhase::WillChange) {
                    self->oldValues_.insert(key, observedValue(shown, key));
                    return;
                }
                const QVariant before = self->oldValues_.take(key);
                self->contactValueChanged(key, before, observedValue(shown, key));
            }));
    };
    for (const ObservedKey& observed : kObservedKeys)
        observe(QString::fromUtf16(observed.key));
    // Run directly, contactIsBeingDeleted() would replace the contact and so clear
    // contactObservers_ from inside one of those observers. The queued block locks the screen
    // again, as it may be gone by then.
    contactObservers_.push_back(
        contact->observeValueForKey(u"isBeingDeleted"_s, [weak](const QString&, fnd::KeyValuePhase phase) {
            auto self = std::static_pointer_cast<ContactViewController>(weak.lock());
            if (self && phase == fnd::KeyValuePhase::DidChange && self->rows_.contact() &&
                self->rows_.contact()->isBeingDeletedValue())
                // Handled after the deletion's own work.
                fnd::DispatchQueue::main()->async([weak] {
                    if (auto again = std::static_pointer_cast<ContactViewController>(weak.lock()))
                        again->contactIsBeingDeleted();
                });
        }));
    // The spell checking setting belongs to the account but affects the notes row, so that row is
    // reloaded when it changes. A contact without an account has nothing to watch.
    if (const auto account = contact->exchangeAccount())
        contactObservers_.push_back(account->observeValueForKey(
            u"isContinuousSpellCheckingEnabled"_s, [weak](const QString&, fnd::KeyValuePhase phase) {
                auto self = std::static_pointer_cast<ContactViewController>(weak.lock());
                if (self && phase == fnd::KeyValuePhase::DidChange && self->isViewLoaded())
                    self->tableView()->reloadRowsAtIndexPaths({{S::Notes, 0}},
                                                              ui::TableViewRowAnimation::None);
            }));
}

void ContactViewController::removeKVOForContact() {
    contactObservers_.clear();
    // A value put aside by a change that was cut off halfway must not be compared with a later
    // change, perhaps of another contact.
    oldValues_.clear();
}

void ContactViewController::contactValueChanged(const QString& key, const QVariant& oldValue,
                                                const QVariant& newValue) {
    if (sameValue(oldValue, newValue))
        return;
    // This comes before the early returns below, because the Save button must follow the name
    // during editing and before the table is loaded.
    if (key == u"displayName"_s)
        updateSaveEnabled();
    if (!isViewLoaded())
        return;
    // For homeAddressCity this gives row 1 of the address section. When email1Address goes from
    // unset to set, it gives row 0 of the internet section and the header as well; a change from
    // one address to another leaves the header alone.
    std::vector<ui::IndexPath> rows;
    for (const ObservedKey& observed : kObservedKeys)
        if (key == QString::fromUtf16(observed.key))
            rows.push_back({observed.section, observed.row});
    // The header tells whether the contact has an address.
    if (key.startsWith(u"email"_s) && (!oldValue.isValid() || !newValue.isValid()))
        rows.push_back({S::Header, 0});
    // While the user edits, the rows stay as they are.
    if (editing_ || rows.empty() || tableView()->visibleCells().empty())
        return;
    tableView()->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
}

void ContactViewController::contactIsBeingDeleted() {
    const auto shown = rows_.contact();
    if (!shown)
        return;
    // Outside edit mode there is no work to lose, so the screen just lets the contact go and
    // closes.
    if (!editing_) {
        setContactWithContact(nullptr);
        return;
    }
    // The user's work is kept in a new unsaved copy in the same account and folder.
    const QString accountId = shown->exchangeAccount() ? shown->exchangeAccount()->accountId() : QString();
    const QString folderId = shown->folder() ? shown->folder()->folderId() : QString();
    const auto copy = ManagedObjectContact::createWithAccountId(accountId, folderId, managedObjectContext());
    if (!copy)
        return;
    copy->setContactPropertiesFromContact(*shown);
    copy->copyPictureDataFromContact(*shown);
    // The mark tells Cancel to drop the copy, and Save clears it. It is set before setContact()
    // adds observers, so the observer of this very field does not take the copy for another
    // deletion.
    copy->setIsBeingDeletedValue(true);
    removeKVOForContact();
    rows_.setContact(nullptr); // the deleted one is no longer the screen's to discard
    setContact(copy);
}

// ---------------------------------------------------------------- modes and bar buttons

MultiActionBarButtonItem& ContactViewController::doneButton() {
    if (!done_) {
        // done_ is filled before the bar is set up, since setupNavigationButtons() reads that
        // member directly. A screen whose Done button was never asked for has an empty left side
        // outside edit mode.
        done_ = systemItem(ui::BarButtonSystemItem::Done,
                           ui::weakAction(this, &ContactViewController::doneButtonPressed));
        setupNavigationButtons();
    }
    return *done_;
}

MultiActionBarButtonItem& ContactViewController::editButton() {
    if (!edit_)
        edit_ = systemItem(ui::BarButtonSystemItem::Edit,
                           ui::weakAction(this, &ContactViewController::editButtonPressed));
    return *edit_;
}

MultiActionBarButtonItem& ContactViewController::saveButton() {
    if (!save_)
        save_ = systemItem(ui::BarButtonSystemItem::Save,
                           ui::weakAction(this, &ContactViewController::saveButtonPressed));
    return *save_;
}

MultiActionBarButtonItem& ContactViewController::cancelButton() {
    if (!cancel_)
        cancel_ = systemItem(ui::BarButtonSystemItem::Cancel,
                             ui::weakAction(this, &ContactViewController::cancelButtonPressed));
    return *cancel_;
}

void ContactViewController::editButtonPressed() {
    setEditing(true, false);
    editButton().notifySecondaryTargets();
}

void ContactViewController::doneButtonPressed() {
    // The button has no effect of its own; those who added themselves as secondary targets decide
    // what Done does.
    doneButton().notifySecondaryTargets();
}

void ContactViewController::setupNavigationButtons() {
    ui::NavigationItem& item = navigationItem();
    if (editing_) {
        // These calls are made for their side effect: they create the buttons on first use, so
        // that cancel_ and save_ are not null below.
        cancelButton();
        saveButton();
        item.setLeftBarButtonItem(cancel_);
        item.setRightBarButtonItem(save_);
        return;
    }
    const auto& shown = rows_.contact();
    editButton();
    // Edit is offered just for a stored contact, and its owner can also take it away by disabling
    // the button. An unsaved contact is edited through the header's save choices.
    item.setRightBarButtonItem(edit_->isEnabled() && shown && shown->persisted() ? edit_ : nullptr);
    item.setLeftBarButtonItem(done_);
}

void ContactViewController::setEditing(bool editing, bool animated) {
    // Entering edit mode ends text entry that is still going on, before the reload below replaces
    // the rows under it.
    if (editing && isViewLoaded())
        view()->endEditing(true);
    // Both flags change before the table reload and the bar setup, because each of these reads the
    // new mode.
    editing_ = editing;
    rows_.setEditing(editing);
    if (isViewLoaded()) {
        tableView()->reloadData();
        view()->setNeedsLayout();
        // Without animation the new layout is applied at once, provided the view is in a
        // hierarchy.
        if (!animated && view()->superview())
            view()->layoutIfNeeded();
    }
    setupNavigationButtons();
    // Edit mode hides the toolbar. On the way back it appears again just if there are actions to
    // show, so an unsaved contact gets no empty bar.
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(editing || toolbarArray().empty(), animated);
}

// ---------------------------------------------------------------- toolbar

ui::BarButtonItems ContactViewController::toolbarArray() {
    // The order of the items matters to others: verifyDelete() anchors its sheet to the first one
    // and shareContact() to the last. If export is not allowed the trash button stands alone, and
    // shareContact() returns before it looks for its anchor.
    const auto& shown = rows_.contact();
    if (!shown || !shown->persisted())
        return {};
    ui::BarButtonItems items;
    auto trash = BarButtonItemUtils::trashButton(ui::weakAction(this, &ContactViewController::verifyDelete));
    trash->setAccessibilityIdentifier(u"contactDeleteButtonIdentifier"_s);
    items.push_back(trash);
    if (!services_->policies->enableContactExport())
        return items;
    auto attach = BarButtonItemUtils::attachmentButton(
        ui::weakAction(this, &ContactViewController::attachContactToMail));
    attach->setAccessibilityIdentifier(u"contactAttachButtonIdentifier"_s);
    auto share =
        BarButtonItemUtils::documentShareButton(ui::weakAction(this, &ContactViewController::shareContact));
    share->setAccessibilityIdentifier(u"contactShareButtonIdentifier"_s);
    items.push_back(BarButtonItemUtils::flexibleSpace());
    items.push_back(attach);
    items.push_back(BarButtonItemUtils::flexibleSpace());
    items.push_back(share);
    return items;
}

void ContactViewController::refreshToolbar(bool animated) {
    const ui::BarButtonItems items = toolbarArray();
    setToolbarItems(items, animated);
    if (ui::NavigationController* navigation = navigationController())
        navigation->setToolbarHidden(editing_ || items.empty(), animated);
}

void ContactViewController::verifyDelete() {
    ui::NavigationController* navigation = navigationController();
    ui::View& host = navigation ? *navigation->view() : *view();
    // The anchor is taken from the items now in the bar. toolbarArray() would not do, as it builds
    // new buttons at each call and those are not on screen.
    ui::BarButtonItem* trash = toolbarItems().empty() ? nullptr : toolbarItems().front().get();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Without popovers the sheet gets no anchor button and is shown in the host view.
    const bool popover = navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation);
    sheet_ = CustomActionSheet::showDeleteActionSheetFromButton(
        QString(), popover ? trash : nullptr, host, fnd::localized(u"Delete Contact"), [weak] {
            if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                self->deleteContact();
        });
}

void ContactViewController::attachContactToMail() {
    const auto& shown = rows_.contact();
    if (!shown || !services_->composer)
        return;
    services_->composer->composeMessageWithContacts(*this, {shown->objectID()});
}

void ContactViewController::shareContact() {
    const auto& shown = rows_.contact();
    // The policy is asked again here, since it can have changed after the toolbar was built.
    if (!shown || !services_->policies->enableContactExport())
        return;
    ui::NavigationController* navigation = navigationController();
    std::shared_ptr<ui::ViewController> presenter;
    if (navigation) {
        // The widest container presents the sheet: the split view if it is the direct parent of
        // the navigation controller, else the navigation controller, else this screen.
        ui::ViewController* split = navigation->parentViewController();
        presenter = split && dynamic_cast<ui::SplitViewController*>(split) ? split->shared_from_this()
                                                                           : navigation->shared_from_this();
    } else {
        presenter = shared_from_this();
    }
    shareSheet_ = ContactShareSheet::sheetForContactIDs({shown->objectID()}, presenter, services_);
    const ui::BarButtonItems items = toolbarItems();
    if (!items.empty())
        shareSheet_->setPopoverAnchor(PopoverControllerDelegate::delegateForBarButtonItem(items.back()));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The screen owns the sheet until it reports completion. The handler holds the screen weakly,
    // because the sheet owns the handler and a strong reference would close a cycle.
    shareSheet_->setCompletionWithItemsHandler([weak](const QString&, bool, const auto&, const auto&) {
        if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
            self->shareSheet_.reset();
    });
    shareSheet_->present(*this);
}

// ---------------------------------------------------------------- FaceTime

std::shared_ptr<ui::View> ContactViewController::faceTimeAccessoryView() {
    // The result depends on the policies: one view holding both buttons, the single permitted
    // button, or null if neither is permitted. The actions differ just in the audio flag that they
    // pass on.
    const bool video = services_->policies->allowFaceTime();
    const bool audio = services_->policies->allowFaceTimeAudio();
    std::shared_ptr<ContextButton> videoButton, audioButton;
    if (video) {
        videoButton = ButtonUtils::meetingButtonWithTarget<ContextButton>(
            ui::weakAction(this, [](ContactViewController& self) { self.didSelectFaceTime(false); }));
        ButtonUtils::sizeForTouchGuidelines(*videoButton);
        videoButton->setTag(1);
        videoButton->setAccessibilityIdentifier(u"contactFaceTimeVideoButtonIdentifier"_s);
    }
    if (audio) {
        audioButton = ButtonUtils::callButtonWithTarget<ContextButton>(
            ui::weakAction(this, [](ContactViewController& self) { self.didSelectFaceTime(true); }));
        ButtonUtils::sizeForTouchGuidelines(*audioButton);
        audioButton->setTag(2);
        audioButton->setAccessibilityIdentifier(u"contactFaceTimeAudioButtonIdentifier"_s);
    }
    if (videoButton && audioButton) {
        // right() is x plus width, so a margin left of each button becomes the gap between them.
        // Two buttons at x 8 with width 44 give 52 + 52 = 104: video takes 0 to 44, audio 60 to
        // 104. The lower of the two is centred, so heights of 44 and 40 put the second at y 2.
        // Both sums are taken before the frames are changed.
        const double width = videoButton->frame().right() + audioButton->frame().right();
        const double height = std::max(videoButton->frame().height(), audioButton->frame().height());
        auto both = std::make_shared<ui::View>(QRectF(0, 0, width, height));
        videoButton->setFrame(QRectF(0, (height - videoButton->frame().height()) / 2,
                                     videoButton->frame().width(), videoButton->frame().height()));
        audioButton->setFrame(QRectF(width - audioButton->frame().width(),
                                     (height - audioButton->frame().height()) / 2,
                                     audioButton->frame().width(), audioButton->frame().height()));
        both->addSubview(videoButton);
        both->addSubview(audioButton);
        return both;
    }
    if (videoButton)
        return videoButton;
    return audioButton;
}

void ContactViewController::didSelectFaceTime(bool audio) {
    // Checked again at the tap, as the policy may have changed since the buttons were made.
    const bool allowed =
        audio ? services_->policies->allowFaceTimeAudio() : services_->policies->allowFaceTime();
    if (!allowed || !rows_.contact())
        return;
    std::vector<std::pair<QString, fnd::Url>> targets;
    // The rows are, in order of offer, the mobile, the first and second business and the first and
    // second home number. Fax, pager and the other numbers are left out.
    for (const int row : {0, 1, 5, 2, 8}) {
        const QString number = rows_.valueForIndexPath({S::Phone, row}).toString();
        if (number.isEmpty())
            continue;
        // A number that gives no FaceTime address is not offered. Both texts go into a single
        // arg() call, so a percent sign with a digit in a label is not replaced a second time.
        if (const auto url = ContactUrls::faceTimeUrl(audio, number))
            targets.emplace_back(u"%1: %2"_s.arg(rows_.labelForIndexPath({S::Phone, row}), number), *url);
    }
    // These are the three mail address rows; the messaging addresses and the web page after them
    // are not used.
    for (const int row : {0, 1, 2}) {
        const QString address = rows_.valueForIndexPath({S::Internet, row}).toString();
        if (address.isEmpty())
            continue;
        if (const auto url = ContactUrls::faceTimeUrl(audio, address))
            targets.emplace_back(address, *url);
    }
    if (targets.empty())
        return;
    // With a single target there is nothing to choose, so it opens at once. With none, the tap has
    // no effect.
    if (targets.size() == 1) {
        openUrl(targets.front().second);
        return;
    }
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    sheet->viewController = weak_from_this();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const auto& [label, url] : targets) {
        // The action runs after this method has returned and targets is gone, so it carries a copy
        // of its address.
        const fnd::Url target = url;
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            label, CustomActionSheetAction::StyleDefault, [weak, target](auto&) {
                if (auto self = std::static_pointer_cast<ContactViewController>(weak.lock()))
                    self->openUrl(target);
            }));
    }
    sheet_ = sheet;
    ui::NavigationController* navigation = navigationController();
    if (navigation && NavigationControllerActionSheets::actionSheetsInPopover(*navigation))
        sheet->showFromIndexPath({S::FaceTime, 0}, *tableView(),
                                 ui::PopoverArrowDirectionUp | ui::PopoverArrowDirectionDown, true);
    else
        sheet->showInView(navigation ? *navigation->view() : *view());
}

void ContactViewController::openUrl(const std::optional<fnd::Url>& url) {
    // An empty optional stands for a value that could not be made into an address. It is logged
    // and otherwise ignored, so callers need not check.
    if (!url) {
        TVN_LOG(TVNLOG_WARNING, u"A contact value gives no address to open");
        return;
    }
    ui::Application::sharedApplication().openURL(*url);
}

// ---------------------------------------------------------------- copy menu, alerts

void ContactViewController::showCopyMenu(const QPointF& windowPoint) {
    ui::TableView* table = tableView();
    // The point comes in window coordinates, which is what the null view stands for, and is turned
    // into the table's own to find the row. A press outside the rows shows nothing.
    const QPointF point = table->convertPointFromView(windowPoint, nullptr);
    const auto indexPath = table->indexPathForRowAtPoint(point);
    if (!indexPath)
        return;
    ui::TableViewCell* cell = table->cellForRowAtIndexPath(*indexPath);
    if (!cell)
        return;
    if (indexPath->section == S::Header) {
        // The header gets the point too, as its menu depends on where it was pressed. A property
        // row has one menu for the whole cell.
        if (auto* header = dynamic_cast<ContactHeaderCell*>(cell))
            header->showMenuForPoint(cell->convertPointFromView(windowPoint, nullptr));
        return;
    }
    if (auto* property = dynamic_cast<ContactPropertyCell*>(cell))
        property->showMenu();
}

void ContactViewController::presentAlert(const QString& title, const QString& message) {
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}

// ---------------------------------------------------------------- values

void ContactViewController::setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) {
    rows_.setRowValue(value, indexPath);
    // The name fields are in the header, so an edit there can decide whether the contact may be
    // saved.
    if (indexPath.section == S::Header)
        updateSaveEnabled();
}

// ---------------------------------------------------------------- life cycle

void ContactViewController::loadView() {
    ui::TableViewController::loadView();
}

void ContactViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setAccessibilityIdentifier(u"kContactTableViewIdentifier"_s);
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setBackgroundColor(ColorUtils::AppBackgroundColor());
    table->setSectionFooterHeight(0);
    ui::LongPressGestureRecognizer::attach(
        *table, ui::weakAction(this, [](ContactViewController& self, ui::GestureRecognizer& gesture) {
            // A long press goes through several states; reacting just to the first shows the menu
            // once per press.
            if (gesture.state() == ui::GestureRecognizerState::Began)
                self.showCopyMenu(gesture.locationInView(nullptr));
        }));
    firstResponderController_ = std::make_shared<TextViewCellFirstResponderController>();
    firstResponderController_->setTableView(table);
    refreshToolbar(false);
    setupNavigationButtons();
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Showing and hiding share one handler. Hiding stores an empty frame, which
    // keepEditedRowAboveKeyboard() takes as no keyboard, and so the extra inset is removed.
    const auto keyboard = [this](bool shown) {
        return ui::weakAction(
            this, [shown](ContactViewController& self, const fnd::Notification& notification) {
                self.keyboardFrame_ = shown ? ui::Keyboard::frameEnd(notification.userInfo) : QRectF();
                self.keepEditedRowAboveKeyboard();
            });
    };
    notificationObservers_.push_back(
        center.addObserverForName(QString::fromUtf16(ui::kKeyboardWillShowNotification), nullptr,
                                  fnd::DispatchQueue::main(), keyboard(true)));
    notificationObservers_.push_back(
        center.addObserverForName(QString::fromUtf16(ui::kKeyboardWillHideNotification), nullptr,
                                  fnd::DispatchQueue::main(), keyboard(false)));
    // A fetch can begin before the table exists, and refreshControl() then creates the control
    // without attaching it. This makes up for that.
    if (needsContactFetchFromServerUX())
        table->setRefreshControl(refreshControl_);
}

void ContactViewController::keepEditedRowAboveKeyboard() {
    if (!isViewLoaded())
        return;
    ui::TableView* table = tableView();
    ui::EdgeInsets insets = table->contentInset();
    // The inset added last time is taken off first, so repeated notifications do not add up and
    // the part of the inset that others set is kept.
    insets.bottom -= keyboardInset_;
    keyboardInset_ = 0;
    ui::Window* window = table->window();
    if (window && !keyboardFrame_.isEmpty()) {
        const QRectF onWindow = table->convertRectToView(table->bounds(), nullptr);
        // This is how far the keyboard reaches over the table. A table ending at 800 with the
        // keyboard at 500 gets 300; one ending at 400 would give -100 and is held at 0. The
        // table's height is the upper limit.
        keyboardInset_ = std::clamp(onWindow.bottom() - keyboardFrame_.top(), 0.0, onWindow.height());
    }
    insets.bottom += keyboardInset_;
    table->setContentInset(insets);
    if (keyboardInset_ <= 0)
        return;
    // The cell of the field being edited (its whole row), when the field is in this table.
    ui::View* edited = window->firstResponder();
    if (!edited || !edited->isDescendantOfView(table))
        return;
    // Climbing to the enclosing cell brings the whole row into view and not just the text field.
    // If no cell is found on the way, the field itself is used.
    for (ui::View* view = edited; view && view != table; view = view->superview())
        if (dynamic_cast<ui::TableViewCell*>(view)) {
            edited = view;
            break;
        }
    const QRectF row = edited->convertRectToView(edited->bounds(), table);
    // The bounds of a scrolling view begin at its content offset, so this area and the row are in
    // the same coordinates. With offset 0 and a visible bottom of 500, a row ending at 564 scrolls
    // the table by 64. With offset 100, a row starting at 60 scrolls it back to 60.
    const QRectF visible = table->bounds().adjusted(0, 0, 0, -keyboardInset_);
    if (row.bottom() > visible.bottom())
        table->setContentOffset(QPointF(table->contentOffset().x(),
                                        table->contentOffset().y() + row.bottom() - visible.bottom()));
    else if (row.top() < visible.top())
        table->setContentOffset(
            QPointF(table->contentOffset().x(), table->contentOffset().y() + row.top() - visible.top()));
}

void ContactViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    refreshToolbar(false);
    // A row that opened another app can still be selected when the user returns, so the selection
    // is cleared then. The observer lives from here until viewWillDisappear(), so a screen that is
    // not showing does not react.
    foregroundObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        u"UIApplicationWillEnterForegroundNotification"_s, nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, [](ContactViewController& self) {
            if (const auto selected = self.tableView()->indexPathForSelectedRow())
                self.tableView()->deselectRowAtIndexPath(*selected, true);
        }));
}

void ContactViewController::viewWillDisappear(bool animated) {
    ui::TableViewController::viewWillDisappear(animated);
    foregroundObserver_ = {};
}

void ContactViewController::scaleDynamicType() {
    if (isViewLoaded())
        tableView()->reloadData();
}

void ContactViewController::onClose() {
    // Closing ends a lookup still under way. The handle is dropped as well, so the destructor does
    // not cancel it a second time.
    if (serverFetch_) {
        serverFetch_->cancelOperation();
        serverFetch_.reset();
    }
}

QSizeF ContactViewController::preferredContentSizeForPopover() {
    // A size set from outside takes precedence. Otherwise the height comes from the content, and
    // the layout must run first so that contentSize() reflects the current rows.
    if (!preferredContentSize().isEmpty())
        return preferredContentSize();
    ui::TableView* table = tableView();
    table->layoutIfNeeded();
    return QSizeF(320, table->contentSize().height());
}
