/*
 * Answers questions about reply headers and turns a "Retry-After" text into seconds. Header names
 * are looked up through the case-insensitive dictionary helper, and an absent header is a plain
 * false or an empty optional, not an error. The text from either retryAfterHeaderValue overload
 * can go straight to numberFromHttpRetryAfterHeaderValue.
 */
#include "activesync/engine/ResponseHeaders.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"
#include "util/DateFormatterUtils.h"
#include "util/DictionaryCaseInsensitive.h"

using namespace Qt::StringLiterals;

namespace DictionaryResponseHeaders {

bool containsXMSRPHeader(const QMap<QString, QString>& headers) {
    return DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"X-MS-RP"_s).has_value();
}

bool hasWbxmlContentTypeHeader(const QMap<QString, QString>& headers) {
    const auto type = DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"Content-Type"_s);
    // The prefix also admits values with parameters, such as "application/vnd.ms-sync;
    // charset=utf-8". Unlike the header name, the value is compared with its letter case.
    return type && (*type == kWbxmlContentType || type->startsWith(u"application/vnd.ms-sync"));
}

bool containsXMSASThrottleHeader(const QMap<QString, QString>& headers) {
    return DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"X-MS-ASThrottle"_s).has_value();
}

std::optional<QString> retryAfterHeaderValue(const QMap<QString, QString>& headers) {
    return DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"Retry-After"_s);
}

std::optional<QString> retryAfterHeaderValue(const QVariantMap& userInfo) {
    const auto value = DictionaryCaseInsensitive::valueForCaseInsensitiveKey(userInfo, u"Retry-After"_s);
    // User info can hold any type, so a "Retry-After" stored as a number counts as absent and is
    // not converted.
    if (!value || value->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value->toString();
}

} // namespace DictionaryResponseHeaders

namespace StringHttpResponse {

// Tries the two date patterns first and a number last: "120" fits neither pattern and gives 120,
// while a date 60 seconds ahead gives about 60. Since unreadable text gives 0, the result cannot
// tell "now" from "not understood".
double numberFromHttpRetryAfterHeaderValue(const QString& value) {
    fnd::DateFormatter formatter = DateFormatterUtils::dateFormatterWithRFC1123DateFormat();
    formatter.setTimeZone(fnd::TimeZone::gmt());
    auto date = formatter.dateFromString(value);
    if (!date) {
        // "GMT" (RFC 1123's usual zone) is a zone name, which the numeric-offset pattern does not read.
        formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss zzz"_s);
        date = formatter.dateFromString(value);
    }
    if (date)
        return date->timeIntervalSinceNow();
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    return ok ? number : 0.0;
}

} // namespace StringHttpResponse
