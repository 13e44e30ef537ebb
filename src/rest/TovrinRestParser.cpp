/*
 * Turns the body of a REST reply into a dictionary and derives an error from that dictionary's
 * error members. The constructors either fill the dictionary or set an error at once, and error()
 * looks into the dictionary only while no error is set, so a failure found during construction
 * wins over the body's members. The static readers convert single JSON values for whoever reads
 * the fields, and give a fallback such as 0, false or a null text where the type does not fit.
 * Numbers and texts meet in one text form, which lets a single table map both to error codes.
 */
#include "rest/TovrinRestParser.h"

#include "platform/foundation/Json.h"
#include "util/DateFormatterUtils.h"
#include "util/StringUtils.h"

#include <cmath>

namespace {
// Tests the stored type and not convertibility, because a number also converts to a string and the
// callers treat numbers separately.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// A number as decimal text: integers exactly, other values in their shortest form.
QString numberText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // Whole doubles below this limit are exact, since a double holds each integer up to 2^53
        // (about 9.007e15), and the cast cannot overflow. Infinities and NaN must not reach the
        // cast, which is undefined for them. So 500.0 becomes "500", the form the error table
        // compares with.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    // Unsigned values have a branch of their own because one above 2^63 - 1 does not fit the
    // signed conversion below.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::UInt)
        return QString::number(value.toULongLong());
    return QString::number(value.toLongLong());
}

// Accepts an object or an array at the top level. A bare number or text gives nullopt, the same
// answer as bytes that do not parse.
std::optional<QVariant> readJson(const QByteArray& data) {
    auto parsed = fnd::Json::parse(data);
    if (!parsed)
        return std::nullopt;
    const QVariant& value = *parsed;
    if (value.typeId() != QMetaType::QVariantMap && value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value;
}
} // namespace

TovrinRestParser::TovrinRestParser(const std::optional<QByteArray>& data) {
    if (!data || data->isEmpty()) {
        setErrorCode(TovrinRestErrorNoData);
        return;
    }
    const std::optional<QVariant> json = readJson(*data);
    if (!json) {
        setErrorCode(TovrinRestErrorInvalidJson);
        return;
    }
    jsonObject_ = *json;
    if (json->typeId() == QMetaType::QVariantList) {
        // An array is represented by its first element: [{"a":1},{"b":2}] leaves {"a":1} as the
        // dictionary. An empty array, or one that starts with something other than an object,
        // leaves the dictionary empty without setting an error; jsonObject_ still holds the whole
        // array.
        const QVariantList list = json->toList();
        if (!list.isEmpty() && list.first().typeId() == QMetaType::QVariantMap)
            jsonDictionary_ = list.first().toMap();
    } else {
        jsonDictionary_ = json->toMap();
    }
}

TovrinRestParser::TovrinRestParser(const QVariantMap& dictionary)
    : jsonDictionary_(dictionary) {}

// Reports failure by an empty list alone, so a caller cannot tell missing or unreadable data from
// an empty array.
std::vector<QVariantMap> TovrinRestParser::dictionariesFromData(const std::optional<QByteArray>& data) {
    std::vector<QVariantMap> dictionaries;
    if (!data)
        return dictionaries;
    const std::optional<QVariant> json = readJson(*data);
    if (!json)
        return dictionaries;
    if (json->typeId() == QMetaType::QVariantMap) {
        dictionaries.push_back(json->toMap());
        return dictionaries;
    }
    // Elements that are not objects are read as empty dictionaries, keeping the list's length.
    for (const QVariant& element : json->toList())
        dictionaries.push_back(element.toMap());
    return dictionaries;
}

// A derived error is stored through setErrorCode(), so later calls return it without another
// search. After setError(std::nullopt) the next call searches the dictionary again.
std::optional<fnd::Error> TovrinRestParser::error() {
    if (error_)
        return error_;
    QString text;
    // Kept apart from the text so that an empty int_err_code still ends the search: the keys below
    // are then not consulted and the reply counts as free of error.
    bool found = false;
    const QVariant internal = jsonDictionary_.value(QStringLiteral("int_err_code"));
    if (TovrinRestParser::isJsonNumber(internal)) {
        text = numberText(internal);
        found = true;
    } else if (isText(internal)) {
        text = internal.toString();
        found = true;
    }
    if (!found) {
        // The first key present decides, whatever its value. With
        // {"err":{},"error":"InvalidToken"} the object under err reads as a null text, and no
        // error results.
        for (const QString& key :
             {QStringLiteral("err"), QStringLiteral("incidentId"), QStringLiteral("error")}) {
            const auto it = jsonDictionary_.constFind(key);
            if (it == jsonDictionary_.constEnd())
                continue;
            text = parseForString(*it);
            break;
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    setErrorCode(mapErrorStringToCode(text));
    return error_;
}

void TovrinRestParser::setError(const std::optional<fnd::Error>& error) {
    error_ = error;
}

void TovrinRestParser::setErrorCode(qint64 code) {
    // The dictionary is passed as it stands now, so it has to be filled before this call if its
    // members are to show up as user information.
    error_ = fnd::Error(QString::fromUtf16(kTovrinRestErrorDomain), code, jsonDictionary_);
}

qint64 TovrinRestParser::mapErrorStringToCode(const QString& text) {
    struct Row {
        const char16_t* text;
        qint64 code;
    };
    static constexpr Row rows[] = {
        {u"InvalidToken", TovrinRestErrorInvalidToken},
        {u"NoSuchConnection", TovrinRestErrorInvalidToken},
        {u"InvalidStartDate", TovrinRestErrorInvalidStartDate},
        {u"InvalidStartTime", TovrinRestErrorInvalidStartDate},
        {u"InvalidEndDate", TovrinRestErrorInvalidEndDate},
        {u"InvalidEndTime", TovrinRestErrorInvalidEndDate},
        {u"ServerUnavailable", TovrinRestErrorServerUnavailable},
        {u"NotAuthorized", TovrinRestErrorNotAuthorized},
        {u"NoSuchMeeting", TovrinRestErrorNoSuchMeeting},
        {u"Server.userException", TovrinRestErrorServerUserException},
        {u"NoSuchMember", TovrinRestErrorNoSuchMember},
        {u"InvalidEmail", TovrinRestErrorInvalidEmail},
        {u"5215111544210354177", TovrinRestErrorInvalidEmail},
        {u"EmailExists", TovrinRestErrorEmailExists},
        {u"InvalidLogin", TovrinRestErrorInvalidLogin},
        {u"invalid_client", TovrinRestErrorInvalidClient},
        {u"908320100164795137", TovrinRestError908320100164795137},
        {u"1947577391228033025", TovrinRestError1947577391228033025},
        {u"500", TovrinRestError500},
        {u"405", TovrinRestError405},
        {u"Profile not found.", TovrinRestErrorProfileNotFound},
    };
    // The comparison is exact and case-sensitive. Several texts may lead to one code, and numeric
    // codes arrive here as digits: the JSON number 405 comes in as "405" and gives
    // TovrinRestError405.
    for (const Row& row : rows) {
        if (text == QStringView(row.text))
            return row.code;
    }
    // An unlisted text is still an error, so it gets the general code 1 and not a value that could
    // pass for success.
    return TovrinRestErrorUnknown;
}

std::optional<fnd::Date> TovrinRestParser::parseDate(const QVariant& value) {
    if (!isText(value))
        return std::nullopt;
    // The key differs from the one the serializer uses because the two patterns differ: this one
    // requires the ".+0000" ending.
    const fnd::DateFormatter& formatter =
        fnd::DateFormatter::threadLocal(QStringLiteral("TovrinRestParser.date"), [](fnd::DateFormatter& f) {
            DateFormatterUtils::setRFC3339GMTDateFormat(f, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.+0000"));
        });
    return formatter.dateFromString(value.toString());
}

// Reads what TovrinRestSerializer::serializeBool() writes. A JSON boolean is not a text and gives
// false, as does "True" with a capital letter.
bool TovrinRestParser::parseBOOL(const QVariant& value) {
    return isText(value) && value.toString() == u"true";
}

qint32 TovrinRestParser::parseInt(const QVariant& value) {
    if (TovrinRestParser::isJsonNumber(value)) {
        const double d = value.toDouble();
        // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined,
        // so values that are not finite leave here.
        if (!std::isfinite(d))
            return 0;
        // A double is limited to a range that qint64 can hold before the cast, then to 32 bits
        // below. 3.9 gives 3, and 5000000000.0 gives 2147483647 instead of a wrapped value.
        const qint64 whole = value.typeId() == QMetaType::Double
                                 ? static_cast<qint64>(std::clamp(d, -9.0e18, 9.0e18))
                                 : value.toLongLong();
        return static_cast<qint32>(std::clamp<qint64>(whole, INT32_MIN, INT32_MAX));
    }
    if (!isText(value))
        return 0;
    return static_cast<qint32>(
        std::clamp<qint64>(StringUtils::integerValue(value.toString()), INT32_MIN, INT32_MAX));
}

QString TovrinRestParser::parseForString(const QVariant& value) {
    if (isText(value))
        return value.toString();
    if (TovrinRestParser::isJsonNumber(value))
        return numberText(value);
    return {};
}

QString TovrinRestParser::parseForStringOrNumber(const QVariant& value) {
    const QString text = parseForString(value);
    return text.isNull() ? QStringLiteral("") : text;
}

// Decides by stored type, so the text "12" and booleans are not numbers. A type added here also
// has to suit numberText() and parseInt(), which branch on the same types.
bool TovrinRestParser::isJsonNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

TovrinRestParserNoData::TovrinRestParserNoData(const std::optional<QByteArray>& data)
    : TovrinRestParser(data) {
    // Runs after the base constructor has set its error, and clears just the missing-body code.
    // Invalid JSON keeps code 7, and an error named in the body stays, already derived by this
    // call to error().
    if (auto current = error(); current && current->code() == TovrinRestErrorNoData)
        setError(std::nullopt);
}
