/*
 * Writes the members a subclass supplies through keyValues() as one JSON body, and offers the text
 * forms for booleans and dates.
 */
#include "rest/TovrinRestSerializer.h"

#include "platform/foundation/Json.h"
#include "util/DateFormatterUtils.h"

std::optional<QByteArray> TovrinRestSerializer::serialize(fnd::Error* error) const {
    const std::optional<QVariantMap> members = keyValues();
    // Having no members leaves the error argument untouched, so a caller must check the returned
    // optional and not the error alone.
    if (!members)
        return std::nullopt;
    fnd::JsonWriteOptions options;
    options.prettyPrinted = false;
    auto bytes = fnd::Json::serialize(*members, options);
    if (!bytes) {
        fnd::setError(error, bytes.error());
        return std::nullopt;
    }
    return *bytes;
}

QString TovrinRestSerializer::serializeBool(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString TovrinRestSerializer::serializeBoolNumber(const QVariant& number) {
    return serializeBool(number.isValid() && !number.isNull() && number.toBool());
}

QString TovrinRestSerializer::serializeDate(const std::optional<fnd::Date>& date) {
    if (!date)
        return QStringLiteral("");
    const fnd::DateFormatter& formatter = fnd::DateFormatter::threadLocal(
        QStringLiteral("TovrinRestSerializer.date"), [](fnd::DateFormatter& f) {
            // The text carries no zone and no ".+0000" ending, so TovrinRestParser::parseDate(),
            // whose pattern has that ending, is not its inverse.
            DateFormatterUtils::setRFC3339GMTDateFormat(f, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        });
    return formatter.stringFromDate(*date);
}
