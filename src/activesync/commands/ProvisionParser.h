// The reply of the Provision command: the status, the server's policy with its (temporary or final)
// policy key and policy document, a remote-wipe request and the device information the server echoes.
//
// From protocol 12.0 on the policy document is WBXML inside the reply (PolicyEASProvisionDoc);
// for 2.5 it is XML text, kept as it came (PolicyData::xmlData).
#pragma once

#include "activesync/commands/DeviceInformation.h"
#include "activesync/wbxml/Parser.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

// The EAS policy document. Each policy is nil when the reply does not carry it. Booleans are true
// for every value but 0 (so AllowBluetooth 2 is true).
class PolicyEASProvisionDoc {
public:
    std::optional<bool> devicePasswordEnabled;
    std::optional<bool> alphanumericDevicePasswordRequired;
    std::optional<bool> passwordRecoveryEnabled;
    std::optional<bool> requireStorageCardEncryption;
    std::optional<bool> attachmentsEnabled;
    std::optional<qint64> minDevicePasswordLength;
    std::optional<qint64> maxInactivityTimeDeviceLock;
    std::optional<qint64> maxDevicePasswordFailedAttempts;
    std::optional<qint64> maxAttachmentSize;
    std::optional<bool> allowSimpleDevicePassword;
    std::optional<qint64> devicePasswordExpiration;
    std::optional<qint64> devicePasswordHistory;
    std::optional<bool> allowStorageCard;
    std::optional<bool> allowCamera;
    std::optional<bool> requireDeviceEncryption;
    std::optional<bool> allowUnsignedApplications;
    std::optional<bool> allowUnsignedInstallationPackages;
    std::optional<qint64> minDevicePasswordComplexCharacters;
    std::optional<bool> allowWiFi;
    std::optional<bool> allowTextMessaging;
    std::optional<bool> allowPOPIMAPEmail;
    std::optional<bool> allowBluetooth;
    std::optional<bool> allowIrDA;
    std::optional<bool> requireManualSyncWhenRoaming;
    std::optional<bool> allowDesktopSync;
    std::optional<qint64> maxCalendarAgeFilter;
    std::optional<bool> allowHTMLEmail;
    std::optional<qint64> maxEmailAgeFilter;
    // May be negative (-1: no limit).
    std::optional<qint64> maxEmailBodyTruncationSize;
    std::optional<qint64> maxEmailHTMLBodyTruncationSize;
    std::optional<bool> requireSignedSMIMEMessages;
    std::optional<bool> requireEncryptedSMIMEMessages;
    std::optional<bool> requireSignedSMIMEAlgorithm;
    std::optional<bool> requireEncryptionSMIMEAlgorithm;
    std::optional<bool> allowSMIMEEncryptionAlgorithmNegotiation;
    std::optional<bool> allowSMIMESoftCerts;
    std::optional<bool> allowBrowser;
    std::optional<bool> allowConsumerEmail;
    std::optional<bool> allowRemoteDesktop;
    std::optional<bool> allowInternetSharing;

    // Never nil; in reply order.
    const QStringList& unapprovedInROMApplicationList() const { return unapprovedInROMApplicationList_; }
    const QStringList& approvedApplicationList() const { return approvedApplicationList_; }
    void addApplicationNametoUnapprovedInROMApplicationList(const QString& name);
    void addHashToApprovedApplicationList(const QString& hash);

    // One "name=value\n" line per policy in declared order (0 for nil); the lists are not shown.
    QString description() const;

private:
    QStringList unapprovedInROMApplicationList_;
    QStringList approvedApplicationList_;
};

// The policy document of one policy: XML text (protocol 2.5) or the EAS document.
class PolicyData {
public:
    const QString& xmlData() const { return xmlData_; }
    void setXmlData(const QString& value) { xmlData_ = value; }
    const std::shared_ptr<PolicyEASProvisionDoc>& policyEASProvisionDoc() const {
        return policyEASProvisionDoc_;
    }
    void setPolicyEASProvisionDoc(std::shared_ptr<PolicyEASProvisionDoc> value) {
        policyEASProvisionDoc_ = std::move(value);
    }

private:
    QString xmlData_;
    std::shared_ptr<PolicyEASProvisionDoc> policyEASProvisionDoc_;
};

class Policy {
public:
    Policy() = default;
    Policy(QString policyType, qint64 status, QString policyKey, std::shared_ptr<PolicyData> policyData);

    const QString& policyType() const { return policyType_; }
    void setPolicyType(const QString& value) { policyType_ = value; }
    qint64 status() const { return status_; }
    void setStatus(qint64 value) { status_ = value; }
    const QString& policyKey() const { return policyKey_; }
    void setPolicyKey(const QString& value) { policyKey_ = value; }
    const std::shared_ptr<PolicyData>& data() const { return data_; }
    void setData(std::shared_ptr<PolicyData> value) { data_ = std::move(value); }

private:
    QString policyType_;
    qint64 status_ = 0;
    QString policyKey_;
    std::shared_ptr<PolicyData> data_;
};

class ProvisionParser : public Parser {
public:
    // A reply to read with parse().
    explicit ProvisionParser(QByteArray data);
    // A reply made from values (the engine joins two replies into one this way); not for parse().
    ProvisionParser(std::shared_ptr<DeviceInformation> deviceInformation, qint64 status,
                    std::shared_ptr<Policy> policy, QString remoteWipe);

    // Throws ParserException for a root other than Provision and for malformed input.
    void parse() override;

    // "MS-EAS-Provisioning-WBXML" from protocol 12.0 on, else "MS-WAP-Provisioning-XML".
    static QString getPolicyType(double protocolVersion);

    // Provision/Status; 0 when absent.
    qint64 status() const { return status_; }
    // The last Policy of Policies; nil when none.
    const std::shared_ptr<Policy>& policy() const { return policy_; }
    // Nil without a RemoteWipe element; otherwise its text ("" when empty): the server asks for a wipe.
    const QString& remoteWipe() const { return remoteWipe_; }
    // The DeviceInformation element's Set; nil when none.
    const std::shared_ptr<DeviceInformation>& deviceInfo() const { return deviceInfo_; }

private:
    void readPolicies();
    std::shared_ptr<Policy> readPolicy();
    std::shared_ptr<PolicyData> readData(bool asXml);
    std::shared_ptr<PolicyEASProvisionDoc> readEASProvisionDoc();
    QStringList readStringList(qint64 listTag, qint64 itemTag);
    std::shared_ptr<DeviceInformation> readDeviceInformation();
    void readDeviceInformationSet(DeviceInformation& info);

    qint64 status_ = 0;
    std::shared_ptr<Policy> policy_;
    QString remoteWipe_;
    std::shared_ptr<DeviceInformation> deviceInfo_;
};
