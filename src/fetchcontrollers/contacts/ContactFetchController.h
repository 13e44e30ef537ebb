// The contact lists: the contacts of one folder (ContactFetchController), the stored results of a
// directory search (ContactSearchResultFetchController, which also redraws a result's row when the
// local contact matching it becomes or stops being a VIP), an account's VIP list
// (VIPContactFetchController) and its recipient suggestions (AutoSuggestFetchController).
//
// Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/ObserverToken.h"

#include <QtCore/QHash>

class Folder;
class ManagedObjectContact;
class TKExchangeAccount;

class ContactFetchController : public FetchResultsControllerAndDelegate {
public:
    // Sorted by the group sort name the settings' contact order chooses; section key path "groupBy"
    // groups by the contact's index letter in the order of the sort in force (the order and the
    // preferred language are read when the sort is made, not for every contact).
    ContactFetchController(const QString& cacheName, ItemsViewPtr itemsView, const QString& accountId,
                           std::shared_ptr<Folder> folder, const QString& sectionKeyPath,
                           store::ManagedObjectContextPtr context);

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    // Only stores the folder; a screen that changes it marks the predicate stale itself.
    void setFolder(std::shared_ptr<Folder> folder) { folder_ = std::move(folder); }
    const std::shared_ptr<Folder>& folder() const { return folder_; }
    // Kept for the screen (not retained); not part of the predicate.
    void setAccount(const std::shared_ptr<TKExchangeAccount>& account) { account_ = account; }
    std::shared_ptr<TKExchangeAccount> account() const { return account_.lock(); }

    static QString sortKeyForSettings();

    // The faults of the fetch hold what a row of the contact list shows (the names the display name
    // is joined from and the job title under it, read with the sort names) and are handed out as
    // they are: showing a row reads no contact's row (a contact whose display name needs more, a
    // company or an address, reads its own). Takes effect at the next fetch.
    void holdWhatListRowsShow();

    // The list's batch: a phone shows about ten contact rows, a tablet's list about fifteen, and each
    // contact is read whole (some seventy values), so a batch is a screen and a half or two rather
    // than the long lists' fifty (a jump by the section index reads one batch).
    static constexpr qint64 kContactListFetchBatchSize = 24;

private:
    std::weak_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Folder> folder_;
    bool sectionsFirstLast_ = true;
    bool traditionalChinese_ = false;
};

class ContactSearchResultFetchController : public FetchResultsControllerAndDelegate {
public:
    // The directory search sets the search's UID as the search text before each fetch.
    ContactSearchResultFetchController(const QString& cacheName, ItemsViewPtr itemsView,
                                       store::ManagedObjectContextPtr context);
    ~ContactSearchResultFetchController() override;

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    QString serverIdForObject(const store::ManagedObjectPtr& object) const override;
    // Stops watching and forgets the watched contacts, then fetches.
    fnd::Status performFetch() override;
    // Handled as every list does; then the first local contact of the account matching the changed
    // result is watched for that result.
    void controllerDidChangeObject(store::FetchedResultsController& controller,
                                   const store::ManagedObjectPtr& object,
                                   const std::optional<fnd::IndexPath>& indexPath,
                                   store::FetchedResultsChangeType type,
                                   const std::optional<fnd::IndexPath>& newIndexPath) override;

    // The account whose local contacts are matched; empty turns the watching off.
    void setAccountID(const QString& accountID) { accountID_ = accountID; }
    const QString& accountID() const { return accountID_; }

    // Watches the contact's VIP mark for the result. A contact is observed once, whatever the number
    // of reports; it redraws the result last recorded for it.
    void monitorChangeToContact(const std::shared_ptr<ManagedObjectContact>& contact,
                                const store::ManagedObjectID& searchResult);
    // Ends every observation.
    void cleanupLocalContactsMonitored();
    // Contact id -> result id, and result id -> contact, of the watched pairs.
    const QHash<store::ManagedObjectID, store::ManagedObjectID>& localContactMonitored() const {
        return localContactMonitored_;
    }
    const QHash<store::ManagedObjectID, std::shared_ptr<ManagedObjectContact>>&
    searchResultObjectIDsForMonitoredContacts() const {
        return searchResultObjectIDsForMonitoredContacts_;
    }
    // The number of observations now registered on contacts.
    qsizetype observationCount() const { return observations_.size(); }

private:
    void contactVipDidChange(const store::ManagedObjectID& contactId, bool hadVip, bool hasVip,
                             const store::ManagedObjectPtr& oldVip, const store::ManagedObjectPtr& newVip);

    QString accountID_;
    QHash<store::ManagedObjectID, store::ManagedObjectID> localContactMonitored_;
    QHash<store::ManagedObjectID, std::shared_ptr<ManagedObjectContact>>
        searchResultObjectIDsForMonitoredContacts_;
    QHash<store::ManagedObjectID, std::shared_ptr<fnd::ObserverToken>>
        observations_; // one per watched contact
};

class VIPContactFetchController : public FetchResultsControllerAndDelegate {
public:
    // In the account's own context, under the cache "VIPContactFetchControllerCacheName".
    VIPContactFetchController(ItemsViewPtr itemsView, std::shared_ptr<TKExchangeAccount> account);

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return exchangeAccount_; }
    void setExchangeAccount(std::shared_ptr<TKExchangeAccount> account) {
        exchangeAccount_ = std::move(account);
    }

private:
    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
};

class AutoSuggestFetchController : public FetchResultsControllerAndDelegate {
public:
    // In the account's own context; section key path "groupBy" groups by the entry's index letter.
    AutoSuggestFetchController(const QString& cacheName, ItemsViewPtr itemsView,
                               const QString& sectionKeyPath, qint64 fetchLimit,
                               std::shared_ptr<TKExchangeAccount> account);

    // Without a section key: most sent first, then by name; with one: by name.
    static std::vector<store::SortDescriptor> sortArrayForSectionKey(const QString& sectionKeyPath);
    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    const std::shared_ptr<TKExchangeAccount>& exchangeAccount() const { return exchangeAccount_; }
    void setExchangeAccount(std::shared_ptr<TKExchangeAccount> account) {
        exchangeAccount_ = std::move(account);
    }

private:
    std::shared_ptr<TKExchangeAccount> exchangeAccount_;
};
