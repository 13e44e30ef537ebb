/*
 * Turns the numeric reasons, statuses and error codes of attachment downloads into names and error
 * objects. Both error builders take their domain from one constant and draw on one table of
 * descriptions, which they pass through localization. A failed write is first sorted by its errno
 * into "no room" or "unusable reply", and that choice decides both the code and the text. Nothing
 * here keeps state.
 */
#include "activesync/services/AttachmentDownloadShared.h"

#include "platform/foundation/Bundle.h"

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace AttachmentDownloadShared {

QString downloadReasonToString(quint64 reason) {
    return reason == DownloadReasonPrefetch ? u"DownloadReasonPrefetch"_s : u"DownloadReasonUserRequest"_s;
}

QString completionStatusToString(quint64 status) {
    switch (status) {
    case StatusSuccess:
        return u"StatusSuccess"_s;
    case StatusFailed:
        return u"StatusFailed"_s;
    case StatusCancelled:
        return u"StatusCancelled"_s;
    case StatusPrefetchDisabled:
        return u"StatusPrefetchDisabled"_s;
    case StatusProtectedDataNotAvailable:
        return u"StatusProtectedDataNotAvailable"_s;
    case StatusTooManyRequests:
        return u"StatusTooManyRequests"_s;
    case StatusUndefined:
        return u"StatusUndefined"_s;
    default:
        return {};
    }
}

} // namespace AttachmentDownloadShared

namespace AttachmentDownloadErrors {

namespace {

// Returns the unlocalized text; callers localize it. An unlisted code still gets a readable
// sentence: error(42) keeps code 42 with the general description.
QString descriptionOf(qint64 code) {
    switch (code) {
    case kUnusableReply:
        return u"The server's reply could not be used to save the attachment."_s;
    case kAttachmentMissing:
        return u"The attachment is no longer on this device."_s;
    case kBlockedByPolicy:
        return u"Your company's policy doesn't allow attachments to be downloaded."_s;
    case kMayNotProceed:
        return u"The attachment cannot be downloaded now."_s;
    case kHashMismatch:
        return u"The attachment's file does not match its checksum."_s;
    case kNoRoom:
        return u"There is not enough space on this device to save the attachment."_s;
    default:
        return u"A problem occurred with the download."_s;
    }
}

} // namespace

fnd::Error error(qint64 code) {
    return fnd::Error::withDescription(QString::fromUtf16(kDomain), code,
                                       fnd::localized(descriptionOf(code)));
}

bool isNoRoomError(int errnoValue) {
    return errnoValue == ENOSPC || errnoValue == EDQUOT || errnoValue == EFBIG;
}

fnd::Error writeError(int errnoValue, const QString& path) {
    const bool noRoom = isNoRoomError(errnoValue);
    // The system's reason goes in after localization, so the lookup sees the fixed text with its
    // placeholder. EACCES, for example, gives kUnusableReply and the system's permission text,
    // while ENOSPC gives kNoRoom and no system text.
    const QString description =
        noRoom ? fnd::localized(descriptionOf(kNoRoom))
               : fnd::localized(u"The attachment could not be saved: %@."_s)
                     .replace(u"%@"_s, QString::fromLocal8Bit(std::strerror(errnoValue)));
    // ENOSPC, EDQUOT and EFBIG share one code here, so the underlying error is what still tells
    // them apart.
    return fnd::Error(QString::fromUtf16(kDomain), noRoom ? kNoRoom : kUnusableReply,
                      {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), description},
                       {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                        QVariant::fromValue(fnd::Error::fromErrno(errnoValue, path))}});
}

} // namespace AttachmentDownloadErrors
