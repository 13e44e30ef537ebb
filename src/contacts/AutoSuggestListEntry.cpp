#include "contacts/AutoSuggestListEntry.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/SharedIndexedCollation.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "util/StringMailUtils.h"
#include "util/StringUtils.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace {
using EntryA = _AutoSuggestListEntryAttributes;
using EntryR = _AutoSuggestListEntryRelationships;

QString trimmedOrEmpty(const QString& text) {
    return text.isNull() ? u""_s : text.trimmed();
}

std::optional<std::vector<std::shared_ptr<AutoSuggestListEntry>>>
entriesWithAddress(const QString& address, const std::shared_ptr<TKExchangeAccount>& account) {
    auto request = FetchRequest::withEntityName(AutoSuggestListEntry::entityName());
    request.predicate = key(EntryA::emailAddress).equals(address, kCaseInsensitive) &&
                        key(EntryR::exchangeAccount) == account;
    return StoreLog::fetch<AutoSuggestListEntry>(account->managedObjectContext(), request);
}
} // namespace

std::shared_ptr<AutoSuggestListEntry>
AutoSuggestListEntry::createWithEmailAddress(const QString& emailAddress, const QString& displayName,
                                             const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    auto entry = insertInManagedObjectContext(account->managedObjectContext());
    if (!entry)
        return nullptr;
    const QString address = trimmedOrEmpty(emailAddress);
    const QString name = trimmedOrEmpty(displayName);
    entry->setEmailAddress(address);
    entry->setDisplayName(name.isEmpty() ? address : name);
    entry->setExchangeAccount(account);
    entry->setGroupSortName(entry->getGroupSortName());
    return entry;
}

std::shared_ptr<AutoSuggestListEntry>
AutoSuggestListEntry::createWithEmailAddress(const QString& emailAddress, const QString& displayName,
                                             const QByteArray& thumbnailData,
                                             const std::shared_ptr<TKExchangeAccount>& account) {
    auto entry = createWithEmailAddress(emailAddress, displayName, account);
    if (entry)
        entry->setThumbnailData(thumbnailData);
    return entry;
}

std::optional<std::vector<std::shared_ptr<AutoSuggestListEntry>>>
AutoSuggestListEntry::findAllWithEmailAddresses(const QStringList& emailAddresses,
                                                const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(entityName());
    request.predicate = key(EntryA::emailAddress).in(emailAddresses, kCaseInsensitive) &&
                        key(EntryR::exchangeAccount) == account;
    return StoreLog::fetch<AutoSuggestListEntry>(account->managedObjectContext(), request);
}

void AutoSuggestListEntry::didReceiveMessageWithFromAddress(
    const QString& emailAddress, const QString& displayName,
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account || !StringMailUtils::isValidEmailAddress(emailAddress))
        return;
    const auto found = entriesWithAddress(emailAddress, account);
    if (!found || found->empty()) {
        createWithEmailAddress(emailAddress, displayName, account);
        return;
    }
    for (const auto& entry : *found) {
        if (entry->isLinkedToContact())
            continue;
        if (displayName.compare(emailAddress, Qt::CaseInsensitive) == 0)
            continue;
        if (displayName == entry->displayName())
            continue;
        entry->setDisplayName(displayName);
        entry->setGroupSortName(entry->getGroupSortName());
    }
}

std::shared_ptr<AutoSuggestListEntry>
AutoSuggestListEntry::findOrInsertWithEmailAddress(const QString& emailAddress, const QString& displayName,
                                                   const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return nullptr;
    const auto found = entriesWithAddress(emailAddress, account);
    if (found && !found->empty())
        return found->front();
    auto entry = insertInManagedObjectContext(account->managedObjectContext());
    if (!entry)
        return nullptr;
    entry->setEmailAddress(emailAddress);
    entry->setDisplayName(displayName);
    entry->setExchangeAccount(account);
    entry->setGroupSortName(entry->getGroupSortName());
    return entry;
}

void AutoSuggestListEntry::didQueueMessageToRecipients(const QList<QPair<QString, QString>>& recipients,
                                                       const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return;
    QStringList addresses;
    for (const auto& [address, name] : recipients) {
        addresses << address;
        const auto found = entriesWithAddress(address, account);
        if (!found || found->empty())
            createWithEmailAddress(address, name, account);
    }
    const auto entries = findAllWithEmailAddresses(addresses, account);
    if (!entries)
        return;
    for (const auto& entry : *entries)
        entry->setSendCountValue(entry->sendCountValue() + 1);
}

void AutoSuggestListEntry::setDisplayName(const QString& value) {
    _AutoSuggestListEntry::setDisplayName(value.isNull() ? u""_s : value);
    setPinyinSearchName(value.isNull() ? QString() : StringUtils::convertToPinyinSearchName(value));
}

void AutoSuggestListEntry::setEmailAddress(const QString& value) {
    _AutoSuggestListEntry::setEmailAddress(value.isNull() ? u""_s : value);
}

void AutoSuggestListEntry::updateWithDisplayName(const QString& displayName,
                                                 const QByteArray& thumbnailData) {
    setDisplayName(displayName);
    setThumbnailData(thumbnailData);
    setGroupSortName(getGroupSortName());
}

QString AutoSuggestListEntry::getGroupSortName() const {
    const SharedIndexedCollation& collation = SharedIndexedCollation::sharedCollation();
    const QString name = displayName();
    const int section = collation.sectionForObject(name, [name] { return name; });
    QString title;
    if (section >= 0 && section < collation.sectionTitles().size())
        title = collation.sectionTitles().at(section);
    return title.isEmpty() ? u"#"_s : title;
}

QString AutoSuggestListEntry::groupBy() {
    const QString stored = groupSortName();
    const QString fresh = getGroupSortName();
    if (fresh != stored)
        setGroupSortName(fresh);
    return stored;
}

bool AutoSuggestListEntry::isLinkedToContact() const {
    return !inverseEmail1().empty() || !inverseEmail2().empty() || !inverseEmail3().empty();
}

void AutoSuggestListEntry::removeInverseEmail1Object(const std::shared_ptr<ManagedObjectContact>& contact) {
    _AutoSuggestListEntry::removeInverseEmail1Object(contact);
    deleteWhenUnlinked();
}

void AutoSuggestListEntry::removeInverseEmail2Object(const std::shared_ptr<ManagedObjectContact>& contact) {
    _AutoSuggestListEntry::removeInverseEmail2Object(contact);
    deleteWhenUnlinked();
}

void AutoSuggestListEntry::removeInverseEmail3Object(const std::shared_ptr<ManagedObjectContact>& contact) {
    _AutoSuggestListEntry::removeInverseEmail3Object(contact);
    deleteWhenUnlinked();
}

void AutoSuggestListEntry::deleteWhenUnlinked() {
    if (isLinkedToContact() || isDeleted())
        return;
    if (const auto context = managedObjectContext())
        context->deleteObject(shared_from_this());
}
