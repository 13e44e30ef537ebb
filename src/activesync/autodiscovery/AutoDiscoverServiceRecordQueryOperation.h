// AutoDiscoverServiceRecordQueryOperation: the DNS query for the SRV records of the autodiscover
// service of a mail domain ("_autodiscover._tcp." plus the domain). It collects the records of the
// answer and offers the best HTTPS one (port 443, highest weight).
//
// The query runs on the DNS service (platform/dns) with its time-out; its callbacks, the records
// gathered and the completion run on the operation's own serial queue. A cancel only marks the
// operation: the query ends by its own path (answer, error or time-out).
#pragma once

#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "platform/dns/DnsService.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

class AutoDiscoverServiceRecord {
public:
    AutoDiscoverServiceRecord(QString target, quint64 port, quint64 weight)
        : target_(std::move(target))
        , port_(port)
        , weight_(weight) {}
    const QString& target() const { return target_; }
    quint64 port() const { return port_; }
    quint64 weight() const { return weight_; }

private:
    QString target_;
    quint64 port_;
    quint64 weight_;
};

enum ServiceRecordQueryCompletionStatus : unsigned {
    ServiceRecordQueryCompletionStatusSuccess = 0,
    ServiceRecordQueryCompletionStatusCancelled = 1,
    ServiceRecordQueryCompletionStatusError = 2,
};

class AutoDiscoverServiceRecordQueryOperation : public NetworkRequestOperation {
public:
    explicit AutoDiscoverServiceRecordQueryOperation(QString hostname);
    ~AutoDiscoverServiceRecordQueryOperation() override;

    void start() override;
    // The platform cancel only.
    void cancel() override;

    // The status names; null for any other value.
    static QString descriptionForStatus(unsigned status);

    const QString& hostname() const { return hostname_; }
    unsigned completionStatus() const { return completionStatus_; }
    const std::optional<fnd::Error>& error() const { return error_; }
    const std::vector<std::shared_ptr<AutoDiscoverServiceRecord>>& results() const { return results_; }
    // Among the results on port 443, one of the highest weight; null when there is none.
    std::shared_ptr<AutoDiscoverServiceRecord> highestWeightHttpsEndpoint() const;

    // Thin wrappers of the platform calls; they return its error number.
    static dns::ServiceErrorType
    issueDnsServiceRecordQueryWithHostName(const QString& hostname, dns::RecordQuery::Callback callback,
                                           std::unique_ptr<dns::RecordQuery>* reference);
    static dns::ServiceErrorType setDispatchQueueForService(dns::RecordQuery& service,
                                                            const fnd::DispatchQueuePtr& queue);

protected:
    // Releases the DNS service first.
    void coreCompleteOperation() override;

private:
    void startDnsServiceRecordQuery();
    void dnsQueryCallback(const dns::RecordReply& reply);
    void disconnectFromDnsService();
    const fnd::DispatchQueuePtr& dnsDispatchQueue();

    void completeOperationWithSuccess();
    void completeOperationWithDnsServiceErrorCode(dns::ServiceErrorType code);
    void completeOperationWithError(const fnd::Error& error);
    void completeOperationWithCancelledStatus();

    const QString hostname_;
    std::unique_ptr<dns::RecordQuery> serviceReference_;
    fnd::DispatchQueuePtr dnsDispatchQueue_;
    unsigned completionStatus_ = ServiceRecordQueryCompletionStatusError;
    std::optional<fnd::Error> error_;
    std::vector<std::shared_ptr<AutoDiscoverServiceRecord>> results_;
    std::vector<std::shared_ptr<AutoDiscoverServiceRecord>> resultsAccumulator_;
};
