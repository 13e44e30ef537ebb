/*
 * Builds and recognises the diagnostics tool's error values, and masks private values in URLs and
 * headers. The URL helpers build on each other: the query is split into a sorted map, the map is
 * joined again with one value masked, and the joined text replaces the query of the absolute URL.
 * The header helper works alone on a copy of its map.
 */
#include "diagnostics/engine/EASTestExt.h"

#include "net/http/HQHTTPRequest.h"
#include "platform/net/HttpReadStream.h"

using namespace Qt::StringLiterals;

namespace {
QString requestErrorDomain() {
    return QString::fromUtf16(NetworkRequestErrorDomain);
}
} // namespace

fnd::Error ErrorEASTestExt::activeSyncRequestTimeoutError() {
    return fnd::Error(requestErrorDomain(), 2);
}

bool ErrorEASTestExt::isRequestTimeoutError(const fnd::Error& error) {
    return error.domain() == requestErrorDomain() && error.code() == 2;
}

fnd::Error ErrorEASTestExt::activeSyncConnectionFailureError() {
    return fnd::Error(requestErrorDomain(), 1);
}

bool ErrorEASTestExt::isConnectionFailureError(const fnd::Error& error) {
    return error.domain() == requestErrorDomain() && error.code() == 1;
}

// Looks at the cause, not at the outer error, whose own domain and code play no part; an error
// without a cause gives false.
bool ErrorEASTestExt::isInvalidHostError(const fnd::Error& error) {
    const auto cause = error.underlyingError();
    return cause && cause->domain() == QString::fromUtf16(net::kCFErrorDomainCFNetwork) && cause->code() == 2;
}

fnd::Error ErrorEASTestExt::aPNSTimeOutError() {
    return fnd::Error::withDescription(QString::fromUtf16(kEASTestErrorDomain), 1001,
                                       u"Timeout connecting to APNs: Failed to receive the token."_s);
}

QMap<QString, QString> UrlEASTestExt::queryParametersAsDictionary(const fnd::Url& url) {
    QMap<QString, QString> result;
    const auto query = url.query();
    if (!query)
        return result;
    for (const QString& part : query->split(u'&')) {
        const QStringList pair = part.split(u'=');
        // "Cmd=Sync" splits into two pieces and is kept, while "flag" gives one piece and "a=b=c"
        // three, so both are left out.
        if (pair.size() == 2)
            result.insert(pair.at(0), pair.at(1));
    }
    return result;
}

std::optional<QString> UrlEASTestExt::formObfuscatedQueryForParameter(const fnd::Url& url,
                                                                      const QString& name) {
    const auto parameters = queryParametersAsDictionary(url);
    if (parameters.isEmpty())
        return std::nullopt;
    QStringList parts;
    // The map iterates in key order, so "User=joe&Cmd=Sync" with the name "user" comes out as
    // "Cmd=Sync&User=***".
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const bool hidden = it.key().compare(name, Qt::CaseInsensitive) == 0;
        parts << it.key() + u'=' + (hidden ? QString::fromUtf16(kEASTestMask) : it.value());
    }
    return parts.join(u'&');
}

QString UrlEASTestExt::stringByObfuscatingQueryParameter(const fnd::Url& url, const QString& name) {
    const QString absolute = url.absoluteString();
    if (name.isEmpty())
        return absolute;
    const auto query = formObfuscatedQueryForParameter(url, name);
    const qsizetype mark = absolute.indexOf(u'?');
    if (!query || mark < 0)
        return absolute;
    // The text up to and including "?" is kept and the rebuilt query follows. The cut also takes
    // off the fragment, so it has to be put back afterwards.
    QString result = absolute.left(mark + 1) + *query;
    if (const auto fragment = url.fragment())
        result += u'#' + *fragment;
    return result;
}

QString UrlEASTestExt::stringByObfuscatingUsername(const fnd::Url& url) {
    return stringByObfuscatingQueryParameter(url, u"User"_s);
}

const QStringList& DictionaryEASTestExt::easTestSecureKeys() {
    static const QStringList keys = {u"Authorization"_s, u"X-MS-PolicyKey"_s, u"Cookie"_s, u"Set-Cookie"_s};
    return keys;
}

QMap<QString, QString>
DictionaryEASTestExt::dictionaryAfterRemovingSecureKeys(const QMap<QString, QString>& headers) {
    QMap<QString, QString> result = headers;
    // The key stays and its value is replaced in the copy, so a reader of the log can still tell
    // that the header was present.
    for (auto it = result.begin(); it != result.end(); ++it) {
        if (easTestSecureKeys().contains(it.key(), Qt::CaseInsensitive))
            it.value() = QString::fromUtf16(kEASTestMask);
    }
    return result;
}
