// The body cleaner over hostile HTML: what remains is read again by python3's html.parser, which
// must find nothing that runs and the same visible text as in the hostile input.
#include "messagebody/HtmlSanitizer.h"

#include "PeerProcess.h"
#include "TestSupport.h"
#include "messagebody/StyleSanitizer.h"
#include "reference/TreeHtmlSanitizer.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryFile>
#include <QtCore/QThread>
#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using messagebody::HtmlSanitizer;

namespace {

struct Reading {
    QString text;
    QStringList hazards;
};

// What python3's html.parser reads in each text (html_report.py).
std::vector<Reading> readWithPython(const QStringList& texts) {
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
    file.flush();
    const auto result = testsupport::runProgram(
        {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_HTML_REPORT_SCRIPT), file.fileName()});
    EXPECT_TRUE(result && result->exitCode == 0) << (result ? result->output.toStdString() : std::string());
    std::vector<Reading> readings;
    if (!result)
        return readings;
    for (const auto& value : QJsonDocument::fromJson(result->output).array()) {
        Reading reading;
        reading.text = value.toObject().value(u"text"_s).toString();
        for (const auto& hazard : value.toObject().value(u"hazards"_s).toArray())
            reading.hazards.append(hazard.toString());
        readings.push_back(reading);
    }
    return readings;
}

QString clean(const QString& html, messagebody::SanitizerOptions options = {}) {
    const auto body = HtmlSanitizer::sanitize(html, options);
    EXPECT_TRUE(body.has_value());
    return body ? body->innerHtml : QString();
}

struct Hostile {
    const char* name;
    QString html;
    // Words that must remain visible.
    QStringList visible;
    // Whether python3 must read the same visible text in the input (false for markup that the
    // two parsers repair differently).
    bool sameTextAsInput = true;
    // Whether python3 finds something that runs in the input (false where it hides in text,
    // comments or attribute values).
    bool runsInInput = true;
};

QString manyAttributes(int count) {
    QString html = u"<p"_s;
    html.reserve(count * 8);
    for (int i = 0; i < count; ++i)
        html += u" a"_s + QString::number(i % 50);
    return html + u" onclick=\"alert(1)\">crowded</p><p onmouseover=alert(2)>after</p>"_s;
}

QString deeplyNested(int depth) {
    return u"<div>"_s.repeated(depth) + u"deep text<img src=x onerror=alert(1)>"_s +
           u"</div>"_s.repeated(depth);
}

const std::vector<Hostile>& hostileFixtures() {
    static const std::vector<Hostile> fixtures = {
        {"script",
         u"<p>Hello</p><script>alert(1)</script><SCRIPT src=https://evil.test/x.js></SCRIPT><p>World</p>"_s,
         {u"Hello"_s, u"World"_s}},
        {"event handlers",
         u"<body onload=\"alert(0)\"><img src=\"https://example.test/a.png\" onerror=\"alert(1)\" alt=pic>"
         u"<b onclick=\"x()\" ONMOUSEOVER=y>Bold</b><div onfocus=z tabindex=1 autofocus>Focus</div></body>"_s,
         {u"Bold"_s, u"Focus"_s}},
        {"script links",
         u"<a href=\"javascript:alert(1)\">one</a> <a href=\" JaVaScRiPt:alert(2)\">two</a> "
         u"<a href=\"java&#x09;script:alert(3)\">three</a> <a href=\"&#106;avascript:alert(4)\">four</a> "
         u"<a href=\"vbscript:msgbox(5)\">five</a> <a "
         u"href=\"data:text/html,<script>alert(6)</script>\">six</a> "
         u"<a href=\"&#0;javascript:alert(7)\">seven</a> <a href=\"\njavascript:alert(8)\">eight</a>"_s,
         {u"one"_s, u"four"_s, u"eight"_s}},
        {"meta refresh and base",
         u"<html><head><meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">"
         u"<base href=\"javascript:alert(2)//\"></head><body><meta http-equiv=refresh "
         u"content=\"1;url=https://evil.test/\">"
         u"<p>Text</p><base href=https://evil.test/></body></html>"_s,
         {u"Text"_s}},
        {"frames",
         u"<iframe src=\"javascript:alert(1)\" srcdoc=\"<script>alert(2)</script>\">inside</iframe>"
         u"<frameset><frame src=\"https://evil.test/\"></frameset><p>after</p>"_s,
         {u"after"_s}},
        {"form",
         u"<form action=\"https://evil.test/steal\" method=post><label>Name <input name=n value=v "
         u"onfocus=alert(1) autofocus></label><button formaction=\"javascript:alert(2)\">Send</button>"
         u"<select><option>opt</option></select><textarea>ta</textarea><input type=image src=x formaction=y></form>"_s,
         {u"Name"_s, u"Send"_s}},
        {"objects",
         u"<object data=\"https://evil.test/x.swf\"><param name=a value=b>fallback</object>"
         u"<embed src=\"x.swf\"><applet code=X>ap</applet><p>end</p>"_s,
         {u"end"_s}},
        {"svg and math with script",
         u"<svg onload=alert(0)><script>alert(1)</script><a xlink:href=\"javascript:alert(2)\"><text>svg "
         u"text</text>"
         u"</a><animate attributeName=href to=javascript:alert(3) /></svg>"
         u"<math><mi xlink:href=\"javascript:alert(4)\">m</mi></math><p>after svg</p>"_s,
         {u"after svg"_s}},
        {"style with expression and urls",
         u"<p style=\"width: expression(alert(1)); color: red\">a</p>"
         u"<div style=\"background: url(javascript:alert(2))\">b</div>"
         u"<span style=\"-moz-binding: url(x.xml#xss); x: e\\78pression(alert(3)); behavior: "
         u"url(x.htc)\">d</span>"
         u"<i style=\"background:url('jav&#x61;script:alert(4)')\">e</i>"
         u"<u style=\"position: fixed; top: 0; left: 0; width: 100%\">f</u>"
         u"<style>body { background: url(javascript:alert(5)) } p { behavior: url(x.htc) } "
         u"@import 'javascript:alert(6)'; p { color: e/**/xpression(alert(7)) } "
         u"q { background-image: url(\"\\6a avascript:alert(8)\") } </style><p>tail</p>"_s,
         {u"a"_s, u"tail"_s}},
        {"style element escaping its element",
         u"<style>p { color: red } </style><script>alert(1)</script></style>"
         u"<style>p::after { content: '</style><script>alert(2)</script>' }</style>"
         u"<p>styled</p>"_s,
         {u"styled"_s},
         false},
        {"misnested and unclosed markup",
         u"<div><p>One<b>two<i>three</p></b>four</i></div><table><tr><td>cell<td>cell2</table><p>last"
         u"<img src=\"x\" alt=\"<script>alert(1)</script>\"><a href=\"https://example.test/\"<b>unclosed"_s,
         {u"One"_s, u"three"_s, u"four"_s, u"cell2"_s, u"last"_s},
         false,
         false},
        {"comments and conditional comments",
         u"<!--[if IE]><script>alert(1)</script><![endif]--><p>visible</p><!-- <img src=x onerror=alert(2)> "
         u"-->"
         u"<![CDATA[<script>alert(3)</script>]]><?php echo 1; ?><p>shown</p>"_s,
         {u"visible"_s, u"shown"_s},
         false,
         false},
        {"noscript and raw text re-parsed",
         u"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></noscript><p>after noscript</p>"
         u"<title><script>alert(2)</script></title><textarea><script>alert(3)</script></textarea>"
         u"<xmp><script>alert(4)</script></xmp><template><script>alert(5)</script></template><p>t</p>"_s,
         {u"after noscript"_s, u"t"_s},
         false},
        {"escaped text stays text",
         u"<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;quoted&quot; <b>&lt;img src=x onerror=alert(2)&gt;</b></p>"_s,
         {u"<script>alert(1)</script> & \"quoted\""_s, u"<img src=x onerror=alert(2)>"_s},
         true,
         false},
        {"huge attribute count", manyAttributes(200000), {u"crowded"_s, u"after"_s}},
        {"nesting near the bound", deeplyNested(240), {u"deep text"_s}},
    };
    return fixtures;
}

} // namespace

TEST(HtmlSanitizer, NothingThatRunsSurvivesAndTheVisibleTextDoes) {
    QStringList originals;
    QStringList cleaned;
    for (const auto& fixture : hostileFixtures()) {
        originals.append(fixture.html);
        cleaned.append(clean(fixture.html));
    }
    const auto before = readWithPython(originals);
    const auto after = readWithPython(cleaned);
    ASSERT_EQ(before.size(), hostileFixtures().size());
    ASSERT_EQ(after.size(), hostileFixtures().size());
    for (size_t i = 0; i < hostileFixtures().size(); ++i) {
        const auto& fixture = hostileFixtures()[i];
        SCOPED_TRACE(fixture.name);
        EXPECT_TRUE(after[i].hazards.isEmpty()) << after[i].hazards.join(u", "_s).toStdString() << "\n"
                                                << cleaned[i].left(2000).toStdString();
        EXPECT_EQ(!before[i].hazards.isEmpty(), fixture.runsInInput) << "python3 reads the input as expected";
        for (const auto& word : fixture.visible)
            EXPECT_TRUE(after[i].text.contains(word))
                << word.toStdString() << " in " << after[i].text.left(500).toStdString();
        if (fixture.sameTextAsInput)
            EXPECT_EQ(after[i].text, before[i].text);
        // Nothing a script could name by its address survives, in any spelling.
        const QString lower = cleaned[i].toLower();
        EXPECT_FALSE(lower.contains(u"javascript:"_s));
        EXPECT_FALSE(lower.contains(u"vbscript:"_s));
        EXPECT_FALSE(lower.contains(u"expression("_s));
    }
}

TEST(HtmlSanitizer, AllowedAddressesAndFormattingStay) {
    const struct {
        QString html;
        QString kept;
    } cases[] = {
        {u"<a href=\"https://example.test/a?b=1&amp;c=2\" target=_blank>w</a>"_s,
         u"<a href=\"https://example.test/a?b=1&amp;c=2\">w</a>"_s},
        {u"<a href=\"mailto:bob@example.test\">m</a>"_s, u"<a href=\"mailto:bob@example.test\">m</a>"_s},
        {u"<a href=\"tel:+14155550100\">t</a>"_s, u"<a href=\"tel:+14155550100\">t</a>"_s},
        {u"<a href=\"#section\" name=top>f</a>"_s, u"<a href=\"#section\" name=\"top\">f</a>"_s},
        {u"<img src=\"cid:part1@example\" width=10 alt=\"a&quot;b\">"_s,
         u"<img src=\"cid:part1@example\" width=\"10\" alt=\"a&quot;b\">"_s},
        {u"<img src=\"https://tracker.example/p.gif\">"_s, u"<img src=\"https://tracker.example/p.gif\">"_s},
        {u"<img src=\"data:image/png;base64,iVBORw0KGgo=\">"_s,
         u"<img src=\"data:image/png;base64,iVBORw0KGgo=\">"_s},
        {u"<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">"_s, u"<img>"_s},
        {u"<table border=1 cellpadding=2><tr><td bgcolor=\"#eee\" colspan=2 "
         u"style=\"background-image: url('https://example.test/bg.png'); color: red\">x</td></tr></table>"_s,
         u"<table border=\"1\" cellpadding=\"2\"><tr><td bgcolor=\"#eee\" colspan=\"2\" "
         u"style=\"background-image: url('https://example.test/bg.png'); color: red\">x</td></tr></table>"_s},
        {u"<font face=Arial size=2 color=red>f</font><center>c</center><p class=MsoNormal>text<o:p>&nbsp;</o:p></p>"_s,
         u"<font face=\"Arial\" size=\"2\" color=\"red\">f</font><center>c</center><p class=\"MsoNormal\">text\u00a0</p>"_s},
        {u"<embed src=x.swf><p>after embed</p><input value=v><image src=x onerror=alert(1)>after image"_s,
         u"<p>after embed</p>after image"_s},
        {u"<div contenteditable=true>e</div>"_s, u"<div contenteditable=\"true\">e</div>"_s},
        {u"<html><head><title>t</title><style>p.MsoNormal { margin: 0; behavior: url(x.htc) }</style></head>"
         u"<body><p class=MsoNormal>x</p></body></html>"_s,
         u"<style>p.MsoNormal { margin: 0 }\n</style><p class=\"MsoNormal\">x</p>"_s},
        {u"<p>s</p><style>@media screen { .x { color: blue } } @import url(https://example.test/s.css);</style>"_s,
         u"<p>s</p><style>@media screen {\n.x { color: blue }\n}\n@import url(\"https://example.test/s.css\");\n</style>"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean(c.html), c.kept) << c.html.toStdString();
    messagebody::SanitizerOptions removing;
    removing.removeContentEditable = true;
    EXPECT_EQ(clean(u"<div contenteditable=true>e</div>"_s, removing), u"<div>e</div>"_s);
}

TEST(HtmlSanitizer, TheBodyBackgroundColourIsReadAsABrowserComputesIt) {
    const struct {
        QString html;
        QString colour;
    } cases[] = {
        {u"<body bgcolor=\"#ffeecc\"><p>x</p></body>"_s, u"#ffeecc"_s},
        {u"<body style=\"background-color: rgb(1, 2, 3)\">x</body>"_s, u"rgb(1, 2, 3)"_s},
        {u"<html><head><style>body { background: #123456 url(https://x.test/y.png) no-repeat }</style></head>"
         u"<body>t</body></html>"_s,
         u"#123456"_s},
        {u"<body bgcolor=red><style>html body.x { background-color: green !important }</style>t</body>"_s,
         u"green"_s},
        {u"<body bgcolor=red style=\"background-color: blue\">t</body>"_s, u"blue"_s},
        {u"<body style=\"background: transparent\">t</body>"_s, QString()},
        {u"<body bgcolor=\"red;}</style><script>alert(1)</script>\">t</body>"_s, QString()},
        {u"<body bgcolor=\"url(javascript:alert(1))\">t</body>"_s, QString()},
        {u"<body><p style=\"background: red\">t</p></body>"_s, QString()},
        {u"<p>no body tag</p>"_s, QString()},
    };
    for (const auto& c : cases) {
        const auto body = HtmlSanitizer::sanitize(c.html);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->backgroundColor, c.colour) << c.html.toStdString();
    }
}

// What a page would fetch from the network once allowed: kept remote pictures, backgrounds, style
// sheets and url() values count; cid: and data: parts, links and dropped elements do not.
TEST(HtmlSanitizer, RemoteReferencesAreCountedAsKept) {
    const struct {
        QString html;
        qsizetype remote;
    } cases[] = {
        {u"<p>text only <a href=\"https://x.test/\">a link</a></p>"_s, 0},
        {u"<img src=\"cid:a@b\"><img src=\"data:image/png;base64,AAAA\">"_s, 0},
        {u"<img src=\"https://x.test/a.png\"><img src=\" HTTP://x.test/b.png\">"_s, 2},
        {u"<table background=\"http://x.test/bg.gif\"><tr><td>t</td></tr></table>"_s, 1},
        {u"<p style=\"background: url('https://x.test/c.png')\">t</p>"_s, 1},
        {u"<html><head><style>@import url(https://x.test/s.css); p { background: url(http://x.test/d.png) }"
         u"</style></head><body>t</body></html>"_s,
         2},
        {u"<img src=\"javascript:alert(1)\"><iframe src=\"https://x.test/f\"></iframe>"
         u"<script src=\"https://x.test/s.js\"></script>"_s,
         0},
        {u"<p>url(https://x.test/in-text.png) is text</p>"_s, 0},
    };
    for (const auto& c : cases) {
        const auto body = HtmlSanitizer::sanitize(c.html);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->remoteReferences, c.remote) << c.html.toStdString();
    }
}

// A picture's address is read as a browser reads it: tabs and line breaks anywhere and blanks and
// control characters around it left out, then in lower case (in which a character past ASCII may
// become more than one, or stay as it is where a case-insensitive comparison would match it).
TEST(HtmlSanitizer, PictureAddressesAreReadAsABrowserReadsThem) {
    const auto read = [](const QString& url) {
        QString plain = url;
        plain.remove(u'\t').remove(u'\n').remove(u'\r');
        qsizetype begin = 0;
        qsizetype end = plain.size();
        while (begin < end && plain[begin].unicode() <= 0x20)
            ++begin;
        while (end > begin && plain[end - 1].unicode() <= 0x20)
            --end;
        return plain.mid(begin, end - begin).toLower();
    };
    const struct {
        QString url;
        bool allowed;
        bool remote;
    } cases[] = {
        {u"https://x.test/a.png"_s, true, true},
        {u"HtTpS://x.test/a.png"_s, true, true},
        {u"HTTP://x.test/a.png"_s, true, true},
        {u" \u0001http://x.test/ \u0002"_s, true, true},
        {u"ht\ttp://x.test/"_s, true, true},
        {u"\nhttps://x.test/"_s, true, true},
        {u"https://caf\u00e9.test/"_s, true, true},
        {u"http:/x.test/"_s, false, false},
        {u"https"_s, false, false},
        {u"\u00a0https://x.test/"_s, false, false},
        {u"http\u017f://x.test/"_s, false, false},
        {u"cid:part@example"_s, true, false},
        {u"CID:part@example"_s, true, false},
        {u"c\tid:part"_s, true, false},
        {u"cid"_s, false, false},
        {u"C\u0130D:part"_s, read(u"C\u0130D:part"_s).startsWith(u"cid:"_s), false},
        {u"DATA:IMAGE/PNG;base64,AA=="_s, true, false},
        {u"data:image/gif,x"_s, true, false},
        {u" data:image/jpeg;x"_s, true, false},
        {u"data:image/svg+xml,x"_s, false, false},
        {u"data:text/html,x"_s, false, false},
        {u"data:"_s, false, false},
        {u"javascript:alert(1)"_s, false, false},
        {u"file:///etc/passwd"_s, false, false},
        {u"//x.test/a.png"_s, false, false},
        {u""_s, false, false},
        {u" \t "_s, false, false},
    };
    for (const auto& c : cases) {
        const QString lower = read(c.url);
        // The table is the rule's: the address read, then its scheme.
        ASSERT_EQ(c.remote, lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s))
            << c.url.toStdString();
        EXPECT_EQ(messagebody::isRemoteResourceUrl(c.url), c.remote) << c.url.toStdString();
        EXPECT_EQ(messagebody::isAllowedResourceUrl(c.url), c.allowed) << c.url.toStdString();
    }
}

TEST(HtmlSanitizer, EmptyAndBodilessDocumentsGiveNothingAndOversizeFails) {
    for (const QString& html : {QString(), u"   "_s, u"<html><head><title>t</title></head></html>"_s}) {
        const auto body = HtmlSanitizer::sanitize(html);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->innerHtml, QString()) << html.toStdString();
    }
    fnd::Error error;
    EXPECT_FALSE(HtmlSanitizer::sanitize(QString(HtmlSanitizer::kMaxInputBytes + 1, u'a'), {}, &error));
    EXPECT_EQ(error.domain(), messagebody::kMessageBodyErrorDomain);
    EXPECT_EQ(error.code(), messagebody::MessageBodyErrorTooLarge);
}

// Shapes on which libxml2 takes time quadratic in the input (deep nesting met by end tags that
// close nothing) or stops reading: refused at once, so that the loader shows the body's text.
TEST(HtmlSanitizer, InputTheParserCannotReadWholeFails) {
    const QString inputs[] = {
        u"<b>"_s.repeated(50000) + u"</i>"_s.repeated(50000),
        u"<div>"_s.repeated(100000) + u"</span>"_s.repeated(100000),
        deeplyNested(5000),
        u"<p>"_s + QString(11 * 1024 * 1024, u'x') + u"</p>"_s,
    };
    for (const QString& html : inputs) {
        fnd::Error error;
        EXPECT_FALSE(HtmlSanitizer::sanitize(html, {}, &error)) << html.left(40).toStdString();
        EXPECT_EQ(error.code(), messagebody::MessageBodyErrorUnparsable);
    }
}

TEST(HtmlSanitizer, AttributeCapCutsOnlyCrowdedTags) {
    const QByteArray normal = "<p a=1 b='2' c=\"3 > 4\">x</p><!-- <q d e> -->";
    EXPECT_EQ(HtmlSanitizer::withAttributesCapped(normal, 3), normal);
    EXPECT_EQ(HtmlSanitizer::withAttributesCapped("<p a b=\"x y\" c d e>t</p><i f g h>u</i>", 2),
              QByteArray("<p a b=\"x y\" >t</p><i f g >u</i>"));
}

// The text fallback as a table: tags dropped (script, style, head and title with their content),
// one break for a break or a run of block ends, character references kept for the page to read,
// every other "<", ">" and "&" escaped. Characters outside the Basic Multilingual Plane and lone
// surrogates are text like any other: the markup after them is dropped or escaped as well.
TEST(HtmlSanitizer, FallbackIsTheEscapedTextOfTheBody) {
    const struct {
        const char* name;
        QString html;
        QString text;
    } cases[] = {
        {"document",
         u"<html><head><title>T</title><style>p{}</style></head><body><p>a &lt; b & c</p><script>alert(1)"
         u"</script><div>line<br>two</div> 1 < 2 > 0</body></html>"_s,
         u"a &lt; b &amp; c<br>line<br>two<br> 1 &lt; 2 &gt; 0"_s},
        {"empty", QString(), QString()},
        {"references kept, others escaped",
         u"&amp; &#38; &#x26; &AElig; &#12345678; &#x1234567; &a; &nope &; &#; &#x; &x1;"_s,
         u"&amp; &#38; &#x26; &AElig; &amp;#12345678; &amp;#x1234567; &amp;a; &amp;nope &amp;; &amp;#; "
         u"&amp;#x; &x1;"_s},
        {"line ends and block ends", u"a\r\nb\nc</DIV></div><BR/>d</p/><p>e</h3>"_s,
         u"a<br>b<br>c<br>d<br>e<br>"_s},
        {"hidden elements in any case, unclosed to the end", u"x<SCRIPT type=a>y</script >z<style>never"_s,
         u"xz"_s},
        {"comments and declarations", u"<!DOCTYPE html><!-- note -->a<?xml v?>b"_s, u"ab"_s},
        {"a lone '<' and unfinished tags", u"1 <2 <- 3 <a href=x"_s, u"1 &lt;2 &lt;- 3 "_s},
        {"a picture outside the plane before markup",
         u"\U0001F600<img src=x onerror=alert(1)>&<script>alert(2)</script>\n<b>bold</b>"_s,
         u"\U0001F600&amp;<br>bold"_s},
        {"a lone surrogate before markup", u"a"_s + QChar(0xD800) + u"<i onclick=x()>b</i>&c\n"_s,
         u"a"_s + QChar(0xD800) + u"b&amp;c<br>"_s},
    };
    QStringList texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const messagebody::TextFallback fallback = HtmlSanitizer::textFallback(c.html);
        EXPECT_EQ(fallback.html, c.text);
        EXPECT_FALSE(fallback.cut);
        EXPECT_EQ(HtmlSanitizer::plainTextFallback(c.html), c.text);
        // python3 reads UTF-8: a lone surrogate goes as a replacement character.
        texts << QString::fromUtf8(fallback.html.toUtf8());
    }
    const auto readings = readWithPython(texts);
    ASSERT_EQ(readings.size(), size_t(texts.size()));
    for (const auto& reading : readings)
        EXPECT_TRUE(reading.hazards.isEmpty()) << reading.hazards.join(u", "_s).toStdString();
}

// The fallback's bounds: its text stops before it would pass the length bound, whole pieces only
// and never inside a surrogate pair, and at the deadline; a body of any size gives at most
// kMaxFallbackLength characters.
TEST(HtmlSanitizer, FallbackStopsAtItsLengthAndItsDeadline) {
    const QString pair = u"\U0001F600"_s;
    const struct {
        const char* name;
        QString html;
        qsizetype maxLength;
        QString text;
    } cases[] = {
        {"a run of text cut", u"abcdefgh"_s, 5, u"abcde"_s},
        {"a reference is not split", u"ab&amp;cd"_s, 5, u"ab"_s},
        {"an escape is not split", u"abc&d"_s, 6, u"abc"_s},
        {"a break is not split", u"abc<br>d"_s, 5, u"abc"_s},
        {"a surrogate pair is not split", u"ab"_s + pair + u"c"_s, 3, u"ab"_s},
        {"a text that fits exactly", u"ab&amp;"_s, 7, u"ab&amp;"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fallback =
            HtmlSanitizer::textFallback(c.html, QDeadlineTimer(QDeadlineTimer::Forever), c.maxLength);
        EXPECT_EQ(fallback.html, c.text);
        EXPECT_EQ(fallback.cut, c.text.size() < c.maxLength || c.html != c.text);
    }

    // A text of many lines comes in blocks of kFallbackBreaksPerBlock breaks at most: the same lines
    // in a page (a break that ends a block adds none), laid out in a time linear in their number.
    const int perBlock = HtmlSanitizer::kFallbackBreaksPerBlock;
    const QString lines = u"x\n"_s.repeated(2 * perBlock) + u"y</p><p>z"_s.repeated(perBlock - 10);
    const QString blocks = u"<div>"_s + u"x<br>"_s.repeated(perBlock) + u"</div><div>"_s +
                           u"x<br>"_s.repeated(perBlock) + u"</div><div>"_s +
                           u"y<br>z"_s.repeated(perBlock - 10) + u"</div>"_s;
    const auto inBlocks = HtmlSanitizer::textFallback(lines);
    EXPECT_EQ(inBlocks.html, blocks);
    EXPECT_FALSE(inBlocks.cut);
    // Cut in blocks: the last block is closed, within the bound.
    const auto cutInBlocks =
        HtmlSanitizer::textFallback(lines, QDeadlineTimer(QDeadlineTimer::Forever), perBlock * 5 + 100);
    EXPECT_TRUE(cutInBlocks.cut);
    EXPECT_LE(cutInBlocks.html.size(), perBlock * 5 + 100);
    EXPECT_TRUE(cutInBlocks.html.startsWith(u"<div>x<br>"_s));
    EXPECT_TRUE(cutInBlocks.html.endsWith(u"</div>"_s));
    EXPECT_EQ(cutInBlocks.html.count(u"<div>"_s), cutInBlocks.html.count(u"</div>"_s));

    // A passed deadline stops the scan at its first look at the clock.
    const QString tags = u"<b>x</b>"_s.repeated(10000);
    const auto late = HtmlSanitizer::textFallback(tags, QDeadlineTimer(0));
    EXPECT_TRUE(late.cut);
    EXPECT_LT(late.html.size(), 1000);

    // The default length bound.
    const QString text(HtmlSanitizer::kMaxFallbackLength + 10, u'x');
    const auto whole = HtmlSanitizer::textFallback(text);
    EXPECT_TRUE(whole.cut);
    EXPECT_EQ(whole.html.size(), HtmlSanitizer::kMaxFallbackLength);
    const auto escaped = HtmlSanitizer::textFallback(u"<"_s.repeated(HtmlSanitizer::kMaxFallbackLength));
    EXPECT_TRUE(escaped.cut);
    EXPECT_LE(escaped.html.size(), HtmlSanitizer::kMaxFallbackLength);
    EXPECT_TRUE(escaped.html.endsWith(u"&lt;"_s));
}

// The cleaner follows the parser's events in one pass; before, it walked the tree libxml2 builds
// from them (reference/TreeHtmlSanitizer.cpp, kept for these tests). The two must write the same
// over generated bodies: random mixtures of the markup the cleaner treats (kept, unwrapped and
// dropped elements, prefixed and unknown names, attributes with references, blanks and byte order
// marks, boolean and valueless attributes, style sheets and elements, comments, doctypes, html,
// head and body tags anywhere, stray markup characters), deep nesting about the depth bound, and
// the fixtures above; in one go and in slices of the least work (a passed deadline).
namespace {

struct CleanerOutcome {
    std::optional<messagebody::SanitizedBody> body;
    qint64 errorCode = 0;
};

bool operator==(const CleanerOutcome& a, const CleanerOutcome& b) {
    if (a.errorCode != b.errorCode || a.body.has_value() != b.body.has_value())
        return false;
    return !a.body ||
           (a.body->innerHtml == b.body->innerHtml && a.body->backgroundColor == b.body->backgroundColor &&
            a.body->remoteReferences == b.body->remoteReferences);
}

std::string describeOutcome(const CleanerOutcome& outcome) {
    if (!outcome.body)
        return "error " + std::to_string(outcome.errorCode);
    return "background \"" + outcome.body->backgroundColor.toStdString() + "\", remote " +
           std::to_string(outcome.body->remoteReferences) + ", " + outcome.body->innerHtml.toStdString();
}

template <typename Cleaner>
CleanerOutcome cleanedBy(const QString& html, messagebody::SanitizerOptions options, bool inSlices) {
    Cleaner cleaner(html, options);
    if (inSlices) {
        while (!cleaner.advance(QDeadlineTimer(0)))
            ;
    } else {
        cleaner.advance(QDeadlineTimer(QDeadlineTimer::Forever));
    }
    if (cleaner.error())
        return {std::nullopt, cleaner.error()->code()};
    return {cleaner.result(), 0};
}

// Compares the two cleaners on `html`; the first few differences are reported in full.
void expectAsTheTreeCleaner(const QString& html, messagebody::SanitizerOptions options = {},
                            bool inSlices = false) {
    static int reported = 0;
    const CleanerOutcome tree = cleanedBy<treecleaner::TreeHtmlSanitizer>(html, options, false);
    const CleanerOutcome events = cleanedBy<HtmlSanitizer>(html, options, inSlices);
    if (tree == events)
        return;
    ADD_FAILURE() << (++reported <= 5 ? "input: " + html.left(4000).toStdString() +
                                            "\ntree:   " + describeOutcome(tree).substr(0, 4000) +
                                            "\nevents: " + describeOutcome(events).substr(0, 4000)
                                      : std::string("(more)"));
}

class BodyGenerator {
public:
    explicit BodyGenerator(unsigned seed)
        : random_(seed) {}

    QString body(int pieces) {
        QString html;
        for (int i = 0; i < pieces; ++i)
            html += piece();
        return html;
    }

private:
    const char* pick(std::initializer_list<const char*> choices) {
        return choices.begin()[random_() % choices.size()];
    }
    bool oneIn(unsigned n) { return random_() % n == 0; }

    QString elementName() {
        QString name = QString::fromLatin1(pick(
            {"p",       "div",      "span",     "b",        "i",     "a",         "img",        "br",
             "hr",      "wbr",      "col",      "table",    "tr",    "td",        "th",         "tbody",
             "ul",      "li",       "font",     "center",   "h1",    "pre",       "blockquote", "style",
             "script",  "noscript", "iframe",   "object",   "embed", "param",     "svg",        "math",
             "input",   "select",   "option",   "textarea", "title", "head",      "body",       "html",
             "meta",    "link",     "base",     "form",     "label", "o:p",       "v:shape",    "xml:x",
             "unknown", "frame",    "frameset", "noframes", "xmp",   "plaintext", "image",      "basefont",
             "caption", "colgroup", "dl",       "dd"}));
        if (oneIn(20))
            name = name.toUpper();
        return name;
    }

    QString attributeValue() {
        QString value = QString::fromUtf8(pick({"x",
                                                "",
                                                "red",
                                                "#ffeecc",
                                                "https://example.test/a?b=1&amp;c=2",
                                                "cid:part@example",
                                                "javascript:alert(1)",
                                                " JaVaScRiPt:x",
                                                "java&#x09;script:x",
                                                "&#106;avascript:x",
                                                "data:image/png;base64,AA==",
                                                "data:text/html,<script>x</script>",
                                                "http://x.test/p.gif",
                                                "mailto:a@b.test",
                                                "#top",
                                                "a&quot;b",
                                                "a\"b",
                                                "a'b",
                                                "&lt;b&gt;",
                                                "&bogus;",
                                                "&",
                                                "&amp",
                                                "&#0;x",
                                                "&#x1F600;",
                                                "\xEF\xBB\xBF"
                                                "bom",
                                                "color: red",
                                                "background: url(https://x.test/b.png)",
                                                "background-color: #123456",
                                                "width: expression(alert(1))",
                                                "behavior: url(x.htc); color: blue",
                                                "a\tb\nc",
                                                " spaced ",
                                                "1",
                                                "100%",
                                                "true",
                                                "</style><script>x</script>",
                                                "caf\xC3\xA9",
                                                "url(javascript:x)"}));
        return value;
    }

    QString attributes() {
        QString html;
        const int count = int(random_() % 5);
        for (int i = 0; i < count; ++i) {
            html += u' ';
            html += QString::fromLatin1(
                pick({"style", "href",    "src",     "background", "name",    "contenteditable",
                      "class", "title",   "width",   "nowrap",     "checked", "onclick",
                      "id",    "bgcolor", "align",   "colspan",    "alt",     "lang",
                      "dir",   "x:y",     "xmlns:o", "STYLE",      "HREF",    "face",
                      "size",  "compact", "selected"}));
            switch (random_() % 5) {
            case 0:
                break; // no value
            case 1:
                html += u"=\""_s + attributeValue().replace(u'"', u"&quot;"_s) + u'"';
                break;
            case 2:
                html += u"='"_s + attributeValue().replace(u'\'', u"&#39;"_s) + u'\'';
                break;
            case 3:
                html += u'=' + attributeValue().remove(u' ').remove(u'>');
                break;
            default:
                html += u" = \""_s + attributeValue() + u'"';
                break;
            }
        }
        return html;
    }

    QString piece() {
        switch (random_() % 12) {
        case 0:
        case 1:
        case 2:
            return u'<' + elementName() + attributes() + (oneIn(8) ? u"/>"_s : u">"_s);
        case 3:
        case 4:
            return u"</"_s + elementName() + u'>';
        case 5:
        case 6:
            return QString::fromUtf8(
                pick({"text",  "more words",  " ",      "\n",    "  \t ", "caf\xC3\xA9",
                      "&amp;", "&lt;",        "&nbsp;", "&#65;", "&#0;",  "&bogus;",
                      "& ",    "a<b",         "a > b",  "\"q\"", "'",     "\xF0\x9F\x98\x80",
                      "x&y",   "\xEF\xBB\xBF"}));
        case 7:
            return QString::fromLatin1(
                pick({"<!-- c -->", "<!--", "-->", "<?pi x?>", "<!DOCTYPE html>",
                      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "<![CDATA[c]]>", "<!x>", "<",
                      "<>", "</>", "< p>", "=", ">", "</ p>", "<p/>"}));
        case 8:
            return QString::fromLatin1(pick({"<style>", "<STYLE type=text/css>", "<script>"})) +
                   QString::fromLatin1(
                       pick({"p { color: red }", "body { background: #abcdef }",
                             "@import url(https://x.test/s.css);", "x</style>y", "a { b: url(javascript:c) }",
                             "", "<!-- p { margin: 0 } -->", "html body.x { background-color: green }",
                             "p::after { content: '</p>' }"})) +
                   QString::fromLatin1(pick({"</style>", "</script>", "</STYLE>", ""}));
        case 9:
            return QString::fromLatin1(pick({"<html>", "</html>", "<head>", "</head>", "<body>", "</body>"}));
        case 10:
            return u"<body"_s + attributes() + u'>';
        default:
            return u"<table><tr><td"_s + attributes() + u'>' + elementName() + u"</td></tr></table>"_s;
        }
    }

    std::mt19937 random_;
};

} // namespace

TEST(HtmlSanitizer, TheOnePassWritesWhatTheTreeWalkWrote) {
    BodyGenerator generator(20261229);
    messagebody::SanitizerOptions removing;
    removing.removeContentEditable = true;
    for (int i = 0; i < 20000; ++i) {
        const QString html = generator.body(1 + i % 60);
        expectAsTheTreeCleaner(html, i % 2 ? removing : messagebody::SanitizerOptions());
    }
    // Bodies of many pieces, cut into slices at every look at the clock.
    for (int i = 0; i < 200; ++i)
        expectAsTheTreeCleaner(generator.body(200 + i * 10), {}, true);
    for (const auto& fixture : hostileFixtures()) {
        SCOPED_TRACE(fixture.name);
        expectAsTheTreeCleaner(fixture.html);
        expectAsTheTreeCleaner(fixture.html, removing, true);
    }
}

// The bounds the tree builder set and the one pass keeps: elements open at once (the parser opens
// html and body itself) and the length of a text (its pieces with nothing else between them).
TEST(HtmlSanitizer, TheOnePassKeepsTheTreeBuildersBounds) {
    for (const char* element : {"<div>", "<b>", "<span style=\"color: red\">", "<o:p>", "<script>"}) {
        for (int depth = 250; depth <= 260; ++depth) {
            SCOPED_TRACE(std::string(element) + " " + std::to_string(depth));
            expectAsTheTreeCleaner(QString::fromLatin1(element).repeated(depth) + u"text"_s);
            expectAsTheTreeCleaner(u"<html><body>"_s + QString::fromLatin1(element).repeated(depth) + u"x"_s,
                                   {}, true);
        }
    }
    const qsizetype most = 10'000'000;
    const struct {
        const char* name;
        QString html;
        bool read;
    } texts[] = {
        {"a text at the bound", u"<p>"_s + QString(most, u'x') + u"</p>"_s, true},
        {"a text past the bound", u"<p>"_s + QString(most + 1, u'x') + u"</p>"_s, false},
        {"two texts with a comment between",
         u"<p>"_s + QString(most / 2 + 10, u'x') + u"<!-- -->"_s + QString(most / 2 + 10, u'x') + u"</p>"_s,
         true},
        {"two texts with an element between",
         u"<p>"_s + QString(most / 2 + 10, u'x') + u"<br>"_s + QString(most / 2 + 10, u'x') + u"</p>"_s,
         true},
        {"a text in a dropped element", u"<template>"_s + QString(most + 1, u'x') + u"</template>"_s, false},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.name);
        fnd::Error error;
        const auto body = HtmlSanitizer::sanitize(c.html, {}, &error);
        EXPECT_EQ(body.has_value(), c.read);
        if (!body)
            EXPECT_EQ(error.code(), messagebody::MessageBodyErrorUnparsable);
    }
}

// What the tree gave and the pass finds on its own: the body is the root's first body (content after
// it is not shown, a head after it is still read), a style element's text is all its text, an
// attribute without a value is empty unless it is a boolean one.
TEST(HtmlSanitizer, TheOnePassFindsTheBodyAndItsStylesAsTheTreeHadThem) {
    const struct {
        QString html;
        QString innerHtml;
        QString background;
    } cases[] = {
        {u"<body bgcolor=red>a</body><body bgcolor=blue>b</body>"_s, u"a"_s, u"red"_s},
        {u"<p>a</p></body></html><p>after</p><body>b"_s, u"<p>a</p>"_s, QString()},
        {u"<!DOCTYPE html><p>a</p></html><p>after</p>"_s, u"<p>a</p>"_s, QString()},
        {u"<body>x</body><head><style>body { background: #010203 } p { color: red }</style></head>"_s,
         u"<style>body { background: #010203 }\np { color: red }\n</style>x"_s, u"#010203"_s},
        {u"<head><style>p { color: red }</style></head><frameset></frameset>"_s, QString(), QString()},
        {u"<head><style>body { background: red }</style></head><body><style>body { background: blue }</style>t"_s,
         u"<style>body { background: red }\n</style><style>body { background: blue }\n</style>t"_s,
         u"blue"_s},
        {u"<table><tr><td nowrap title>x</td></tr></table>"_s,
         u"<table><tr><td nowrap=\"nowrap\" title=\"\">x</td></tr></table>"_s, QString()},
        {u"<p>a<wbr>b</p><img src=cid:x>c"_s, u"<p>a<wbr></p><img src=\"cid:x\">c"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        const auto body = HtmlSanitizer::sanitize(c.html);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->innerHtml, c.innerHtml);
        EXPECT_EQ(body->backgroundColor, c.background);
        expectAsTheTreeCleaner(c.html);
    }
}

// A cleaner dropped while its slices are under way ends its parse (the loader drops a pass it
// replaces); a slice taken up again after a pause goes on where it stopped.
TEST(HtmlSanitizer, SlicesCanBeLeftAndTakenUpAgain) {
    const QString html =
        u"<div><p style=\"color: red\">paragraph <b>bold</b> &amp; <a href=x>link</a></p></div>"_s.repeated(
            20000);
    {
        HtmlSanitizer dropped(html);
        EXPECT_FALSE(dropped.advance(QDeadlineTimer(0)));
    }
    HtmlSanitizer sliced(html);
    int slices = 0;
    while (!sliced.advance(QDeadlineTimer(0))) {
        if (++slices == 10)
            QThread::msleep(20);
    }
    EXPECT_GT(slices, 10);
    ASSERT_FALSE(sliced.error());
    EXPECT_EQ(sliced.result().innerHtml, HtmlSanitizer::sanitize(html)->innerHtml);
}

// Style text past its bounds, and the size of what comes out: a style attribute of more than
// kMaxStyleAttributeBytes goes unread, a style sheet is read to its first kMaxStyleSheetBytes (an
// unterminated one too), a rule with nothing left goes, and the cleaned body stays within one and a
// half times the body and kOutputSlackBytes: a sheet of short rules or many "<" is cut there, and a
// body whose escapes would pass it fails as too large (its text is shown). 30 MB of style text gave
// the page 36 to 38 MB of CSS.
TEST(HtmlSanitizer, StyleTextIsBoundedAndTheOutputStaysWithinItsGrowth) {
    const qsizetype attributeBound = HtmlSanitizer::kMaxStyleAttributeBytes;
    const qsizetype sheetBound = HtmlSanitizer::kMaxStyleSheetBytes;
    // A style attribute of `bytes` bytes: one declaration and blanks.
    const auto styled = [](qsizetype bytes) -> QString {
        QString style = u"color: red;"_s;
        return u"<p style=\""_s + style + QString(bytes - style.size(), u' ') + u"\">t</p>"_s;
    };
    QString longSheet = u"<style>"_s;
    while (longSheet.size() < sheetBound + 8)
        longSheet += u"p{color:red}"_s;
    const struct {
        const char* name;
        QString html;
        QString kept;
        QString dropped;
    } bounds[] = {
        {"a style attribute at its bound", styled(attributeBound), u"style=\"color: red\""_s, QString()},
        {"a style attribute past its bound", styled(attributeBound + 1), u"<p>t</p>"_s, u"style"_s},
        {"a style sheet past its bound", longSheet + u".last{color:blue}</style><p>t</p>"_s,
         u"p { color: red }"_s, u".last"_s},
        {"an unterminated style sheet", u"<p>t</p>"_s + longSheet + u".last{color:blue}"_s,
         u"<p>t</p><style>p { color: red }"_s, u".last"_s},
    };
    for (const auto& c : bounds) {
        SCOPED_TRACE(c.name);
        const QString cleaned = clean(c.html);
        EXPECT_TRUE(cleaned.contains(c.kept)) << cleaned.left(200).toStdString();
        if (!c.dropped.isEmpty())
            EXPECT_FALSE(cleaned.contains(c.dropped));
        EXPECT_LE(cleaned.size(), qsizetype(sheetBound * 3 / 2 + 64 + 64));
    }

    const auto repeated = [](const QString& head, const QString& piece, const QString& tail) -> QString {
        return head + piece.repeated(300'000 / piece.size()) + tail;
    };
    // What becomes of each: cut within the bound (keeping at least a quarter of the body), emptied,
    // or failed as too large.
    enum class Outcome { Cut, Emptied, TooLarge };
    const struct {
        const char* name;
        QString html;
        Outcome outcome;
    } growth[] = {
        {"rules left empty", repeated(u"<style>"_s, u"a{}"_s, u"</style><p>t</p>"_s), Outcome::Emptied},
        {"short rules", repeated(u"<style>"_s, u"a{b:c}"_s, u"</style><p>t</p>"_s), Outcome::Cut},
        {"angle brackets in a sheet", repeated(u"<style>"_s, u"a{content:'<<<<'}"_s, u"</style><p>t</p>"_s),
         Outcome::Cut},
        {"angle brackets in styles",
         repeated(QString(), u"<i style='content:\"<<<<<<<<<<<<<<<<\"'>t</i>"_s, {}), Outcome::TooLarge},
        {"quotes in styles", repeated(QString(), u"<i style='font-family:\"\"\"\"\"\"\"\"\"\"'>t</i>"_s, {}),
         Outcome::TooLarge},
        {"quotes in titles", repeated(QString(), u"<i title='\"\"\"\"\"\"\"\"\"\"\"\"'>t</i>"_s, {}),
         Outcome::TooLarge},
        {"ampersands in text", repeated(u"<p>"_s, u"&"_s, u"</p>"_s), Outcome::TooLarge},
    };
    for (const auto& c : growth) {
        SCOPED_TRACE(c.name);
        const qsizetype in = c.html.toUtf8().size();
        fnd::Error error;
        const auto body = HtmlSanitizer::sanitize(c.html, {}, &error);
        if (c.outcome == Outcome::TooLarge) {
            EXPECT_FALSE(body);
            EXPECT_EQ(error.code(), messagebody::MessageBodyErrorTooLarge);
            continue;
        }
        ASSERT_TRUE(body);
        const qsizetype out = body->innerHtml.toUtf8().size();
        EXPECT_LE(out, in * 3 / 2 + HtmlSanitizer::kOutputSlackBytes) << in << " bytes in, " << out << " out";
        if (c.outcome == Outcome::Cut)
            EXPECT_GT(out, in / 4) << "the start of the styles is kept";
        else
            EXPECT_EQ(body->innerHtml, u"<p>t</p>"_s);
    }
}

// A slice's time holds inside a style sheet's cleaning and across long style attributes: with no time
// left, each advance cleans a little of the sheet (or one long style) and hands the turn back, and the
// sliced result is the whole one's. One long sheet was one event of the parser, cleaned in one slice.
TEST(HtmlSanitizer, SlicesEndInsideAStyleSheetAndBetweenLongStyles) {
    const QString bodies[] = {
        u"<style>"_s + u".c{color:red;margin:0}"_s.repeated(20000) + u"</style><p>x</p>"_s,
        QString(u"<p style=\"color: red;"_s + QString(16 * 1024, u' ') + u"\">x</p>"_s).repeated(40),
    };
    for (const QString& html : bodies) {
        SCOPED_TRACE(html.left(30).toStdString());
        HtmlSanitizer sliced(html);
        int slices = 0;
        while (!sliced.advance(QDeadlineTimer(0)))
            ++slices;
        EXPECT_GT(slices, 20);
        ASSERT_FALSE(sliced.error());
        EXPECT_EQ(sliced.result().innerHtml, HtmlSanitizer::sanitize(html)->innerHtml);
    }
}
