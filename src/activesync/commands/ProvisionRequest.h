// The request side of the Provision command: the status a client acknowledges, and the body of the
// acknowledgement that turns a temporary policy key into the final one.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The policy status to acknowledge and the account's folder sync key.
class ProvisionRequest {
public:
    ProvisionRequest(qint32 provisionAutoResponseStatus, QString folderSyncKey);

    qint32 provisionAutoResponseStatus() const { return provisionAutoResponseStatus_; }
    const QString& folderSyncKey() const { return folderSyncKey_; }

private:
    qint32 provisionAutoResponseStatus_;
    QString folderSyncKey_;
};

class ProvisionAcknowledgeRequest {
public:
    ProvisionAcknowledgeRequest(QString tempPolicyKey, qint32 provisionStatus);

    const QString& tempPolicyKey() const { return tempPolicyKey_; }
    qint32 provisionStatus() const { return provisionStatus_; }

    // Provision/Policies/Policy with the policy type of `protocolVersion` (ProvisionParser::getPolicyType),
    // the temporary key and the status; with `remoteWipe`, also RemoteWipe/Status 1 to confirm a wipe.
    QByteArray serializeRequestRemoteWipe(double protocolVersion, bool remoteWipe) const;

private:
    QString tempPolicyKey_;
    qint32 provisionStatus_;
};
