// HostDomain: which host names count as "within the domain" of a server or an e-mail address, the
// one rule by which autodiscovery and the 451 redirect decide whether a host may get the user's
// credentials without asking: the host is the domain itself or a name under it. Before the domain
// is looked at, a host must be a plain host name (isPlainHostName): a server's address that holds
// anything else is refused wherever it comes from.
#pragma once

#include <QtCore/QString>
#include <optional>

namespace HostDomain {

// The host name lower-cased, without trailing dots.
QString normalizedHost(const QString& host);
// The host as it is looked up, when it is a plain host name: a DNS name in its ASCII form (IDNA2008
// with the TR46 mapping, through libidn2: "bücher.example" gives "xn--bcher-kva.example"),
// lower-cased, without trailing dots, every label 1 to 63 letters, digits and inner hyphens, 253
// characters at most; or an IPv4 literal in dotted-decimal form, or an IPv6 literal (without
// brackets). Nothing for any other text: control characters, blanks, "%" (an escape left after the
// URL's own decoding), "_", an empty label, a name that IDNA refuses (a bidirectional control, a
// joiner out of context, bad Punycode), all-numeric labels that are no IPv4 address.
std::optional<QString> lookupHost(const QString& host);
bool isPlainHostName(const QString& host);
// Whether `host` is `domain` or a name under it (letter case and trailing dots ignored); never for
// an empty domain.
bool isHostWithinDomain(const QString& host, const QString& domain);
// The registrable domain of a server's host: its public suffix and one label more ("example.com"
// for "mail.example.com", "example.co.uk" for "eas.example.co.uk"). The host itself for an IP
// address, a single label, or a name that is itself a public suffix.
QString registrableDomainForHost(const QString& host);
// Whether `host` has a domain above it that other hosts can be under: false for an IP address, a
// single label ("exchange", "localhost") and a name that is itself a public suffix ("co.uk"; a name
// under no listed suffix counts as one, as libpsl's default rule has it).
bool hasRegistrableDomain(const QString& host);
// Whether a redirect by the server at `originHost` to `host` stays within the domain: `host` is a
// plain host name and the same host as the origin, or a name under the origin's registrable domain
// (an origin without one, see hasRegistrableDomain, accepts only itself), or under the domain of
// `emailAddress` (the mailbox's address; may be empty; a domain that is a public suffix or not a
// plain host name, as in "bob@com", gives no domain to match).
bool isRedirectWithinDomain(const QString& host, const QString& originHost, const QString& emailAddress);

} // namespace HostDomain
