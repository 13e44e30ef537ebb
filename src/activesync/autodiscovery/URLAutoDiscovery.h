// URLAutoDiscovery: the autodiscover URLs and names of an e-mail address. URLs are assembled from
// their parts (scheme, host, path); the domain is the address's text after its first "@", trimmed
// and lower-cased.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>

namespace URLAutoDiscovery {

// The address's domain; nothing without "@" or with nothing after it.
std::optional<QString> autoDiscoverHostForEmailAddress(const QString& emailAddress);
// "https://autodiscover.<domain>/autodiscover/autodiscover.xml".
std::optional<fnd::Url> primaryAutoDiscoveryUrlForEmailAddress(const QString& emailAddress);
// The same with the scheme given.
std::optional<fnd::Url> primaryAutoDiscoverURLForEmailAddress(const QString& emailAddress,
                                                              const QString& scheme);
// "https://<domain>/autodiscover/autodiscover.xml".
std::optional<fnd::Url> secondaryAutoDiscoverUrlForEmailAddress(const QString& emailAddress);
// "http://autodiscover.<domain>/autodiscover/autodiscover.xml", the 302 probe's URL.
std::optional<fnd::Url> redirectQueryUrlForEmailAddress(const QString& emailAddress);
// "https://<host>/autodiscover/autodiscover.xml"; nothing for an empty name.
std::optional<fnd::Url> autoDiscoverUrlForHostName(const QString& hostName);
// "_autodiscover._tcp.<domain>".
std::optional<QString> serviceRecordQueryHostnameForEmailAddress(const QString& emailAddress);
// The Basic user name: both trimmed; nothing for an empty user name; the user name alone without
// a domain; else "<domain>\<user name>".
std::optional<QString> authHeaderUserNameForUserName(const QString& username, const QString& domain);
// "https://<host, trimmed and lower-cased>/Microsoft-Server-ActiveSync"; nothing when empty.
std::optional<fnd::Url> activeSyncEndpointUrlForHostname(const QString& hostName);

// The URL with its scheme and host lower-cased, the parts whose letter case means nothing; its path,
// query and fragment as written (a server's paths may tell case apart). A URL whose parts cannot be
// rebuilt is given back as it is.
fnd::Url urlWithSchemeAndHostLowerCased(const fnd::Url& url);
// Whether two URLs name the same endpoint: scheme and host compared without case, every other part
// (port, path, query) exactly.
bool isSameEndpointUrl(const fnd::Url& first, const fnd::Url& second);

} // namespace URLAutoDiscovery
