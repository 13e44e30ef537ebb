/*
 * Decides whether a typed text is a usable e-mail or server address, turns it into the ASCII form
 * used on the network, and remembers which scheme a probe found for a row. check() trims the text,
 * refuses inner white space and hands it to the e-mail or the server branch; both convert the host
 * through asciiHostName. The first problem found ends the check, so the order of the tests decides
 * which message the user sees. ServerTestAddresses builds on that verdict: it compares network
 * forms to tell whether a remembered scheme still belongs to the row's present text.
 */
#include "diagnostics/engine/ServerAddressValidator.h"

#include "platform/foundation/Bundle.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <algorithm>
#include <arpa/inet.h>

using namespace Qt::StringLiterals;

namespace {

using Problem = ServerAddressValidator::Problem;
using Verdict = ServerAddressValidator::Verdict;

// The host limits are applied to the converted name, so an international label is measured in its
// longer "xn--" form. The mailbox limit counts the characters as typed.
constexpr int kMaxLabel = 63;
constexpr int kMaxHostName = 253;
constexpr int kMaxLocalPart = 64;

Verdict refused(Problem problem, const QString& offending = {}) {
    Verdict verdict;
    verdict.problem = problem;
    verdict.offending = offending;
    return verdict;
}

bool isAsciiLetterOrDigit(QChar c) {
    // isLetterOrNumber() accepts every script, so the range test is what keeps this to ASCII.
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// True for an empty text as well; the callers rule that out first.
bool isDigitsAndDots(const QString& text) {
    for (const QChar c : text)
        if (c != u'.' && (c.unicode() >= 0x80 || !c.isDigit()))
            return false;
    return true;
}

// A whole dotted quad, each part 0 to 255.
bool isIPv4Address(const QString& text) {
    // split() keeps empty parts, so "1.2.3." also yields four parts and is refused by the empty
    // test below.
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (part.isEmpty() || part.size() > 3 || !ok || value > 255)
            return false;
    }
    return true;
}

// Labels of letters, digits and inner hyphens; the last one not all digits.
bool isAsciiHostName(const QString& host) {
    if (host.isEmpty() || host.size() > kMaxHostName)
        return false;
    const QStringList labels = host.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > kMaxLabel || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!isAsciiLetterOrDigit(c) && c != u'-')
                return false;
    }
    // The loop has ruled out empty labels, so this index is valid and the test means "all digits":
    // "mail.123" is refused, "123.example" passes.
    return !isDigitsAndDots(labels.last());
}

// A character that may stand in a host name before its conversion: letters and digits of any
// script, hyphens and dots.
bool isHostCharacter(QChar c) {
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_SpacingCombining || c == u'-' || c == u'.';
}

// RFC 5322's atext, with letters and digits of any script (internationalised mailboxes).
bool isAtext(QChar c) {
    if (c.unicode() >= 0x80)
        return c.isLetterOrNumber();
    return c.isLetterOrNumber() || QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

bool isDotAtom(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxLocalPart)
        return false;
    for (const QString& atom : text.split(u'.')) {
        if (atom.isEmpty())
            return false;
        for (const QChar c : atom)
            if (!isAtext(c))
                return false;
    }
    return true;
}

// The first character a path, query or fragment may not hold as typed; none when all may stand.
std::optional<QChar> badPathCharacter(const QString& rest) {
    static const QString refused = u"\"<>\\^`{|}"_s;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c))
            return c;
        if (c == u'%') {
            // The percent sign itself is reported as the offending character, both for "%zz" and
            // for a "%2" cut off at the end of the text.
            const QString hex = rest.mid(i + 1, 2);
            bool ok = false;
            if (hex.size() != 2 || (hex.toInt(&ok, 16), !ok))
                return c;
        }
    }
    return std::nullopt;
}

// ASCII passes unchanged, so an escape already typed, such as "%20", is not encoded twice; "é"
// becomes "%C3%A9".
QString percentEncodedNonAscii(const QString& text) {
    QString encoded;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            encoded += c;
            continue;
        }
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
    }
    return encoded;
}

Verdict checkEmailAddress(const QString& text) {
    const qsizetype at = text.lastIndexOf(u'@');
    const QString local = text.left(at);
    const QString domain = text.mid(at + 1);
    if (!isDotAtom(local))
        return refused(Problem::BadLocalPart, local);
    const QString asciiDomain = ServerAddressValidator::asciiHostName(domain);
    if (asciiDomain.isEmpty() || isIPv4Address(asciiDomain) || !asciiDomain.contains(u'.'))
        return refused(Problem::BadDomain, domain);
    Verdict verdict;
    verdict.isEmailAddress = true;
    verdict.asciiAddress = local + u'@' + asciiDomain;
    return verdict;
}

Verdict checkServerAddress(const QString& text) {
    QString scheme;
    QString rest = text;
    static const QRegularExpression schemePattern(u"^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"_s);
    if (const QRegularExpressionMatch match = schemePattern.match(text); match.hasMatch()) {
        const QString name = match.captured(1);
        const QString after = match.captured(2);
        const bool web = name.compare(u"http", Qt::CaseInsensitive) == 0 ||
                         name.compare(u"https", Qt::CaseInsensitive) == 0;
        // "host:port" also matches; a scheme is followed by "/" (or is a web scheme).
        if (after.startsWith(u'/') || web) {
            if (!web)
                return refused(Problem::UnsupportedScheme, name);
            if (!after.startsWith(u"//"))
                return refused(Problem::MalformedScheme, name);
            scheme = name.toLower();
            rest = after.mid(2);
        }
    }
    static const QRegularExpression authorityEnd(u"[/?#]"_s);
    const qsizetype end = rest.indexOf(authorityEnd);
    const QString authority = end < 0 ? rest : rest.left(end);
    const QString path = end < 0 ? QString() : rest.mid(end);
    // Looks at the authority alone, so an "@" in the path, as in "host/a@b", is allowed.
    if (authority.contains(u'@'))
        return refused(Problem::Credentials);

    QString host;
    QString port;
    bool hasPort = false;
    bool ipv6 = false;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return refused(Problem::BadHost, authority);
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return refused(Problem::BadHost, authority);
        hasPort = !after.isEmpty();
        port = after.mid(1);
        in6_addr address{};
        // inet_pton reads the address without its brackets. The separate "%" test refuses a zone
        // such as "fe80::1%en0" whatever the platform's parser makes of it.
        if (::inet_pton(AF_INET6, host.toLatin1().constData(), &address) != 1 || host.contains(u'%'))
            return refused(Problem::BadHost, host);
        ipv6 = true;
    } else {
        // An IPv6 address without brackets ends here, since its last group could not be told from
        // a port.
        if (authority.count(u':') > 1)
            return refused(Problem::BadHost, authority);
        const qsizetype colon = authority.indexOf(u':');
        host = colon < 0 ? authority : authority.left(colon);
        // Kept apart from the port text so that "host:" counts as having an empty port and is
        // refused, rather than passing as no port.
        hasPort = colon >= 0;
        port = colon < 0 ? QString() : authority.mid(colon + 1);
    }
    if (host.isEmpty())
        return refused(Problem::EmptyHost);
    if (hasPort) {
        bool ok = false;
        const int number = port.toInt(&ok);
        // toInt() alone would let a sign through, as in "+443", so the characters are checked too;
        // its flag catches numbers too large for an int.
        const bool digits = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) {
            return c.unicode() < 0x80 && c.isDigit();
        });
        if (!digits || !ok || number < 1 || number > 65535)
            return refused(Problem::BadPort, port);
    }
    QString asciiHost = host;
    // An IPv6 host skips this because isHostCharacter refuses colons. For other hosts the
    // character test comes before the conversion, so the message can name the exact character.
    if (!ipv6) {
        for (const QChar c : host)
            if (!isHostCharacter(c))
                return refused(Problem::BadCharacter, QString(c));
        asciiHost = ServerAddressValidator::asciiHostName(host);
        if (asciiHost.isEmpty())
            return refused(Problem::BadHost, host);
    }
    if (const auto bad = badPathCharacter(path))
        return refused(Problem::BadCharacter, QString(*bad));

    Verdict verdict;
    verdict.asciiAddress = (scheme.isEmpty() ? QString() : scheme + u"://"_s) +
                           (ipv6 ? u'[' + host + u']' : asciiHost) + (hasPort ? u':' + port : QString()) +
                           percentEncodedNonAscii(path);
    return verdict;
}

} // namespace

// ---- ServerAddressValidator ----

QString ServerAddressValidator::asciiHostName(const QString& host) {
    if (host.isEmpty())
        return {};
    if (isDigitsAndDots(host))
        return isIPv4Address(host) ? host : QString();
    const QString ace = QUrl::toAce(host).isEmpty() ? QString() : QString::fromLatin1(QUrl::toAce(host));
    // The label rules run on the converted name, and an empty result, which also stands for a
    // failed conversion, tells the callers to refuse.
    return isAsciiHostName(ace) ? ace : QString();
}

ServerAddressValidator::Verdict ServerAddressValidator::check(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refused(Problem::Empty);
    for (const QChar c : trimmed)
        if (c.isSpace())
            return refused(Problem::WhiteSpace);
    // An e-mail address holds "@" and no scheme; a URL's "@" would carry credentials.
    if (trimmed.contains(u'@') && !trimmed.contains(u"://"_s) && !trimmed.contains(u'/'))
        return checkEmailAddress(trimmed);
    return checkServerAddress(trimmed);
}

// Only the bad character, host and domain messages insert the offending text; the other verdicts
// may carry one that is not shown.
QString ServerAddressValidator::problemDescription(const Verdict& verdict) {
    switch (verdict.problem) {
    case Problem::None:
        return {};
    case Problem::Empty:
        return fnd::localized(u"EASTestAddressEmpty"_s);
    case Problem::WhiteSpace:
        return fnd::localized(u"EASTestAddressHasSpaces"_s);
    case Problem::UnsupportedScheme:
        return fnd::localized(u"EASTestAddressBadScheme"_s);
    case Problem::MalformedScheme:
        return fnd::localized(u"EASTestAddressMalformedScheme"_s);
    case Problem::Credentials:
        return fnd::localized(u"EASTestAddressCredentials"_s);
    case Problem::EmptyHost:
        return fnd::localized(u"EASTestAddressEmptyHost"_s);
    case Problem::BadPort:
        return fnd::localized(u"EASTestAddressBadPort"_s);
    case Problem::BadCharacter:
        return fnd::localized(u"EASTestAddressBadCharacter"_s).arg(verdict.offending);
    case Problem::BadHost:
        return fnd::localized(u"EASTestAddressBadHost"_s).arg(verdict.offending);
    case Problem::BadLocalPart:
        return fnd::localized(u"EASTestAddressBadLocalPart"_s);
    case Problem::BadDomain:
        return fnd::localized(u"EASTestAddressBadDomain"_s).arg(verdict.offending);
    }
    return {};
}

// ---- ServerTestAddresses ----

void ServerTestAddresses::probeSucceeded(quint64 rowId, const QString& probedAddress, const QString& scheme) {
    // A success without a scheme also drops an older entry, so addressForTest does not prefix a
    // scheme from an earlier probe.
    if (scheme.isEmpty()) {
        forget(rowId);
        return;
    }
    schemes_[rowId] = Probed{probedAddress, scheme};
}

void ServerTestAddresses::forget(quint64 rowId) {
    schemes_.erase(rowId);
}

// Does not look at the row's present text, so the scheme may belong to an address edited since;
// addressForTest makes that comparison.
std::optional<QString> ServerTestAddresses::probedScheme(quint64 rowId) const {
    const auto found = schemes_.find(rowId);
    return found == schemes_.end() ? std::nullopt : std::optional<QString>(found->second.scheme);
}

QString ServerTestAddresses::networkForm(const QString& typed) {
    const ServerAddressValidator::Verdict verdict = ServerAddressValidator::check(typed);
    // A refused text comes back trimmed but unconverted, so a result from here is no proof of a
    // valid address.
    return verdict.isValid() ? verdict.asciiAddress : typed.trimmed();
}

QString ServerTestAddresses::addressForTest(quint64 rowId, const QString& typed) const {
    const QString ascii = networkForm(typed);
    if (ascii.contains(u'@') || ascii.contains(u"://"_s))
        return ascii;
    const auto found = schemes_.find(rowId);
    if (found == schemes_.end() || found->second.address != ascii)
        return ascii;
    return found->second.scheme + u"://"_s + ascii;
}
