#include "smime/SMimeEngine.h"

#include "logging/TvnLog.h"
#include "smime/SMIMECertsHandler.h"
#include "smime/SMIMECoder.h"
#include "smime/SMimeErrors.h"

#include <openssl/err.h>

namespace {

fnd::Error unknownCoderType(unsigned coderType, int level) {
    const QString text = QStringLiteral("Unknown S/MIME coder type: %1").arg(coderType);
    TVN_LOG(level, u"%@", text);
    return SMimeErrors::errorWithCode(SMimeErrorGeneral, text);
}

} // namespace

int SMimeEngine::checkForSMIME(const QByteArray& message) {
    ossl::BioPtr bio = ossl::readOnlyBio(message);
    if (!bio || message.isEmpty())
        return SMimeContentNone;
    ossl::CmsPtr cms(SMIME_read_CMS(bio.get(), nullptr));
    ERR_clear_error();
    if (!cms)
        return SMimeContentNone;
    const int nid = OBJ_obj2nid(CMS_get0_type(cms.get()));
    if (nid == NID_pkcs7_enveloped)
        return SMimeContentEnveloped;
    if (nid == NID_pkcs7_signed)
        return SMimeContentSigned;
    TVN_LOG(TVNLOG_WARNING, u"Unknown S/MIME type: %d", nid);
    return SMimeContentOtherCms;
}

std::shared_ptr<SMimeEngine> SMimeEngine::withSoftwareKeys(const QByteArray& pkcs12Data,
                                                           const QString& password, unsigned coderType) {
    std::shared_ptr<SMimeEngine> engine(new SMimeEngine());
    engine->coderType_ = coderType;
    if (!KeysAccessor::getFromPFXData(pkcs12Data, password, &engine->cert_, &engine->certStack_,
                                      &engine->key_) ||
        !engine->cert_ || !engine->key_) {
        TVN_LOG(TVNLOG_WARNING, u"Failed to get signing certificate or/and private key access");
        return nullptr;
    }
    TVN_LOG(TVNLOG_DETAIL, u"Obtained signing certificate and private key access");
    if (!engine->certStack_)
        engine->certStack_.reset(sk_X509_new_null());
    return engine;
}

std::shared_ptr<SMimeEngine>
SMimeEngine::withPublicKeysFromPKI(const QList<QByteArray>& recipientCertificates,
                                   const QByteArray& senderEncryptionCertData, const QString& password) {
    std::shared_ptr<SMimeEngine> engine(new SMimeEngine());
    engine->coderType_ = SMimeCoderCMS;
    TVN_LOG(TVNLOG_DETAIL, u"Certificates found for all recipients.");
    for (const QByteArray& data : recipientCertificates) {
        ossl::X509Ptr certificate(CertificateWrapper::X509StructureFromCertData(data));
        if (!certificate)
            continue;
        if (!engine->certStack_)
            engine->certStack_.reset(sk_X509_new_null());
        if (sk_X509_push(engine->certStack_.get(), certificate.get()) > 0)
            certificate.release();
    }
    ossl::X509Ptr sender;
    ossl::CertStackPtr authorities;
    if (KeysAccessor::getFromPFXData(senderEncryptionCertData, password, &sender, &authorities, nullptr)) {
        TVN_LOG(TVNLOG_INFO, u"Succesfully parsed cert data for popupating ValidationHelperStack");
        if (!engine->certStack_)
            engine->certStack_.reset(sk_X509_new_null());
        const bool pushed = sk_X509_push(engine->certStack_.get(), sender.get()) > 0;
        if (pushed)
            sender.release();
        TVN_LOG(TVNLOG_INFO, u"SenderCertificate certificate obtained is valid - %d", pushed ? 1 : 0);
        if (!authorities) {
            TVN_LOG(TVNLOG_WARNING,
                    u"ValidationHelperStack is not obtained on parsing Encryption Certificate");
            authorities.reset(sk_X509_new_null());
        }
        engine->validationHelperStack_ = std::move(authorities);
    } else {
        TVN_LOG(TVNLOG_WARNING, u"Failed to get sender encryption X509-cert and cert stack from certData ");
    }
    return engine;
}

std::shared_ptr<SMimeEngine> SMimeEngine::withKeyChainAccessOnly(unsigned coderType) {
    std::shared_ptr<SMimeEngine> engine(new SMimeEngine());
    engine->coderType_ = coderType;
    return engine;
}

std::unique_ptr<SMIMEStrategy> SMimeEngine::newStrategy() const {
    if (coderType_ == SMimeCoderCMS)
        return std::make_unique<CMSStrategy>();
    if (coderType_ == SMimeCoderPKCS7)
        return std::make_unique<PKCS7Strategy>();
    return nullptr;
}

fnd::Result<QByteArray> SMimeEngine::signData(const QByteArray& message, const QString& emailAddress,
                                              bool addTextHeaders, int sMimeCertVerificationType, bool verify,
                                              unsigned algorithm) {
    if (!cert_ || !key_)
        return SMimeErrors::signingError();
    if (verify) {
        if (sMimeCertVerificationType == 1) {
            fnd::Error error;
            if (!SMIMECertsHandler::validateChainWithEmail(emailAddress, cert_.get(), certStack_.get(), 1,
                                                           &error))
                return error;
        } else if (sMimeCertVerificationType == 0) {
            const auto wrapper = CertificateWrapper::withX509Certificate(cert_.get());
            if (!wrapper || !wrapper->checkCertForBasicConstraintsWithEmailAdress(emailAddress))
                TVN_LOG(TVNLOG_WARNING,
                        u"The signing certificate is out of date or belongs to another address");
        }
    }
    auto strategy = newStrategy();
    if (!strategy)
        return unknownCoderType(coderType_, TVNLOG_ERROR);
    return SMIMECoder(std::move(strategy))
        .signMessage(message, addTextHeaders, cert_.get(), key_.get(), certStack_.get(), verify, algorithm);
}

fnd::Result<QString> SMimeEngine::signMessage(const QString& message, const QString& emailAddress,
                                              bool addTextHeaders, int sMimeCertVerificationType, bool verify,
                                              unsigned algorithm) {
    auto signedData = signData(message.toUtf8(), emailAddress, addTextHeaders, sMimeCertVerificationType,
                               verify, algorithm);
    if (!signedData)
        return signedData.error();
    return QString::fromUtf8(signedData.value());
}

fnd::Result<QByteArray> SMimeEngine::encryptData(const QByteArray& message, bool addTextHeaders) {
    fnd::Error error;
    if (!SMIMECertsHandler::validateChains(certStack_.get(), validationHelperStack_.get(), 2, &error)) {
        if (error.domain().isEmpty())
            error = SMimeErrors::encryptionError();
        return error;
    }
    auto strategy = newStrategy();
    if (!strategy)
        return unknownCoderType(coderType_, TVNLOG_ERROR);
    return SMIMECoder(std::move(strategy)).encryptMessage(message, addTextHeaders, certStack_.get());
}

fnd::Result<QString> SMimeEngine::encryptMessage(const QString& message, bool addTextHeaders) {
    auto encrypted = encryptData(message.toUtf8(), addTextHeaders);
    if (!encrypted)
        return encrypted.error();
    return QString::fromUtf8(encrypted.value());
}

SMimeReadResult SMimeEngine::verifySMIME(const QByteArray& message, const QString& emailAddress,
                                         bool verifyCerts) {
    SMimeReadResult result;
    auto strategy = newStrategy();
    if (!strategy) {
        TVN_LOG(TVNLOG_WARNING, u"Unknown S/MIME coder type: %lu", static_cast<quint64>(coderType_));
        return result;
    }
    SMimeCoderResult checked = SMIMECoder(std::move(strategy)).verify(message, true);
    result.succeeded = checked.succeeded;
    result.data = std::move(checked.data);
    result.certificates = std::move(checked.certificates);
    result.error = std::move(checked.error);
    if (result.succeeded && verifyCerts) {
        fnd::Error error;
        X509* signer = result.certificates.empty() ? nullptr : result.certificates.front()->x509Certificate();
        if (!signer) {
            error = fnd::Error::withDescription(kGeneralCertValidationErrorDomain, 2,
                                                QStringLiteral("The message names no signer certificate."));
            result.succeeded = false;
        } else {
            result.succeeded = SMIMECertsHandler::validateChainWithEmail(
                emailAddress, signer, checked.carriedCertificates.get(), 1, &error);
        }
        if (!result.succeeded)
            result.error = error;
    }
    return result;
}

SMimeReadResult SMimeEngine::decryptMessage(const QByteArray& message, const QString& /*emailAddress*/) {
    SMimeReadResult result;
    auto strategy = newStrategy();
    if (!strategy) {
        result.error = unknownCoderType(coderType_, TVNLOG_ERROR);
        return result;
    }
    SMimeCoderResult decrypted = SMIMECoder(std::move(strategy)).decrypt(message, cert_.get(), key_.get());
    result.succeeded = decrypted.succeeded;
    result.data = std::move(decrypted.data);
    result.certificates = std::move(decrypted.certificates);
    result.error = std::move(decrypted.error);
    return result;
}
