// EASTestManager: runs one diagnostics test of one server address or e-mail address at a time.
//
// A test creates the account set-up controller (AutoDiscoverProvisionController), observes its
// provisionStatus and maps each value to a stage of the test's EASTestResult or to an action: a
// retry with basic credentials after a failed client certificate, a new attempt at the address of a
// 451 redirect, the completion, the management failure (the failure block), the primary-address
// chooser. Without push registration a good server passes at stage 19 after FolderSync; with it the
// test goes on into push registration and the test mail (installed by the push area).
//
// The manager also presents the client identity of a test (the User-Agent, device model and type,
// OS, language and device id; automatic or chosen from the stored device and version lists) and
// receives the autodiscovery hooks.
//
// One manager lives for the whole run of the application. Everything runs on the main thread: the
// set-up publishes its statuses there, the tool's checks write theirs there, and hooks called on
// other threads move there first. A test ends exactly once, through the completion block (passed
// or failed) or the failure block (a management-policy check failed), on the main thread.
#pragma once

#include "activesync/engine/ActiveSyncEngine.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/EASTestResult.h"
#include "platform/foundation/ObserverToken.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>

class DeviceProperties;

class EASTestManager : public ActiveSyncEASTestDelegate,
                       public AutoDiscoveryEASTestDelegate,
                       public AutoDiscoveryResultEASTestDelegate,
                       public std::enable_shared_from_this<EASTestManager> {
public:
    using ResultBlock = std::function<void(const EASTestResultPtr&)>;
    // Shows the addresses to choose from; `choose` is called once with the chosen one.
    using ChooserPresenter =
        std::function<void(const QStringList& addresses, std::function<void(const QString& chosen)> choose)>;

    // Reads the stored lists and credentials (the password is never stored).
    static std::shared_ptr<EASTestManager> create();

    // ---- A test ----
    // Starts a test of `input` (a server address, or an e-mail address when it holds "@").
    // `useCredentials` is NO when the device authenticates with a client certificate.
    void testServer(const QString& input, ResultBlock onCompletion, ResultBlock onZulFailure,
                    bool useCredentials);
    void repeatAuthWithBasicCredentials();
    void didCompleteProvisioning();
    void allTestsCompletedSuccessfully();
    // Ends the test through the completion block with the result as it stands (the push area's
    // hooks after a failed push step); nothing once the test has ended.
    void endTestAfterPushStep() { endTest(false); }
    bool isTestEnded() const { return testEnded_; }
    // The test mail and the probe sync (push registration on only).
    void sendTestEmail();
    static QString generateRandomTokenFromCurrentTime();
    static QString generateRandomSubject();
    QString htmlBodyForTestMail() const;
    // The body naming `server` (escaped: the typed text is never markup).
    static QString htmlBodyForServer(const QString& server);

    // Writes the server's policy document to "TvnLog_Server<row>_Policies.txt" in the logs folder
    // (named by the row, never by the typed text), with the policy log's protection. NO when it
    // could not be written (logged).
    static bool persistPolicyDocument(const std::shared_ptr<PolicyEASProvisionDoc>& document, int rowNumber);
    // The result takes the user name of the FolderSync.
    void folderSyncPerformedWithUsername(const QString& username);

    // ---- Credentials and options ----
    const QString& username() const { return username_; }
    void setUsername(const QString& value) { username_ = value; }
    const QString& domain() const { return domain_; }
    void setDomain(const QString& value) { domain_ = value; }
    const QString& password() const { return password_; }
    void setPassword(const QString& value) { password_ = value; }
    bool acceptAllCertificates() const { return acceptAllCertificates_; }
    void setAcceptAllCertificates(bool value) { acceptAllCertificates_ = value; }
    const QStringList& servers() const { return servers_; }
    // Kept in memory only; an empty list is ignored.
    void setServers(const QStringList& list);
    // The warning bits of the current test; the result record gets them when the test ends. A test
    // that used HTTPS with acceptAllCertificates on ends with EASTestWarningCertificateNotChecked.
    quint64 appWarnings() const { return appWarnings_; }
    void setAppWarnings(quint64 value) { appWarnings_ = value; }
    const EASTestResultPtr& testResult() const { return testResult_; }
    const AutoDiscoverProvisionControllerPtr& provisionController() const { return provisionController_; }
    const QString& serverUnderTest() const { return serverUnderTest_; }
    const QString& currentRandomTestMailSubjectLine() const { return currentRandomTestMailSubjectLine_; }

    // How the chooser of primary addresses is shown (the screens install it). Without one the test
    // ends failed at status 67.
    void setChooserPresenter(ChooserPresenter presenter) { chooserPresenter_ = std::move(presenter); }
    // Asked before autodiscovery or a 451 redirect sends anything outside the domain; without one
    // such hosts are refused.
    void setHostConfirmation(AutoDiscoverProvisionController::HostConfirmation confirmation) {
        hostConfirmation_ = std::move(confirmation);
    }
    // Seconds the set-up waits for the feature-flag refresh (the set-up's default when negative).
    void setFeatureFlagRefreshTimeout(double seconds) { featureFlagRefreshTimeout_ = seconds; }
    // Seconds of each wait of the test mail (5).
    static void setTestMailWaitSeconds(double seconds);

    // ---- Client identity ----
    qint64 clientSelectionMode() const { return clientSelectionMode_; }
    void setClientSelectionMode(qint64 value) { clientSelectionMode_ = value; }
    quint64 clientPlatformType() const { return clientPlatformType_; }
    void setClientPlatformType(quint64 value) { clientPlatformType_ = value; }
    quint64 mailServerType() const { return mailServerType_; }
    void setMailServerType(quint64 value) { mailServerType_ = value; }
    const QStringList& iOSDeviceList() const { return iOSDeviceList_; }
    const QStringList& iOSVersionsList() const { return iOSVersionsList_; }
    const QStringList& androidDeviceList() const { return androidDeviceList_; }
    const QStringList& androidVersionsList() const { return androidVersionsList_; }
    // Each replaces the list and stores it at once; a null (absent) list changes nothing.
    void setIOSDeviceList(const std::optional<QStringList>& list);
    void setIOSVersionsList(const std::optional<QStringList>& list);
    void setAndroidDeviceList(const std::optional<QStringList>& list);
    void setAndroidVersionsList(const std::optional<QStringList>& list);
    qint64 currentiOSDeviceIndex() const { return currentiOSDeviceIndex_; }
    void setCurrentiOSDeviceIndex(qint64 value) { currentiOSDeviceIndex_ = value; }
    qint64 currentiOSVersionIndex() const { return currentiOSVersionIndex_; }
    void setCurrentiOSVersionIndex(qint64 value) { currentiOSVersionIndex_ = value; }
    qint64 currentAndroidDeviceIndex() const { return currentAndroidDeviceIndex_; }
    void setCurrentAndroidDeviceIndex(qint64 value) { currentAndroidDeviceIndex_ = value; }
    qint64 currentAndroidVersionIndex() const { return currentAndroidVersionIndex_; }
    void setCurrentAndroidVersionIndex(qint64 value) { currentAndroidVersionIndex_ = value; }
    const QString& computedUserAgent() const { return computedUserAgent_; }
    void setComputedUserAgent(const QString& value) { computedUserAgent_ = value; }
    const QString& explicitUserAgent() const { return explicitUserAgent_; }
    void setExplicitUserAgent(const QString& value) { explicitUserAgent_ = value; }

    // The identity of the current choice. Mode 0 (or a mode or platform other than 0 and 1): the
    // device itself; mode 1: the chosen iOS or Android device and version (an index outside its
    // list gives an empty value).
    QString userString() const;
    QString automaticUserString() const;
    QString iOSUserString() const;
    QString androidUserString() const;
    QString systemVersion() const;
    QString userAgentString() const;
    QString automaticUserAgent() const;
    QString iOSUserAgent() const;
    QString androidUserAgent() const;
    std::shared_ptr<DeviceProperties> deviceProperties() const;
    // The engine's question once it knows the server type: a default agent is recomputed (and the
    // server type kept), any other agent passes unchanged.
    QString userAgentForServerType(quint64 serverType) override;

    // ---- Autodiscovery hooks ----
    void autodiscoveryStepWithProbedUrls(const std::vector<fnd::Url>& probedUrls,
                                         const QString& stepDescription) override;
    void informAutodiscoveryActiveSyncEndPoint(const fnd::Url& endpoint) override;
    void informAutodiscoveryError(const fnd::Error& error) override;
    void enableDelegateForAutoDiscoveryManager(AutoDiscoveryManager* manager) override;
    void resetAutoDiscoveryManagerEASTestDelegateForManager(AutoDiscoveryManager* manager) override;

    struct Private {};
    explicit EASTestManager(Private);

private:
    bool isCurrentIdentityCustom() const;
    void startAttempt(const QString& address);
    void provisionStatusChanged(const AutoDiscoverProvisionController* controller, quint64 status);
    void endTest(bool viaFailureBlock);
    // Whether the test got as far as a server over HTTPS: autodiscovery (always HTTPS first) or the
    // ActiveSync commands of an https address.
    bool contactedServerOverHttps() const;
    void presentEmailDisambiguation();
    void sendTestEmailAndSetRandomSubjectLineProperty();
    void sendProbeFolderSync();
    void finishProbeFolderSync(const QStringList& folderIds, bool synced);

    QString username_;
    QString domain_;
    QString password_;
    bool acceptAllCertificates_ = false;
    QStringList servers_;
    quint64 appWarnings_ = 0;
    EASTestResultPtr testResult_;
    AutoDiscoverProvisionControllerPtr provisionController_;
    fnd::ObserverToken statusObservation_;
    QString serverUnderTest_;
    ResultBlock testCompletionBlock_;
    ResultBlock testFailureBlock_;
    bool useCredentials_ = true;
    bool testEnded_ = true;
    bool redirectFollowed_ = false;
    QString currentRandomTestMailSubjectLine_;
    ChooserPresenter chooserPresenter_;
    AutoDiscoverProvisionController::HostConfirmation hostConfirmation_;
    double featureFlagRefreshTimeout_ = -1;

    qint64 clientSelectionMode_ = 0;
    quint64 clientPlatformType_ = 0;
    quint64 mailServerType_ = 0;
    QStringList iOSDeviceList_;
    QStringList iOSVersionsList_;
    QStringList androidDeviceList_;
    QStringList androidVersionsList_;
    qint64 currentiOSDeviceIndex_ = 0;
    qint64 currentiOSVersionIndex_ = 0;
    qint64 currentAndroidDeviceIndex_ = 0;
    qint64 currentAndroidVersionIndex_ = 0;
    QString computedUserAgent_;
    QString explicitUserAgent_;
};

using EASTestManagerPtr = std::shared_ptr<EASTestManager>;
