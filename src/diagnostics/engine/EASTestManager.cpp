/*
 * Runs a server test and gathers its outcome in a shared result object. testServer prepares the
 * result, and startAttempt builds a set-up controller whose status numbers come back on the main
 * thread to provisionStatusChanged; that method moves the stage on, retries, follows a redirect,
 * starts the test mail or ends the test. These steps share the result, the warning bits and the
 * current controller, and endTest hands the result to one of the two blocks given at the start.
 * Callbacks hold the manager weakly, so a shared pointer must own it.
 */
#include "diagnostics/engine/EASTestManager.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/autodiscovery/AutoDiscoveryManager.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/DeviceProperties.h"
#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/ConfigChecker.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/engine/PushRegistrationSwitch.h"
#include "diagnostics/engine/ServerAddressValidator.h"
#include "diagnostics/engine/TestMailServices.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "ews_activesync_shared/UserAgent.h"
#include "logging/FileManagerLogging.h"
#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "management/credentials/SecureCredentialManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "store/ActiveSyncPolicies.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QTextDocumentFragment>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// One wait for the whole process, 5 seconds unless changed. It is atomic because
// sendProbeFolderSync reads it on a worker thread while setTestMailWaitSeconds may store a new
// value from another.
std::atomic<double>& testMailWait() {
    static std::atomic<double> seconds{5.0};
    return seconds;
}

// An index outside the list gives an empty string instead of an out-of-range access: with three
// entries, 2 gives the last one, while 3 and -1 give nothing.
QString listEntry(const QStringList& list, qint64 index) {
    return index >= 0 && index < list.size() ? list.at(int(index)) : QString();
}

QString shortVersion() {
    return fnd::Bundle::mainBundle().shortVersion();
}

} // namespace

EASTestManager::EASTestManager(Private) {}

// Built through make_shared because the callbacks rely on weak_from_this, which needs a shared
// owner. The stored lists go straight into the fields and not through the setters, which would
// write the device and version lists back to storage; a list that was not stored becomes empty.
std::shared_ptr<EASTestManager> EASTestManager::create() {
    auto manager = std::make_shared<EASTestManager>(Private{});
    manager->servers_ = EASTestStorageManager::readServerList().value_or(QStringList());
    manager->iOSDeviceList_ = EASTestStorageManager::readiOSDeviceList().value_or(QStringList());
    manager->iOSVersionsList_ = EASTestStorageManager::readiOSVersionsList().value_or(QStringList());
    manager->androidDeviceList_ = EASTestStorageManager::readAndroidDeviceList().value_or(QStringList());
    manager->androidVersionsList_ = EASTestStorageManager::readAndroidVersionsList().value_or(QStringList());
    if (const auto credentials = EASTestStorageManager::credentials()) {
        manager->username_ = credentials->value(QString::fromUtf16(kEASTestUsername)).toString();
        manager->domain_ = credentials->value(QString::fromUtf16(kEASTestDomain)).toString();
        manager->password_ = credentials->value(QString::fromUtf16(kEASTestPassword)).toString();
    }
    return manager;
}

// An empty list is ignored, so the current servers stay. Unlike the device and version setters
// below, this one does not write to storage.
void EASTestManager::setServers(const QStringList& list) {
    if (!list.isEmpty())
        servers_ = list;
}

// No value leaves the field and the storage alone, but an empty list is a value: it replaces the
// current one and is persisted. The three setters that follow keep the same rule.
void EASTestManager::setIOSDeviceList(const std::optional<QStringList>& list) {
    if (!list)
        return;
    iOSDeviceList_ = *list;
    EASTestStorageManager::persistiOSDeviceList(*list);
}

void EASTestManager::setIOSVersionsList(const std::optional<QStringList>& list) {
    if (!list)
        return;
    iOSVersionsList_ = *list;
    EASTestStorageManager::persistiOSVersionsList(*list);
}

void EASTestManager::setAndroidDeviceList(const std::optional<QStringList>& list) {
    if (!list)
        return;
    androidDeviceList_ = *list;
    EASTestStorageManager::persistAndroidDeviceList(*list);
}

void EASTestManager::setAndroidVersionsList(const std::optional<QStringList>& list) {
    if (!list)
        return;
    androidVersionsList_ = *list;
    EASTestStorageManager::persistAndroidVersionsList(*list);
}

// Affects waits that start after the call; one already scheduled keeps the length it was given.
void EASTestManager::setTestMailWaitSeconds(double seconds) {
    testMailWait().store(seconds);
}

// ---- Client identity ----

bool EASTestManager::isCurrentIdentityCustom() const {
    // Mode 1 alone is not enough: with a platform other than 0 or 1 the identity stays automatic.
    // Callers depend on this, since once it returns true they take any platform that is not 0 as
    // Android.
    return clientSelectionMode_ == 1 && (clientPlatformType_ == 0 || clientPlatformType_ == 1);
}

QString EASTestManager::automaticUserString() const {
    return StringEASTestExt::firstWord(fnd::Device::modelName());
}

QString EASTestManager::iOSUserString() const {
    return StringEASTestExt::firstWord(listEntry(iOSDeviceList_, currentiOSDeviceIndex_));
}

QString EASTestManager::androidUserString() const {
    return StringEASTestExt::firstWord(listEntry(androidDeviceList_, currentAndroidDeviceIndex_));
}

QString EASTestManager::userString() const {
    if (!isCurrentIdentityCustom())
        return automaticUserString();
    return clientPlatformType_ == 0 ? iOSUserString() : androidUserString();
}

QString EASTestManager::systemVersion() const {
    if (!isCurrentIdentityCustom())
        return u"iPhone OS"_s;
    return clientPlatformType_ == 0 ? listEntry(iOSVersionsList_, currentiOSVersionIndex_)
                                    : listEntry(androidVersionsList_, currentAndroidVersionIndex_);
}

QString EASTestManager::automaticUserAgent() const {
    // A server type other than 1 is passed on as 0, so the shared helper sees just these two host
    // types.
    return UserAgent::userAgentForHostType(mailServerType_ == 1 ? 1 : 0);
}

QString EASTestManager::iOSUserAgent() const {
    if (mailServerType_ == 1)
        return u"Apple-iPhone TekuMail %1"_s.arg(shortVersion());
    if (mailServerType_ == 0) {
        return u"TekuMail/%1 %2/%3"_s.arg(shortVersion(), iOSUserString(),
                                          listEntry(iOSVersionsList_, currentiOSVersionIndex_));
    }
    return {};
}

QString EASTestManager::androidUserAgent() const {
    QString version = listEntry(androidVersionsList_, currentAndroidVersionIndex_);
    // "Android " is 8 characters long, so "Android 14" becomes "14"; an entry without that prefix
    // is used as it stands.
    if (version.startsWith(u"Android "_s))
        version = version.mid(8).trimmed();
    return u"TekuMail/%1 (%2; %3)"_s.arg(shortVersion(), androidUserString(), version);
}

QString EASTestManager::userAgentString() const {
    if (!isCurrentIdentityCustom())
        return automaticUserAgent();
    return clientPlatformType_ == 0 ? iOSUserAgent() : androidUserAgent();
}

std::shared_ptr<DeviceProperties> EASTestManager::deviceProperties() const {
    fnd::Error error(QString(), 0);
    // The device id is looked up for the stored user name, so it belongs to the same account that
    // startAttempt passes to the controller.
    const QString deviceId = SecureCredentialManager::activeSyncDeviceIdForUsername(username_, &error);
    return std::make_shared<DeviceProperties>(userString(), userString(), systemVersion(),
                                              fnd::Bundle::preferredLanguages().value(0), deviceId);
}

QString EASTestManager::userAgentForServerType(quint64 serverType) {
    if (userAgentString().compare(computedUserAgent_, Qt::CaseInsensitive) != 0)
        return computedUserAgent_;
    mailServerType_ = serverType == 1 ? 1 : 0;
    if (testResult_)
        testResult_->mailServerType = mailServerType_;
    computedUserAgent_ = userAgentString();
    return computedUserAgent_;
}

// ---- A test ----

void EASTestManager::testServer(const QString& input, ResultBlock onCompletion, ResultBlock onZulFailure,
                                bool useCredentials) {
    // Recognises the second run that repeatAuthWithBasicCredentials starts for the same input.
    // That run keeps the result, the redirect flag and the warning bits; clearing the bits would
    // also clear EASTestWarningClientCertFailed, the mark that stops a further retry.
    const bool basicRetry = useCredentials && EASPolicies::isClientCertAuthentication() && testResult_ &&
                            testResult_->inputEmailOrServerAddress == input;
    if (!basicRetry) {
        appWarnings_ = 0;
        if (!EASPolicies::preferredVPNModeValid())
            appWarnings_ |= EASTestWarningPreferredVpnMode;
        testResult_ = std::make_shared<EASTestResult>(input);
        redirectFollowed_ = false;
    }
    testResult_->username = username_;
    serverUnderTest_ = input;
    testCompletionBlock_ = std::move(onCompletion);
    testFailureBlock_ = std::move(onZulFailure);
    useCredentials_ = useCredentials;
    // Has to be cleared before the attempt starts, because provisionStatusChanged drops a status
    // while this is set and endTest would return without calling a block.
    testEnded_ = false;
    // The set-up connects to the address's ASCII form (international names through IDNA).
    startAttempt(ServerTestAddresses::networkForm(input));
}

void EASTestManager::startAttempt(const QString& address) {
    // The previous attempt's observer is released first, so that a redirect or a retry does not go
    // on listening to the controller it replaces.
    statusObservation_ = fnd::ObserverToken();
    QString ewsHost;
    const QStringList ewsHosts = EASPolicies::pushNotificationEWSHostNames();
    // A host is used when the policy names exactly one; with none or several, ewsHost stays empty.
    if (ewsHosts.size() == 1) {
        ewsHost = URLFormatParser::urlForEWS(ewsHosts.first());
        TVN_LOG(TVNLOG_DETAIL, u"Now using the ews host name %@", ewsHost);
    }
    const QString emailFilter = u"%1"_s.arg(2);
    const QString calendarFilter = u"%1"_s.arg(7);
    AutoDiscoverProvisionControllerPtr controller;
    // An "@" selects the autodiscovery path, and the manager then also becomes the delegate for
    // its results. Other input is treated as a host address. The flag set here is not cleared when
    // a redirect later starts an attempt at a host, so contactedServerOverHttps goes on judging
    // the test as one begun from an email address.
    if (address.contains(u'@')) {
        testResult_->inputIsEmailAddress = true;
        controller = AutoDiscoverProvisionController::createWithEmailAddress(
            address, username_, domain_, useCredentials_, password_, username_, ewsHost, emailFilter,
            calendarFilter, acceptAllCertificates_);
        if (controller)
            controller->setAutoDiscoveryResultEASTestDelegate(weak_from_this());
    } else {
        controller = AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
            address, ewsHost, username_, domain_, password_, username_, useCredentials_, emailFilter,
            calendarFilter, acceptAllCertificates_);
    }
    provisionController_ = controller;
    // Without a controller no status would ever arrive, so the result gets its status here and the
    // test ends at once through the completion block.
    if (!controller) {
        TVN_LOG(TVNLOG_ERROR, u"The set-up could not start for the input of the test.");
        testResult_->provisionStatus = ProvisionStatusFailedInvalidHostName;
        endTest(false);
        return;
    }
    std::weak_ptr<EASTestManager> weak = weak_from_this();
    // The raw pointer serves to tell one attempt from another and is compared, not dereferenced.
    // The observer therefore does not keep its own controller alive.
    const AutoDiscoverProvisionController* observed = controller.get();
    statusObservation_ = controller->addProvisioningStatusObserver([weak, observed](quint64 status) {
        fnd::dispatchMainAsyncSafe([weak, observed, status] {
            if (const auto self = weak.lock())
                self->provisionStatusChanged(observed, status);
        });
    });
    controller->setEasTestDelegate(weak_from_this());
    controller->setDeviceProperties(deviceProperties());
    controller->setUserAgent(userAgentString());
    controller->setConfigChecker(std::make_shared<EASTestConfigChecker>());
    if (hostConfirmation_)
        controller->setHostConfirmation(hostConfirmation_);
    // A negative time-out means that none was set, and the controller keeps its own.
    if (featureFlagRefreshTimeout_ >= 0)
        controller->setFeatureFlagRefreshTimeout(featureFlagRefreshTimeout_);
    // Comes last: the observer, the delegates, the identity and the checker must be in place
    // before the controller starts to work and to report.
    controller->beginConfigValidation();
}

void EASTestManager::provisionStatusChanged(const AutoDiscoverProvisionController* controller,
                                            quint64 status) {
    // Statuses reach the main thread later than they were published. One from a controller that
    // has since been replaced, or one that arrives after the end, must not change the result of
    // the current test.
    if (!provisionController_ || controller != provisionController_.get() || testEnded_)
        return;
    testResult_->provisionStatus = status;
    TVN_LOG(TVNLOG_DETAIL, u"ProvisionStatus = %@",
            AutoDiscoverProvisionController::stringForProvisionStatus(status));
    switch (status) {
    case 1:
        didCompleteProvisioning();
        return;
    case 2:
        testResult_->currentStage = EASTestStageAutodiscovery;
        return;
    case 5:
        testResult_->currentStage = EASTestStageActiveSync16Support;
        return;
    case 6:
        testResult_->currentStage = EASTestStageOptions;
        return;
    case 7:
    case 11:
        testResult_->currentStage = EASTestStageFolderSync;
        return;
    case 8:
        testResult_->currentStage = EASTestStageProvision;
        // The capabilities and the server type are copied at this status, so the result still has
        // them after the controller is replaced.
        testResult_->serverCapabilities = provisionController_->serverCapabilities();
        testResult_->mailServerType = provisionController_->serverTypeAsEnum() == 1 ? 1 : 0;
        return;
    case 9:
        testResult_->policyDoc = provisionController_->provisionPolicies();
        return;
    case 10:
        testResult_->currentStage = EASTestStageSettings;
        return;
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
        // These six statuses map in order onto stages 2 to 7: 38 - 36 = 2 and 43 - 36 = 7.
        // Renumbering either side breaks the mapping.
        testResult_->currentStage = qint64(status) - 36;
        return;
    case 3:
    case 4:
    case 15:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 60:
    case 61:
    case 62:
        // These failures may get a second run with basic credentials; when that does not apply,
        // the called method ends the test.
        repeatAuthWithBasicCredentials();
        return;
    case ProvisionStatusFailedServerNotSpeakingTls: {
        // A plain port answered the handshake: the result names it, never a certificate.
        const auto parser =
            ServerNameParser::initWithServerNameString(provisionController_->activeSyncHostUrlString());
        if (parser)
            testResult_->serverNotSpeakingTls = u"%1:%2"_s.arg(parser->hostname()).arg(parser->port());
        TVN_LOG(TVNLOG_ERROR, u"%@", testResult_->errorDescription());
        endTest(false);
        return;
    }
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 47:
    case 58:
    case 59:
    case ProvisionStatusFailedRedirectNotConfirmed:
        // Failures that end the test without another try. They go to the completion block, and the
        // status stored above tells the receiver what happened.
        endTest(false);
        return;
    case ProvisionStatusFailedStoreUnavailable: {
        // The store, not the server: the result names the file and SQLite's reason.
        const auto stack = StoreStack::sharedInstance();
        testResult_->storePath = stack->storePath();
        if (const auto failure = stack->storeOpenError())
            testResult_->storeFailure = PersistentStoreCoordinatorUtils::storeFailureReason(*failure);
        TVN_LOG(TVNLOG_ERROR, u"%@", testResult_->errorDescription());
        endTest(false);
        return;
    }
    case ProvisionStatusFailedReplyTooLarge:
    case ProvisionStatusFailedTimeLimitExceeded:
        // A reply past its bound: the result names the bound and the command, the log says so.
        testResult_->passedBoundError = provisionController_->boundError();
        TVN_LOG(TVNLOG_ERROR, u"%@", testResult_->errorDescription());
        endTest(false);
        return;
    case 23: {
        // A redirect ends the set-up attempt: follow it once, at the address the server named (the
        // set-up publishes 23 only for an address within the domain or one the user allowed).
        const auto parser = provisionController_->redirectedServerNameParser();
        // The flag limits a test to one redirect, so two servers that name each other cannot keep
        // it running. A second status 23, or one without a usable address, ends the test.
        if (!redirectFollowed_ && parser && !parser->urlString().isEmpty()) {
            redirectFollowed_ = true;
            TVN_LOG(TVNLOG_INFO, u"Following the server's redirect once for the test.");
            const QString target = parser->urlString();
            // Posted to a later turn of the main queue, so that startAttempt does not replace the
            // controller while its status is still being handled. The test may end in between,
            // hence the second look at testEnded_.
            fnd::DispatchQueue::main()->async([weak = weak_from_this(), target] {
                if (const auto self = weak.lock(); self && !self->testEnded_)
                    self->startAttempt(target);
            });
        } else {
            endTest(false);
        }
        return;
    }
    case 44:
    case 45:
    case 46:
    case 48:
    case 49:
    case 50:
        // The one group of statuses that is reported through the failure block instead of the
        // completion block.
        endTest(true);
        return;
    case 65:
        sendTestEmail();
        return;
    case 66:
        // Sets a warning and lets the run continue; the bit reaches the result when endTest copies
        // the warnings.
        appWarnings_ |= EASTestWarningActiveSync16Unknown;
        return;
    case 67:
        EASProgressIndicator::dismissGlobalHud();
        presentEmailDisambiguation();
        return;
    default:
        return;
    }
}

bool EASTestManager::contactedServerOverHttps() const {
    if (!testResult_ || !provisionController_)
        return false;
    // Stages are compared by order, so the enum must keep the order in which a test passes through
    // them. For an email address, reaching autodiscovery is enough; for a host, the test must have
    // come as far as the ActiveSync 16 stage, and the address must use https.
    if (testResult_->inputIsEmailAddress)
        return testResult_->currentStage >= EASTestStageAutodiscovery;
    const auto& parser = provisionController_->activeSyncHostParser();
    return testResult_->currentStage >= EASTestStageActiveSync16Support && parser &&
           parser->scheme() == u"https"_s;
}

// Ends a test once; later calls return at the guard. The argument chooses the block, not the
// outcome: false stands for success as well as for most failures, and the receiver has to read
// testSuccessful and the status in the result.
void EASTestManager::endTest(bool viaFailureBlock) {
    if (testEnded_)
        return;
    testEnded_ = true;
    statusObservation_ = fnd::ObserverToken();
    // Accepting any certificate matters for the result only if an https server was reached, so a
    // test that failed earlier does not get this warning.
    if (acceptAllCertificates_ && contactedServerOverHttps())
        appWarnings_ |= EASTestWarningCertificateNotChecked;
    // A store that opened with damage its quick check found: the run says so beside its outcome.
    const auto stack = StoreStack::sharedInstance();
    if (const QStringList findings = stack->storeIntegrityFindings(); !findings.isEmpty() && testResult_) {
        appWarnings_ |= EASTestWarningStoreDamaged;
        testResult_->storePath = stack->storePath();
        testResult_->storeIntegrityFindings = findings;
    }
    // The warnings are collected in the manager during the run, so they must be copied after the
    // last bit is set and before the block sees the result.
    if (testResult_)
        testResult_->appWarnings = appWarnings_;
    // The result and the block are copied to locals because the block may start the next test, and
    // testServer replaces both members while the block is still running.
    const EASTestResultPtr result = testResult_;
    const ResultBlock block = viaFailureBlock ? testFailureBlock_ : testCompletionBlock_;
    if (block)
        block(result);
}

void EASTestManager::repeatAuthWithBasicCredentials() {
    // The warning bit doubles as the retry guard. With client certificates, a first status 3 sets
    // it and starts the test again; testServer keeps the bit for the same input, so another status
    // 3 in the second run finds it set and goes on to endTest.
    if (EASPolicies::isClientCertAuthentication() && !(appWarnings_ & EASTestWarningClientCertFailed)) {
        appWarnings_ |= EASTestWarningClientCertFailed;
        TVN_LOG(TVNLOG_WARNING,
                u"Failed client cert authentication for server %@, hence using basic authentication and "
                u"rerunning the "
                u"test.",
                serverUnderTest_);
        const QString input = serverUnderTest_;
        // Both blocks are copied because testServer overwrites the members with its arguments; the
        // second run then reports to the same receivers as the first.
        auto completion = testCompletionBlock_;
        auto failure = testFailureBlock_;
        fnd::DispatchQueue::main()->async([weak = weak_from_this(), input, completion, failure] {
            if (const auto self = weak.lock())
                self->testServer(input, completion, failure, true);
        });
        return;
    }
    endTest(false);
}

void EASTestManager::didCompleteProvisioning() {
    UserEmailAddress addresses;
    // The settings reply may be missing or hold no "get" part; the addresses then stay empty and
    // the test still goes on.
    if (const auto information = provisionController_->settingsUserInformation();
        information && information->get) {
        addresses.primarySmtpAddresses = information->get->primarySmtpAddresses();
        addresses.secondarySmtpAddresses = information->get->nonPrimarySmtpAddresses();
    }
    testResult_->emailAddress = addresses;
    if (PushRegistrationSwitch::isPushNotificationEnabled()) {
        // Push registration is the push area's: it reports back through the status of the set-up.
        provisionController_->setProvisionStatus(ProvisionStatusPushRegistrationStarted);
        // The account is made available before push registration starts, and
        // allTestsCompletedSuccessfully clears it again at the end.
        AppSingleton::sharedSingleton().setCurrentExchangeAccount(
            provisionController_->currentExchangeAccount());
        TestMailServices::startPushRegistration(*this);
        return;
    }
    // Without push nothing more is awaited, so the test finishes here as a success.
    testResult_->currentStage = EASTestStageCompletedWithoutPush;
    allTestsCompletedSuccessfully();
}

void EASTestManager::allTestsCompletedSuccessfully() {
    AppSingleton::sharedSingleton().clearCurrentExchange();
    Settings::writeSettingsToLogFile();
    // Must be set before endTest, which hands the result to the caller straight away.
    testResult_->testSuccessful = true;
    endTest(false);
}

void EASTestManager::presentEmailDisambiguation() {
    const QStringList addresses = provisionController_->disambiguationEmailAddresses();
    // Nobody could answer the question without a presenter, and the controller would wait for a
    // choice, so the test is ended.
    if (!chooserPresenter_) {
        TVN_LOG(TVNLOG_ERROR, u"No chooser of primary addresses is installed; the test ends.");
        endTest(false);
        return;
    }
    std::weak_ptr<EASTestManager> weak = weak_from_this();
    AutoDiscoverProvisionControllerPtr controller = provisionController_;
    // Shared by the copies of the callback, so that a presenter which reports twice, possibly from
    // different threads, has only its first choice used.
    auto chosenOnce = std::make_shared<std::atomic<bool>>(false);
    chooserPresenter_(addresses, [weak, controller, chosenOnce](const QString& chosen) {
        if (chosenOnce->exchange(true))
            return;
        fnd::dispatchMainAsyncSafe([weak, controller, chosen] {
            const auto self = weak.lock();
            // An answer may come after a new attempt has begun or the test has ended. The callback
            // holds the controller it was made for and compares it with the current one, so a late
            // choice is dropped.
            if (!self || self->provisionController_ != controller || self->testEnded_)
                return;
            controller->didSelectPrimarySMTPAddress(chosen);
        });
    });
}

bool EASTestManager::persistPolicyDocument(const std::shared_ptr<PolicyEASProvisionDoc>& document,
                                           int rowNumber) {
    const auto stack = StoreStack::sharedInstance();
    const auto context = stack ? stack->managedObjectContext() : nullptr;
    const auto policies = ActiveSyncPolicies::createFromPolicyParser(document, context);
    if (!policies)
        return false;
    // The policy object is created in the store's context just to get its text. The text must be
    // read before the object is deleted, and the deletion keeps a later save of the context from
    // storing it.
    const QString text = policies->description();
    context->deleteObject(policies);
    const auto protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryActiveSyncPolicyLogFile);
    QString path;
    // The row number keeps the servers' files apart: row 3 writes "Server3_Policies.txt". If no
    // protection is configured for this category, the file becomes readable after the first
    // unlock.
    auto file = FileManagerLogging::logFileHandleForAccessMode(
        0, QString(), u"Server%1_Policies.txt"_s.arg(rowNumber),
        protection.value_or(fnd::FileProtection::CompleteUntilFirstUserAuthentication), &path);
    if (!file) {
        TVN_LOG(TVNLOG_ERROR, u"The policy document of server %d could not be written.", rowNumber);
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // A partial write counts as a failure; the file is closed in either case.
    const bool written = file->write(bytes) == bytes.size();
    file->close();
    return written;
}

void EASTestManager::folderSyncPerformedWithUsername(const QString& username) {
    // Replaces the name testServer put there with the one the folder sync used.
    if (testResult_)
        testResult_->username = username;
}

// ---- Autodiscovery hooks ----

void EASTestManager::autodiscoveryStepWithProbedUrls(const std::vector<fnd::Url>& probedUrls,
                                                     const QString& stepDescription) {
    // Turned into strings before the hop to the main thread, where the result is changed, so the
    // closure carries its own copies and not the caller's vector.
    QStringList urls;
    for (const auto& url : probedUrls)
        urls << url.absoluteString();
    fnd::dispatchMainAsyncSafe([weak = weak_from_this(), urls, stepDescription] {
        const auto self = weak.lock();
        if (!self || !self->testResult_)
            return;
        for (const QString& url : urls) {
            // Steps may probe the same address again, so a URL is listed once, at its first
            // appearance. The step descriptions below are not compared and may repeat.
            if (!self->testResult_->autodiscoveryTriedServers.contains(url))
                self->testResult_->autodiscoveryTriedServers << url;
        }
        if (!stepDescription.isEmpty())
            self->testResult_->autoDiscoverSteps << stepDescription;
        EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
            u"Autodiscovery for %1"_s.arg(self->serverUnderTest_),
            QTextDocumentFragment::fromHtml(stepDescription).toPlainText());
    });
}

void EASTestManager::informAutodiscoveryActiveSyncEndPoint(const fnd::Url& endpoint) {
    fnd::dispatchMainAsyncSafe([weak = weak_from_this(), endpoint] {
        const auto self = weak.lock();
        // A blank endpoint is ignored, so it cannot replace an address reported earlier.
        if (self && self->testResult_ && !endpoint.absoluteString().trimmed().isEmpty())
            self->testResult_->autoDiscoveryReturnedUrl = endpoint;
    });
}

void EASTestManager::informAutodiscoveryError(const fnd::Error& error) {
    fnd::dispatchMainAsyncSafe([weak = weak_from_this(), error] {
        // A later error replaces an earlier one, so the result ends up with the last one reported.
        if (const auto self = weak.lock(); self && self->testResult_)
            self->testResult_->autoDiscoveryError = error;
    });
}

void EASTestManager::enableDelegateForAutoDiscoveryManager(AutoDiscoveryManager* manager) {
    if (manager)
        manager->setAutoDiscoveryEASTestDelegate(weak_from_this());
}

void EASTestManager::resetAutoDiscoveryManagerEASTestDelegateForManager(AutoDiscoveryManager* manager) {
    // An empty weak pointer detaches the delegate; autodiscovery steps are then no longer reported
    // here through this manager.
    if (manager)
        manager->setAutoDiscoveryEASTestDelegate(std::weak_ptr<AutoDiscoveryEASTestDelegate>());
}

// ---- Test mail and probe sync ----

QString EASTestManager::generateRandomTokenFromCurrentTime() {
    // The token is the current time in the system's long format and has no random part, so two
    // calls that format to the same text give the same subject.
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat);
}

QString EASTestManager::generateRandomSubject() {
    return u"Test Mail for the \"Vesquor\" App - Sent on "_s + generateRandomTokenFromCurrentTime();
}

QString EASTestManager::htmlBodyForTestMail() const {
    return htmlBodyForServer(serverUnderTest_);
}

QString EASTestManager::htmlBodyForServer(const QString& server) {
    // The server text comes from the input of the test and is escaped, so that characters such as
    // "<" appear in the mail as text and do not become markup.
    return u"This is a test mail for circular validation of Active Sync Server "
           u"<mark><b>%1</b></mark><br/><br/> "
           u"Please do not respond to this mail "_s.arg(server.toHtmlEscaped());
}

void EASTestManager::sendTestEmail() {
    testResult_->currentStage = EASTestStageTestMail;
    sendTestEmailAndSetRandomSubjectLineProperty();
    // The mail needs time to travel before the first look. The probe is scheduled even when
    // sending stopped early, so the run does not stay without an end. The timer runs on a worker
    // queue and returns to the main thread for the probe.
    fnd::DispatchQueue::global()->asyncAfter(testMailWait().load(), [weak = weak_from_this()] {
        fnd::performOnMainThread(
            [weak] {
                if (const auto self = weak.lock())
                    self->sendProbeFolderSync();
            },
            false);
    });
}

void EASTestManager::sendTestEmailAndSetRandomSubjectLineProperty() {
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(serverUnderTest_,
                                                                  u"Sending Test Email..."_s);
    const auto account = provisionController_->currentExchangeAccount();
    const QString address = account ? account->primarySMTPAddress() : QString();
    if (address.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"Not sending test mail. Got emtpy email address from exchange account.");
        return;
    }
    const auto context = account->managedObjectContext();
    // The mail goes to the account's own primary address, which also serves as the display name;
    // that is why the probe can look for it in the same mailbox.
    const auto recipient = MessageEmailAddress::createWithContext(context, address, address);
    if (!recipient) {
        TVN_LOG(TVNLOG_ERROR, u"Not sending test mail. Got empty MessageEmailAddress object.");
        return;
    }
    // Kept in a member because finishProbeFolderSync searches for exactly this subject later.
    currentRandomTestMailSubjectLine_ = generateRandomSubject();
    const auto body = BodyItem::createFromHtml(htmlBodyForTestMail(), context);
    const auto message = MessageItem::createWithManagedContext(
        context, account, body, currentRandomTestMailSubjectLine_, {recipient}, {}, {});
    // The message has to be saved before it is queued; if it cannot be created or stored, nothing
    // is sent.
    if (!message || !context->save().ok()) {
        TVN_LOG(TVNLOG_ERROR, u"Not sending test mail. Error while storing test mail in CoreData.");
        return;
    }
    if (TestMailServices::queueTestMail(message))
        TVN_LOG(TVNLOG_INFO, u"Sent Test Mail with Subject Line - \"%@\"", currentRandomTestMailSubjectLine_);
}

void EASTestManager::sendProbeFolderSync() {
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        serverUnderTest_, u"Checking for receipt of the sent Test Mail"_s);
    provisionController_->setProvisionStatus(ProvisionStatusProbeSyncStarted);
    const auto account = provisionController_->currentExchangeAccount();
    // The ids are copied as plain strings on the main thread, because the account and its folders
    // belong to the main thread's context and must not be used by the worker.
    QStringList folderIds;
    if (account) {
        for (const auto& folder : Folder::allMailFoldersForAccount(account, account->managedObjectContext()))
            folderIds << folder->folderId();
    }
    const QString accountId = account ? account->accountId() : QString();
    // The sync runs on a worker (it waits for the server); the store is read again on the main
    // thread, the queue of the account's context.
    fnd::DispatchQueue::global()->async([weak = weak_from_this(), accountId, folderIds] {
        bool dataReceived = false;
        fnd::Error error(QString(), 0);
        const bool synced =
            !accountId.isEmpty() && ASController::sharedInstance().syncFolderContentForAccountId(
                                        accountId, folderIds, &dataReceived, &error);
        // The sync counts when it returned true, delivered data and left the error without a
        // domain. Without an account id it is not started, and this is false.
        const bool usable = synced && dataReceived && error.domain().isEmpty();
        // A second wait follows the sync. With the default of 5 seconds, at least 10 seconds plus
        // the time of the sync lie between sending the mail and searching for it.
        fnd::DispatchQueue::global()->asyncAfter(testMailWait().load(), [weak, folderIds, usable] {
            fnd::performOnMainThread(
                [weak, folderIds, usable] {
                    if (const auto self = weak.lock())
                        self->finishProbeFolderSync(folderIds, usable);
                },
                false);
        });
    });
}

void EASTestManager::finishProbeFolderSync(const QStringList& folderIds, bool synced) {
    // The account is fetched again from the controller, since the worker passed on just the folder
    // ids and the outcome of the sync.
    const auto account = provisionController_ ? provisionController_->currentExchangeAccount() : nullptr;
    bool found = false;
    if (account && synced) {
        const auto context = account->managedObjectContext();
        // One hit in any of the folders is enough. After an unusable sync the search is skipped
        // and the mail counts as not found.
        for (const QString& folderId : folderIds) {
            if (MessageItem::isMailPresentWithSubjectLine(currentRandomTestMailSubjectLine_, folderId,
                                                          account, context)) {
                found = true;
                break;
            }
        }
    }
    AppSingleton::sharedSingleton().clearTestMailBlockExecutedFlag();
    if (!found) {
        appWarnings_ |= EASTestWarningTestMailNotFound;
        TVN_LOG(TVNLOG_WARNING, u"Mail sent with subject %@ could not be found.",
                currentRandomTestMailSubjectLine_);
    }
    // Reached with or without the mail: one that was not found leaves a warning bit, and the test
    // is still reported as successful.
    allTestsCompletedSuccessfully();
}
