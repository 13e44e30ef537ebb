// The Search command for the screens: a directory search whose reply goes to the caller, the same
// search with every hit stored as a contact search result under the caller's search identifier,
// and a mailbox search over one folder (or one conversation) with every hit stored as a message
// search result, limited in age by the search-window policy. A missing callback is refused with
// code 7 by every entry point (the stored searches included: a callback that is not there would be
// called).
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "logging/TvnLog.h"
#include "mail/MessageItemSearchResult.h"
#include "management/bridge/ZulManager.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "util/DateCalculation.h"

using namespace Qt::StringLiterals;

namespace {

// Passed with every mail search as the preview size; the GAL searches don't use it.
constexpr qint64 kSearchPreviewSize = 255;
// Used by the mail search when the stored account has no truncation size of its own, or when no
// stored account is found at all.
constexpr quint32 kSearchDefaultTruncationSize = 102400;

// Wraps a status the server returned in an error that names the expected value, 1, and the one
// received. A reply with status 3, for example, gives "expected 1, got 3" for the Search command.
// Callers pass either the overall status or the store status, whichever failed first.
fnd::Error searchStatusError(qint64 status) {
    return ErrorEasErrors::activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
        1, status, u"Search"_s);
}

// Logs an error that came from the engine instead of a parsed reply. The text in what tells the
// GAL and mail searches apart in the log.
void logSearchEngineError(const QString& what, const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@", what, error.domain(),
            static_cast<long>(error.code()), QVariant(error.userInfo()));
}

// Queues the work and returns at once, so it runs after the reply handler may already have
// finished. Callers therefore capture identifiers, counts and errors by value; a reference to a
// local of the handler would dangle.
void searchReplyOnMainQueue(std::function<void()> work) {
    fnd::DispatchQueue::main()->async(std::move(work));
}

// Saves and logs any failure, then hands the status back so that each caller can turn it into its
// own callback. Callers must test the result before they report success, because success tells the
// screen that the rows can be read.
fnd::Status saveSearchContext(const store::ManagedObjectContextPtr& context) {
    const fnd::Status saved = context->save();
    if (!saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                QVariant(saved.error().userInfo()), saved.error().domain(),
                static_cast<long>(saved.error().code()));
    return saved;
}

} // namespace

// Turns the policy value into the oldest received date a mail search may reach. The value 1 gives
// 90 days back, 2 gives six calendar months and 3 one calendar year, so with 2 a search on 15 July
// reaches back to 15 January. Any other value, including one that toInt cannot convert and turns
// into 0, gives no date and so no age limit.
std::optional<fnd::Date> ASController::emailDateReceivedFromMaxEmailSearchWindow() {
    const fnd::Date now = fnd::Date::now();
    switch (ZulManager::maxEmailSearchWindow().toInt()) {
    case 1:
        return DateCalculation::dateByAddingDaysToDateInCalendar(-90, now);
    case 2:
        return DateCalculation::dateByAddingMonthsToDateInCalendar(-6, now);
    case 3:
        return DateCalculation::dateByAddingYearsToDateInCalendar(-1, now);
    default:
        return std::nullopt;
    }
}

// Starts a directory search and returns the engine's handle. Problems found before sending come
// back as a null handle with error filled in, and neither callback runs. After that the outcome
// arrives through the callbacks, which are called directly in the engine's reply handler, with no
// switch to the main queue; asyncSearchGalPersistentWithAccountId makes that switch itself.
std::shared_ptr<AsyncOperationHandle> ASController::asyncSearchGalForAccountId(
    const QString& accountId, const QString& searchTarget, qint64 startIndex, qint64 limit,
    bool returnPicture, GalSearchSuccessCallback success, RequestFailureCallback failure, fnd::Error* error) {
    TVN_LOG(TVNLOG_INFO, u"%@ - entry", u"asyncSearchGalForAccountId"_s);
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    // This call fills in error when no usable account is found, so nothing more is set before
    // returning null.
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    auto request = std::make_shared<AsyncSearchGALRequest>(
        searchTarget, startIndex, limit, returnPicture ? 1 : 0,
        [this, success, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                 const std::shared_ptr<Parser>& reply) {
            const auto gal = std::dynamic_pointer_cast<GalResponse>(reply);
            // A reply that is missing or of another type leaves both statuses at 0. As 0 is not 1,
            // it takes the failure path below and gal is never dereferenced.
            const qint64 status = gal ? gal->status() : 0;
            const qint64 storeStatus = gal ? gal->storeStatus() : 0;
            TVN_LOG(TVNLOG_INFO,
                    u"GAL search returned valid response. Status=%ld status description=%@, storeStatus=%ld, "
                    u"storeStatus description = %@",
                    static_cast<long>(status), WBXMLStatusLogger::searchStatusStringForStatus(status),
                    static_cast<long>(storeStatus),
                    WBXMLStatusLogger::searchStatusStringForStatus(storeStatus));
            // Balances the show call made just before sending. Success and failure both pass
            // through a hide, so the indicator doesn't stay on after a reply.
            hideNetworkActivityIndicator();
            // Two levels must agree: the status of the whole command and the status of the store
            // that was searched. Since status can be 1 only when the cast worked, gal is never
            // null when it reaches the success callback.
            if (status == 1 && storeStatus == 1) {
                success(sent, gal);
                return;
            }
            if (status != 1)
                TVN_LOG(TVNLOG_ERROR, u"Status=%ld, description=%@ received in success block - failing",
                        static_cast<long>(status), WBXMLStatusLogger::searchStatusStringForStatus(status));
            else
                TVN_LOG(TVNLOG_ERROR, u"StoreStatus=%ld, description=%@ received in success block - failing",
                        static_cast<long>(storeStatus),
                        WBXMLStatusLogger::searchStatusStringForStatus(storeStatus));
            // The command status takes precedence. With status 1 and store status 3 the error
            // carries 3; with status 5 it carries 5, whatever the store status is.
            failure(sent, searchStatusError(status != 1 ? status : storeStatus));
        },
        [this, accountId, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            logSearchEngineError(u"Inside GAL search error callback."_s, failed);
            hideNetworkActivityIndicator();
            // A redirect or a rejected login needs account-wide handling as well as an answer to
            // the caller. That handling comes first, and the failure callback then runs for every
            // kind of error.
            if (ErrorEasErrors::isActiveSync451RedirectError(failed))
                processHttp451RedirectError(failed, accountId);
            else if (ErrorEasErrors::isAuthFailedError(failed))
                reportAuthFailedErrorForAccountId(accountId);
            failure(sent, failed);
        });
    // Must come before the engine gets the request. A reply that arrived quickly could otherwise
    // hide the indicator before it was shown and leave it on.
    showNetworkActivityIndicator();
    return engine->asyncSearchGal(request);
}

// Runs asyncSearchGalForAccountId with callbacks of its own that store the hits under searchUID.
// The caller gets only the identifier and two counts, on the main queue, and reads the rows from
// the store. Account checks, status checks and the activity indicator are left to the inner
// search.
std::shared_ptr<AsyncOperationHandle> ASController::asyncSearchGalPersistentWithAccountId(
    const QString& accountId, const QString& searchTarget, const QString& searchUID, qint64 startIndex,
    qint64 endIndex, bool returnPicture, StoredSearchSuccessCallback success,
    StoredSearchFailureCallback failure, fnd::Error* error) {
    // Checked here although the inner search checks too: it would only see the two wrapper
    // lambdas, which are never empty, and an empty caller callback would go unnoticed until it was
    // called.
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    return asyncSearchGalForAccountId(
        accountId, searchTarget, startIndex, endIndex, returnPicture,
        [accountId, searchUID, success, failure](const std::shared_ptr<AsyncOperationRequest>&,
                                                 const std::shared_ptr<GalResponse>& reply) {
            // No null check is needed, because the inner search calls this only after its cast to
            // GalResponse succeeded and both statuses were 1.
            const auto& hits = reply->storeResults();
            TVN_LOG(
                TVNLOG_INFO,
                u"GAL search returned valid data, received %lu results with range %@ of %ld total results",
                static_cast<unsigned long>(hits.size()), reply->storeRange(),
                static_cast<long>(reply->storeTotal()));
            // No hits is a successful search with zero counts, not an error. Nothing is written,
            // so no context is created.
            if (hits.isEmpty()) {
                TVN_LOG(TVNLOG_INFO, u"No search results were returned from the server for this search");
                searchReplyOnMainQueue([success, searchUID] { success(searchUID, 0, 0); });
                return;
            }
            // Each reply gets a context of its own. The account is looked up in that same context
            // because the new rows are linked to it.
            const auto context = ManagedObjectContextUtils::createContext();
            const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
            for (const auto& hit : hits) {
                // Hits of another result type are passed over, since the contact row is built from
                // GalSearchResult fields.
                const auto gal = std::dynamic_pointer_cast<GalSearchResult>(hit);
                if (!gal)
                    continue;
                if (const auto row = ManagedObjectContactSearchResult::insertIntoContext(context, searchUID,
                                                                                         gal->longId, *gal))
                    row->setExchangeAccount(account);
            }
            // The save comes before the success callback is queued, so the rows are already in the
            // store when the screen looks them up by searchUID.
            if (!saveSearchContext(context)) {
                searchReplyOnMainQueue([failure] { failure(ASControllerErrors::controllerCoreDataError()); });
                return;
            }
            // The first number is the size of this page and the second the server's total for the
            // whole search. A page of 25 out of 310 matches is reported as 25 and 310, which lets
            // the caller decide whether to ask for more.
            const qint64 count = hits.size();
            const qint64 total = reply->storeTotal();
            searchReplyOnMainQueue([success, searchUID, count, total] { success(searchUID, count, total); });
        },
        [failure](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            TVN_LOG(TVNLOG_ERROR, u"GAL search failed - calling failure callback");
            searchReplyOnMainQueue([failure, failed] { failure(failed); });
        },
        error);
}

// Searches one folder, or one conversation, and stores the hits under searchUID. Errors found
// before sending, and a request the engine doesn't accept, are returned through error with a null
// handle. Later outcomes reach the callbacks on the main queue.
std::shared_ptr<AsyncOperationHandle> ASController::asyncSearchMailForAccount(
    const QString& accountId, const QString& folderId, const QString& conversationId,
    const QString& searchString, const QString& searchUID, qint64 searchStartIndex, qint64 searchEndIndex,
    StoredSearchSuccessCallback success, StoredSearchFailureCallback failure, fnd::Error* error) {
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"No success or failure callback provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    // This context only serves to read the account's settings for the request. The reply handler
    // creates another one for its writes.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto stored = TKExchangeAccount::findWithAccountId(accountId, context);
    const qint64 truncation =
        stored ? stored->syncTruncationSizeWithDefaultSizeIfNoneSpecified(kSearchDefaultTruncationSize)
               : kSearchDefaultTruncationSize;
    // The value is 1 only when a stored account is found and it disallows HTML mail. An account
    // that allows it, or one that isn't found, gives 0.
    const qint32 bodyFormat = !stored || stored->allowsHtmlEmail() ? 0 : 1;
    auto request = std::make_shared<AsyncSearchMailRequest>(
        searchString, folderId, searchStartIndex, searchEndIndex, truncation, bodyFormat, kSearchPreviewSize,
        ZulManager::isIRMEnabled(),
        [this, accountId, folderId, searchUID, success,
         failure](const std::shared_ptr<AsyncOperationRequest>&, const std::shared_ptr<Parser>& reply) {
            hideNetworkActivityIndicator();
            const auto mail = std::dynamic_pointer_cast<SearchResponse>(reply);
            // As in the GAL search, a reply of the wrong type counts as status 0 and is rejected
            // by the next check, so mail can be used freely after it.
            const qint64 status = mail ? mail->status() : 0;
            const qint64 storeStatus = mail ? mail->storeStatus() : 0;
            TVN_LOG(
                TVNLOG_INFO,
                u"Mail search returned valid response. Status=%ld status description=%@, storeStatus=%ld, "
                u"storeStatus description = %@",
                static_cast<long>(status), WBXMLStatusLogger::searchStatusStringForStatus(status),
                static_cast<long>(storeStatus), WBXMLStatusLogger::searchStatusStringForStatus(storeStatus));
            if (status != 1) {
                TVN_LOG(TVNLOG_ERROR, u"Mail search failed - received status=%ld", static_cast<long>(status));
                searchReplyOnMainQueue([failure, status] { failure(searchStatusError(status)); });
                return;
            }
            // Store status 12 means that the requested range starts past the last hit, which is
            // what a screen meets when it pages to the end. It is answered as an empty page, and
            // must be tested before the general store status check below, which would make it a
            // failure.
            if (storeStatus == 12) {
                TVN_LOG(TVNLOG_INFO, u"Search - received back end of range error - no more results");
                searchReplyOnMainQueue([success, searchUID] { success(searchUID, 0, 0); });
                return;
            }
            if (storeStatus != 1) {
                TVN_LOG(TVNLOG_ERROR, u"Mail search failed - received store status=%ld , description = %@",
                        static_cast<long>(storeStatus),
                        WBXMLStatusLogger::searchStatusStringForStatus(storeStatus));
                searchReplyOnMainQueue([failure, storeStatus] { failure(searchStatusError(storeStatus)); });
                return;
            }
            const auto& hits = mail->storeResults();
            TVN_LOG(TVNLOG_INFO,
                    u"Mail search succeeded, received %lu results with range %@ of %ld total results before "
                    u"filtering",
                    static_cast<unsigned long>(hits.size()), mail->storeRange(),
                    static_cast<long>(mail->storeTotal()));
            if (hits.isEmpty()) {
                searchReplyOnMainQueue([success, searchUID] { success(searchUID, 0, 0); });
                return;
            }
            const auto worker = ManagedObjectContextUtils::createContext();
            QStringList longIds;
            for (const auto& hit : hits)
                longIds.append(hit->longId);
            // Removes rows that already hold these messages, so a message found again isn't stored
            // twice. The call isn't given searchUID, so a row kept by an earlier search is
            // replaced too and then belongs to the new one.
            MessageItemSearchResult::deleteSearchResultWithLongIds(longIds, worker);
            const auto folder = Folder::findExistingFolderWithId(folderId, accountId, worker);
            // Every stored row is attached to the folder, so without it nothing can be stored.
            // This path leaves without saving the worker context.
            if (!folder) {
                TVN_LOG(TVNLOG_ERROR, u"Couldn't find folder with folderId=%@", folderId);
                searchReplyOnMainQueue([failure] { failure(ASControllerErrors::controllerCoreDataError()); });
                return;
            }
            for (const auto& hit : hits) {
                if (const auto found = std::dynamic_pointer_cast<SearchMailResult>(hit))
                    MessageItemSearchResult::createFromSearchResult(*found, found->longId, searchUID, folder);
            }
            // One save covers both the removal of old rows and the new ones, and it must succeed
            // before the caller is told to read them.
            if (!saveSearchContext(worker)) {
                searchReplyOnMainQueue([failure] { failure(ASControllerErrors::controllerCoreDataError()); });
                return;
            }
            const qint64 count = hits.size();
            const qint64 total = mail->storeTotal();
            searchReplyOnMainQueue([success, searchUID, count, total] { success(searchUID, count, total); });
        },
        [this, accountId, failure](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
            logSearchEngineError(u"Mail Search - inside error callback."_s, failed);
            hideNetworkActivityIndicator();
            if (ErrorEasErrors::isAuthFailedError(failed)) {
                TVN_LOG(TVNLOG_ERROR, u"Received auth failure error in search");
                reportAuthFailedErrorForAccountId(accountId);
            }
            searchReplyOnMainQueue([failure, failed] { failure(failed); });
        });
    // These fields aren't constructor arguments, so they have to be set before the engine is given
    // the request.
    request->conversationId = conversationId;
    // Together with dateIsGreaterThan this keeps only mail received after the policy's cut-off.
    // With no policy limit the date is empty.
    request->receivedDate = emailDateReceivedFromMaxEmailSearchWindow();
    request->dateIsGreaterThan = true;
    // Keeps the search to the named folder, without its subfolders.
    request->includeChildren = false;
    showNetworkActivityIndicator();
    auto handle = engine->asyncSearchMail(request);
    // A null handle means that the request was not started, so the indicator is hidden here
    // instead of in a callback, and the caller learns of it through error.
    if (!handle) {
        hideNetworkActivityIndicator();
        TVN_LOG(TVNLOG_ERROR, u"Failed to create network request object");
        fnd::setError(error, ASControllerErrors::controllerNetworkError());
        return nullptr;
    }
    return handle;
}
