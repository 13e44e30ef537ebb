#include "activesync/services/FetchMessageOperation.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "logging/TvnLog.h"

using namespace Qt::StringLiterals;

std::shared_ptr<FetchMessageOperation> FetchMessageOperation::create(const QString& accountId,
                                                                     bool removeIRMProtection,
                                                                     bool irmEnabled, bool smimeEnabled,
                                                                     qint32 emailFormat) {
    return std::make_shared<FetchMessageOperation>(Private{}, accountId, removeIRMProtection, irmEnabled,
                                                   smimeEnabled, emailFormat);
}

std::shared_ptr<FetchMessageOperation>
FetchMessageOperation::createWithMessageItemId(const QString& accountId, const QString& messageItemId,
                                               const QString& folderId, bool removeIRMProtection,
                                               bool irmEnabled, bool smimeEnabled, qint32 emailFormat) {
    auto operation = create(accountId, removeIRMProtection, irmEnabled, smimeEnabled, emailFormat);
    operation->messageItemId_ = messageItemId;
    operation->folderId_ = folderId;
    return operation;
}

std::shared_ptr<FetchMessageOperation>
FetchMessageOperation::createWithSearchLongId(const QString& accountId, const QString& searchLongId,
                                              bool removeIRMProtection, bool irmEnabled, bool smimeEnabled,
                                              qint32 emailFormat) {
    auto operation = create(accountId, removeIRMProtection, irmEnabled, smimeEnabled, emailFormat);
    operation->searchLongId_ = searchLongId;
    return operation;
}

FetchMessageOperation::FetchMessageOperation(Private, QString accountId, bool removeIRMProtection,
                                             bool irmEnabled, bool smimeEnabled, qint32 emailFormat)
    : accountId_(std::move(accountId))
    , removeIRMProtection_(removeIRMProtection)
    , irmEnabled_(irmEnabled)
    , smimeEnabled_(smimeEnabled)
    , emailFormat_(emailFormat) {}

QString FetchMessageOperation::descriptionForItemsOperationStatus(qint64 status) {
    switch (status) {
    case 1:
        return u"ITEMOPERATIONS_STATUS_SUCCESS"_s;
    case 2:
        return u"ITEMOPERATIONS_STATUS_PROTOCOL_ERROR"_s;
    case 3:
        return u"ITEMOPERATIONS_STATUS_SERVER_ERROR"_s;
    case 4:
        return u"ITEMOPERATIONS_BAD_URI"_s;
    case 5:
        return u"ITEMOPERATIONS_STATUS_ACCESS_DENIED"_s;
    case 6:
        return u"ITEMOPERATIONS_STATUS_NOTFOUND"_s;
    case 7:
        return u"ITEMOPERATIONS_STATUS_FAILED_CONNECTION"_s;
    case 8:
        return u"ITEMOPERATIONS_STATUS_INVALID_BYTERANGE"_s;
    case 9:
        return u"ITEMOPERATIONS_STATUS_UNKNOWN_STORE"_s;
    case 10:
        return u"ITEMOPERATIONS_STATUS_EMPTY_FILE"_s;
    case 11:
        return u"ITEMOPERATIONS_STATUS_TOOLARGE"_s;
    case 12:
        return u"ITEMOPERATIONS_STATUS_IO_ERROR"_s;
    case 14:
        return u"ITEMOPERATIONS_STATUS_FAILED_CONVERSION"_s;
    case 15:
        return u"ITEMOPERATIONS_STATUS_INVALID_ID"_s;
    case 16:
        return u"ITEMOPERATIONS_STATUS_RESOURCE_ACCESS_DENIED"_s;
    case 17:
        return u"ITEMOPERATIONS_STATUS_PARTIAL_SUCCESS"_s;
    case 18:
        return u"ITEMOPERATIONS_STATUS_REQUIRE_CREDS"_s;
    case 155:
        return u"ITEMOPERATIONS_STATUS_INVALID_REQUEST"_s;
    case 156:
        return u"ITEMOPERATIONS_STATUS_NOT_SUPPORTED"_s;
    default:
        return u"Unknown format %1"_s.arg(status);
    }
}

std::optional<fnd::Error> FetchMessageOperation::completionError() const {
    std::lock_guard lock(resultLock_);
    return completionError_;
}

std::shared_ptr<FetchItem> FetchMessageOperation::fetchedItem() const {
    std::lock_guard lock(resultLock_);
    return fetchedItem_;
}

void FetchMessageOperation::start() {
    if (isCancelled()) {
        TVN_LOG(TVNLOG_INFO, u"FetchMessageOperation was cancelled in start");
        completeWithStatus(FetchMessageCompletionStatusCancelled);
        return;
    }
    moveToExecutingState();
    startMessageFetch();
}

void FetchMessageOperation::startMessageFetch() {
    const std::weak_ptr<FetchMessageOperation> weakSelf =
        std::static_pointer_cast<FetchMessageOperation>(shared_from_this());
    auto success = [weakSelf](const std::shared_ptr<AsyncOperationRequest>&,
                              const std::shared_ptr<Parser>& reply) {
        if (const auto self = weakSelf.lock())
            self->didCompleteFetchOfMessageItemWithResponse(
                std::dynamic_pointer_cast<ItemOperationsResponse>(reply));
    };
    auto failure = [weakSelf](const std::shared_ptr<AsyncOperationRequest>&, const fnd::Error& error) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (isCancelError(error)) {
            TVN_LOG(TVNLOG_INFO, u"Operation was cancelled during networking");
            self->completeWithStatus(FetchMessageCompletionStatusCancelled);
            return;
        }
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"asyncFetchMailItemForAccount failed with error fetching messageItem"_s, error.domain(),
                static_cast<long>(error.code()), QVariant(error.userInfo()));
        {
            std::lock_guard lock(self->resultLock_);
            self->completionError_ = error;
        }
        self->completeWithStatus(FetchMessageCompletionStatusFailed);
    };
    fnd::Error error;
    std::shared_ptr<AsyncOperationHandle> handle;
    auto& controller = ASController::sharedInstance();
    if (!messageItemId_.isNull())
        handle = controller.asyncFetchMailItemForAccountId(
            accountId_, messageItemId_, folderId_, removeIRMProtection_, irmEnabled_, smimeEnabled_,
            emailFormat_, std::move(success), std::move(failure), &error);
    else
        handle = controller.asyncFetchMailSearchResultForAccountId(
            accountId_, searchLongId_, removeIRMProtection_, irmEnabled_, smimeEnabled_, emailFormat_,
            std::move(success), std::move(failure), &error);
    if (!handle) {
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                u"asyncFetchMailItemForAccount failed with error"_s, error.domain(),
                static_cast<long>(error.code()), QVariant(error.userInfo()));
        {
            std::lock_guard lock(resultLock_);
            completionError_ = error;
        }
        completeWithStatus(FetchMessageCompletionStatusFailed);
        return;
    }
    setAsyncOperationHandle(handle);
    // A cancel that came between the start and the handle still reaches the request.
    if (isCancelled())
        handle->cancelOperationWithCancelDelegateInvoked();
}

void FetchMessageOperation::didCompleteFetchOfMessageItemWithResponse(
    const std::shared_ptr<ItemOperationsResponse>& response) {
    const qint64 status = response ? response->status() : 0;
    TVN_LOG(TVNLOG_INFO, u"Fetch operation completed with global status %@",
            descriptionForItemsOperationStatus(status));
    if (status != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Fetch Operation completed with status %@ which is an error",
                descriptionForItemsOperationStatus(status));
        completeWithStatus(FetchMessageCompletionStatusServerError);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"ItemOperations completed with WBXML status ITEMOPERATIONS_STATUS_SUCCESS");
    const auto& items =
        response->response() ? response->response()->fetchItems() : QList<std::shared_ptr<FetchItem>>();
    if (items.isEmpty() || !items.first()) {
        TVN_LOG(TVNLOG_WARNING, u"Fetch operation completed successfully, but no items were returned");
        completeWithStatus(FetchMessageCompletionStatusNoItems);
        return;
    }
    const auto& item = items.first();
    if (item->status != 1) {
        TVN_LOG(TVNLOG_ERROR,
                u"ItemOperations command returned global success status but individual item status is %@",
                descriptionForItemsOperationStatus(item->status));
        completeWithStatus(FetchMessageCompletionStatusServerError);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"Fetch of item completed successfully");
    {
        std::lock_guard lock(resultLock_);
        fetchedItem_ = item;
    }
    completeWithStatus(FetchMessageCompletionStatusSuccess);
}

void FetchMessageOperation::completeWithStatus(FetchMessageCompletionStatus status) {
    if (completed_.exchange(true)) {
        TVN_LOG(TVNLOG_WARNING, u"FetchMessageOperation already completed; dropping status %ld",
                static_cast<long>(status));
        return;
    }
    completionStatus_.store(status);
    coreCompleteOperation();
}

void FetchMessageOperation::coreCompleteOperation() {
    NetworkRequestOperation::coreCompleteOperation();
}
