/*
 * Carries one stored meeting answer through a choice of local or server handling to a single
 * completion step. start() looks the meeting up by UID, then either applies the answer to the
 * store at once or posts a command whose callbacks resume the work later. Each route ends in
 * moveToCompletedStateWithCompletionStatus, which settles the stored record first and announces
 * the finish last. Object contexts are created afresh in each step, so what passes between steps
 * is the copied fields, the atomics and the object id, not managed objects.
 */
#include "activesync/services/MeetingResponseOperation.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/wbxml/ActiveSyncDates.h"
#include "calendar/CalendarItem.h"
#include "calendar/MeetingResponseItem.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

using namespace Qt::StringLiterals;

namespace {

// Gives an empty id for a record without an account. If no account is then found for that id, the
// meeting counts as unknown.
QString accountIdOfRecord(const MeetingResponseItem& item) {
    const auto account = item.exchangeAccount();
    return account ? account->accountId() : QString();
}

// Without an account the version is empty, which converts to 0 in isVersion2010Sp1OrLater and so
// selects the branch below 14.1.
QString easVersionOfRecord(const MeetingResponseItem& item) {
    const auto account = item.exchangeAccount();
    return account ? account->easVersion() : QString();
}

// Posted after the local save below 14.1 and again by the completion step, so observers must cope
// with more than one post for a single answer.
void postRefreshCalendarUI() {
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification));
}

// The three answers as the calendar item's busy status and response type.
constexpr qint64 kAccept = 1;
constexpr qint64 kTentative = 2;
constexpr qint64 kDecline = 3;

} // namespace

// The members are const copies, so later changes to the record do not reach an operation that
// already exists; a different answer needs a new operation.
MeetingResponseOperation::MeetingResponseOperation(const MeetingResponseItem& item)
    : objectID_(item.objectID())
    , collectionId_(item.collectionId())
    , instanceId_(item.instanceId())
    , meetingResponseStatus_(item.responseValue())
    , meetingUid_(item.uId())
    , requestId_(item.requestId())
    , accountId_(accountIdOfRecord(item))
    , activeSyncVersion_(easVersionOfRecord(item)) {}

// Returns a copy of the pointer under the lock, because start() may be storing the handle while
// another thread asks for it.
std::shared_ptr<AsyncOperationHandle> MeetingResponseOperation::asyncOperationHandle() const {
    std::lock_guard lock(handleMutex_);
    return asyncOperationHandle_;
}

// Both values are stored between the will and did calls, so an observer reacting to either key
// reads a matching pair: (true, false) while running, (false, true) at the end.
void MeetingResponseOperation::setFlags(bool executing, bool finished) {
    // The queue lets go of a finished operation during the announcement: keep it alive until done.
    const auto self = shared_from_this();
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = executing;
    finished_ = finished;
    didChangeValueForKey(u"isExecuting");
    didChangeValueForKey(u"isFinished");
}

void MeetingResponseOperation::moveToExecutingState() {
    setFlags(true, false);
}

// Overrides the base start, so this method must itself bring the flags to finished on each way
// out, or leave that to a reply callback. A cancelled operation goes straight to completion
// without having been marked as executing.
void MeetingResponseOperation::start() {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"MeetingResponseOperation was cancelled in start");
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusCancelled);
        return;
    }
    // Local completion happens inside the call below and can make the queue drop its reference,
    // while this method still writes members afterwards.
    const auto self = shared_from_this();
    moveToExecutingState();
    fnd::Error error;
    auto handle = asyncSendMeetingResponseToServerWithError(&error);
    {
        std::lock_guard lock(handleMutex_);
        asyncOperationHandle_ = handle;
    }
    // A null handle alone is ambiguous, so the error's domain tells failure from local completion.
    // Any code that returns null after a failure must therefore set an error with a non-empty
    // domain, or the operation would stay unfinished.
    if (!handle && !error.domain().isEmpty()) {
        TVN_LOG(TVNLOG_ERROR,
                u"sendMeetingResponseToServerWithError failed with error.domain=%@ and error.code=%ld",
                error.domain(), static_cast<long>(error.code()));
        // Codes in this class's own domain are already completion statuses and pass through: a
        // missing calendar item arrives as 8 and raises the retry count. An error from another
        // domain becomes 3, which leaves the count alone, because its code could otherwise be
        // mistaken for a status.
        const bool ownError = error.domain() == QStringView(kMeetingResponseOperationErrorDomain);
        moveToCompletedStateWithCompletionStatus(ownError ? static_cast<quint32>(error.code())
                                                          : MeetingResponseCompletionStatusFailed);
    }
    // No handle and no error: the answer was completed locally.
}

// Compares numerically: "14.1" and "16.0" pass, "14.0" and "12.1" do not. Text that is not a
// number converts to 0 and counts as older.
bool MeetingResponseOperation::isVersion2010Sp1OrLater(const QString& version) {
    return version.toDouble() >= 14.1;
}

// Looks up the type of the folder the answer was given in, since that, and not only the stored
// meeting, decides between local handling and a command.
bool MeetingResponseOperation::isCalendarFolder() const {
    const auto context = ManagedObjectContextUtils::createContext();
    return Folder::folderTypeForFolderId(collectionId_, accountId_, context) == FolderContentTypeCalendar;
}

// Only the existence of the meeting is passed on; the completion methods look it up again in their
// own contexts, as the reply may come much later and on another thread. A missing account gives
// the same result as a missing meeting.
std::shared_ptr<AsyncOperationHandle>
MeetingResponseOperation::asyncSendMeetingResponseToServerWithError(fnd::Error* error) {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    const auto meeting =
        account ? CalendarItem::findBaseOrNormalMeetingForUidAccount(meetingUid_, account) : nullptr;
    return postMeetingResponse(meeting != nullptr, error);
}

// Four cases meet here. Known meeting, calendar folder, below 14.1: applied locally. Unknown
// meeting, calendar folder: error 8. Known meeting in a calendar folder from 14.1 on: sent with
// the instance id. Any other folder: sent without it, whether or not the meeting is known.
std::shared_ptr<AsyncOperationHandle> MeetingResponseOperation::postMeetingResponse(bool meetingKnown,
                                                                                    fnd::Error* error) {
    const bool calendarFolder = isCalendarFolder();
    // Must be set before the request goes out, because the reply handler reads it to decide
    // whether there is a local item to update.
    meetingWasStored_ = meetingKnown;
    if (meetingKnown && calendarFolder && !isVersion2010Sp1OrLater(activeSyncVersion_)) {
        // Below 14.1 the answer to a calendar item travels with the next Sync.
        processResponseCompletionWithSuccessResponse();
        return nullptr;
    }
    if (!meetingKnown && calendarFolder) {
        fnd::setError(error, fnd::Error(QString::fromUtf16(kMeetingResponseOperationErrorDomain),
                                        MeetingResponseCompletionStatusCalendarItemMissing));
        return nullptr;
    }
    // The callbacks hold a weak reference, so a pending request does not prolong the operation's
    // life, and a reply that comes after it is gone is ignored.
    const std::weak_ptr<MeetingResponseOperation> weakSelf =
        std::static_pointer_cast<MeetingResponseOperation>(shared_from_this());
    // A known meeting in a calendar folder reaches this line only from 14.1 on, so older protocol
    // versions get an empty instance id here.
    const QString instanceId = meetingKnown && calendarFolder ? instanceId_ : QString();
    auto success = [weakSelf](const std::shared_ptr<AsyncOperationRequest>&,
                              const std::shared_ptr<Parser>& reply) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // A reply that is absent or of another type fails the cast and ends as status 5, the same
        // as a reply with no results.
        const auto response = std::dynamic_pointer_cast<MeetingResponseResponse>(reply);
        if (response) {
            self->processResponseCompletionWithResponse(*response);
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Failed to get any results for meeting response operation %@",
                    self->meetingUid());
            self->moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusNoResult);
        }
    };
    auto failure = [weakSelf, meetingKnown](const std::shared_ptr<AsyncOperationRequest>&,
                                            const fnd::Error& failed) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (meetingKnown) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"asyncSendMeetingResponseForExchangeAccountId invoked error callback with error.domain=%@, "
                u"error.code=%ld",
                failed.domain(), static_cast<long>(failed.code()));
        } else {
            TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                    u"MeetingResponse - inside error callback"_s, failed.domain(),
                    static_cast<long>(failed.code()), QVariant(failed.userInfo()));
        }
        // Authentication errors become 4 and the rest 3. Neither raises the retry count, so the
        // record stays as it is for a later scan.
        self->moveToCompletedStateWithCompletionStatus(ErrorEasErrors::isAuthFailedError(failed)
                                                           ? MeetingResponseCompletionStatusAuthFailed
                                                           : MeetingResponseCompletionStatusFailed);
    };
    fnd::Error sendError;
    auto handle = ASController::sharedInstance().asyncSendMeetingResponseForExchangeAccountId(
        accountId_, meetingResponseStatus_, collectionId_, requestId_, instanceId, std::move(success),
        std::move(failure), &sendError);
    // Guarantees the error that start() relies on: if the controller gave no domain, one is filled
    // in, so that a failed post is not taken for a local completion.
    if (!handle) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to post meeting response operation to server");
        fnd::setError(error, sendError.domain().isEmpty()
                                 ? fnd::Error(QString::fromUtf16(ASControllerErrors::kDomain), 0)
                                 : sendError);
    }
    return handle;
}

// Only the first result is evaluated, matching the one answer that an operation sends. Status 1
// continues to the local update; status 2, for example, is logged by name and completes as 6.
void MeetingResponseOperation::processResponseCompletionWithResponse(
    const MeetingResponseResponse& response) {
    const auto& results = response.results();
    if (results.empty()) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to get any results for meeting response operation %@", meetingUid_);
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusNoResult);
        return;
    }
    const qint64 status = results.front().status;
    if (status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"MeetingResponse failed with status %ld = %@", static_cast<long>(status),
                statusStringForStatusValue(status));
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusServerRejected);
        return;
    }
    // An answer to an invitation whose meeting is not stored has nothing to change locally.
    if (!meetingWasStored_) {
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusSuccess);
        return;
    }
    processResponseCompletionWithSuccessResponse();
}

// Reached both from an accepted reply and directly from postMeetingResponse when nothing is sent,
// so the methods behind it must not assume that a server reply exists.
void MeetingResponseOperation::processResponseCompletionWithSuccessResponse() {
    if (isVersion2010Sp1OrLater(activeSyncVersion_))
        processMeetingResponseCompletionWithSuccessResponse2010Sp1AndLater();
    else
        processResponseCompletionWithSuccessResponsePre2010Sp1();
}

// Writes the answer into the calendar item as a local edit. The meeting is looked up again, as it
// may have disappeared since the request was sent; that case completes as 8 and keeps the record.
void MeetingResponseOperation::processResponseCompletionWithSuccessResponsePre2010Sp1() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    const auto meeting =
        account ? CalendarItem::findBaseOrNormalMeetingForUidAccount(meetingUid_, account) : nullptr;
    if (!meeting) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find calendar item for meeting uid=%@", meetingUid_);
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusCalendarItemMissing);
        return;
    }
    const auto instance = dateFromInstanceId(instanceId_);
    // With an occurrence date, only the exception for that date takes the answer: decline marks
    // the occurrence deleted, accept sets busy status 2, tentative sets 1. The base keeps its own
    // busy status and response type.
    if (!instanceId_.isEmpty() && instance) {
        if (const auto exception =
                MeetingException::findOrCreateWithOriginalStartDateForBaseMeeting(*instance, meeting)) {
            if (meetingResponseStatus_ == kDecline)
                exception->setDeletedOccurrence(true);
            else if (meetingResponseStatus_ == kAccept)
                exception->setBusyStatus(2);
            else if (meetingResponseStatus_ == kTentative)
                exception->setBusyStatus(1);
            exception->setIsModified(true);
        }
    } else {
        // The whole meeting is answered: decline marks it for deletion and passes response type 4,
        // while accept and tentative pass only a busy status, 2 or 1, to the update helper.
        if (meetingResponseStatus_ == kDecline) {
            meeting->setIsMarkedForDelete(true);
            meeting->updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(4, std::nullopt, false);
        } else if (meetingResponseStatus_ == kAccept) {
            meeting->setBusyStatus(2);
            meeting->updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(std::nullopt, 2, false);
        } else if (meetingResponseStatus_ == kTentative) {
            meeting->setBusyStatus(1);
            meeting->updateResponseTypeUsingResponseTypeBusyStatusSelfOrganizer(std::nullopt, 1, false);
        }
        // Runs after the base has been updated, because the stored occurrences copy its new busy
        // status and response type.
        for (const auto& occurrence :
             CalendarItem::findAllOccurrencesWithServerIdAccount(meeting->itemId(), account)) {
            occurrence->setBusyStatus(meeting->busyStatus());
            occurrence->setResponseType(meeting->responseType());
        }
    }
    // The base is flagged even when only an exception changed, since both are part of the same
    // edit.
    meeting->setIsModified(true);
    const auto saved = context->save();
    // A failed save completes as 7, so the record survives with a raised retry count and no client
    // change is registered for data that was not stored.
    if (!saved.ok()) {
        StoreLog::logSaveFailure(saved.error());
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusUpdateFailed);
        return;
    }
    postRefreshCalendarUI();
    ControllerServices::shared()->registerClientChangeOccurred();
    moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusSuccess);
}

// The server already has the answer here, so the item is neither flagged as modified nor
// registered as a client change; doing so would send the edit a second time. A meeting that can't
// be found completes as 7, not 8 as in the older variant.
void MeetingResponseOperation::processMeetingResponseCompletionWithSuccessResponse2010Sp1AndLater() {
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId_, context);
    const auto meeting =
        account ? CalendarItem::findBaseOrNormalMeetingForUidAccount(meetingUid_, account) : nullptr;
    if (!meeting) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to find calendar item with uid %@", meetingUid_);
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusUpdateFailed);
        return;
    }
    // An answer for one occurrence changes nothing on the stored meeting: setting the response
    // type here would apply it to the whole series.
    if (!instanceId_.isEmpty()) {
        moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusSuccess);
        return;
    }
    // Decline becomes response type 4, accept 3 and tentative 2. Stored occurrences then take the
    // value from the base, so this has to come first.
    if (meetingResponseStatus_ == kDecline)
        meeting->setResponseType(4);
    else if (meetingResponseStatus_ == kAccept)
        meeting->setResponseType(3);
    else if (meetingResponseStatus_ == kTentative)
        meeting->setResponseType(2);
    for (const auto& occurrence :
         CalendarItem::findAllOccurrencesWithServerIdAccount(meeting->itemId(), account))
        occurrence->setResponseType(meeting->responseType());
    if (context->hasChanges())
        StoreLog::saveContext(context);
    moveToCompletedStateWithCompletionStatus(MeetingResponseCompletionStatusSuccess);
}

// Record changes come before the finished flag on purpose. The service refuses a second operation
// for a record only while the first is unfinished; finishing earlier would let a scan pick up a
// record that is about to be deleted or recounted.
void MeetingResponseOperation::moveToCompletedStateWithCompletionStatus(quint32 status) {
    // The atomic exchange lets the first caller through and turns later or simultaneous calls into
    // no-ops, so the retry count can't rise twice for one operation.
    if (completed_.exchange(true))
        return;
    const auto self = shared_from_this();
    // Relies on the enum values 5 to 8 being contiguous. A new status placed inside that range
    // would count as a failed attempt, while one above it would leave the record untouched.
    if (status >= MeetingResponseCompletionStatusNoResult &&
        status <= MeetingResponseCompletionStatusCalendarItemMissing) {
        const auto context = ManagedObjectContextUtils::createContext();
        if (const auto record =
                std::dynamic_pointer_cast<MeetingResponseItem>(context->existingObjectWithID(objectID_))) {
            record->setRetryCountValue(static_cast<qint16>(record->retryCountValue() + 1));
            StoreLog::saveContext(context);
        }
    } else if (status == MeetingResponseCompletionStatusSuccess) {
        const auto context = ManagedObjectContextUtils::createContext();
        if (const auto record =
                std::dynamic_pointer_cast<MeetingResponseItem>(context->existingObjectWithID(objectID_))) {
            // The invitation message takes over the answer before the record is deleted, and one
            // save covers both changes. The instance date narrows the search to the answered
            // occurrence; it is empty for a whole meeting.
            if (const auto message = MessageItem::findMessageItemNotifyingMeetingWithUid(
                    meetingUid_, dateFromInstanceId(instanceId_), accountId_, context))
                message->inferAndUpdateMeetingResponseStatusFromMeetingResponseStatus(meetingResponseStatus_);
            context->deleteObject(record);
            StoreLog::saveContext(context);
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"Unable to find MeetingResponseItem with id=%@ in "
                    u"MeetingResponseCompletionStatusSuccess completion",
                    objectID_.uriRepresentation());
        }
    } else if (status == MeetingResponseCompletionStatusUndefined) {
        TVN_LOG(TVNLOG_ERROR, u"Operation completion status MeetingResponseCompletionStatusUndefined");
    }
    postRefreshCalendarUI();
    // Stored before the flags change, so whoever is notified of isFinished already reads the final
    // status.
    completionStatus_ = status;
    setFlags(false, true);
}

// The extended form is tried first and the compact one second, so "20240305T140000Z" is left to
// the second parser.
std::optional<fnd::Date> MeetingResponseOperation::dateFromInstanceId(const QString& instanceId) {
    if (instanceId.isEmpty())
        return std::nullopt;
    if (auto date = ActiveSyncDates::parseDateTime(instanceId))
        return date;
    return ActiveSyncDates::parseCompactDateTime(instanceId);
}

// The names serve the log text only; the completion status does not depend on them.
QString MeetingResponseOperation::statusStringForStatusValue(qint64 status) {
    switch (status) {
    case 1:
        return u"kMeetingResponseStatusSuccess"_s;
    case 2:
        return u"kMeetingResponseStatusInvalidMeetingRequest"_s;
    case 3:
        return u"kMeetingResponseStatusServerMailboxError"_s;
    case 4:
        return u"kMeetingResponseStatusServerError"_s;
    default:
        return u"Other"_s;
    }
}
