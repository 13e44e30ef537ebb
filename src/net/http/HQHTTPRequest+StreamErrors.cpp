// HQHTTPRequest: stream errors, the retry on a new connection and the classification of TLS failures.
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/StringFormat.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {
bool isRetryCandidate(const fnd::Error& error) {
    if (error.domain() == QStringView(fnd::kPosixErrorDomain))
        return error.code() == ENOTCONN || error.code() == EPIPE;
    return error.domain() == QStringView(net::kCFErrorDomainCFNetwork) && error.code() == -1005;
}
} // namespace

void HQHTTPRequest::handleStreamError() {
    std::unique_lock lock(cancelledLock_);
    fnd::Error underlying = readStream_ && readStream_->error()
                                ? *readStream_->error()
                                : fnd::Error(QString::fromUtf16(net::kCFErrorDomainCFNetwork), -1005);
    HQ_LOG(TVNLOG_ERROR,
           u"handleStreamError::UnderlyingError.domain=%@, error.code=%ld, error.description=%@",
           underlying.domain(), static_cast<long>(underlying.code()), underlying.localizedDescription());
    if (error_) {
        HQ_LOG(TVNLOG_ERROR, u"self.error was non-nil already, cancelling load for request %@",
               hqDescribe(this));
        cancelLoad();
        checkRequestStatus();
        return;
    }
    HQ_LOG(TVNLOG_INFO, u"self.error is nil in handleStreamError");
    if (isRetryCandidate(underlying)) {
        HQ_LOG(TVNLOG_INFO, u"handleStreamError::Determining if retry is possible for request %@",
               hqDescribe(this));
        if (!isSynchronous_) {
            lock.unlock();
            if (retryUsingNewConnection()) {
                HQ_LOG(TVNLOG_INFO, u"handleStreamError::Retrying request %@", hqDescribe(this));
                return;
            }
            lock.lock();
        }
        HQ_LOG(TVNLOG_INFO, u"handleStreamError::Retry is not possible for request %@", hqDescribe(this));
    }
    QString reason = u"A connection failure occurred"_s;
    fnd::Error reported = underlying;
    if (isUntrustedSslError(underlying)) {
        HQ_LOG(TVNLOG_ERROR,
               u"Received an error that was determined to be an untrusted SSL error with errorDomain=%@, "
               u"errorCode=%ld, description=%@ (Possible causes may include a bad/expired/self-signed "
               u"certificate, "
               u"clock set to wrong date)",
               underlying.domain(), static_cast<long>(underlying.code()), underlying.localizedDescription());
        reason = fnd::format(
            u"%@: SSL problem (Possible causes may include a bad/expired/self-signed certificate, "
            u"clock set to wrong date)",
            u"A connection failure occurred"_s);
        reported = fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain),
                              TovrinExpandedNetworkErrorUntrustedCertificate);
    } else if (isPeerNotSpeakingTlsError(underlying)) {
        // A plain-HTTP port (or another protocol) answered the handshake: no certificate was seen.
        HQ_LOG(TVNLOG_ERROR,
               u"The server does not speak TLS on the port of request %@ (errorDomain=%@, errorCode=%ld, "
               u"description=%@); this is no certificate problem: try http://",
               hqDescribe(this), underlying.domain(), static_cast<long>(underlying.code()),
               underlying.localizedDescription());
        reason = fnd::format(u"%@: the server does not speak TLS (HTTPS) on this port",
                             u"A connection failure occurred"_s);
        reported = fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain),
                              TovrinExpandedNetworkErrorPeerNotSpeakingTls);
    } else if (isSSLNegotiationError(underlying)) {
        if (connectionSecurityLevel() == ConnectionSecurityLevelTLSv10)
            HQ_LOG(TVNLOG_ERROR, u"SSL negotation failed with connection security level policy set to "
                                 u"ConnectionSecurityLevelTLSv10 - server could be requiring SSLV3");
        else
            HQ_LOG(TVNLOG_ERROR,
                   u"SSL negotation failed with connection security level policy set to "
                   u"ConnectionSecurityLevelTLSv10_SSLv3 - this is not due to the server requiring "
                   u"SSLV3 and is indicative of a server SSL issue");
        reported = fnd::Error(QString::fromUtf16(TovrinExpandedNetworkErrorDomain),
                              TovrinExpandedNetworkErrorSSLNegotiationFailed);
    } else {
        HQ_LOG(TVNLOG_ERROR,
               u"Received error that was determined to NOT to be an untrusted SSL error with errorDomain=%@, "
               u"errorCode=%ld, description=%@",
               underlying.domain(), static_cast<long>(underlying.code()), underlying.localizedDescription());
    }
    cancelLoad();
    failWithError(
        fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), HQConnectionFailureErrorType,
                   {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), reason},
                    {QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(reported)}}));
    checkRequestStatus();
}
