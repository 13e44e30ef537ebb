#include "ui/maillist/EmailServerSearchController.h"

#include "activesync/ascontroller/ASController.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

std::shared_ptr<AsyncOperationHandle> AccountControllerMailboxSearch::searchAndStore(
    const QString& accountId, const QString& folderId, const QString& conversationId, const QString& query,
    const QString& searchUID, qint64 start, qint64 end, ServerSearchDelegate::Success success,
    ServerSearchDelegate::Failure failure, fnd::Error* error) {
    return controller_().asyncSearchMailForAccount(accountId, folderId, conversationId, query, searchUID,
                                                   start, end, std::move(success), std::move(failure), error);
}

EmailServerSearchController::EmailServerSearchController(std::shared_ptr<MailboxSearch> mailbox,
                                                         QString cacheName, ui::TableView* tableView,
                                                         quint64 sectionOffset,
                                                         store::ManagedObjectContextPtr context,
                                                         QString accountId, QString folderId,
                                                         QString conversationId, int searchMessageType)
    : ServerSearchController(std::move(cacheName), tableView, sectionOffset, std::move(context),
                             std::move(accountId))
    , mailbox_(std::move(mailbox))
    , folderId_(std::move(folderId))
    , conversationId_(std::move(conversationId))
    , messageType_(searchMessageType) {
    setServerSearchDelegate(this);
}

EmailServerSearchController::~EmailServerSearchController() {
    // The base cancels the request; nothing may reach the list afterwards.
    setServerSearchDelegate(nullptr);
}

// ---------------------------------------------------------------- queries

QString EmailServerSearchController::quotedTerm(const QString& term) {
    QString plain = term;
    plain.remove(u'"');
    return u'"' + plain.trimmed() + u'"';
}

namespace {

QString recipientsTerm(const QString& text) {
    const QString term = EmailServerSearchController::quotedTerm(text);
    return u"to:%1 OR cc:%1 OR bcc:%1"_s.arg(term);
}

QString wrappedForMessageType(const QString& query, int messageType) {
    switch (messageType) {
    case EmailServerSearchController::FlaggedOnly:
        return u"hasflag:true "_s + query;
    case EmailServerSearchController::UnreadOnly:
        return u"read:no "_s + query;
    default:
        return query;
    }
}

} // namespace

QString EmailServerSearchController::searchStringForSearchString(const QString& text, qint64 qualifier,
                                                                 int messageType) {
    QString query;
    switch (qualifier) {
    case QualifierFrom:
        query = u"From:"_s + quotedTerm(text);
        break;
    case QualifierTo:
        query = recipientsTerm(text);
        break;
    case QualifierSubject:
        query = u"Subject:"_s + quotedTerm(text);
        break;
    default:
        query = text;
        break;
    }
    return wrappedForMessageType(query, messageType);
}

QString EmailServerSearchController::searchStringForSearchString(const QString& text, qint64 qualifier,
                                                                 int messageType,
                                                                 const QStringList& fromEmailAddresses) {
    QString group;
    for (const QString& address : fromEmailAddresses) {
        if (address.trimmed().isEmpty())
            continue;
        group += (group.isEmpty() ? QString() : u" OR "_s) + u"From:"_s + quotedTerm(address);
    }
    QString query = group.isEmpty() ? QString() : u"(%1) "_s.arg(group);
    switch (qualifier) {
    case QualifierSubject:
        query += u"Subject:"_s + quotedTerm(text);
        break;
    case QualifierTo:
        query += recipientsTerm(text);
        break;
    case QualifierAll:
        query += text;
        break;
    default:
        break;
    }
    return wrappedForMessageType(query, messageType);
}

QString EmailServerSearchController::queryForText(const QString& text) const {
    QStringList addresses;
    bool senders = false;
    if (vipContact_) {
        senders = true;
        if (const auto contact = vipContact_->contact())
            addresses = contact->emailAddresses();
    } else if (allVipContacts_.value_or(false)) {
        senders = true;
        const auto account =
            TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(managedObjectContext());
        if (const auto vips = account ? ManagedVIPContact::allVIPContactsForAccount(account) : std::nullopt)
            for (const auto& vip : *vips)
                if (const auto contact = vip ? vip->contact() : nullptr)
                    addresses += contact->emailAddresses();
    }
    return senders ? searchStringForSearchString(text, qualifier_, messageType_, addresses)
                   : searchStringForSearchString(text, qualifier_, messageType_);
}

QString EmailServerSearchController::currentQuery() const {
    return queryForText(searchString());
}

// ---------------------------------------------------------------- scope and filters

void EmailServerSearchController::setSearchQualifier(qint64 qualifier) {
    TVN_LOG(TVNLOG_INFO, u"Setting search qualifier to be %ld for server search",
            static_cast<long>(qualifier));
    qualifier_ = qualifier;
    if (searchString().isEmpty())
        return;
    resetSearch();
    if (shouldStartSearchBasedOnNetwork()) {
        startFreshServerSearch();
    } else {
        // The footer offers the tap.
        const QString text = searchString();
        setSearchString(text);
    }
}

void EmailServerSearchController::setVipContact(const std::shared_ptr<ManagedVIPContact>& contact) {
    allVipContacts_.reset();
    if (contact == vipContact_)
        return;
    vipContact_ = contact;
    const QString text = searchString();
    setSearchString(text);
}

void EmailServerSearchController::setAllVipContacts(std::optional<bool> all) {
    vipContact_.reset();
    const bool changed = all.has_value() != allVipContacts_.has_value() ||
                         (all && allVipContacts_ && *all != *allVipContacts_);
    if (!changed)
        return;
    allVipContacts_ = all;
    const QString text = searchString();
    setSearchString(text);
}

// ---------------------------------------------------------------- ServerSearchDelegate

std::shared_ptr<AsyncOperationHandle> EmailServerSearchController::issueSearchRequestToServerWithSearchTarget(
    const QString& searchTarget, quint64 startOffset, quint64 endOffset, Success success, Failure failure,
    fnd::Error* error) {
    if (!mailbox_)
        return nullptr;
    return mailbox_->searchAndStore(accountId(), folderId_, conversationId_, queryForText(searchTarget),
                                    searchUid(), qint64(startOffset), qint64(endOffset), std::move(success),
                                    std::move(failure), error);
}

FetchResultsControllerAndDelegate& EmailServerSearchController::fetchController() {
    if (!fetchController_) {
        fetchController_ = std::make_unique<MessageSearchResultFetchController>(
            cacheName(), accountId(), itemsView, managedObjectContext());
        fetchController_->setSectionOffset(sectionOffset());
        if (cellInsDelegate.lock())
            fetchController_->setCellInsDelDelegate(cellInsDelegate);
        if (cellDelegate.lock())
            fetchController_->setCellDelegate(cellDelegate);
    }
    return *fetchController_;
}

FetchResultsControllerAndDelegate* EmailServerSearchController::existingFetchController() const {
    return fetchController_.get();
}

void EmailServerSearchController::resetFetchController() {
    fetchController_.reset();
}
