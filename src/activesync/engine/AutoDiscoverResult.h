// The autodiscover exchange by e-mail address (the mobile-sync schema of 2006) as a self-contained
// pair: AutoDiscoverRequest holds the inputs of one request; AutoDiscoverResult writes the request
// document for an address and reads a response document into plain fields. (The autodiscovery
// manager of the account set-up has its own builder and reader.)
#pragma once

#include "activesync/engine/DeviceProperties.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

class AutoDiscoverRequest {
public:
    AutoDiscoverRequest(QString emailAddress, QString username, QString password,
                        std::shared_ptr<const DeviceProperties> deviceProperties, bool validateSslCerts)
        : emailAddress_(std::move(emailAddress))
        , username_(std::move(username))
        , password_(std::move(password))
        , deviceProperties_(std::move(deviceProperties))
        , validateSslCerts_(validateSslCerts) {}

    const QString& emailAddress() const { return emailAddress_; }
    const QString& username() const { return username_; }
    const QString& password() const { return password_; }
    const std::shared_ptr<const DeviceProperties>& deviceProperties() const { return deviceProperties_; }
    bool validateSslCerts() const { return validateSslCerts_; }

    // "Request: email=<address>,username=<user name>"
    QString description() const;

private:
    QString emailAddress_;
    QString username_;
    QString password_;
    std::shared_ptr<const DeviceProperties> deviceProperties_;
    bool validateSslCerts_;
};

class AutoDiscoverResult {
public:
    explicit AutoDiscoverResult(QByteArray xmlResponse)
        : xmlString_(std::move(xmlResponse)) {}

    // The request document: the XML declaration, then Autodiscover (mobile-sync request schema) with
    // Request, EMailAddress (the address, escaped as XML text) and AcceptableResponseSchema, one
    // element a line.
    static QByteArray getAutoDiscoveryXmlDocumentForEmailAddress(const QString& emailAddress);

    // True when the document could be read as XML (whatever it holds); false with the shared error
    // (domain "com.tovrin.tekumail.autodiscoveryparser", code 0).
    [[nodiscard]] bool parse(fnd::Error* error);
    static const fnd::Error& sharedParseError();

    const QByteArray& xmlString() const { return xmlString_; }
    // The ErrorCode of the response's error (generic first, else the action's); 0 without one.
    qint32 errorCode() const { return errorCode_; }
    const QString& errorMessage() const { return errorMessage_; }
    const QString& redirectEmailAddress() const { return redirectEmailAddress_; }
    const QString& emailAddress() const { return emailAddress_; }
    const QString& displayName() const { return displayName_; }
    // Of the first server entry of the settings.
    const QString& serverName() const { return serverName_; }
    const QString& serverType() const { return serverType_; }
    const std::optional<fnd::Url>& serverUrl() const { return serverUrl_; }
    QString serverHost() const { return serverUrl_ ? serverUrl_->host().value_or(QString()) : QString(); }

private:
    QByteArray xmlString_;
    qint32 errorCode_ = 0;
    QString errorMessage_;
    QString redirectEmailAddress_;
    QString emailAddress_;
    QString displayName_;
    QString serverName_;
    QString serverType_;
    std::optional<fnd::Url> serverUrl_;
};
