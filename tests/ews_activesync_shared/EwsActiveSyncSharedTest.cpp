// What the EWS and ActiveSync engines share: the server-address parser, the domain rule of hosts and
// the User-Agent texts.
#include "LogCapture.h"
#include "TestSupport.h"
#include "ews_activesync_shared/HostDomain.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "ews_activesync_shared/UserAgent.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace ews_active_sync_shared_test {

using namespace Qt::StringLiterals;

namespace {

struct ParsedAddress {
    const char* name;
    QString text;
    // Unset: the text is refused.
    std::optional<QString> scheme;
    QString hostname;
    quint64 port = 0;
    QString path; // null: no path
    QString urlString;
};

class ServerNameParserCases : public testing::TestWithParam<ParsedAddress> {};

TEST_P(ServerNameParserCases, ParsesOrRefuses) {
    const ParsedAddress& expected = GetParam();
    const auto parser = ServerNameParser::initWithServerNameString(expected.text);
    if (!expected.scheme) {
        EXPECT_FALSE(parser) << parser->urlString().toStdString();
        return;
    }
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->scheme(), *expected.scheme);
    EXPECT_EQ(parser->hostname(), expected.hostname);
    EXPECT_EQ(parser->port(), expected.port);
    EXPECT_EQ(parser->path(), expected.path);
    EXPECT_EQ(parser->path().isNull(), expected.path.isNull());
    EXPECT_EQ(parser->urlString(), expected.urlString);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerNameParserCases,
    testing::Values(ParsedAddress{"BareHost",
                                  u"mail.example.test"_s,
                                  u"https"_s,
                                  u"mail.example.test"_s,
                                  443,
                                  {},
                                  u"https://mail.example.test"_s},
                    ParsedAddress{"HttpWithBlanksAndTrailingSlash",
                                  u"  http://eas.example.test/Microsoft-Server-ActiveSync/ \n"_s, u"http"_s,
                                  u"eas.example.test"_s, 80, u"/Microsoft-Server-ActiveSync"_s,
                                  u"http://eas.example.test/Microsoft-Server-ActiveSync/"_s},
                    ParsedAddress{"ExplicitPort", u"https://eas.example.test:8443/eas"_s, u"https"_s,
                                  u"eas.example.test"_s, 8443, u"/eas"_s,
                                  u"https://eas.example.test:8443/eas"_s},
                    ParsedAddress{"RootPathIsNoPath",
                                  u"https://eas.example.test/"_s,
                                  u"https"_s,
                                  u"eas.example.test"_s,
                                  443,
                                  {},
                                  u"https://eas.example.test/"_s},
                    ParsedAddress{"RepeatedSlashesCollapse", u"eas.example.test//a//b/"_s, u"https"_s,
                                  u"eas.example.test"_s, 443, u"/a/b"_s,
                                  u"https://eas.example.test//a//b/"_s},
                    ParsedAddress{"LoopbackWithPortWithoutScheme",
                                  u"127.0.0.1:8080"_s,
                                  u"https"_s,
                                  u"127.0.0.1"_s,
                                  8080,
                                  {},
                                  u"https://127.0.0.1:8080"_s},
                    ParsedAddress{"OtherScheme", u"ftp://files.example.test"_s},
                    ParsedAddress{"SchemeInCapitals", u"HTTPS://eas.example.test"_s},
                    ParsedAddress{"HostAndPortReadAsScheme", u"eas.example.test:443"_s},
                    ParsedAddress{"Blank", u" \t\n"_s}, ParsedAddress{"NoHost", u"https:///eas"_s}),
    [](const testing::TestParamInfo<ParsedAddress>& entry) { return std::string(entry.param.name); });

TEST(ServerNameParser, RedirectHeaderFoundInAnyCase) {
    const auto parser = ServerNameParser::initWith451ResponseHeaders(
        {{u"Date"_s, u"x"_s}, {u"x-Ms-LocATION"_s, u"http://b.test:81/x"_s}});
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->hostname(), u"b.test"_s);
    EXPECT_EQ(parser->port(), 81u);
    EXPECT_FALSE(ServerNameParser::initWith451ResponseHeaders({{u"Location"_s, u"https://b.test"_s}}));
    EXPECT_FALSE(ServerNameParser::initWith451ResponseHeaders({{u"X-MS-Location"_s, u"ftp://b.test"_s}}));
}

TEST(ServerNameParser, RedirectConstructorsByStatus) {
    // 451: "X-MS-LOCATION"; 302: "Location"; each found in any letter case, nothing when missing,
    // empty or unusable.
    const auto moved = ServerNameParser::serverNameParserFor451RedirectHeaders(
        {{u"x-ms-location"_s, u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s}});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->description(), u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s);
    EXPECT_FALSE(ServerNameParser::serverNameParserFor451RedirectHeaders({{u"X-MS-Location"_s, u""_s}}));
    EXPECT_FALSE(
        ServerNameParser::serverNameParserFor451RedirectHeaders({{u"Location"_s, u"https://a.test"_s}}));
    const auto found = ServerNameParser::serverNameParserFor302RedirectHeaders(
        {{u"LOCATION"_s, u"http://ad.example.test:8080/autodiscover/autodiscover.xml"_s}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scheme(), u"http"_s);
    EXPECT_EQ(found->port(), 8080u);
    EXPECT_EQ(found->path(), u"/autodiscover/autodiscover.xml"_s);
    EXPECT_FALSE(
        ServerNameParser::serverNameParserFor302RedirectHeaders({{u"X-MS-Location"_s, u"https://a.test"_s}}));
    EXPECT_FALSE(
        ServerNameParser::serverNameParserFor302RedirectHeaders({{u"Location"_s, u"/relative/path"_s}}));
    EXPECT_FALSE(
        ServerNameParser::serverNameParserFor302RedirectHeaders({{u"Location"_s, u"ftp://a.test/"_s}}));
}

TEST(ServerNameParser, UnsupportedProtocolIsComparedExactly) {
    EXPECT_FALSE(ServerNameParser::urlStringContainsUnsupportedProtocol(u"https://a.test"_s));
    EXPECT_FALSE(ServerNameParser::urlStringContainsUnsupportedProtocol(u"http://a.test"_s));
    EXPECT_FALSE(ServerNameParser::urlStringContainsUnsupportedProtocol(u"a.test/path"_s));
    EXPECT_TRUE(ServerNameParser::urlStringContainsUnsupportedProtocol(u"Http://a.test"_s));
    EXPECT_TRUE(ServerNameParser::urlStringContainsUnsupportedProtocol(u"webcal://a.test"_s));
}

TEST(HostDomain, RegistrableDomainsAndHostsWithinThem) {
    const std::pair<QString, QString> registrable[] = {
        {u"mail.example.com"_s, u"example.com"_s},
        {u"EAS.Mail.Example.COM."_s, u"example.com"_s},
        {u"eas.example.co.uk"_s, u"example.co.uk"_s},
        // A public suffix, an address or a single label has no domain above it.
        {u"co.uk"_s, u"co.uk"_s},
        {u"127.0.0.1"_s, u"127.0.0.1"_s},
        {u"[::1]"_s, u"[::1]"_s},
        {u"localhost"_s, u"localhost"_s},
        // Names under no listed suffix take their last label as the suffix.
        {u"eas.example.test"_s, u"example.test"_s},
    };
    for (const auto& [host, domain] : registrable)
        EXPECT_EQ(HostDomain::registrableDomainForHost(host), domain) << host.toStdString();

    struct Within {
        QString host;
        QString domain;
        bool within;
    };
    const Within cases[] = {
        {u"example.com"_s, u"example.com"_s, true},
        {u"eas2.example.com"_s, u"example.com"_s, true},
        {u"EAS2.Example.com."_s, u"example.COM"_s, true},
        {u"notexample.com"_s, u"example.com"_s, false},
        {u"example.com.evil.test"_s, u"example.com"_s, false},
        {u"eas.example.com"_s, QString(), false},
        {QString(), u"example.com"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostDomain::isHostWithinDomain(c.host, c.domain), c.within)
            << c.host.toStdString() << " in " << c.domain.toStdString();
}

TEST(HostDomain, ARedirectStaysWithinTheServersOrTheMailboxsDomain) {
    struct Case {
        QString target;
        QString origin;
        QString address;
        bool within;
    };
    const Case cases[] = {
        {u"mail.example.com"_s, u"mail.example.com"_s, QString(), true},
        {u"eas2.example.com"_s, u"mail.example.com"_s, QString(), true},
        {u"example.com"_s, u"mail.example.com"_s, QString(), true},
        {u"mail.other.com"_s, u"mail.example.com"_s, QString(), false},
        // Under the same public suffix is not the same domain.
        {u"mail.other.co.uk"_s, u"mail.example.co.uk"_s, QString(), false},
        {u"mail.example.co.uk"_s, u"eas.example.co.uk"_s, QString(), true},
        // An address as the origin: only itself.
        {u"127.0.0.1"_s, u"127.0.0.1"_s, QString(), true},
        {u"127.0.0.2"_s, u"127.0.0.1"_s, QString(), false},
        // The mailbox's domain counts too (an origin the autodiscovery found elsewhere).
        {u"eas.example.com"_s, u"127.0.0.1"_s, u"alice@example.com"_s, true},
        {u"eas.other.com"_s, u"127.0.0.1"_s, u"alice@example.com"_s, false},
        {u"eas.example.com"_s, QString(), QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostDomain::isRedirectWithinDomain(c.target, c.origin, c.address), c.within)
            << c.target.toStdString() << " from " << c.origin.toStdString();
}

// Locations as a 451 delivers them, through the whole redirect rule: the header parsed, then the
// domain rule. A host that is no plain host name (a control character, an escape, a blank, "_", a
// name IDNA refuses) gives no address at all, whatever domain it ends in; a single-label or address
// origin accepts only itself; an address at a public suffix names no domain.
TEST(HostDomain, ALocationIsFollowedOnlyToAPlainHostWithinTheDomain) {
    const QString origin = u"mail.example.test"_s;
    const QString alice = u"alice@example.test"_s;
    struct Case {
        const char* name;
        QString location;
        QString origin;
        QString address;
        bool parsed;
        bool followed;
    };
    const Case cases[] = {
        {"within the domain", u"https://eas2.example.test/Microsoft-Server-ActiveSync"_s, origin, alice, true,
         true},
        {"escaped NUL", u"https://eas2%00.example.test/Microsoft-Server-ActiveSync"_s, origin, alice, false,
         false},
        {"raw NUL", u"https://eas2"_s + QChar(0) + u".example.test/"_s, origin, alice, false, false},
        {"escaped CR LF", u"https://eas2%0D%0A.example.test/"_s, origin, alice, false, false},
        {"escaped tab", u"https://eas2%09.example.test/"_s, origin, alice, false, false},
        {"escaped blank", u"https://eas%202.example.test/"_s, origin, alice, false, false},
        {"raw blank", u"https://eas 2.example.test/"_s, origin, alice, false, false},
        {"underscore", u"https://eas_2.example.test/"_s, origin, alice, false, false},
        {"an escape left after decoding", u"https://eas%25002.example.test/"_s, origin, alice, false, false},
        {"escaped right-to-left override", u"https://eas%E2%80%AE2.example.test/"_s, origin, alice, false,
         false},
        {"escaped non-breaking space", u"https://eas%C2%A02.example.test/"_s, origin, alice, false, false},
        {"IDNA name, escaped UTF-8", u"https://b%C3%BCcher.example.test/"_s, origin, alice, true, true},
        {"IDNA name, ASCII form", u"https://xn--bcher-kva.example.test/"_s, origin, alice, true, true},
        {"bad Punycode", u"https://xn--zz.example.test/"_s, origin, alice, false, false},
        {"joiner out of context", u"https://a%E2%80%8Db.example.test/"_s, origin, alice, false, false},
        {"leading hyphen", u"https://-eas.example.test/"_s, origin, alice, false, false},
        {"empty label", u"https://eas..example.test/"_s, origin, alice, false, false},
        {"label of 64", u"https://"_s + QString(64, u'a') + u".example.test/"_s, origin, alice, false, false},
        {"IPv4 literal, the origin", u"https://127.0.0.1/"_s, u"127.0.0.1"_s, QString(), true, true},
        {"IPv4 literal, another", u"https://127.0.0.2/"_s, u"127.0.0.1"_s, QString(), true, false},
        {"IPv6 literal, the origin", u"https://[::1]:8443/"_s, u"::1"_s, QString(), true, true},
        {"IPv6 literal with a zone", u"https://[fe80::1%25eth0]/"_s, u"fe80::1"_s, QString(), false, false},
        {"a number that is no IPv4 address", u"https://127.1/"_s, u"127.0.0.1"_s, QString(), false, false},
        {"a name over an IPv4 origin", u"https://eas.127.0.0.1/"_s, u"127.0.0.1"_s, QString(), false, false},
        {"single-label origin, another host", u"https://attacker.exchange/"_s, u"exchange"_s, QString(), true,
         false},
        {"single-label origin, itself", u"https://exchange/eas"_s, u"exchange"_s, QString(), true, true},
        {"localhost origin, a name under it", u"https://evil.localhost/"_s, u"localhost"_s, QString(), true,
         false},
        {"public-suffix origin", u"https://evil.co.uk/"_s, u"co.uk"_s, QString(), true, false},
        {"address at a public suffix", u"https://mail.evil.com/"_s, u"127.0.0.1"_s, u"bob@com"_s, true,
         false},
        {"address at a two-label suffix", u"https://mail.evil.co.uk/"_s, u"127.0.0.1"_s, u"bob@co.uk"_s, true,
         false},
        {"address at a single label", u"https://evil.corp/"_s, u"127.0.0.1"_s, u"bob@corp"_s, true, false},
        {"address at a registrable domain", u"https://eas.example.com/"_s, u"127.0.0.1"_s,
         u"bob@example.com"_s, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parser =
            ServerNameParser::serverNameParserFor451RedirectHeaders({{u"X-MS-Location"_s, c.location}});
        EXPECT_EQ(parser != nullptr, c.parsed) << (parser ? parser->hostname().toStdString() : std::string());
        const bool followed =
            parser && HostDomain::isRedirectWithinDomain(parser->hostname(), c.origin, c.address);
        EXPECT_EQ(followed, c.followed);
    }
    // The rule holds for the host however it arrives, not only through the parser.
    EXPECT_FALSE(HostDomain::isRedirectWithinDomain(u"eas"_s + QChar(0) + u".example.test"_s, origin, alice));
    EXPECT_EQ(HostDomain::lookupHost(u"B\u00fccher.Example.test."_s), u"xn--bcher-kva.example.test"_s);
}

TEST(UserAgent, FormsByHostTypeWithTheModelWithoutBlanks) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"sys/class/dmi/id"_s)));
    QFile product(root.filePath(u"sys/class/dmi/id/product_name"_s));
    ASSERT_TRUE(product.open(QIODevice::WriteOnly));
    product.write("iPod touch 7\n");
    product.close();
    fnd::Device::setSystemRootForTesting(root.path());

    const QString version = fnd::Bundle::mainBundle().shortVersion();
    const QString exchange = u"TekuMail/"_s + version + u" iPodtouch7/"_s + fnd::Device::systemVersion();
    EXPECT_EQ(UserAgent::userAgentForMicrosoftExchange(), exchange);
    EXPECT_EQ(UserAgent::defaultUserAgent(), exchange);
    EXPECT_EQ(UserAgent::userAgentForLotusDomino(), u"Apple-iPhone TekuMail "_s + version);
    EXPECT_EQ(UserAgent::userAgentForHostType(0), exchange);
    EXPECT_EQ(UserAgent::userAgentForHostType(2), exchange);
    EXPECT_EQ(UserAgent::userAgentForHostType(1), UserAgent::userAgentForLotusDomino());
    fnd::Device::setSystemRootForTesting({});

    const auto lines = testsupport::loggedLinesContaining(u"userAgent="_s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text, u"userAgent=Apple-iPhone TekuMail "_s + version);
}

} // namespace

} // namespace ews_active_sync_shared_test
