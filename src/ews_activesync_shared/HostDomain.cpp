// HostDomain: the domain rule of autodiscovery and of 451 redirects; host names checked with
// libidn2 (IDNA2008, TR46 mapping), the public suffixes from libpsl's built-in list.
#include "ews_activesync_shared/HostDomain.h"

#include "util/StringUtils.h"

#include <QtCore/QRegularExpression>
#include <arpa/inet.h>
#include <cstdlib>
#include <idn2.h>
#include <libpsl.h>

using namespace Qt::StringLiterals;

namespace HostDomain {

namespace {

constexpr qsizetype kMaxHostLength = 253;
constexpr qsizetype kMaxLabelLength = 63;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isLdhLabel(QStringView label) {
    if (label.isEmpty() || label.size() > kMaxLabelLength || label.front() == u'-' || label.back() == u'-')
        return false;
    return std::all_of(label.begin(), label.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || isAsciiDigit(c) || c == u'-'; });
}

// The IPv6 literal in its canonical text, or nothing.
std::optional<QString> ipv6Literal(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    in6_addr address{};
    if (inet_pton(AF_INET6, ascii.constData(), &address) != 1)
        return std::nullopt;
    char canonical[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, &address, canonical, sizeof canonical))
        return std::nullopt;
    return QString::fromLatin1(canonical);
}

bool isIpv4Literal(const QString& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool isIpLiteral(const QString& lookup) {
    return lookup.contains(u':') || isIpv4Literal(lookup);
}

} // namespace

QString normalizedHost(const QString& host) {
    QString name = host.trimmed().toLower();
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

std::optional<QString> lookupHost(const QString& host) {
    QString name = host;
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    if (name.contains(u':'))
        return ipv6Literal(name);
    if (name.endsWith(u'.'))
        name.chop(1); // the root's dot of a fully qualified name
    // Controls, blanks and escapes never reach IDNA (which keeps some of them as they are).
    const bool plainCharacters = !name.isEmpty() && std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() <= 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0xA0) || c == u'%' ||
               c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    });
    if (!plainCharacters)
        return std::nullopt;
    const QByteArray utf8 = name.toUtf8();
    char* converted = nullptr;
    const int status =
        idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.constData()),
                       reinterpret_cast<uint8_t**>(&converted), IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    QString ascii;
    if (status == IDN2_OK && converted)
        ascii = QString::fromLatin1(converted).toLower();
    std::free(converted);
    if (status != IDN2_OK || ascii.isEmpty() || ascii.size() > kMaxHostLength)
        return std::nullopt;
    const QStringList labels = ascii.split(u'.');
    if (!std::all_of(labels.begin(), labels.end(), [](const QString& label) { return isLdhLabel(label); }))
        return std::nullopt;
    // A name ending in a number is an IPv4 address or nothing ("127.1" and "1.2.3.999" are neither).
    if (std::all_of(labels.back().begin(), labels.back().end(), isAsciiDigit))
        return isIpv4Literal(ascii) ? std::optional<QString>(ascii) : std::nullopt;
    return ascii;
}

bool isPlainHostName(const QString& host) {
    return lookupHost(host).has_value();
}

bool isHostWithinDomain(const QString& host, const QString& domain) {
    const QString name = normalizedHost(host);
    const QString within = normalizedHost(domain);
    if (within.isEmpty() || name.isEmpty())
        return false;
    return name == within || name.endsWith(u'.' + within);
}

QString registrableDomainForHost(const QString& host) {
    QString name = normalizedHost(host);
    // IPv6 (with a colon) and IPv4 literals, and single labels, have no domain above them.
    static const QRegularExpression ipv4(u"^[0-9.]+$"_s);
    if (!name.contains(u'.') || name.contains(u':') || ipv4.match(name).hasMatch())
        return name;
    const QByteArray ascii = name.toUtf8();
    const char* registrable = psl_registrable_domain(psl_builtin(), ascii.constData());
    if (!registrable || !*registrable)
        return name;
    return QString::fromUtf8(registrable);
}

bool hasRegistrableDomain(const QString& host) {
    const auto lookup = lookupHost(host);
    if (!lookup || isIpLiteral(*lookup) || !lookup->contains(u'.'))
        return false;
    return psl_is_public_suffix(psl_builtin(), lookup->toLatin1().constData()) == 0;
}

bool isRedirectWithinDomain(const QString& host, const QString& originHost, const QString& emailAddress) {
    const auto target = lookupHost(host);
    if (!target)
        return false;
    if (!emailAddress.isEmpty()) {
        const auto addressDomain = StringUtils::domainFromEmailAddress(emailAddress);
        const auto domain = addressDomain ? lookupHost(*addressDomain) : std::nullopt;
        // "bob@com" names no domain of its own: every ".com" host would be within it.
        if (domain && hasRegistrableDomain(*domain) && isHostWithinDomain(*target, *domain))
            return true;
    }
    const auto origin = lookupHost(originHost);
    if (!origin)
        return false;
    if (*target == *origin)
        return true;
    // An origin with no domain above it ("exchange", an address) accepts only itself.
    return hasRegistrableDomain(*origin) && isHostWithinDomain(*target, registrableDomainForHost(*origin));
}

} // namespace HostDomain
