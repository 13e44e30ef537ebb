// The autodiscovery pieces that need no network: the URLs and names built from an address, the
// request documents (read back by python3's ElementTree), the reply readers of the query and of the
// stand-alone result class, and the SRV record data reader.
#include "XmlOutline.h"
#include "activesync/autodiscovery/AutoDiscoverQueryOperation.h"
#include "activesync/autodiscovery/AutoDiscoverQueryResultParser.h"
#include "activesync/autodiscovery/AutoDiscoveryErrors.h"
#include "activesync/autodiscovery/ServiceRecordParser.h"
#include "activesync/autodiscovery/URLAutoDiscovery.h"
#include "activesync/engine/AutoDiscoverResult.h"

#include <gtest/gtest.h>

namespace auto_discovery_readers_test {

using namespace Qt::StringLiterals;

namespace {

// A missing URL becomes the text "nil", so a check that expected a URL fails with readable output
// instead of dereferencing an empty optional.
QString urlText(const std::optional<fnd::Url>& url) {
    return url ? url->absoluteString() : u"nil"_s;
}

// A reply document of the mobile-sync response schema with `body` inside its Response.
QByteArray mobileSyncReply(const QString& body) {
    // Two namespaces are in play: the outer element uses the general response schema, while the
    // inner Response redeclares the default namespace. The unprefixed elements in `body` therefore
    // belong to the mobile-sync schema. `body` is inserted as raw markup, so it must bring its own
    // escaping.
    return (u"<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            u"<Autodiscover xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\">"
            u"<Response xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006\">"_s +
            body + u"</Response></Autodiscover>"_s)
        .toUtf8();
}

// The CertEnroll entry comes first, so a reader that took the first Server instead of matching on
// Type would return the wrong one. The blanks inside the MobileSync Url are deliberate: the
// expected endpoints below have none, so the reader has to trim. The fragment carries its own
// Action element and can follow another one in the same Response.
const QString kServerEntries =
    u"<Action><Settings>"
    u"<Server><Type>CertEnroll</Type><Url>https://enroll.example.test/</Url><Name>ce</Name></Server>"
    u"<Server><Type>MobileSync</Type><Url> https://eas.example.test/Microsoft-Server-ActiveSync </Url>"
    u"<Name>https://eas.example.test/Microsoft-Server-ActiveSync</Name></Server>"
    u"</Settings></Action>"_s;

} // namespace

TEST(AutoDiscoveryUrls, FromAnAddress) {
    using namespace URLAutoDiscovery;
    EXPECT_EQ(urlText(primaryAutoDiscoveryUrlForEmailAddress(u"Alice@Example.Test"_s)),
              u"https://autodiscover.example.test/autodiscover/autodiscover.xml"_s);
    // Domains that differ in case or surrounding blanks give the same URLs.
    EXPECT_EQ(urlText(primaryAutoDiscoveryUrlForEmailAddress(u"  alice@EXAMPLE.test \n"_s)),
              urlText(primaryAutoDiscoveryUrlForEmailAddress(u"alice@example.test"_s)));
    // The secondary URL differs from the primary one only in its host, which is the bare domain
    // without the "autodiscover." prefix.
    EXPECT_EQ(urlText(secondaryAutoDiscoverUrlForEmailAddress(u"alice@example.test"_s)),
              u"https://example.test/autodiscover/autodiscover.xml"_s);
    // The redirect query has the primary URL's host and path but uses plain http, so the scheme is
    // the one thing that tells the two apart.
    EXPECT_EQ(urlText(redirectQueryUrlForEmailAddress(u"alice@example.test"_s)),
              u"http://autodiscover.example.test/autodiscover/autodiscover.xml"_s);
    EXPECT_EQ(serviceRecordQueryHostnameForEmailAddress(u"alice@example.test"_s),
              u"_autodiscover._tcp.example.test"_s);
    // A host name is used as it stands, with no "autodiscover." put in front, unlike the domain of
    // an address.
    EXPECT_EQ(urlText(autoDiscoverUrlForHostName(u"mail.hoster.test"_s)),
              u"https://mail.hoster.test/autodiscover/autodiscover.xml"_s);
    EXPECT_EQ(urlText(activeSyncEndpointUrlForHostname(u" EAS.Example.Test "_s)),
              u"https://eas.example.test/Microsoft-Server-ActiveSync"_s);
    // The four inputs cover a missing "@", an empty domain, an empty string and a lone "@". Each
    // has no domain to build a host from, so the functions return an empty optional rather than a
    // URL with an empty host.
    for (const QString& bad : {u"alice"_s, u"alice@"_s, u""_s, u"@"_s}) {
        EXPECT_FALSE(primaryAutoDiscoveryUrlForEmailAddress(bad)) << bad.toStdString();
        EXPECT_FALSE(secondaryAutoDiscoverUrlForEmailAddress(bad));
        EXPECT_FALSE(serviceRecordQueryHostnameForEmailAddress(bad));
    }
    EXPECT_FALSE(autoDiscoverUrlForHostName({}));
}

// Of a redirect's URL only the scheme and the host are case-insensitive: they are lower-cased and
// compared without case; port, path, query and fragment stay as written and are compared exactly.
TEST(AutoDiscoveryUrls, OnlySchemeAndHostAreCaseInsensitive) {
    // Each row mixes the case of parts that must change with parts that must not: the user info
    // "User@" keeps its capital while the host after it is lowered. In the last row the host's
    // percent escapes are lowered as plain text and not decoded: %C3%9C becomes %c3%9c, still the
    // capital letter, and not %c3%bc, which would be the small one.
    const struct {
        const char* given;
        const char* lowered;
    } urls[] = {
        {"HTTPS://Mail.Example.TEST/AutoDiscover/AutoDiscover.xml?Tenant=ABC#Top",
         "https://mail.example.test/AutoDiscover/AutoDiscover.xml?Tenant=ABC#Top"},
        {"https://User@Mail.Example.TEST:8443/EWS", "https://User@mail.example.test:8443/EWS"},
        {"http://[FE80::1A]:8080/Ad", "http://[fe80::1a]:8080/Ad"},
        {"https://M%C3%9CLLER.example.test/x", "https://m%c3%9cller.example.test/x"},
    };
    for (const auto& u : urls) {
        SCOPED_TRACE(u.given);
        // Parsing can fail and yields an optional, so the assertion has to come before the
        // dereference below.
        const auto given = fnd::Url::fromString(QString::fromUtf8(u.given));
        ASSERT_TRUE(given);
        EXPECT_EQ(URLAutoDiscovery::urlWithSchemeAndHostLowerCased(*given).absoluteString(),
                  QString::fromUtf8(u.lowered));
    }
    // After the first row, which differs only in the case of scheme and host, each row changes a
    // single part: path case, query case, port, then scheme. A comparison that ignores one of
    // these parts fails on exactly that row.
    const struct {
        const char* first;
        const char* second;
        bool same;
    } pairs[] = {
        {"https://mail.example.test/Ad/A?Q=1", "HTTPS://MAIL.Example.Test/Ad/A?Q=1", true},
        {"https://mail.example.test/Ad/A?Q=1", "https://mail.example.test/ad/a?Q=1", false},
        {"https://mail.example.test/Ad/A?Q=1", "https://mail.example.test/Ad/A?q=1", false},
        {"https://mail.example.test/Ad", "https://mail.example.test:444/Ad", false},
        {"https://mail.example.test/Ad", "http://mail.example.test/Ad", false},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p.first) + " / " + p.second);
        const auto first = fnd::Url::fromString(QString::fromUtf8(p.first));
        const auto second = fnd::Url::fromString(QString::fromUtf8(p.second));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(URLAutoDiscovery::isSameEndpointUrl(*first, *second), p.same);
        // The comparison is run with its arguments swapped as well, since the answer must not
        // depend on which URL comes first.
        EXPECT_EQ(URLAutoDiscovery::isSameEndpointUrl(*second, *first), p.same);
    }
}

TEST(AutoDiscoveryUrls, BasicUserNames) {
    using namespace URLAutoDiscovery;
    // Both parts are trimmed before they are joined by a backslash, so the line break after the
    // domain does not end up in the header value.
    EXPECT_EQ(authHeaderUserNameForUserName(u" alice "_s, u" CORP\n"_s), u"CORP\\alice"_s);
    // A domain of blanks counts as no domain: the user name stands alone, without a leading
    // backslash.
    EXPECT_EQ(authHeaderUserNameForUserName(u"alice"_s, u"  "_s), u"alice"_s);
    // A blank user name gives no value at all, even when there is a domain to go with it.
    EXPECT_FALSE(authHeaderUserNameForUserName(u"  "_s, u"CORP"_s));
    // The expected value is built from explicit bytes to pin the encoding: the "ä" must enter the
    // Base64 as the UTF-8 pair C3 A4. A Latin-1 conversion would put in the single byte E4 and
    // fail here.
    EXPECT_EQ(
        AutoDiscoverQueryOperation::authorizationHeaderValueForUserName(u"CORP\\alice"_s, u"pässword"_s),
        u"Basic "_s + QString::fromLatin1(QByteArray("CORP\\alice:p\xc3\xa4ssword").toBase64()));
}

TEST(AutoDiscoveryRequestDocuments, AddressesAreTextWhateverTheyHold) {
    // The query's one-line document and the stand-alone result class's multi-line one both keep
    // the address as text: "<" and "&" cannot change the document's shape.
    const QString address = u"a<b>&c@example.test"_s;
    const QByteArray query = AutoDiscoverQueryOperation::buildAutoDiscoverXmlRequestForEmailAddress(address);
    // The two builders differ in layout, and both forms are pinned: this one has no line break
    // anywhere, while the other has a blank before "?>" and a line break after the declaration.
    EXPECT_FALSE(query.contains('\n'));
    EXPECT_TRUE(query.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    const QByteArray standalone = AutoDiscoverResult::getAutoDiscoveryXmlDocumentForEmailAddress(address);
    EXPECT_TRUE(standalone.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"));
    const QString requestSchema =
        u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/requestschema/2006"_s;
    for (const QByteArray& document : {query, standalone}) {
        // An independent parser reads the documents back, so a builder and a reader that share the
        // same escaping mistake cannot hide it. ElementTree writes a qualified name as
        // "{namespace}name", which is why the expected names are put together that way.
        const auto root = testsupport::readXmlWithPython(document);
        ASSERT_TRUE(root) << document.toStdString();
        EXPECT_EQ(root->name, u"{"_s + requestSchema + u"}Autodiscover"_s);
        const auto* request = root->child(u"{"_s + requestSchema + u"}Request"_s);
        ASSERT_TRUE(request);
        // The whole list is compared, so the order of the two children is fixed too; the indexes 0
        // and 1 below rely on it.
        EXPECT_EQ(request->childNames(),
                  (std::vector<QString>{u"{"_s + requestSchema + u"}EMailAddress"_s,
                                        u"{"_s + requestSchema + u"}AcceptableResponseSchema"_s}));
        // The parser undoes the escaping, so getting the raw address back shows that "<" and "&"
        // were escaped exactly once.
        EXPECT_EQ(request->children[0].text, address);
        EXPECT_EQ(request->children[1].text,
                  u"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006"_s);
    }
}

TEST(AutoDiscoverQueryReplies, Outcomes) {
    // The attributes are named a0 to a256, all different, because XML forbids repeating a name on
    // one element and the document would then be refused for another reason.
    QString manyAttributes;
    for (int i = 0; i < 257; ++i)
        manyAttributes += u" a%1=\"x\""_s.arg(i);
    // `xml` is the expected return value of parse(); when it is false, the fields after it are not
    // looked at. In `redirect` and `endpoint`, null and empty mean different things, so a row uses
    // {} for "none" and u""_s for "present but empty".
    struct Case {
        const char* name;
        QByteArray reply;
        bool xml;
        std::optional<qint64> errorCode;
        QString redirect; // null: none
        QString endpoint; // null: no MobileSync entry
    };
    // Finding an error or a redirect does not stop the reader from reporting the server:
    // RedirectWinsOverServer and ActionError both still expect an endpoint. ActionError's Status
    // is 1 but its expected code is 2, so the code tells where the error stood and not what Status
    // said. OtherRoot is well-formed XML, so parse() succeeds and simply finds nothing.
    const Case cases[] = {
        {"Endpoint",
         mobileSyncReply(u"<User><DisplayName>Alice</DisplayName><EMailAddress>alice@example.test"
                         u"</EMailAddress></User>"_s +
                         kServerEntries),
         true,
         std::nullopt,
         {},
         u"https://eas.example.test/Microsoft-Server-ActiveSync"_s},
        {"RedirectWinsOverServer",
         mobileSyncReply(u"<Action><Redirect> bob@other.test </Redirect><Settings><Server><Type>"
                         u"MobileSync</Type><Url>https://x.test/</Url></Server></Settings>"
                         u"</Action>"_s),
         true, std::nullopt, u"bob@other.test"_s, u"https://x.test/"_s},
        {"EmptyRedirect", mobileSyncReply(u"<Action><Redirect/></Action>"_s), true, std::nullopt, u""_s, {}},
        {"UserOnly",
         mobileSyncReply(u"<User><DisplayName>Alice</DisplayName></User>"_s),
         true,
         std::nullopt,
         {},
         {}},
        {"ActionError",
         mobileSyncReply(u"<Action><Error><Status>1</Status><Message>Unknown user</Message>"
                         u"<DebugData>dbg</DebugData></Error></Action>"_s +
                         kServerEntries),
         true,
         2,
         {},
         u"https://eas.example.test/Microsoft-Server-ActiveSync"_s},
        {"NotXml", "this is not XML", false, std::nullopt, {}, {}},
        {"DocumentTypeRefused",
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"x\">]><Autodiscover>&e;</Autodiscover>",
         false,
         std::nullopt,
         {},
         {}},
        {"OtherRoot", "<html><body>hello</body></html>", true, std::nullopt, {}, {}},
        // More attributes on one element than the XML reader takes.
        {"ManyAttributes",
         mobileSyncReply(u"<User"_s + manyAttributes + u"/>"_s),
         false,
         std::nullopt,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AutoDiscoverQueryResultParser parser(c.reply);
        fnd::Error xmlError;
        ASSERT_EQ(parser.parse(&xmlError), c.xml);
        if (!c.xml) {
            EXPECT_EQ(xmlError.domain(), u"VesquorXmlErrorDomain"_s);
            // After a failed parse only the error is checked; the accessors below are meant for a
            // successful one.
            continue;
        }
        EXPECT_EQ(parser.error().has_value(), c.errorCode.has_value());
        if (c.errorCode && parser.error()) {
            EXPECT_EQ(parser.error()->code(), *c.errorCode);
        }
        EXPECT_EQ(parser.redirectEmailAddress(), c.redirect);
        // QString compares null and empty as equal, so the line above cannot tell them apart. In
        // the EmptyRedirect case a null result would pass there and fails only here.
        EXPECT_EQ(parser.redirectEmailAddress().isNull(), c.redirect.isNull());
        // This must be an assertion: a missing entry has to end the test before its URL is
        // compared.
        ASSERT_EQ(parser.activeSyncServer() != nullptr, !c.endpoint.isNull());
        if (parser.activeSyncServer()) {
            EXPECT_EQ(urlText(parser.activeSyncServer()->url()), c.endpoint);
        }
    }
}

TEST(AutoDiscoverQueryReplies, ErrorDetailsAndEntries) {
    // A generic error response with only a message: code 1 with only "errorMessageKey"; it wins over
    // an action error in the same reply.
    AutoDiscoverQueryResultParser generic(
        u"<Autodiscover "
        u"xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\"><Response>"
        u"<Error><Message> Access denied </Message></Error></Response>"
        u"<Response "
        u"xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006\">"
        u"<Action><Error><Status>2</Status></Error></Action></Response></Autodiscover>"_s.toUtf8());
    ASSERT_TRUE(generic.parse(nullptr));
    ASSERT_TRUE(generic.error());
    EXPECT_EQ(generic.error()->domain(), u"com.tovrin.tekumail.autodiscoveryparser"_s);
    EXPECT_EQ(generic.error()->code(), 1);
    // The whole map is compared, so a key for a detail the reply did not give, or the Status of
    // the losing action error, would fail here. The message is also trimmed.
    EXPECT_EQ(generic.error()->userInfo(), (QVariantMap{{u"errorMessageKey"_s, u"Access denied"_s}}));

    AutoDiscoverQueryResultParser action(mobileSyncReply(
        u"<Action><Error><Status>600</Status><Message>m</Message><DebugData>d</DebugData></Error></Action>"_s));
    ASSERT_TRUE(action.parse(nullptr));
    ASSERT_TRUE(action.error());
    // With all three elements present, all three keys appear. The status stays text, "600", and
    // does not become the error's code.
    EXPECT_EQ(action.error()->userInfo(), (QVariantMap{{u"errorStatusKey"_s, u"600"_s},
                                                       {u"errorMessageKey"_s, u"m"_s},
                                                       {u"errorDebugDataKey"_s, u"d"_s}}));

    AutoDiscoverQueryResultParser full(
        mobileSyncReply(u"<User><DisplayName>Alice A</DisplayName><EMailAddress>"
                        u"alice@example.test</EMailAddress></User>"_s +
                        kServerEntries));
    ASSERT_TRUE(full.parse(nullptr));
    EXPECT_EQ(full.displayName(), u"Alice A"_s);
    EXPECT_EQ(full.emailAddress(), u"alice@example.test"_s);
    // Both entries come from the same Settings element and are sorted by their Type into separate
    // accessors.
    ASSERT_TRUE(full.certEnrollServer());
    EXPECT_EQ(urlText(full.certEnrollServer()->url()), u"https://enroll.example.test/"_s);
    EXPECT_EQ(full.activeSyncServer()->name(), u"https://eas.example.test/Microsoft-Server-ActiveSync"_s);
    // A MobileSync entry without a Url is still an entry, with no URL.
    AutoDiscoverQueryResultParser noUrl(
        mobileSyncReply(u"<Action><Settings><Server><Type>MobileSync</Type></Server>"
                        u"</Settings></Action>"_s));
    ASSERT_TRUE(noUrl.parse(nullptr));
    ASSERT_TRUE(noUrl.activeSyncServer());
    // A non-null entry therefore does not promise a URL; code that uses the entry has to check
    // both.
    EXPECT_FALSE(noUrl.activeSyncServer()->url());
}

TEST(AutoDiscoverResultReader, Fields) {
    AutoDiscoverResult notXml("<<not xml");
    fnd::Error error;
    // Unlike the query's parser, which reports unreadable XML under the XML reader's own domain,
    // this class uses the autodiscovery parser's domain with code 0.
    EXPECT_FALSE(notXml.parse(&error));
    EXPECT_EQ(error.domain(), u"com.tovrin.tekumail.autodiscoveryparser"_s);
    EXPECT_EQ(error.code(), 0);

    AutoDiscoverResult empty("<Autodiscover/>");
    // A bare root without a namespace or any content is still a successful parse. Error code 0
    // then stands for "no error", and the other fields are empty.
    EXPECT_TRUE(empty.parse(&error));
    EXPECT_EQ(empty.errorCode(), 0);
    EXPECT_TRUE(empty.serverName().isEmpty());
    EXPECT_FALSE(empty.serverUrl());

    // One Action holds an error, a redirect and a server at once, and none of them hides the
    // others. This class takes its code straight from the ErrorCode element, whereas the query's
    // parser is fed Status.
    AutoDiscoverResult both(
        mobileSyncReply(u"<User><DisplayName>Alice</DisplayName><EMailAddress>alice@example.test"
                        u"</EMailAddress></User><Action><Error><ErrorCode>600</ErrorCode>"
                        u"<Message>Invalid Request</Message></Error>"
                        u"<Redirect>bob@other.test</Redirect><Settings><Server><Type>MobileSync"
                        u"</Type><Url>https://eas.example.test/Microsoft-Server-ActiveSync</Url>"
                        u"<Name>eas</Name></Server></Settings></Action>"_s));
    ASSERT_TRUE(both.parse(nullptr));
    EXPECT_EQ(both.errorCode(), 600);
    EXPECT_EQ(both.errorMessage(), u"Invalid Request"_s);
    EXPECT_EQ(both.displayName(), u"Alice"_s);
    EXPECT_EQ(both.emailAddress(), u"alice@example.test"_s);
    EXPECT_EQ(both.redirectEmailAddress(), u"bob@other.test"_s);
    EXPECT_EQ(both.serverType(), u"MobileSync"_s);
    EXPECT_EQ(both.serverName(), u"eas"_s);
    // The host is taken from the entry's Url, since the Name here is only "eas".
    EXPECT_EQ(both.serverHost(), u"eas.example.test"_s);

    // An error directly under the response ("ns") is taken, the action's ignored.
    AutoDiscoverResult generic(
        u"<Autodiscover "
        u"xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/responseschema/2006\"><Response>"
        u"<Error><ErrorCode>500</ErrorCode><Message>generic</Message></Error></Response>"
        u"<Response "
        u"xmlns=\"http://schemas.microsoft.com/exchange/autodiscover/mobilesync/responseschema/2006\">"
        u"<Action><Error><ErrorCode>600</ErrorCode></Error></Action></Response></Autodiscover>"_s.toUtf8());
    ASSERT_TRUE(generic.parse(nullptr));
    EXPECT_EQ(generic.errorCode(), 500);
    EXPECT_EQ(generic.errorMessage(), u"generic"_s);
}

TEST(ServiceRecordData, ByteCases) {
    struct Case {
        const char* name;
        QByteArray data;
        // Null: no record.
        const char* target;
        // Rows that expect no record leave these at zero; they are never compared, because the
        // loop moves on first.
        quint16 priority = 0, weight = 0, port = 0;
    };
    // The numbers are big-endian: 01 bb is 1 * 256 + 187 = 443. The length is passed explicitly
    // because the data starts with a zero byte, and a plain C string would end there.
    const QByteArray fixed("\x00\x0a\x00\x32\x01\xbb", 6); // priority 10, weight 50, port 443
    // Pointer offsets count from the start of the data, so the name begins at 6. In
    // PointerToLaterLabels, "mail" fills 6 to 10, the pointer c0 0d sits at 11 and leads to "test"
    // at 13. PointerLoop has "a" at 6 and a pointer at 8 back to 6, which would never end without
    // a guard. Some literals are split because a hex escape would swallow a following "a" or "e"
    // as another digit.
    const Case cases[] = {
        {"ThreeLabels",
         fixed + QByteArray("\x04mail\x07"
                            "example\x04test\x00",
                            19),
         "mail.example.test", 10, 50, 443},
        {"RootName", fixed + QByteArray("\x00", 1), "", 10, 50, 443},
        {"PointerToLaterLabels", fixed + QByteArray("\x04mail\xc0\x0d\x04test\x00", 13), "mail.test", 10, 50,
         443},
        {"PointerToPointer", fixed + QByteArray("\xc0\x08\xc0\x0a\x04test\x00", 10), "test", 10, 50, 443},
        {"SixBytes", fixed, nullptr},
        {"Empty", QByteArray(), nullptr},
        {"LabelPastTheEnd", fixed + QByteArray("\x05mail", 5), nullptr},
        {"NoTerminator", fixed + QByteArray("\x04mail", 5), nullptr},
        {"PointerToItself", fixed + QByteArray("\xc0\x06", 2), nullptr},
        {"PointerLoop",
         fixed + QByteArray("\x01"
                            "a\xc0\x06",
                            4),
         nullptr},
        {"PointerPastTheEnd", fixed + QByteArray("\xc0\x40", 2), nullptr},
        {"HalfAPointer", fixed + QByteArray("\xc0", 1), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = parse_service_record(reinterpret_cast<const unsigned char*>(c.data.constData()),
                                                 static_cast<std::size_t>(c.data.size()));
        // RootName expects a record whose target is an empty string, so "no record" has to be told
        // by the null pointer and not by an empty target.
        ASSERT_EQ(record != nullptr, c.target != nullptr);
        if (!record)
            continue;
        EXPECT_STREQ(record->target, c.target);
        EXPECT_EQ(record->priority, c.priority);
        EXPECT_EQ(record->weight, c.weight);
        EXPECT_EQ(record->port, c.port);
    }
    // A name longer than a DNS name may be (five labels of 63 bytes) is refused.
    QByteArray longName = fixed;
    // Each label takes 1 + 63 = 64 bytes, so five make 320, above the 255 bytes DNS allows for a
    // name. A label of 63 bytes is itself legal, so only the total length can be the reason for
    // the refusal.
    for (int label = 0; label < 5; ++label)
        longName += char(63) + QByteArray(63, 'a');
    // The name is properly terminated, which keeps this case apart from NoTerminator above.
    longName += '\0';
    EXPECT_FALSE(parse_service_record(reinterpret_cast<const unsigned char*>(longName.constData()),
                                      static_cast<std::size_t>(longName.size())));
    // Freeing null must do nothing; the check is that the call returns.
    service_record_free(nullptr);
}

} // namespace auto_discovery_readers_test
