// The header parser: lexical items, parameters, bracketed items and unstructured text with RFC 2047
// encoded-words.
#include "LogCapture.h"
#include "TestSupport.h"
#include "mime/RFC822HeaderParser.h"

#include <gtest/gtest.h>

namespace header_parser_test {

namespace {

using namespace Qt::StringLiterals;

using Item = std::pair<quint64, QString>;

std::vector<Item> items(const QString& content) {
    // The header's name plays no part in these checks; the content is what is split.
    RFC822HeaderParser parser(u"x"_s, content);
    std::vector<Item> result;
    // The cap ends the loop even if the parser stopped moving forward, so such a mistake shows as
    // a wrong list and not as a test that hangs.
    for (int i = 0; i < 50; ++i) {
        // No expected item has type 99, so a parser that forgot to set the type would be noticed.
        quint64 type = 99;
        const QString text = parser.parseItem(&type);
        if (type == RFC822HeaderParser::ItemTypeEnd) {
            // The end is reported with null text, which sets it apart from an empty quoted string:
            // that is an item of its own, of type 2.
            EXPECT_TRUE(text.isNull());
            break;
        }
        result.emplace_back(type, text);
    }
    return result;
}

QString unstructured(const QString& content) {
    RFC822HeaderParser parser(u"subject"_s, content);
    return parser.parseUnstructuredText();
}

} // namespace

TEST(HeaderParser, Items) {
    // Type 1 is an atom, 2 a quoted string, 3 the content of square brackets and 4 a single
    // special character. "charset=" is one atom with its equals sign, while the period is a
    // special, so "y.z" gives three items. Comments vanish with their nested ones, and escapes in
    // quoted strings are undone.
    const std::vector<std::pair<QString, std::vector<Item>>> cases = {
        {u"text/plain; charset=\"us-ascii\""_s,
         {{1, u"text/plain"_s}, {4, u";"_s}, {1, u"charset="_s}, {2, u"us-ascii"_s}}},
        {u"(a comment (nested)) atom"_s, {{1, u"atom"_s}}},
        {u"\"a\\\"b\""_s, {{2, u"a\"b"_s}}},
        {u"[1.2.3.4] x@y.z"_s,
         {{3, u"1.2.3.4"_s}, {1, u"x"_s}, {4, u"@"_s}, {1, u"y"_s}, {4, u"."_s}, {1, u"z"_s}}},
        {u"=?utf-8?q?a_b?= r\u00E9sum\u00E9"_s, {{1, u"=?utf-8?q?a_b?="_s}, {1, u"r\u00E9sum\u00E9"_s}}},
        {u"\"\""_s, {{2, u""_s}}},
        {u"  \t "_s, {}},
        {u""_s, {}},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(items(content), expected) << content.toStdString();
}

TEST(HeaderParser, AnUnclosedQuoteBecomesASpecial) {
    // The quote is given back as a single character of type 4, and reading goes on right behind
    // it, so the text after it is not lost.
    EXPECT_EQ(items(u"\"unterminated"_s), (std::vector<Item>{{4, u"\""_s}, {1, u"unterminated"_s}}));
    // Counted before the next reading, which leaves a token open as well.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Bracketed token is missing closing bracket"_s).size(), 1u);
    // A trailing backslash escapes nothing and leaves the token open.
    EXPECT_EQ(items(u"(abc\\"_s).front(), Item(4, u"("_s));
}

TEST(HeaderParser, Parameters) {
    struct Case {
        QString content;
        QString name;
        QString value;
    };
    // Blanks around the equals sign do not matter, and the first equals sign is the one that
    // divides: "a=b=c" gives the value "b=c". Quoted values lose their quotes.
    const Case cases[] = {
        {u"; charset=\"us-ascii\""_s, u"charset"_s, u"us-ascii"_s},
        {u"; charset=utf-8"_s, u"charset"_s, u"utf-8"_s},
        // Unquoted values are RFC 2045 tokens: they run on across periods.
        {u"; filename = report.pdf"_s, u"filename"_s, u"report.pdf"_s},
        {u"; name=report.final.pdf ; x=y"_s, u"name"_s, u"report.final.pdf"_s},
        {u"; boundary=----=_NextPart_000_0001"_s, u"boundary"_s, u"----=_NextPart_000_0001"_s},
        {u"; a =b"_s, u"a"_s, u"b"_s},
        {u"; a= \"q\""_s, u"a"_s, u"q"_s},
        {u"; a=b=c"_s, u"a"_s, u"b=c"_s},
    };
    for (const auto& c : cases) {
        RFC822HeaderParser parser(u"content-type"_s, c.content);
        QString value;
        // One call reads one parameter, so in "; name=report.final.pdf ; x=y" the second one is
        // left for a further call.
        EXPECT_EQ(parser.parsePropertyItemWithSeparator(u";"_s, &value), c.name) << c.content.toStdString();
        EXPECT_EQ(value, c.value) << c.content.toStdString();
    }
}

TEST(HeaderParser, AFailedParameterReadingPutsTheOffsetBack) {
    // Each text fails for a reason of its own: no separator, a quoted name, no value, no equals
    // sign. The message tells which.
    const std::pair<QString, QString> cases[] = {
        {u"charset=x"_s, u"Separator between property items is missing"_s},
        {u"; \"q\"=x"_s, u"Separator item doesn't start with an atom"_s},
        {u"; a= ;"_s, u"'Property=' not followed by atom or quoted-string"_s},
        {u"; a ;"_s, u"Missing '=' in property"_s},
    };
    for (const auto& [content, message] : cases) {
        RFC822HeaderParser parser(u"content-type"_s, content);
        // Filled beforehand, so that a write to it on the failing path would show.
        QString value = u"untouched"_s;
        EXPECT_TRUE(parser.parsePropertyItemWithSeparator(u";"_s, &value).isNull());
        // With the offset back at the start and the value unchanged, a caller can try another
        // reading of the same text.
        EXPECT_EQ(parser.nextItemOffset(), 0u);
        EXPECT_EQ(value, u"untouched"_s);
        EXPECT_EQ(testsupport::loggedLinesContaining(message).size(), 1u) << message.toStdString();
    }
}

TEST(HeaderParser, BracketedItems) {
    // Blanks around the @ sign are dropped from the identifier, as is a blank ahead of the opening
    // bracket.
    RFC822HeaderParser spaced(u"content-id"_s, u"<abc @ example.com>"_s);
    EXPECT_EQ(spaced.parseBracketedItem(), u"abc@example.com"_s);
    RFC822HeaderParser plain(u"content-id"_s, u" <part1.abc@example.com>"_s);
    EXPECT_EQ(plain.parseBracketedItem(), u"part1.abc@example.com"_s);

    // A quoted string is not accepted between the brackets. The result is null and the offset
    // returns to the start, as with parameters.
    RFC822HeaderParser quoted(u"content-id"_s, u"<\"x\"@example.com>"_s);
    EXPECT_TRUE(quoted.parseBracketedItem().isNull());
    EXPECT_EQ(quoted.nextItemOffset(), 0u);
    RFC822HeaderParser unopened(u"content-id"_s, u"abc>"_s);
    EXPECT_TRUE(unopened.parseBracketedItem().isNull());
    // Each of the two bad texts leaves one message: the missing "<" belongs to "abc>", the other
    // to the quoted identifier.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Bracketed item doesn't start with '<'"_s).size(), 1u);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Bracketed item doesn't finish with '>'"_s).size(), 1u);
}

TEST(HeaderParser, UnstructuredText) {
    // Blanks between two encoded-words are dropped, so the space of "Hello World" has to be
    // encoded in the second word; blanks next to plain text stay. The method letter may be in
    // either case, a language after the charset is ignored, and a blank at the very start of the
    // text is removed.
    const std::pair<QString, QString> cases[] = {
        {u"=?utf-8?Q?Caf=C3=A9?="_s, u"Caf\u00E9"_s},
        {u"=?UTF-8?B?SGVsbG8=?= =?UTF-8?B?IFdvcmxk?="_s, u"Hello World"_s},
        {u"Re: =?utf-8?Q?x?="_s, u"Re: x"_s},
        {u" Re: =?utf-8?Q?x?="_s, u"Re: x"_s},
        {u"=?utf-8?Q?a?= and =?utf-8?Q?b?="_s, u"a and b"_s},
        {u"=?utf-8?Q?a?= =?utf-8?B?Yg==?="_s, u"ab"_s},
        {u"=?utf-8?Q?a?=\t =?utf-8?Q?b?= c"_s, u"ab c"_s},
        {u"=?iso-8859-1?q?p=F6stal?="_s, u"p\u00F6stal"_s},
        {u"=?koi8-r?B?8NLJ18XU?="_s, u"\u041F\u0440\u0438\u0432\u0435\u0442"_s},
        {u"=?utf-8*en?Q?lang?="_s, u"lang"_s},
        {u"a =?utf-8?q?b?= c =?utf-8?q?d?=  \t=?utf-8?q?e?="_s, u"a b c de"_s},
        // Decoded text is not read again, even when it looks like an encoded-word.
        {u"=?utf-8?q?=3D=3Futf-8=3Fq=3Fz=3F=3D?= =?utf-8?q?y?="_s, u"=?utf-8?q?z?=y"_s},
        // Base64 text may hold blanks; the word ends at its "?=", not at the first blank.
        {u"=?utf-8?B?SGVs bG8=?= x"_s, u"Hello x"_s},
        {u" Hello World"_s, u"Hello World"_s},
        {u"plain text ?= no word"_s, u"plain text ?= no word"_s},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(unstructured(content), expected) << content.toStdString();
    // Empty content gives null.
    EXPECT_TRUE(unstructured(u""_s).isNull());
}

TEST(HeaderParser, UndecodableEncodedWordsStopTheDecodingAndKeepTheRest) {
    // The second case shows both halves: "a" is decoded before the bad Base64 is met, and the bad
    // word stays as written. The blank between them stays too, since it is dropped only between
    // words that were both decoded.
    const std::tuple<QString, QString, QString> cases[] = {
        {u"=?no-such-charset?Q?x?="_s, u"=?no-such-charset?Q?x?="_s,
         u"Encoded-word encoding not recognised"_s},
        {u"=?utf-8?Q?a?= =?utf-8?B?Y*==?="_s, u"a =?utf-8?B?Y*==?="_s, u"Failed to decode encoded data"_s},
        {u"=?utf-8?X?abc?= tail"_s, u"=?utf-8?X?abc?= tail"_s,
         u"Missing encoding method, might be coincidence"_s},
        {u"=?utf-8?Q?abc and more"_s, u"=?utf-8?Q?abc and more"_s,
         u"Missing end of encoded-word, might be coincidence"_s},
    };
    for (const auto& [content, expected, message] : cases) {
        EXPECT_EQ(unstructured(content), expected) << content.toStdString();
        // One message for each text: the decoding gives up at the first bad word and does not try
        // again further on.
        EXPECT_EQ(testsupport::loggedLinesContaining(message).size(), 1u) << message.toStdString();
    }
}

} // namespace header_parser_test
