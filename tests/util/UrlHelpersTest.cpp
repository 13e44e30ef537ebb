#include "platform/foundation/DataDetector.h"
#include "platform/foundation/UrlOpener.h"
#include "util/MapUtil.h"
#include "util/StringURLDecoding.h"
#include "util/StringUrlEncodeDecode.h"
#include "util/URLUtils.h"

#include <gtest/gtest.h>
#include <optional>

namespace url_helpers_test {

using namespace Qt::StringLiterals;

namespace {

fnd::Url url(const QString& text) {
    auto made = fnd::Url::fromString(text);
    EXPECT_TRUE(made.has_value()) << text.toStdString();
    return made.value_or(*fnd::Url::fromString(u"x:"_s));
}

std::optional<QString> text(const std::optional<fnd::Url>& made) {
    return made ? std::optional<QString>(made->absoluteString()) : std::nullopt;
}

} // namespace

TEST(UrlEncodingTest, EncodeLeavesOnlyUnreservedCharacters) {
    const std::pair<QString, QString> cases[] = {
        {u"a b&c/d"_s, u"a%20b%26c%2Fd"_s},
        {u"-_.~AZaz09"_s, u"-_.~AZaz09"_s},
        {u"!*'\"();:@&=+$,/?%#[] "_s, u"%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"_s},
        {u"<>{}|\\^`"_s, u"%3C%3E%7B%7D%7C%5C%5E%60"_s},
        {u"é"_s, u"%C3%A9"_s},
        {u"😀"_s, u"%F0%9F%98%80"_s},
        {u"line\nfeed"_s, u"line%0Afeed"_s},
        {QString(), QString()},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(StringUrlEncodeDecode::urlEncode(input), expected) << input.toStdString();
}

// A server's id keeps the escapes it holds, so that the server reads back its own id; everything
// else, a "%" that starts no escape included, is escaped as urlEncode() escapes it.
TEST(UrlEncodingTest, EncodeKeepingEscapesLeavesAServersEscapesAsTheyAre) {
    const std::pair<QString, QString> cases[] = {
        {u"mail%2FINBOX"_s, u"mail%2FINBOX"_s},
        {u"mail%2fsub%20folder"_s, u"mail%2fsub%20folder"_s},
        {u"vevent%2Fpersonal"_s, u"vevent%2Fpersonal"_s},
        {u"mail/INBOX/7/2"_s, u"mail%2FINBOX%2F7%2F2"_s},
        {u"a b%z&"_s, u"a%20b%25z%26"_s},
        {u"100%"_s, u"100%25"_s},
        {u"%4"_s, u"%254"_s},
        {u"%%41"_s, u"%25%41"_s},
        {u"%C3%A9 é"_s, u"%C3%A9%20%C3%A9"_s},
        {u"5:1&Cmd=Delete"_s, u"5%3A1%26Cmd%3DDelete"_s},
        {QString(), QString()},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(StringUrlEncodeDecode::urlEncodeKeepingEscapes(input), expected) << input.toStdString();
}

TEST(UrlEncodingTest, EncodeWithAnotherEncodingEscapesItsBytes) {
    struct Case {
        QString input;
        fnd::StringEncoding encoding;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"é a"_s, fnd::kISOLatin1StringEncoding, u"%E9%20a"_s},
        {u"日本"_s, fnd::kShiftJISStringEncoding, u"%93%FA%96%7B"_s},
        {u"é"_s, fnd::kUTF8StringEncoding, u"%C3%A9"_s},
        {u"日"_s, fnd::kISOLatin1StringEncoding, std::nullopt}, // not representable
        {u"a"_s, 987654, std::nullopt},                         // unknown encoding
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUrlEncodeDecode::urlEncodeUsingEncoding(c.input, c.encoding), c.expected)
            << c.input.toStdString() << " " << c.encoding;
}

TEST(UrlEncodingTest, DecodeGivesNothingForBadEscapes) {
    const std::pair<QString, std::optional<QString>> utf8[] = {
        {u"a%20b"_s, u"a b"_s},   {u"a+b"_s, u"a+b"_s},     {u"%C3%A9t%C3%A9"_s, u"été"_s},
        {u"%c3%a9"_s, u"é"_s},    {u"plain"_s, u"plain"_s}, {u"%E9"_s, std::nullopt}, // not UTF-8
        {u"%zz"_s, std::nullopt}, {u"%4"_s, std::nullopt},  {u"100%"_s, std::nullopt},
    };
    for (const auto& [input, expected] : utf8) {
        EXPECT_EQ(StringUrlEncodeDecode::urlDecode(input), expected) << input.toStdString();
        EXPECT_EQ(StringURLDecoding::URLDecodedString(input), expected) << input.toStdString();
        EXPECT_EQ(StringUrlEncodeDecode::urlDecodeUsingEncoding(input, fnd::kUTF8StringEncoding), expected)
            << input.toStdString();
    }

    struct Case {
        QString input;
        fnd::StringEncoding encoding;
        std::optional<QString> expected;
    };
    const Case others[] = {
        {u"%E9t%E9"_s, fnd::kISOLatin1StringEncoding, u"été"_s},
        {u"é%E9+"_s, fnd::kISOLatin1StringEncoding, u"éé+"_s}, // unescaped text is kept as it is
        {u"%93%FA%96%7B"_s, fnd::kShiftJISStringEncoding, u"日本"_s},
        {u"%82"_s, fnd::kShiftJISStringEncoding, std::nullopt}, // an incomplete character
        {u"%E9%z1"_s, fnd::kISOLatin1StringEncoding, std::nullopt},
        {u"%E9%"_s, fnd::kISOLatin1StringEncoding, std::nullopt},
        {u"%41"_s, 987654, std::nullopt},
    };
    for (const Case& c : others)
        EXPECT_EQ(StringUrlEncodeDecode::urlDecodeUsingEncoding(c.input, c.encoding), c.expected)
            << c.input.toStdString();
}

TEST(UrlHelpersTest, QueryParameterDictionaryKeepsTwoPiecePartsLastWins) {
    struct Case {
        QString url;
        QMap<QString, QString> expected;
    };
    const Case cases[] = {
        {u"http://h/p?a=1&a=2&b&c=3=4"_s, {{u"a"_s, u"2"_s}}},
        {u"http://h/p"_s, {}},
        {u"http://h/p?"_s, {}},
        {u"http://h/p?n=a+b&m=%41%20c&e="_s, {{u"n"_s, u"a+b"_s}, {u"m"_s, u"A c"_s}, {u"e"_s, QString()}}},
        {u"http://h/p?x=%FF&y=1"_s, {{u"y"_s, u"1"_s}}}, // no decoded form: left out
        {u"mailto:a@b.c?subject=Hi%20there&body=x#frag"_s,
         {{u"subject"_s, u"Hi there"_s}, {u"body"_s, u"x"_s}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLUtils::queryParameterDictionary(url(c.url)), c.expected) << c.url.toStdString();
}

TEST(UrlHelpersTest, ImageFormatComesFromTheFirstDecidingExtValue) {
    const std::pair<QString, int> cases[] = {
        {u"assets-library://asset/asset.JPG?id=1&ext=jpg"_s, URLUtils::kImageFormatJPEG},
        {u"assets-library://asset/asset.JPG?id=1&ext=JPG"_s, URLUtils::kImageFormatJPEG},
        {u"assets-library://asset/asset.GIF?id=1&ext=Gif"_s, URLUtils::kImageFormatPNG},
        {u"assets-library://asset/asset.PNG?ext=png"_s, URLUtils::kImageFormatPNG},
        {u"assets-library://asset/asset.HEIC?id=1&ext=HEIC"_s, URLUtils::kImageFormatUnknown},
        {u"assets-library://asset/asset.JPG?id=1"_s, URLUtils::kImageFormatUnknown},
        {u"assets-library://asset/asset.JPG"_s, URLUtils::kImageFormatUnknown},
        {u"assets-library://asset/x?ext=HEIC&ext=png&ext=jpg"_s, URLUtils::kImageFormatPNG},
        {u"assets-library://asset/x?ext=jpg&ext=png"_s, URLUtils::kImageFormatJPEG},
        {u"assets-library://asset/x?ext=jpeg"_s, URLUtils::kImageFormatUnknown},
        {u"assets-library://asset/x?ext=%E9&ext=png"_s, URLUtils::kImageFormatPNG}, // undecodable: skipped
        {u"assets-library://asset/x?e%78t=P%4Eg"_s, URLUtils::kImageFormatPNG},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(URLUtils::imageFormatForAssetLibraryUrl(url(input)), expected) << input.toStdString();
}

TEST(UrlHelpersTest, AttachmentDirectoryAndHtmlFileTests) {
    const std::pair<QString, bool> attachments[] = {
        {u"file:///data/mailattachments/x.pdf"_s, true},
        {u"file:///mailattachments"_s, true},
        {u"file:///data/mailattachments2/x.pdf"_s, false},
        {u"file:///data/MailAttachments/x.pdf"_s, false},
        {u"file:///data/x.pdf"_s, false},
    };
    for (const auto& [input, expected] : attachments)
        EXPECT_EQ(URLUtils::fileUrlIsInMailAttachmentDirectory(url(input)), expected) << input.toStdString();

    const std::pair<QString, bool> html[] = {
        {u"file:///a/b.html"_s, true},    {u"file:///a/b.htm"_s, true},    {u"file:///a/b.xhtml"_s, true},
        {u"file:///a/b.HTML"_s, false},   {u"file:///a/b.html5"_s, false}, {u"file:///a/html"_s, false},
        {u"http://h/p.html?x=1"_s, true},
    };
    for (const auto& [input, expected] : html)
        EXPECT_EQ(URLUtils::isHtmlFile(url(input)), expected) << input.toStdString();
}

TEST(UrlHelpersTest, EquivalenceIgnoresCaseOfSchemeAndHostOnly) {
    struct Case {
        QString a, b;
        bool expected;
    };
    const Case cases[] = {
        {u"http://Example.COM/a?x=1"_s, u"HTTP://example.com/a?x=1"_s, true},
        {u"http://Example.COM/a"_s, u"http://example.com/a"_s, true},
        {u"http://h/a#one"_s, u"http://H/a#two"_s, true}, // fragments are not compared
        {u"http://h/a"_s, u"http://h/a"_s, true},
        {u"http://h:80/a"_s, u"http://h/a"_s, false},
        {u"http://h:8080/a"_s, u"http://H:8080/a"_s, true},
        {u"http://h/A"_s, u"http://h/a"_s, false},
        {u"http://h/a?x=1"_s, u"http://H/a?X=1"_s, false},
        {u"http://h/a?x=1"_s, u"http://H/a"_s, false},
        {u"https://h/a"_s, u"http://h/a"_s, false},
        {u"/relative/a"_s, u"http://h/relative/a"_s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(URLUtils::isEquivalentToUrl(url(c.a), url(c.b)), c.expected)
            << c.a.toStdString() << " ~ " << c.b.toStdString();
        EXPECT_EQ(URLUtils::isEquivalentToUrl(url(c.b), url(c.a)), c.expected)
            << c.b.toStdString() << " ~ " << c.a.toStdString();
    }
}

TEST(UrlHelpersTest, TelSchemeReplacesOnlyTheLeadingScheme) {
    const std::pair<QString, QString> cases[] = {
        {u"http://example.com/http"_s, u"tel://example.com/http"_s},
        {u"sip:sip@sip.example"_s, u"tel:sip@sip.example"_s},
        {u"callto:+4912345"_s, u"tel:+4912345"_s},
        {u"relative/path"_s, u"relative/path"_s},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(text(URLUtils::replaceSchemeWithTelScheme(url(input))), expected) << input.toStdString();
}

TEST(UrlHelpersTest, MapsAndStoreUrlsAreBuiltFromTheirParts) {
    EXPECT_EQ(text(URLUtils::appleMapUrlForLocation(u"1 Main St\nSpringfield"_s)),
              u"http://maps.apple.com/?q=1%20Main%20St%20Springfield"_s);
    EXPECT_EQ(text(URLUtils::googleMapUrlForLocation(u"1 Main St\nSpringfield"_s)),
              u"comgooglemaps://?q=1%20Main%20St%20Springfield"_s);
    // Characters with a meaning in a URL cannot leave the query value.
    EXPECT_EQ(text(URLUtils::appleMapUrlForLocation(u"A&B #1?/é"_s)),
              u"http://maps.apple.com/?q=A%26B%20%231%3F%2F%C3%A9"_s);
    const auto apple = URLUtils::appleMapUrlForLocation(u"x&q=evil"_s);
    ASSERT_TRUE(apple);
    EXPECT_EQ(URLUtils::queryParameterDictionary(*apple), (QMap<QString, QString>{{u"q"_s, u"x&q=evil"_s}}));

    const fnd::Url store = URLUtils::tekuStoreUrl();
    EXPECT_EQ(store.absoluteString(), u"com.tovrin.fernwick://AppMgmt/LaunchWebStore?store=Store"_s);
    EXPECT_EQ(store.host(), u"AppMgmt"_s);
    EXPECT_EQ(store.path(), u"/LaunchWebStore"_s);
    EXPECT_EQ(store.query(), u"store=Store"_s);
}

TEST(MapUtilTest, OpensOnlyWhatSomeApplicationCanOpen) {
    // Without an application layer nothing can be opened.
    EXPECT_FALSE(fnd::UrlOpener::canOpenUrl(URLUtils::tekuStoreUrl()));
    EXPECT_FALSE(fnd::UrlOpener::openUrl(URLUtils::tekuStoreUrl()));

    QStringList asked;
    QStringList opened;
    fnd::UrlOpener::setHandlers(
        [&](const fnd::Url& u) {
            asked.append(u.absoluteString());
            return u.scheme() == u"comgooglemaps"_s;
        },
        [&](const fnd::Url& u) {
            opened.append(u.absoluteString());
            return true;
        });

    MapUtil::viewLocationInAppleMaps(u"Main St 1"_s);
    MapUtil::viewLocationInGoogleMaps(u"Main St 1"_s);
    EXPECT_EQ(asked, (QStringList{u"http://maps.apple.com/?q=Main%20St%201"_s,
                                  u"comgooglemaps://?q=Main%20St%201"_s}));
    EXPECT_EQ(opened, (QStringList{u"comgooglemaps://?q=Main%20St%201"_s}));

    fnd::UrlOpener::setHandlers(nullptr, nullptr);
    MapUtil::viewLocationInGoogleMaps(u"Main St 1"_s);
    EXPECT_EQ(opened.size(), 1);
}

TEST(MapUtilTest, StreetAddressesAreFoundInLocationTexts) {
    const std::pair<QString, bool> cases[] = {
        {u"1 Infinite Loop, Cupertino, CA 95014"_s, true},
        {u"  350 Fifth Avenue, New York  "_s, true},
        {u"221B Baker Street"_s, true},
        {u"Office at 100 Main St., Springfield"_s, true},
        {u"12 N. Michigan Ave"_s, true},
        {u"Hauptstraße 5, 10115 Berlin"_s, true},
        {u"Berliner Str. 12"_s, true},
        {u"Am Mühlenweg 3a"_s, true},
        {u"Keizersgracht 123, Amsterdam"_s, true},
        {u"10 rue de Rivoli, Paris"_s, true},
        {u"Via Roma 10, Milano"_s, true},
        {u"Calle Mayor, 5"_s, true},
        {u"P.O. Box 42"_s, true},
        {u"Conference Room 4B"_s, false},
        {u"Microsoft Teams Meeting"_s, false},
        {u"Call at 3 pm on the way"_s, false},
        {u"Building 7, floor 2"_s, false},
        {u"Bring 5 copies"_s, false},
        {u"https://meet.example.com/j/123456"_s, false},
        {u""_s, false},
        {u" \n\t "_s, false},
    };
    for (const auto& [location, expected] : cases)
        EXPECT_EQ(MapUtil::containsStreetAddressInLocationString(location), expected)
            << location.toStdString();
}

TEST(MapUtilTest, DetectorGivesTheRangesOfEachAddress) {
    const QString textWithTwo = u"Either 1 Main Street or Hauptstraße 5."_s;
    const auto ranges = fnd::DataDetector::streetAddressRanges(textWithTwo);
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(textWithTwo.mid(ranges[0].location, ranges[0].length), u"1 Main Street"_s);
    EXPECT_EQ(textWithTwo.mid(ranges[1].location, ranges[1].length), u"Hauptstraße 5"_s);
    // Long texts end in bounded time.
    EXPECT_TRUE(fnd::DataDetector::streetAddressRanges(QString(100000, u'1') + u" x"_s).isEmpty());
}

} // namespace url_helpers_test
