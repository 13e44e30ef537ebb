// The user's own S/MIME certificates: per account (named by its e-mail address) an ordered list of
// signing certificates (operation 1) and one of encryption certificates (operation 2), each entry a
// PKCS #12 container with its password, a display name and an id. The first entry of a list is the
// one in use. Lists are stored archived in the secure credential store and cached in memory per
// account; when the management policy names the shared vault as the certificate source, they are
// read from the management layer's shared vault instead.
//
// The cache is read and replaced from several threads (settings on the main thread, the outbox and
// received-message processing on workers); a lock guards it and a list is always replaced whole.
#pragma once

#include "platform/foundation/Error.h"
#include "smime/SMimeErrors.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SMimeCertificate {
public:
    SMimeCertificate(QByteArray certificateData, QString password, QString certificateName,
                     QString certificateId)
        : certificateData(std::move(certificateData))
        , password(std::move(password))
        , certificateName(std::move(certificateName))
        , certificateId(std::move(certificateId)) {}
    explicit SMimeCertificate(QByteArray certificateData)
        : certificateData(std::move(certificateData)) {}

    // The archived form, and back (null when the entry holds no data).
    QVariantMap archived() const;
    static std::shared_ptr<SMimeCertificate> fromArchived(const QVariantMap& archived);

    QByteArray certificateData; // the PKCS #12 container; a recipient's DER certificate
    QString password;           // null for public certificates
    QString certificateName;
    QString certificateId;
};

using SMimeCertificates = std::vector<std::shared_ptr<SMimeCertificate>>;

class SMimeCertsManager {
public:
    static SMimeCertsManager& sharedInstance();

    // Adds a certificate (new UUID as id) and puts it first.
    static void setCertData(const QByteArray& data, unsigned smimeOperation, const QString& accountName,
                            const QString& password, const QString& certificateName);
    static void setSMimeCert(const std::shared_ptr<SMimeCertificate>& certificate,
                             unsigned smimeOperationType, const QString& accountName);
    // Stores a whole list and makes it the cached list (also when the write fails).
    static void saveSMimeCerts(const SMimeCertificates& certificates, unsigned smimeOperationType,
                               const QString& accountName);
    static void deleteCert(const std::shared_ptr<SMimeCertificate>& certificate, unsigned smimeOperation,
                           const QString& accountName);
    // Clears the operation's cache and its stored lists of every account.
    static void deleteAllCertsFromAppVaultforSMimeOperation(unsigned smimeOperation);
    // The list from the cache or the application's store; nullopt for none.
    static std::optional<SMimeCertificates>
    getCertsFromAppVault(unsigned smimeOperation, const QString& accountName, fnd::Error* error);
    // The list from the configured source (application store or shared vault).
    static std::optional<SMimeCertificates> getCertsForSMimeOperation(unsigned smimeOperation,
                                                                      const QString& accountName);
    static std::shared_ptr<SMimeCertificate> getCertForSMimeOperation(unsigned smimeOperation,
                                                                      const QString& accountName);
    static bool certPresentForSigningOperationForAccountEmail(const QString& accountName);
    static bool certPresentForEncryptionOperationForAccountEmail(const QString& accountName);
    static bool certsPresentForSigningAndEncryptionForAccountEmail(const QString& accountName);

    // The stored-list archive (root key "SMIME"), and back.
    static QByteArray archivedDataFromSMimeCerts(const SMimeCertificates& certificates);
    static std::optional<SMimeCertificates> certsFromArchivedData(const QByteArray& data);
    // The archive of raw certificates; empty for none.
    static QByteArray sMimeCertsArchiveFromRawDataArray(const QList<QByteArray>& rawData);

    // 1 when the vault dictionary has the key "Version1", else 0.
    static int getSMimeCertsLayoutVersion(const QVariantMap& vault);

    // Forgets every cached list (the process keeps one instance; tests start afresh with it).
    void clearCache();

private:
    SMimeCertsManager() = default;
    std::optional<SMimeCertificates> cached(unsigned operation, const QString& account) const;
    void setCached(unsigned operation, const QString& account, std::optional<SMimeCertificates> list);

    mutable std::mutex mutex_;
    // Per operation (index 0 signing, 1 encryption), per lower-cased account address.
    std::map<QString, std::optional<SMimeCertificates>> lists_[2];
};
