#include "activesync/autodiscovery/URLAutoDiscovery.h"

#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {

const QString kAutoDiscoverPath = u"/autodiscover/autodiscover.xml"_s;

std::optional<fnd::Url> urlFromParts(const QString& scheme, const QString& host, const QString& path) {
    if (host.isEmpty())
        return std::nullopt;
    fnd::UrlComponents components;
    if (!components.setScheme(scheme))
        return std::nullopt;
    components.setHost(host);
    components.setPath(path);
    return components.url();
}

} // namespace

std::optional<QString> URLAutoDiscovery::autoDiscoverHostForEmailAddress(const QString& emailAddress) {
    return StringUtils::domainFromEmailAddress(emailAddress);
}

std::optional<fnd::Url>
URLAutoDiscovery::primaryAutoDiscoveryUrlForEmailAddress(const QString& emailAddress) {
    return primaryAutoDiscoverURLForEmailAddress(emailAddress, u"https"_s);
}

std::optional<fnd::Url> URLAutoDiscovery::primaryAutoDiscoverURLForEmailAddress(const QString& emailAddress,
                                                                                const QString& scheme) {
    const auto domain = autoDiscoverHostForEmailAddress(emailAddress);
    if (!domain || domain->isEmpty())
        return std::nullopt;
    return urlFromParts(scheme, u"autodiscover."_s + *domain, kAutoDiscoverPath);
}

std::optional<fnd::Url>
URLAutoDiscovery::secondaryAutoDiscoverUrlForEmailAddress(const QString& emailAddress) {
    const auto domain = autoDiscoverHostForEmailAddress(emailAddress);
    if (!domain || domain->isEmpty())
        return std::nullopt;
    return urlFromParts(u"https"_s, *domain, kAutoDiscoverPath);
}

std::optional<fnd::Url> URLAutoDiscovery::redirectQueryUrlForEmailAddress(const QString& emailAddress) {
    return primaryAutoDiscoverURLForEmailAddress(emailAddress, u"http"_s);
}

std::optional<fnd::Url> URLAutoDiscovery::autoDiscoverUrlForHostName(const QString& hostName) {
    return urlFromParts(u"https"_s, hostName, kAutoDiscoverPath);
}

std::optional<QString>
URLAutoDiscovery::serviceRecordQueryHostnameForEmailAddress(const QString& emailAddress) {
    const auto domain = autoDiscoverHostForEmailAddress(emailAddress);
    if (!domain || domain->isEmpty())
        return std::nullopt;
    return u"_autodiscover._tcp."_s + *domain;
}

std::optional<QString> URLAutoDiscovery::authHeaderUserNameForUserName(const QString& username,
                                                                       const QString& domain) {
    const QString user = username.trimmed();
    const QString windowsDomain = domain.trimmed();
    if (user.isEmpty())
        return std::nullopt;
    if (windowsDomain.isEmpty())
        return user;
    return windowsDomain + u'\\' + user;
}

std::optional<fnd::Url> URLAutoDiscovery::activeSyncEndpointUrlForHostname(const QString& hostName) {
    return urlFromParts(u"https"_s, hostName.trimmed().toLower(), u"/Microsoft-Server-ActiveSync"_s);
}

fnd::Url URLAutoDiscovery::urlWithSchemeAndHostLowerCased(const fnd::Url& url) {
    fnd::UrlComponents parts(url);
    if (const auto scheme = parts.scheme(); scheme && !parts.setScheme(scheme->toLower()))
        return url;
    if (const auto host = parts.percentEncodedHost(); host && !parts.setPercentEncodedHost(host->toLower()))
        return url;
    return parts.url().value_or(url);
}

bool URLAutoDiscovery::isSameEndpointUrl(const fnd::Url& first, const fnd::Url& second) {
    return fnd::UrlComponents(urlWithSchemeAndHostLowerCased(first)) ==
           fnd::UrlComponents(urlWithSchemeAndHostLowerCased(second));
}
