/*
 * Creates, saves and deletes stored contacts and keeps their dependent fields in step. An edit
 * reaches the store through save(), which stamps it and computes the sort names before the context
 * saves; willSave then settles the derived fields in a fixed order, since the e-mail and VIP steps
 * build on the names and categories already in place. The slot helpers give the three numbered
 * e-mail fields one indexed form, so that loops can handle address text and suggestion link
 * together. Deletion goes through deleteContact, which leaves a tombstone, and prepareForDeletion,
 * which undoes the device copy and the suggestion links.
 */
#include "contacts/ManagedObjectContact.h"

#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/ManagedVIPContact.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Date.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

// Null comes back only when the insert fails; an account or folder that is not found just leaves
// its link empty. The folder is looked up only when both ids are non-empty, because the search
// needs the account as well.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::createWithAccountId(const QString& accountId, const QString& folderId,
                                          const ManagedObjectContextPtr& context) {
    auto contact = insertInManagedObjectContext(context);
    if (!contact)
        return nullptr;
    contact->setServerContactExistsValue(false);
    contact->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
    if (!folderId.isEmpty() && !accountId.isEmpty())
        contact->setFolder(Folder::findExistingFolderWithId(folderId, accountId, context));
    return contact;
}

// Both values go into one arg call, which fills the two places in a single pass. With chained
// calls, a folder id containing "%2" would be taken for the second place.
QString ManagedObjectContact::generateClientID(const QString& folderId) {
    return u"clientId:%1:%2"_s.arg(folderId, fnd::createUuidString());
}

// Account and folder are passed as ids because the target context may differ from the contact's
// own. A contact with a folder but no account gives a clone without folder, since the empty
// account id stops the folder lookup.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::cloneInManagedObjectContext(const ManagedObjectContextPtr& context) {
    const auto account = exchangeAccount();
    const QString accountId = account ? account->accountId() : QString();
    QString folderId;
    if (const auto ownFolder = folder())
        folderId = ownFolder->folderId();
    else if (const auto defaultFolder = Folder::defaultContactsForAccount(accountId, context))
        folderId = defaultFolder->folderId();
    auto clone = createWithAccountId(accountId, folderId, context);
    if (clone)
        clone->setContactPropertiesFromContact(*this);
    return clone;
}

// Slots run from 1 to 3. Another number reads as no link here and is ignored by setEmailLink.
std::shared_ptr<AutoSuggestListEntry> ManagedObjectContact::emailLink(int slot) const {
    switch (slot) {
    case 1:
        return email1();
    case 2:
        return email2();
    case 3:
        return email3();
    default:
        return nullptr;
    }
}

void ManagedObjectContact::setEmailLink(int slot, const std::shared_ptr<AutoSuggestListEntry>& entry) {
    switch (slot) {
    case 1:
        setEmail1(entry);
        break;
    case 2:
        setEmail2(entry);
        break;
    case 3:
        setEmail3(entry);
        break;
    default:
        break;
    }
}

QString ManagedObjectContact::emailAddressInSlot(int slot) const {
    switch (slot) {
    case 1:
        return email1Address();
    case 2:
        return email2Address();
    case 3:
        return email3Address();
    default:
        return QString();
    }
}

void ManagedObjectContact::setEmailAddressInSlot(int slot, const QString& value) {
    switch (slot) {
    case 1:
        setEmail1Address(value);
        break;
    case 2:
        setEmail2Address(value);
        break;
    case 3:
        setEmail3Address(value);
        break;
    default:
        break;
    }
}

// Clears the link on both sides and leaves the address text alone. The entry is held in a local
// first, because it is still needed for the inverse call after the slot has been emptied.
void ManagedObjectContact::unlinkEmailSlot(int slot) {
    const auto entry = emailLink(slot);
    if (!entry)
        return;
    const auto self = std::static_pointer_cast<ManagedObjectContact>(shared_from_this());
    setEmailLink(slot, nullptr);
    switch (slot) {
    case 1:
        entry->removeInverseEmail1Object(self);
        break;
    case 2:
        entry->removeInverseEmail2Object(self);
        break;
    // Only slot 3 arrives here: for a number outside 1 to 3 emailLink gives null and the method
    // has already returned.
    default:
        entry->removeInverseEmail3Object(self);
        break;
    }
}

void ManagedObjectContact::willSave() {
    // A contact being deleted skips the steps below, which could otherwise link it to suggestion
    // entries again or create a new VIP record for it.
    if (isDeleted()) {
        _ManagedObjectContact::willSave();
        return;
    }
    // 1. Client id.
    if (itemId().isNull()) {
        // Without a folder the id stays null, and a later save tries again once a folder is set.
        // An id that exists is never replaced here.
        if (const auto ownFolder = folder())
            setItemId(generateClientID(ownFolder->folderId()));
    }
    // 2. Display name; 3. file-as.
    const QString composed = constructDisplayName(QString());
    // Must come before the file-as and address steps, which both read the display name.
    if (composed != displayName())
        setDisplayName(composed);
    // File-as takes the display name only while it is null, so a later rename leaves an existing
    // file-as text unchanged.
    if (!displayName().isNull() && fileAs().isNull())
        setFileAs(displayName());
    // 4. Addresses in the compound form, linked to their suggestion entries.
    const bool searchResult = dynamic_cast<ManagedObjectContactSearchResult*>(this) != nullptr;
    // Example: the display name is now "Ann Lee" and slot 1 still has the name part "Ann Li". The
    // names differ, so the bare address is taken out and stored again with "Ann Lee" in front, and
    // the suggestion entry is looked up anew. A blank address only drops its link.
    for (int slot = 1; slot <= 3; ++slot) {
        const QString address = emailAddressInSlot(slot);
        if (address.trimmed().isEmpty()) {
            unlinkEmailSlot(slot);
            continue;
        }
        if (getDisplayNameFromCompoundEmail(address) != displayName()) {
            const QString bare = getEmailFromCompoundEmail(address);
            setEmailAddressInSlot(slot, compoundEmailWithDisplayName(displayName(), bare));
            // A link to an entry for another address is removed on both sides before a new one is
            // set. Letter case does not count as a difference.
            if (const auto entry = emailLink(slot);
                entry && entry->emailAddress().compare(bare, Qt::CaseInsensitive) != 0)
                unlinkEmailSlot(slot);
            // Runs even when a fitting link exists, because the lookup also passes the new name on
            // to the suggestion entry.
            if (!searchResult)
                setEmailLink(slot, autoSuggestListEntryForCompoundEmailAddress(emailAddressInSlot(slot)));
        }
        // Catches a slot whose name part was already right but which has no link yet.
        if (!emailLink(slot) && !searchResult)
            setEmailLink(slot, autoSuggestListEntryForCompoundEmailAddress(emailAddressInSlot(slot)));
    }
    // 5. VIP status follows the category "VIP".
    const auto self = std::static_pointer_cast<ManagedObjectContact>(shared_from_this());
    auto vip = vipContact();
    // With the category and no record, one is created; with a record and no category, the record
    // is deleted and the local cleared, so that the level step below leaves it alone.
    if (!vip && hasCategoryNamed(u"VIP"_s)) {
        vip = ManagedVIPContact::createForContact(self);
    } else if (vip && !hasCategoryNamed(u"VIP"_s)) {
        if (auto context = managedObjectContext())
            context->deleteObject(vip);
        vip = nullptr;
    }
    // 6. Every saved change of a VIP's contact or picture is a change of its VIP record.
    if (vip && !vip->isDeleted()) {
        const auto picture = pictureReference();
        // The picture is an object of its own, so its changes are asked for separately from the
        // contact's.
        const bool changed = isInserted() || isUpdated() || (picture && picture->hasChanges());
        // The level rises once per save: from 4 it goes to 5, and if willSave runs again before
        // the save completes, the level is already among the changed values and stays 5.
        if (changed && !vip->changedValues().contains(_ManagedVIPContactAttributes::contactLevel))
            vip->setContactLevelValue(vip->contactLevelValue() + 1);
    }
    _ManagedObjectContact::willSave();
}

std::shared_ptr<AutoSuggestListEntry>
ManagedObjectContact::autoSuggestListEntryForCompoundEmailAddress(const QString& compound) {
    if (dynamic_cast<ManagedObjectContactSearchResult*>(this) || compound.isEmpty())
        return nullptr;
    const QString name = autoSuggestDisplayName();
    const QString bare = getEmailFromCompoundEmail(compound);
    const auto account = exchangeAccount();
    const auto found = AutoSuggestListEntry::findAllWithEmailAddresses({bare}, account);
    // When several entries match, the first is updated and used. No result and an empty result
    // both lead to a new entry.
    if (found && !found->empty()) {
        auto entry = found->front();
        entry->updateWithDisplayName(name, thumbnail());
        return entry;
    }
    return AutoSuggestListEntry::createWithEmailAddress(bare, name, thumbnail(), account);
}

void ManagedObjectContact::deleteManagedObjectEmailAddressesForContact() {
    for (int slot = 1; slot <= 3; ++slot)
        unlinkEmailSlot(slot);
}

// Clearing the link must also drop the category; otherwise the next willSave would find "VIP"
// without a record and create one again.
void ManagedObjectContact::setVipContact(const std::shared_ptr<ManagedVIPContact>& value) {
    if (!value)
        removeCategoryWithName(u"VIP"_s);
    // Observers of the display name hear of the change.
    _ManagedObjectContact::setDisplayName(displayName());
    _ManagedObjectContact::setVipContact(value);
}

void ManagedObjectContact::prepareForDeletion() {
    setIsBeingDeletedValue(true);
    // Happens before the links are taken down, and only for a contact that has a device record
    // while syncing to the device is on.
    if (iOSAddressBookRecordID() && Settings::autoSyncToLocalContacts()) {
        IOSAddressBook addressBook;
        addressBook.removeContactFromAddressBook(*this);
    }
    deleteManagedObjectEmailAddressesForContact();
    _ManagedObjectContact::prepareForDeletion();
}

void ManagedObjectContact::deleteContact() {
    const auto context = managedObjectContext();
    // The tombstone takes item id, folder and account from the contact, so it is written before
    // the delete. A contact the server does not know needs none.
    if (serverContactExistsValue()) {
        const auto ownFolder = folder();
        ManagedObjectDeletedContact::insertForContactServerId(
            itemId(), ownFolder ? ownFolder->folderId() : QString(), exchangeAccount());
    }
    if (context)
        context->deleteObject(shared_from_this());
}

fnd::Status ManagedObjectContact::save() {
    // Only a contact known to the server gets the stamp; one created on the device is left
    // unstamped here.
    if (serverContactExistsValue())
        setClientModifiedTime(fnd::Date::now());
    if (ZulManager::enableContactExport() && !IOSAddressBook::contactsSyncEnabledForExchange() &&
        Settings::autoSyncToLocalContacts()) {
        IOSAddressBook addressBook;
        addressBook.addContact(*this);
    }
    configureSortNames();
    const auto context = managedObjectContext();
    if (!context)
        return fnd::Error(u"com.tovrin.contacts"_s, 1,
                          {{u"NSLocalizedDescription"_s, u"The contact has no context"_s}});
    // A failed save keeps the edit in the context (it is not refreshed away) and is reported.
    auto status = context->save();
    if (!status) {
        StoreLog::logSaveFailure(status.error());
        return status;
    }
    // Refreshing without merging drops the values in memory, so it may only follow a successful
    // save.
    context->refreshObject(shared_from_this(), false);
    return status;
}

// Looks at the last saved values rather than the current ones: an id that willSave has just
// assigned does not count until the save has gone through.
bool ManagedObjectContact::persisted() const {
    const QVariantMap committed = committedValuesForKeys({_ManagedObjectContactAttributes::itemId});
    return committed.size() == 1 && committed.first().isValid() && !committed.first().isNull();
}

QString ManagedObjectContact::stringField(const QString& key) const {
    const QVariant value = valueForKey(key);
    return value.isValid() ? value.toString() : QString();
}

void ManagedObjectContact::setStringField(const QString& key, const QString& value) {
    using A = _ManagedObjectContactAttributes;
    // These keys must go through their setters, which recompose the display name; a plain key
    // write would bypass that. The setters are virtual, so a call through the member pointer still
    // reaches a subclass's override.
    static const QHash<QString, void (ManagedObjectContact::*)(const QString&)> kRecomposing = {
        {A::firstName, &ManagedObjectContact::setFirstName},
        {A::lastName, &ManagedObjectContact::setLastName},
        {A::nickName, &ManagedObjectContact::setNickName},
        {A::middleName, &ManagedObjectContact::setMiddleName},
        {A::companyName, &ManagedObjectContact::setCompanyName},
        {A::mobilePhoneNumber, &ManagedObjectContact::setMobilePhoneNumber},
        {A::businessPhoneNumber, &ManagedObjectContact::setBusinessPhoneNumber},
        {A::homePhoneNumber, &ManagedObjectContact::setHomePhoneNumber},
        {A::iMAddress, &ManagedObjectContact::setIMAddress},
        {A::iMAddress2, &ManagedObjectContact::setIMAddress2},
        {A::iMAddress3, &ManagedObjectContact::setIMAddress3},
        {A::email1Address, &ManagedObjectContact::setEmail1Address},
        {A::email2Address, &ManagedObjectContact::setEmail2Address},
        {A::email3Address, &ManagedObjectContact::setEmail3Address},
        {A::displayName, &ManagedObjectContact::setDisplayName},
    };
    if (const auto it = kRecomposing.constFind(key); it != kRecomposing.constEnd()) {
        (this->*(it.value()))(value);
        return;
    }
    // A null string becomes an invalid variant and so clears the field, while an empty string is
    // stored as a value.
    setValueForKey(key, value.isNull() ? QVariant() : QVariant(value));
}
