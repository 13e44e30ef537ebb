// Small helpers of the diagnostics tool: its error values (time-out, connection failure, host not
// found, the push token time-out), the masking of a query parameter in URLs and of the secret
// headers for trace logs.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>
#include <vector>

// The tool's own error domain.
inline constexpr auto kEASTestErrorDomain = u"kEASTestErrorDomain";
// What a hidden value is shown as.
inline constexpr auto kEASTestMask = u"***";

namespace ErrorEASTestExt {
// Code 2 / code 1 of the HTTP request class's domain ("HQHTTPRequestErrorDomain"), no user info.
fnd::Error activeSyncRequestTimeoutError();
bool isRequestTimeoutError(const fnd::Error& error);
fnd::Error activeSyncConnectionFailureError();
bool isConnectionFailureError(const fnd::Error& error);
// The underlying error is code 2 of the network layer's domain (host not found).
bool isInvalidHostError(const fnd::Error& error);
// kEASTestErrorDomain, 1001, "Timeout connecting to APNs: Failed to receive the token."
fnd::Error aPNSTimeOutError();
} // namespace ErrorEASTestExt

namespace UrlEASTestExt {
// The query's key=value parts in key order (a later key replaces an earlier one); parts that are
// not exactly one key=value pair are dropped. Values are not decoded.
QMap<QString, QString> queryParametersAsDictionary(const fnd::Url& url);
// The parameters joined as key=value with "&", the value of `name` (letter case ignored) masked;
// nothing when the query has no parameter.
std::optional<QString> formObfuscatedQueryForParameter(const fnd::Url& url, const QString& name);
// The URL with the named query value masked (the query rebuilt in key order); the URL unchanged
// when the name is empty, the query has no parameter or there is no "?".
QString stringByObfuscatingQueryParameter(const fnd::Url& url, const QString& name);
QString stringByObfuscatingUsername(const fnd::Url& url);
} // namespace UrlEASTestExt

namespace DictionaryEASTestExt {
// "Authorization", "X-MS-PolicyKey", "Cookie", "Set-Cookie".
const QStringList& easTestSecureKeys();
// A copy in which the value of every secret header (name compared ignoring case) is "***".
QMap<QString, QString> dictionaryAfterRemovingSecureKeys(const QMap<QString, QString>& headers);
} // namespace DictionaryEASTestExt
