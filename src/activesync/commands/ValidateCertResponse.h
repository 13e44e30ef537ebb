// The reply of the ValidateCert command: the overall status and, per certificate sent, its statuses.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <memory>

class CertificateStatus {
public:
    qint64 status() const { return status_; }
    void setStatus(qint64 value) { status_ = value; }

private:
    qint64 status_ = 0;
};

// One certificate of the reply.
class VCPCertificate {
public:
    // In reply order; never nil.
    const QList<std::shared_ptr<CertificateStatus>>& statuses() const { return statuses_; }
    void addStatusToStatuses(std::shared_ptr<CertificateStatus> status);

private:
    QList<std::shared_ptr<CertificateStatus>> statuses_;
};

class ValidateCertResponse : public Parser {
public:
    explicit ValidateCertResponse(QByteArray data);

    // Throws ParserException for a root other than ValidateCert and for malformed input.
    void parse() override;

    // The Status directly under the root; 0 until read.
    qint64 status() const { return status_; }
    // In reply order; never nil.
    const QList<std::shared_ptr<VCPCertificate>>& certificates() const { return certificates_; }

private:
    std::shared_ptr<VCPCertificate> readCertificate();

    qint64 status_ = 0;
    QList<std::shared_ptr<VCPCertificate>> certificates_;
};
