// What an HQHTTPRequest is told and what it tells back besides its response.
//
// `HQHTTPRequestSettings` is how a request is made: set by its owner (HQHTTPRequest::changeSettings),
// mostly before the request starts. A few of them the request moves on itself while it runs, and
// settings() reads them back: the authentication scheme and realm a challenge named, the proxy a
// PAC script chose, the keep-alive time the server gave.
//
// `HQHTTPRequestStatus` is what the request has done so far (HQHTTPRequest::status()).
#pragma once

#include "net/http/HQHTTPRequestDelegate.h"
#include "platform/foundation/CharsetConverter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/net/TlsIdentity.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class HQCacheDelegate;
namespace fnd {
class DispatchQueue;
}

struct HQHTTPRequestSettings {
    // Body --------------------------------------------------------------------------------------------
    // Collect the body in a file (postBodyFilePath, a temporary one when empty) instead of memory.
    bool shouldStreamPostDataFromDisk = false;
    QString postBodyFilePath;
    // Send the body gzip-compressed ("Content-Encoding: gzip").
    bool shouldCompressRequestBody = false;

    // Response ----------------------------------------------------------------------------------------
    // Ask for a compressed response ("Accept-Encoding: gzip").
    bool allowCompressedResponse = true;
    // Inflate a compressed body once it is complete (else while it arrives).
    bool shouldWaitToInflateCompressedResponses = true;
    // Where the body goes instead of memory, through a temporary file (a fresh one when empty).
    QString downloadDestinationPath;
    QString temporaryFileDownloadPath;
    // Continue a download into the temporary file that an earlier attempt left.
    bool allowResumeForFileDownloads = false;
    // The encoding of a text body whose Content-Type names none.
    fnd::StringEncoding defaultResponseEncoding = fnd::kISOLatin1StringEncoding;

    // Bounds of the reply (0: none; docs/HTTP-BOUNDS.md). A reply that passes one fails the request
    // (code HQResponseTooLargeErrorType) and its transfer ends at once; bytes already taken are
    // dropped, a partial download file removed. The most body bytes: inflated ones counted as they
    // come out of the inflater, wire bytes held to it too (a declared Content-Length above it is
    // refused before the body).
    qint64 maximumResponseBytes = 0;
    // The most inflated bytes per wire byte of a compressed body, once it has inflated past 1 MiB.
    double maximumInflationRatio = 0;

    // Persistence of cookies and credentials ------------------------------------------------------------
    bool useCookiePersistence = true;
    bool useKeychainPersistence = false;
    bool useSessionPersistence = true;

    // Credentials ---------------------------------------------------------------------------------------
    QString username;
    QString password;
    QString domain; // NTLM
    QString proxyUsername;
    QString proxyPassword;
    QString proxyDomain;
    // The scheme and realm of the last challenge (Basic set beforehand sends credentials at once).
    QString authenticationScheme;
    QString authenticationRealm;
    QString proxyAuthenticationScheme;
    QString proxyAuthenticationRealm;
    bool shouldPresentCredentialsBeforeChallenge = true;
    bool shouldPresentAuthenticationDialog = false;
    bool shouldPresentProxyAuthenticationDialog = true;

    // The request ----------------------------------------------------------------------------------------
    QString userAgentString; // empty: the class-wide default
    // The URL as the request's log lines show it, in place of its own (empty: its own): an owner
    // whose URL carries a secret in its path gives a masked one. Its user part and query values are
    // masked all the same. A redirect drops it (the lines then show the server's target, masked).
    QString loggedURLString;
    bool useHTTPVersionOne = false;
    double timeOutSeconds = 15.0; // a new request starts with the class-wide default
    // The longest the whole exchange may take from its start, redirects, authentication legs and
    // retries included, however busy the server keeps it (0: no bound). Passing it fails the request
    // with HQRequestTimedOutErrorType.
    double maximumDurationSeconds = 0;
    // What the bounds' error messages name ("Provision"); empty: "this request".
    QString limitSubject;
    int numberOfTimesToRetryOnTimeout = 0;
    bool shouldRedirect = true;
    // Keep the method and body on 301 and 302 as RFC 2616 says (303 always becomes a GET).
    bool shouldUseRFC2616RedirectBehaviour = false;

    // Connections ----------------------------------------------------------------------------------------
    bool shouldAttemptPersistentConnection = true;
    // How long a connection stays open for the next request once this one is done.
    double persistentConnectionTimeoutSeconds = 60.0;
    bool shouldUseVOIPSocket = false;
    bool shouldContinueWhenAppEntersBackground = false;

    // TLS ------------------------------------------------------------------------------------------------
    bool validatesSecureCertificate = true;
    // The lowest TLS protocol this request may use, as an OpenSSL version number (TLS1_3_VERSION
    // raises the floor to TLS 1.3); 0 leaves it to the class-wide connection security level.
    int minimumTlsProtocolVersion = 0;
    // Certificates sent with the client identity's chain.
    std::vector<net::Certificate> clientCertificates;
    // Present the management client certificate when the application is managed.
    bool zulUseClientCertificateIfPresent = true;

    // Proxies ----------------------------------------------------------------------------------------------
    QString proxyHost;
    int proxyPort = 0;
    QString proxyType; // net::kProxyTypeHTTP or net::kProxyTypeSOCKS
    std::optional<fnd::Url> PACurl;

    // The response cache
    // -------------------------------------------------------------------------------------
    std::shared_ptr<HQCacheDelegate> downloadCache;
    int cachePolicy = 0;
    int cacheStoragePolicy = 0;
    double secondsToCache = 0;

    // Progress ---------------------------------------------------------------------------------------------
    bool shouldResetUploadProgress = true;
    bool shouldResetDownloadProgress = true;
    bool showAccurateProgress = true;

    // The delegate's operations
    // ------------------------------------------------------------------------------
    HQDelegateOperation didStartSelector = HQDelegateOperation::RequestStarted;
    HQDelegateOperation didReceiveResponseHeadersSelector =
        HQDelegateOperation::RequestDidReceiveResponseHeaders;
    HQDelegateOperation willRedirectSelector = HQDelegateOperation::RequestWillRedirectToURL;
    HQDelegateOperation didFinishSelector = HQDelegateOperation::RequestFinished;
    HQDelegateOperation didFailSelector = HQDelegateOperation::RequestFailed;
    HQDelegateOperation didReceiveDataSelector = HQDelegateOperation::RequestDidReceiveData;

    // Delivery -------------------------------------------------------------------------------------------
    // A serial queue that the response headers, the body chunks and the completion or failure are
    // delivered on (to the delegate and the blocks), in that order, instead of the main thread.
    std::shared_ptr<fnd::DispatchQueue> callbackQueue;
    // Flow control of a body passed on chunk by chunk (HQReceiveWindow): at most about this many bytes
    // delivered and not yet done with at once; 0 passes chunks on without a bound.
    qint64 receiveWindowBytes = 1024 * 1024;

    // The owner's own ---------------------------------------------------------------------------------------
    QVariantMap userInfo;
    qint64 tag = 0;
};

struct HQHTTPRequestStatus {
    // The URL before the first redirect, and the one a redirect is about to go to.
    std::optional<fnd::Url> originalURL;
    std::optional<fnd::Url> redirectURL;
    int redirectCount = 0;
    // Attempts after a time-out or a closed connection.
    int retryCount = 0;
    int authenticationRetryCount = 0;
    int proxyAuthenticationRetryCount = 0;
    // 0 none, 1 the server's, 2 the proxy's: the credentials the last response asked for.
    int authenticationNeeded = 0;

    quint64 contentLength = 0;
    // What a resumed download already had.
    quint64 partialDownloadSize = 0;
    quint64 postLength = 0;
    quint64 totalBytesRead = 0;
    quint64 totalBytesSent = 0;

    bool connectionCanBeReused = false;
    bool didUseCachedResponse = false;
    // The management client certificate fetch of a forbidden reply: whether it switched to the
    // management app, and its error.
    bool didFlipToTekuHome = false;
    std::optional<fnd::Error> zulCertificateFetchError;
};
