/*
 * Peels the signature and encryption layers off a received message, from the outside in.
 * parseFromEmail asks crypto for the kind of the current layer, has it decrypted or verified, and
 * wraps the resulting text in a sub-parser for the next round. Each layer also moves
 * combinedCrypto on the top parser, so the order of layers decides the final value: signed,
 * encrypted, then signed by the same certificates goes 1, 2, 5, 6. Failures travel as errors in
 * CertificateInfo beside whatever text was reached.
 */
#include "smime/SMimeLayers.h"

#include "activesync/wbxml/Parser.h"
#include "logging/TvnLog.h"
#include "smime/SMimeEngine.h"
#include "smime/SMimeErrors.h"

namespace {

// The bytes as MIME text (UTF-8, else Windows-1252, else ASCII), in UTF-8; null when none.
std::optional<QByteArray> mimeTextFromData(const QByteArray& data) {
    const QString text = Parser::stringWithBytes(data.constData(), data.size());
    if (text.isNull())
        return std::nullopt;
    return text.toUtf8();
}

} // namespace

quint64 SMimeLayers::crypto(RFC822Parser& parser) {
    // Zero means not determined yet; the results stored below are all nonzero, so a layer's text
    // is examined once.
    if (parser.knownCrypto != 0) {
        TVN_LOG(TVNLOG_DETAIL, u"Crypto was already known");
        return parser.knownCrypto;
    }
    switch (SMimeEngine::checkForSMIME(parser.mime())) {
    case SMimeContentSigned:
        TVN_LOG(TVNLOG_DETAIL, u"MIME is signed");
        parser.knownCrypto = 2;
        break;
    case SMimeContentEnveloped:
        TVN_LOG(TVNLOG_DETAIL, u"MIME is encrypted");
        parser.knownCrypto = 3;
        break;
    // Both "not S/MIME" (1) and "another CMS type" (0) become 1. A stored 0 would look
    // undetermined, and parseFromEmail, which leaves its loop only on 1, would take such a layer
    // for a signed one.
    default:
        TVN_LOG(TVNLOG_DETAIL, u"MIME is not signed or encrypted");
        parser.knownCrypto = 1;
        break;
    }
    return parser.knownCrypto;
}

QByteArray SMimeLayers::parseFromEmail(RFC822Parser& parser, const QString& fromEmail,
                                       const QString& toCurrAccEmail,
                                       const SMimeCertificates& sMimeCertsForDecryption,
                                       std::shared_ptr<CertificateInfo>* certificateInfo, bool verifyCerts,
                                       bool allowSMIMESoftCerts) {
    TVN_LOG(TVNLOG_DETAIL, u"Starting to parse S/MIME");
    auto info = std::make_shared<CertificateInfo>();
    parser.combinedCrypto = 1;
    parser.cannotBeTripleWrapped = false;
    std::unique_ptr<RFC822Parser> owned;
    RFC822Parser* current = &parser;
    while (true) {
        const quint64 kind = crypto(*current);
        if (kind == 1)
            break;
        if (kind == 3) {
            if (sMimeCertsForDecryption.empty()) {
                info->setError(SMimeErrors::decryptionError());
                break;
            }
            QByteArray decrypted;
            CertificateWrappers certificates;
            std::optional<fnd::Error> error;
            // Tries the certificates in order until one gives no error. Both outputs are cleared
            // before each try, so after the loop they belong to the last attempt: if three
            // certificates all fail, info gets the third one's error.
            for (const auto& certificate : sMimeCertsForDecryption) {
                certificates.clear();
                error.reset();
                decrypted =
                    decryptWithToAddressTo(*current, toCurrAccEmail, certificate->certificateData,
                                           certificate->password, &certificates, &error, allowSMIMESoftCerts);
                if (!error) {
                    TVN_LOG(TVNLOG_INFO, u"Found a certificate that succesfully decrypted S/MIME content.");
                    break;
                }
            }
            // Counts the layer even when decryption failed, so the final state still says that the
            // message was encrypted.
            addEncryptionToState(parser);
            info->encryptionCertificates = certificates;
            if (error) {
                info->setError(error);
                break;
            }
            // The sub-parser is made before the assignment frees the parser that current may point
            // to, so current has to be set again right after.
            owned = current->subParserWithMime(decrypted);
            current = owned.get();
            continue;
        }
        CertificateWrappers certificates;
        std::optional<fnd::Error> error;
        QByteArray content = verifyWithFromAddress(*current, fromEmail, verifyCerts, &certificates, &error);
        // Must run before info takes the new certificates below: it compares them with those of an
        // earlier signed layer, and after the assignment it would compare the list with itself.
        addSigningWithCertificatesToState(parser, certificates, *info);
        // A failing layer replaces the recorded outcome, a good one does so only while no error is
        // recorded. An inner signature that verifies thus cannot hide an outer one that failed.
        if (error || !info->error()) {
            info->setError(error);
            info->signingCertificates = certificates;
        }
        // Null also stands for empty signed data. The fallback lets parsing go on, while a
        // verification error is already recorded in info.
        if (content.isNull()) {
            TVN_LOG(TVNLOG_WARNING, u"Extracting signed data failed, assuming first body part was signed");
            content = current->bodyPart(0);
            if (content.isNull())
                TVN_LOG(TVNLOG_WARNING, u"Getting first body part failed as well");
        }
        owned = current->subParserWithMime(content);
        current = owned.get();
    }
    info->crypto = parser.combinedCrypto;
    if (info->crypto == 1)
        TVN_LOG(TVNLOG_DETAIL, u"MIME data is not signed or encrypted");
    if (certificateInfo)
        *certificateInfo = info;
    return current->mime().isEmpty() ? QByteArray() : current->mime();
}

QByteArray SMimeLayers::decryptWithToAddressTo(const RFC822Parser& parser, const QString& address,
                                               const QByteArray& certData, const QString& password,
                                               CertificateWrappers* certificates,
                                               std::optional<fnd::Error>* error, bool allowSMIMESoftCerts) {
    SMimeReadResult decrypted;
    // An engine attached to the parser goes first and uses neither certData nor password nor the
    // soft-certificate permission; those matter just in the branches below.
    if (const auto& engine = parser.smimeEngine()) {
        TVN_LOG(TVNLOG_DETAIL, u"Start decryption via SMIME engine");
        decrypted = engine->decryptMessage(parser.mime(), address);
        TVN_LOG(TVNLOG_DETAIL, u"Finished decryption via SMIME engine, decrypted = %@",
                decrypted.succeeded ? QStringLiteral("YES") : QStringLiteral("NO"));
        if (decrypted.error)
            TVN_LOG(TVNLOG_ERROR, u"SMIME engine based decryption failed with error %@",
                    decrypted.error->description());
    } else if (allowSMIMESoftCerts) {
        const auto decrypter = SMimeEngine::withSoftwareKeys(certData, password, SMimeCoderCMS);
        if (!decrypter) {
            TVN_LOG(TVNLOG_DETAIL, u"Finished decryption via software certificate, decrypted = %@",
                    QStringLiteral("NO"));
            decrypted.error = SMimeErrors::errorWithCode(
                SMimeErrorGeneral, QStringLiteral("The certificate's keys cannot be read."));
        } else {
            TVN_LOG(TVNLOG_DETAIL, u"Start decryption using software certificate");
            decrypted = decrypter->decryptMessage(parser.mime(), address);
            TVN_LOG(TVNLOG_DETAIL, u"Finished decryption via software certificate, decrypted = %@",
                    decrypted.succeeded ? QStringLiteral("YES") : QStringLiteral("NO"));
            if (decrypted.error)
                TVN_LOG(TVNLOG_ERROR, u"Decryption using software certificate failed - %@",
                        decrypted.error->description());
        }
    } else {
        decrypted.error = SMimeErrors::sMimePolicyErrorSoftwareKeysNotAllowed();
        TVN_LOG(TVNLOG_ERROR, u"S/MIME decryption failed. ActiveSync policy doesn't allow use of software "
                              u"certificates for S/MIME");
    }
    if (certificates)
        *certificates = decrypted.certificates;
    QByteArray text;
    // Text comes back only after a successful decryption. An error that came along with it is
    // still passed on, and parseFromEmail then treats the attempt as failed.
    if (decrypted.succeeded && decrypted.data) {
        if (auto converted = mimeTextFromData(*decrypted.data)) {
            text = *converted;
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Failed to convert decrypted data to a valid MIME message");
            decrypted.error = SMimeErrors::errorWithCode(
                SMimeErrorGeneral, QStringLiteral("Encrypted data cannot be converted to a string"));
        }
    } else if (!decrypted.error) {
        // Covers success without data and failure without a reason. The caller looks at the error
        // alone, so without one it would take the null text for a decrypted message.
        decrypted.error = SMimeErrors::decryptionError();
    }
    if (error)
        *error = decrypted.error;
    return text;
}

QByteArray SMimeLayers::verifyWithFromAddress(const RFC822Parser& parser, const QString& fromAddress,
                                              bool verifyCerts, CertificateWrappers* certificates,
                                              std::optional<fnd::Error>* error) {
    TVN_LOG(TVNLOG_DETAIL, u"Start checking signature via information taken from keychain");
    const auto verifier = SMimeEngine::withKeyChainAccessOnly(SMimeCoderCMS);
    TVN_LOG(TVNLOG_DETAIL, u"Checking signature and verifying signing certificate");
    SMimeReadResult verified = verifier->verifySMIME(parser.mime(), fromAddress, verifyCerts);
    TVN_LOG(TVNLOG_INFO, u"Result from verification of signed mime data - %@",
            verified.succeeded ? QStringLiteral("YES") : QStringLiteral("NO"));
    QByteArray text;
    // Does not ask for succeeded: content whose signature fails is returned too, and the verdict
    // travels in the error.
    if (verified.data && !verified.data->isEmpty()) {
        TVN_LOG(TVNLOG_DETAIL, u"Checking signature and verifying signing certificate worked");
        if (auto converted = mimeTextFromData(*verified.data)) {
            text = *converted;
        } else {
            TVN_LOG(TVNLOG_ERROR, u"Cannot convert verified data to MIME data");
            verified.error = SMimeErrors::errorWithCode(
                SMimeErrorGeneral, QStringLiteral("Signed data cannot be converted to a string"));
        }
    }
    // parseFromEmail judges a layer by its error, so a failed verification that brought none must
    // get one here or it would pass as verified.
    if (!verified.succeeded && !verified.error)
        verified.error =
            SMimeErrors::errorWithCode(SMimeErrorGeneral, QStringLiteral("The signature does not verify."));
    if (certificates)
        *certificates = verified.certificates;
    if (error)
        *error = verified.error;
    return text;
}

// Moves the state on by one encrypted layer: 1 becomes 3, 2 becomes 5, 3 stays, and 4, 5 or 6 end
// as 5. Once set, cannotBeTripleWrapped holds until the next parseFromEmail and rules out 6 for
// the layers further in.
void SMimeLayers::addEncryptionToState(RFC822Parser& top) {
    switch (top.combinedCrypto) {
    case 1:
        TVN_LOG(TVNLOG_DETAIL, u"Message is encrypted, checking further");
        top.combinedCrypto = 3;
        break;
    case 3:
        TVN_LOG(TVNLOG_WARNING, u"Message is encrypted twice, quite unusual");
        top.cannotBeTripleWrapped = true;
        break;
    case 2:
        TVN_LOG(TVNLOG_DETAIL, u"Message is encrypted and signed, checking further");
        top.combinedCrypto = 5;
        break;
    default:
        TVN_LOG(TVNLOG_WARNING, u"Message is encrypted twice, plus signed, quite unusual");
        top.combinedCrypto = 5;
        top.cannotBeTripleWrapped = true;
        break;
    }
}

void SMimeLayers::addSigningWithCertificatesToState(RFC822Parser& top,
                                                    const CertificateWrappers& certificates,
                                                    const CertificateInfo& certificateInfo) {
    bool matched = false;
    // State 5 without the flag means one signed layer with one encrypted layer inside it, so info
    // still holds the outer signer's certificates. Fingerprints are compared position by position:
    // the same certificates in another order do not match, and neither do two empty lists.
    if (top.combinedCrypto == 5 && !top.cannotBeTripleWrapped && !certificates.empty() &&
        certificates.size() == certificateInfo.signingCertificates.size()) {
        TVN_LOG(TVNLOG_INFO, u"Checking for triple-wrapped message");
        matched = true;
        for (size_t i = 0; i < certificates.size(); ++i) {
            if (certificates[i]->fingerPrintSHA1() !=
                certificateInfo.signingCertificates[i]->fingerPrintSHA1()) {
                TVN_LOG(TVNLOG_INFO, u"Checking for triple-wrapped message failed");
                matched = false;
                break;
            }
        }
    }
    switch (top.combinedCrypto) {
    case 1:
        TVN_LOG(TVNLOG_DETAIL, u"Message is signed, checking further");
        top.combinedCrypto = 2;
        break;
    case 2:
        TVN_LOG(TVNLOG_WARNING, u"Message is signed twice, very unusual");
        top.cannotBeTripleWrapped = true;
        break;
    case 3:
        TVN_LOG(TVNLOG_INFO, u"Message is signed and encrypted");
        top.combinedCrypto = 4;
        break;
    // Reached in states 4, 5 and 6. Signed, encrypted, then signed with another certificate goes
    // 1, 2, 5, 4; a further signature inside a triple-wrapped message takes 6 back to 4.
    default:
        if (matched) {
            TVN_LOG(TVNLOG_INFO, u"Message is triple-wrapped");
            top.combinedCrypto = 6;
        } else {
            TVN_LOG(TVNLOG_WARNING, u"Message is encrypted and signed twice, very unusual");
            top.combinedCrypto = 4;
            top.cannotBeTripleWrapped = true;
        }
        break;
    }
}
