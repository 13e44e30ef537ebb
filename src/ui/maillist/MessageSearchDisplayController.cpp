/*
 * Runs a mail search over two result lists, one local and one asked of the server, and builds the
 * rows for both. The view's filters are kept in members, which loadLocalFetchController() and
 * loadServerSearchController() read when they build a list; several setters also pass a new value
 * on to a list that already exists. Rows of either list go through cellInFetchController() and
 * bindCell(), so they look and react alike. A scope change reaches both lists as a numeric
 * qualifier.
 */
#include "ui/maillist/MessageSearchDisplayController.h"

#include "activesync/services/OutboxErrorAlertController.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/SearchBar.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/fetchresults/TableViewFetchResults.h"
#include "ui/maillist/HeaderSearchBar.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/MessageCell.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/SearchBarUtils.h"

using namespace Qt::StringLiterals;

std::shared_ptr<MessageSearchDisplayController>
MessageSearchDisplayController::create(const std::shared_ptr<ui::ViewController>& contentsViewController,
                                       std::shared_ptr<MailboxSearch> mailbox) {
    auto search =
        std::make_shared<MessageSearchDisplayController>(contentsViewController, std::move(mailbox));
    // Runs only once the object is complete and owned by a shared_ptr. Inside the base
    // constructor, virtual calls would not reach this class's overrides and shared_from_this()
    // would throw.
    search->setUp();
    return search;
}

MessageSearchDisplayController::MessageSearchDisplayController(
    const std::shared_ptr<ui::ViewController>& contentsViewController, std::shared_ptr<MailboxSearch> mailbox)
    : SearchDisplayAndDelegate(contentsViewController)
    , mailbox_(std::move(mailbox)) {}

MessageSearchDisplayController::~MessageSearchDisplayController() = default;

std::shared_ptr<ui::SearchBar> MessageSearchDisplayController::makeSearchBar() {
    auto bar = SearchBarUtils::stockSearchBarWithDelegate<HeaderSearchBar>();
    bar->setAccessibilityIdentifier(u"mailSearchBarIdentifier"_s);
    return bar;
}

HeaderSearchBar* MessageSearchDisplayController::headerSearchBar() const {
    // Null when there is no bar or it is of another type, so callers must check the result.
    return dynamic_cast<HeaderSearchBar*>(searchBar());
}

QString MessageSearchDisplayController::serverSectionHeaderString() const {
    return fnd::localized(u"MORE RESULTS");
}

EmailServerSearchController* MessageSearchDisplayController::emailServerSearchController() const {
    return dynamic_cast<EmailServerSearchController*>(serverSearchController());
}

// ---------------------------------------------------------------- the view followed

FetchResultsControllerAndDelegate* MessageSearchDisplayController::localFetchController() {
    // Set before the base class hands out the list, so asking for the list has a lasting side
    // effect: from here on localMessageFetchController() returns it and the setters pass their
    // values on.
    localLoaded_ = true;
    return SearchDisplayAndDelegate::localFetchController();
}

MessageFetchController* MessageSearchDisplayController::localMessageFetchController() {
    // The flag must be tested first because localFetchController() sets it. Without the test, a
    // mere setter such as setReadState() would count as the first request for the list.
    return localLoaded_ ? dynamic_cast<MessageFetchController*>(localFetchController()) : nullptr;
}

void MessageSearchDisplayController::setFolder(const std::shared_ptr<Folder>& folder) {
    SearchDisplayAndDelegate::setFolder(folder);
    // With no list yet there is nothing to tell: loadLocalFetchController() reads folder() when it
    // builds one.
    if (MessageFetchController* local = localMessageFetchController())
        local->setFolder(folder);
}

void MessageSearchDisplayController::setReadState(std::optional<bool> readState) {
    // No value means no restriction, which differs from false (unread). The server list gets this
    // state as the message type passed when loadServerSearchController() builds it.
    readState_ = readState;
    if (MessageFetchController* local = localMessageFetchController())
        local->setReadState(readState);
}

void MessageSearchDisplayController::setFlaggedState(std::optional<bool> flaggedState) {
    flaggedState_ = flaggedState;
    if (MessageFetchController* local = localMessageFetchController())
        local->setFlaggedState(flaggedState);
}

void MessageSearchDisplayController::setVipContact(const std::shared_ptr<ManagedVIPContact>& contact) {
    // The two VIP filters exclude each other: each setter first drops the other's member, so at
    // most one of them holds a value.
    allVipContacts_.reset();
    if (contact == vipContact_)
        return;
    // Stored before the lists are asked for, so that a list built by the calls below already
    // starts with the new contact. The comparison above is by object identity: a second object for
    // the same person counts as a change.
    vipContact_ = contact;
    if (EmailServerSearchController* server = emailServerSearchController())
        server->setVipContact(contact);
    // Asks through localFetchController() rather than localMessageFetchController(), so the list
    // is loaded and fetched even if no search has read it yet.
    if (FetchResultsControllerAndDelegate* list = localFetchController())
        if (auto* local = dynamic_cast<MessageFetchController*>(list)) {
            local->setVipContact(contact);
            (void)local->performFetch();
        }
}

void MessageSearchDisplayController::setAllVipContacts(std::optional<bool> all) {
    vipContact_.reset();
    // Presence is compared before value, so nothing stored and a given false count as different:
    // the false is stored and passed on, although hasVipFilter() is false either way.
    const bool changed = all.has_value() != allVipContacts_.has_value() ||
                         (all && allVipContacts_ && *all != *allVipContacts_);
    if (!changed)
        return;
    allVipContacts_ = all;
    if (EmailServerSearchController* server = emailServerSearchController())
        server->setAllVipContacts(all);
    if (FetchResultsControllerAndDelegate* list = localFetchController())
        if (auto* local = dynamic_cast<MessageFetchController*>(list)) {
            local->setAllVipContacts(all);
            (void)local->performFetch();
        }
}

QStringList MessageSearchDisplayController::scopeTitles() const {
    // The order of the titles is tied to qualifierForScopeIndex(), which goes by position alone;
    // change both together.
    if (hasVipFilter())
        return {fnd::localized(u"All"), fnd::localized(u"To"), fnd::localized(u"Subject")};
    return {fnd::localized(u"All"), fnd::localized(u"From"), fnd::localized(u"To"),
            fnd::localized(u"Subject")};
}

qint64 MessageSearchDisplayController::qualifierForScopeIndex(qsizetype index) const {
    // Makes up for the missing "From" title so that a scope keeps its number in both title sets.
    // With a VIP filter, index 1 ("To") gives 2 and index 2 ("Subject") gives 3, as they do
    // without one; index 0 ("All") stays 0.
    return index > 0 && hasVipFilter() ? qint64(index) + 1 : qint64(index);
}

int MessageSearchDisplayController::serverMessageType() const {
    // Only an explicit false asks for unread mail; true and no value both fall through. Unread is
    // tested first, so it wins when the flagged state is set as well.
    if (readState_ && !*readState_)
        return EmailServerSearchController::UnreadOnly;
    if (flaggedState_.value_or(false))
        return EmailServerSearchController::FlaggedOnly;
    return EmailServerSearchController::AllMessages;
}

void MessageSearchDisplayController::clearMessageView() {
    // Does nothing when the pane is gone or is another kind of screen.
    if (auto* pane = dynamic_cast<MailListMessageScreen*>(messageViewController.lock().get()))
        pane->showMessage(nullptr);
}

// ---------------------------------------------------------------- the two lists

std::unique_ptr<FetchResultsControllerAndDelegate>
MessageSearchDisplayController::loadLocalFetchController() {
    // Brings a new list up to date with the filters set before it existed. No fetch is started
    // here.
    auto local = std::make_unique<MessageFetchController>(u"localMailSearchControllerCacheName"_s, account,
                                                          folder(), resultsItemsView(), managedObjectContext);
    local->setConversationId(conversationId_);
    local->setReadState(readState_);
    local->setFlaggedState(flaggedState_);
    // shared_from_this() needs the object to be held by a shared_ptr, as create() arranges.
    local->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(shared_from_this()));
    // Tests whether a value is present, not whether it is true, so a stored false is handed over
    // too.
    if (allVipContacts_)
        local->setAllVipContacts(allVipContacts_);
    if (vipContact_)
        local->setVipContact(vipContact_);
    return local;
}

std::unique_ptr<ServerSearchController> MessageSearchDisplayController::loadServerSearchController() {
    // A missing account or folder becomes an empty id. The message type is worked out from the
    // read and flagged states at this moment.
    auto server = std::make_unique<EmailServerSearchController>(
        mailbox_, u"serverMailSearchControllerCacheName"_s, tableView(), kServerSection, managedObjectContext,
        account ? account->accountId() : QString(), folder() ? folder()->folderId() : QString(),
        conversationId_, serverMessageType());
    server->itemsView = resultsItemsView();
    server->cellDelegate = std::static_pointer_cast<FetchResultCellDelegate>(shared_from_this());
    server->cellInsDelegate =
        std::static_pointer_cast<FetchResultsCellInsertDeleteDelegate>(shared_from_this());
    if (allVipContacts_)
        server->setAllVipContacts(allVipContacts_);
    if (vipContact_)
        server->setVipContact(vipContact_);
    return server;
}

store::ManagedObjectPtr
MessageSearchDisplayController::localObjectAtIndexPath(const ui::IndexPath& indexPath) {
    // Uses the existing list instead of localFetchController(), so that looking up a row does not
    // set the loaded flag.
    FetchResultsControllerAndDelegate* local = existingLocalFetchController();
    return local ? local->objectAtIndexPath(indexPath) : nullptr;
}

store::ManagedObjectPtr
MessageSearchDisplayController::serverObjectAtIndexPath(const ui::IndexPath& indexPath) {
    FetchResultsControllerAndDelegate* server = serverFetchController();
    return server ? server->objectAtIndexPath(indexPath) : nullptr;
}

// ---------------------------------------------------------------- cells

std::shared_ptr<ui::TableViewCell>
MessageSearchDisplayController::cellForLocalIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    return cellInFetchController(existingLocalFetchController(), table, indexPath);
}

std::shared_ptr<ui::TableViewCell>
MessageSearchDisplayController::cellForServerIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    return cellInFetchController(serverFetchController(), table, indexPath);
}

std::shared_ptr<ui::TableViewCell>
MessageSearchDisplayController::cellInFetchController(FetchResultsControllerAndDelegate* list,
                                                      ui::TableView& table, const ui::IndexPath& indexPath) {
    // An index path without an object, or a list that is not there, gives no cell; the caller gets
    // null.
    const auto object = list ? list->objectAtIndexPath(indexPath) : nullptr;
    if (!object)
        return nullptr;
    const QString identifier = QString::fromUtf16(kMessageCellReuseIdentifier);
    // Both lists use the same reuse identifier, so a row that showed a local result can come back
    // for a server result.
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<MessageCell>(identifier);
    // Done for recycled cells as well as new ones, since a recycled cell still carries the data
    // and action of its former message.
    bindCell(cell.get(), object);
    return cell;
}

void MessageSearchDisplayController::bindCell(QObject* cell, const store::ManagedObjectPtr& object) {
    auto* row = dynamic_cast<MessageCell*>(cell);
    const auto* data = dynamic_cast<const MessageOrConversationData*>(object.get());
    // An object without the message data interface leaves the row as it was.
    if (!row || !data)
        return;
    // The row's action holds weak pointers, so a row kept by the table prolongs the life of
    // neither this controller nor the message. Both are looked up again when the action runs, and
    // it does nothing if either has gone.
    std::weak_ptr<SearchDisplayAndDelegate> weak = weak_from_this();
    std::weak_ptr<store::ManagedObject> weakObject = object;
    row->setMessageCellData(*data, [weak, weakObject] {
        auto self = std::static_pointer_cast<MessageSearchDisplayController>(weak.lock());
        const auto item = weakObject.lock();
        const auto* failed = dynamic_cast<const MessageOrConversationData*>(item.get());
        const auto contents = self ? self->contentsViewController_.lock() : nullptr;
        if (!self || !failed || !contents)
            return;
        // Created at the first failed message asked about and kept for later ones, with the
        // account id of that moment.
        if (!self->outboxErrorAlertController_)
            self->outboxErrorAlertController_ = OutboxErrorAlertController::initWithAccountId(
                self->account ? self->account->accountId() : QString(), nullptr);
        // There may be no alert for the message, in which case nothing is presented.
        if (const auto alert = self->outboxErrorAlertController_->showOutboxErrorForMessageData(*failed))
            ViewControllerAlertController::presentAlertFromViewController(*contents, alert);
    });
}

// A shown row whose object changed is bound again, with the same failed-send alert as a new row.
void MessageSearchDisplayController::configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                                                   FetchResultsControllerAndDelegate&) {
    bindCell(cell, object);
}

// ---------------------------------------------------------------- scope and life cycle

void MessageSearchDisplayController::selectedScopeButtonIndexDidChange(ui::SearchBar& bar,
                                                                       qsizetype selectedScope) {
    const qint64 qualifier = qualifierForScopeIndex(selectedScope);
    // Before the first search the local list is null here and only an existing server list gets
    // the qualifier.
    if (MessageFetchController* local = localMessageFetchController())
        local->setSearchQualifier(qualifier);
    if (EmailServerSearchController* server = emailServerSearchController())
        server->setSearchQualifier(qualifier);
    // Blank text gives nothing to look for, so the fetch is skipped. Otherwise the local fetch
    // comes after the qualifier is set, or it would still use the former scope.
    if (!bar.text().trimmed().isEmpty())
        if (FetchResultsControllerAndDelegate* local = localFetchController())
            (void)local->performFetch();
    clearMessageView();
}

void MessageSearchDisplayController::willBeginSearch(ui::SearchDisplayController& controller) {
    SearchDisplayAndDelegate::willBeginSearch(controller);
    clearMessageView();
    if (ui::SearchBar* bar = searchBar()) {
        // Reset before the titles change: index 3, valid among four titles, would lie outside the
        // three offered with a VIP filter.
        bar->setSelectedScopeButtonIndex(0);
        // Worked out at each start because the VIP filter may have changed since the last search.
        bar->setScopeButtonTitles(scopeTitles());
        bar->setScopeBarBackgroundImage(ImageUtils::backgroundImageWithColor(bar->backgroundColor()));
        bar->setShowsScopeBar(true);
        // Sized after the scope bar is switched on, so that the frame takes in the added row;
        // willEndSearch() does the reverse in the same order.
        bar->sizeToFit();
    }
}

void MessageSearchDisplayController::willEndSearch(ui::SearchDisplayController& controller) {
    SearchDisplayAndDelegate::willEndSearch(controller);
    if (ui::SearchBar* bar = searchBar()) {
        bar->setShowsScopeBar(false);
        bar->sizeToFit();
    }
    clearMessageView();
}
