// A recipient's public certificates (entity "SMimePublicCertificate"), as the server's
// ResolveRecipients lookup returned them, kept with an outbox item until the message is sent:
// `publicCertificateData` is a stored certificate list (SMimeCertsManager's archive) of DER
// certificates. One without its outbox item deletes itself when its context saves.
#pragma once

#include "store/_SMimePublicCertificate.h"

#include <QtCore/QList>

class SMimePublicCertificate : public _SMimePublicCertificate {
public:
    using _SMimePublicCertificate::_SMimePublicCertificate;

    // Inserts a row for the address with the certificates (no data for none).
    static std::shared_ptr<SMimePublicCertificate>
    createWithEmailAddress(const QString& emailAddress, const QList<QByteArray>& sMimePublicCertDataArray,
                           const store::ManagedObjectContextPtr& context);
    // The DER certificates stored in the row.
    QList<QByteArray> publicCertificates() const;

    void willSave() override;
};
