// HQHTTPRequest: answering the server's challenges (401) and the proxy's (407). Both sides run the
// same steps on fields of their own (AuthenticationSide): read the challenge, answer it with the
// credentials already tried, else with stored ones (the session's store, then the request's own or
// the keychain's), else ask the delegate; rejected credentials leave the session's store.
#include "net/http/HQHTTPRequestInternal.h"

using namespace Qt::StringLiterals;

namespace {
// Splits "domain\user" or "domain/user".
bool splitDomain(const QString& name, QString* domain, QString* user) {
    for (const QChar separator : {u'\\', u'/'}) {
        const QStringList parts = name.split(separator);
        // Exactly two parts are needed: "corp\ann" gives corp and ann, while "a\b\c" gives three
        // and is not split. On false the outputs keep their old values.
        if (parts.size() == 2) {
            *domain = parts.at(0);
            *user = parts.at(1);
            return true;
        }
    }
    return false;
}
} // namespace

// Gathers one side's fields as references, so a change made through the result, such as
// ++side.retryCount, lands in the request itself. The lists are positional: both branches must
// keep the order of the members of AuthenticationSide.
HQHTTPRequest::AuthenticationSide HQHTTPRequest::authenticationSide(Side side) {
    if (side == Side::Proxy)
        return {side,
                proxyAuthentication_,
                settings_.proxyAuthenticationScheme,
                settings_.proxyAuthenticationRealm,
                status_.proxyAuthenticationRetryCount,
                HQCredentialStore::proxies(),
                u"attemptToApplyProxyCredentialsAndResume"};
    return {side,
            serverAuthentication_,
            settings_.authenticationScheme,
            settings_.authenticationRealm,
            status_.authenticationRetryCount,
            HQCredentialStore::servers(),
            u"attemptToApplyCredentialsAndResume"};
}

// Writes the answer to a challenge into the request message. False means that there is no message
// yet or that the server's scheme has no answer here; a proxy's credentials are passed on whatever
// the scheme. Nothing is sent: the caller has to start the request again.
bool HQHTTPRequest::applyChallengeWithCredentials(const HQHTTPAuthentication& challenge,
                                                  const net::TransportCredentials& credentials, Side side) {
    if (!request_)
        return false;
    if (side == Side::Proxy) {
        // Copied because the scheme has to be the challenge's, and the caller's credentials may be
        // shared with a session store entry.
        net::TransportCredentials applied = credentials;
        applied.scheme = challenge.method();
        messageToChange().setProxyCredentials(applied);
        return true;
    }
    if (challenge.method() == QStringView(net::kAuthenticationSchemeBasic)) {
        // Basic is answered here in the header itself: user ann with password pw becomes the
        // Base64 form of "ann:pw", YW5uOnB3.
        const QString encoded = base64forData((credentials.username + u':' + credentials.password).toUtf8());
        messageToChange().setHeaderFieldValue(u"Authorization"_s, u"Basic "_s + encoded);
        // Basic is carried by the header alone, so credentials left in the message for another
        // scheme are dropped.
        messageToChange().setServerCredentials(std::nullopt);
        return true;
    }
    if (challenge.method() == QStringView(net::kAuthenticationSchemeDigest) ||
        challenge.method() == QStringView(net::kAuthenticationSchemeNTLM)) {
        // Digest and NTLM are worked out by the transport, which needs the credentials and the
        // scheme rather than a finished header.
        net::TransportCredentials applied = credentials;
        applied.scheme = challenge.method();
        messageToChange().setHeaderFieldValue(u"Authorization"_s, QString());
        messageToChange().setServerCredentials(applied);
        return true;
    }
    return false;
}

std::shared_ptr<const HQCredentialEntry> HQHTTPRequest::findSessionCredentials(Side side) {
    // resumeAfterChallenge calls this with cancelledLock_ already held; that works only because
    // the lock is recursive.
    std::lock_guard lock(cancelledLock_);
    if (side == Side::Proxy)
        return HQCredentialStore::proxies().findForProxy(settings_.proxyHost, settings_.proxyPort,
                                                         settings_.proxyUsername);
    // The session's server store is consulted only when the settings name a user and
    // callerSetAuthorization_ is off.
    if (!url_ || settings_.username.isEmpty() || callerSetAuthorization_)
        return nullptr;
    return HQCredentialStore::servers().findForURL(*url_, settings_.authenticationRealm, settings_.username,
                                                   settings_.password);
}

// Empties the server credentials, the session cookies and, if there is a default cache, its
// responses of storage policy 0. The store of proxy credentials is not touched.
void HQHTTPRequest::clearSession() {
    HQCredentialStore::servers().clear();
    setSessionCookies(std::nullopt);
    if (auto cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(0);
}

// Picks one user and password for the given side without applying them; applyCredentials does
// that. Returns nothing when the chosen source lacks either part, which lets resumeAfterChallenge
// go on to the delegate or the dialog.
std::optional<net::TransportCredentials> HQHTTPRequest::findCredentials(Side sideName) {
    const AuthenticationSide side = authenticationSide(sideName);
    const bool proxy = sideName == Side::Proxy;
    const QString& ownUser = proxy ? settings_.proxyUsername : settings_.username;
    const QString& ownPassword = proxy ? settings_.proxyPassword : settings_.password;
    // The main request is held weakly. If it is gone, default settings stand in for its own;
    // mainSettings is a local copy, so the references taken from it below last until the return.
    const auto main = mainRequest_.lock();
    const HQHTTPRequestSettings mainSettings = main ? main->settings() : HQHTTPRequestSettings();
    const QString& mainUser = proxy ? mainSettings.proxyUsername : mainSettings.username;
    const QString& mainPassword = proxy ? mainSettings.proxyPassword : mainSettings.password;
    // The key of the keychain lookup. It has to be built like the one in applyCredentials, or
    // saved credentials would not be found again: a proxy has no URL scheme, and a URL without a
    // port counts as port 0.
    const HQProtectionSpace space =
        proxy ? HQProtectionSpace{settings_.proxyHost, settings_.proxyPort, {}, side.realm, true}
              : HQProtectionSpace{url_ ? url_->host().value_or(QString()) : QString(),
                                  url_ ? url_->port().value_or(0) : 0,
                                  url_ ? url_->scheme().value_or(QString()) : QString(), side.realm, false};

    // The first source that has a user: the URL's (a server's), the main request's, the request's own,
    // the server's for an NTLM proxy, then the keychain.
    QString user;
    QString pass;
    if (!proxy && url_ && url_->user() && url_->password() && !url_->user()->isEmpty()) {
        user = *url_->user();
        pass = *url_->password();
    } else if (main && !mainUser.isEmpty() && !mainPassword.isEmpty()) {
        user = mainUser;
        pass = mainPassword;
    } else if (!ownUser.isEmpty() && !ownPassword.isEmpty()) {
        user = ownUser;
        pass = ownPassword;
    } else if (proxy && side.state.challenge && side.state.challenge->requiresAccountDomain() &&
               !settings_.username.isEmpty() && !settings_.password.isEmpty()) {
        user = settings_.username;
        pass = settings_.password;
    } else if (proxy || (settings_.useKeychainPersistence && url_)) {
        // A proxy is looked up whatever useKeychainPersistence says; a server needs that setting
        // and a URL.
        if (auto saved = credentialStorage()->defaultCredential(space)) {
            user = saved->first;
            pass = saved->second;
        }
    }
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;

    net::TransportCredentials credentials{side.scheme, user, pass, {}};
    // The account domain: a server's only for NTLM; a proxy's falls back on the server's.
    const QString& ownDomain = proxy ? settings_.proxyDomain : settings_.domain;
    // A configured domain wins and leaves the user name whole. Without one, "corp\ann" is split
    // into domain corp and user ann; only a proxy whose user name has no such prefix takes the
    // server's domain.
    if (proxy || (side.state.challenge && side.state.challenge->requiresAccountDomain())) {
        QString domainPart;
        QString userPart;
        if (!ownDomain.isEmpty()) {
            credentials.domain = ownDomain;
        } else if (splitDomain(user, &domainPart, &userPart)) {
            credentials.domain = domainPart;
            credentials.username = userPart;
        } else if (proxy) {
            credentials.domain = settings_.domain;
        }
    }
    return credentials;
}

// Answers the current challenge with these credentials and, on success, records them for later: in
// the keychain and the session store if the settings ask for it, then in the side's state. That
// last record is how the next challenge is recognised as one that follows an answer. The caller
// holds cancelledLock_ and restarts the request itself.
bool HQHTTPRequest::applyCredentials(Side sideName,
                                     const std::shared_ptr<const net::TransportCredentials>& credentials) {
    const AuthenticationSide side = authenticationSide(sideName);
    const bool proxy = sideName == Side::Proxy;
    // Counted before the checks, so a failed attempt counts too. resumeAfterChallenge uses the
    // number to end an NTLM exchange.
    ++side.retryCount;
    if (!credentials || !side.state.challenge || !request_)
        return false;
    if (!applyChallengeWithCredentials(*side.state.challenge, *credentials, sideName)) {
        // Credentials that cannot answer this challenge are taken out of the session store, so
        // that they are not offered again.
        side.store.removeCredentials(credentials);
        return false;
    }
    // From here on, noteChallengeAfterCredentials treats a further challenge as a rejection,
    // except for NTLM.
    side.state.challenge->noteApplied();
    if (settings_.useKeychainPersistence && (proxy || url_)) {
        const HQProtectionSpace space =
            proxy ? HQProtectionSpace{settings_.proxyHost, settings_.proxyPort, {}, side.realm, true}
                  : HQProtectionSpace{url_->host().value_or(QString()), url_->port().value_or(0),
                                      url_->scheme().value_or(QString()), side.realm, false};
        credentialStorage()->setDefaultCredential(space, credentials->username, credentials->password);
    }
    if (settings_.useSessionPersistence) {
        // The entry shares the challenge and the credentials with the side's state instead of
        // copying them. A proxy entry is identified by host and port, a server entry by URL and
        // realm.
        auto entry = std::make_shared<HQCredentialEntry>();
        entry->authentication = side.state.challenge;
        entry->credentials = credentials;
        entry->authenticationScheme = side.scheme;
        if (proxy) {
            entry->host = settings_.proxyHost;
            entry->port = settings_.proxyPort;
        } else {
            entry->url = url_;
            entry->authenticationRealm = side.realm;
        }
        side.store.add(entry);
    }
    side.state.credentials = credentials;
    return true;
}

// Tells whether somebody can be asked, and if so posts the question to the main queue. True means
// that the answer comes later, so the caller must return without failing or restarting the
// request. A synchronous request never asks.
bool HQHTTPRequest::willAskDelegateForCredentials(Side side) {
    if (isSynchronous_)
        return false;
    const HQDelegateOperation operation = side == Side::Proxy
                                              ? HQDelegateOperation::ProxyAuthenticationNeededForRequest
                                              : HQDelegateOperation::AuthenticationNeededForRequest;
    // The queue stands in when there is no delegate. It does not step in for a delegate that lacks
    // the operation; then only a block can help.
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    const bool hasBlock = blocks_ && (side == Side::Proxy ? bool(blocks_->proxyAuthenticationNeededBlock)
                                                          : bool(blocks_->authenticationNeededBlock));
    if ((target && target->respondsTo(operation)) || hasBlock) {
        // The captured pointer keeps the request alive until the main queue gets to the task.
        auto me = self();
        fnd::DispatchQueue::main()->async([me, side] { me->askDelegateForCredentials(side); });
        return true;
    }
    return false;
}

// Runs on the main queue. The delegate goes before the block, and just one of them is called. The
// answer comes back through retryUsingSuppliedCredentials or cancelAuthentication.
void HQHTTPRequest::askDelegateForCredentials(Side side) {
    std::unique_lock lock(cancelledLock_);
    std::shared_ptr<HQHTTPRequestDelegate> target = delegate_.lock();
    if (!target)
        target = queue_;
    // Copied under the lock, so the block can still be called if blocks_ changes after the unlock.
    Block block;
    if (blocks_)
        block = side == Side::Proxy ? blocks_->proxyAuthenticationNeededBlock
                                    : blocks_->authenticationNeededBlock;
    // Released before calling out: the delegate may take long or call back into the request, and
    // the request thread must not be held up meanwhile.
    lock.unlock();
    if (side == Side::Proxy && target &&
        target->respondsTo(HQDelegateOperation::ProxyAuthenticationNeededForRequest))
        target->proxyAuthenticationNeededForRequest(self());
    else if (side == Side::Server && target &&
             target->respondsTo(HQDelegateOperation::AuthenticationNeededForRequest))
        target->authenticationNeededForRequest(self());
    else if (block)
        block();
}

// May be called from another thread, such as the main one after the delegate was asked; the work
// itself moves to the request thread.
void HQHTTPRequest::retryUsingSuppliedCredentials() {
    HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ will retry with the supplied credentials", hqDescribe(this));
    auto me = self();
    performOnRequestThread([me] {
        // With a message in place, only the challenge has to be answered again. Without one there
        // is nothing to put credentials into, so the request runs from main(). The flag is read
        // under the lock, which is released before either call.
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
    // Failing on the request thread keeps the cancellation in order with the other steps of the
    // request.
    performOnRequestThread([me] { me->failAuthentication(); });
}

void HQHTTPRequest::failAuthentication() {
    failWithError(sharedError(HQAuthenticationErrorType));
}

void HQHTTPRequest::attemptToApplyCredentialsAndResume() {
    Side side = Side::Server;
    {
        std::lock_guard lock(cancelledLock_);
        if (error_ || cancelled_)
            return;
        // The value 2 stands for a proxy challenge; any other value is handled as the server's.
        if (status_.authenticationNeeded == 2)
            side = Side::Proxy;
    }
    // The lock is released by now, so resumeAfterChallenge tests error_ and cancelled_ again.
    resumeAfterChallenge(side);
}

// Carries one side from a challenge to a restart, a wait or a failure. A valid challenge is
// answered with the credentials in use, then the session's, then those of findCredentials, and at
// last by asking. A rejected one first drops the credentials that failed. cancelledLock_ is held
// throughout, except that a restart releases it.
void HQHTTPRequest::resumeAfterChallenge(Side sideName) {
    std::unique_lock lock(cancelledLock_);
    if (error_ || cancelled_)
        return;
    const AuthenticationSide side = authenticationSide(sideName);
    const bool proxy = sideName == Side::Proxy;
    // Where in these steps a failure happened, as its "location" tells.
    const auto at = [&](QStringView step) {
        return QVariantMap{{u"location"_s, QVariant(QString::fromUtf16(side.location) + step.toString())}};
    };
    const auto applyFailure = [&] {
        return fnd::Error::withDescription(QString::fromUtf16(NetworkRequestErrorDomain),
                                           HQInternalErrorWhileApplyingCredentialsType,
                                           proxy ? u"Failed to apply proxy credentials to request"_s
                                                 : u"Failed to apply credentials to request"_s);
    };
    // Both locks are released before startRequest, so the new attempt does not begin under them.
    // The delegate lock, taken last, goes first; null means that it was not taken.
    const auto resume = [&](std::unique_lock<fnd::RecursiveLock>* delegateLock) {
        if (delegateLock)
            delegateLock->unlock();
        lock.unlock();
        startRequest();
    };

    // A challenge is kept between rounds and read from the response only when there is none. For
    // NTLM this keeps one object for the whole exchange. The header is read before cancelLoad ends
    // the response.
    if (!side.state.challenge) {
        const auto head = readStream_ ? readStream_->responseHeader() : std::nullopt;
        if (head)
            side.state.challenge = HQHTTPAuthentication::createFromResponse(*head, proxy);
        if (!side.state.challenge) {
            HQ_LOG(TVNLOG_INFO,
                   u"[AUTH] Request %@ failed to read %@authentication information from response headers",
                   hqDescribe(this), proxy ? u"proxy "_s : QString());
            cancelLoad();
            failWithError(fnd::Error::withDescription(
                QString::fromUtf16(NetworkRequestErrorDomain), HQInternalErrorWhileApplyingCredentialsType,
                u"Failed to get authentication object from response headers"_s));
            return;
        }
        side.scheme = side.state.challenge->method();
    }
    // Cleared first, so that no realm of an earlier challenge stays behind when the scheme works
    // with an account domain instead.
    side.realm.clear();
    if (!side.state.challenge->requiresAccountDomain())
        side.realm = side.state.challenge->realm();
    const bool ntlm = side.scheme == QStringView(net::kAuthenticationSchemeNTLM);
    if (ntlm && side.retryCount > 0)
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ received %@NTLM challenge (step %i)", hqDescribe(this),
               proxy ? u"proxy "_s : QString(), side.retryCount + 1);
    else
        HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ received %@ %@challenge%@", hqDescribe(this), side.scheme,
               proxy ? u"proxy "_s : QString(),
               side.realm.isEmpty() ? QString() : fnd::format(u" (Realm: %@)", side.realm));

    int streamError = 0;
    if (side.state.challenge->isValid(&streamError)) {
        // The response that carried the challenge is given up before a new attempt starts.
        cancelLoad();
        // For NTLM the first answer raises retryCount from 0 to 1. The next challenge finds 1 and
        // is answered again, which makes it 2; a third finds 2 and ends as an authentication
        // error. Other schemes have no such limit here, since a rejection shows in isValid.
        if (side.state.credentials) {
            // Credentials were applied already: the transport's NTLM legs, or credentials to resend.
            if ((!ntlm || side.retryCount <= 1) && applyCredentials(sideName, side.state.credentials)) {
                resume(nullptr);
            } else if (ntlm && side.retryCount == 2) {
                failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType), at(u"(02)"));
            } else {
                HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ failed to apply credentials", hqDescribe(this));
                if (proxy)
                    failWithError(applyFailure());
                else
                    failWithErrorAndExtraInfo(
                        applyFailure(),
                        {{u"location"_s, u"attemptToApplyCredentialsAndResume (01)"_s},
                         {u"scheme"_s, side.scheme.isEmpty() ? u"noSceme"_s : side.scheme},
                         {u"cookieCount"_s, static_cast<qlonglong>(responseCookies_.size())}});
            }
            return;
        }
        if (side.state.challenge->requiresUserNameAndPassword()) {
            // Finding and applying credentials, or posting the question, happens as one step under
            // this lock. It is taken after cancelledLock_; code that needs both must keep that
            // order, or two threads could block each other.
            std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
            // Tested again after cancelLoad and the wait for the lock, so that a request that has
            // ended is not answered.
            if (error_ || cancelled_)
                return;
            if (settings_.useSessionPersistence) {
                // An entry that cannot be applied is no failure: the search goes on with
                // findCredentials.
                if (auto entry = findSessionCredentials(sideName);
                    entry && applyCredentials(sideName, entry->credentials)) {
                    resume(&delegateLock);
                    return;
                }
            }
            // Once credentials are found, they decide the outcome: if they cannot be applied the
            // request fails, and nobody is asked.
            if (auto found = findCredentials(sideName)) {
                if (applyCredentials(sideName, std::make_shared<const net::TransportCredentials>(*found))) {
                    resume(&delegateLock);
                } else {
                    delegateLock.unlock();
                    if (proxy)
                        failWithError(applyFailure());
                    else
                        failWithErrorAndExtraInfo(
                            applyFailure(), {{u"Location"_s, u"attemptToApplyCredentialsAndResume (02)"_s}});
                }
                return;
            }
            // The dialog is tried only if no delegate or block was asked. Returning here leaves
            // the request waiting for an answer; the locks are released by the return.
            if (willAskDelegateForCredentials(sideName) || showAuthenticationDialog(sideName))
                return;
            delegateLock.unlock();
            failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType), at(u"(03)"));
            return;
        }
        // A scheme that needs no user name and password (a ticket) cannot be answered here: end the
        // request rather than leave it waiting for ever.
        failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType), at(u"(03)"));
        return;
    }

    // The credentials applied with this challenge were rejected.
    side.state.challenge.reset();
    if (streamError == -1001 || streamError == -1002) {
        std::unique_lock delegateLock(hqState().delegateAuthenticationLock);
        // Removed from the store before the reset, which gives up the pointer needed to name them.
        // With both the challenge and the credentials cleared, a retry reads the challenge anew
        // and looks for credentials instead of resending the old ones.
        side.store.removeCredentials(side.state.credentials);
        side.state.credentials.reset();
        if (error_ || cancelled_)
            return;
        if (settings_.useSessionPersistence) {
            if (auto entry = findSessionCredentials(sideName);
                entry && applyCredentials(sideName, entry->credentials)) {
                resume(&delegateLock);
                return;
            }
        }
        lastActivityTime_.reset();
        // The delegate answers with retryUsingSuppliedCredentials; the challenge is not run again from
        // the same response, which could only repeat the rejected credentials.
        if (willAskDelegateForCredentials(sideName) || showAuthenticationDialog(sideName))
            return;
    }
    HQ_LOG(TVNLOG_INFO, u"[AUTH] Request %@ has no valid credentials to present", hqDescribe(this));
    // This path has not passed the cancelLoad of a valid challenge, so the load is ended here
    // before the failure is reported.
    cancelLoad();
    failWithErrorAndExtraInfo(sharedError(HQAuthenticationErrorType), at(u"(01)"));
}
