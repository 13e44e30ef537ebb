// HQHTTPRequest: building the request (method, headers, cookies, pre-emptive authorization, body).
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

// Puts together what a request sends: method, headers, cookies, credentials and body, kept in
// members that these methods fill under cancelledLock_. The body comes from memory, from a file on
// disk, or from a file with a prefix and suffix; buildPostBody settles which one counts, and its
// length. buildRequestHeaders adds the other headers, calling applyCookieHeader and
// updatePartialDownloadSize on the way. Methods call one another with the lock held, so it has to
// be recursive. A change of method to POST or PUT, or with a body already in memory or on disk,
// turns persistent connections off.
void HQHTTPRequest::setRequestMethod(const QString& method) {
    std::lock_guard lock(cancelledLock_);
    if (method == requestMethod_)
        return;
    requestMethod_ = method;
    if (method == u"POST" || method == u"PUT" || !postBody_.isEmpty() ||
        !settings_.postBodyFilePath.isEmpty())
        settings_.shouldAttemptPersistentConnection = false;
}

// Takes no lock itself: both append methods call it with cancelledLock_ held. While the stream is
// open or the in-memory flag is set, a further call changes nothing.
void HQHTTPRequest::setupPostBody() {
    if (settings_.shouldStreamPostDataFromDisk) {
        if (settings_.postBodyFilePath.isEmpty()) {
            // With no path given the body goes to a temporary file, and the flag records that the
            // request made that file itself.
            settings_.postBodyFilePath = hqTemporaryPath();
            didCreateTemporaryPostDataFile_ = true;
        }
        // Opening truncates, so former contents of the file are lost, while later appends go on in
        // the same open stream. buildPostBody closes that stream, so appends have to come before
        // it: a later one would open the file anew and start it over.
        if (!postBodyWriteStream_) {
            postBodyWriteStream_ = std::make_unique<QFile>(settings_.postBodyFilePath);
            postBodyWriteStream_->open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    } else if (!hasPostBody_) {
        // hasPostBody_ keeps this from wiping the bytes that earlier appends put in postBody_.
        postBody_ = QByteArray();
        hasPostBody_ = true;
    }
}

void HQHTTPRequest::appendPostData(const QByteArray& data) {
    std::lock_guard lock(cancelledLock_);
    setupPostBody();
    // Empty data has still run setupPostBody, so the body store exists, with nothing added to it.
    if (data.isEmpty())
        return;
    if (settings_.shouldStreamPostDataFromDisk)
        postBodyWriteStream_->write(data);
    else
        postBody_.append(data);
}

// Copies the file's present contents into the body store, unlike setPostBodyFromFile, which keeps
// the path. A file that cannot be opened adds nothing.
void HQHTTPRequest::appendPostDataFromFile(const QString& path) {
    std::lock_guard lock(cancelledLock_);
    setupPostBody();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        return;
    for (;;) {
        // Reading in pieces of at most 262144 bytes keeps a streamed body from being held in
        // memory whole: 600000 bytes come as 262144, 262144 and 75712. An empty read ends the
        // loop.
        const QByteArray chunk = input.read(262144);
        if (chunk.isEmpty())
            break;
        if (settings_.shouldStreamPostDataFromDisk)
            postBodyWriteStream_->write(chunk);
        else
            postBody_.append(chunk);
    }
}

// The file is not opened here; buildPostBody looks it up, so it has to exist by then. Bytes
// gathered in postBody_ are dropped, and since buildPostBody tests postBodyFile_ first, bytes
// appended later do not count in the length.
void HQHTTPRequest::setPostBodyFromFile(QByteArray prefix, const QString& path, QByteArray suffix) {
    std::lock_guard lock(cancelledLock_);
    postBodyFile_ = PostBodyFile{std::move(prefix), path, std::move(suffix)};
    postBody_ = QByteArray();
    hasPostBody_ = true;
}

// Fixes the body's length once. The sources are tried in order: the file with prefix and suffix,
// the body file on disk, then memory, compressed or plain. A failure returns before
// haveBuiltPostBody_ is set, so just a completed build stops later calls.
void HQHTTPRequest::buildPostBody() {
    std::lock_guard lock(cancelledLock_);
    if (haveBuiltPostBody_)
        return;
    if (postBodyFile_) {
        // Refused before the file is looked at: this branch adds up plain sizes, which would not
        // be the length of a compressed body.
        if (settings_.shouldCompressRequestBody) {
            failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                      HQInternalErrorWhileBuildingRequestType,
                                                      u"A body sent from a file is not compressed"_s));
            return;
        }
        const QFileInfo info(postBodyFile_->path);
        // isFile also turns down a directory, which exists but has no bytes to send.
        if (!info.isFile()) {
            failWithError(fnd::Error(
                QString::fromUtf16(NetworkRequestErrorDomain), HQFileManagementError,
                {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                  fnd::format(u"Failed to get attributes for file at path '%@'", postBodyFile_->path)},
                 {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                  QVariant::fromValue(fnd::Error::fromErrno(ENOENT, postBodyFile_->path))}}));
            return;
        }
        // The three parts count as one body: a prefix of 120 bytes, a file of 1000 and a suffix of
        // 40 give 1160.
        status_.postLength =
            static_cast<quint64>(postBodyFile_->prefix.size() + info.size() + postBodyFile_->suffix.size());
    } else if (!settings_.postBodyFilePath.isEmpty()) {
        // Closed first, because QFile buffers its writes: the compressor's input, or the size read
        // below, could otherwise lack the last bytes.
        if (postBodyWriteStream_) {
            postBodyWriteStream_->close();
            postBodyWriteStream_.reset();
        }
        // The compressed copy gets a path of its own and the plain body file is left as it was. A
        // path already set means the copy is not made again.
        if (settings_.shouldCompressRequestBody && compressedPostBodyFilePath_.isEmpty()) {
            compressedPostBodyFilePath_ = hqTemporaryPath();
            const fnd::Status compressed = HQDataCompressor::compressDataFromFile(
                settings_.postBodyFilePath, compressedPostBodyFilePath_);
            if (!compressed) {
                failWithError(compressed.error());
                return;
            }
        }
        // The length has to be that of the file whose bytes go out, so with compression it is the
        // compressed file's.
        const QString file =
            settings_.shouldCompressRequestBody ? compressedPostBodyFilePath_ : settings_.postBodyFilePath;
        const QFileInfo info(file);
        if (!info.exists()) {
            failWithError(fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain), HQFileManagementError,
                                     {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                                       fnd::format(u"Failed to get attributes for file at path '%@'", file)},
                                      {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                       QVariant::fromValue(fnd::Error::fromErrno(ENOENT, file))}}));
            return;
        }
        status_.postLength = static_cast<quint64>(info.size());
    } else if (settings_.shouldCompressRequestBody) {
        auto compressed = HQDataCompressor::compressData(postBody_);
        if (!compressed) {
            failWithError(compressed.error());
            return;
        }
        // The plain bytes stay in postBody_; the compressed ones are kept beside them and give the
        // length.
        compressedPostBody_ = *compressed;
        status_.postLength = static_cast<quint64>(compressedPostBody_.size());
    } else {
        status_.postLength = static_cast<quint64>(postBody_.size());
    }
    // A body of zero length leaves the method as it is and adds no Content-Length here.
    if (status_.postLength > 0) {
        // These three methods become POST once there is a body; others, such as PUT or PATCH,
        // stay. Going through setRequestMethod also turns persistent connections off.
        if (requestMethod_ == u"GET" || requestMethod_ == u"DELETE" || requestMethod_ == u"HEAD")
            setRequestMethod(u"POST"_s);
        addRequestHeader(u"Content-Length"_s,
                         fnd::format(u"%llu", static_cast<unsigned long long>(status_.postLength)));
    }
    haveBuiltPostBody_ = true;
}

void HQHTTPRequest::buildRequestHeaders() {
    std::lock_guard lock(cancelledLock_);
    if (haveBuiltRequestHeaders_)
        return;
    // Set before the work, not after it: the delegate called from applyCookieHeader runs on this
    // thread, inside the recursive lock, and a call from there back into this method then returns
    // at once.
    haveBuiltRequestHeaders_ = true;
    // A request with a main one takes over the main one's headers and stops there, adding no
    // cookies, agent or range of its own.
    if (auto main = mainRequest_.lock()) {
        const auto headers = main->requestHeaders();
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            addRequestHeader(it.key(), it.value());
        return;
    }
    applyCookieHeader();
    // A User-Agent already present wins, then the one in the settings, then the default. If that
    // is empty too, the header is left out.
    if (!requestHeaders_.contains(fnd::literal(u"User-Agent"))) {
        QString agent = settings_.userAgentString;
        if (agent.isEmpty())
            agent = defaultUserAgentString();
        if (!agent.isEmpty())
            addRequestHeader(u"User-Agent"_s, agent);
    }
    if (settings_.allowCompressedResponse)
        addRequestHeader(u"Accept-Encoding"_s, u"gzip"_s);
    // Follows the same flag as the compression in buildPostBody, so that the header and the bytes
    // agree.
    if (settings_.shouldCompressRequestBody)
        addRequestHeader(u"Content-Encoding"_s, u"gzip"_s);
    // Has to run before the test below, which reads the size it sets. With 1000 bytes on disk the
    // header is "bytes=1000-", asking for everything from offset 1000 on.
    updatePartialDownloadSize();
    if (status_.partialDownloadSize > 0)
        addRequestHeader(u"Range"_s, fnd::format(u"bytes=%llu-", static_cast<unsigned long long>(
                                                                     status_.partialDownloadSize)));
}

// With cookie persistence on, each call appends the stored cookies to requestCookies_ again, so a
// second call would list them twice. The flag in buildRequestHeaders keeps it to one call from
// there.
void HQHTTPRequest::applyCookieHeader() {
    std::lock_guard lock(cancelledLock_);
    if (!url_)
        return;
    if (settings_.useCookiePersistence) {
        const auto stored = net::HttpCookieStorage::sharedStorage().cookiesForUrl(*url_);
        requestCookies_.insert(requestCookies_.end(), stored.begin(), stored.end());
        // Session cookies are matched as RFC 6265 says: domain, path, Secure and expiry. Read where
        // they are kept, under their lock (taken after the request's, as every class-wide lock);
        // with none kept (servers that set none), without it.
        if (hqState().sessionCookieCount.load(std::memory_order_relaxed) > 0) {
            std::lock_guard sessionLock(hqState().sessionCookiesLock);
            if (const auto& session = hqState().sessionCookies) {
                for (const net::HttpCookie& cookie : *session) {
                    // The store wins over the session list: a cookie with the same name, domain
                    // and path in both is taken once, with the stored value.
                    const bool fromStore =
                        std::any_of(stored.begin(), stored.end(), [&](const net::HttpCookie& other) {
                            return other.name == cookie.name && other.domain == cookie.domain &&
                                   other.path == cookie.path;
                        });
                    if (!fromStore && cookie.matchesUrl(*url_))
                        requestCookies_.push_back(cookie);
                }
            }
        }
    }
    const auto main = mainRequest_.lock();
    const std::vector<net::HttpCookie>& applied = main ? main->requestCookies_ : requestCookies_;
    if (applied.empty())
        return;
    // A copy: the delegate below may change the request.
    const std::vector<net::HttpCookie> cookies = applied;
    if (auto receiver = delegate_.lock();
        receiver && receiver->respondsTo(HQDelegateOperation::RequestAppliedCookies))
        receiver->requestAppliedCookies(self(), cookies);
    QString value;
    for (const net::HttpCookie& cookie : cookies) {
        // Pairs are joined by a semicolon and a space: a=1 and b=2 give "a=1; b=2". The value is
        // empty just for the first cookie, since any pair leaves at least an equals sign.
        if (value.isEmpty())
            value = fnd::format(u"%@=%@", cookie.name, cookie.value);
        else
            value = fnd::format(u"%@; %@=%@", value, cookie.name, cookie.value);
    }
    requestHeaders_.set(u"Cookie"_s, value);
}

void HQHTTPRequest::addBasicAuthenticationHeaderWithUsernameAndPassword(const QString& username,
                                                                        const QString& password) {
    std::lock_guard lock(cancelledLock_);
    // The pair is joined by a colon and turned into UTF-8 before the base64 step: username a and
    // password b give "BASIC YTpi".
    const QString encoded = base64forData(fnd::format(u"%@:%@", username, password).toUtf8());
    requestHeaders_.set(u"Authorization"_s, fnd::format(u"BASIC %@", encoded));
    settings_.authenticationScheme = QString::fromUtf16(net::kAuthenticationSchemeBasic);
}

void HQHTTPRequest::applyAuthorizationHeader() {
    std::lock_guard lock(cancelledLock_);
    if (!settings_.shouldPresentCredentialsBeforeChallenge) {
        HQ_LOG(TVNLOG_INFO,
               u"[AUTH] Request %@ will not send credentials to the server until it asks for them",
               hqDescribe(this));
        return;
    }
    const bool hasAuthorization = requestHeaders_.contains(fnd::literal(u"Authorization"));
    // An Authorization header set by the caller is left alone. One that came from elsewhere may be
    // renewed from the username and password, but session credentials are looked up just when
    // there is no such header at all.
    if (!hasAuthorization || !callerSetAuthorization_) {
        if (!settings_.username.isEmpty() && !settings_.password.isEmpty() &&
            settings_.authenticationScheme == QStringView(net::kAuthenticationSchemeBasic)) {
            addBasicAuthenticationHeaderWithUsernameAndPassword(settings_.username, settings_.password);
            HQ_LOG(TVNLOG_INFO,
                   u"[AUTH] Request %@ has a username and password set, and was manually configured to use "
                   u"BASIC. "
                   u"Will send credentials without waiting for an authentication challenge",
                   hqDescribe(this));
        } else if (settings_.useSessionPersistence && !hasAuthorization) {
            if (auto entry = findSessionCredentials(Side::Server)) {
                // An entry with a stored challenge is answered from that challenge; one without it
                // is sent as BASIC.
                if (entry->authentication) {
                    if (applyChallengeWithCredentials(*entry->authentication, *entry->credentials,
                                                      Side::Server)) {
                        settings_.authenticationScheme = entry->authenticationScheme;
                        HQ_LOG(TVNLOG_INFO,
                               u"[AUTH] Request %@ found cached credentials (%@), will reuse without waiting "
                               u"for an "
                               u"authentication challenge",
                               hqDescribe(this), entry->authenticationScheme);
                    } else {
                        // Dropped from the store so that later requests do not pick up an entry
                        // that could not be applied.
                        HQCredentialStore::servers().remove(entry);
                        HQ_LOG(
                            TVNLOG_INFO,
                            u"[AUTH] Failed to apply cached credentials to request %@. These will be removed "
                            u"from "
                            u"the session store, and this request will wait for an authentication challenge",
                            hqDescribe(this));
                    }
                } else {
                    addBasicAuthenticationHeaderWithUsernameAndPassword(entry->credentials->username,
                                                                        entry->credentials->password);
                    HQ_LOG(TVNLOG_INFO,
                           u"[AUTH] Request %@ found cached BASIC credentials from a previous request. Will "
                           u"send "
                           u"credentials without waiting for an authentication challenge",
                           hqDescribe(this));
                }
            }
        }
    }
    // Runs whatever became of the server's credentials above. A proxy entry without a stored
    // challenge is removed, where the server's would be sent as BASIC.
    if (settings_.useSessionPersistence) {
        if (auto entry = findSessionCredentials(Side::Proxy)) {
            if (!entry->authentication ||
                !applyChallengeWithCredentials(*entry->authentication, *entry->credentials, Side::Proxy))
                HQCredentialStore::proxies().remove(entry);
        }
    }
}

// Resuming needs the setting, a destination and a temporary path; lacking one of them, or the file
// itself, the size keeps its former value. The temporary file's size is taken as the count of
// bytes already fetched.
void HQHTTPRequest::updatePartialDownloadSize() {
    std::lock_guard lock(cancelledLock_);
    if (!settings_.allowResumeForFileDownloads || settings_.downloadDestinationPath.isEmpty() ||
        settings_.temporaryFileDownloadPath.isEmpty())
        return;
    const QFileInfo info(settings_.temporaryFileDownloadPath);
    if (info.exists())
        status_.partialDownloadSize = static_cast<quint64>(info.size());
}
