/*
 * Pins down how JSON text becomes a QVariant tree and how such a tree becomes text again,
 * including the errors for input that either direction refuses. Two helpers unwrap successful
 * results, and one shared sample value serves the compact, pretty and round-trip tests, so a
 * change to it must be carried into both expected texts. Across the tests a JSON null corresponds
 * to an invalid QVariant, and a bare scalar at the top level needs allowFragments in both
 * directions.
 */
#include "platform/foundation/Json.h"

#include "platform/foundation/Date.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace json_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// A refused text records a test failure and yields an invalid QVariant, which is also what a
// parsed null looks like; the recorded failure tells the two apart. The error is read only when
// the expectation fails.
QVariant parseFragment(const QByteArray& text) {
    const auto result = Json::parse(text, {.allowFragments = true});
    EXPECT_TRUE(result.ok()) << text.toStdString() << ": " << result.error().description().toStdString();
    return result.ok() ? *result : QVariant();
}

QByteArray write(const QVariant& value, const JsonWriteOptions& options = {}) {
    const auto result = Json::serialize(value, options);
    EXPECT_TRUE(result.ok()) << result.error().description().toStdString();
    return result.ok() ? *result : QByteArray();
}

// QVariantMap keeps its keys sorted, so the written forms start with "count" and end with "ratio"
// whatever the order here. The values cover each JSON kind, with an empty list and an empty map as
// well.
const QVariantMap& sample() {
    static const QVariantMap value{
        {u"name"_s, u"Ann \"A\" \u00E9\u4E2D\U0001F600"_s},
        {u"count"_s, qint64(3)},
        {u"ratio"_s, 0.25},
        {u"on"_s, true},
        {u"nothing"_s, QVariant()},
        {u"list"_s, QVariantList{qint64(1), u"two"_s, QVariantMap{{u"x"_s, false}}, QVariantList()}},
        {u"empty"_s, QVariantMap()},
    };
    return value;
}

} // namespace

TEST(JsonRead, ScalarsKeepTheirKindAndIntegerPrecision) {
    // Text without a fraction or exponent becomes a qint64 as long as it fits. 9223372036854775808
    // is one past the maximum and falls back to double, while "1.0" and "1e2" are doubles despite
    // their whole values. The string with a NUL inside is built with an explicit length of 8, as a
    // search for the terminator would stop after "nul".
    const struct {
        const char* text;
        QVariant expected;
        int type;
    } cases[] = {
        {"0", qint64(0), QMetaType::LongLong},
        {"-0", qint64(0), QMetaType::LongLong},
        {"9007199254740993", qint64(9007199254740993LL), QMetaType::LongLong}, // 2^53 + 1: not a double
        {"9223372036854775807", std::numeric_limits<qint64>::max(), QMetaType::LongLong},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), QMetaType::LongLong},
        {"9223372036854775808", 9223372036854775808.0, QMetaType::Double},
        {"1.0", 1.0, QMetaType::Double},
        {"1e2", 100.0, QMetaType::Double},
        {"-2.5E-3", -0.0025, QMetaType::Double},
        {"0.1", 0.1, QMetaType::Double},
        {"true", true, QMetaType::Bool},
        {"false", false, QMetaType::Bool},
        {"\"\"", u""_s, QMetaType::QString},
        {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", u"a\"b\\c/d\b\f\n\r\t"_s, QMetaType::QString},
        {"\"\\u00e9\\u4E2D\\ud83d\\ude00\"", u"\u00E9\u4E2D\U0001F600"_s, QMetaType::QString},
        {"\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"", u"\u00E9\u4E2D\U0001F600"_s, QMetaType::QString},
        {"\"nul\\u0000byte\"", QString::fromUtf16(u"nul\0byte", 8), QMetaType::QString},
    };
    for (const auto& c : cases) {
        const QVariant value = parseFragment(c.text);
        // The type needs its own check because QVariant equality converts between numeric types: a
        // double 1.0 would equal a qint64 1.
        EXPECT_EQ(value.metaType().id(), c.type) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
    const QVariant null = parseFragment("null");
    EXPECT_FALSE(null.isValid());
}

TEST(JsonRead, ContainersNullsAndDuplicateKeys) {
    // The leading bytes EF BB BF are a UTF-8 byte order mark, which the reader has to skip along
    // with the white space around the object.
    const auto result =
        Json::parse("\xEF\xBB\xBF { \"a\" : [1, null, {\"b\": []}], \"a2\": {}, \"d\": 1, \"d\": 2 }\n");
    ASSERT_TRUE(result.ok()) << result.error().description().toStdString();
    const QVariantMap map = result->toMap();
    EXPECT_EQ(map.size(), 3);
    const QVariantList a = map[u"a"_s].toList();
    ASSERT_EQ(a.size(), 3);
    // A null keeps its place in the array, which is why the size above is 3 and the object sits at
    // index 2.
    EXPECT_FALSE(a[1].isValid());
    EXPECT_EQ(a[2], QVariant(QVariantMap{{u"b"_s, QVariantList()}}));
    EXPECT_EQ(map[u"a2"_s].metaType().id(), QMetaType::QVariantMap);
    EXPECT_EQ(map[u"d"_s].toLongLong(), 2); // the last duplicate wins
}

TEST(JsonRead, RefusesInvalidTextWithAnOffset) {
    // Offsets count from zero and point at what could not be accepted. In {"a":1,} the brace after
    // the comma is at 7, and in [01] the digit after the leading zero is at 2. A number out of
    // range, a bad escape or malformed UTF-8 is reported where it starts: 1 for 1e400, 2 for the
    // escapes and byte sequences. Text that ends too early gives its length, as 6 for the unclosed
    // string.
    const struct {
        QByteArray text;
        qsizetype offset;
    } cases[] = {
        {"", 0},
        {"   ", 3},
        {"{\"a\":1,}", 7},
        {"[1,]", 3},
        {"[1 2]", 3},
        {"{'a':1}", 1},
        {"{\"a\" 1}", 5},
        {"{a:1}", 1},
        {"[01]", 2},
        {"[+1]", 1},
        {"[.5]", 1},
        {"[1.]", 3},
        {"[1e]", 3},
        {"[-]", 2},
        {"[NaN]", 1},
        {"[Infinity]", 1},
        {"[tru]", 1},
        {"[nul]", 1},
        {"[1e400]", 1},
        {"[\"tab\there\"]", 5},
        {"[\"line\nbreak\"]", 6},
        {"[\"\\x41\"]", 2},
        {"[\"\\u12G4\"]", 2},
        {"[\"\\ud800\"]", 2},
        {"[\"\\ud800\\u0041\"]", 2},
        {"[\"\\udc00\"]", 2},
        {"[\"\xC0\x80\"]", 2},         // overlong
        {"[\"\xED\xA0\x80\"]", 2},     // encoded surrogate
        {"[\"\xF4\x90\x80\x80\"]", 2}, // past U+10FFFF
        {"[\"\xE4\xB8\"]", 2},         // truncated sequence
        {"[\"\xFF\"]", 2},
        {"[\"open", 6},
        {"[1] x", 4},
        {"[1][2]", 3},
        {"/* c */ [1]", 0},
        {"[1] // c", 4},
        {"42", 0}, // a fragment without allowFragments
        {"\"text\"", 0},
    };
    for (const auto& c : cases) {
        const auto result = Json::parse(c.text);
        ASSERT_FALSE(result.ok()) << c.text.toStdString();
        EXPECT_EQ(result.error().domain(), QString::fromUtf16(kCocoaErrorDomain));
        EXPECT_EQ(result.error().code(), kJsonReadCorruptError);
        // The full stop belongs to the pattern: without it an expected offset of 1 would also
        // match a message that says 13.
        EXPECT_TRUE(result.error().localizedDescription().contains(u"at offset %1."_s.arg(c.offset)))
            << c.text.toStdString() << ": " << result.error().localizedDescription().toStdString();
    }
}

TEST(JsonRead, NestingLimitHoldsWithoutExhaustingTheStack) {
    const auto nestedArrays = [](int depth) -> QByteArray {
        return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth);
    };
    EXPECT_TRUE(Json::parse(nestedArrays(kJsonMaxDepth)).ok());
    EXPECT_FALSE(Json::parse(nestedArrays(kJsonMaxDepth + 1)).ok());
    // These objects are never closed, so the text is invalid at any depth. What matters is that
    // the call returns an error, since a parser recursing through all 200000 levels could run out
    // of stack.
    EXPECT_FALSE(Json::parse(QByteArray("{\"a\":").repeated(200000)).ok());
}

TEST(JsonWrite, CompactHasNoWhiteSpace) {
    EXPECT_EQ(write(sample()), QByteArray("{\"count\":3,\"empty\":{},\"list\":[1,\"two\",{\"x\":false},[]],"
                                          "\"name\":\"Ann \\\"A\\\" \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\","
                                          "\"nothing\":null,\"on\":true,\"ratio\":0.25}"));
}

TEST(JsonWrite, PrettyIndentsByTwoWithSpacedColons) {
    // Empty containers stay on one line as {} and [], even inside an indented list, and no line
    // break follows the last brace.
    EXPECT_EQ(write(sample(), {.prettyPrinted = true}),
              QByteArray("{\n"
                         "  \"count\" : 3,\n"
                         "  \"empty\" : {},\n"
                         "  \"list\" : [\n"
                         "    1,\n"
                         "    \"two\",\n"
                         "    {\n"
                         "      \"x\" : false\n"
                         "    },\n"
                         "    []\n"
                         "  ],\n"
                         "  \"name\" : \"Ann \\\"A\\\" \xC3\xA9\xE4\xB8\xAD"
                         "\xF0\x9F\x98\x80\",\n"
                         "  \"nothing\" : null,\n"
                         "  \"on\" : true,\n"
                         "  \"ratio\" : 0.25\n"
                         "}"));
}

TEST(JsonWrite, EscapesSlashesUnlessToldNotTo) {
    const QVariantList value{u"a/b"_s};
    // Both spellings are valid JSON for the same string, so the option changes the bytes and not
    // the value read back.
    EXPECT_EQ(write(value), QByteArray("[\"a\\/b\"]"));
    EXPECT_EQ(write(value, {.escapeSlashes = false}), QByteArray("[\"a/b\"]"));
}

TEST(JsonWrite, EscapesControlCharactersAndKeepsNumbersExact) {
    const QVariantList value{QString::fromUtf16(u"\u0001\u001F\t\n\u007F", 5),
                             qulonglong(18446744073709551615ull),
                             std::numeric_limits<qint64>::min(),
                             int(-5),
                             uint(7u),
                             1e300,
                             -0.5,
                             3.0};
    // Control characters without a short escape get four lowercase hex digits, while U+007F is
    // written as it is. The unsigned maximum does not fit a qint64 and a double would round it, so
    // its digits show that it is written as an integer. A double 3.0 comes out as 3 and would read
    // back as a qint64.
    EXPECT_EQ(write(value), QByteArray("[\"\\u0001\\u001f\\t\\n\x7F\",18446744073709551615,"
                                       "-9223372036854775808,-5,7,1e+300,-0.5,3]"));
}

TEST(JsonRoundTrip, WrittenJsonReadsBackEqual) {
    for (const bool pretty : {false, true}) {
        const QByteArray text = write(sample(), {.prettyPrinted = pretty});
        const auto back = Json::parse(text);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, QVariant(sample()));
    }
    // These sit at the edges of their types: 5e-324 is the smallest positive double and
    // 1.7976931348623157e308 the largest finite one. Reading must neither turn the first into zero
    // nor refuse the second as it refuses 1e400.
    const QVariantList numbers{std::numeric_limits<qint64>::max(), 0.1, 1.0 / 3.0, 5e-324,
                               1.7976931348623157e308};
    const auto back = Json::parse(write(numbers));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, QVariant(numbers));
}

TEST(JsonWrite, RefusesWhatJsonCannotHoldAndSaysWhere) {
    // The place is a path from the root, with keys quoted and list positions counted from zero.
    // The infinity is the second element of the list under "a", hence ["a"][1]. A QByteArray is
    // refused even when it holds plain text.
    const struct {
        QVariant value;
        const char* place;
    } cases[] = {
        {QVariantList{std::numeric_limits<double>::quiet_NaN()}, "[0]"},
        {QVariantMap{{u"a"_s, QVariantList{1, std::numeric_limits<double>::infinity()}}}, "[\"a\"][1]"},
        {QVariantMap{{u"when"_s, QVariant::fromValue(Date::now())}}, "[\"when\"]"},
        {QVariantMap{{u"bytes"_s, QByteArray("x")}}, "[\"bytes\"]"},
        {QVariant(qint64(1)), "top level"}, // a fragment without allowFragments
    };
    for (const auto& c : cases) {
        const auto result = Json::serialize(c.value);
        ASSERT_FALSE(result.ok()) << c.place;
        EXPECT_EQ(result.error().code(), kJsonWriteInvalidError);
        EXPECT_TRUE(result.error().localizedDescription().contains(QString::fromUtf8(c.place)))
            << result.error().localizedDescription().toStdString();
    }
    EXPECT_EQ(write(qint64(1), {.allowFragments = true}), QByteArray("1"));
    EXPECT_EQ(write(QVariant(), {.allowFragments = true}), QByteArray("null"));
}

TEST(JsonWrite, NestingLimitMatchesReading) {
    QVariant value = QVariantList();
    // The empty list is already one level, so the loop adds kJsonMaxDepth - 1 more and ends
    // exactly at the limit. With a limit of 3 it would run twice; the extra wrapping below then
    // goes one level too deep.
    for (int depth = 1; depth < kJsonMaxDepth; ++depth)
        value = QVariantList{value};
    EXPECT_TRUE(Json::serialize(value).ok());
    EXPECT_FALSE(Json::serialize(QVariantList{value}).ok());
}

} // namespace json_test
