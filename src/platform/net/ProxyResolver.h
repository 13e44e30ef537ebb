// Proxy discovery: the system's proxy settings and proxy auto-configuration (PAC) scripts.
//
// The system settings are read from the environment as Linux programs do ("http_proxy",
// "https_proxy", "all_proxy", "no_proxy", upper-case forms too) plus "auto_proxy" for the URL of a
// PAC script; tests replace them. A PAC script runs in a helper process (pacparser) with CPU and
// wall-clock limits, so a hostile or endless script can neither hang nor harm the application.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace net {

inline constexpr auto kProxyTypeNone = u"kCFProxyTypeNone";
inline constexpr auto kProxyTypeHTTP = u"kCFProxyTypeHTTP";
inline constexpr auto kProxyTypeHTTPS = u"kCFProxyTypeHTTPS";
inline constexpr auto kProxyTypeSOCKS = u"kCFProxyTypeSOCKS";
inline constexpr auto kProxyTypeAutoConfigurationURL = u"kCFProxyTypeAutoConfigurationURL";

struct ProxyEntry {
    QString type = QString::fromUtf16(kProxyTypeNone);
    QString host; // empty for a direct entry
    int port = 0;
    std::optional<fnd::Url> autoConfigurationUrl;

    bool operator==(const ProxyEntry&) const = default;
};

struct SystemProxyConfiguration {
    QString httpProxy; // "host:port" or "http://host:port"
    QString httpsProxy;
    QString socksProxy;
    QString noProxy; // comma-separated host suffixes, "*" for all
    QString autoConfigurationUrl;

    bool operator==(const SystemProxyConfiguration&) const = default;
};

class ProxyResolver {
public:
    // The proxies for `url` under the system settings: at least one entry (a direct one when no proxy
    // applies), or nothing when the settings cannot be read. The answer for a scheme and host is
    // worked out once for as long as the settings stay the same.
    static std::optional<std::vector<ProxyEntry>> proxiesForUrl(const fnd::Url& url);
    // The first of those (the one a request uses), without a copy of the rest.
    static std::optional<ProxyEntry> firstProxyForUrl(const fnd::Url& url);
    // The proxies for `url` under `configuration`.
    static std::vector<ProxyEntry> proxiesForUrl(const fnd::Url& url,
                                                 const SystemProxyConfiguration& configuration);
    static SystemProxyConfiguration systemConfiguration();
    // Replaces the environment's settings (nothing: the environment again).
    static void setSystemConfigurationForTesting(std::optional<SystemProxyConfiguration> configuration);

    // Runs `script` for `url`: the entries of its answer in order ("DIRECT" is a direct entry), or
    // nothing when the script fails, answers nothing usable or overruns `timeoutSeconds`.
    static std::optional<std::vector<ProxyEntry>>
    proxiesForUrlWithPacScript(const QString& script, const fnd::Url& url, double timeoutSeconds);
    // Parses a PAC answer ("PROXY a:1; SOCKS b:2; DIRECT").
    static std::vector<ProxyEntry> entriesFromPacResult(const QString& result);
};

} // namespace net
