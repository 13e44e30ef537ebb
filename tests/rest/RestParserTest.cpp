// The REST reply and request bases: reading bodies, the error table, member readers and writers.
#include "platform/foundation/Json.h"
#include "rest/TovrinRestParser.h"
#include "rest/TovrinRestSerializer.h"

#include <gtest/gtest.h>

namespace rest_parser_test {

using namespace Qt::Literals::StringLiterals;

namespace {
// Folds presence and code into one optional, so a single comparison covers both. The parser is not
// const because reading the error may look it up and keep it.
std::optional<qint64> codeOf(TovrinRestParser& parser) {
    const auto error = parser.error();
    return error ? std::optional<qint64>(error->code()) : std::nullopt;
}

// Inherits the constructors so that buildArrayFromData can make objects of this class from its
// elements. A missing title reads as a null string.
class MeetingReply : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    QString title() const { return parseForString(jsonDictionary().value(u"title"_s)); }
};

// Supplies just the members; serialize() in the base turns them into bytes. The URL holds quotes,
// an ampersand and slashes to test the escaping, and the flag is written as the text "true".
class SubscribeBody : public TovrinRestSerializer {
public:
    std::optional<QVariantMap> keyValues() const override {
        return QVariantMap{{u"url"_s, u"https://h/cb?a=1&b=\"2\""_s},
                           {u"enabled"_s, serializeBool(true)},
                           {u"frequency"_s, 30}};
    }
};
} // namespace

// Runs each body through both parser classes. They differ in the first two rows alone: no body or
// zero bytes is error 21 for the plain parser and no error for the other.
TEST(TovrinRestParser, ErrorsFromTheBody) {
    struct Case {
        const char* name;
        std::optional<QByteArray> body;
        std::optional<qint64> plain;  // TovrinRestParser
        std::optional<qint64> noData; // TovrinRestParserNoData
    };
    // The rows fix the search order: int_err_code, err and incidentId are each tried before error.
    // A null member is passed over, but an empty text ends the search without an error. Numbers
    // are looked up as text, so 500 gives 19. The long number lies above 2^53 and would lose
    // digits if read as a double. The 100000 open brackets must end in code 7 rather than use up
    // the stack.
    const std::vector<Case> cases{
        {"no body", std::nullopt, 21, std::nullopt},
        {"zero bytes", QByteArray(), 21, std::nullopt},
        {"not JSON", "OK", 7, 7},
        {"JSON fragment", "42", 7, 7},
        {"deeply nested", QByteArray(100000, '['), 7, 7},
        {"int_err_code number", R"({"int_err_code":500})", 19, 19},
        {"int_err_code text", R"({"int_err_code":"405"})", 20, 20},
        {"int_err_code long number", R"({"int_err_code":5215111544210354177})", 13, 13},
        {"int_err_code null passes over", R"({"int_err_code":null,"err":"NotAuthorized"})", 9, 9},
        {"err before error", R"({"err":"InvalidToken","error":"invalid_client"})", 2, 2},
        {"incidentId before error", R"({"incidentId":"908320100164795137","error":"x"})", 17, 17},
        {"present but empty ends the search", R"({"err":"","error":"invalid_client"})", std::nullopt,
         std::nullopt},
        {"exact text", R"({"error":"Profile not found."})", 22, 22},
        {"case matters", R"({"error":"profile not found."})", 1, 1},
        {"punctuation matters", R"({"error":"Profile not found"})", 1, 1},
        {"no error member", R"({"id":"x"})", std::nullopt, std::nullopt},
        {"array: first object", R"([{"err":"NoSuchMeeting"},{"err":"EmailExists"}])", 10, 10},
        {"empty array", "[]", std::nullopt, std::nullopt},
        {"array of texts", R"(["InvalidLogin"])", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TovrinRestParser plain(c.body);
        EXPECT_EQ(codeOf(plain), c.plain);
        TovrinRestParserNoData noData(c.body);
        EXPECT_EQ(codeOf(noData), c.noData);
        // Guards the dereference: rows without an expected code have no error to ask for a domain.
        if (c.plain) {
            EXPECT_EQ(plain.error()->domain(), u"TovrinOnLineRestError"_s);
        }
    }

    // The members of the reply travel with the error as its user info, so a caller can still read
    // what the server sent beside the code.
    TovrinRestParser withBody(QByteArray(R"({"err":"ServerUnavailable","detail":"x"})"));
    EXPECT_EQ(withBody.error()->userInfo().value(u"detail"_s).toString(), u"x"_s);
}

// Matching is on the whole text, so a leading blank already gives the fallback code 1. Several
// texts may share a code, as both start rows give 5. Codes 7 and 21 have no row because they come
// from the state of the body, not from a text.
TEST(TovrinRestParser, TheErrorTable) {
    const std::vector<std::pair<QString, qint64>> rows{
        {u"InvalidToken"_s, 2},
        {u"NoSuchConnection"_s, 2},
        {u"InvalidStartDate"_s, 5},
        {u"InvalidStartTime"_s, 5},
        {u"InvalidEndDate"_s, 6},
        {u"InvalidEndTime"_s, 6},
        {u"ServerUnavailable"_s, 8},
        {u"NotAuthorized"_s, 9},
        {u"NoSuchMeeting"_s, 10},
        {u"Server.userException"_s, 11},
        {u"NoSuchMember"_s, 12},
        {u"InvalidEmail"_s, 13},
        {u"5215111544210354177"_s, 13},
        {u"EmailExists"_s, 14},
        {u"InvalidLogin"_s, 15},
        {u"invalid_client"_s, 16},
        {u"908320100164795137"_s, 17},
        {u"1947577391228033025"_s, 18},
        {u"500"_s, 19},
        {u"405"_s, 20},
        {u"Profile not found."_s, 22},
        {u"Something else"_s, 1},
        {u" InvalidToken"_s, 1},
    };
    for (const auto& [text, code] : rows)
        EXPECT_EQ(TovrinRestParser::mapErrorStringToCode(text), code) << text.toStdString();
}

// Follows one parser through the life of its error: not found, found and kept, replaced by the
// caller, then built again from a code.
TEST(TovrinRestParser, SetErrorsAndLaterReads) {
    TovrinRestParser parser(QVariantMap{{u"id"_s, u"1"_s}});
    EXPECT_FALSE(parser.error());
    // Nothing found is looked up again on the next read.
    parser.setJsonDictionary({{u"err"_s, u"InvalidLogin"_s}});
    // This read is what fixes the error. The next dictionary has a different err, yet the answer
    // stays 15.
    EXPECT_EQ(codeOf(parser), 15);
    parser.setJsonDictionary({{u"err"_s, u"NotAuthorized"_s}});
    EXPECT_EQ(codeOf(parser), 15); // once found, kept
    parser.setError(fnd::Error(u"Transport"_s, 2));
    EXPECT_EQ(parser.error()->domain(), u"Transport"_s);
    // Builds a new error with the code given and the current dictionary as user info. The text is
    // therefore NotAuthorized, from the last dictionary set, although the code is 14.
    parser.setErrorCode(14);
    EXPECT_EQ(parser.error()->userInfo().value(u"err"_s).toString(), u"NotAuthorized"_s);
}

TEST(TovrinRestParser, BuildingListsOfTheCallersClass) {
    // The class is named as the template argument so that the elements come back as MeetingReply
    // and title() can be called. Without an argument the elements are plain parsers.
    const auto two =
        MeetingReply::buildArrayFromData<MeetingReply>(QByteArray(R"([{"title":"A"},{"title":"B"}])"));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]->title(), u"B"_s);
    // A lone object counts as a list of one, while a bare text or unreadable bytes give an empty
    // list.
    EXPECT_EQ(TovrinRestParser::buildArrayFromData(QByteArray(R"({"title":"A"})")).size(), 1u);
    EXPECT_TRUE(TovrinRestParser::buildArrayFromData(QByteArray("not json")).empty());
    EXPECT_TRUE(TovrinRestParser::buildArrayFromData(std::nullopt).empty());
    EXPECT_TRUE(TovrinRestParser::buildArrayFromData(QByteArray("\"text\"")).empty());
    // Elements that are not objects keep their place, as empty replies.
    EXPECT_EQ(TovrinRestParser::buildArrayFromData(QByteArray(R"([1,{"title":"A"}])")).size(), 2u);

    // For an array body the dictionary is that of the first element, and jsonObject() still holds
    // the whole array.
    TovrinRestParser first(QByteArray(R"([{"title":"A"},{"title":"B"}])"));
    EXPECT_EQ(first.jsonDictionary().value(u"title"_s).toString(), u"A"_s);
    EXPECT_EQ(first.jsonObject().toList().size(), 2);
}

// Fixes what each reader makes of missing or odd members, since callers rely on these fallbacks
// instead of checking for errors.
TEST(TovrinRestParser, MemberReaders) {
    EXPECT_EQ(TovrinRestParser::parseForStringOrNumber(qint64(42)), u"42"_s);
    EXPECT_EQ(TovrinRestParser::parseForStringOrNumber(QVariant()), u""_s);
    // Needed beside the line above, because Qt compares a null and an empty string as equal. This
    // reader gives an empty string for a missing value, while parseForString gives a null one.
    EXPECT_FALSE(TovrinRestParser::parseForStringOrNumber(QVariant()).isNull());
    EXPECT_EQ(TovrinRestParser::parseForStringOrNumber(2.5), u"2.5"_s);
    EXPECT_EQ(TovrinRestParser::parseForString(u"x"_s), u"x"_s);
    EXPECT_TRUE(TovrinRestParser::parseForString(QVariant()).isNull());
    EXPECT_TRUE(TovrinRestParser::parseForString(QVariantMap{}).isNull());

    // Just the lower-case text counts as true. A JSON true, the number 1 and upper case all read
    // as false.
    EXPECT_TRUE(TovrinRestParser::parseBOOL(u"true"_s));
    for (const QVariant& v : {QVariant(u"TRUE"_s), QVariant(true), QVariant(qint64(1)), QVariant()})
        EXPECT_FALSE(TovrinRestParser::parseBOOL(v));

    EXPECT_EQ(TovrinRestParser::parseInt(qint64(7)), 7);
    // Skips leading blanks and stops at the first character that is not a digit, so " 12abc" gives
    // 12. Text without leading digits gives 0.
    EXPECT_EQ(TovrinRestParser::parseInt(u" 12abc"_s), 12);
    EXPECT_EQ(TovrinRestParser::parseInt(u"-3"_s), -3);
    EXPECT_EQ(TovrinRestParser::parseInt(u"abc"_s), 0);
    EXPECT_EQ(TovrinRestParser::parseInt(QVariant()), 0);
    // Too large a value is held at INT32_MAX, 2147483647, instead of wrapping round. The double
    // below needs the same care, because converting an out-of-range double to an integer is
    // undefined in C++.
    EXPECT_EQ(TovrinRestParser::parseInt(u"99999999999999999999999"_s), INT32_MAX);
    EXPECT_EQ(TovrinRestParser::parseInt(1e300), INT32_MAX);

    // The accepted form has a dot and then a numeric offset after the seconds. The same time with
    // Z or with no offset is refused. serializeDate writes neither dot nor offset, so its own
    // output cannot be read back by parseDate.
    const auto date = TovrinRestParser::parseDate(u"2026-03-01T10:20:30.+0000"_s);
    ASSERT_TRUE(date);
    EXPECT_EQ(TovrinRestSerializer::serializeDate(*date), u"2026-03-01T10:20:30"_s);
    EXPECT_FALSE(TovrinRestParser::parseDate(u"2026-03-01T10:20:30Z"_s));
    EXPECT_FALSE(TovrinRestParser::parseDate(u"2026-03-01T10:20:30"_s));
    EXPECT_FALSE(TovrinRestParser::parseDate(QVariant()));
}

TEST(TovrinRestSerializer, CompactJsonAndMemberTexts) {
    // The base class has no members to write and gives nothing; a null error pointer is allowed.
    EXPECT_FALSE(TovrinRestSerializer().serialize(nullptr));
    fnd::Error error;
    const auto bytes = SubscribeBody().serialize(&error);
    ASSERT_TRUE(bytes);
    // None of the values holds a blank, so one found here could only come from formatting.
    EXPECT_FALSE(bytes->contains(' '));
    // Reads the bytes back instead of comparing them, which leaves member order and the style of
    // escaping open.
    auto read = fnd::Json::parse(*bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toMap().value(u"url"_s).toString(), u"https://h/cb?a=1&b=\"2\""_s);
    EXPECT_EQ(read->toMap().value(u"enabled"_s).toString(), u"true"_s);

    EXPECT_EQ(TovrinRestSerializer::serializeBool(true), u"true"_s);
    EXPECT_EQ(TovrinRestSerializer::serializeBool(false), u"false"_s);
    // Any number but zero should count as true, which is why 2 is tried and not 1.
    EXPECT_EQ(TovrinRestSerializer::serializeBoolNumber(qint64(2)), u"true"_s);
    EXPECT_EQ(TovrinRestSerializer::serializeBoolNumber(qint64(0)), u"false"_s);
    EXPECT_EQ(TovrinRestSerializer::serializeDate(std::nullopt), u""_s);
    EXPECT_EQ(TovrinRestSerializer::serializeDate(fnd::Date::fromMSecsSinceEpoch(0)),
              u"1970-01-01T00:00:00"_s);

    // JSON has no form for NaN, so writing must fail and fill in the error. The override may be
    // private because the base calls it through the virtual function.
    class Unwritable : public TovrinRestSerializer {
        std::optional<QVariantMap> keyValues() const override { return QVariantMap{{u"nan"_s, qQNaN()}}; }
    };
    EXPECT_FALSE(Unwritable().serialize(&error));
    EXPECT_EQ(error.code(), fnd::kJsonWriteInvalidError);
}

} // namespace rest_parser_test
