/*
 * Reads, compares and builds URLs without keeping any state. The two query readers share the split
 * into items but decode differently: one keeps a plus sign, the other reads it as a space. The two
 * maps builders differ only in their prefix and share the helper that encodes the address. Where a
 * URL is built from a caller's text the result is optional, since that text may not form one.
 */
#include "util/URLUtils.h"

#include "util/StringUrlEncodeDecode.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace URLUtils {

namespace {

// Two absent parts are equal, but an absent part differs from an empty one, so both must hold text
// before they are compared.
bool equalIgnoringCase(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b)
        return !a && !b;
    return a->compare(*b, Qt::CaseInsensitive) == 0;
}

// The maps URL of `location` from `prefix`, which ends where the encoded address begins.
std::optional<fnd::Url> mapsUrl(const QString& prefix, QString location) {
    // Done before encoding; afterwards the line feed would already be an escape that this search
    // misses.
    location.replace(u'\n', u' ');
    return fnd::Url::fromString(prefix + StringUrlEncodeDecode::urlEncode(location));
}

} // namespace

QMap<QString, QString> queryParameterDictionary(const fnd::Url& url) {
    QMap<QString, QString> parameters;
    const auto query = url.query();
    if (!query)
        return parameters;
    // "a=1&b=2=3&c&d=1%3D2" gives a as "1" and d as "1=2": the test for a second "=" runs before
    // decoding, so an escaped one does not drop the part.
    for (const fnd::UrlQueryItem& item : fnd::splitQuery(*query)) {
        // Exactly one "=": a name and a value.
        if (!item.value || item.value->contains(u'='))
            continue;
        const auto name = fnd::percentDecode(item.name);
        const auto value = fnd::percentDecode(*item.value);
        // A piece whose escapes do not decode has no text to offer; the part is left out.
        if (!name || !value)
            continue;
        parameters.insert(*name, *value);
    }
    return parameters;
}

int imageFormatForAssetLibraryUrl(const fnd::Url& url) {
    const auto query = url.query();
    if (!query)
        return kImageFormatUnknown;
    // A value that decides nothing lets the search go on: "ext=TIFF&ext=jpg" gives
    // kImageFormatJPEG.
    for (const fnd::UrlQueryItem& item : fnd::splitQuery(*query)) {
        if (!item.value)
            continue;
        const auto name = StringUtils::stringByDecodingURLFormat(item.name);
        if (!name || *name != u"ext")
            continue;
        // The value ends at a further "=", if any.
        const auto value = StringUtils::stringByDecodingURLFormat(item.value->section(u'=', 0, 0));
        if (!value)
            continue;
        if (value->compare(u"PNG", Qt::CaseInsensitive) == 0 ||
            value->compare(u"GIF", Qt::CaseInsensitive) == 0)
            return kImageFormatPNG;
        if (value->compare(u"JPG", Qt::CaseInsensitive) == 0)
            return kImageFormatJPEG;
    }
    return kImageFormatUnknown;
}

bool fileUrlIsInMailAttachmentDirectory(const fnd::Url& url) {
    const QString directory = QString::fromUtf16(kMailAttachmentsDirectoryName);
    // Whole components are compared, so "/a/mailattachments2/x" does not match.
    const QStringList components = url.path().split(u'/');
    return components.contains(directory);
}

bool isHtmlFile(const fnd::Url& url) {
    const QString extension = url.pathExtension();
    return extension == u"html" || extension == u"htm" || extension == u"xhtml";
}

std::optional<fnd::Url> appleMapUrlForLocation(const QString& location) {
    return mapsUrl(u"http://"_s + QString::fromUtf16(kPlatformMapsHost) + u"/?q="_s, location);
}

std::optional<fnd::Url> googleMapUrlForLocation(const QString& location) {
    return mapsUrl(u"comgooglemaps://?q="_s, location);
}

std::optional<fnd::Url> replaceSchemeWithTelScheme(const fnd::Url& url) {
    const QString& text = url.absoluteString();
    const auto scheme = url.scheme();
    // Text that does not begin with the scheme exactly as scheme() spells it is also returned
    // unchanged.
    if (!scheme || !text.startsWith(*scheme))
        return url;
    // Everything from the colon on is kept: "telprompt:555" becomes "tel:555".
    return fnd::Url::fromString(u"tel"_s + QStringView(text).mid(scheme->size()));
}

bool isEquivalentToUrl(const fnd::Url& url, const fnd::Url& other) {
    if (url == other)
        return true;
    return equalIgnoringCase(url.scheme(), other.scheme()) && equalIgnoringCase(url.host(), other.host()) &&
           url.path() == other.path() && url.port() == other.port() && url.query() == other.query();
}

fnd::Url tekuStoreUrl() {
    // The result is dereferenced without a check, so a changed part must still form a valid URL;
    // with a host set, the path has to begin with a slash.
    fnd::UrlComponents components;
    (void)components.setScheme(u"com.tovrin.fernwick"_s);
    components.setHost(u"AppMgmt"_s);
    components.setPath(u"/LaunchWebStore"_s);
    components.setQuery(u"store=Store"_s);
    // Fixed, valid parts: the URL always builds.
    return *components.url();
}

} // namespace URLUtils
