// AutoDiscoverQueryResultParser: the reader of an autodiscover reply (the Exchange mobile-sync
// response schema of 2006): an error the document reports, an e-mail redirect action, the user, and
// the server entries of type "MobileSync" and "CertEnroll" (AutoDiscoverEndpoint).
//
// parse() reads the document with the strict XML reader (no DTDs, bounded size and depth); a text
// that is not XML gives the reader's error. Values are the first matching node's text, trimmed;
// a missing node is null, an empty element an empty string.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <memory>
#include <optional>

// The Exchange autodiscover namespaces.
inline constexpr auto kAutoDiscoverResponseSchema =
    u"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006";
inline constexpr auto kAutoDiscoverMobileSyncResponseSchema =
    u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006";
inline constexpr auto kAutoDiscoverMobileSyncRequestSchema =
    u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/requestschema/2006";

// Parser error codes (domain "com.tovrin.tekumail.autodiscoveryparser") and their user-info keys.
enum AutoDiscoverParserErrorCode : qint64 {
    AutoDiscoverParserErrorGenericResponse = 1, // an Error under Response ("ns")
    AutoDiscoverParserErrorAction = 2,          // an Error under Action ("ns1")
};
inline constexpr auto kAutoDiscoverErrorCodeKey = u"errorCodeKey";
inline constexpr auto kAutoDiscoverErrorMessageKey = u"errorMessageKey";
inline constexpr auto kAutoDiscoverErrorStatusKey = u"errorStatusKey";
inline constexpr auto kAutoDiscoverErrorDebugDataKey = u"errorDebugDataKey";

class AutoDiscoverEndpoint {
public:
    AutoDiscoverEndpoint(QString serverType, std::optional<fnd::Url> url, QString name)
        : serverType_(std::move(serverType))
        , url_(std::move(url))
        , name_(std::move(name)) {}
    const QString& serverType() const { return serverType_; }
    // Nothing when the entry's Url was absent or no URL.
    const std::optional<fnd::Url>& url() const { return url_; }
    const QString& name() const { return name_; }

private:
    QString serverType_;
    std::optional<fnd::Url> url_;
    QString name_;
};

class AutoDiscoverQueryResultParser {
public:
    explicit AutoDiscoverQueryResultParser(QByteArray xmlResponse)
        : xmlResponse_(std::move(xmlResponse)) {}

    // True when the body is an XML document (whatever it holds); false with the reader's error.
    [[nodiscard]] bool parse(fnd::Error* error);

    const QByteArray& xmlResponse() const { return xmlResponse_; }
    // "ns" -> the autodiscover response schema, "ns1" -> the mobile-sync response schema.
    static const QMap<QString, QString>& namespaceDictionary();

    // An error reported inside the document (codes above), else nothing.
    const std::optional<fnd::Error>& error() const { return error_; }
    // Null without a redirect action; empty for an empty one.
    const QString& redirectEmailAddress() const { return redirectEmailAddress_; }
    const QString& displayName() const { return displayName_; }
    const QString& emailAddress() const { return emailAddress_; }
    const std::shared_ptr<AutoDiscoverEndpoint>& activeSyncServer() const { return activeSyncServer_; }
    const std::shared_ptr<AutoDiscoverEndpoint>& certEnrollServer() const { return certEnrollServer_; }

private:
    QByteArray xmlResponse_;
    std::optional<fnd::Error> error_;
    QString redirectEmailAddress_;
    QString displayName_;
    QString emailAddress_;
    std::shared_ptr<AutoDiscoverEndpoint> activeSyncServer_;
    std::shared_ptr<AutoDiscoverEndpoint> certEnrollServer_;
};

Q_DECLARE_METATYPE(std::shared_ptr<AutoDiscoverQueryResultParser>)
