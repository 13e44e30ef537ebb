#include "activesync/services/AttachmentDownloadShared.h"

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

fnd::Error error(qint64 code) {
    return fnd::Error(QString::fromUtf16(kDomain), code);
}

} // namespace AttachmentDownloadErrors
