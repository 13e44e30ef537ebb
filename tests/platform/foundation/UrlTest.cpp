#include "platform/foundation/Url.h"

#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace url_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

std::optional<QString> none() {
    return std::nullopt;
}

Url url(const QString& text) {
    auto parsed = Url::fromString(text);
    EXPECT_TRUE(parsed.has_value()) << text.toStdString();
    return parsed.value_or(Url::fromFilePath(u"/"_s));
}

} // namespace

// ---- Parsing ---------------------------------------------------------------------------------------

struct SplitCase {
    QString text;
    std::optional<QString> scheme, user, password, host;
    std::optional<int> port;
    QString path;
    std::optional<QString> query, fragment;
};

TEST(UrlParsing, SplitsValidTextIntoDecodedPartsAndKeepsTheTextExactly) {
    const std::vector<SplitCase> cases = {
        {u"https://us%20er:p%40ss@Example.COM:8443/a%20b/c.txt?x=%20&y#fr%20ag"_s, u"https"_s, u"us er"_s,
         u"p@ss"_s, u"Example.COM"_s, 8443, u"/a b/c.txt"_s, u"x=%20&y"_s, u"fr%20ag"_s},
        // Not normalised: case, default port with a leading zero, dot segments, escapes of unreserved.
        {u"HTTP://Host:080/a/../b/./%7e/?"_s, u"HTTP"_s, none(), none(), u"Host"_s, 80, u"/a/../b/./~"_s,
         u""_s, none()},
        {u"http://[::1]:8080/"_s, u"http"_s, none(), none(), u"::1"_s, 8080, u"/"_s, none(), none()},
        {u"http://h:/p"_s, u"http"_s, none(), none(), u"h"_s, std::nullopt, u"/p"_s, none(), none()},
        {u"http://u@h"_s, u"http"_s, u"u"_s, none(), u"h"_s, std::nullopt, u""_s, none(), none()},
        {u"file:///tmp/x%23y"_s, u"file"_s, none(), none(), u""_s, std::nullopt, u"/tmp/x#y"_s, none(),
         none()},
        {u"mailto:someone@example.com?subject=Hi"_s, u"mailto"_s, none(), none(), none(), std::nullopt,
         u"someone@example.com"_s, u"subject=Hi"_s, none()},
        {u"tvnmailex://?kTNPasteboardNameQuery#"_s, u"tvnmailex"_s, none(), none(), u""_s, std::nullopt,
         u""_s, u"kTNPasteboardNameQuery"_s, u""_s},
        {u"a/b:c;d?q=1"_s, none(), none(), none(), none(), std::nullopt, u"a/b:c;d"_s, u"q=1"_s, none()},
        {u"//host/p"_s, none(), none(), none(), u"host"_s, std::nullopt, u"/p"_s, none(), none()},
        {u"#only"_s, none(), none(), none(), none(), std::nullopt, u""_s, none(), u"only"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto u = Url::fromString(c.text);
        ASSERT_TRUE(u.has_value());
        EXPECT_EQ(u->absoluteString(), c.text);
        EXPECT_EQ(u->scheme(), c.scheme);
        EXPECT_EQ(u->user(), c.user);
        EXPECT_EQ(u->password(), c.password);
        EXPECT_EQ(u->host(), c.host);
        EXPECT_EQ(u->port(), c.port);
        EXPECT_EQ(u->path(), c.path);
        EXPECT_EQ(u->query(), c.query);
        EXPECT_EQ(u->fragment(), c.fragment);
    }
}

TEST(UrlParsing, RejectsTextThatIsNoUrl) {
    const QStringList invalid = {
        u""_s,
        u"http://exa mple.com/"_s, // blank
        u"http://h/a b"_s,
        u" http://h/"_s,
        u"http://h/\u00e4"_s, // non-ASCII must be escaped
        u"http://h/%zz"_s,    // bad escapes
        u"http://h/%4"_s,
        u"http://h/%"_s,
        u"http://h:abc/"_s, // bad ports
        u"http://h:65536/"_s,
        u"http://h:-1/"_s,
        u"http://h:99999999999999999999/"_s,
        u"http://h/a#b#c"_s, // second "#"
        u"http://h/<x>"_s,
        u"http://h/a\"b"_s,
        u"http://h/{x}"_s,
        u"http://h/a|b"_s,
        u"http://h/a\\b"_s,
        u"http://h/^"_s,
        u"http://h/`"_s,
        u"http://h/[x]"_s, // brackets only around an IPv6 host
        u"http://[::1/"_s,
        u"http://[]/"_s,
        u"http://a@b@c/"_s,
        u"1http://h/"_s, // bad scheme
        u"ht_tp://h/"_s,
        u":nothing"_s,
        u"http://h/\n"_s,
    };
    for (const QString& text : invalid) {
        EXPECT_FALSE(Url::fromString(text).has_value()) << text.toStdString();
        EXPECT_FALSE(UrlComponents::fromString(text).has_value()) << text.toStdString();
    }
}

TEST(UrlParsing, ResolvesReferencesAgainstABaseAsRfc3986) {
    // The examples of RFC 3986, section 5.4.
    const Url base = url(u"http://a/b/c/d;p?q"_s);
    const std::vector<std::pair<QString, QString>> cases = {
        {u"g:h"_s, u"g:h"_s},
        {u"g"_s, u"http://a/b/c/g"_s},
        {u"./g"_s, u"http://a/b/c/g"_s},
        {u"g/"_s, u"http://a/b/c/g/"_s},
        {u"/g"_s, u"http://a/g"_s},
        {u"//g"_s, u"http://g"_s},
        {u"?y"_s, u"http://a/b/c/d;p?y"_s},
        {u"g?y"_s, u"http://a/b/c/g?y"_s},
        {u"#s"_s, u"http://a/b/c/d;p?q#s"_s},
        {u"g#s"_s, u"http://a/b/c/g#s"_s},
        {u";x"_s, u"http://a/b/c/;x"_s},
        {u""_s, u"http://a/b/c/d;p?q"_s},
        {u"."_s, u"http://a/b/c/"_s},
        {u"./"_s, u"http://a/b/c/"_s},
        {u".."_s, u"http://a/b/"_s},
        {u"../g"_s, u"http://a/b/g"_s},
        {u"../.."_s, u"http://a/"_s},
        {u"../../g"_s, u"http://a/g"_s},
        {u"../../../g"_s, u"http://a/g"_s},
        {u"/./g"_s, u"http://a/g"_s},
        {u"/../g"_s, u"http://a/g"_s},
        {u"g."_s, u"http://a/b/c/g."_s},
        {u"..g"_s, u"http://a/b/c/..g"_s},
        {u"./../g"_s, u"http://a/b/g"_s},
        {u"g/./h"_s, u"http://a/b/c/g/h"_s},
        {u"g/../h"_s, u"http://a/b/c/h"_s},
        {u"g;x=1/../y"_s, u"http://a/b/c/y"_s},
        // A reference with its own scheme is kept exactly as given.
        {u"HTTPS://Other/x/../y"_s, u"HTTPS://Other/x/../y"_s},
    };
    for (const auto& [ref, expected] : cases) {
        auto resolved = Url::fromString(ref, base);
        ASSERT_TRUE(resolved.has_value()) << ref.toStdString();
        EXPECT_EQ(resolved->absoluteString(), expected) << ref.toStdString();
    }
    // A Location header relative to a server URL with credentials and a port keeps the authority.
    auto location =
        Url::fromString(u"/owa/../EWS/Exchange.asmx?x=1"_s, url(u"https://u:p@mail.example.com:444/a/b"_s));
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->absoluteString(), u"https://u:p@mail.example.com:444/EWS/Exchange.asmx?x=1"_s);
    EXPECT_FALSE(Url::fromString(u"a b"_s, base).has_value());
}

// ---- Path, port and file URLs ----------------------------------------------------------------------

TEST(UrlPath, ComponentsLastComponentAndExtension) {
    struct Case {
        QString text;
        QString path;
        QStringList components;
        QString last;
        QString extension;
    };
    const std::vector<Case> cases = {
        {u"http://h/a/b.tar.gz"_s, u"/a/b.tar.gz"_s, {u"/"_s, u"a"_s, u"b.tar.gz"_s}, u"b.tar.gz"_s, u"gz"_s},
        {u"http://h/a/b/"_s, u"/a/b"_s, {u"/"_s, u"a"_s, u"b"_s}, u"b"_s, u""_s},
        {u"http://h//a//b"_s, u"//a//b"_s, {u"/"_s, u"a"_s, u"b"_s}, u"b"_s, u""_s},
        {u"http://h/"_s, u"/"_s, {u"/"_s}, u"/"_s, u""_s},
        {u"http://h"_s, u""_s, {}, u""_s, u""_s},
        {u"http://h/.profile"_s, u"/.profile"_s, {u"/"_s, u".profile"_s}, u".profile"_s, u""_s},
        {u"http://h/name."_s, u"/name."_s, {u"/"_s, u"name."_s}, u"name."_s, u""_s},
        {u"http://h/x.HTML?y.png#z.gif"_s, u"/x.HTML"_s, {u"/"_s, u"x.HTML"_s}, u"x.HTML"_s, u"HTML"_s},
        // An escaped "/" stays inside its component.
        {u"http://h/a%2Fb/c%20d.txt"_s,
         u"/a/b/c d.txt"_s,
         {u"/"_s, u"a/b"_s, u"c d.txt"_s},
         u"c d.txt"_s,
         u"txt"_s},
        {u"rel/dir/file.pdf"_s,
         u"rel/dir/file.pdf"_s,
         {u"rel"_s, u"dir"_s, u"file.pdf"_s},
         u"file.pdf"_s,
         u"pdf"_s},
        // Escapes that are not UTF-8: no path.
        {u"http://h/%FF"_s, u""_s, {}, u""_s, u""_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Url u = url(c.text);
        EXPECT_EQ(u.path(), c.path);
        EXPECT_EQ(u.pathComponents(), c.components);
        EXPECT_EQ(u.lastPathComponent(), c.last);
        EXPECT_EQ(u.pathExtension(), c.extension);
    }
}

TEST(UrlPath, AppendingAComponentEncodesItAndJoinsWithOneSlash) {
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {u"https://h/P2N/rest"_s, u"meetings"_s, u"https://h/P2N/rest/meetings"_s},
        {u"https://h/P2N/rest/"_s, u"/meetings"_s, u"https://h/P2N/rest/meetings"_s},
        {u"https://h"_s, u"a b#?%;.txt"_s, u"https://h/a%20b%23%3F%25%3B.txt"_s},
        {u"https://h/p?q=1#f"_s, u"x/y"_s, u"https://h/p/x/y?q=1#f"_s},
        {u"file:///tmp/"_s, u"\u00e9t\u00e9"_s, u"file:///tmp/%C3%A9t%C3%A9"_s},
        {u"?q"_s, u"a:b"_s, u"a%3Ab?q"_s}, // a ":" in a first segment would read as a scheme
    };
    for (const auto& [base, component, expected] : cases) {
        const Url appended = url(base).byAppendingPathComponent(component);
        EXPECT_EQ(appended.absoluteString(), expected) << base.toStdString();
    }
    EXPECT_EQ(url(u"https://h/a"_s).byAppendingPathComponent(u"b c"_s).lastPathComponent(), u"b c"_s);
}

TEST(UrlPort, ExplicitOrTheSchemesDefault) {
    EXPECT_EQ(url(u"https://h/"_s).effectivePort(), 443);
    EXPECT_EQ(url(u"HTTP://h/"_s).effectivePort(), 80);
    EXPECT_EQ(url(u"https://h:8443/"_s).effectivePort(), 8443);
    EXPECT_EQ(url(u"http://h:443/"_s).effectivePort(), 443);
    EXPECT_EQ(url(u"ftp://h/"_s).effectivePort(), std::nullopt);
    EXPECT_EQ(url(u"https://h/"_s).port(), std::nullopt);
    EXPECT_EQ(url(u"http://h:0/"_s).port(), 0);
    EXPECT_EQ(url(u"http://h:65535/"_s).port(), 65535);
}

TEST(UrlFile, FromLocalPathsRoundTripsThePath) {
    QTemporaryDir dir(QDir(testsupport::dataRoot()).filePath(u"url-XXXXXX"_s));
    ASSERT_TRUE(dir.isValid());
    const QString odd = dir.filePath(u"a b#c?d%e;f\u00e9.txt"_s);

    const Url file = Url::fromFilePath(odd);
    EXPECT_TRUE(file.isFileUrl());
    EXPECT_TRUE(file.absoluteString().startsWith(u"file:///"_s));
    EXPECT_TRUE(file.absoluteString().endsWith(u"/a%20b%23c%3Fd%25e%3Bf%C3%A9.txt"_s))
        << file.absoluteString().toStdString();
    EXPECT_EQ(file.path(), odd);
    EXPECT_EQ(file.lastPathComponent(), u"a b#c?d%e;f\u00e9.txt"_s);
    EXPECT_EQ(file.pathExtension(), u"txt"_s);
    EXPECT_EQ(Url::fromString(file.absoluteString()), file);

    // An existing folder gets a trailing "/", which path() drops again.
    const Url folder = Url::fromFilePath(dir.path());
    EXPECT_TRUE(folder.absoluteString().endsWith(u'/'));
    EXPECT_EQ(folder.path(), dir.path());

    // A relative path is taken from the current folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const Url relative = Url::fromFilePath(u"x.txt"_s);
    QDir::setCurrent(previous);
    EXPECT_EQ(relative.path(), QDir(dir.path()).canonicalPath() + u"/x.txt"_s);
}

TEST(UrlEquality, ComparesTheText) {
    EXPECT_EQ(url(u"http://h/a"_s), url(u"http://h/a"_s));
    EXPECT_NE(url(u"http://h/a"_s), url(u"HTTP://h/a"_s));
    EXPECT_NE(url(u"http://h/a"_s), url(u"http://h/a/"_s));
    EXPECT_EQ(Url::fromString(u"b"_s, url(u"http://h/a"_s)), url(u"http://h/b"_s));
}

// ---- Components ------------------------------------------------------------------------------------

TEST(UrlComponents, DecodedSettersEncodeWhatThePartMayNotHold) {
    UrlComponents c;
    ASSERT_TRUE(c.setScheme(u"https"_s));
    c.setUser(u"dom\\us er@x:y"_s);
    c.setPassword(u"p:w/d"_s);
    c.setHost(u"ex ample.com"_s);
    ASSERT_TRUE(c.setPort(8443));
    c.setPath(u"/a b;c/\u00fc?"_s);
    c.setQuery(u"q=a b&c=[d]#"_s);
    c.setFragment(u"f g#"_s);
    EXPECT_EQ(
        c.string(),
        u"https://dom%5Cus%20er%40x%3Ay:p%3Aw%2Fd@ex%20ample.com:8443/a%20b%3Bc/%C3%BC%3F?q=a%20b&c=%5Bd%5D%23#f%20g%23"_s);
    EXPECT_EQ(c.user(), u"dom\\us er@x:y"_s);
    EXPECT_EQ(c.password(), u"p:w/d"_s);
    EXPECT_EQ(c.host(), u"ex ample.com"_s);
    EXPECT_EQ(c.path(), u"/a b;c/\u00fc?"_s);
    EXPECT_EQ(c.query(), u"q=a b&c=[d]#"_s);
    EXPECT_EQ(c.fragment(), u"f g#"_s);

    auto built = c.url();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(built->user(), u"dom\\us er@x:y"_s);
    EXPECT_EQ(built->host(), u"ex ample.com"_s);

    c.setHost(u"fe80::1%eth0"_s);
    EXPECT_EQ(c.percentEncodedHost(), u"[fe80::1%25eth0]"_s);
    EXPECT_EQ(c.host(), u"fe80::1%eth0"_s);
    EXPECT_TRUE(c.url().has_value());
}

TEST(UrlComponents, PercentEncodedSettersRefuseTextThePartMayNotHold) {
    auto c = UrlComponents::fromString(u"http://u:p@h/p?q#f"_s).value();
    const UrlComponents before = c;
    EXPECT_FALSE(c.setScheme(u"1x"_s));
    EXPECT_FALSE(c.setScheme(u""_s));
    EXPECT_FALSE(c.setPercentEncodedUser(u"a:b"_s));
    EXPECT_FALSE(c.setPercentEncodedUser(u"a b"_s));
    EXPECT_FALSE(c.setPercentEncodedPassword(u"a@b"_s));
    EXPECT_FALSE(c.setPercentEncodedHost(u"h/x"_s));
    EXPECT_FALSE(c.setPercentEncodedHost(u"[::1"_s));
    EXPECT_FALSE(c.setPercentEncodedPath(u"/a?b"_s));
    EXPECT_FALSE(c.setPercentEncodedPath(u"/%G0"_s));
    EXPECT_FALSE(c.setPercentEncodedQuery(u"a#b"_s));
    EXPECT_FALSE(c.setPercentEncodedFragment(u"a#b"_s));
    EXPECT_FALSE(c.setPort(-1));
    EXPECT_FALSE(c.setPort(65536));
    EXPECT_EQ(c, before);

    EXPECT_TRUE(c.setPercentEncodedUser(u"a%3Ab"_s));
    EXPECT_TRUE(c.setPercentEncodedHost(u"[::1]"_s));
    EXPECT_TRUE(c.setPercentEncodedQuery(u"x=%2B&y=/?"_s));
    EXPECT_TRUE(c.setPort(std::nullopt));
    EXPECT_EQ(c.string(), u"http://a%3Ab:p@[::1]/p?x=%2B&y=/?#f"_s);
    EXPECT_EQ(c.user(), u"a:b"_s);
    EXPECT_EQ(c.host(), u"::1"_s);
}

TEST(UrlComponents, RoundTripValidTextAndRefusePartsThatFormNoUrl) {
    for (const QString& text :
         {u"https://u:p@Example.COM:8443/a%20b?x=1&y#f"_s, u"mailto:a@b.c"_s, u"file:///tmp/x"_s,
          u"rel/a?b"_s, u"//h"_s, u"tvnmailex://?kTNPasteboardNameQuery#"_s}) {
        auto c = UrlComponents::fromString(text);
        ASSERT_TRUE(c.has_value()) << text.toStdString();
        EXPECT_EQ(c->string(), text);
        EXPECT_EQ(UrlComponents(url(text)), *c);
    }

    UrlComponents c;
    c.setHost(u"h"_s);
    c.setPath(u"relative"_s); // after an authority the path must start with "/"
    EXPECT_EQ(c.string(), std::nullopt);
    EXPECT_EQ(c.url(), std::nullopt);
    c.setHost(std::nullopt);
    c.setPath(u"//double"_s); // would read as an authority
    EXPECT_EQ(c.string(), std::nullopt);
    c.setPath(u"a:b"_s); // would read as a scheme
    EXPECT_EQ(c.string(), std::nullopt);
    ASSERT_TRUE(c.setScheme(u"x"_s));
    EXPECT_EQ(c.string(), u"x:a:b"_s);

    // A user, password or port without a host gives an empty host.
    UrlComponents d;
    ASSERT_TRUE(d.setScheme(u"http"_s));
    ASSERT_TRUE(d.setPort(81));
    d.setPassword(u"pw"_s);
    EXPECT_EQ(d.string(), u"http://:pw@:81"_s);
}

TEST(UrlComponents, QueryItemsReadDecodedPieces) {
    auto c = UrlComponents::fromString(u"x://h/?a=1&a=%32&b&c=3=4&&=v&d=&e=%FF&f=a+b%2Bc"_s).value();
    const std::vector<UrlQueryItem> expected = {
        {u"a"_s, u"1"_s},   {u"a"_s, u"2"_s},      {u"b"_s, std::nullopt},
        {u"c"_s, u"3=4"_s}, {u""_s, std::nullopt}, {u""_s, u"v"_s},
        {u"d"_s, u""_s},    {u"e"_s, u"%FF"_s},    {u"f"_s, u"a+b+c"_s},
    };
    EXPECT_EQ(c.queryItems(), expected);

    EXPECT_EQ(UrlComponents::fromString(u"x://h/"_s)->queryItems(), std::nullopt);
    EXPECT_EQ(UrlComponents::fromString(u"x://h/?"_s)->queryItems(), std::vector<UrlQueryItem>{});
}

TEST(UrlComponents, QueryItemsWrittenWithReservedCharactersReadBackUnchanged) {
    const std::vector<UrlQueryItem> items = {
        {u"na&me=x"_s, u"v=a&b+c d#e/f?g:h@i"_s},
        {u"flag"_s, std::nullopt},
        {u"empty"_s, u""_s},
        {u"\u00fcml"_s, u"\U0001F600"_s},
    };
    UrlComponents c;
    ASSERT_TRUE(c.setScheme(u"tvn-qz"_s));
    c.setHost(u"attachFiles"_s);
    c.setQueryItems(items);
    EXPECT_EQ(c.percentEncodedQuery(),
              u"na%26me%3Dx=v%3Da%26b%2Bc%20d%23e/f?g:h@i&flag&empty=&%C3%BCml=%F0%9F%98%80"_s);
    auto parsed = UrlComponents::fromString(c.string().value());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->queryItems(), items);

    c.setQueryItems(std::vector<UrlQueryItem>{});
    EXPECT_EQ(c.string(), u"tvn-qz://attachFiles?"_s);
    c.setQueryItems(std::nullopt);
    EXPECT_EQ(c.string(), u"tvn-qz://attachFiles"_s);
}

TEST(UrlComponents, MaskingCredentialsAndQueryValuesKeepsEverythingElse) {
    // What a log line does to a URL before writing it.
    auto c = UrlComponents(url(
        u"https://jane%40corp:s3cret@mail.example.com:444/Microsoft-Server-ActiveSync?Cmd=Sync&User=jane&DeviceId#x"_s));
    auto items = c.queryItems().value();
    for (auto& item : items)
        item.value = u"***"_s;
    c.setQueryItems(items);
    c.setUser(u"***"_s);
    c.setPassword(u"***"_s);
    EXPECT_EQ(
        c.url()->absoluteString(),
        u"https://***:***@mail.example.com:444/Microsoft-Server-ActiveSync?Cmd=***&User=***&DeviceId=***#x"_s);
}

// ---- Percent-encoding ------------------------------------------------------------------------------

TEST(UrlPercentEncoding, CharacterSetsMatchThePlatform) {
    // Characters each set lets through out of those that differ between sets.
    const QString probe = u"!$&'()*+,-.:;=?@[]_~/#%<>\\^`{|}\" "_s;
    const std::vector<std::pair<UrlCharacterSet, QString>> cases = {
        {UrlCharacterSet::queryAllowed(), u"!$&'()*+,-.:;=?@_~/"_s},
        {UrlCharacterSet::fragmentAllowed(), u"!$&'()*+,-.:;=?@_~/"_s},
        {UrlCharacterSet::pathAllowed(), u"!$&'()*+,-.:=@_~/"_s},
        {UrlCharacterSet::hostAllowed(), u"!$&'()*+,-.:;=[]_~"_s},
        {UrlCharacterSet::userAllowed(), u"!$&'()*+,-.;=_~"_s},
        {UrlCharacterSet::passwordAllowed(), u"!$&'()*+,-.;=_~"_s},
        {UrlCharacterSet::alphanumerics(), u""_s},
    };
    for (const auto& [set, allowed] : cases) {
        QString kept;
        for (QChar ch : probe)
            if (set.contains(ch.unicode()))
                kept += ch;
        EXPECT_EQ(kept, allowed);
        EXPECT_TRUE(set.contains(u'a') && set.contains(u'Z') && set.contains(u'0'));
        EXPECT_FALSE(set.contains(u'\u00e9'));
    }
}

TEST(UrlPercentEncoding, EncodesUtf8BytesWithUpperCaseHex) {
    // The escaping of user names in command URLs: letters, digits and "-_.~" only stay.
    const auto unreserved = UrlCharacterSet::alphanumerics().adding(u"-_.~");
    EXPECT_EQ(percentEncode(u"a b&c/d"_s, unreserved), u"a%20b%26c%2Fd"_s);
    EXPECT_EQ(percentEncode(u"DOM\\jane.doe@x-y_z~"_s, unreserved), u"DOM%5Cjane.doe%40x-y_z~"_s);
    EXPECT_EQ(percentEncode(u"\u00e9\U0001F600"_s, unreserved), u"%C3%A9%F0%9F%98%80"_s);
    EXPECT_EQ(percentEncode(u"100%"_s, UrlCharacterSet::queryAllowed().adding(u"%")), u"100%"_s);
    EXPECT_EQ(percentEncodeBytes(QByteArray("caf\xe9", 4), unreserved), u"caf%E9"_s);
    EXPECT_EQ(UrlCharacterSet::queryAllowed().removing(u"&").contains(u'&'), false);
}

TEST(UrlPercentEncoding, DecodingIsStrictAboutEscapesAndUtf8) {
    EXPECT_EQ(percentDecode(u"%41%c3%A9+x%2B\u00e9"_s), u"A\u00e9+x+\u00e9"_s);
    EXPECT_EQ(percentDecode(u""_s), u""_s);
    EXPECT_EQ(percentDecode(u"%EF%BB%BFa"_s), u"\ufeffa"_s); // a leading BOM is a character
    for (const QString& bad : {u"%"_s, u"%4"_s, u"a%zz"_s, u"%%41"_s, u"%FF"_s, u"%C3"_s, u"%C0%AF"_s,
                               u"%ED%A0%80"_s, u"%F4%90%80%80"_s})
        EXPECT_EQ(percentDecode(bad), std::nullopt) << bad.toStdString();

    EXPECT_EQ(percentDecodeToBytes(u"caf%E9%20\u00e9"_s), QByteArray("caf\xe9 \xc3\xa9"));
    EXPECT_EQ(percentDecodeToBytes(u"%x1"_s), std::nullopt);
}

} // namespace url_test
