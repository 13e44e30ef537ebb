#include "activesync/commands/ProvisionRequest.h"

#include "activesync/commands/ProvisionParser.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"

ProvisionRequest::ProvisionRequest(qint32 provisionAutoResponseStatus, QString folderSyncKey)
    : provisionAutoResponseStatus_(provisionAutoResponseStatus)
    , folderSyncKey_(std::move(folderSyncKey)) {}

ProvisionAcknowledgeRequest::ProvisionAcknowledgeRequest(QString tempPolicyKey, qint32 provisionStatus)
    : tempPolicyKey_(std::move(tempPolicyKey))
    , provisionStatus_(provisionStatus) {}

QByteArray ProvisionAcknowledgeRequest::serializeRequestRemoteWipe(double protocolVersion,
                                                                   bool remoteWipe) const {
    Serializer s;
    s.startTag(astag::ProvisionProvision);
    s.startTag(astag::ProvisionPolicies);
    s.startTag(astag::ProvisionPolicy);
    s.serializeStringWithTag(ProvisionParser::getPolicyType(protocolVersion), astag::ProvisionPolicyType);
    s.serializeStringWithTag(tempPolicyKey_, astag::ProvisionPolicyKey);
    s.serializeIntWithTag(provisionStatus_, astag::ProvisionStatus);
    s.endTag(); // Policy
    s.endTag(); // Policies
    if (remoteWipe) {
        s.startTag(astag::ProvisionRemoteWipe);
        s.serializeStringWithTag(QStringLiteral("1"), astag::ProvisionStatus);
        s.endTag();
    }
    s.endTag(); // Provision
    s.done();
    return s.getDataBuffer();
}
