// The base of every REST reply: reads the body as JSON, keeps the top-level object as the dictionary
// the subclass reads its fields from, and derives an error of "TovrinOnLineRestError" from the
// body's error members through the services' table of error texts.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "rest/TovrinRestResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>
#include <vector>

inline constexpr auto kTovrinRestErrorDomain = u"TovrinOnLineRestError";

enum TovrinRestErrorCode : qint64 {
    TovrinRestErrorUnknown = 1,
    TovrinRestErrorInvalidToken = 2,
    TovrinRestErrorInvalidStartDate = 5,
    TovrinRestErrorInvalidEndDate = 6,
    TovrinRestErrorInvalidJson = 7,
    TovrinRestErrorServerUnavailable = 8,
    TovrinRestErrorNotAuthorized = 9,
    TovrinRestErrorNoSuchMeeting = 10,
    TovrinRestErrorServerUserException = 11,
    TovrinRestErrorNoSuchMember = 12,
    TovrinRestErrorInvalidEmail = 13,
    TovrinRestErrorEmailExists = 14,
    TovrinRestErrorInvalidLogin = 15,
    TovrinRestErrorInvalidClient = 16,
    TovrinRestError908320100164795137 = 17,
    TovrinRestError1947577391228033025 = 18,
    TovrinRestError500 = 19,
    TovrinRestError405 = 20,
    TovrinRestErrorNoData = 21,
    TovrinRestErrorProfileNotFound = 22,
};

class TovrinRestParser : public TovrinRestResponse {
public:
    // initWithData: reads the body (none or zero bytes: error 21; not a JSON object or array: 7).
    explicit TovrinRestParser(const std::optional<QByteArray>& data);
    // initWithDictionary: takes the dictionary as it is; reads nothing, sets no error.
    explicit TovrinRestParser(const QVariantMap& dictionary);

    // One object of class T (made from each element's dictionary) per element of a top-level array;
    // a list of one for a top-level object; an empty list for anything else, unreadable bytes or none.
    template <typename T = TovrinRestParser>
    static std::vector<std::shared_ptr<T>> buildArrayFromData(const std::optional<QByteArray>& data) {
        std::vector<std::shared_ptr<T>> objects;
        for (const QVariantMap& dictionary : dictionariesFromData(data))
            objects.push_back(std::make_shared<T>(dictionary));
        return objects;
    }

    // The error set, or the one derived from the dictionary's error members (kept once found).
    std::optional<fnd::Error> error();
    void setError(const std::optional<fnd::Error>& error) override;
    // An error of the domain with that code and the dictionary as user information.
    void setErrorCode(qint64 code);
    static qint64 mapErrorStringToCode(const QString& text);

    const QVariant& jsonObject() const { return jsonObject_; }
    const QVariantMap& jsonDictionary() const { return jsonDictionary_; }
    void setJsonDictionary(const QVariantMap& dictionary) { jsonDictionary_ = dictionary; }

    // Member readers.
    // "yyyy-MM-dd'T'HH:mm:ss.+0000" (the ".+0000" literal) in GMT; none when it does not match.
    static std::optional<fnd::Date> parseDate(const QVariant& value);
    // True only for the text "true".
    static bool parseBOOL(const QVariant& value);
    // A number's value, or a text's leading integer; 0 for anything else.
    static qint32 parseInt(const QVariant& value);
    // A text unchanged, a number as decimal text; a null text for anything else.
    static QString parseForString(const QVariant& value);
    // A text unchanged, a number as decimal text; the empty text for anything else.
    static QString parseForStringOrNumber(const QVariant& value);
    // Whether the value is a JSON number (of any of the types the reader gives numbers).
    static bool isJsonNumber(const QVariant& value);

private:
    static std::vector<QVariantMap> dictionariesFromData(const std::optional<QByteArray>& data);

    QVariant jsonObject_;
    QVariantMap jsonDictionary_;
    std::optional<fnd::Error> error_;
};

// A reply whose body may be empty: an empty body is a success, not error 21.
class TovrinRestParserNoData : public TovrinRestParser {
public:
    explicit TovrinRestParserNoData(const std::optional<QByteArray>& data);
    explicit TovrinRestParserNoData(const QVariantMap& dictionary)
        : TovrinRestParser(dictionary) {}
};
