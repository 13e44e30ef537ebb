// RetrieveTenantIdOperation: asks the listener service for the tenant of the application's bundle
// identifier (the store build's way to the tenant id; the other builds read it from a policy). One
// GET of "/app/"; a 200 reply carries "tenantId". Runs on the push registration manager's queue.
#pragma once

#include "activesync/autodiscovery/NetworkRequestOperation.h"
#include "rest/RestAPIEngine.h"

#include <QtCore/QString>
#include <memory>

enum RetrieveTenantIdCompletionStatus : quint64 {
    RetrieveTenantIdCompletionStatusSuccess = 0,
    RetrieveTenantIdCompletionStatusFailedInvalidParameters = 1,
    RetrieveTenantIdCompletionStatusFailedNetworkError = 2,
    RetrieveTenantIdCompletionStatusFailedCreatingNetworkRequest = 3,
    RetrieveTenantIdCompletionStatusFailedInvalidHttpResponse = 4,
    RetrieveTenantIdCompletionStatusFailedNoTenantIdReturned = 5,
    RetrieveTenantIdCompletionStatusCancelled = 6,
    RetrieveTenantIdCompletionStatusLocalTenantIdFormatInvalid = 7,
};

class RetrieveTenantIdOperation : public NetworkRequestOperation {
public:
    // Either input empty: logged, and the operation completes with 1 when it starts.
    RetrieveTenantIdOperation(const QString& bundleId, const QString& listenerServiceHostName);

    // The query URL (bundle id in lower case), or null when either input is empty or the host does
    // not parse.
    static QString urlForHostName(const QString& hostName, const QString& bundleId);
    // The status's name ("RetrieveTenantIdCompletionStatusSuccess" ...), or null.
    static QString descriptionForStatus(quint64 status);

    void start() override;

    const QString& bundleId() const { return bundleId_; }
    const QString& listenerServiceHostName() const { return listenerServiceHostName_; }
    const QString& retrieveTenantIdURL() const { return retrieveTenantIdURL_; }
    // Read after the operation finished.
    quint64 completionStatus() const { return completionStatus_.load(); }
    QString tenantId() const;

    void completeOperationWithStatus(quint64 status);

private:
    void onReply(const RestAPIEngine::ResponsePtr& response, const HQHTTPRequestPtr& request);

    const QString bundleId_;
    const QString listenerServiceHostName_;
    const QString retrieveTenantIdURL_;
    std::atomic<quint64> completionStatus_{RetrieveTenantIdCompletionStatusSuccess};
    mutable std::mutex tenantLock_;
    QString tenantId_;
    std::shared_ptr<RestAPIEngine> restApiEngine_;
};
