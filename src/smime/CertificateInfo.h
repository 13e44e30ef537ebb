// The S/MIME outcome of one received message: its combined crypto state (1 neither, 2 signed,
// 3 encrypted, 4 signed inside an encryption, 5 encrypted inside a signature, 6 triple-wrapped), the
// signer and encryption certificates, the validation error, whether the signer is trusted and when
// the signer's certificates were last validated. It is kept archived on the message.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "smime/CertificateWrapper.h"

#include <QtCore/QByteArray>
#include <memory>
#include <optional>
#include <vector>

using CertificateWrappers = std::vector<std::shared_ptr<CertificateWrapper>>;

class CertificateInfo {
public:
    quint64 crypto = 1;
    CertificateWrappers signingCertificates;
    CertificateWrappers encryptionCertificates;
    std::optional<fnd::Date> lastCertVerifyDate;

    const std::optional<fnd::Error>& error() const { return error_; }
    // Also sets isCertTrusted: true exactly when the new error is none.
    void setError(std::optional<fnd::Error> error);
    bool isCertTrusted() const { return isCertTrusted_; }
    void setIsCertTrusted(bool trusted) { isCertTrusted_ = trusted; }

    bool isSigned() const { return crypto == 2 || crypto == 4 || crypto == 5 || crypto == 6; }
    bool isEncrypted() const { return crypto >= 3 && crypto <= 6; }

    // The archive kept on a message (root key "SMIMECertInfoKey"); decoding applies the error last,
    // so isCertTrusted follows the stored error whatever boolean was stored.
    QByteArray archivedData() const;
    // Null for empty or unreadable data.
    static std::shared_ptr<CertificateInfo> certInfoFromArchivedData(const QByteArray& data);

    // More than one calendar day since the last validation; false when never validated.
    bool needsCertsVerificationNow() const;
    // Whole days between the starts of the two dates' days in the current calendar.
    static qint64 daysBetweenDateAndDate(fnd::Date from, fnd::Date to);

    // The user-visible text for the signer-certificate error.
    QString errorStringForSigningCertError() const;

private:
    std::optional<fnd::Error> error_;
    bool isCertTrusted_ = false;
};
