// What a server row may hold: the validator's verdict over a table of typed texts (hosts, ports,
// URLs, IPv4 and IPv6 addresses, e-mail addresses, international names, and what cannot be an
// address), and the address a row's test uses after its probe found a scheme.
#include "diagnostics/engine/ServerAddressValidator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace server_address_validator_test {

using namespace Qt::StringLiterals;
using Problem = ServerAddressValidator::Problem;

TEST(ServerAddressValidator, AcceptsAddressesAndGivesTheirAsciiForm) {
    struct Case {
        QString typed;
        QString ascii;
        bool email;
    };
    const Case cases[] = {
        {u"mail.example.com"_s, u"mail.example.com"_s, false},
        {u"  mail.example.com  "_s, u"mail.example.com"_s, false},
        {u"localhost"_s, u"localhost"_s, false},
        {u"mail.example.com:8443"_s, u"mail.example.com:8443"_s, false},
        {u"127.0.0.1:20080"_s, u"127.0.0.1:20080"_s, false},
        {u"10.0.0.1"_s, u"10.0.0.1"_s, false},
        {u"[::1]:20080"_s, u"[::1]:20080"_s, false},
        {u"https://[2001:db8::1]/Microsoft-Server-ActiveSync"_s,
         u"https://[2001:db8::1]/Microsoft-Server-ActiveSync"_s, false},
        {u"https://mail.example.com/Microsoft-Server-ActiveSync"_s,
         u"https://mail.example.com/Microsoft-Server-ActiveSync"_s, false},
        {u"HTTP://mail.example.com:8080/eas?x=1#top"_s, u"http://mail.example.com:8080/eas?x=1#top"_s, false},
        {u"https://mail.example.com/a%20b"_s, u"https://mail.example.com/a%20b"_s, false},
        {u"https://mail.example.com/päth"_s, u"https://mail.example.com/p%C3%A4th"_s, false},
        {u"alice@example.test"_s, u"alice@example.test"_s, true},
        {u"first.last+tag@mail.example.com"_s, u"first.last+tag@mail.example.com"_s, true},
        // International names go to the network in their ASCII (IDNA) form.
        {u"mail.bücher.example"_s, u"mail.xn--bcher-kva.example"_s, false},
        {u"почта.пример.рф"_s, u"xn--80a1acny.xn--e1afmkfd.xn--p1ai"_s, false},
        {u"https://mail.bücher.example:8443/eas"_s, u"https://mail.xn--bcher-kva.example:8443/eas"_s, false},
        {u"jörg@bücher.example"_s, u"jörg@xn--bcher-kva.example"_s, true},
        {u"ivan@почта.рф"_s, u"ivan@xn--80a1acny.xn--p1ai"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto verdict = ServerAddressValidator::check(c.typed);
        EXPECT_TRUE(verdict.isValid()) << ServerAddressValidator::problemDescription(verdict).toStdString();
        EXPECT_EQ(verdict.asciiAddress, c.ascii);
        EXPECT_EQ(verdict.isEmailAddress, c.email);
    }
}

TEST(ServerAddressValidator, RefusesWhatCannotBeAnAddressAndNamesTheProblem) {
    struct Case {
        QString typed;
        Problem problem;
        QString named; // a part the description must name
    };
    const QString longLabel(64, u'a');
    const Case cases[] = {
        {QString(), Problem::Empty, {}},
        {u"   "_s, Problem::Empty, {}},
        {u"htp:/x y"_s, Problem::WhiteSpace, {}},
        {u"mail example.com"_s, Problem::WhiteSpace, {}},
        {u"mail.example.com\tx"_s, Problem::WhiteSpace, {}},
        {u"htp:/x"_s, Problem::UnsupportedScheme, {}},
        {u"htp://mail.example.com"_s, Problem::UnsupportedScheme, {}},
        {u"ftp://mail.example.com"_s, Problem::UnsupportedScheme, {}},
        {u"https:/mail.example.com"_s, Problem::MalformedScheme, u"://"_s},
        {u"http:mail.example.com"_s, Problem::MalformedScheme, u"://"_s},
        {u"https://user:secret@mail.example.com"_s, Problem::Credentials, {}},
        {u"https://"_s, Problem::EmptyHost, {}},
        {u"http:///Microsoft-Server-ActiveSync"_s, Problem::EmptyHost, {}},
        {u":443"_s, Problem::EmptyHost, {}},
        {u"mail.example.com:"_s, Problem::BadPort, {}},
        {u"mail.example.com:0"_s, Problem::BadPort, {}},
        {u"mail.example.com:65536"_s, Problem::BadPort, {}},
        {u"mail.example.com:8o8o"_s, Problem::BadPort, {}},
        {u"[::1]:99999"_s, Problem::BadPort, {}},
        {u"mail.exa$mple.com"_s, Problem::BadCharacter, u"$"_s},
        {u"mail_server.example"_s, Problem::BadCharacter, u"_"_s},
        {u"mail.example.com!"_s, Problem::BadCharacter, u"!"_s},
        {u"https://mail.example.com/a<b"_s, Problem::BadCharacter, u"<"_s},
        {u"https://mail.example.com/%zz"_s, Problem::BadCharacter, u"%"_s},
        {u"999.1.1.1"_s, Problem::BadHost, u"999.1.1.1"_s},
        {u"1.2.3"_s, Problem::BadHost, u"1.2.3"_s},
        {u"-mail.example.com"_s, Problem::BadHost, u"-mail.example.com"_s},
        {u"mail..example.com"_s, Problem::BadHost, u"mail..example.com"_s},
        {longLabel + u".example"_s, Problem::BadHost, longLabel},
        {u"[::g]:80"_s, Problem::BadHost, u"::g"_s},
        {u"::1"_s, Problem::BadHost, u"::1"_s},
        {u"@example.com"_s, Problem::BadLocalPart, {}},
        {u"a..b@example.com"_s, Problem::BadLocalPart, {}},
        {u"a@b@example.com"_s, Problem::BadLocalPart, {}},
        {u"alice@"_s, Problem::BadDomain, {}},
        {u"alice@localhost"_s, Problem::BadDomain, u"localhost"_s},
        {u"alice@1.2.3.4"_s, Problem::BadDomain, u"1.2.3.4"_s},
        {u"alice@exa_mple.com"_s, Problem::BadDomain, u"exa_mple.com"_s},
        {u"alice@ example.com"_s, Problem::WhiteSpace, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const auto verdict = ServerAddressValidator::check(c.typed);
        EXPECT_EQ(verdict.problem, c.problem);
        EXPECT_TRUE(verdict.asciiAddress.isEmpty());
        // Every refusal is said in words from the string table, naming the offending part.
        const QString description = ServerAddressValidator::problemDescription(verdict);
        EXPECT_FALSE(description.isEmpty());
        EXPECT_FALSE(description.contains(u"EASTest"_s)) << "a key missing from the string table";
        if (!c.named.isEmpty())
            EXPECT_TRUE(description.contains(c.named)) << description.toStdString();
    }
}

// The run tests an address typed without a scheme with the scheme its row's probe succeeded with,
// only while the row still holds the address that was probed.
TEST(ServerTestAddresses, TheProbedSchemeGoesWithItsRowAndAddress) {
    ServerTestAddresses addresses;
    addresses.probeSucceeded(1, u"127.0.0.1:20080"_s, u"http"_s);
    addresses.probeSucceeded(2, u"mail.xn--bcher-kva.example:20080"_s, u"http"_s);
    addresses.probeSucceeded(3, u"mail.example.com"_s, u"https"_s);
    addresses.probeSucceeded(4, u"mail.example.org"_s, QString()); // only the TCP phase answered
    addresses.probeSucceeded(5, u"https://mail.example.net/eas"_s, u"http"_s);
    addresses.probeSucceeded(6, u"alice@example.test"_s, u"http"_s);
    struct Case {
        quint64 row;
        QString typed;
        QString tested;
    };
    const Case cases[] = {
        {1, u"127.0.0.1:20080"_s, u"http://127.0.0.1:20080"_s},
        {2, u"mail.bücher.example:20080"_s, u"http://mail.xn--bcher-kva.example:20080"_s},
        {3, u"mail.example.com"_s, u"https://mail.example.com"_s},
        {4, u"mail.example.org"_s, u"mail.example.org"_s},
        {5, u"https://mail.example.net/eas"_s, u"https://mail.example.net/eas"_s},
        {6, u"alice@example.test"_s, u"alice@example.test"_s},
        {1, u"127.0.0.1:20443"_s, u"127.0.0.1:20443"_s}, // edited since its probe
        {9, u"127.0.0.1:20080"_s, u"127.0.0.1:20080"_s}, // never probed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(addresses.addressForTest(c.row, c.typed), c.tested);
    }
    addresses.forget(1);
    EXPECT_EQ(addresses.addressForTest(1, u"127.0.0.1:20080"_s), u"127.0.0.1:20080"_s);
    EXPECT_FALSE(addresses.probedScheme(1));
    EXPECT_EQ(addresses.probedScheme(3), u"https"_s);
}

} // namespace server_address_validator_test
