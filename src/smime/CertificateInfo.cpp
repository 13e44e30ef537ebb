/*
 * Packs the S/MIME outcome of a message into a property list and restores it, decides when the
 * certificates are due for another check, and picks the text for a signer error. Archiving and
 * restoring mirror each other through the shared key constants, and each certificate list is a
 * property list of its own nested as bytes inside the outer one. Restoring is lenient: a damaged
 * certificate or date is left out, and null results when the data is empty or has no root
 * dictionary. The error and the trust flag are tied together in setError().
 */
#include "smime/CertificateInfo.h"

#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"
#include "smime/SMimeErrors.h"

namespace {

// These texts are the stored format. Changing one, odd spelling included, means that part of an
// existing archive is no longer found.
const QString kRootKey = QStringLiteral("SMIMECertInfoKey");
const QString kSigningKey = QStringLiteral("SMIMESigningCertsDataKey");
const QString kSigningArrayKey = QStringLiteral("SMIMESigningCertWrapperArrayKey");
const QString kEncryptionKey = QStringLiteral("SMIMEEncryptionCertsDataKey");
const QString kEncryptionArrayKey = QStringLiteral("SMIMEEncryptionCertWrapperArrayKey");
const QString kLastVerifiedKey = QStringLiteral("SMIMELastVerifierKey");
const QString kTrustedKey = QStringLiteral("SMimeCertTrusterKey");
const QString kCryptoKey = QStringLiteral("SMIMERFC822CryptoInfoKey");
const QString kErrorKey = QStringLiteral("SMIMECertError");

// Null pointers are skipped, so the list can come back shorter than it went in. If writing fails
// the result is empty bytes, which unarchiveCertificates() reads as an empty list.
QByteArray archiveCertificates(const CertificateWrappers& certificates, const QString& key) {
    QVariantList list;
    for (const auto& certificate : certificates) {
        if (certificate)
            list.append(certificate->archived());
    }
    auto data = fnd::PropertyList::dataFromPropertyList(QVariantMap{{key, list}});
    return data ? data.value() : QByteArray();
}

CertificateWrappers unarchiveCertificates(const QByteArray& data, const QString& key) {
    CertificateWrappers certificates;
    if (data.isEmpty())
        return certificates;
    const auto read = fnd::PropertyList::readFromData(data);
    if (!read)
        return certificates;
    // A missing key or a value of another type converts to an empty map or list, and the loop does
    // not run. An entry that yields no certificate is dropped without losing the others.
    for (const QVariant& entry : read.value().toMap().value(key).toList()) {
        if (auto certificate = CertificateWrapper::fromArchived(entry))
            certificates.push_back(std::move(certificate));
    }
    return certificates;
}

QVariantMap archiveError(const fnd::Error& error) {
    QVariantMap userInfo;
    // Only the texts travel: user-info values of other kinds are not kept.
    for (auto it = error.userInfo().begin(); it != error.userInfo().end(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            userInfo.insert(it.key(), it.value());
    }
    return {{QStringLiteral("domain"), error.domain()},
            {QStringLiteral("code"), error.code()},
            {QStringLiteral("userInfo"), userInfo}};
}

} // namespace

void CertificateInfo::setError(std::optional<fnd::Error> error) {
    error_ = std::move(error);
    // Tests the member because the parameter has been moved from. A caller that wants a different
    // flag has to call setIsCertTrusted() after this method, not before it.
    isCertTrusted_ = !error_.has_value();
}

QByteArray CertificateInfo::archivedData() const {
    QVariantMap info{{kSigningKey, archiveCertificates(signingCertificates, kSigningArrayKey)},
                     {kEncryptionKey, archiveCertificates(encryptionCertificates, kEncryptionArrayKey)},
                     {kTrustedKey, isCertTrusted_},
                     {kCryptoKey, static_cast<qint64>(crypto)}};
    // The date and the error have no stored form for "none": the key is simply left out, and
    // restoring checks for its presence.
    if (lastCertVerifyDate)
        info.insert(kLastVerifiedKey, QVariant::fromValue(*lastCertVerifyDate));
    if (error_)
        info.insert(kErrorKey, archiveError(*error_));
    auto data = fnd::PropertyList::dataFromPropertyList(QVariantMap{{kRootKey, info}});
    if (!data) {
        TVN_LOG(TVNLOG_ERROR, u"Cannot archive certificate information: %@", data.error().description());
        return {};
    }
    return data.value();
}

std::shared_ptr<CertificateInfo> CertificateInfo::certInfoFromArchivedData(const QByteArray& data) {
    if (data.isEmpty())
        return nullptr;
    const auto read = fnd::PropertyList::readFromData(data);
    if (!read)
        return nullptr;
    const QVariant root = read.value().toMap().value(kRootKey);
    // Also covers a missing root key, since value() then returns an invalid variant.
    if (root.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap info = root.toMap();
    auto result = std::make_shared<CertificateInfo>();
    result->signingCertificates =
        unarchiveCertificates(info.value(kSigningKey).toByteArray(), kSigningArrayKey);
    result->encryptionCertificates =
        unarchiveCertificates(info.value(kEncryptionKey).toByteArray(), kEncryptionArrayKey);
    // A value that is no date leaves the member unset, and needsCertsVerificationNow() then
    // answers false.
    if (info.contains(kLastVerifiedKey) && info.value(kLastVerifiedKey).canConvert<fnd::Date>())
        result->lastCertVerifyDate = info.value(kLastVerifiedKey).value<fnd::Date>();
    result->isCertTrusted_ = info.value(kTrustedKey).toBool();
    result->crypto = info.value(kCryptoKey).toULongLong();
    std::optional<fnd::Error> error;
    if (info.contains(kErrorKey)) {
        const QVariantMap stored = info.value(kErrorKey).toMap();
        error = fnd::Error(stored.value(QStringLiteral("domain")).toString(),
                           stored.value(QStringLiteral("code")).toLongLong(),
                           stored.value(QStringLiteral("userInfo")).toMap());
    }
    result->setError(std::move(error));
    return result;
}

bool CertificateInfo::needsCertsVerificationNow() const {
    if (!lastCertVerifyDate)
        return false;
    // One day's difference is not enough: a check made at any time yesterday gives 1 and returns
    // false, one made the day before gives 2 and returns true. A stored date in the future gives a
    // negative count and false.
    return daysBetweenDateAndDate(*lastCertVerifyDate, fnd::Date::now()) > 1;
}

qint64 CertificateInfo::daysBetweenDateAndDate(fnd::Date from, fnd::Date to) {
    const fnd::Calendar calendar;
    // Both moments go back to the start of their day, so calendar days are counted and not spans
    // of 24 hours: 23:50 to 00:10 the next morning is 1. A 23-hour day gives about 0.958, which
    // rounds to 1.
    const fnd::Date start = calendar.startOfDay(from);
    const fnd::Date end = calendar.startOfDay(to);
    // Days of 23 or 25 hours (daylight saving) still count as one.
    return qRound64(static_cast<double>(end.msecsSinceEpoch() - start.msecsSinceEpoch()) / 86400000.0);
}

// Starts from the general untrusted text, which also stands when there is no error, and narrows it
// when domain and code both match. The same number differs by domain: 5 leads to the
// unknown-issuer text just for trust evaluation, where the other two domains use 12.
QString CertificateInfo::errorStringForSigningCertError() const {
    QString key = QStringLiteral("The sender has an untrusted certificate");
    if (error_) {
        const QString& domain = error_->domain();
        const qint64 code = error_->code();
        if (domain == kGeneralCertValidationErrorDomain || domain == kOpenSSLCertValidationErrorDomain) {
            if (code == 1 || code == 2)
                key = QStringLiteral("SMimeSenderEmailAddressMismatch");
            else if (code == 3)
                key = QStringLiteral("SMimeCertificateExpired");
            else if (code == 12)
                key = QStringLiteral("SMimeCertIssuerUnknown");
            else if (code == 13)
                key = QStringLiteral("SMimeInvalidCertificatePurpose");
        } else if (domain == kTrustEvaluationCertValidationErrorDomain && code == 5) {
            key = QStringLiteral("SMimeCertIssuerUnknown");
        }
    }
    return fnd::localized(key);
}
