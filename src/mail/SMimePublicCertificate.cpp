#include "mail/SMimePublicCertificate.h"

#include "smime/SMimeCertsManager.h"

std::shared_ptr<SMimePublicCertificate>
SMimePublicCertificate::createWithEmailAddress(const QString& emailAddress,
                                               const QList<QByteArray>& sMimePublicCertDataArray,
                                               const store::ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setEmailAddress(emailAddress);
    const QByteArray archive = SMimeCertsManager::sMimeCertsArchiveFromRawDataArray(sMimePublicCertDataArray);
    if (!archive.isEmpty())
        row->setPublicCertificateData(archive);
    return row;
}

QList<QByteArray> SMimePublicCertificate::publicCertificates() const {
    QList<QByteArray> certificates;
    const QByteArray data = publicCertificateData();
    if (data.isEmpty())
        return certificates;
    if (const auto list = SMimeCertsManager::certsFromArchivedData(data)) {
        for (const auto& certificate : *list)
            certificates.append(certificate->certificateData);
    }
    return certificates;
}

void SMimePublicCertificate::willSave() {
    if (!isDeleted() && !inverseRecipientsPublicCertificates()) {
        if (const auto context = managedObjectContext())
            context->deleteObject(shared_from_this());
    }
    _SMimePublicCertificate::willSave();
}
