// Reading the ActiveSync headers of a reply (names matched in any letter case), and the delay a
// "Retry-After" value names.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

// The content type of ActiveSync request and reply bodies.
inline const QString kWbxmlContentType = QStringLiteral("application/vnd.ms-sync.wbxml");

namespace DictionaryResponseHeaders {

// "X-MS-RP": the server asks for a full resync.
bool containsXMSRPHeader(const QMap<QString, QString>& headers);
// "Content-Type" is "application/vnd.ms-sync.wbxml" or begins with "application/vnd.ms-sync".
bool hasWbxmlContentTypeHeader(const QMap<QString, QString>& headers);
bool containsXMSASThrottleHeader(const QMap<QString, QString>& headers);
// The "Retry-After" value when it is text.
std::optional<QString> retryAfterHeaderValue(const QMap<QString, QString>& headers);
// The same on an error's user info (a service-unavailable error carries the reply's headers).
std::optional<QString> retryAfterHeaderValue(const QVariantMap& userInfo);

} // namespace DictionaryResponseHeaders

namespace StringHttpResponse {

// Seconds from now to an HTTP date (negative when it has passed), else the text's number (0 when it
// is none).
double numberFromHttpRetryAfterHeaderValue(const QString& value);

} // namespace StringHttpResponse
