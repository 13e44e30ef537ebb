// HQHTTPRequest: reading the response: events, headers, redirects, body bytes and completion.
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

void HQHTTPRequest::handleNetworkEvent(int event) {
    auto keepAlive = self();
    {
        std::lock_guard lock(cancelledLock_);
        if (complete_ || cancelled_)
            return;
        switch (event) {
        case net::kStreamEventEndEncountered:
            handleStreamComplete();
            break;
        case net::kStreamEventErrorOccurred:
            HQ_LOG(TVNLOG_ERROR,
                   u"Inside handleNetworkEvent::kCFStreamEventErrorOccurred calling handleStreamError");
            handleStreamError();
            break;
        case net::kStreamEventHasBytesAvailable:
            handleBytesAvailable();
            break;
        default:
            break;
        }
        performThrottling();
    }
    bool redirect = false;
    bool authenticate = false;
    {
        std::lock_guard lock(cancelledLock_);
        redirect = downloadComplete_ && needsRedirect_;
        authenticate = !redirect && downloadComplete_ && authenticationNeeded_ != 0;
    }
    if (redirect) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (authenticate) {
        attemptToApplyCredentialsAndResume();
    }
}

void HQHTTPRequest::readResponseHeaders() {
    authenticationNeeded_ = 0;
    if (!readStream_)
        return;
    const auto head = readStream_->responseHeader();
    if (!head)
        return;
    if (totalBytesSent_ == postLength_)
        HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@ received response headers", hqDescribe(this));
    responseHeaders_.clear();
    for (const auto& [name, value] : head->mergedFields())
        responseHeaders_.insert(name, value);
    hasResponseHeaders_ = true;
    responseStatusCode_ = head->statusCode;
    responseStatusMessage_ = head->statusLine;

    if (downloadCache_ && downloadCache_->canUseCachedDataForRequest(*this)) {
        downloadCache_->updateExpiryForRequest(*this, secondsToCache_);
        useDataFromCache();
        return;
    }

    if (responseStatusCode_ == 401) {
        authenticationNeeded_ = 1;
        if (requestAuthentication_ && requestCredentials_)
            requestAuthentication_->noteChallengeAfterCredentials();
    } else if (responseStatusCode_ == 407) {
        authenticationNeeded_ = 2;
        if (proxyAuthentication_ && proxyCredentials_)
            proxyAuthentication_->noteChallengeAfterCredentials();
    } else if (!authenticationScheme_.isEmpty()) {
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ has passed %@ authentication", hqDescribe(this),
               authenticationScheme_);
    }

    if (authenticationNeeded_ == 0 && !requestAuthentication_ &&
        authenticationScheme_ == QStringView(net::kAuthenticationSchemeBasic) && !username_.isEmpty() &&
        !password_.isEmpty() && useSessionPersistence_) {
        HQ_LOG(TVNLOG_INFO,
               u"[AUTH] Request %@ passed BASIC authentication, and will save credentials in the session "
               u"store for "
               u"future use",
               hqDescribe(this));
        auto entry = std::make_shared<CredentialEntry>();
        entry->credentials = std::make_shared<const net::TransportCredentials>(net::TransportCredentials{
            QString::fromUtf16(net::kAuthenticationSchemeBasic), username_, password_, {}});
        entry->url = url_;
        entry->authenticationScheme = QString::fromUtf16(net::kAuthenticationSchemeBasic);
        std::lock_guard store(hqState().sessionCredentialsLock);
        auto& list = hqState().sessionCredentialsStore;
        // One entry per user and URL.
        std::erase_if(list, [&](const auto& other) {
            return other->url == entry->url && other->credentials->username == username_;
        });
        list.push_back(entry);
    }

    parseStringEncodingFromHeaders();

    auto cookies = net::HttpCookie::cookiesWithResponseHeaderValues(head->values(u"Set-Cookie"), *url_);
    if (auto receiver = delegate_.lock();
        receiver && receiver->respondsTo(HQDelegateOperation::RequestFoundCookiesInResponse))
        receiver->requestFoundCookiesInResponse(self(), cookies);
    responseCookies_ = cookies;
    if (useCookiePersistence_) {
        net::HttpCookieStorage::sharedStorage().setCookies(cookies);
        for (const auto& cookie : cookies)
            addSessionCookie(cookie);
    }

    if (!willRedirect()) {
        auto main = mainRequest_.lock();
        HQHTTPRequest* target = main ? main.get() : this;
        const auto lengthText = hqHeaderValue(responseHeaders_, u"Content-Length");
        // Decimal digits only: "010" is ten, and anything else is no length at all.
        std::optional<quint64> length;
        if (lengthText && !lengthText->trimmed().isEmpty()) {
            const QString digits = lengthText->trimmed();
            bool ok =
                std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            const quint64 value = ok ? digits.toULongLong(&ok) : 0;
            if (ok)
                length = value;
        }
        if (length) {
            if (main && allowCompressedResponse_ && *length == 20 && showAccurateProgress_ &&
                shouldResetDownloadProgress_) {
                main->setShowAccurateProgress(false);
                main->incrementDownloadSizeBy(1);
            } else {
                std::lock_guard targetLock(target->cancelledLock_);
                target->contentLength_ = *length;
                if (showAccurateProgress_ && shouldResetDownloadProgress_)
                    target->incrementDownloadSizeBy(
                        static_cast<qint64>(target->contentLength_ + target->partialDownloadSize_));
            }
        } else if (showAccurateProgress_ && shouldResetDownloadProgress_) {
            std::lock_guard targetLock(target->cancelledLock_);
            target->showAccurateProgress_ = false;
            target->incrementDownloadSizeBy(1);
        }
    }

    if (shouldAttemptPersistentConnection_)
        applyKeepAliveRule(*head);

    requestReceivedResponseHeaders(responseHeaders_);
}

void HQHTTPRequest::parseStringEncodingFromHeaders() {
    fnd::StringEncoding encoding = 0;
    QString mimeType;
    parseMimeTypeAndResponseEncodingFromContentType(
        &mimeType, &encoding, hqHeaderValue(responseHeaders_, u"Content-Type").value_or(QString()));
    responseEncoding_ = encoding != 0 ? encoding : defaultResponseEncoding_;
}

bool HQHTTPRequest::willRedirect() {
    const auto location = hqHeaderValue(responseHeaders_, u"Location");
    if (!shouldRedirect_ || !location)
        return false;
    if (responseStatusCode_ != 301 && responseStatusCode_ != 302 && responseStatusCode_ != 303 &&
        responseStatusCode_ != 307)
        return false;
    const auto target = fnd::Url::fromString(*location, *url_);
    if (!target)
        return false;
    const QString fromScheme = url_->scheme().value_or(QString()).toLower();
    const QString toScheme = target->scheme().value_or(QString()).toLower();
    if (toScheme != u"http" && toScheme != u"https")
        return false;
    // Never from https down to http: the response is delivered as it is.
    if (fromScheme == u"https" && toScheme == u"http") {
        HQ_LOG(TVNLOG_WARNING, u"[STATUS] Request %@ refuses to redirect from https to http: %@",
               hqDescribe(this), hqLoggableUrl(*target));
        return false;
    }
    requestRedirected();
    const bool keep =
        responseStatusCode_ == 307 || (shouldUseRFC2616RedirectBehaviour_ && responseStatusCode_ != 303);
    const bool sameOrigin = fromScheme == toScheme &&
                            url_->host().value_or(QString()).compare(target->host().value_or(QString()),
                                                                     Qt::CaseInsensitive) == 0 &&
                            url_->effectivePort() == target->effectivePort();
    if (keep) {
        requestHeaders_.remove(u"Cookie");
        haveBuiltRequestHeaders_ = true;
        requestCookies_.clear();
        std::optional<fnd::Url> previous = url_;
        url_ = target;
        applyCookieHeader();
        url_ = previous;
    } else {
        requestMethod_ = u"GET"_s;
        postBody_ = QByteArray();
        compressedPostBody_ = QByteArray();
        postLength_ = 0;
        HQRequestHeaders fresh;
        const auto& fields = requestHeaders_.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key().compare(u"User-Agent", Qt::CaseInsensitive) == 0 ||
                it.key().compare(u"Accept", Qt::CaseInsensitive) == 0)
                fresh.set(it.key(), it.value());
        }
        requestHeaders_ = fresh;
        haveBuiltRequestHeaders_ = false;
        callerSetAuthorization_ = false;
    }
    if (!sameOrigin) {
        // Credentials of one origin never travel to another.
        requestHeaders_.remove(u"Authorization");
        callerSetAuthorization_ = false;
        username_.clear();
        password_.clear();
        domain_.clear();
        requestCredentials_.reset();
        requestAuthentication_.reset();
    }
    redirectURL_ = target;
    needsRedirect_ = true;
    requestCookies_.clear();
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request will redirect (code: %i): %@", responseStatusCode_,
           hqLoggableUrl(*target));
    return true;
}

bool HQHTTPRequest::willAskDelegateToConfirmRedirect() {
    std::unique_lock lock(cancelledLock_);
    auto delegate = delegate_.lock();
    const bool delegateAnswers = delegate && delegate->respondsTo(willRedirectSelector_);
    const bool queueAnswers = queue_ && queue_->respondsTo(HQDelegateOperation::RequestWillRedirectToURL);
    if (!delegateAnswers && !queueAnswers)
        return false;
    const auto target = redirectURL_;
    redirectURL_.reset();
    lock.unlock();
    if (target)
        requestWillRedirectToURL(*target);
    return true;
}

void HQHTTPRequest::redirectToURL(const fnd::Url& url) {
    auto me = self();
    {
        std::lock_guard lock(cancelledLock_);
        redirectURL_ = url;
    }
    performOnRequestThread([me] { me->performRedirect(); });
}

void HQHTTPRequest::performRedirect() {
    {
        std::lock_guard lock(cancelledLock_);
        if (cancelled_ || error_)
            return;
        setURL(redirectURL_);
        complete_ = true;
        needsRedirect_ = false;
        ++redirectCount_;
        if (redirectCount_ > 10) {
            failWithError(sharedError(HQTooMuchRedirectionErrorType));
            complete_ = true;
            return;
        }
    }
    main();
}

void HQHTTPRequest::handleBytesAvailable() {
    if (!hasResponseHeaders_)
        readResponseHeaders();
    if (complete_ || !readStream_ || !readStream_->hasBytesAvailable())
        return;
    qint64 bufferSize = 16384;
    if (contentLength_ > 262144)
        bufferSize = 262144;
    else if (contentLength_ > 65536)
        bufferSize = 65536;
    if (isBandwidthThrottled()) {
        std::lock_guard throttle(hqState().bandwidthThrottlingLock);
        const quint64 limit = hqState().maxBandwidthPerSecond;
        if (limit > 0) {
            const qint64 remaining =
                static_cast<qint64>(limit) - static_cast<qint64>(hqState().bandwidthUsedInLastSecond);
            bufferSize = remaining < 0 ? 1 : std::min(remaining / 4, bufferSize);
        }
        bufferSize = std::max<qint64>(bufferSize, 1);
    }
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    const qint64 bytesRead = readStream_->read(buffer.data(), bufferSize);
    if (bytesRead < 0) {
        HQ_LOG(TVNLOG_ERROR,
               u"handleBytesAvailable - read bytesRead=%ld which is less than zero - failing request %@",
               static_cast<long>(bytesRead), hqDescribe(this));
        handleStreamError();
        return;
    }
    if (bytesRead == 0)
        return;
    buffer.truncate(bytesRead);
    QByteArray inflated;
    const bool compressed = isResponseCompressed();
    const bool inflateNow = compressed && !shouldWaitToInflateCompressedResponses_;
    if (inflateNow) {
        if (!dataDecompressor_)
            dataDecompressor_ = std::make_unique<HQDataDecompressor>();
        auto result = dataDecompressor_->uncompressBytes(buffer.constData(), buffer.size());
        if (!result) {
            failWithError(result.error());
            cancelLoad();
            return;
        }
        inflated = *result;
    }
    totalBytesRead_ += static_cast<quint64>(bytesRead);
    lastActivityTime_ = fnd::Date::now();
    incrementBandwidthUsedInLastSecond(static_cast<quint64>(bytesRead));
    if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_)
        return;
    auto delegate = delegate_.lock();
    if ((delegate && delegate->respondsTo(didReceiveDataSelector_)) ||
        (blocks_ && blocks_->dataReceivedBlock)) {
        passOnReceivedData(inflateNow ? inflated : buffer);
        return;
    }
    if (!downloadDestinationPath_.isEmpty()) {
        if (!fileDownloadOutputStream_) {
            bool append = false;
            if (temporaryFileDownloadPath_.isEmpty()) {
                temporaryFileDownloadPath_ = hqTemporaryPath();
            } else if (allowResumeForFileDownloads_ && requestHeaders_.contains(u"Range")) {
                if (hqHeaderValue(responseHeaders_, u"Content-Range")) {
                    append = true;
                } else {
                    incrementDownloadSizeBy(-static_cast<qint64>(partialDownloadSize_));
                    partialDownloadSize_ = 0;
                }
            }
            fileDownloadOutputStream_ = std::make_unique<QFile>(temporaryFileDownloadPath_);
            fileDownloadOutputStream_->open(append ? QIODevice::Append
                                                   : (QIODevice::WriteOnly | QIODevice::Truncate));
            if (inflateNow) {
                if (temporaryUncompressedDataDownloadPath_.isEmpty())
                    temporaryUncompressedDataDownloadPath_ = hqTemporaryPath();
                inflatedFileDownloadOutputStream_ =
                    std::make_unique<QFile>(temporaryUncompressedDataDownloadPath_);
                inflatedFileDownloadOutputStream_->open(
                    append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate));
            }
        }
        fileDownloadOutputStream_->write(buffer);
        if (inflateNow && inflatedFileDownloadOutputStream_)
            inflatedFileDownloadOutputStream_->write(inflated);
        return;
    }
    rawResponseData_.append(inflateNow ? inflated : buffer);
}

void HQHTTPRequest::handleStreamComplete() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@ finished downloading data (%qu bytes)", hqDescribe(this),
           static_cast<unsigned long long>(totalBytesRead_));
    HQ_LOG(TVNLOG_DEBUG1, u"Setting statusTimer to nil");
    setStatusTimer(0);
    downloadComplete_ = true;
    if (!hasResponseHeaders_)
        readResponseHeaders();
    if (!hasResponseHeaders_) {
        // The transfer ended without any response.
        failWithError(fnd::Error(
            QString::fromUtf16(NetworkRequestErrorDomain), HQConnectionFailureErrorType,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), u"A connection failure occurred"_s}}));
        return;
    }
    if (didUseCachedResponse_)
        return;
    std::optional<fnd::Error> fileError;
    {
        std::lock_guard progress(hqState().progressLock);
        lastBytesSent_ = totalBytesSent_;
        if (readStream_)
            totalBytesSent_ = readStream_->requestBytesWritten();
        complete_ = true;
        if (contentLength_ == 0)
            contentLength_ = totalBytesRead_;
        updateProgressIndicators();
        dataDecompressor_.reset();
        if (didCreateTemporaryPostDataFile_ && authenticationNeeded_ == 0) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        if (!temporaryFileDownloadPath_.isEmpty()) {
            if (fileDownloadOutputStream_) {
                fileDownloadOutputStream_->close();
                fileDownloadOutputStream_.reset();
            }
            if (inflatedFileDownloadOutputStream_) {
                inflatedFileDownloadOutputStream_->close();
                inflatedFileDownloadOutputStream_.reset();
            }
            if (!(shouldRedirect_ && needsRedirect_ && allowResumeForFileDownloads_)) {
                const bool compressed = isResponseCompressed();
                if (compressed && shouldWaitToInflateCompressedResponses_) {
                    const fnd::Status inflated = HQDataDecompressor::uncompressDataFromFile(
                        temporaryFileDownloadPath_, downloadDestinationPath_);
                    if (!inflated)
                        fileError = inflated.error();
                    removeTemporaryDownloadFile();
                } else {
                    QString source = temporaryFileDownloadPath_;
                    if (compressed && !temporaryUncompressedDataDownloadPath_.isEmpty())
                        source = temporaryUncompressedDataDownloadPath_;
                    fnd::Error removeError;
                    if (!removeFileAtPath(downloadDestinationPath_, &removeError)) {
                        fileError = removeError;
                    } else {
                        const fnd::Status moved =
                            fnd::FileManager::moveItem(source, downloadDestinationPath_);
                        if (!moved) {
                            fileError = fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain),
                                                   HQFileManagementError,
                                                   {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                                                     fnd::format(u"Failed to move file from '%@' to '%@'",
                                                                 source, downloadDestinationPath_)},
                                                    {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                                     QVariant::fromValue(moved.error())}});
                        } else if (source == temporaryUncompressedDataDownloadPath_) {
                            temporaryUncompressedDataDownloadPath_.clear();
                            removeTemporaryDownloadFile();
                        } else {
                            temporaryFileDownloadPath_.clear();
                        }
                    }
                }
            }
        }
        if (downloadCache_)
            downloadCache_->storeResponseForRequest(*this, secondsToCache_);
    }
    {
        std::lock_guard connections(hqState().connectionsLock);
        if (!connectionCanBeReused_)
            unscheduleReadStream();
        if (connectionInfo_) {
            if (requestID_)
                HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ finished using connection #%@", *requestID_,
                       connectionInfo_->id);
            connectionInfo_->request.reset();
            connectionInfo_->expires =
                fnd::Date::now().addingTimeInterval(persistentConnectionTimeoutSeconds_);
        }
    }
    if (authenticationNeeded_ == 0)
        destroyReadStream();
    if (!needsRedirect_ && authenticationNeeded_ == 0) {
        if (fileError)
            failWithError(*fileError);
        else
            requestFinished();
        markAsFinished();
    }
}

void HQHTTPRequest::useDataFromCache() {
    auto main = mainRequest_.lock();
    HQHTTPRequest* target = main ? main.get() : this;
    std::unique_lock lock(target->cancelledLock_);
    auto cache = downloadCache_;
    if (!cache || !url_)
        return;
    const auto headers = cache->cachedResponseHeadersForURL(*url_);
    const auto path = cache->pathToCachedResponseDataForURL(*url_);
    if (headers && path) {
        responseStatusCode_ =
            hqHeaderValue(*headers, u"X-HQHTTPRequest-Response-Status-Code").value_or(u"0"_s).toInt();
        didUseCachedResponse_ = true;
        target->responseHeaders_ = *headers;
        target->hasResponseHeaders_ = true;
        if (!target->downloadDestinationPath_.isEmpty())
            target->downloadDestinationPath_ = *path;
        else
            target->rawResponseData_ = cache->cachedResponseDataForURL(*url_).value_or(QByteArray());
        target->contentLength_ = hqHeaderValue(*headers, u"Content-Length").value_or(u"0"_s).toULongLong();
        target->totalBytesRead_ = target->contentLength_;
        target->parseStringEncodingFromHeaders();
        if (willRedirect()) {
            lock.unlock();
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    }
    target->complete_ = true;
    target->downloadComplete_ = true;
    if (redirectCount_ == 0)
        target->originalURL_ = target->url_;
    target->updateProgressIndicators();
    lock.unlock();
    target->requestFinished();
    target->markAsFinished();
    if (main)
        markAsFinished();
}
