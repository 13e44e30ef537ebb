// Pending moves: every move record of an account sent in one MoveItems request; moved messages take
// their new server ids, refused moves are put back locally, and the records are removed.
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/commands/MoveItems.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/engine/EasErrors.h"
#include "logging/TvnLog.h"
#include "mail/ManagedObjectMoveRequest.h"
#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

// Sends an account's stored moves to the server and brings the local messages into line with the
// answer. The id-based method requires an account with an engine; the account-based one refuses
// accounts in auth error state, reads the records, sends them and works through the reply item by
// item. Changes to messages and the removal of records gather in the caller's context and are
// stored by one save at the end. Any return before that point leaves the records in place, so a
// later call can send them again.
bool ASController::pushPendingMoveItemRequestsForAccountId(
    const QString& accountId, const std::shared_ptr<store::ManagedObjectContext>& context,
    fnd::Error* error) {
    const auto account = accountWithId(accountId);
    if (!account || !account->engine()) {
        TVN_LOG(TVNLOG_ERROR, u"Engine not found for accountId=%@", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountNotFoundError());
        return false;
    }
    return pushPendingMoveItemRequestsForASAccount(account, context, error);
}

bool ASController::pushPendingMoveItemRequestsForASAccount(
    const std::shared_ptr<ASAccount>& account, const std::shared_ptr<store::ManagedObjectContext>& context,
    fnd::Error* error) {
    const QString accountId = account->accountId();
    if (account->accountErrorState() == AccountErrorStateAuthError) {
        TVN_LOG(TVNLOG_ERROR, u"AccountId=%@ in auth error lockdown, failing request", accountId);
        fnd::setError(error, ASControllerErrors::controllerAccountInAuthLockdownError());
        return false;
    }
    // Held until the method returns, so it spans the reading of the records, the request and the
    // final save.
    MoveLockHolder moveLock;
    const auto exchangeAccount = TKExchangeAccount::findWithAccountId(accountId, context);
    const auto records = ManagedObjectMoveRequest::fetchMoveRequestsForAccount(exchangeAccount, context)
                             .value_or(std::vector<ManagedObjectMoveRequestPtr>());
    TVN_LOG(TVNLOG_INFO, u"pushPendingMoveItemRequestsForASAccount: Found %ld pending move requests",
            static_cast<long>(records.size()));
    // Nothing to move counts as success, and no request is sent.
    if (records.empty())
        return true;
    std::vector<MoveItemDescriptor> descriptors;
    for (const auto& record : records)
        descriptors.emplace_back(record->messageId(), record->srcFolderId(), record->dstFolderId());
    fnd::Error moveError;
    const auto reply = account->engine()->moveItem(MoveItemsRequest(descriptors), &moveError);
    // Failure is recognised by a non-empty error domain, not by a missing reply, so this test
    // comes first. The error is passed on to the caller unchanged after the redirect or login
    // failure has been handled.
    if (!moveError.domain().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"MoveItems failed with an error"_s, moveError.domain(), static_cast<long>(moveError.code()),
                QVariant(moveError.userInfo()));
        if (ErrorEasErrors::isActiveSync451RedirectError(moveError)) {
            processHttp451RedirectError(moveError, accountId);
        } else if (ErrorEasErrors::isAuthFailedError(moveError)) {
            TVN_LOG(TVNLOG_ERROR, u"Auth failed error found in MoveItems - setting error state on account");
            reportAuthFailedErrorForAccountId(accountId);
        }
        fnd::setError(error, moveError);
        return false;
    }
    if (!reply)
        return false;
    for (const auto& element : reply->responses()) {
        TVN_LOG(TVNLOG_INFO, u"MoveItems Status for srcId=%@ is %ld, description = %@", element.srcMsgId,
                static_cast<long>(element.status),
                WBXMLStatusLogger::moveItemsStatusStringForMoveItemsStatus(element.status));
        switch (element.status) {
        case 1:
            TVN_LOG(TVNLOG_ERROR,
                    u"Server responded with MOVEITEMS_STATUS_INVALID_SRCID for messageId %@. This means the "
                    u"item being "
                    u"moved can no longer be found on the server - ignoring since the source id probably got "
                    u"moved by "
                    u"the server",
                    element.srcMsgId);
            break;
        // The server gave the moved message a new id. The local message is still stored under the
        // old one, so it is looked up by srcMsgId and then takes dstMsgId; without this, later
        // requests would name an id that no longer fits.
        case 3:
            if (const auto message = MessageItem::findItemWithItemId(element.srcMsgId, accountId, context))
                message->setItemId(element.dstMsgId);
            else
                TVN_LOG(TVNLOG_WARNING, u"Couldn't find message with id %@", element.srcMsgId);
            break;
        case 4:
            TVN_LOG(TVNLOG_INFO,
                    u"Server responded with MOVEITEMS_STATUS_SAMESRCDST_ID for message id %@ - ignoring",
                    element.srcMsgId);
            break;
        case 2:
        case 5:
        case 7: {
            TVN_LOG(TVNLOG_ERROR, u"Move operation failed with status %ld for messageId %@ - reverting move",
                    static_cast<long>(element.status), element.srcMsgId);
            // The move was refused, so the message still carries its source id and can be found by
            // it.
            const auto message = MessageItem::findItemWithItemId(element.srcMsgId, accountId, context);
            if (!message)
                TVN_LOG(TVNLOG_WARNING, u"MoveItems - Couldn't find source message with id %@",
                        element.srcMsgId);
            // The reply element is matched to its record by message id, because the record knows
            // the source folder. For example, if message "5:12" was to go from folder "5" to
            // folder "9" and comes back with status 5, the record for "5:12" yields folder "5",
            // and the message is put back there.
            for (const auto& record : records) {
                if (record->messageId() != element.srcMsgId)
                    continue;
                TVN_LOG(TVNLOG_INFO, u"Restoring with message id = %@ to folder with id=%@",
                        record->messageId(), record->srcFolderId());
                const auto folder =
                    Folder::findOrCreateWithFolderId(record->srcFolderId(), accountId, context);
                // Moved without a new record: an ordinary record here would make the next push ask
                // the server for a move that only undoes a local change.
                if (message && folder)
                    message->moveToFolderWithoutMoveRecord(folder);
            }
            break;
        }
        default:
            break;
        }
    }
    // Records are deleted whatever status their item received, so a refused move is reverted once
    // and not sent again.
    for (const auto& record : records)
        context->deleteObject(record);
    // New ids, reverted folders and deleted records are committed together. The result of this
    // save is the result of the whole push.
    const fnd::Status saved = context->save();
    if (!saved)
        TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                saved.error().localizedDescription(), saved.error().domain(),
                static_cast<long>(saved.error().code()));
    return saved.ok();
}
