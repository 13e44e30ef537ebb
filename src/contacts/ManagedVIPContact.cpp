/*
 * Maintains the VIP records of an account: their order, their tie to the contact's "VIP" category
 * and the unread counts shown for them. Linking a contact adds the category and deleting the
 * record removes it, while the contact's own willSave covers the opposite direction, from category
 * to record. Positions count from 0 within an account, and the methods that add, move or remove an
 * entry renumber its neighbours. The methods change objects in the context and leave saving to the
 * caller.
 */
#include "contacts/ManagedVIPContact.h"

#include "contacts/ContactSideEntities.h"
#include "contacts/ContactsServices.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QSet>

using namespace store;
using namespace Qt::StringLiterals;

namespace {
using VipA = _ManagedVIPContactAttributes;
using VipR = _ManagedVIPContactRelationships;
// ManagedObjectContact::willSave compares with the same literal; the two must stay equal, or
// category and record would no longer find each other.
const QString kVipCategory = u"VIP"_s;

// The contact carries "VIP" again or no more: marked for upload, and the push service told.
void markContactChanged(ManagedObjectContact& contact) {
    contact.setClientModifiedTime(fnd::Date::now());
    ContactsServices::registerClientChangeOccurred();
}
} // namespace

std::shared_ptr<ManagedVIPContact>
ManagedVIPContact::createForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    // The count is also the first free position: with entries at 0, 1 and 2 the new one gets 3.
    const quint64 count = ensureOrderOfListForAccount(account);
    auto entry = insertInManagedObjectContext(account->managedObjectContext());
    if (!entry)
        return nullptr;
    entry->setAccount(account);
    entry->setOrderIndexValue(static_cast<qint32>(count));
    return entry;
}

std::shared_ptr<ManagedVIPContact>
ManagedVIPContact::createForContact(const std::shared_ptr<ManagedObjectContact>& contact) {
    if (!contact)
        return nullptr;
    auto entry = createForAccount(contact->exchangeAccount());
    if (!entry) {
        // A contact without account still gets its record, in its own context.
        entry = insertInManagedObjectContext(contact->managedObjectContext());
        if (!entry)
            return nullptr;
        entry->setOrderIndexValue(0);
    }
    entry->setContact(contact);
    return entry;
}

// Closes gaps and returns the number of entries. Positions 0, 2 and 5 become 0, 1 and 2, and the
// result is 3. Only entries whose number differs are written, so a list in order stays unchanged.
// Without an account or a fetch result it returns 0.
quint64 ManagedVIPContact::ensureOrderOfListForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    const auto entries = allVIPContactsForAccount(account);
    if (!entries)
        return 0;
    qint32 index = 0;
    for (const auto& entry : *entries) {
        if (entry->orderIndex() != index)
            entry->setOrderIndexValue(index);
        ++index;
    }
    return entries->size();
}

void ManagedVIPContact::setContact(const std::shared_ptr<ManagedObjectContact>& value) {
    // A contact that already has the category is neither given a second one nor marked for upload.
    // This is the case when its own willSave creates the record.
    if (value && !value->hasCategoryNamed(kVipCategory)) {
        auto category =
            ManagedObjectContactCategory::createWithCategoryName(kVipCategory, managedObjectContext());
        if (category)
            value->addCategoriesObject(category);
        markContactChanged(*value);
    }
    _ManagedVIPContact::setContact(value);
}

void ManagedVIPContact::moveContactTo(quint64 index) {
    const auto current = orderIndex();
    const qint64 b = current.value_or(0);
    const qint64 a = static_cast<qint64>(index);
    if (a == b)
        return;
    const auto context = managedObjectContext();
    auto request = FetchRequest::withEntityName(entityName());
    // Only the entries between the old and new place shift. Moving from 1 to 3 selects 2 to 3 and
    // renumbers them 1 and 2; moving from 3 to 1 selects 1 to 2 and renumbers them 2 and 3.
    const qint64 low = a > b ? b + 1 : a;
    const qint64 high = a > b ? a : b - 1;
    request.predicate =
        key(VipR::account) == account() && key(VipA::orderIndex) >= low && key(VipA::orderIndex) <= high;
    // Ascending order matters, because the new numbers are handed out in the order of the rows.
    request.sortDescriptors = {SortDescriptor{VipA::orderIndex, true}};
    if (context) {
        if (auto rows = context->fetch<ManagedVIPContact>(request)) {
            qint64 next = a > b ? b : a + 1;
            for (const auto& row : *rows) {
                if (row.get() == this)
                    continue;
                row->setOrderIndexValue(static_cast<qint32>(next++));
            }
        }
    }
    setOrderIndexValue(static_cast<qint32>(a));
}

// Entries behind this one move up by one: taking out 1 from 0 to 3 turns 2 into 1 and 3 into 2.
// The entry's own position is then cleared, so a second call returns at once and shifts nothing.
void ManagedVIPContact::removeFromOrderList() {
    const auto current = orderIndex();
    if (!current)
        return;
    const auto context = managedObjectContext();
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(VipR::account) == account() && key(VipA::orderIndex) > *current;
    if (context) {
        if (auto rows = context->fetch<ManagedVIPContact>(request)) {
            for (const auto& row : *rows)
                row->setOrderIndexValue(row->orderIndexValue() - 1);
        }
    }
    setOrderIndex(std::nullopt);
}

std::optional<std::vector<std::shared_ptr<ManagedVIPContact>>>
ManagedVIPContact::allVIPContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(VipR::account) == account;
    // ensureOrderOfListForAccount relies on this order when it renumbers.
    request.sortDescriptors = {SortDescriptor{VipA::orderIndex, true}};
    return StoreLog::fetch<ManagedVIPContact>(account->managedObjectContext(), request);
}

std::optional<std::vector<std::shared_ptr<ManagedVIPContact>>>
ManagedVIPContact::allVIPContactsInContext(const ManagedObjectContextPtr& context) {
    return StoreLog::fetch<ManagedVIPContact>(context, FetchRequest::withEntityName(entityName()));
}

quint64 ManagedVIPContact::countForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return 0;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(VipR::account) == account;
    const auto count = StoreLog::count(account->managedObjectContext(), request);
    // A failed count gives 0, just like an account without VIPs.
    return count ? static_cast<quint64>(*count) : 0;
}

quint64 ManagedVIPContact::numberOfUnreadMessagesInFolder(const std::shared_ptr<Folder>& folder) const {
    quint64 count = 0;
    for (const auto& message : messageItems()) {
        // The folder must be non-null, or messages without a parent folder would match a null
        // argument. Folders are compared as objects, so the folder has to come from the record's
        // own context.
        if (!message->isReadValue() && folder && message->parentFolder() == folder)
            ++count;
    }
    return count;
}

quint64
ManagedVIPContact::numberOfInboxUnreadMessagesForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return 0;
    const auto inbox = Folder::inboxForAccountId(account->accountId(), account->managedObjectContext());
    const auto entries = allVIPContactsForAccount(account);
    if (!entries || !inbox)
        return 0;
    quint64 sum = 0;
    for (const auto& entry : *entries)
        sum += entry->numberOfUnreadMessagesInFolder(inbox);
    return sum;
}

// Counts every unread message of the inbox conversations that involve a VIP, including messages
// from other people in them.
quint64 ManagedVIPContact::numberOfInboxConversationUnreadMessagesForAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return 0;
    const auto inbox = Folder::inboxForAccountId(account->accountId(), account->managedObjectContext());
    const auto entries = allVIPContactsForAccount(account);
    if (!entries || !inbox)
        return 0;
    std::vector<std::shared_ptr<ManagedObjectConversation>> conversations;
    QSet<const void*> seen;
    for (const auto& entry : *entries) {
        for (const auto& conversation : entry->conversations()) {
            // A conversation can hang on several VIP records. With 3 unread messages and two VIPs
            // it must add 3, not 6, so each is collected once. The vector keeps the objects alive,
            // which keeps the addresses in the set valid as identities.
            if (conversation->folder() == inbox && !seen.contains(conversation.get())) {
                seen.insert(conversation.get());
                conversations.push_back(conversation);
            }
        }
    }
    quint64 count = 0;
    for (const auto& conversation : conversations) {
        for (const auto& message : conversation->messages()) {
            if (!message->isReadValue())
                ++count;
        }
    }
    return count;
}

void ManagedVIPContact::willSave() {
    // A record has no purpose without its contact, so it deletes itself on save. The isDeleted
    // test keeps it from asking for the deletion again.
    if (!contact() && !isDeleted()) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _ManagedVIPContact::willSave();
}

void ManagedVIPContact::prepareForDeletion() {
    // When the contact's willSave deletes the record, the category is already gone and the contact
    // is not marked again. In other cases it must be removed here, or the contact's next save
    // would create a new record.
    if (const auto linked = contact(); linked && linked->hasCategoryNamed(kVipCategory)) {
        linked->removeCategoryWithName(kVipCategory);
        markContactChanged(*linked);
    }
    _ManagedVIPContact::prepareForDeletion();
}
