/*
 * Reads a ValidateCert reply into an overall status and a list of certificates, each with its own
 * statuses. parse() handles the root level and calls readCertificate() for each Certificate
 * element.
 */
#include "activesync/commands/ValidateCertResponse.h"

#include "activesync/wbxml/Tags.h"

void VCPCertificate::addStatusToStatuses(std::shared_ptr<CertificateStatus> status) {
    statuses_.append(std::move(status));
}

ValidateCertResponse::ValidateCertResponse(QByteArray data)
    : Parser(std::move(data)) {}

void ValidateCertResponse::parse() {
    expectRoot(astag::CertValidateCert);
    while (nextTag(astag::CertValidateCert) != kEnd) {
        switch (tag()) {
        case astag::CertCertificate:
            certificates_.append(readCertificate());
            break;
        // The same tag also occurs inside a Certificate, where readCertificate() consumes it, so
        // only a Status directly under the root gets here.
        case astag::CertStatus:
            status_ = getIntValue();
            break;
        default:
            skipTag();
        }
    }
}

// Runs until the Certificate end tag. Each Status becomes a separate entry, so two of them give a
// list of two; with none the certificate is still returned, with an empty list.
std::shared_ptr<VCPCertificate> ValidateCertResponse::readCertificate() {
    auto certificate = std::make_shared<VCPCertificate>();
    while (nextTag(astag::CertCertificate) != kEnd) {
        if (tag() == astag::CertStatus) {
            auto status = std::make_shared<CertificateStatus>();
            status->setStatus(getIntValue());
            certificate->addStatusToStatuses(std::move(status));
        } else {
            skipTag();
        }
    }
    return certificate;
}
