// HQHTTPRequest: answering 401 and 407 challenges, and the credential stores.
//
// The in-memory stores are keyed by user as well as by server: an entry answers only a request of the
// same user name, and never a request that carried its own "Authorization" header or no user.
#include "net/http/HQHTTPRequestInternal.h"

using namespace Qt::StringLiterals;

namespace {
QVariantMap location(const QString& where) {
    return {{u"location"_s, where}};
}

// Splits "domain\user" or "domain/user".
bool splitDomain(const QString& name, QString* domain, QString* user) {
    for (const QChar separator : {u'\\', u'/'}) {
        const QStringList parts = name.split(separator);
        if (parts.size() == 2) {
            *domain = parts.at(0);
            *user = parts.at(1);
            return true;
        }
    }
    return false;
}
} // namespace

bool HQHTTPRequest::applyChallengeWithCredentials(const HQHTTPAuthentication& challenge,
                                                  const net::TransportCredentials& credentials, bool proxy) {
    if (!request_)
        return false;
    if (proxy) {
        net::TransportCredentials applied = credentials;
        applied.scheme = challenge.method();
        request_->setProxyCredentials(applied);
        return true;
    }
    if (challenge.method() == QStringView(net::kAuthenticationSchemeBasic)) {
        const QString encoded =
            base64forData((credentials.username + u':' + credentials.password).toUtf8());
        request_->setHeaderFieldValue(u"Authorization"_s, u"Basic "_s + encoded);
        request_->setServerCredentials(std::nullopt);
        return true;
    }
    if (challenge.method() == QStringView(net::kAuthenticationSchemeDigest) ||
        challenge.method() == QStringView(net::kAuthenticationSchemeNTLM)) {
        net::TransportCredentials applied = credentials;
        applied.scheme = challenge.method();
        request_->setHeaderFieldValue(u"Authorization"_s, QString());
        request_->setServerCredentials(applied);
        return true;
    }
    return false;
}

std::shared_ptr<HQHTTPRequest::CredentialEntry> HQHTTPRequest::findSessionAuthenticationCredentials() {
    std::lock_guard requestLock(cancelledLock_);
    if (!url_ || username_.isEmpty() || callerSetAuthorization_)
        return nullptr;
    std::lock_guard lock(hqState().sessionCredentialsLock);
    std::shared_ptr<CredentialEntry> close;
    for (const auto& entry : hqState().sessionCredentialsStore) {
        if (!entry->url)
            continue;
        const bool exact = *entry->url == *url_;
        if (!exact) {
            if (close)
                continue;
            if (entry->url->host() != url_->host() || entry->url->scheme() != url_->scheme() ||
                entry->url->port() != url_->port())
                continue;
        }
        if (!authenticationRealm_.isEmpty() && entry->authenticationRealm != authenticationRealm_)
            continue;
        if (entry->credentials->username != username_)
            continue;
        if (!password_.isEmpty() && entry->credentials->password != password_)
            continue;
        if (exact)
            return entry;
        close = entry;
    }
    return close;
}

std::shared_ptr<HQHTTPRequest::CredentialEntry> HQHTTPRequest::findSessionProxyAuthenticationCredentials() {
    std::lock_guard requestLock(cancelledLock_);
    std::lock_guard lock(hqState().sessionCredentialsLock);
    for (const auto& entry : hqState().sessionProxyCredentialsStore) {
        if (entry->host == proxyHost_ && entry->port == proxyPort_ &&
            (proxyUsername_.isEmpty() || entry->credentials->username == proxyUsername_))
            return entry;
    }
    return nullptr;
}

std::vector<std::shared_ptr<HQHTTPRequest::CredentialEntry>> HQHTTPRequest::sessionCredentialsStore() {
    std::lock_guard lock(hqState().sessionCredentialsLock);
    return hqState().sessionCredentialsStore;
}

std::vector<std::shared_ptr<HQHTTPRequest::CredentialEntry>> HQHTTPRequest::sessionProxyCredentialsStore() {
    std::lock_guard lock(hqState().sessionCredentialsLock);
    return hqState().sessionProxyCredentialsStore;
}

std::optional<net::TransportCredentials> HQHTTPRequest::findCredentials() {
    QString user;
    QString pass;
    if (url_ && url_->user() && url_->password() && !url_->user()->isEmpty()) {
        user = *url_->user();
        pass = *url_->password();
    } else if (auto main = mainRequest_.lock(); main && !main->username().isEmpty() && !main->password().isEmpty()) {
        user = main->username();
        pass = main->password();
    } else if (!username_.isEmpty() && !password_.isEmpty()) {
        user = username_;
        pass = password_;
    } else if (useKeychainPersistence_ && url_) {
        const HQProtectionSpace space{url_->host().value_or(QString()), url_->port().value_or(0),
                                      url_->scheme().value_or(QString()), authenticationRealm_, false};
        if (auto saved = credentialStorage()->defaultCredential(space)) {
            user = saved->first;
            pass = saved->second;
        }
    }
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    net::TransportCredentials credentials{authenticationScheme_, user, pass, {}};
    if (requestAuthentication_ && requestAuthentication_->requiresAccountDomain()) {
        QString domainPart;
        QString userPart;
        if (!domain_.isEmpty()) {
            credentials.domain = domain_;
        } else if (splitDomain(user, &domainPart, &userPart)) {
            credentials.domain = domainPart;
            credentials.username = userPart;
        }
    }
    return credentials;
}

std::optional<net::TransportCredentials> HQHTTPRequest::findProxyCredentials() {
    QString user;
    QString pass;
    if (auto main = mainRequest_.lock(); main && !main->proxyUsername().isEmpty() && !main->proxyPassword().isEmpty()) {
        user = main->proxyUsername();
        pass = main->proxyPassword();
    } else if (!proxyUsername_.isEmpty() && !proxyPassword_.isEmpty()) {
        user = proxyUsername_;
        pass = proxyPassword_;
    } else if (proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain() && !username_.isEmpty() &&
               !password_.isEmpty()) {
        user = username_;
        pass = password_;
    } else {
        const HQProtectionSpace space{proxyHost_, proxyPort_, {}, proxyAuthenticationRealm_, true};
        if (auto saved = credentialStorage()->defaultCredential(space)) {
            user = saved->first;
            pass = saved->second;
        }
    }
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    net::TransportCredentials credentials{proxyAuthenticationScheme_, user, pass, {}};
    QString domainPart;
    QString userPart;
    if (!proxyDomain_.isEmpty())
        credentials.domain = proxyDomain_;
    else if (splitDomain(user, &domainPart, &userPart)) {
        credentials.domain = domainPart;
        credentials.username = userPart;
    } else
        credentials.domain = domain_;
    return credentials;
}

bool HQHTTPRequest::applyCredentials(const std::shared_ptr<const net::TransportCredentials>& credentials) {
    ++authenticationRetryCount_;
    if (!credentials || !requestAuthentication_ || !request_)
        return false;
    if (!applyChallengeWithCredentials(*requestAuthentication_, *credentials, false)) {
        std::lock_guard lock(hqState().sessionCredentialsLock);
        std::erase_if(hqState().sessionCredentialsStore,
                      [&](const auto& entry) { return entry->credentials == credentials; });
        return false;
    }
    requestAuthentication_->noteApplied();
    if (useKeychainPersistence_ && url_)
        credentialStorage()->setDefaultCredential(
            HQProtectionSpace{url_->host().value_or(QString()), url_->port().value_or(0),
                              url_->scheme().value_or(QString()), authenticationRealm_, false},
            credentials->username, credentials->password);
    if (useSessionPersistence_) {
        auto entry = std::make_shared<CredentialEntry>();
        entry->authentication = requestAuthentication_;
        entry->credentials = credentials;
        entry->url = url_;
        entry->authenticationScheme = authenticationScheme_;
        entry->authenticationRealm = authenticationRealm_;
        std::lock_guard lock(hqState().sessionCredentialsLock);
        std::erase_if(hqState().sessionCredentialsStore,
                      [&](const auto& other) { return other->credentials == credentials; });
        hqState().sessionCredentialsStore.push_back(entry);
    }
    requestCredentials_ = credentials;
    return true;
}

bool HQHTTPRequest::applyProxyCredentials(const std::shared_ptr<const net::TransportCredentials>& credentials) {
    ++proxyAuthenticationRetryCount_;
    if (!credentials || !proxyAuthentication_ || !request_)
        return false;
    if (!applyChallengeWithCredentials(*proxyAuthentication_, *credentials, true)) {
        std::lock_guard lock(hqState().sessionCredentialsLock);
        std::erase_if(hqState().sessionProxyCredentialsStore,
                      [&](const auto& entry) { return entry->credentials == credentials; });
        return false;
    }
    proxyAuthentication_->noteApplied();
    if (useKeychainPersistence_)
        credentialStorage()->setDefaultCredential(
            HQProtectionSpace{proxyHost_, proxyPort_, {}, proxyAuthenticationRealm_, true}, credentials->username,
            credentials->password);
    if (useSessionPersistence_) {
        auto entry = std::make_shared<CredentialEntry>();
        entry->authentication = proxyAuthentication_;
        entry->credentials = credentials;
        entry->host = proxyHost_;
        entry->port = proxyPort_;
        entry->authenticationScheme = proxyAuthenticationScheme_;
        std::lock_guard lock(hqState().sessionCredentialsLock);
        std::erase_if(hqState().sessionProxyCredentialsStore,
                      [&](const auto& other) { return other->credentials == credentials; });
        hqState().sessionProxyCredentialsStore.push_back(entry);
    }
    proxyCredentials_ = credentials;
    return true;
}

bool HQHTTPRequest::willAskDelegateForCredentials() {
    if (isSynchronous_)
        return false;
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    if ((target && target->respondsTo(HQDelegateOperation::AuthenticationNeededForRequest)) ||
        (blocks_ && blocks_->authenticationNeededBlock)) {
        auto me = self();
        fnd::DispatchQueue::main()->async([me] { me->askDelegateForCredentials(); });
        return true;
    }
    return false;
}

bool HQHTTPRequest::willAskDelegateForProxyCredentials() {
    if (isSynchronous_)
        return false;
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    if ((target && target->respondsTo(HQDelegateOperation::ProxyAuthenticationNeededForRequest)) ||
        (blocks_ && blocks_->proxyAuthenticationNeededBlock)) {
        auto me = self();
        fnd::DispatchQueue::main()->async([me] { me->askDelegateForProxyCredentials(); });
        return true;
    }
    return false;
}

void HQHTTPRequest::askDelegateForCredentials() {
    std::unique_lock lock(cancelledLock_);
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    auto block = blocks_ ? blocks_->authenticationNeededBlock : Block();
    lock.unlock();
    if (target && target->respondsTo(HQDelegateOperation::AuthenticationNeededForRequest))
        target->authenticationNeededForRequest(self());
    else if (block)
        block();
}

void HQHTTPRequest::askDelegateForProxyCredentials() {
    std::unique_lock lock(cancelledLock_);
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    auto block = blocks_ ? blocks_->proxyAuthenticationNeededBlock : Block();
    lock.unlock();
    if (target && target->respondsTo(HQDelegateOperation::ProxyAuthenticationNeededForRequest))
        target->proxyAuthenticationNeededForRequest(self());
    else if (block)
        block();
}

// No credential dialog exists in this layer: the screens that want one ask through the delegate.
bool HQHTTPRequest::showAuthenticationDialog() {
    return false;
}

bool HQHTTPRequest::showProxyAuthenticationDialog() {
    return false;
}

void HQHTTPRequest::retryUsingSuppliedCredentials() {
    HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ will retry with the supplied credentials", hqDescribe(this));
    auto me = self();
    performOnRequestThread([me] {
        bool haveMessage = false;
        {
            std::lock_guard lock(me->cancelledLock_);
            haveMessage = me->request_ != nullptr;
        }
        if (haveMessage)
            me->attemptToApplyCredentialsAndResume();
        else
            me->main();
    });
}

void HQHTTPRequest::cancelAuthentication() {
    HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ had authentication cancelled", hqDescribe(this));
    auto me = self();
    performOnRequestThread([me] { me->failAuthentication(); });
}

void HQHTTPRequest::failAuthentication() {
    failWithError(sharedError(HQAuthenticationErrorType));
}

void HQHTTPRequest::attemptToApplyCredentialsAndResume() {
    std::unique_lock lock(cancelledLock_);
    if (error_ || cancelled_)
        return;
    if (authenticationNeeded_ == 2) {
        lock.unlock();
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    if (!requestAuthentication_) {
        const auto head = readStream_ ? readStream_->responseHeader() : std::nullopt;
        if (head)
            requestAuthentication_ = HQHTTPAuthentication::createFromResponse(*head, false);
        if (!requestAuthentication_) {
            HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ failed to read authentication information from response headers",
                   hqDescribe(this));
            cancelLoad();
            failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                      HQInternalErrorWhileApplyingCredentialsType,
                                                      u"Failed to get authentication object from response headers"_s));
            return;
        }
        authenticationScheme_ = requestAuthentication_->method();
    }
    authenticationRealm_.clear();
    if (!requestAuthentication_->requiresAccountDomain())
        authenticationRealm_ = requestAuthentication_->realm();
    if (authenticationScheme_ == QStringView(net::kAuthenticationSchemeNTLM) && authenticationRetryCount_ > 0)
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ received NTLM challenge (step %i)", hqDescribe(this),
               authenticationRetryCount_ + 1);
    else
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ received %@ challenge%@", hqDescribe(this), authenticationScheme_,
               authenticationRealm_.isEmpty() ? QString() : fnd::format(u" (Realm: %@)", authenticationRealm_));

    int streamError = 0;
    if (requestAuthentication_->isValid(&streamError)) {
        cancelLoad();
        const bool ntlm = authenticationScheme_ == QStringView(net::kAuthenticationSchemeNTLM);
        if (requestCredentials_) {
            if ((!ntlm || authenticationRetryCount_ <= 1) && applyCredentials(requestCredentials_)) {
                lock.unlock();
                startRequest();
            } else if (ntlm && authenticationRetryCount_ == 2) {
                failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                          location(u"attemptToApplyCredentialsAndResume(02)"_s));
            } else {
                HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ failed to apply credentials", hqDescribe(this));
                failWithErrorAndExtraInfo(
                    fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                HQInternalErrorWhileApplyingCredentialsType,
                                                u"Failed to apply credentials to request"_s),
                    {{u"location"_s, u"attemptToApplyCredentialsAndResume (01)"_s},
                     {u"scheme"_s, authenticationScheme_.isEmpty() ? u"noSceme"_s : authenticationScheme_},
                     {u"cookieCount"_s, static_cast<qlonglong>(responseCookies_.size())}});
            }
            return;
        }
        if (requestAuthentication_->requiresUserNameAndPassword()) {
            std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
            if (error_ || cancelled_)
                return;
            if (useSessionPersistence_) {
                if (auto entry = findSessionAuthenticationCredentials(); entry && applyCredentials(entry->credentials)) {
                    delegateLock.unlock();
                    lock.unlock();
                    startRequest();
                    return;
                }
            }
            if (auto found = findCredentials()) {
                auto credentials = std::make_shared<const net::TransportCredentials>(*found);
                if (applyCredentials(credentials)) {
                    delegateLock.unlock();
                    lock.unlock();
                    startRequest();
                } else {
                    delegateLock.unlock();
                    failWithErrorAndExtraInfo(
                        fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                    HQInternalErrorWhileApplyingCredentialsType,
                                                    u"Failed to apply credentials to request"_s),
                        {{u"Location"_s, u"attemptToApplyCredentialsAndResume (02)"_s}});
                }
                return;
            }
            if (willAskDelegateForCredentials() || showAuthenticationDialog())
                return;
            delegateLock.unlock();
            failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                      location(u"attemptToApplyCredentialsAndResume(03)"_s));
            return;
        }
        // A scheme that needs no user name and password (a ticket) cannot be answered here: end the
        // request rather than leave it waiting for ever.
        failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                  location(u"attemptToApplyCredentialsAndResume(03)"_s));
        return;
    }
    requestAuthentication_.reset();
    if (streamError == -1001 || streamError == -1002) {
        std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
        {
            std::lock_guard store(hqState().sessionCredentialsLock);
            const auto rejected = requestCredentials_;
            std::erase_if(hqState().sessionCredentialsStore,
                          [&](const auto& entry) { return entry->credentials == rejected; });
        }
        requestCredentials_.reset();
        if (error_ || cancelled_)
            return;
        if (useSessionPersistence_) {
            if (auto entry = findSessionAuthenticationCredentials(); entry && applyCredentials(entry->credentials)) {
                delegateLock.unlock();
                lock.unlock();
                startRequest();
                return;
            }
        }
        lastActivityTime_.reset();
        if (willAskDelegateForCredentials() || showAuthenticationDialog())
            return;
    }
    HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ has no valid credentials to present", hqDescribe(this));
    cancelLoad();
    failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                              location(u"attemptToApplyCredentialsAndResume(01)"_s));
}

void HQHTTPRequest::attemptToApplyProxyCredentialsAndResume(bool) {
    std::unique_lock lock(cancelledLock_);
    if (error_ || cancelled_)
        return;
    if (!proxyAuthentication_) {
        const auto head = readStream_ ? readStream_->responseHeader() : std::nullopt;
        if (head)
            proxyAuthentication_ = HQHTTPAuthentication::createFromResponse(*head, true);
        if (!proxyAuthentication_) {
            cancelLoad();
            failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                      HQInternalErrorWhileApplyingCredentialsType,
                                                      u"Failed to get authentication object from response headers"_s));
            return;
        }
        proxyAuthenticationScheme_ = proxyAuthentication_->method();
    }
    proxyAuthenticationRealm_.clear();
    if (!proxyAuthentication_->requiresAccountDomain())
        proxyAuthenticationRealm_ = proxyAuthentication_->realm();

    int streamError = 0;
    if (proxyAuthentication_->isValid(&streamError)) {
        cancelLoad();
        const bool ntlm = proxyAuthenticationScheme_ == QStringView(net::kAuthenticationSchemeNTLM);
        if (proxyCredentials_) {
            if ((!ntlm || proxyAuthenticationRetryCount_ <= 1) && applyProxyCredentials(proxyCredentials_)) {
                lock.unlock();
                startRequest();
            } else if (ntlm && proxyAuthenticationRetryCount_ == 2) {
                failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                          location(u"attemptToApplyProxyCredentialsAndResume(02)"_s));
            } else {
                failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                          HQInternalErrorWhileApplyingCredentialsType,
                                                          u"Failed to apply proxy credentials to request"_s));
            }
            return;
        }
        if (proxyAuthentication_->requiresUserNameAndPassword()) {
            std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
            if (error_ || cancelled_)
                return;
            if (useSessionPersistence_) {
                if (auto entry = findSessionProxyAuthenticationCredentials();
                    entry && applyProxyCredentials(entry->credentials)) {
                    delegateLock.unlock();
                    lock.unlock();
                    startRequest();
                    return;
                }
            }
            if (auto found = findProxyCredentials()) {
                auto credentials = std::make_shared<const net::TransportCredentials>(*found);
                if (applyProxyCredentials(credentials)) {
                    delegateLock.unlock();
                    lock.unlock();
                    startRequest();
                } else {
                    failWithError(fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                                              HQInternalErrorWhileApplyingCredentialsType,
                                                              u"Failed to apply proxy credentials to request"_s));
                }
                return;
            }
            if (willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog())
                return;
            failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                      location(u"attemptToApplyProxyCredentialsAndResume(03)"_s));
            return;
        }
        failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                                  location(u"attemptToApplyProxyCredentialsAndResume(03)"_s));
        return;
    }
    proxyAuthentication_.reset();
    if (streamError == -1001 || streamError == -1002) {
        std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
        {
            std::lock_guard store(hqState().sessionCredentialsLock);
            const auto rejected = proxyCredentials_;
            std::erase_if(hqState().sessionProxyCredentialsStore,
                          [&](const auto& entry) { return entry->credentials == rejected; });
        }
        proxyCredentials_.reset();
        if (error_ || cancelled_)
            return;
        if (useSessionPersistence_) {
            if (auto entry = findSessionProxyAuthenticationCredentials();
                entry && applyProxyCredentials(entry->credentials)) {
                delegateLock.unlock();
                lock.unlock();
                startRequest();
                return;
            }
        }
        lastActivityTime_.reset();
        // The delegate answers with retryUsingSuppliedCredentials; the challenge is not run again from the
        // same response, which could only repeat the rejected credentials.
        if (willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog())
            return;
    }
    cancelLoad();
    failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType),
                              location(u"attemptToApplyProxyCredentialsAndResume(01)"_s));
}
