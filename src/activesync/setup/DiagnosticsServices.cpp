/*
 * Supplies the plain defaults of the set-up's diagnostics hooks, plus helpers that build addresses
 * and text fit to show or log. The checker's two entry points pass control straight back to the
 * controller. Progress calls go to one process-wide display, kept behind a mutex, and do nothing
 * while none is set. The remaining functions keep no state and work on their arguments alone.
 */
#include "activesync/setup/DiagnosticsServices.h"

#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "platform/net/HttpReadStream.h"

#include <mutex>

using namespace Qt::StringLiterals;

void ProvisionConfigChecker::beginConfigValidation(AutoDiscoverProvisionController& controller) {
    controller.beginValidation();
}

// Goes directly to host validation; the flag is ignored here.
void ProvisionConfigChecker::beginBGNValidationAfterAutoDiscovery(AutoDiscoverProvisionController& controller,
                                                                  bool) {
    controller.beginHostValidation();
}

namespace {

std::mutex& displayMutex() {
    // Allocated once and never deleted, so progress calls made during static destruction at exit
    // still find a live mutex; the slot below follows the same rule.
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<EASProgressIndicator::Display>& displaySlot() {
    static auto* slot = new std::shared_ptr<EASProgressIndicator::Display>;
    return *slot;
}

} // namespace

void EASProgressIndicator::setDisplay(std::shared_ptr<Display> display) {
    std::lock_guard lock(displayMutex());
    displaySlot() = std::move(display);
}

// Returns a copy of the pointer, so callers use the display after the lock is released. It stays
// alive for that call even if another thread replaces it, and it may call setDisplay itself
// without deadlocking.
std::shared_ptr<EASProgressIndicator::Display> EASProgressIndicator::display() {
    std::lock_guard lock(displayMutex());
    return displaySlot();
}

void EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(const QString& title,
                                                                   const QString& subtitle) {
    if (const auto shown = display())
        shown->displayGlobalProgressIndicator(title, subtitle);
}

void EASProgressIndicator::dismissGlobalHud() {
    if (const auto shown = display())
        shown->dismissGlobalHud();
}

QString AutoDiscoverySteps::errorStep(const QString& text) {
    return u"<font color=\"red\">"_s + text + u"</font>"_s;
}

QString AutoDiscoverySteps::successStep(const QString& text) {
    return u"<font color=\"green\">"_s + text + u"</font>"_s;
}

QString URLFormatParser::urlForEWS(const QString& host) {
    const QString text = host.trimmed();
    if (text.isEmpty())
        return {};
    // A text with a scheme keeps it; an IPv6 address given bare goes into brackets; anything else is
    // read as host[:port][/path] of an HTTPS URL.
    const bool hasScheme = text.contains(u"://"_s);
    const bool bareIpv6 = !hasScheme && text.count(u':') > 1 && !text.startsWith(u'[');
    const auto components = fnd::UrlComponents::fromString(
        hasScheme ? text : u"https://"_s + (bareIpv6 ? u'[' + text + u']' : text));
    if (!components || !components->host())
        return {};
    // Built afresh from scheme, host, port and path, so user info, query and fragment of the input
    // are dropped. "mail.example.com" gets https, port 443 and the default path.
    fnd::UrlComponents result;
    (void)result.setScheme(components->scheme().value_or(u"https"_s));
    result.setHost(components->host());
    (void)result.setPort(components->port().value_or(443));
    const QString path = components->percentEncodedPath();
    if (path.isEmpty() || path == u"/")
        result.setPath(u"/EWS/Exchange.asmx"_s);
    else
        (void)result.setPercentEncodedPath(path);
    return result.string().value_or(QString());
}

QMap<QString, QString> EASTestExt::dictionaryAfterRemovingSecureKeys(const QMap<QString, QString>& headers) {
    static const QStringList secret = {u"Authorization"_s, u"Proxy-Authorization"_s, u"Cookie"_s,
                                       u"Set-Cookie"_s, u"X-MS-PolicyKey"_s};
    QMap<QString, QString> result;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        // Header names are compared without regard to case, so "authorization" is dropped too.
        if (!secret.contains(it.key(), Qt::CaseInsensitive))
            result.insert(it.key(), it.value());
    }
    return result;
}

// Looks only at the underlying error; an error without one yields false, whatever its own code.
bool EASTestExt::isInvalidHostError(const fnd::Error& error) {
    const auto cause = error.underlyingError();
    if (!cause)
        return false;
    // The platform's host-not-found code, and the transport's "cannot find host".
    return cause->domain() == QString::fromUtf16(net::kCFErrorDomainCFNetwork) &&
           (cause->code() == 2 || cause->code() == -1003);
}

QString EASTestExt::stringByObfuscatingUsername(const std::optional<fnd::Url>& url) {
    if (!url)
        return u"nil"_s;
    fnd::UrlComponents components(*url);
    if (components.user())
        components.setUser(u"***"_s);
    if (auto items = components.queryItems()) {
        for (auto& item : *items) {
            if (item.name.compare(u"User"_s, Qt::CaseInsensitive) == 0 && item.value)
                item.value = u"***"_s;
        }
        // The items are a copy, so the masked values must be written back. "Cmd=Sync&User=anna"
        // becomes "Cmd=Sync&User=***".
        components.setQueryItems(items);
    }
    return components.string().value_or(url->absoluteString());
}
