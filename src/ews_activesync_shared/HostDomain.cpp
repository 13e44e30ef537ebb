// HostDomain: the domain rule of autodiscovery and of 451 redirects; the public suffixes come from
// libpsl's built-in list.
#include "ews_activesync_shared/HostDomain.h"

#include "util/StringUtils.h"

#include <QtCore/QRegularExpression>
#include <libpsl.h>

using namespace Qt::StringLiterals;

namespace HostDomain {

QString normalizedHost(const QString& host) {
    QString name = host.trimmed().toLower();
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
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

bool isRedirectWithinDomain(const QString& host, const QString& originHost, const QString& emailAddress) {
    if (!emailAddress.isEmpty()) {
        const auto addressDomain = StringUtils::domainFromEmailAddress(emailAddress);
        if (addressDomain && isHostWithinDomain(host, *addressDomain))
            return true;
    }
    if (normalizedHost(originHost).isEmpty())
        return false;
    return normalizedHost(host) == normalizedHost(originHost) ||
           isHostWithinDomain(host, registrableDomainForHost(originHost));
}

} // namespace HostDomain
