#include "smime/SMimeCertsManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/PropertyList.h"
#include "smime/SMimeErrors.h"

namespace {

const QString kListRootKey = QStringLiteral("SMIME");
const QString kDataKey = QStringLiteral("CertificateDataKey");
const QString kPasswordKey = QStringLiteral("CertificatePasswordKey");
const QString kNameKey = QStringLiteral("CertificateNameKey");
const QString kIdKey = QStringLiteral("CertificateIdKey");
const QString kVaultDisplayName = QStringLiteral("CertificateNameKey");

bool isKnownOperation(unsigned operation) {
    return operation == SMimeOperationSigning || operation == SMimeOperationEncryption;
}

QString cacheKey(const QString& account) {
    return account.toLower();
}

// Container bytes as the vault delivers them: data, or Base64 text.
QByteArray vaultBytes(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return QByteArray::fromBase64(value.toString().toLatin1());
}

std::shared_ptr<SMimeCertificate> certificateFromVaultEntry(const QVariant& entry, const QString& id = {}) {
    const QVariantMap map = entry.toMap();
    const QByteArray data = vaultBytes(map.value(QStringLiteral("PKCS12Container")));
    if (data.isEmpty())
        return nullptr;
    return std::make_shared<SMimeCertificate>(data, map.value(QStringLiteral("PKCS12Password")).toString(),
                                              kVaultDisplayName, id);
}

} // namespace

QVariantMap SMimeCertificate::archived() const {
    QVariantMap map{{kDataKey, certificateData}};
    if (!password.isNull())
        map.insert(kPasswordKey, password);
    if (!certificateName.isNull())
        map.insert(kNameKey, certificateName);
    if (!certificateId.isNull())
        map.insert(kIdKey, certificateId);
    return map;
}

std::shared_ptr<SMimeCertificate> SMimeCertificate::fromArchived(const QVariantMap& archived) {
    if (!archived.contains(kDataKey))
        return nullptr;
    return std::make_shared<SMimeCertificate>(
        archived.value(kDataKey).toByteArray(),
        archived.contains(kPasswordKey) ? archived.value(kPasswordKey).toString() : QString(),
        archived.contains(kNameKey) ? archived.value(kNameKey).toString() : QString(),
        archived.contains(kIdKey) ? archived.value(kIdKey).toString() : QString());
}

SMimeCertsManager& SMimeCertsManager::sharedInstance() {
    static auto* instance = new SMimeCertsManager();
    return *instance;
}

std::optional<SMimeCertificates> SMimeCertsManager::cached(unsigned operation, const QString& account) const {
    const std::lock_guard lock(mutex_);
    const auto& lists = lists_[operation - 1];
    const auto found = lists.find(cacheKey(account));
    return found == lists.end() ? std::nullopt : found->second;
}

void SMimeCertsManager::setCached(unsigned operation, const QString& account,
                                  std::optional<SMimeCertificates> list) {
    const std::lock_guard lock(mutex_);
    lists_[operation - 1][cacheKey(account)] = std::move(list);
}

void SMimeCertsManager::clearCache() {
    const std::lock_guard lock(mutex_);
    lists_[0].clear();
    lists_[1].clear();
}

void SMimeCertsManager::setCertData(const QByteArray& data, unsigned smimeOperation,
                                    const QString& accountName, const QString& password,
                                    const QString& certificateName) {
    setSMimeCert(std::make_shared<SMimeCertificate>(data, password, certificateName, fnd::createUuidString()),
                 smimeOperation, accountName);
}

void SMimeCertsManager::setSMimeCert(const std::shared_ptr<SMimeCertificate>& certificate,
                                     unsigned smimeOperationType, const QString& accountName) {
    fnd::Error error;
    const auto current = getCertsFromAppVault(smimeOperationType, accountName, &error);
    if (!error.domain().isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Failed to fetch SMIME certificate for  account %@, error=%@", accountName,
                error.description());
    SMimeCertificates list{certificate};
    if (current)
        list.insert(list.end(), current->begin(), current->end());
    saveSMimeCerts(list, smimeOperationType, accountName);
}

void SMimeCertsManager::saveSMimeCerts(const SMimeCertificates& certificates, unsigned smimeOperationType,
                                       const QString& accountName) {
    const QByteArray archive = archivedDataFromSMimeCerts(certificates);
    fnd::Error error;
    if (smimeOperationType == SMimeOperationSigning) {
        SecureCredentialManager::setSMIMESigningCertificateDataForAccountId(accountName, archive, &error);
        sharedInstance().setCached(SMimeOperationSigning, accountName, certificates);
    } else if (smimeOperationType == SMimeOperationEncryption) {
        SecureCredentialManager::setSMIMEEncryptionCertificateDataForAccountId(accountName, archive, &error);
        sharedInstance().setCached(SMimeOperationEncryption, accountName, certificates);
    } else {
        error = SMimeErrors::invalidSMimeOperationError();
    }
    if (!error.domain().isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Failed to save SMime certificate for account %@, error=%@", accountName,
                error.description());
}

void SMimeCertsManager::deleteCert(const std::shared_ptr<SMimeCertificate>& certificate,
                                   unsigned smimeOperation, const QString& accountName) {
    if (!isKnownOperation(smimeOperation)) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid S/MIME operation for deleting certs from persistent storage.");
        return;
    }
    SMimeCertificates list =
        sharedInstance().cached(smimeOperation, accountName).value_or(SMimeCertificates{});
    std::erase(list, certificate);
    saveSMimeCerts(list, smimeOperation, accountName);
}

void SMimeCertsManager::deleteAllCertsFromAppVaultforSMimeOperation(unsigned smimeOperation) {
    if (!isKnownOperation(smimeOperation)) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid S/MIME operation for deleting certs from persistent storage.");
        return;
    }
    {
        auto& manager = sharedInstance();
        const std::lock_guard lock(manager.mutex_);
        manager.lists_[smimeOperation - 1].clear();
    }
    fnd::Error ignored;
    if (smimeOperation == SMimeOperationSigning)
        SecureCredentialManager::removeAllSMIMESigningCertificatesWithError(&ignored);
    else
        SecureCredentialManager::removeAllSMIMEEncryptionCertificatesWithError(&ignored);
}

std::optional<SMimeCertificates> SMimeCertsManager::getCertsFromAppVault(unsigned smimeOperation,
                                                                         const QString& accountName,
                                                                         fnd::Error* error) {
    if (!isKnownOperation(smimeOperation))
        return std::nullopt;
    auto& manager = sharedInstance();
    if (auto list = manager.cached(smimeOperation, accountName); list && !list->empty())
        return list;
    const auto stored =
        smimeOperation == SMimeOperationSigning
            ? SecureCredentialManager::smimeSigningCertificateDataForAccountId(accountName, error)
            : SecureCredentialManager::smimeEncryptionCertificateDataForAccountId(accountName, error);
    auto list = stored ? certsFromArchivedData(*stored) : std::nullopt;
    manager.setCached(smimeOperation, accountName, list);
    return list;
}

std::optional<SMimeCertificates> SMimeCertsManager::getCertsForSMimeOperation(unsigned smimeOperation,
                                                                              const QString& accountName) {
    if (!isKnownOperation(smimeOperation))
        return std::nullopt;
    fnd::Error error;
    std::optional<SMimeCertificates> result;
    if (!ZulManager::sMimeCertificateSource()) {
        result = getCertsFromAppVault(smimeOperation, accountName, &error);
    } else {
        const QVariantMap vault =
            SecureCredentialManager::sMimeCertsFromSharedKeyChainVault(&error).value_or(QVariantMap{});
        if (getSMimeCertsLayoutVersion(vault) == 1) {
            const QVariantMap account =
                vault.value(QStringLiteral("Version1")).toMap().value(accountName).toMap();
            if (smimeOperation == SMimeOperationSigning) {
                const QVariantList entries = account.value(QStringLiteral("SigningCerts")).toList();
                if (!entries.isEmpty()) {
                    if (auto first = certificateFromVaultEntry(entries.first()))
                        result = SMimeCertificates{first};
                }
            } else {
                SMimeCertificates list;
                for (const QVariant& entry : account.value(QStringLiteral("EncryptionCerts")).toList()) {
                    if (auto certificate = certificateFromVaultEntry(entry))
                        list.push_back(certificate);
                }
                if (!list.empty())
                    result = list;
            }
        } else {
            const QVariantMap account = vault.value(accountName).toMap();
            if (smimeOperation == SMimeOperationSigning) {
                if (auto certificate = certificateFromVaultEntry(
                        account.value(QStringLiteral("PKCS12ContainerPasswordDictionaryForSigning"))))
                    result = SMimeCertificates{certificate};
            } else {
                result = getCertsFromAppVault(smimeOperation, accountName, &error);
                auto fromVault = certificateFromVaultEntry(
                    account.value(QStringLiteral("kPKCS12ContainerPasswordDictionaryForEncryption")),
                    fnd::createUuidString());
                if (fromVault) {
                    const bool alreadyFirst = result && !result->empty() &&
                                              result->front()->certificateData == fromVault->certificateData;
                    if (!alreadyFirst) {
                        setSMimeCert(fromVault, SMimeOperationEncryption, accountName);
                        SMimeCertificates list{fromVault};
                        if (result)
                            list.insert(list.end(), result->begin(), result->end());
                        result = list;
                    }
                }
            }
        }
    }
    if (!error.domain().isEmpty())
        TVN_LOG(TVNLOG_ERROR, u"Failed to get  SMime certificate for account %@, error=%@", accountName,
                error.description());
    return result;
}

std::shared_ptr<SMimeCertificate> SMimeCertsManager::getCertForSMimeOperation(unsigned smimeOperation,
                                                                              const QString& accountName) {
    const auto list = getCertsForSMimeOperation(smimeOperation, accountName);
    return list && !list->empty() ? list->front() : nullptr;
}

bool SMimeCertsManager::certPresentForSigningOperationForAccountEmail(const QString& accountName) {
    return getCertForSMimeOperation(SMimeOperationSigning, accountName) != nullptr;
}

bool SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(const QString& accountName) {
    return getCertForSMimeOperation(SMimeOperationEncryption, accountName) != nullptr;
}

bool SMimeCertsManager::certsPresentForSigningAndEncryptionForAccountEmail(const QString& accountName) {
    return certPresentForSigningOperationForAccountEmail(accountName) &&
           certPresentForEncryptionOperationForAccountEmail(accountName);
}

QByteArray SMimeCertsManager::archivedDataFromSMimeCerts(const SMimeCertificates& certificates) {
    QVariantList list;
    for (const auto& certificate : certificates) {
        if (certificate)
            list.append(certificate->archived());
    }
    auto data = fnd::PropertyList::dataFromPropertyList(QVariantMap{{kListRootKey, list}});
    return data ? data.value() : QByteArray();
}

std::optional<SMimeCertificates> SMimeCertsManager::certsFromArchivedData(const QByteArray& data) {
    if (data.isNull())
        return std::nullopt;
    const auto read = fnd::PropertyList::readFromData(data);
    const QVariant root = read ? read.value().toMap().value(kListRootKey) : QVariant();
    if (root.typeId() != QMetaType::QVariantList) {
        TVN_LOG(TVNLOG_ERROR, u"Exception while reading cert data %@",
                read ? QStringLiteral("no certificate list") : read.error().description());
        return std::nullopt;
    }
    SMimeCertificates list;
    for (const QVariant& entry : root.toList()) {
        if (auto certificate = SMimeCertificate::fromArchived(entry.toMap()))
            list.push_back(std::move(certificate));
    }
    return list;
}

QByteArray SMimeCertsManager::sMimeCertsArchiveFromRawDataArray(const QList<QByteArray>& rawData) {
    if (rawData.isEmpty())
        return {};
    SMimeCertificates list;
    for (const QByteArray& data : rawData)
        list.push_back(std::make_shared<SMimeCertificate>(data));
    return archivedDataFromSMimeCerts(list);
}

int SMimeCertsManager::getSMimeCertsLayoutVersion(const QVariantMap& vault) {
    return vault.contains(QStringLiteral("Version1")) ? 1 : 0;
}
