// AutoDiscoveryManager: finds the ActiveSync endpoint URL of a mailbox from its e-mail address.
//
// One run walks a fixed sequence of steps, one operation at a time on the manager's own queue:
//   1. an autodiscover query of the primary URL, https://autodiscover.<domain>/autodiscover/autodiscover.xml;
//   2. the same query of the secondary URL, https://<domain>/autodiscover/autodiscover.xml;
//   3. the plain-HTTP 302 probe of http://autodiscover.<domain>/autodiscover/autodiscover.xml;
//   4. the DNS SRV query of _autodiscover._tcp.<domain>, whose best HTTPS target is then queried.
// Server redirects, e-mail redirects and the URLs found by steps 3 and 4 feed new queries, under a
// limit of 10 queried URLs and a check for circular redirects. The run ends with exactly one call of
// the success block (the endpoint URL, always https) or the failure block (an error), both on the
// main queue; the manager must be alive then (the blocks hold it weakly).
//
// Credentials (Basic, from the user name and domain, else the address) go only to https URLs. A
// query to a host that is neither the address's domain nor under it (a redirect, the 302 probe or
// an SRV record may name one) is sent only after the host confirmation allowed that host; without
// a confirmation, or when it refuses, the run ends with AutoDiscoveryErrorHostNotConfirmed.
//
// Every step is reported as HTML text to the optional diagnostics delegate.
#pragma once

#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "activesync/setup/DiagnosticsServices.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Url.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AutoDiscoverQueryOperation;
class AutoDiscoverRedirectQueryOperation;
class AutoDiscoverServiceRecordQueryOperation;

enum AutoDiscoveryState : unsigned {
    AutoDiscoveryStateNotStarted = 0,
    AutoDiscoveryStatePrimaryUrl = 1,
    AutoDiscoveryStateSecondaryUrl = 2,
    AutoDiscoveryStateRedirectProbe = 3,
    AutoDiscoveryStateServiceRecordQuery = 4,
};

class AutoDiscoveryManager : public std::enable_shared_from_this<AutoDiscoveryManager> {
public:
    using SuccessBlock = std::function<void(const fnd::Url& endpoint)>;
    using FailureBlock = std::function<void(const fnd::Error& error)>;
    using HostConfirmation =
        std::function<void(const QString& host, std::function<void(bool allowed)> decision)>;

    // At most this many URLs are queried in one run.
    static constexpr int kMaximumProbedUrls = 10;

    // Empty user name, domain and password: no credentials.
    static std::shared_ptr<AutoDiscoveryManager> create(const QString& emailAddress, const QString& username,
                                                        const QString& domain, const QString& password,
                                                        bool validateSslCertificates,
                                                        SuccessBlock successBlock, FailureBlock failureBlock);
    ~AutoDiscoveryManager();

    // Begins the run; once per manager.
    void startAutoDiscovery();
    // Cancels the step in flight (the run then ends with AutoDiscoveryErrorCancelled); nothing
    // between two steps.
    void cancel();

    std::shared_ptr<AutoDiscoveryEASTestDelegate> autoDiscoveryEASTestDelegate() const;
    void setAutoDiscoveryEASTestDelegate(std::weak_ptr<AutoDiscoveryEASTestDelegate> delegate);
    void setHostConfirmation(HostConfirmation confirmation);

    const QString& emailAddress() const { return emailAddress_; }
    bool validateSslCertificates() const { return validateSslCertificates_; }
    unsigned autoDiscoveryState() const;
    std::vector<fnd::Url> probedUrls() const;
    // The Basic user name: the user name with its domain, or none without a user name.
    std::optional<QString> authHeaderUsername();
    // The User-Agent of the requests (the Exchange form), recorded in the support bundle once.
    QString userAgent();

    // AutoDiscoveryManager(Errors).
    static fnd::Error errorForCircularRedirectToUrl(const std::optional<fnd::Url>& url);
    static fnd::Error errorForUnableToBuildUrlForEmailAddress(const std::optional<QString>& emailAddress);
    static fnd::Error authenticationError();
    static fnd::Error cancelledError();
    static fnd::Error tooManyRedirectsError();
    static fnd::Error nonHttpsServerReturnedError();
    static fnd::Error hostNotConfirmedError(const QString& host);

    struct Private {};
    AutoDiscoveryManager(Private, QString emailAddress, QString username, QString domain, QString password,
                         bool validateSslCertificates, SuccessBlock successBlock, FailureBlock failureBlock);

private:
    // AutoDiscoveryManager(ActiveSyncEndpointQuery)
    void beginProbingUrlForEmailAddress(const QString& emailAddress);
    void beginProbeOfActiveSyncEndpointWithURL(const fnd::Url& url, const QString& emailAddress);
    void queueQueryOfActiveSyncEndpointWithURL(const fnd::Url& url, const QString& emailAddress);
    void didCompleteQueryOfActiveSyncEndpointWithOperation(
        const std::shared_ptr<AutoDiscoverQueryOperation>& operation);
    void processActiveSyncEndpointQueryFailureWithOperation(
        const std::shared_ptr<AutoDiscoverQueryOperation>& operation);
    // AutoDiscoveryManager(RedirectQuery)
    void beginProbingFor302ForUrlCorrespondingToEmailAddress(const QString& emailAddress);
    void
    didComplete302ProbeWithOperation(const std::shared_ptr<AutoDiscoverRedirectQueryOperation>& operation,
                                     const QString& emailAddress);
    // AutoDiscoveryManager(ServiceRecordQuery)
    void beginProbingForServiceRecordForEmailAddress(const QString& emailAddress);
    void didCompleteDnsQueryWithOperation(
        const std::shared_ptr<AutoDiscoverServiceRecordQueryOperation>& operation);

    void invokeSuccessCallbackWithActiveSyncEndpointURL(const fnd::Url& url);
    void invokeFailureCallbackWithError(const fnd::Error& error);

    // Reports a step to the delegate: plain, or wrapped as a success or error step.
    enum class StepKind { Plain, Success, Error };
    void reportStep(StepKind kind, const QString& description);
    // Queues `operation` as the one in flight; `completion` runs with it (and the manager) when it
    // has finished.
    void runOperation(
        const std::shared_ptr<fnd::Operation>& operation,
        std::function<void(AutoDiscoveryManager&, const std::shared_ptr<fnd::Operation>&)> completion);
    fnd::OperationQueue& operationQueue();
    // Whether a query of `host` needs the caller's confirmation first.
    bool needsHostConfirmation(const QString& host);
    void setState(unsigned state);

    const QString emailAddress_;
    const QString username_;
    const QString domain_;
    const QString password_;
    const bool validateSslCertificates_;
    const SuccessBlock successBlock_;
    const FailureBlock failureBlock_;
    // The domain of emailAddress_: hosts under it need no confirmation, unless it is a public suffix.
    const QString addressDomain_;

    mutable std::mutex mutex_;
    unsigned autoDiscoveryState_ = AutoDiscoveryStateNotStarted;
    std::shared_ptr<fnd::Operation> currentOperation_;
    std::unique_ptr<fnd::OperationQueue> operationQueue_;
    std::vector<fnd::Url> probedUrls_;
    std::weak_ptr<AutoDiscoveryEASTestDelegate> autoDiscoveryEASTestDelegate_;
    HostConfirmation hostConfirmation_;
    QSet<QString> confirmedHosts_;
    // Set while the query of the SRV record's URL (or of a server redirect from it) runs: its
    // failure ends the run with its own error.
    bool probingServiceRecordUrl_ = false;
    bool finished_ = false;
    std::optional<QString> authHeaderUsername_;
    QString userAgent_;
};
