// HQHTTPRequest: reading the response: events, headers, redirects, body bytes and completion.
#include "net/http/HQDownloadFile.h"
#include "net/http/HQHTTPRequestInternal.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <limits>

using namespace Qt::StringLiterals;

// Runs the response forward one stream event at a time. Bytes go to handleBytesAvailable and the
// end to handleStreamComplete; whichever comes first reads the headers. Each event is handled
// under cancelledLock_, which the handlers may take again on the same thread. A redirect or an
// authentication retry is only noted in there and carried out after the lock is released, because
// both can start the request anew or call out to its owner.
void HQHTTPRequest::handleNetworkEvent(int event) {
    // A handler may finish the request and so drop the last outside reference to it; this one
    // lasts until the method returns.
    auto keepAlive = self();
    bool redirect = false;
    bool authenticate = false;
    {
        std::lock_guard lock(cancelledLock_);
        // Events that were already on their way when the request completed or was cancelled are
        // ignored.
        if (complete_ || cancelled_)
            return;
        switch (event) {
        case net::kStreamEventEndEncountered:
            handleStreamComplete();
            break;
        case net::kStreamEventErrorOccurred:
            if (readStream_ && readStream_->bodyLimitExceeded()) {
                // The transport refused a body past the bound (declared or received).
                HQ_LOG(TVNLOG_ERROR, u"[STATUS] Request %@: the reply passed its size bound",
                       hqDescribe(this));
                failAndAbandonDownload(hqResponseTooLargeError(settings_, false));
                break;
            }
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
        // The bytes just counted may have passed the bandwidth limit, so the stream's schedule is
        // settled after every event.
        performThrottling();
        // What the event leaves to do, read under the same taking of the lock.
        redirect = downloadComplete_ && needsRedirect_;
        // A redirect goes before authentication, and both wait for the end of the body, when
        // downloadComplete_ is set.
        authenticate = !redirect && downloadComplete_ && status_.authenticationNeeded != 0;
    }
    if (redirect) {
        // If someone was asked, nothing more happens here: the redirect goes on when redirectToURL
        // is called.
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (authenticate) {
        attemptToApplyCredentialsAndResume();
    }
}

// Works through a new response head in a fixed order: store, cache, authentication, cookies,
// redirect, progress, and last the notification, so that the owner finds everything in place.
// Callers run it only while hasResponseHeaders_ is false; without a head it changes little and is
// tried again at the next event.
void HQHTTPRequest::readResponseHeaders() {
    status_.authenticationNeeded = 0;
    if (!readStream_)
        return;
    // The stream's own head, read where it is (the stream is kept for as long as it is read).
    const std::shared_ptr<net::HttpReadStream> stream = readStream_;
    const net::HttpResponseHead* head = stream->availableResponseHead();
    if (!head)
        return;
    if (status_.totalBytesSent == status_.postLength)
        HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@ received response headers", hqDescribe(this));
    {
        // The owner's thread reads the fields under the lock (a redirect's or a retry's next head
        // replaces them while it may be reading the last one).
        std::lock_guard lock(cancelledLock_);
        responseHeaders_.setFromHead(*head);
        hasResponseHeaders_ = true;
        responseStatusCode_ = head->statusCode;
        responseStatusMessage_ = head->statusLine;
    }

    // Comes after the fields are stored, because the cache is handed this request to judge. If the
    // cached copy will do, useDataFromCache takes over and the rest of the head is not processed.
    if (settings_.downloadCache && settings_.downloadCache->canUseCachedDataForRequest(*this)) {
        settings_.downloadCache->updateExpiryForRequest(*this, settings_.secondsToCache);
        useDataFromCache();
        return;
    }

    if (responseStatusCode_ == 401 || responseStatusCode_ == 407) {
        const bool proxy = responseStatusCode_ == 407;
        // 1 stands for the server (401) and 2 for a proxy (407); 0 means that no credentials are
        // wanted. handleStreamComplete reads this to decide whether the request is done.
        status_.authenticationNeeded = proxy ? 2 : 1;
        const AuthenticationState& state = proxy ? proxyAuthentication_ : serverAuthentication_;
        // Credentials were already at hand and the server or proxy still asks, so the challenge is
        // told of it.
        if (state.challenge && state.credentials)
            state.challenge->noteChallengeAfterCredentials();
    } else if (!settings_.authenticationScheme.isEmpty()) {
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ has passed %@ authentication", hqDescribe(this),
               settings_.authenticationScheme);
    }

    // Keeps Basic credentials that were accepted without a challenge, so they can be used for
    // later requests. Accepted means any status but 401 and 407: a 404 or 500 stores them too.
    if (status_.authenticationNeeded == 0 && !serverAuthentication_.challenge &&
        settings_.authenticationScheme == QStringView(net::kAuthenticationSchemeBasic) &&
        !settings_.username.isEmpty() && !settings_.password.isEmpty() && settings_.useSessionPersistence) {
        HQ_LOG(TVNLOG_INFO,
               u"[AUTH] Request %@ passed BASIC authentication, and will save credentials in the session "
               u"store for "
               u"future use",
               hqDescribe(this));
        auto entry = std::make_shared<HQCredentialEntry>();
        entry->credentials = std::make_shared<const net::TransportCredentials>(net::TransportCredentials{
            QString::fromUtf16(net::kAuthenticationSchemeBasic), settings_.username, settings_.password, {}});
        entry->url = url_;
        entry->authenticationScheme = QString::fromUtf16(net::kAuthenticationSchemeBasic);
        HQCredentialStore::servers().addForUserAndURL(entry);
    }

    parseStringEncodingFromHeaders();

    auto cookies =
        net::HttpCookie::cookiesWithResponseHeaderValues(head->values(fnd::literal(u"Set-Cookie")), *url_);
    if (auto receiver = delegate_.lock();
        receiver && receiver->respondsTo(HQDelegateOperation::RequestFoundCookiesInResponse))
        receiver->requestFoundCookiesInResponse(self(), cookies);
    // Cookies go to the shared storage and also to the session list, which is how
    // setSessionCookies knows later what to delete from the storage.
    if (settings_.useCookiePersistence) {
        net::HttpCookieStorage::sharedStorage().setCookies(cookies);
        for (const auto& cookie : cookies)
            addSessionCookie(cookie);
    }
    // Moved only now, as the delegate and both stores read the list above.
    responseCookies_ = std::move(cookies);

    // Not a mere question: when it answers true, willRedirect has already rewritten the request
    // for its next hop. The size of a redirect's own body is left out of the progress.
    if (!willRedirect()) {
        auto main = mainRequest_.lock();
        // A request that works for a main request reports its length and progress there.
        HQHTTPRequest* target = main ? main.get() : this;
        const std::optional<quint64> length = responseHeaders_.contentLength();
        if (length) {
            if (main && settings_.allowCompressedResponse && *length == 20 &&
                settings_.showAccurateProgress && settings_.shouldResetDownloadProgress) {
                main->changeSettings(
                    [](HQHTTPRequestSettings& mainSettings) { mainSettings.showAccurateProgress = false; });
                main->incrementDownloadSizeBy(1);
            } else {
                std::lock_guard targetLock(target->cancelledLock_);
                // The part left from an earlier attempt counts towards the total: 600 bytes
                // announced after 400 already on disk make a download of 1000.
                target->status_.contentLength = *length;
                if (settings_.showAccurateProgress && settings_.shouldResetDownloadProgress)
                    target->incrementDownloadSizeBy(static_cast<qint64>(target->status_.contentLength +
                                                                        target->status_.partialDownloadSize));
            }
        } else if (settings_.showAccurateProgress && settings_.shouldResetDownloadProgress) {
            std::lock_guard targetLock(target->cancelledLock_);
            // With no length announced there is nothing to measure against, so progress counts the
            // whole request as one unit.
            target->settings_.showAccurateProgress = false;
            target->incrementDownloadSizeBy(1);
        }
    }

    if (settings_.shouldAttemptPersistentConnection)
        applyKeepAliveRule(*head);

    requestReceivedResponseHeaders();
}

void HQHTTPRequest::parseStringEncodingFromHeaders() {
    // 0 means that no encoding was found, and the default from the settings is then used.
    fnd::StringEncoding encoding = 0;
    // Only a type with parameters ("text/plain; charset=...") names a character set: a type without
    // them (most replies) is not made a text to find none.
    constexpr QStringView kContentType = fnd::literal(u"Content-Type");
    if (responseHeaders_.valueContains(kContentType, ";"_L1)) {
        QString mimeType;
        parseMimeTypeAndResponseEncodingFromContentType(
            &mimeType, &encoding, responseHeaders_.value(kContentType).value_or(QString()));
    }
    responseEncoding_ = encoding != 0 ? encoding : settings_.defaultResponseEncoding;
}

// Returns false, with the request untouched, unless the response is a redirect that will be
// followed. Otherwise it prepares method, body, headers and credentials for the target and sets
// needsRedirect_. url_ itself changes only in performRedirect, so code that runs until then still
// sees the address that answered.
bool HQHTTPRequest::willRedirect() {
    const auto location = responseHeaders_.value(fnd::literal(u"Location"));
    if (!settings_.shouldRedirect || !location)
        return false;
    // Other codes, 308 among them, are delivered to the owner as ordinary responses.
    if (responseStatusCode_ != 301 && responseStatusCode_ != 302 && responseStatusCode_ != 303 &&
        responseStatusCode_ != 307)
        return false;
    // The header may hold a relative address, which is resolved against the current one.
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
    // 307 repeats method and body and 303 never does. 301 and 302 do so only on request: a POST
    // answered with 302 normally goes on as a GET without a body.
    const bool keep = responseStatusCode_ == 307 ||
                      (settings_.shouldUseRFC2616RedirectBehaviour && responseStatusCode_ != 303);
    const bool sameOrigin = fromScheme == toScheme &&
                            url_->host().value_or(QString()).compare(target->host().value_or(QString()),
                                                                     Qt::CaseInsensitive) == 0 &&
                            url_->effectivePort() == target->effectivePort();
    if (keep) {
        // The old Cookie header was made for the address being left. It is built again for the
        // target, whose URL is put in url_ just for that call, because applyCookieHeader takes no
        // argument.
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
        postBodyFile_.reset();
        compressedPostBody_ = QByteArray();
        status_.postLength = 0;
        // Headers that described the dropped body, or were meant for the old address, must not go
        // along. Two harmless ones are carried over, and the false flag below has the rest built
        // anew.
        HQRequestHeaders fresh;
        for (const auto& [name, value] : requestHeaders_.fields()) {
            if (name.compare(u"User-Agent", Qt::CaseInsensitive) == 0 ||
                name.compare(u"Accept", Qt::CaseInsensitive) == 0)
                fresh.set(name, value);
        }
        requestHeaders_ = fresh;
        haveBuiltRequestHeaders_ = false;
        callerSetAuthorization_ = false;
    }
    if (!sameOrigin) {
        // Credentials of one origin never travel to another.
        requestHeaders_.remove(u"Authorization");
        callerSetAuthorization_ = false;
        settings_.username.clear();
        settings_.password.clear();
        settings_.domain.clear();
        serverAuthentication_ = {};
    }
    status_.redirectURL = target;
    {
        // The owner's text for log lines named the URL being left.
        std::lock_guard lock(cancelledLock_);
        settings_.loggedURLString.clear();
    }
    needsRedirect_ = true;
    requestCookies_.clear();
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request will redirect (code: %i): %@", responseStatusCode_,
           hqLoggableUrl(*target));
    return true;
}

// True means that the delegate or the queue was asked and the caller must not redirect by itself.
// The request then rests until redirectToURL is called.
bool HQHTTPRequest::willAskDelegateToConfirmRedirect() {
    std::unique_lock lock(cancelledLock_);
    auto delegate = delegate_.lock();
    const bool delegateAnswers = delegate && delegate->respondsTo(settings_.willRedirectSelector);
    const bool queueAnswers = queue_ && queue_->respondsTo(HQDelegateOperation::RequestWillRedirectToURL);
    if (!delegateAnswers && !queueAnswers)
        return false;
    const auto target = status_.redirectURL;
    // Taken out while the answer is awaited; redirectToURL puts in the address that was decided
    // on, which may be a different one.
    status_.redirectURL.reset();
    // The receiver may call straight back into this request or take its time, so it is called
    // without the lock.
    lock.unlock();
    if (target)
        requestWillRedirectToURL(*target);
    return true;
}

// May be called from another thread: the address is stored under the lock and the redirect itself
// moves to the request's thread. The captured pointer keeps the request alive until it runs.
void HQHTTPRequest::redirectToURL(const fnd::Url& url) {
    auto me = self();
    {
        std::lock_guard lock(cancelledLock_);
        status_.redirectURL = url;
    }
    performOnRequestThread([me] { me->performRedirect(); });
}

void HQHTTPRequest::performRedirect() {
    {
        std::lock_guard lock(cancelledLock_);
        // Much may have happened while the owner was deciding; a request that was cancelled or has
        // failed meanwhile does not start again.
        if (cancelled_ || error_)
            return;
        setURL(status_.redirectURL);
        complete_ = true;
        needsRedirect_ = false;
        ++status_.redirectCount;
        // Counted before the test, so ten redirects are followed and the eleventh fails. This is
        // what ends a loop between two addresses.
        if (status_.redirectCount > 10) {
            failWithError(sharedError(HQTooMuchRedirectionErrorType));
            complete_ = true;
            return;
        }
    }
    main();
}

// Takes one piece from the stream, checks it against the size bounds, counts it and hands it to
// one place: the owner, the download files or memory. It runs under cancelledLock_, held by
// handleNetworkEvent.
void HQHTTPRequest::handleBytesAvailable() {
    if (!hasResponseHeaders_)
        readResponseHeaders();
    // Reading the headers may have completed the request from the cache, so the state is looked at
    // again before the stream is touched.
    if (complete_ || !readStream_ || !readStream_->hasBytesAvailable())
        return;
    auto delegate = delegate_.lock();
    // A delegate method or a block that receives data replaces storing: the bytes are then neither
    // kept in memory nor written to a file.
    const bool passesOn = (delegate && delegate->respondsTo(settings_.didReceiveDataSelector)) ||
                          (blocks_ && blocks_->dataReceivedBlock);
    // The body of a redirect must not end up in the partial file that the next request will
    // resume, so it is read and counted but dropped.
    const bool holdsBack =
        needsRedirect_ && settings_.shouldRedirect && settings_.allowResumeForFileDownloads;
    if (passesOn && !holdsBack) {
        // The owner has not yet done with enough of what it was given: the bytes wait in the stream
        // (which pauses the transfer once it holds its bound) until the window reopens.
        const auto window = receiveWindowForPassingOn();
        if (window && window->waitIfFull()) {
            // Lets readOnAfterWindowReopened know that there is reading to take up again.
            stalledOnReceiveWindow_ = true;
            return;
        }
    }
    // A body of unknown length is read in large pieces once it has shown itself large.
    const quint64 expected = std::max(status_.contentLength, status_.totalBytesRead);
    // Sizes by what is announced or already read: up to 64 KiB pieces of 16 KiB, up to 256 KiB
    // pieces of 64 KiB, and 256 KiB beyond. A body of 100000 bytes is read in pieces of 65536.
    qint64 bufferSize = 16384;
    if (expected > 262144)
        bufferSize = 262144;
    else if (expected > 65536)
        bufferSize = 65536;
    if (isBandwidthThrottled()) {
        std::lock_guard throttle(hqState().bandwidthThrottlingLock);
        const quint64 limit = hqState().maxBandwidthPerSecond;
        if (limit > 0) {
            const qint64 remaining =
                static_cast<qint64>(limit) - static_cast<qint64>(hqState().bandwidthUsedInLastSecond);
            // Takes a quarter of what the second still allows: with a limit of 14800 and 2800
            // used, 12000 remain and 3000 are read. The floor of 1 below keeps a used-up second
            // from asking for 0 bytes.
            bufferSize = remaining < 0 ? 1 : std::min(remaining / 4, bufferSize);
        }
        bufferSize = std::max<qint64>(bufferSize, 1);
    }
    // The stream's own piece when it fits: no copy on the way to the owner.
    const QByteArray buffer = readStream_->takeBytes(bufferSize);
    const qint64 bytesRead = buffer.size();
    if (bytesRead == 0)
        return;
    QByteArray inflated;
    const bool compressed = isResponseCompressed();
    const bool inflateNow = compressed && !settings_.shouldWaitToInflateCompressedResponses;
    const bool bounded = settings_.maximumResponseBytes > 0 || settings_.maximumInflationRatio > 0;
    qint64 delivered = bytesRead;
    if (inflateNow) {
        // One decompressor serves the whole body, since a compressed stream runs on across pieces
        // and can't be inflated piece by piece from scratch.
        if (!dataDecompressor_)
            dataDecompressor_ = std::make_unique<HQDataDecompressor>();
        // The allowance limits the output while it is being made; a check afterwards alone would
        // let a small piece grow large in memory first.
        auto result = dataDecompressor_->uncompressBytes(buffer.constData(), buffer.size(),
                                                         inflationAllowance(bytesRead));
        if (!result) {
            failAndAbandonDownload(result.error());
            return;
        }
        inflated = *result;
        delivered = inflated.size();
    } else if (compressed && bounded) {
        // Kept compressed until the owner asks: inflated here only to be counted.
        if (!boundsCounter_)
            boundsCounter_ = std::make_unique<HQDataDecompressor>();
        auto counted =
            boundsCounter_->uncompressBytes(buffer.constData(), buffer.size(), inflationAllowance(bytesRead));
        if (!counted) {
            failAndAbandonDownload(counted.error());
            return;
        }
        delivered = counted->size();
    }
    // Comes before the bytes are counted or stored. On false the download has already been
    // abandoned and the failure reported.
    if (bounded && !withinResponseBounds(delivered, bytesRead, compressed))
        return;
    status_.totalBytesRead += static_cast<quint64>(bytesRead);
    lastActivityTime_ = fnd::Date::now();
    // Bandwidth is counted in bytes on the wire, not in inflated ones.
    incrementBandwidthUsedInLastSecond(static_cast<quint64>(bytesRead));
    if (holdsBack)
        return;
    if (passesOn) {
        passOnReceivedData(inflateNow ? inflated : buffer);
        return;
    }
    if (!settings_.downloadDestinationPath.isEmpty()) {
        writeToDownloadFiles(buffer, inflated, inflateNow);
        return;
    }
    rawResponseData_.append(inflateNow ? inflated : buffer);
}

// Opens the files when the first piece arrives and then appends each piece. The bytes as received
// always go to the temporary file; with inflation on the way a second file takes the inflated
// ones. On false the failure has been reported already.
bool HQHTTPRequest::writeToDownloadFiles(const QByteArray& wire, const QByteArray& inflated,
                                         bool inflateNow) {
    if (!fileDownloadOutputStream_) {
        bool append = false;
        if (settings_.temporaryFileDownloadPath.isEmpty()) {
            settings_.temporaryFileDownloadPath = hqTemporaryPath();
        } else if (settings_.allowResumeForFileDownloads && requestHeaders_.contains(u"Range")) {
            // Only a reply with Content-Range continues the old file. Without it the server is
            // sending the body from the start, and appending would join two beginnings.
            if (responseHeaders_.value(u"Content-Range")) {
                append = true;
            } else {
                // Takes back the partial size that readResponseHeaders added: 1000 announced plus
                // 400 on disk had become 1400, and is 1000 again.
                incrementDownloadSizeBy(-static_cast<qint64>(status_.partialDownloadSize));
                status_.partialDownloadSize = 0;
            }
        }
        auto opened = HQDownloadFile::open(settings_.temporaryFileDownloadPath, append);
        if (!opened) {
            failAndAbandonDownload(opened.error());
            return false;
        }
        fileDownloadOutputStream_ = std::move(*opened);
        if (inflateNow) {
            if (temporaryUncompressedDataDownloadPath_.isEmpty())
                temporaryUncompressedDataDownloadPath_ = hqTemporaryPath();
            auto inflatedFile = HQDownloadFile::open(temporaryUncompressedDataDownloadPath_, append);
            if (!inflatedFile) {
                failAndAbandonDownload(inflatedFile.error());
                return false;
            }
            inflatedFileDownloadOutputStream_ = std::move(*inflatedFile);
        }
    }
    fnd::Status written = fileDownloadOutputStream_->write(wire.constData(), wire.size());
    // The second write runs only if the first succeeded, so written holds the first error.
    if (written && inflateNow && inflatedFileDownloadOutputStream_)
        written = inflatedFileDownloadOutputStream_->write(inflated.constData(), inflated.size());
    if (!written) {
        failAndAbandonDownload(written.error());
        return false;
    }
    return true;
}

// Tells the decompressor how many bytes it may still produce, with -1 for no bound. With a maximum
// of 40000, a ratio of 10 and 5000 bytes received including this piece, the ratio allows at least
// 50000, so 40000 applies; after 38000 delivered, 2000 are left.
qint64 HQHTTPRequest::inflationAllowance(qint64 wireBytes) const {
    if (settings_.maximumResponseBytes <= 0 && settings_.maximumInflationRatio <= 0)
        return -1;
    const auto delivered = static_cast<qint64>(boundedDeliveredBytes_);
    qint64 most = std::numeric_limits<qint64>::max();
    if (settings_.maximumResponseBytes > 0)
        most = settings_.maximumResponseBytes;
    if (settings_.maximumInflationRatio > 0) {
        const double wire = static_cast<double>(boundedWireBytes_ + static_cast<quint64>(wireBytes));
        const double byRatio =
            std::max(static_cast<double>(kInflationRatioFloorBytes), settings_.maximumInflationRatio * wire);
        if (byRatio < static_cast<double>(most))
            most = static_cast<qint64>(byRatio);
    }
    // Never below 0, since a negative result would be taken for no bound.
    return std::max<qint64>(most - delivered, 0);
}

// Adds the piece to both counters and then judges the totals, so it must be called once per piece.
// Reaching a bound exactly is still allowed.
bool HQHTTPRequest::withinResponseBounds(qint64 delivered, qint64 wireBytes, bool compressed) {
    boundedDeliveredBytes_ += static_cast<quint64>(delivered);
    boundedWireBytes_ += static_cast<quint64>(wireBytes);
    std::optional<fnd::Error> passed;
    if (settings_.maximumResponseBytes > 0 &&
        boundedDeliveredBytes_ > static_cast<quint64>(settings_.maximumResponseBytes))
        passed = hqResponseTooLargeError(settings_, false);
    else if (compressed && settings_.maximumInflationRatio > 0 &&
             boundedDeliveredBytes_ > kInflationRatioFloorBytes &&
             static_cast<double>(boundedDeliveredBytes_) >
                 settings_.maximumInflationRatio * static_cast<double>(boundedWireBytes_))
        passed = hqResponseTooLargeError(settings_, true);
    if (!passed)
        return true;
    HQ_LOG(TVNLOG_ERROR, u"[STATUS] Request %@ stopped after %llu body bytes (%llu on the wire): %@",
           hqDescribe(this), static_cast<unsigned long long>(boundedDeliveredBytes_),
           static_cast<unsigned long long>(boundedWireBytes_), passed->localizedDescription());
    failAndAbandonDownload(*passed);
    return false;
}

// Ends the download for good: files closed, then removed, memory emptied, load cancelled, and the
// error reported last, when nothing partial is left for the owner to find.
void HQHTTPRequest::failAndAbandonDownload(const fnd::Error& error) {
    std::lock_guard lock(cancelledLock_);
    // Nothing partial stays behind, not even for a resumption: what was written cannot be trusted.
    fileDownloadOutputStream_.reset();
    inflatedFileDownloadOutputStream_.reset();
    if (!settings_.downloadDestinationPath.isEmpty()) {
        removeTemporaryDownloadFile();
        removeTemporaryUncompressedDownloadFile();
    }
    rawResponseData_ = QByteArray();
    // The rest of the body may still be on its way, and a next request on this connection would
    // read it as its own reply.
    status_.connectionCanBeReused = false;
    cancelLoad();
    failWithError(error);
}

// Takes up reading after handleBytesAvailable stopped at a full window. Clearing the flag under
// the lock makes a second call do nothing.
void HQHTTPRequest::readOnAfterWindowReopened() {
    {
        std::lock_guard lock(cancelledLock_);
        if (!stalledOnReceiveWindow_)
            return;
        stalledOnReceiveWindow_ = false;
        // The wait was the owner's, not the server's.
        lastActivityTime_ = fnd::Date::now();
    }
    // The waiting bytes were announced before, so the event is raised by hand. It is sent with the
    // lock released, because handleNetworkEvent does its follow-up work outside it.
    handleNetworkEvent(net::kStreamEventHasBytesAvailable);
}

// Closes the response in order: headers if still unread, counters, files, cache, connection, and
// then the report to the owner. With a redirect or authentication pending it stops short of that
// report, and handleNetworkEvent goes on from there.
void HQHTTPRequest::handleStreamComplete() {
    HQ_LOG(TVNLOG_INFO, u"[STATUS] Request %@ finished downloading data (%qu bytes)", hqDescribe(this),
           static_cast<unsigned long long>(status_.totalBytesRead));
    stopStatusChecks();
    downloadComplete_ = true;
    // A response without a body brings no bytes event, so this is the first chance to read its
    // headers.
    if (!hasResponseHeaders_)
        readResponseHeaders();
    if (!hasResponseHeaders_) {
        // The transfer ended without any response.
        failWithError(fnd::Error(
            QString::fromUtf16(NetworkRequestErrorDomain), HQConnectionFailureErrorType,
            {{QString::fromUtf16(fnd::kLocalizedDescriptionKey), u"A connection failure occurred"_s}}));
        return;
    }
    // useDataFromCache has taken charge of finishing the request.
    if (status_.didUseCachedResponse)
        return;
    std::optional<fnd::Error> fileError;
    {
        std::lock_guard progress(hqState().progressLock);
        lastBytesSent_ = status_.totalBytesSent;
        if (readStream_)
            status_.totalBytesSent = readStream_->requestBytesWritten();
        complete_ = true;
        // Without an announced length the bytes received become the length, which lets the
        // progress reach its end.
        if (status_.contentLength == 0)
            status_.contentLength = status_.totalBytesRead;
        updateProgressIndicators();
        dataDecompressor_.reset();
        boundsCounter_.reset();
        // While authentication is pending the body will have to be sent again, so its files are
        // kept.
        if (didCreateTemporaryPostDataFile_ && status_.authenticationNeeded == 0) {
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        if (!settings_.temporaryFileDownloadPath.isEmpty()) {
            for (auto* file : {&fileDownloadOutputStream_, &inflatedFileDownloadOutputStream_}) {
                if (!*file)
                    continue;
                // A close can fail where the writes succeeded, for instance when buffered data no
                // longer fits on the disk. The first error is kept, but both files are closed.
                const fnd::Status closed = (*file)->close();
                if (!closed && !fileError)
                    fileError = closed.error();
                file->reset();
            }
            // A failed file is removed with its companion. Otherwise the result is put in place,
            // except when a redirect with resumption follows: the temporary file then stays for
            // the next request.
            if (fileError) {
                removeTemporaryDownloadFile();
                removeTemporaryUncompressedDownloadFile();
            } else if (!(settings_.shouldRedirect && needsRedirect_ &&
                         settings_.allowResumeForFileDownloads)) {
                const bool compressed = isResponseCompressed();
                if (compressed && settings_.shouldWaitToInflateCompressedResponses) {
                    // Inflates the whole file straight to the destination; the compressed copy is
                    // removed whether that works or not.
                    const fnd::Status inflated = HQDataDecompressor::uncompressDataFromFile(
                        settings_.temporaryFileDownloadPath, settings_.downloadDestinationPath);
                    if (!inflated) {
                        fileError = inflated.error();
                        // No partial file at the destination.
                        const QString partial = settings_.downloadDestinationPath;
                        if (QFileInfo(partial).isFile())
                            QFile::remove(partial);
                    }
                    removeTemporaryDownloadFile();
                } else {
                    QString source = settings_.temporaryFileDownloadPath;
                    // When the body was inflated on the way, the second file is the result and the
                    // one with the received bytes is only a by-product.
                    if (compressed && !temporaryUncompressedDataDownloadPath_.isEmpty())
                        source = temporaryUncompressedDataDownloadPath_;
                    fnd::Error removeError;
                    // Makes room at the destination first. If the old file can't be removed, the
                    // move is not tried and the error is reported at the end.
                    if (!removeFileAtPath(settings_.downloadDestinationPath, &removeError)) {
                        fileError = removeError;
                    } else {
                        const fnd::Status moved =
                            fnd::FileManager::moveItem(source, settings_.downloadDestinationPath);
                        if (!moved) {
                            fileError = fnd::Error(QString::fromUtf16(NetworkRequestErrorDomain),
                                                   HQFileManagementError,
                                                   {{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                                                     fnd::format(u"Failed to move file from '%@' to '%@'",
                                                                 source, settings_.downloadDestinationPath)},
                                                    {QString::fromUtf16(fnd::kUnderlyingErrorKey),
                                                     QVariant::fromValue(moved.error())}});
                        } else if (source == temporaryUncompressedDataDownloadPath_) {
                            // The file has moved, so the path is forgotten; the copy with the
                            // received bytes is still there and is removed.
                            temporaryUncompressedDataDownloadPath_.clear();
                            removeTemporaryDownloadFile();
                        } else {
                            settings_.temporaryFileDownloadPath.clear();
                        }
                    }
                }
            }
        }
        // Stored only after the files are in place, since the cache is handed this request and may
        // look at its destination.
        if (settings_.downloadCache)
            settings_.downloadCache->storeResponseForRequest(*this, settings_.secondsToCache);
    }
    if (!status_.connectionCanBeReused)
        unscheduleReadStream();
    const bool done = status_.authenticationNeeded == 0;
    // A request done with its stream on a connection kept open lets go of it with the release.
    const bool handBack = done && status_.connectionCanBeReused && readStream_ && connectionInfo_;
    if (connectionInfo_) {
        if (requestID_)
            HQ_LOG(TVNLOG_INFO, u"[CONNECTION] Request #%@ finished using connection #%@", *requestID_,
                   connectionInfo_->id);
        // Has to come before destroyReadStream, because the pool is given a plain pointer to the
        // stream that this request still owns.
        HQConnectionPool::shared().release(connectionInfo_, settings_.persistentConnectionTimeoutSeconds,
                                           handBack ? readStream_.get() : nullptr);
    }
    // With authentication pending the stream is left as it is for the retry.
    if (done)
        destroyReadStream(handBack);
    if (!needsRedirect_ && status_.authenticationNeeded == 0) {
        // A file error found above is reported only now, when the connection has been given back.
        // The request ends with either a failure or a success, not both.
        if (fileError)
            failWithError(*fileError);
        else
            requestFinished();
        markAsFinished();
    }
}

// Answers from the cache in place of the network. A request working for a main request fills in
// the main one and finishes both. Finishing here sets complete_, which stops handleBytesAvailable
// from reading on.
void HQHTTPRequest::useDataFromCache() {
    auto main = mainRequest_.lock();
    HQHTTPRequest* target = main ? main.get() : this;
    std::unique_lock lock(target->cancelledLock_);
    auto cache = settings_.downloadCache;
    if (!cache || !url_)
        return;
    const auto headers = cache->cachedResponseHeadersForURL(*url_);
    const auto path = cache->pathToCachedResponseDataForURL(*url_);
    // Headers and data are needed together. If one is missing nothing is filled in, and the
    // request is finished with what it has.
    if (headers && path) {
        responseStatusCode_ =
            hqHeaderValue(*headers, u"X-HQHTTPRequest-Response-Status-Code").value_or(u"0"_s).toInt();
        status_.didUseCachedResponse = true;
        target->responseHeaders_.setFromMap(*headers); // under the lock taken above
        target->hasResponseHeaders_ = true;
        // Nothing is copied: with a destination set, the path is pointed at the cache's own file,
        // and otherwise the data is loaded into memory.
        if (!target->settings_.downloadDestinationPath.isEmpty())
            target->settings_.downloadDestinationPath = *path;
        else
            target->rawResponseData_ = cache->cachedResponseDataForURL(*url_).value_or(QByteArray());
        target->status_.contentLength =
            hqHeaderValue(*headers, u"Content-Length").value_or(u"0"_s).toULongLong();
        // Counts the whole body as read, so the progress shows a finished download.
        target->status_.totalBytesRead = target->status_.contentLength;
        target->parseStringEncodingFromHeaders();
        // A cached redirect is followed like a fresh one, and the request must then not be marked
        // as finished. The lock is released first because the delegate may be asked.
        if (willRedirect()) {
            lock.unlock();
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    }
    target->complete_ = true;
    target->downloadComplete_ = true;
    if (status_.redirectCount == 0)
        target->status_.originalURL = target->url_;
    target->updateProgressIndicators();
    // The owner is told without the lock held, as it may call back into the request.
    lock.unlock();
    target->requestFinished();
    target->markAsFinished();
    if (main)
        markAsFinished();
}
