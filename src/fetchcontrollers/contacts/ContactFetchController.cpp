/*
 * Supplies the lists of contacts, contact search results, VIP contacts and address suggestions,
 * each over one entity with its own filter and sort order. Most filters are made in two passes:
 * key names are written into the format first, then the owner object and the search text are bound
 * as values. The search-result list also watches local contacts matched to changed results, and
 * redraws a result's visible cell when its contact becomes or stops being a VIP. A new
 * performFetch drops that watching, and so does destruction.
 */
#include "fetchcontrollers/contacts/ContactFetchController.h"

#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/ManagedVIPContact.h"
#include "platform/foundation/StringFormat.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"

namespace {

using ContactKeys = _ManagedObjectContactAttributes;
using ContactLinks = _ManagedObjectContactRelationships;
using VipLinks = _ManagedVIPContactRelationships;
using SuggestionKeys = _AutoSuggestListEntryAttributes;

template <typename T> QVariant contactObjectArgument(const std::shared_ptr<T>& object) {
    return store::objectValue(std::static_pointer_cast<store::ManagedObject>(object));
}

const QString kGroupBySectionKey = QStringLiteral("groupBy");

} // namespace

// ---- ContactFetchController

QString ContactFetchController::sortKeyForSettings() {
    // The setting is read at each call, so a changed name order takes effect through the next
    // sortArray, not in a list already fetched.
    return Settings::isContactsSortOrderFirstLast() ? ContactKeys::groupSortNameFirstLast
                                                    : ContactKeys::groupSortNameLastFirst;
}

ContactFetchController::ContactFetchController(const QString& cacheName, ItemsViewPtr itemsView,
                                               const QString& /*accountId*/, std::shared_ptr<Folder> folder,
                                               const QString& sectionKeyPath,
                                               store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), ManagedObjectContact::entityName(),
                                        sortDescriptorsForSortKey(sortKeyForSettings()), sectionKeyPath, 0,
                                        std::move(context))
    , folder_(std::move(folder))
    , sectionsFirstLast_(sortKeyForSettings() == ContactKeys::groupSortNameFirstLast)
    , traditionalChinese_(ManagedObjectContact::isTraditionalChineseLanguage()) {
    fetchRequest().fetchBatchSize = kContactListFetchBatchSize;
    if (sectionKeyPath == kGroupBySectionKey) {
        // The controller owns the fetched results controller that calls this.
        fetchedResultsController().setSectionNameFunction([this](store::ManagedObject& object) {
            // sectionsFirstLast_ is read when a name is asked for, so the sections follow a name
            // order that sortArray took up after construction.
            const auto* contact = dynamic_cast<ManagedObjectContact*>(&object);
            return contact ? contact->groupByInOrder(sectionsFirstLast_, traditionalChinese_) : QString();
        });
    }
    setNeedNewPredicate(true);
}

// Not called by the constructor, so a list has to opt in. The results may then be faults that hold
// the four properties named here; a row that comes to show another property needs it added to the
// set.
void ContactFetchController::holdWhatListRowsShow() {
    fetchRequest().propertiesHeldByFaults = {ContactKeys::firstName, ContactKeys::middleName,
                                             ContactKeys::lastName, ContactKeys::jobTitle};
    fetchedResultsController().setHandsOutFaults(true);
}

std::optional<std::vector<store::SortDescriptor>> ContactFetchController::sortArray() {
    const QString key = sortKeyForSettings();
    // The section names must use the same name order as the sort. If only the sort changed,
    // contacts of one section could end up apart in the list.
    sectionsFirstLast_ = key == ContactKeys::groupSortNameFirstLast;
    return sortDescriptorsForSortKey(key);
}

std::optional<store::Predicate> ContactFetchController::searchPredicate() {
    // The doubled percent sign survives this pass as a single one: for a key K the header becomes
    // "K=%@ ", and the folder is bound to it later.
    const QString header = fnd::format(u"%@=%%@ ", ContactLinks::folder);
    // [c] ignores case, [cd] ignores case and accents. Typing "ann" finds the first name Anna, but
    // finds Joanna only through a field tested with contains, such as the display name, since
    // first names are matched from their start.
    const QString searchFormat = fnd::format(
        u" ((%@ beginswith [cd] %%@) OR (%@ beginswith [cd] %%@) OR (%@ contains [cd] %%@) OR (%@ beginswith "
        u"[c] %%@) "
        u"OR (%@ beginswith [cd] %%@) OR (%@ contains [c] %%@) OR (%@ contains [c] %%@) OR (%@ contains [c] "
        u"%%@) OR "
        u"(%@ contains [cd] %%@) OR (%@ contains [c] %%@))",
        ContactKeys::firstName, ContactKeys::lastName, ContactKeys::displayName, ContactKeys::alias,
        ContactKeys::accountName, ContactKeys::email1Address, ContactKeys::email2Address,
        ContactKeys::email3Address, ContactKeys::jobTitle, ContactKeys::pinyinSearchName);
    // The ten comparisons above take ten bound texts, so a comparison added or removed there must
    // change this number too.
    return buildPredicateForSearchString(searchString(), searchFormat, QStringList(10, QStringLiteral("%@")),
                                         header, {contactObjectArgument(folder_)});
}

// ---- ContactSearchResultFetchController

ContactSearchResultFetchController::ContactSearchResultFetchController(const QString& cacheName,
                                                                       ItemsViewPtr itemsView,
                                                                       store::ManagedObjectContextPtr context)
    : FetchResultsControllerAndDelegate(
          cacheName, std::move(itemsView), ManagedObjectContactSearchResult::entityName(),
          sortDescriptorsForSortKey(ContactKeys::displayName), QString(), 0, std::move(context)) {}

// The live token belongs to the base class and is still valid while this class's own members are
// destroyed. The observations therefore end first; otherwise a callback could reach maps already
// gone.
ContactSearchResultFetchController::~ContactSearchResultFetchController() {
    cleanupLocalContactsMonitored();
}

std::optional<std::vector<store::SortDescriptor>> ContactSearchResultFetchController::sortArray() {
    return sortDescriptorsForSortKey(ContactKeys::displayName);
}

// The search string is compared whole with searchUID here; it is not text to look for in names. A
// null string is bound as a null value, not as empty text.
std::optional<store::Predicate> ContactSearchResultFetchController::searchPredicate() {
    const QString uid = searchString();
    return predicateFromFormat(
        QStringLiteral("%K=%@"),
        {_ManagedObjectContactSearchResultAttributes::searchUID, uid.isNull() ? QVariant() : QVariant(uid)});
}

QString ContactSearchResultFetchController::serverIdForObject(const store::ManagedObjectPtr& object) const {
    const auto result = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(object);
    return result ? result->longID() : QString();
}

fnd::Status ContactSearchResultFetchController::performFetch() {
    // The old observations end before the maps their callback relies on are emptied. Monitoring
    // then starts from nothing and is filled again by the changes reported later.
    cleanupLocalContactsMonitored();
    localContactMonitored_.clear();
    searchResultObjectIDsForMonitoredContacts_.clear();
    return FetchResultsControllerAndDelegate::performFetch();
}

void ContactSearchResultFetchController::controllerDidChangeObject(
    store::FetchedResultsController& controller, const store::ManagedObjectPtr& object,
    const std::optional<fnd::IndexPath>& indexPath, store::FetchedResultsChangeType type,
    const std::optional<fnd::IndexPath>& newIndexPath) {
    FetchResultsControllerAndDelegate::controllerDidChangeObject(controller, object, indexPath, type,
                                                                 newIndexPath);
    if (accountID_.isEmpty())
        return;
    const auto result = std::dynamic_pointer_cast<ManagedObjectContactSearchResult>(object);
    // A result that has left its context, as a deleted one can, gives nothing to look up contacts
    // in.
    if (!result || !result->managedObjectContext())
        return;
    // Several local contacts may match; only the first is watched.
    const auto matches = result->findMatchingLocalContactsWithAccountId(accountID_);
    if (matches && !matches->empty() && matches->front())
        monitorChangeToContact(matches->front(), result->objectID());
}

// Writes two maps, contact to result and result to contact. If contact C was tied to result R1 and
// is now reported with R2, the entry of R1 is dropped, C points to R2 and R2 to C.
void ContactSearchResultFetchController::monitorChangeToContact(
    const std::shared_ptr<ManagedObjectContact>& contact, const store::ManagedObjectID& searchResult) {
    if (!contact)
        return;
    const store::ManagedObjectID contactId = contact->objectID();
    // The contact's earlier result (if any) no longer points at it.
    if (const auto previous = localContactMonitored_.find(contactId);
        previous != localContactMonitored_.end())
        searchResultObjectIDsForMonitoredContacts_.remove(previous.value());
    localContactMonitored_.insert(contactId, searchResult);
    searchResultObjectIDsForMonitoredContacts_.insert(searchResult, contact);
    // The observation needs no renewal, because the callback path looks up the contact's present
    // result when the VIP state changes.
    if (observations_.contains(contactId))
        return; // observed once, whatever the number of reports

    // The old value is read before the change, the new one after it.
    auto before = std::make_shared<store::ManagedObjectPtr>();
    // Copied captures are const in this lambda, so both values sit behind shared pointers: the
    // will-change call writes them and the call after the change reads them.
    auto hadBefore = std::make_shared<bool>(false);
    // A strong capture would keep the contact alive for as long as it is observed.
    std::weak_ptr<ManagedObjectContact> weakContact = contact;
    const std::weak_ptr<FetchResultsControllerAndDelegate*> alive = liveToken();
    observations_.insert(contactId,
                         std::make_shared<fnd::ObserverToken>(contact->observeValueForKey(
                             ContactLinks::vipContact, [=](const QString&, fnd::KeyValuePhase phase) {
                                 const auto c = weakContact.lock();
                                 const auto self = alive.lock();
                                 if (!c || !self)
                                     return;
                                 if (phase == fnd::KeyValuePhase::WillChange) {
                                     *before = c->vipContact();
                                     *hadBefore = *before != nullptr;
                                     return;
                                 }
                                 const store::ManagedObjectPtr after = c->vipContact();
                                 // The token was taken from this very object, so the downcast from
                                 // the base class is valid.
                                 static_cast<ContactSearchResultFetchController*>(*self)->contactVipDidChange(
                                     contactId, *hadBefore, after != nullptr, *before, after);
                             })));
}

// Turns a VIP change into the redraw of one cell, going from contact to result ID, object, index
// path and view; a missing link ends it quietly. For a contact that gains its first VIP record,
// hadVip is false and hasVip true, so the redraw goes ahead.
void ContactSearchResultFetchController::contactVipDidChange(const store::ManagedObjectID& contactId,
                                                             bool hadVip, bool hasVip,
                                                             const store::ManagedObjectPtr& oldVip,
                                                             const store::ManagedObjectPtr& newVip) {
    // Only becoming or stopping being a VIP redraws; one VIP record for another does not.
    if (oldVip == newVip || hadVip == hasVip)
        return;
    const auto resultId = localContactMonitored_.find(contactId);
    if (resultId == localContactMonitored_.end())
        return;
    const auto result = managedObjectContext()->objectWithID(resultId.value());
    if (!result)
        return;
    // The path already includes sectionOffset, so it can go to the view unchanged.
    const auto path = indexPathForObject(result);
    if (!path || !itemsView())
        return;
    QObject* cell = itemsView()->viewForIndexPath(*path);
    if (!cell)
        return;
    if (auto* delegate = cellDelegate())
        delegate->configureCell(cell, result, *this);
}

void ContactSearchResultFetchController::cleanupLocalContactsMonitored() {
    // Each token ends exactly the one observation it stands for.
    observations_.clear();
}

// ---- VIPContactFetchController

VIPContactFetchController::VIPContactFetchController(ItemsViewPtr itemsView,
                                                     std::shared_ptr<TKExchangeAccount> account)
    : FetchResultsControllerAndDelegate(QStringLiteral("VIPContactFetchControllerCacheName"),
                                        std::move(itemsView), ManagedVIPContact::entityName(),
                                        {store::SortDescriptor{_ManagedVIPContactAttributes::orderIndex, true,
                                                               store::SortComparator::Compare}},
                                        QString(), 0, account ? account->managedObjectContext() : nullptr)
    , exchangeAccount_(std::move(account)) {
    // The base class is initialized before exchangeAccount_, so the context is read from the
    // account before the pointer is moved. A null account gives a null context.
    setNeedNewPredicate(true);
}

std::optional<std::vector<store::SortDescriptor>> VIPContactFetchController::sortArray() {
    return std::vector<store::SortDescriptor>{store::SortDescriptor{_ManagedVIPContactAttributes::orderIndex,
                                                                    true, store::SortComparator::Compare}};
}

std::optional<store::Predicate> VIPContactFetchController::searchPredicate() {
    const QString header = fnd::format(u"%@=%%@", VipLinks::account);
    const QString& c = VipLinks::contact;
    // Each pair of names forms a key path from the VIP record through its contact to one field.
    // The eight comparisons take sixteen names in this pass and eight bound texts in the next.
    const QString searchFormat = fnd::format(
        u" ((%@.%@ beginswith [cd] %%@) OR (%@.%@ beginswith [cd] %%@) OR (%@.%@ contains [cd] %%@) OR "
        u"(%@.%@ beginswith [c] %%@) OR (%@.%@ beginswith [cd] %%@) OR (%@.%@ contains [c] %%@) OR "
        u"(%@.%@ contains [c] %%@) OR (%@.%@ contains [c] %%@))",
        c, ContactKeys::firstName, c, ContactKeys::lastName, c, ContactKeys::displayName, c,
        ContactKeys::alias, c, ContactKeys::accountName, c, ContactKeys::email1Address, c,
        ContactKeys::email2Address, c, ContactKeys::email3Address);
    return buildPredicateForSearchString(searchString(), searchFormat, QStringList(8, QStringLiteral("%@")),
                                         header, {contactObjectArgument(exchangeAccount_)});
}

// ---- AutoSuggestFetchController

AutoSuggestFetchController::AutoSuggestFetchController(const QString& cacheName, ItemsViewPtr itemsView,
                                                       const QString& sectionKeyPath, qint64 fetchLimit,
                                                       std::shared_ptr<TKExchangeAccount> account)
    : FetchResultsControllerAndDelegate(cacheName, std::move(itemsView), AutoSuggestListEntry::entityName(),
                                        sortArrayForSectionKey(sectionKeyPath), sectionKeyPath, fetchLimit,
                                        account ? account->managedObjectContext() : nullptr)
    , exchangeAccount_(std::move(account)) {
    if (sectionKeyPath == kGroupBySectionKey) {
        fetchedResultsController().setSectionNameFunction([](store::ManagedObject& object) {
            auto* entry = dynamic_cast<AutoSuggestListEntry*>(&object);
            return entry ? entry->groupBy() : QString();
        });
    }
    setNeedNewPredicate(true);
}

std::vector<store::SortDescriptor>
AutoSuggestFetchController::sortArrayForSectionKey(const QString& sectionKeyPath) {
    const store::SortDescriptor byName{SuggestionKeys::groupSortName, true,
                                       store::SortComparator::CaseInsensitiveCompare};
    // Sections need their members side by side, so a sectioned list sorts by name alone; led by
    // send count, groups could alternate as A, B, A. Without sections, counts of 4, 9 and 4 put
    // the 9 first, then the two 4s by name.
    if (!sectionKeyPath.isEmpty())
        return {byName};
    return {store::SortDescriptor{SuggestionKeys::sendCount, false, store::SortComparator::Compare}, byName};
}

std::optional<std::vector<store::SortDescriptor>> AutoSuggestFetchController::sortArray() {
    // The section key path is read back from the fetched results controller, so a refreshed sort
    // makes the same choice as the constructor did.
    return sortArrayForSectionKey(fetchedResultsController().sectionNameKeyPath());
}

// Words are tested separately and all must match, each in at least one of four ways. "jo smi"
// finds John Smith: "jo" begins the display name, and "smi" is found inside it with a space before
// it.
std::optional<store::Predicate> AutoSuggestFetchController::searchPredicate() {
    const QString header = fnd::format(u"%@=%%@", _AutoSuggestListEntryRelationships::exchangeAccount);
    const QString searchFormat = fnd::format(u"((%@ beginswith[cd] %%@) OR (%@ contains[cd] %%@) OR (%@ "
                                             u"beginswith[c] %%@) OR (%@ contains[c] %%@))",
                                             SuggestionKeys::displayName, SuggestionKeys::displayName,
                                             SuggestionKeys::emailAddress, SuggestionKeys::pinyinSearchName);
    // The space in the second format ties the contains test to the start of a later word, so "smi"
    // does not find Blacksmith by display name.
    return buildPredicateForSplitSearchString(
        searchString(), searchFormat,
        {QStringLiteral("%@"), QStringLiteral(" %@"), QStringLiteral("%@"), QStringLiteral("%@")}, header,
        {contactObjectArgument(exchangeAccount_)});
}
