// AutoDiscoveryManager: creation, the run's start and end, the step reports, the operation in flight
// and the errors (AutoDiscoveryManager(Errors)).
#include "activesync/autodiscovery/AutoDiscoveryManager.h"

#include "activesync/autodiscovery/URLAutoDiscovery.h"
#include "ews_activesync_shared/HostDomain.h"
#include "ews_activesync_shared/UserAgent.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/Dispatch.h"

using namespace Qt::StringLiterals;

namespace {

fnd::Error autoDiscoveryManagerError(qint64 code, const QString& description, QVariantMap info = {}) {
    if (!description.isEmpty())
        info.insert(QString::fromUtf16(fnd::kLocalizedDescriptionKey), description);
    return fnd::Error(QString::fromUtf16(kAutoDiscoveryErrorDomain), code, std::move(info));
}

} // namespace

std::shared_ptr<AutoDiscoveryManager>
AutoDiscoveryManager::create(const QString& emailAddress, const QString& username, const QString& domain,
                             const QString& password, bool validateSslCertificates, SuccessBlock successBlock,
                             FailureBlock failureBlock) {
    return std::make_shared<AutoDiscoveryManager>(Private{}, emailAddress, username, domain, password,
                                                  validateSslCertificates, std::move(successBlock),
                                                  std::move(failureBlock));
}

AutoDiscoveryManager::AutoDiscoveryManager(Private, QString emailAddress, QString username, QString domain,
                                           QString password, bool validateSslCertificates,
                                           SuccessBlock successBlock, FailureBlock failureBlock)
    : emailAddress_(std::move(emailAddress))
    , username_(std::move(username))
    , domain_(std::move(domain))
    , password_(std::move(password))
    , validateSslCertificates_(validateSslCertificates)
    , successBlock_(std::move(successBlock))
    , failureBlock_(std::move(failureBlock))
    , addressDomain_(URLAutoDiscovery::autoDiscoverHostForEmailAddress(emailAddress_).value_or(QString())) {}

AutoDiscoveryManager::~AutoDiscoveryManager() {
    // Nobody waits for the step in flight any more.
    std::shared_ptr<fnd::Operation> operation;
    {
        std::lock_guard lock(mutex_);
        operation = std::move(currentOperation_);
    }
    if (operation)
        operation->cancel();
}

void AutoDiscoveryManager::startAutoDiscovery() {
    TVN_LOG(TVNLOG_INFO, u"Preparing to issue AutoDiscoverQueryOperation on the primary endpoint URL");
    setState(AutoDiscoveryStatePrimaryUrl);
    reportStep(StepKind::Plain, fnd::format(u"Beginning Autodiscovery on entered Email Address <b>%@</b>",
                                            emailAddress_.toHtmlEscaped()));
    beginProbingUrlForEmailAddress(emailAddress_);
}

void AutoDiscoveryManager::cancel() {
    std::shared_ptr<fnd::Operation> operation;
    {
        std::lock_guard lock(mutex_);
        operation = currentOperation_;
    }
    if (operation)
        operation->cancel();
}

std::shared_ptr<AutoDiscoveryEASTestDelegate> AutoDiscoveryManager::autoDiscoveryEASTestDelegate() const {
    std::lock_guard lock(mutex_);
    return autoDiscoveryEASTestDelegate_.lock();
}

void AutoDiscoveryManager::setAutoDiscoveryEASTestDelegate(
    std::weak_ptr<AutoDiscoveryEASTestDelegate> delegate) {
    std::lock_guard lock(mutex_);
    autoDiscoveryEASTestDelegate_ = std::move(delegate);
}

void AutoDiscoveryManager::setHostConfirmation(HostConfirmation confirmation) {
    std::lock_guard lock(mutex_);
    hostConfirmation_ = std::move(confirmation);
}

unsigned AutoDiscoveryManager::autoDiscoveryState() const {
    std::lock_guard lock(mutex_);
    return autoDiscoveryState_;
}

void AutoDiscoveryManager::setState(unsigned state) {
    std::lock_guard lock(mutex_);
    autoDiscoveryState_ = state;
}

std::vector<fnd::Url> AutoDiscoveryManager::probedUrls() const {
    std::lock_guard lock(mutex_);
    return probedUrls_;
}

std::optional<QString> AutoDiscoveryManager::authHeaderUsername() {
    std::lock_guard lock(mutex_);
    if (!authHeaderUsername_ && !username_.isNull())
        authHeaderUsername_ = URLAutoDiscovery::authHeaderUserNameForUserName(username_, domain_);
    return authHeaderUsername_;
}

QString AutoDiscoveryManager::userAgent() {
    std::lock_guard lock(mutex_);
    if (userAgent_.isEmpty()) {
        userAgent_ = UserAgent::userAgentForMicrosoftExchange();
        TvnLogManager::addStringToSupportBundle(userAgent_, u"UserAgent_AutoDiscoveryManager"_s);
    }
    return userAgent_;
}

fnd::OperationQueue& AutoDiscoveryManager::operationQueue() {
    std::lock_guard lock(mutex_);
    if (!operationQueue_)
        operationQueue_ = std::make_unique<fnd::OperationQueue>(u"com.tovrin.mail.autodiscovery"_s);
    return *operationQueue_;
}

void AutoDiscoveryManager::reportStep(StepKind kind, const QString& description) {
    const auto delegate = autoDiscoveryEASTestDelegate();
    if (!delegate)
        return;
    QString text = description;
    if (kind == StepKind::Success)
        text = AutoDiscoverySteps::successStep(description);
    else if (kind == StepKind::Error)
        text = AutoDiscoverySteps::errorStep(description);
    delegate->autodiscoveryStepWithProbedUrls(probedUrls(), text);
}

void AutoDiscoveryManager::runOperation(
    const std::shared_ptr<fnd::Operation>& operation,
    std::function<void(AutoDiscoveryManager&, const std::shared_ptr<fnd::Operation>&)> completion) {
    const std::weak_ptr<AutoDiscoveryManager> weakSelf = weak_from_this();
    operation->setCompletionBlock([weakSelf, completion] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        std::shared_ptr<fnd::Operation> finished;
        {
            std::lock_guard lock(self->mutex_);
            finished = std::move(self->currentOperation_);
        }
        if (finished)
            completion(*self, finished);
    });
    {
        std::lock_guard lock(mutex_);
        currentOperation_ = operation;
    }
    operationQueue().addOperation(operation);
}

void AutoDiscoveryManager::invokeSuccessCallbackWithActiveSyncEndpointURL(const fnd::Url& url) {
    TVN_LOG(TVNLOG_INFO, u"Invoking the success callback on the AutoDiscoveryManager with endpoint URL=%@",
            url.absoluteString());
    {
        std::lock_guard lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
    }
    const std::weak_ptr<AutoDiscoveryManager> weakSelf = weak_from_this();
    fnd::DispatchQueue::main()->async([weakSelf, url] {
        if (const auto self = weakSelf.lock(); self && self->successBlock_)
            self->successBlock_(url);
    });
}

void AutoDiscoveryManager::invokeFailureCallbackWithError(const fnd::Error& error) {
    logAutoDiscoveryErrorDetails(
        TVNLOG_ERROR, u"AutoDiscoveryManager - invoking failure callback with given error"_s, error);
    {
        std::lock_guard lock(mutex_);
        if (finished_)
            return;
        finished_ = true;
    }
    const std::weak_ptr<AutoDiscoveryManager> weakSelf = weak_from_this();
    fnd::DispatchQueue::main()->async([weakSelf, error] {
        if (const auto self = weakSelf.lock(); self && self->failureBlock_)
            self->failureBlock_(error);
    });
}

bool AutoDiscoveryManager::needsHostConfirmation(const QString& host) {
    // An address at a public suffix ("bob@com") names no domain: every host is asked about.
    if (HostDomain::hasRegistrableDomain(addressDomain_) && HostDomain::isPlainHostName(host) &&
        HostDomain::isHostWithinDomain(host, addressDomain_))
        return false;
    std::lock_guard lock(mutex_);
    return !confirmedHosts_.contains(HostDomain::normalizedHost(host));
}

// ---- AutoDiscoveryManager(Errors) ----

fnd::Error AutoDiscoveryManager::errorForCircularRedirectToUrl(const std::optional<fnd::Url>& url) {
    QVariantMap info;
    if (url)
        info.insert(u"url"_s, url->absoluteString());
    return autoDiscoveryManagerError(AutoDiscoveryErrorCircularRedirect,
                                     u"A circular redirect was detected."_s, info);
}

fnd::Error
AutoDiscoveryManager::errorForUnableToBuildUrlForEmailAddress(const std::optional<QString>& emailAddress) {
    QVariantMap info;
    if (emailAddress)
        info.insert(u"email"_s, *emailAddress);
    return autoDiscoveryManagerError(AutoDiscoveryErrorUnableToBuildUrl,
                                     u"Unable to build a URL for the given email address"_s, info);
}

fnd::Error AutoDiscoveryManager::authenticationError() {
    return autoDiscoveryManagerError(AutoDiscoveryErrorAuthenticationFailed, u"Authentication failed"_s);
}

fnd::Error AutoDiscoveryManager::cancelledError() {
    return autoDiscoveryManagerError(AutoDiscoveryErrorCancelled, u"The operation was cancelled"_s);
}

fnd::Error AutoDiscoveryManager::tooManyRedirectsError() {
    return autoDiscoveryManagerError(
        AutoDiscoveryErrorTooManyRedirects,
        u"Too many redirects were received. There appears to be a configuration error on the server."_s);
}

fnd::Error AutoDiscoveryManager::nonHttpsServerReturnedError() {
    return autoDiscoveryManagerError(AutoDiscoveryErrorNonHttpsEndpoint,
                                     u"An ActiveSync endpoint was returned that is not HTTPS"_s);
}

fnd::Error AutoDiscoveryManager::hostNotConfirmedError(const QString& host) {
    return autoDiscoveryManagerError(
        AutoDiscoveryErrorHostNotConfirmed,
        u"The autodiscover server is outside the domain of the e-mail address and was not confirmed."_s,
        {{u"host"_s, host}});
}
