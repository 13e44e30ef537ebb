// The search of the mail list: local results are the matching messages of the list's folder in the
// store (at once, on every key); the server section, headed "MORE RESULTS", lists the mailbox
// search of the server (EmailServerSearchController: asked 1.0 s after the last key). A scope bar
// above the results chooses where the text must occur: "All", "From", "To", "Subject" ("From" is not
// offered while the list shows VIP senders). The search follows the list's view: folder,
// conversation, unread-only or flagged-only view and VIP filter. Rows are the list's MessageCells;
// the failed-send mark of an outbox message shows the outbox error alert. Every scope change, search
// start and search end empties the message pane beside the list. Main thread only.
#pragma once

#include "ui/folderrefresh/SearchDisplayAndDelegate.h"
#include "ui/maillist/EmailServerSearchController.h"

#include <optional>

class HeaderSearchBar;
class ManagedVIPContact;
class MessageFetchController;
class OutboxErrorAlertController;

class MessageSearchDisplayController : public SearchDisplayAndDelegate {
public:
    static std::shared_ptr<MessageSearchDisplayController>
    create(const std::shared_ptr<ui::ViewController>& contentsViewController,
           std::shared_ptr<MailboxSearch> mailbox);

    MessageSearchDisplayController(const std::shared_ptr<ui::ViewController>& contentsViewController,
                                   std::shared_ptr<MailboxSearch> mailbox);
    ~MessageSearchDisplayController() override;

    HeaderSearchBar* headerSearchBar() const;

    // ---- The list's view
    void setFolder(const std::shared_ptr<Folder>& folder) override;
    void setVipContact(const std::shared_ptr<ManagedVIPContact>& contact);
    const std::shared_ptr<ManagedVIPContact>& vipContact() const { return vipContact_; }
    void setAllVipContacts(std::optional<bool> all);
    std::optional<bool> allVipContacts() const { return allVipContacts_; }
    void setConversationId(const QString& conversationId) { conversationId_ = conversationId; }
    const QString& conversationId() const { return conversationId_; }
    void setReadState(std::optional<bool> readState);
    std::optional<bool> readState() const { return readState_; }
    void setFlaggedState(std::optional<bool> flaggedState);
    std::optional<bool> flaggedState() const { return flaggedState_; }
    // The pane beside the list (a MailListMessageScreen), emptied on search changes.
    std::weak_ptr<ui::ViewController> messageViewController;

    // The scope titles for the present VIP filter, and the qualifier of a scope index.
    QStringList scopeTitles() const;
    qint64 qualifierForScopeIndex(qsizetype index) const;
    // The type of messages the server is asked for: unread only, flagged only or all.
    int serverMessageType() const;
    bool isLocalFetchControllerLoaded() const { return localLoaded_; }
    // The local list once a search has read it (null before).
    MessageFetchController* localMessageFetchController();
    EmailServerSearchController* emailServerSearchController() const;

    FetchResultsControllerAndDelegate* localFetchController() override;
    QString serverSectionHeaderString() const override;

    void selectedScopeButtonIndexDidChange(ui::SearchBar& searchBar, qsizetype selectedScope) override;
    void willBeginSearch(ui::SearchDisplayController& controller) override;
    void willEndSearch(ui::SearchDisplayController& controller) override;
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;

protected:
    std::shared_ptr<ui::SearchBar> makeSearchBar() override;
    std::shared_ptr<ui::TableViewCell> cellForLocalIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForServerIndexPath(ui::TableView& table,
                                                              const ui::IndexPath& indexPath) override;
    store::ManagedObjectPtr localObjectAtIndexPath(const ui::IndexPath& indexPath) override;
    store::ManagedObjectPtr serverObjectAtIndexPath(const ui::IndexPath& indexPath) override;
    std::unique_ptr<FetchResultsControllerAndDelegate> loadLocalFetchController() override;
    std::unique_ptr<ServerSearchController> loadServerSearchController() override;

private:
    std::shared_ptr<ui::TableViewCell> cellInFetchController(FetchResultsControllerAndDelegate* list,
                                                             ui::TableView& table,
                                                             const ui::IndexPath& indexPath);
    void bindCell(QObject* cell, const store::ManagedObjectPtr& object);
    void clearMessageView();
    bool hasVipFilter() const { return vipContact_ || allVipContacts_.value_or(false); }

    std::shared_ptr<MailboxSearch> mailbox_;
    std::shared_ptr<ManagedVIPContact> vipContact_;
    std::optional<bool> allVipContacts_;
    QString conversationId_;
    std::optional<bool> readState_;
    std::optional<bool> flaggedState_;
    bool localLoaded_ = false;
    std::shared_ptr<OutboxErrorAlertController> outboxErrorAlertController_;
};
