// The mailbox search of the mail list's search: the typed text, the scope (All, From, To, Subject),
// the list's read or flag view and an optional VIP sender filter made into the server's query
// string, asked of the account controller page by page (ServerSearchController) and listed from the
// results it stores under the search's UID (MessageSearchResultFetchController).
//
// Query strings: All sends the text as typed; From, To and Subject send `From:"text"`,
// `to:"text" OR cc:"text" OR bcc:"text"` and `Subject:"text"`; the unread view prefixes "read:no ",
// the flagged view "hasflag:true ". With VIP senders the group `(From:"a" OR From:"b") ` comes first.
// Every term after a "From:", "to:", "cc:", "bcc:" or "Subject:" is quoted (its own double quotes
// dropped), so that an address or a typed text with blanks or "OR" stays one term.
#pragma once

#include "ui/folderrefresh/ServerSearchController.h"

#include <QtCore/QStringList>
#include <memory>

class ManagedVIPContact;
class MessageSearchResultFetchController;

// What the search asks of the account controller: a mailbox search whose hits are stored as message
// search results under `searchUID`; answers on the main queue.
class MailboxSearch {
public:
    virtual ~MailboxSearch() = default;
    virtual std::shared_ptr<AsyncOperationHandle>
    searchAndStore(const QString& accountId, const QString& folderId, const QString& conversationId,
                   const QString& query, const QString& searchUID, qint64 start, qint64 end,
                   ServerSearchDelegate::Success success, ServerSearchDelegate::Failure failure,
                   fnd::Error* error) = 0;
};

class ASController;

// The mailbox search of an account controller, reached when a search starts.
class AccountControllerMailboxSearch : public MailboxSearch {
public:
    using Controller = std::function<ASController&()>;
    explicit AccountControllerMailboxSearch(Controller controller)
        : controller_(std::move(controller)) {}
    std::shared_ptr<AsyncOperationHandle> searchAndStore(const QString& accountId, const QString& folderId,
                                                         const QString& conversationId, const QString& query,
                                                         const QString& searchUID, qint64 start, qint64 end,
                                                         ServerSearchDelegate::Success success,
                                                         ServerSearchDelegate::Failure failure,
                                                         fnd::Error* error) override;

private:
    Controller controller_;
};

class EmailServerSearchController : public ServerSearchController, public ServerSearchDelegate {
public:
    enum MessageType : int { AllMessages = 0, FlaggedOnly = 1, UnreadOnly = 2 };
    enum Qualifier : qint64 { QualifierAll = 0, QualifierFrom = 1, QualifierTo = 2, QualifierSubject = 3 };

    EmailServerSearchController(std::shared_ptr<MailboxSearch> mailbox, QString cacheName,
                                ui::TableView* tableView, quint64 sectionOffset,
                                store::ManagedObjectContextPtr context, QString accountId, QString folderId,
                                QString conversationId, int searchMessageType);
    ~EmailServerSearchController() override;

    static QString searchStringForSearchString(const QString& text, qint64 qualifier, int messageType);
    static QString searchStringForSearchString(const QString& text, qint64 qualifier, int messageType,
                                               const QStringList& fromEmailAddresses);
    // One quoted term.
    static QString quotedTerm(const QString& term);

    // Restarts at once (no pause) when there is text.
    void setSearchQualifier(qint64 qualifier);
    qint64 searchQualifier() const { return qualifier_; }
    // Exclude each other; a change restarts the search with the current text.
    void setVipContact(const std::shared_ptr<ManagedVIPContact>& contact);
    const std::shared_ptr<ManagedVIPContact>& vipContact() const { return vipContact_; }
    void setAllVipContacts(std::optional<bool> all);
    std::optional<bool> allVipContacts() const { return allVipContacts_; }
    const QString& folderId() const { return folderId_; }
    int searchMessageType() const { return messageType_; }
    // The query the next request sends for the current text.
    QString currentQuery() const;

    // ServerSearchDelegate
    std::shared_ptr<AsyncOperationHandle>
    issueSearchRequestToServerWithSearchTarget(const QString& searchTarget, quint64 startOffset,
                                               quint64 endOffset, Success success, Failure failure,
                                               fnd::Error* error) override;
    FetchResultsControllerAndDelegate& fetchController() override;
    FetchResultsControllerAndDelegate* existingFetchController() const override;
    void resetFetchController() override;

    // Given to the results list when it is made.
    std::weak_ptr<FetchResultCellDelegate> cellDelegate;
    std::weak_ptr<FetchResultsCellInsertDeleteDelegate> cellInsDelegate;
    std::shared_ptr<FetchResultsItemsViewInsertDeleteMove> itemsView;

private:
    QString queryForText(const QString& text) const;

    std::shared_ptr<MailboxSearch> mailbox_;
    QString folderId_;
    QString conversationId_;
    int messageType_;
    qint64 qualifier_ = QualifierAll;
    std::shared_ptr<ManagedVIPContact> vipContact_;
    std::optional<bool> allVipContacts_;
    std::unique_ptr<MessageSearchResultFetchController> fetchController_;
};
