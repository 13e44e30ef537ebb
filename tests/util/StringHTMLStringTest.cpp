/*
 * Checks string-level HTML handling: finding tags outside comments, decoding character references,
 * removing viewport tags, inserting text into the head, and turning plain text into HTML with
 * breaks and links. The functions work on the text itself, so the tests compare exact positions
 * and exact output, spaces included. The last two tests cover results of text checking, taking a
 * mail address from a link and joining address parts into one line.
 */
#include "util/StringHTMLString.h"

#include "util/TextCheckingResultAddresses.h"
#include "util/TextCheckingResultURLs.h"

#include <gtest/gtest.h>

namespace string_html_string_test {

namespace string_htmlstring_test {

namespace {

QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

TEST(StringHTMLStringTest, FindTagSkipsComments) {
    const QString html = s(u"<!-- <body> --><BODY class=\"a\">x</body>");
    // Ranges are a start and a length. The comment takes up characters 0 to 14, so the tag starts
    // at 15, and its 16 characters include the attribute and the closing bracket. The search
    // ignores case: "body" finds "BODY".
    EXPECT_EQ(StringHTMLString::findTagRange(html, s(u"body")), (fnd::Range{15, 16}));
    EXPECT_FALSE(StringHTMLString::findTagRange(s(u"<!-- <body> -->"), s(u"body")).isFound());
    // Several comments, the tag between and after them.
    const QString many = s(u"<!--a--><head><!--<body>--><!--b--><body>");
    // The first comment is 8 characters long, which puts the head tag at 8. That tag's 6
    // characters and the next comments of 13 and 8 put the body tag at 35.
    EXPECT_EQ(StringHTMLString::findTagRange(many, s(u"head")), (fnd::Range{8, 6}));
    EXPECT_EQ(StringHTMLString::findTagRange(many, s(u"body")), (fnd::Range{35, 6}));
    // Only inside the range.
    EXPECT_FALSE(StringHTMLString::findTagRange(many, s(u"body"), {0, 35}).isFound());
    EXPECT_EQ(StringHTMLString::findTagRange(many, s(u"head"), {8, 6}), (fnd::Range{8, 6}));
    // Starting at 9 cuts off the tag's opening bracket, so nothing matches. The length of 100
    // reaches past the end of the 41-character text and must be tolerated.
    EXPECT_FALSE(StringHTMLString::findTagRange(many, s(u"head"), {9, 100}).isFound());
    // An unclosed comment is no comment.
    EXPECT_EQ(StringHTMLString::findTagRange(s(u"<!-- <body>"), s(u"body")), (fnd::Range{5, 6}));
    // The tag name is matched as a prefix.
    EXPECT_EQ(StringHTMLString::findTagRange(s(u"<header>"), s(u"head")), (fnd::Range{0, 8}));
}

// An unterminated comment full of line breaks must not stop the comment search from working.
TEST(StringHTMLStringTest, CharacterReferencesDecoded) {
    struct Case {
        const char16_t* text;
        const char16_t* decoded;
    };
    // References may be named, decimal or hexadecimal, with x in either case. U+1F600 needs two
    // UTF-16 units. Zero, surrogates such as D800 and values above 10FFFF are no characters and
    // stay as written, as does a name without its semicolon. In "&&amp;" the first ampersand stays
    // and the second starts the reference.
    const Case cases[] = {
        {u"Tom &amp; Jerry &lt;3&gt; &quot;x&quot; &apos;y&apos;", u"Tom & Jerry <3> \"x\" 'y'"},
        {u"Caf&#233; &#xE9;&#X41; &nbsp;", u"Caf\u00e9 \u00e9A \u00a0"},
        {u"&#x1F600;", u"\U0001F600"},
        // Nothing named: left as written.
        {u"&bogus; &#0; &#xD800; &#x110000; &#12a; & alone; AT&T",
         u"&bogus; &#0; &#xD800; &#x110000; &#12a; & alone; AT&T"},
        {u"&amp", u"&amp"},
        {u"&&amp;", u"&&"},
        {u"no references", u"no references"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringHTMLString::stringByDecodingHTMLEntities(s(c.text)), s(c.decoded))
            << s(c.text).toStdString();
}

TEST(StringHTMLStringTest, FindTagWithUnterminatedCommentAfterwards) {
    // The tag stands before the unclosed comment, so neither that comment nor the 120 line-break
    // characters after it may affect the result: start 15, length 11.
    QString html = s(u"<!-- <body> --><body id=2><!--");
    for (int i = 0; i < 60; ++i)
        html += s(u"\r\n");
    EXPECT_EQ(StringHTMLString::findTagRange(html, s(u"body")), (fnd::Range{15, 11}));
}

TEST(StringHTMLStringTest, StripViewportBeforeBody) {
    // With a body present, the viewport tag in the head goes and the one after the body tag stays.
    // In the next case there is no body, and both tags go. Meta tags with another name are kept.
    EXPECT_EQ(
        StringHTMLString::stripViewPortMetaTag(
            s(u"<head><meta name=\"viewport\" content=\"w\"></head><body><meta name = \"viewport\"></body>")),
        s(u"<head></head><body><meta name = \"viewport\"></body>"));
    EXPECT_EQ(
        StringHTMLString::stripViewPortMetaTag(s(u"<meta name=\"viewport\">a<meta name=\"viewport\" x>b")),
        s(u"ab"));
    EXPECT_EQ(StringHTMLString::stripViewPortMetaTag(s(u"<meta name=\"description\">")),
              s(u"<meta name=\"description\">"));
}

TEST(StringHTMLStringTest, HeaderAddText) {
    const QString t = s(u"<style>T</style>");
    // Where the text goes depends on what the page has. A self-closing head is opened up and given
    // an end tag, an ordinary head gets the text right after its start tag, and without a head a
    // complete one is put before the body. A head inside a comment does not count. Viewport tags
    // are removed on the way, but just when there is a place for the text.
    const std::pair<QString, QString> cases[] = {
        {s(u"<html><head/><body>x</body></html>"),
         s(u"<html><head> <style>T</style> </head><body>x</body></html>")},
        {s(u"<HEAD id=\"h\" / ><body>"), s(u"<HEAD id=\"h\" > <style>T</style> </head><body>")},
        {s(u"<html><head >\n<title>a</title></head><body>"),
         s(u"<html><head > <style>T</style>\n<title>a</title></head><body>")},
        {s(u"<html><body>x</body>"), s(u"<html><head><style>T</style></head><body>x</body>")},
        {s(u"<head><meta name=\"viewport\" content=\"a\"></head><body>"),
         s(u"<head> <style>T</style></head><body>")},
        {s(u"<!-- <head> --><body>"), s(u"<!-- <head> --><head><style>T</style></head><body>")},
        // A "/" inside an attribute does not make the head self-closing.
        {s(u"<head profile=\"http://x/y\"><title>a</title></head><body>"),
         s(u"<head profile=\"http://x/y\"> <style>T</style><title>a</title></head><body>")},
        // Neither head nor body: unchanged, viewport tags included.
        {s(u"plain text"), s(u"plain text")},
        {s(u"<meta name=\"viewport\" content=\"a\">text"), s(u"<meta name=\"viewport\" content=\"a\">text")},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(StringHTMLString::headerAddText(html, t), expected) << html.toStdString();
}

TEST(StringHTMLStringTest, LineFeedsAndText) {
    // The input holds both a backslash followed by the letter n and a real line feed; either one
    // becomes a break.
    EXPECT_EQ(StringHTMLString::replaceLineFeedWithBrakeTag(s(u"a\\nb\nc")), s(u"a<br>b<br>c"));
    // A carriage return with its line feed counts as one break, while either character alone makes
    // one too. Spaces become non-breaking ones.
    EXPECT_EQ(StringHTMLString::convertTextToHTML(s(u"a & b <c>\r\nd\re\nf")),
              s(u"a&nbsp;&amp;&nbsp;b&nbsp;&lt;c&gt;<br>d<br>e<br>f"));
    EXPECT_EQ(StringHTMLString::convertTextToHTML(s(u"\r\n")), s(u"<br>"));
    // The written-out \n and the following line break make three lines, of which the middle one is
    // empty. An empty line gets a break inside its div, and the spaces around the last line are
    // kept.
    EXPECT_EQ(
        StringHTMLString::replaceLineFeedWithDivTag(s(u"Best,\\n\r\n  John ")),
        s(u"<div dir=\"auto\">Best,</div><div dir=\"auto\"><br/></div><div dir=\"auto\">  John </div>"));
    EXPECT_EQ(StringHTMLString::replaceLineFeedWithDivTag(s(u"")), s(u"<div dir=\"auto\"><br/></div>"));
}

TEST(StringHTMLStringTest, LinksFromText) {
    // An address runs up to a space or a "<" and keeps its case. Just http and https are linked,
    // so the ftp text comes back unchanged.
    const std::pair<QString, QString> cases[] = {
        {s(u"see http://x.com/a?b=1 now"),
         s(u"see <a href=\"http://x.com/a?b=1\">http://x.com/a?b=1</a> now")},
        {s(u"HTTPS://X.COM<br>"), s(u"<a href=\"HTTPS://X.COM\">HTTPS://X.COM</a><br>")},
        {s(u"a http://1 b https://2"),
         s(u"a <a href=\"http://1\">http://1</a> b <a href=\"https://2\">https://2</a>")},
        {s(u"ftp://x.com"), s(u"ftp://x.com")},
        // A quote cannot close the attribute.
        {s(u"http://x.com/\"onmouseover=\"alert(1)"),
         s(u"<a "
           u"href=\"http://x.com/&quot;onmouseover=&quot;alert(1)\">http://x.com/"
           u"&quot;onmouseover=&quot;alert(1)</a>")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringHTMLString::convertURLToLinks(text), expected) << text.toStdString();
}

TEST(TextCheckingResultTest, MailtoAddress) {
    fnd::TextCheckingResult link;
    link.url = fnd::Url::fromString(s(u"mailto:bob@x.com"));
    // Stops the test here if the text could not be parsed, before the missing URL is used.
    ASSERT_TRUE(link.url);
    EXPECT_EQ(TextCheckingResultURLs::emailAddressFromURL(link), s(u"bob@x.com"));

    fnd::TextCheckingResult shortLink;
    // "a:b" is shorter than "mailto:", so cutting off that prefix must cope with too little text
    // and give an empty string.
    shortLink.url = fnd::Url::fromString(s(u"a:b"));
    ASSERT_TRUE(shortLink.url);
    EXPECT_EQ(TextCheckingResultURLs::emailAddressFromURL(shortLink), s(u""));

    fnd::TextCheckingResult address;
    // A result that is not a link gives no value at all, as opposed to the empty string for a link
    // without an address.
    address.resultType = fnd::TextCheckingResult::Type::Address;
    EXPECT_EQ(TextCheckingResultURLs::emailAddressFromURL(address), std::nullopt);
}

TEST(TextCheckingResultTest, AddressOnOneLine) {
    fnd::TextCheckingResult result;
    result.resultType = fnd::TextCheckingResult::Type::Address;
    EXPECT_EQ(TextCheckingResultAddresses::toAddressString(result), s(u""));

    // The empty state is skipped together with its comma.
    result.addressComponents = {
        {s(u"City"), s(u"Springfield")}, {s(u"Country"), s(u"USA")}, {s(u"State"), s(u"")}};
    EXPECT_EQ(TextCheckingResultAddresses::toAddressString(result), s(u"Springfield, USA"));

    // The parts are given in a different order from the expected one: the output order is street,
    // city, state, ZIP, country, whatever the order here.
    result.addressComponents = {{s(u"Country"), s(u"USA")},
                                {s(u"ZIP"), s(u"62701")},
                                {s(u"State"), s(u"IL")},
                                {s(u"City"), s(u"Springfield")},
                                {s(u"Street"), s(u"1 Main St")}};
    EXPECT_EQ(TextCheckingResultAddresses::toAddressString(result),
              s(u"1 Main St, Springfield, IL, 62701, USA"));
}

} // namespace

} // namespace string_htmlstring_test

} // namespace string_html_string_test
