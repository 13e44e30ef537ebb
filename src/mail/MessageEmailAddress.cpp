/*
 * Creates address rows, copies them between contexts and finds a sender's rows. The two create
 * methods differ in one point: createWithContext() tidies its input, while
 * createWithEmailAddress() stores it unchanged, which is what cloning relies on. A new row belongs
 * to no message until the caller links it.
 */
#include "mail/MessageEmailAddress.h"

#include "mail/MessageItem.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

MessageEmailAddressPtr MessageEmailAddress::createWithContext(const ManagedObjectContextPtr& context,
                                                              const QString& emailAddress,
                                                              const QString& name) {
    auto address = insertInManagedObjectContext(context);
    if (!address)
        return nullptr;
    const QString trimmedAddress = emailAddress.trimmed();
    const QString trimmedName = name.trimmed();
    address->setEmailAddress(trimmedAddress);
    address->setDisplayName(trimmedName.isEmpty() ? trimmedAddress : trimmedName);
    return address;
}

MessageEmailAddressPtr MessageEmailAddress::createWithEmailAddress(const QString& emailAddress,
                                                                   const QString& displayName,
                                                                   const ManagedObjectContextPtr& context) {
    auto address = insertInManagedObjectContext(context);
    if (!address)
        return nullptr;
    address->setEmailAddress(emailAddress);
    address->setDisplayName(displayName);
    return address;
}

// Copies just the two texts, not the links to messages, so the clone can live in a different
// context from the original.
MessageEmailAddressPtr MessageEmailAddress::createCloneFromOther(const MessageEmailAddress& other,
                                                                 const ManagedObjectContextPtr& context) {
    return createWithEmailAddress(other.emailAddress(), other.displayName(), context);
}

std::optional<std::vector<MessageEmailAddressPtr>>
MessageEmailAddress::messageEmailAddressWithAddress(const QString& emailAddress,
                                                    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.includesSubentities = false;
    // The account is reached through the message that has this row as its sender. Rows that are
    // only recipients have no such message and do not match. The address is compared as given,
    // without trimming.
    request.predicate =
        key(_MessageEmailAddressAttributes::emailAddress).equals(emailAddress, kCaseInsensitive) &&
        key(_MessageEmailAddressRelationships::inverseFrom + u"."_s +
            _MessageItemRelationships::exchangeAccount) == account;
    return StoreLog::fetch<MessageEmailAddress>(account->managedObjectContext(), request);
}

QString MessageEmailAddress::nameOrAddress() const {
    const QString name = displayName();
    // Trimming only decides whether there is a name; the name itself is returned as stored, with
    // any surrounding blanks.
    return name.trimmed().isEmpty() ? emailAddress() : name;
}
