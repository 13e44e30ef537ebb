// Fetching one message (by server id and folder, or a search hit by its long id) with the
// ItemOperations Fetch command, the reply going to the caller unchanged; and one calendar item,
// written into the stored item before the caller hears of it.
#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "calendar/CalendarItem.h"
#include "logging/TvnLog.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

// Builds fetch requests and puts account-level work between the engine and the caller's callbacks.
// The two mail entry points differ only in how they name the message and share one core, which
// sends a copy of the request; the calendar call builds its own request and stores the reply in a
// separate step. What fails before sending is told through `error` and a null handle, what fails
// later through the failure callback. The network indicator goes on just before the engine call
// and off in either callback, so a sent request has to end in one of them.
std::shared_ptr<AsyncOperationHandle> ASController::asyncFetchMailItemForAccountId(
    const QString& accountId, const QString& serverId, const QString& folderId, bool removeIRMProtection,
    bool irmEnabled, bool smimeEnabled, qint32 emailFormat, RequestSuccessCallback success,
    RequestFailureCallback failure, fnd::Error* error) {
    // The flags change places here: this method takes removeIRMProtection before irmEnabled, the
    // factory the other way round. Both are bool, so a mix-up would compile without complaint.
    return coreAsyncFetchMailItemForAccount(
        accountId,
        AsyncFetchMailItemRequest::createWithServerId(serverId, folderId, emailFormat, irmEnabled,
                                                      removeIRMProtection, smimeEnabled, std::move(success),
                                                      std::move(failure)),
        error);
}

std::shared_ptr<AsyncOperationHandle> ASController::asyncFetchMailSearchResultForAccountId(
    const QString& accountId, const QString& searchLongId, bool removeIRMProtection, bool irmEnabled,
    bool smimeEnabled, qint32 emailFormat, RequestSuccessCallback success, RequestFailureCallback failure,
    fnd::Error* error) {
    // The long id alone names the hit, so no folder is passed. The two IRM flags are in the
    // factory's order here too, not in this method's.
    return coreAsyncFetchMailItemForAccount(accountId,
                                            AsyncFetchMailItemRequest::createWithSearchLongId(
                                                searchLongId, emailFormat, irmEnabled, removeIRMProtection,
                                                smimeEnabled, std::move(success), std::move(failure)),
                                            error);
}

std::shared_ptr<AsyncOperationHandle>
ASController::coreAsyncFetchMailItemForAccount(const QString& accountId,
                                               const std::shared_ptr<AsyncFetchMailItemRequest>& fetchRequest,
                                               fnd::Error* error) {
    // A null request yields empty callbacks, so the one test below covers a missing request as
    // well as a missing callback.
    const auto success = fetchRequest ? fetchRequest->successCallback() : nullptr;
    const auto failure = fetchRequest ? fetchRequest->failureCallback() : nullptr;
    if (!success || !failure) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid parameter provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    // A copy is sent with callbacks of its own; the caller's request keeps its callbacks.
    auto copy = AsyncFetchMailItemRequest::createAsCopy(*fetchRequest);
    // Holds the caller's request and hands that back, not the copy, so the caller sees the object
    // it passed in. As the copy's callbacks refer to the original and not to the copy, the copy
    // does not keep itself alive.
    copy->setSuccessCallback([this, success, fetchRequest](const std::shared_ptr<AsyncOperationRequest>&,
                                                           const std::shared_ptr<Parser>& reply) {
        hideNetworkActivityIndicator();
        success(fetchRequest, reply);
    });
    copy->setFailureCallback([this, failure, fetchRequest, accountId](
                                 const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& failed) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"Inside failure callback for coreAsyncFetchMailItemForAccount"_s, failed.domain(),
                static_cast<long>(failed.code()), QVariant(failed.userInfo()));
        hideNetworkActivityIndicator();
        // At most one of the two account-level steps runs. The caller then gets the error as it
        // came, without the conversion that attachment requests go through.
        if (ErrorEasErrors::isActiveSync451RedirectError(failed))
            processHttp451RedirectError(failed, accountId);
        else if (ErrorEasErrors::isAuthFailedError(failed))
            reportAuthFailedErrorForAccountId(accountId);
        failure(fetchRequest, failed);
    });
    // Comes after the last early return, so a refused call leaves no indicator on, and before the
    // send, so that a callback arriving at once still hides it after it was shown.
    showNetworkActivityIndicator();
    return engine->asyncFetchMailItem(copy);
}

// ---- One calendar item ----

namespace {

// Status 1 is the expected one. A reply with status 6, for example, becomes an error saying 1 was
// expected and 6 received.
fnd::Error fetchStatusError(qint64 status) {
    return ErrorEasErrors::activeSyncUnexpectedWbxmlStatusErrorWithExpectedStatusActualStatusCommandName(
        1, status, u"ItemOperations"_s);
}

// Writes the fetched item into the stored one; the error to report, or nothing when it was saved.
std::optional<fnd::Error> storeFetchedCalendarItem(const QString& accountId, const QString& serverId,
                                                   const QString& folderId,
                                                   const ItemOperationsResponse& reply) {
    // Two statuses have to be 1: this one for the whole command and, further down, the one of the
    // item, because a command can succeed while its item fails.
    if (reply.status() != 1) {
        TVN_LOG(TVNLOG_ERROR, u"operation failed with parser error %ld", static_cast<long>(reply.status()));
        return fetchStatusError(reply.status());
    }
    // A reply without a response part is treated like one with an empty list.
    const auto items =
        reply.response() ? reply.response()->fetchItems() : QList<std::shared_ptr<FetchItem>>();
    if (items.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"ItemOperations - no calendar items were returned for the ItemOperations command");
        return ASControllerErrors::controllerNoFetchedItemsError();
    }
    // The request names one server id, so only the first item is looked at.
    const auto& first = items.first();
    if (!first || first->status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find item with id %@", serverId);
        return ASControllerErrors::controllerCoreDataError();
    }
    // A context made for this write alone, so the save below covers the changes to this item and
    // none pending elsewhere.
    const auto context = ManagedObjectContextUtils::createContext();
    const auto folder = Folder::findExistingFolderWithId(folderId, accountId, context);
    // A missing folder counts as a missing item. The fetch only updates an item already stored; it
    // does not create one.
    const auto item = folder ? CalendarItem::findBaseOrNormalCalendarItemWithItemIdFolderIsItemIdAServerId(
                                   serverId, folder, true)
                             : nullptr;
    if (!item) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find calendar item in core data with id %@", serverId);
        return ASControllerErrors::controllerCoreDataError();
    }
    TVN_LOG(TVNLOG_INFO, u"%s Updating local calendarItem with Id %@ with fetched item.",
            "asyncFetchCalendarItemForAccount", serverId);
    const auto& properties = first->fetchProperties;
    // Tested before the stored item is touched. Only the calendar part is required; the body,
    // location and attachments are handed on as they came.
    if (!properties || !properties->calendar) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find item with id %@", serverId);
        return ASControllerErrors::controllerCoreDataError();
    }
    item->populateWithCalendarParser(*properties->calendar, properties->body, properties->meetingLocation,
                                     properties->attachments);
    // The cause of a failed save goes to the log only; the caller gets the general store error.
    const fnd::Status saved = context->save();
    if (!saved) {
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
        return ASControllerErrors::controllerCoreDataError();
    }
    TVN_LOG(TVNLOG_INFO, u"Updated base calendar item with fetched calendar item for serverId %@", serverId);
    return std::nullopt;
}

} // namespace

std::shared_ptr<AsyncOperationHandle>
ASController::asyncFetchCalendarItemForAccount(const QString& accountId, const QString& serverId,
                                               const QString& folderId, RequestSuccessCallback success,
                                               RequestFailureCallback failure, fnd::Error* error) {
    // Unlike the mail calls, this one also refuses empty ids: both are needed again after the
    // reply, to find the stored item.
    if (!success || !failure || serverId.isEmpty() || folderId.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid parameter provided");
        fnd::setError(error, ASControllerErrors::controllerInvalidParametersError());
        return nullptr;
    }
    TVN_LOG(TVNLOG_INFO, u"serverId=%@, folderId=%@", serverId, folderId);
    const auto account = accountForRequest(accountId, error);
    if (!account)
        return nullptr;
    const auto engine = account->engine();
    const auto context = ManagedObjectContextUtils::createContext();
    const auto stored = TKExchangeAccount::findWithAccountId(accountId, context);
    // The condition groups as (no row or HTML allowed), so a missing account row gives 0, as does
    // one that allows HTML. Only a stored account that does not allow it gives 1.
    const qint32 emailFormat = !stored || stored->allowsHtmlEmail() ? 0 : 1;
    auto request = std::make_shared<AsyncFetchCalendarItemRequest>(
        serverId, folderId, emailFormat,
        [this, accountId, serverId, folderId, success,
         failure](const std::shared_ptr<AsyncOperationRequest>& sent, const std::shared_ptr<Parser>& reply) {
            hideNetworkActivityIndicator();
            TVN_LOG(TVNLOG_INFO, u"inside success callback");
            // A null reply or one of another class gives null here. No status can be read from it,
            // so the failure is reported with 0 as the actual status.
            const auto operations = std::dynamic_pointer_cast<ItemOperationsResponse>(reply);
            if (!operations) {
                failure(sent, fetchStatusError(0));
                return;
            }
            // A reply that arrived well can still end in the failure callback. The caller hears of
            // success only once the item is saved, so it can read the store straight away.
            if (const auto failed = storeFetchedCalendarItem(accountId, serverId, folderId, *operations))
                failure(sent, *failed);
            else
                success(sent, reply);
        },
        [this, accountId, failure](const std::shared_ptr<AsyncOperationRequest>& sent,
                                   const fnd::Error& failed) {
            TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                    u"Inside failure callback for asyncFetchCalendarItemForAccount"_s, failed.domain(),
                    static_cast<long>(failed.code()), QVariant(failed.userInfo()));
            hideNetworkActivityIndicator();
            // Same choice as for mail. Nothing has been written to the store on this path.
            if (ErrorEasErrors::isActiveSync451RedirectError(failed))
                processHttp451RedirectError(failed, accountId);
            else if (ErrorEasErrors::isAuthFailedError(failed))
                reportAuthFailedErrorForAccountId(accountId);
            failure(sent, failed);
        });
    showNetworkActivityIndicator();
    return engine->asyncFetchCalendarItem(request);
}
