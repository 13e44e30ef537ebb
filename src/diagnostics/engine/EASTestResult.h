// The result of one diagnostics test of one server or e-mail address (EASTestResult), and the
// tool's vocabulary of failures: a message per set-up status, recommendations per status, and a text
// and recommendations per warning bit. UserEmailAddress holds the user's SMTP addresses as the
// server reported them.
//
// The record is plain data. The test manager fills it on the main thread; the screens and reports
// read it there. Texts that depend on the management policies and on the gateway configuration read
// them when the text is built. Messages and recommendations are HTML fragments of fixed text
// (recommendations may hold <b> and links); values that come from outside are never part of them, but
// for the host and port named in the message of a port that does not speak TLS, and the local store's
// path with SQLite's words about it (plain text, escaped by whoever puts it into markup). The message of a
// reply past its bound names the command and the bound's number, both the tool's own (the command's name, a
// setting). The texts about certificates (the untrusted-certificate message's pointer, the warning that a
// certificate was not checked and its recommendation) come from the string table.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>

class PolicyEASProvisionDoc;
class ServerCapabilities;

struct UserEmailAddress {
    QStringList primarySmtpAddresses;
    QStringList secondarySmtpAddresses;
};

// The stages of a test, in order.
enum EASTestStage : qint64 {
    EASTestStageNone = 0,
    EASTestStageAutodiscovery = 1,
    EASTestStagePreferredVpnMode = 2,
    EASTestStageDomainName = 3,
    EASTestStageGatewayTicketing = 4,
    EASTestStageBackgroundServices = 5,
    EASTestStagePushListener = 6,
    EASTestStagePushEwsHostName = 7,
    EASTestStageActiveSync16Support = 8,
    EASTestStageOptions = 9,
    EASTestStageProvision = 10,
    EASTestStageSettings = 11,
    EASTestStageFolderSync = 12,
    EASTestStagePushTenantId = 13,
    EASTestStageApnsToken = 14,
    EASTestStageListenerRegistration = 15,
    EASTestStageEwsSubscription = 16,
    EASTestStageListenerUpdate = 17,
    EASTestStageTestMail = 18,
    EASTestStageCompletedWithoutPush = 19,
};

// Warning bits.
enum EASTestWarning : quint64 {
    EASTestWarningTestMailNotFound = 1,
    EASTestWarningClientCertFailed = 2,
    EASTestWarningPreferredVpnMode = 4,
    EASTestWarningActiveSync16Unknown = 8,
    // "Accept all certificates" was on while the test used HTTPS: the server's certificate was
    // never checked, whatever it is.
    EASTestWarningCertificateNotChecked = 16,
    // The local store's quick check found damage (storeIntegrityFindings): what could be read was
    // kept and used.
    EASTestWarningStoreDamaged = 32,
};

// The set-up statuses the diagnostics tool adds to the set-up controller's (34 to 66).
enum DiagnosticsProvisionStatus : quint64 {
    ProvisionStatusPushApnsTokenFailed = 34,
    ProvisionStatusPushEwsSubscriptionFailed = 35,
    ProvisionStatusPushInboxFolderInfoFailed = 36,
    ProvisionStatusPushListenerUpdateFailed = 37,
    ProvisionStatusPreferredVpnModeCheckStarted = 38,
    ProvisionStatusDomainNameCheckStarted = 39,
    ProvisionStatusGatewayTicketCheckStarted = 40,
    ProvisionStatusBackgroundServicesCheckStarted = 41,
    ProvisionStatusPushListenerCheckStarted = 42,
    ProvisionStatusPushEwsHostNameCheckStarted = 43,
    ProvisionStatusPreferredVpnModeCheckFailed = 44,
    ProvisionStatusDomainNameCheckFailed = 45,
    ProvisionStatusGatewayTicketCheckFailed = 46,
    ProvisionStatusServerNotInBackgroundServices = 47,
    ProvisionStatusPushTenantIdInvalid = 48,
    ProvisionStatusPushListenerCheckFailed = 49,
    ProvisionStatusPushEwsHostNameCheckFailed = 50,
    ProvisionStatusPushRegistrationStarted = 51,
    ProvisionStatusProbeSyncStarted = 52,
    ProvisionStatusPushRequestingApnsToken = 53,
    ProvisionStatusPushRegisteringWithListener = 54,
    ProvisionStatusPushSubscribingWithEws = 55,
    ProvisionStatusPushReadingInboxFolder = 56,
    ProvisionStatusPushUpdatingListener = 57,
    ProvisionStatusFolderSyncRequestTooLarge = 58,
    ProvisionStatusOptionsFailedNotActiveSync = 59,
    ProvisionStatusOptionsBlockedByWebServer = 60,
    ProvisionStatusOptionsBlockedByNetwork = 61,
    ProvisionStatusRequestTooLarge = 62,
    ProvisionStatusPushApnsTokenTimeout = 63,
    ProvisionStatusPushListenerRegistrationFailed = 64,
    ProvisionStatusPushConfigurationCompleted = 65,
    ProvisionStatusActiveSync16SupportUnknown = 66,
};

class EASTestResult {
public:
    // Warnings start at 0, plus bit 4 when the preferred VPN mode is not valid.
    EASTestResult();
    explicit EASTestResult(const QString& inputEmailOrServerAddress);

    QString inputEmailOrServerAddress;
    bool inputIsEmailAddress = false;
    QString username;
    quint64 provisionStatus = 0;
    qint64 currentStage = EASTestStageNone;
    quint64 mailServerType = 0; // 0 Exchange, 1 Lotus Domino
    bool testSuccessful = false;
    quint64 appWarnings = 0;
    std::optional<fnd::Error> error;
    QVariantMap userInfo;
    std::shared_ptr<PolicyEASProvisionDoc> policyDoc;
    std::shared_ptr<ServerCapabilities> serverCapabilities;
    std::optional<UserEmailAddress> emailAddress;
    QStringList autodiscoveryTriedServers;
    QStringList autoDiscoverSteps;
    std::optional<fnd::Error> autoDiscoveryError;
    std::optional<fnd::Url> autoDiscoveryReturnedUrl;
    quint64 retrieveTenantIdCompletionStatus = 0;
    std::optional<fnd::Error> tenantIdRetrievalError;
    // "host:port" of the server whose port answered the TLS handshake with no TLS (status 68).
    QString serverNotSpeakingTls;
    // The error of the request whose reply passed a bound (status 70 or 71): its user info names the
    // bound, its number and the command.
    std::optional<fnd::Error> passedBoundError;
    // The local store's file (status 72, warning 32), why SQLite could not open it (status 72:
    // "file is not a database"), and what its quick check found (warning 32), all the tool's own
    // texts or SQLite's.
    QString storePath;
    QString storeFailure;
    QStringList storeIntegrityFindings;

    bool isInputEmailAddress() const { return inputIsEmailAddress; }
    bool isTestSuccessful() const { return testSuccessful; }

    // Where the test stopped (each reads the policies now).
    bool isErrorInAutoDiscovery() const;
    bool isErrorInPreferredVPNModeValidation() const;
    bool isErrorInDomainNameValidation() const;
    bool isErrorInRPBConfigValidation() const;
    bool isErrorInBGNServicesValidation() const;
    bool isErrorInPushTenantIdValidation() const;
    bool isErrorInPushListenerValidation() const;
    bool isErrorInPushEWSHostnameValidation() const;
    bool isErrorInActiveSyncConfiguration() const;
    bool isErrorInPushMailConfiguration() const;
    // The ActiveSync validation (OPTIONS to FolderSync) ran to its end: the test passed or went on
    // past FolderSync.
    bool isActiveSyncValidationPassed() const;
    static bool isClientCertAuth();

    // The message of the status; in a push failure followed by "<br /> " and the error's
    // description and the user information. A status without a message of its own gives
    // "Account set-up ended with status N.". Status 72 names the store's file and SQLite's reason.
    QString errorDescription() const;
    QStringList recommendations() const;
    QStringList warnings() const;
    QStringList warningRecommendations() const;

    // Statuses 16 and 17 (an untrusted certificate): the message followed by where a server's own
    // certificate goes to be trusted.
    static std::optional<QString> errorMessageForProvisionStatus(quint64 status);
    static QStringList recommendationForProvisionStatus(quint64 status);
    // Bits 2, 1, 4, 8, 16, 32, in that order; warnings() names the store and its findings for bit 32.
    static QStringList warningsFromWarningsFlag(quint64 bits);
    static QStringList warningRecommendationsForFlag(quint64 bits);
    // <a href="target">text</a>; both are the tool's own fixed texts.
    static QString generateHyperlinkForString(const QString& text, const QString& target);

    // The documentation addresses the recommendations link to.
    static QString pushGuideUrl();
    static QString splitTunnelArticleUrl();
    static QString splitTunnelArticleId();
    static QString documentationSite();
};

using EASTestResultPtr = std::shared_ptr<EASTestResult>;
