// The mail lists: the messages of one folder (MessageFetchController, with read, flag, conversation,
// VIP and search filters), its conversations (ConversationFetchController, which lists single
// messages while a search text is set), the stored results of one server mail search
// (MessageSearchResultFetchController) and the attachments of an account's mail
// (FileAttachmentFetchController).
//
// Filter setters only mark the predicate (or the sort) stale; the next performFetch applies it.
// Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"

class Folder;
class ManagedVIPContact;
class TKExchangeAccount;

class MessageFetchController : public FetchResultsControllerAndDelegate {
public:
    // Which fields a search text is matched against.
    enum SearchQualifier : qint64 {
        SearchSubjectSenderAndRecipients = 0,
        SearchSender = 1,
        SearchRecipients = 2,
        SearchSubject = 3,
    };

    MessageFetchController(const QString& cacheName, std::shared_ptr<TKExchangeAccount> account,
                           std::shared_ptr<Folder> folder, ItemsViewPtr itemsView,
                           store::ManagedObjectContextPtr context);

    void setFolder(std::shared_ptr<Folder> folder);
    const std::shared_ptr<Folder>& folder() const { return folder_; }
    // None: any; true: read (flagged) only; false: unread (unflagged) only.
    void setReadState(std::optional<bool> readState);
    std::optional<bool> readState() const { return readState_; }
    void setFlaggedState(std::optional<bool> flaggedState);
    std::optional<bool> flaggedState() const { return flaggedState_; }
    // An empty id is stored as none.
    void setConversationId(const QString& conversationId);
    const QString& conversationId() const { return conversationId_; }
    // The VIP filter and the all-VIPs filter exclude each other: setting one clears the other.
    void setVipContact(std::shared_ptr<ManagedVIPContact> vipContact);
    const std::shared_ptr<ManagedVIPContact>& vipContact() const { return vipContact_; }
    void setAllVipContacts(std::optional<bool> allVipContacts);
    std::optional<bool> allVipContacts() const { return allVipContacts_; }
    void setSearchQualifier(qint64 searchQualifier);
    qint64 searchQualifier() const { return searchQualifier_; }
    void setAccount(std::shared_ptr<TKExchangeAccount> account) { account_ = std::move(account); }
    const std::shared_ptr<TKExchangeAccount>& account() const { return account_; }

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    QString serverIdForObject(const store::ManagedObjectPtr& object) const override;

    static std::vector<store::SortDescriptor> messageSortDescriptors();
    // The message predicate: folder, then read, flag, conversation (thread topic below protocol
    // 14.0, conversation id from it), VIP and all-VIP filters, then the search by qualifier.
    static std::optional<store::Predicate> searchPredicateWithSearchString(
        const QString& searchString, const std::shared_ptr<Folder>& folder, std::optional<bool> readState,
        std::optional<bool> flaggedState, const QString& conversationId,
        const std::shared_ptr<ManagedVIPContact>& vipContact, std::optional<bool> allVipContacts,
        qint64 searchQualifier, const QString& predicateHeader, const QVariantList& predicateArray,
        const std::shared_ptr<TKExchangeAccount>& account);
    static QString vipContactPredicateString();
    static QString allVipContactsPredicateString();

protected:
    // For the conversation list: the base construction over another entity and sort order.
    MessageFetchController(const QString& cacheName, const QString& entityName,
                           std::vector<store::SortDescriptor> sortDescriptors, ItemsViewPtr itemsView,
                           store::ManagedObjectContextPtr context);

    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Folder> folder_;
    std::optional<bool> readState_;
    std::optional<bool> flaggedState_;
    QString conversationId_;
    std::shared_ptr<ManagedVIPContact> vipContact_;
    std::optional<bool> allVipContacts_;
    qint64 searchQualifier_ = SearchSubjectSenderAndRecipients;
};

class ConversationFetchController : public MessageFetchController {
public:
    ConversationFetchController(const QString& cacheName, std::shared_ptr<TKExchangeAccount> account,
                                std::shared_ptr<Folder> folder, ItemsViewPtr itemsView,
                                store::ManagedObjectContextPtr context);

    // A search text switches the list to single messages; clearing it switches back.
    void setSearchString(const QString& searchString) override;
    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    QString serverIdForObject(const store::ManagedObjectPtr& object) const override;

    static std::vector<store::SortDescriptor> conversationSortDescriptors();
    static QString vipContactPredicateString();
    static QString allVipContactsPredicateString();

private:
    bool listsMessages() const;
};

class MessageSearchResultFetchController : public FetchResultsControllerAndDelegate {
public:
    // The server search sets the search's UID as the search text before each fetch.
    MessageSearchResultFetchController(const QString& cacheName, const QString& accountId,
                                       ItemsViewPtr itemsView, store::ManagedObjectContextPtr context);

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;
    QString serverIdForObject(const store::ManagedObjectPtr& object) const override;
    const QString& accountId() const { return accountId_; }
    void setAccountId(const QString& accountId) { accountId_ = accountId; }

private:
    QString accountId_;
};

class FileAttachmentFetchController : public FetchResultsControllerAndDelegate {
public:
    enum SearchQualifier : quint64 {
        SearchFileNameSubjectAndSender = 0,
        SearchFileName = 1,
        SearchSender = 2,
        SearchSubject = 3,
    };

    // Sorted at first as the account last chose (key and direction), predicate and sort applied at
    // the first fetch.
    FileAttachmentFetchController(const QString& cacheName, std::shared_ptr<TKExchangeAccount> account,
                                  ItemsViewPtr itemsView, store::ManagedObjectContextPtr context);

    void setSearchQualifier(quint64 searchQualifier);
    quint64 searchQualifier() const { return searchQualifier_; }
    // None: attachments of messages outside Drafts and Deleted Items; true or false: by offline mark.
    void setOfflineState(std::optional<bool> offlineState);
    std::optional<bool> offlineState() const { return offlineState_; }
    void setAscending(bool ascending);
    bool ascending() const { return ascending_; }
    // An attachment attribute; empty means dateTimeReceived.
    void setSortKey(const QString& sortKey);
    const QString& sortKey() const { return sortKey_; }
    void setAccount(std::shared_ptr<TKExchangeAccount> account) { account_ = std::move(account); }
    const std::shared_ptr<TKExchangeAccount>& account() const { return account_; }

    std::optional<std::vector<store::SortDescriptor>> sortArray() override;
    std::optional<store::Predicate> searchPredicate() override;

    static std::vector<store::SortDescriptor> sortDescriptorsForKey(const QString& sortKey, bool ascending);
    static std::optional<store::Predicate>
    searchPredicateWithSearchString(const QString& searchString, std::optional<bool> offlineState,
                                    quint64 searchQualifier, const QString& predicateHeader,
                                    const QVariantList& predicateArray,
                                    const std::shared_ptr<TKExchangeAccount>& account);

private:
    std::shared_ptr<TKExchangeAccount> account_;
    quint64 searchQualifier_ = SearchFileNameSubjectAndSender;
    std::optional<bool> offlineState_;
    bool ascending_ = false;
    QString sortKey_;
};
