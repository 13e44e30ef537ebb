// HostDomain: which host names count as "within the domain" of a server or an e-mail address, the
// one rule by which autodiscovery and the 451 redirect decide whether a host may get the user's
// credentials without asking: the host is the domain itself or a name under it.
#pragma once

#include <QtCore/QString>

namespace HostDomain {

// The host name lower-cased, without trailing dots.
QString normalizedHost(const QString& host);
// Whether `host` is `domain` or a name under it (letter case and trailing dots ignored); never for
// an empty domain.
bool isHostWithinDomain(const QString& host, const QString& domain);
// The registrable domain of a server's host: its public suffix and one label more ("example.com"
// for "mail.example.com", "example.co.uk" for "eas.example.co.uk"). The host itself for an IP
// address, a single label, or a name that is itself a public suffix.
QString registrableDomainForHost(const QString& host);
// Whether a redirect by the server at `originHost` to `host` stays within the domain: the same
// host, a name under the origin's registrable domain, or under the domain of `emailAddress` (the
// mailbox's address; may be empty).
bool isRedirectWithinDomain(const QString& host, const QString& originHost, const QString& emailAddress);

} // namespace HostDomain
