// What the attachment download operation, its service and their callers share: the reasons and
// completion statuses with their names, the operation's own errors, the callbacks of one download
// and the delegate interfaces the operation calls.
#pragma once

#include "activesync/ascontroller/ControllerServices.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <memory>

class AsyncGetAttachmentRequest;
class AsyncOperationHandle;

enum AttachmentDownloadReason : quint64 {
    DownloadReasonPrefetch = 0,
    DownloadReasonUserRequest = 1,
};

enum AttachmentDownloadCompletionStatus : quint64 {
    StatusSuccess = 0,
    StatusFailed = 1,
    StatusCancelled = 2,
    StatusPrefetchDisabled = 3,
    StatusProtectedDataNotAvailable = 4,
    StatusTooManyRequests = 5,
    StatusUndefined = 6,
};

namespace AttachmentDownloadShared {
// "DownloadReasonPrefetch"; any other value "DownloadReasonUserRequest".
QString downloadReasonToString(quint64 reason);
// "StatusSuccess" ... "StatusUndefined"; null for other values.
QString completionStatusToString(quint64 status);
} // namespace AttachmentDownloadShared

// The operation's own errors, each with a description a person can read.
namespace AttachmentDownloadErrors {
inline constexpr auto kDomain = u"com.tovrin.mail.error.attachmentdownloadservice";
inline constexpr qint64 kUnusableReply = 1;     // reply unusable, file not written or not protected
inline constexpr qint64 kAttachmentMissing = 2; // row gone, or the store not saved
inline constexpr qint64 kBlockedByPolicy = 3;
inline constexpr qint64 kMayNotProceed = 4; // cancelled, prefetch conditions, protected data
inline constexpr qint64 kHashMismatch = 5;
inline constexpr qint64 kNoRoom = 6; // the file could not be written: no room on the device
fnd::Error error(qint64 code);
// Whether a write's POSIX error says the device has no room for the file: a full disk (ENOSPC), a
// full quota (EDQUOT), a file larger than the file system or the process may write (EFBIG).
bool isNoRoomError(int errnoValue);
// The error of a failed write of the attachment's file at `path`: kNoRoom ("There is not enough
// space on this device to save the attachment.") for isNoRoomError, else kUnusableReply naming the
// system's reason; the POSIX error under it (fnd::kUnderlyingErrorKey).
fnd::Error writeError(int errnoValue, const QString& path);
} // namespace AttachmentDownloadErrors

// Sends the request through the account's engine (the account controller).
class GetAttachmentDelegate {
public:
    virtual ~GetAttachmentDelegate() = default;
    virtual std::shared_ptr<AsyncOperationHandle>
    getAttachmentForAccountId(const QString& accountId,
                              const std::shared_ptr<AsyncGetAttachmentRequest>& request,
                              fnd::Error* error) = 0;
    virtual void reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(const QString& accountId) = 0;
};

class NetworkActivityIndicatorDelegate {
public:
    virtual ~NetworkActivityIndicatorDelegate() = default;
    virtual void showNetworkActivityIndicator() = 0;
    virtual void hideNetworkActivityIndicator() = 0;
};

// Answered by the download service.
class AttachmentDownloadServiceDelegate {
public:
    virtual ~AttachmentDownloadServiceDelegate() = default;
    virtual bool prefetchConditionsMet() const = 0;
    virtual bool protectedDataAvailable() const = 0;
};
