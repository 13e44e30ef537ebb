/*
 * Turns the text of a contact's field into a URL the application can open, or into nothing when
 * the text does not qualify. Telephone and FaceTime targets are reduced or checked first, then
 * escaped and put behind a fixed scheme. Web page text is largely kept as written, so it is
 * checked once more after parsing. A postal address only ever becomes the value of a query item.
 */
#include "ui/contacts/ContactUrls.h"

#include "platform/ui/MessageComposer.h"
#include "util/StringMailUtils.h"
#include "util/StringUtils.h"
#include "util/URLUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ContactUrls {

namespace {

QString dialable(const QString& number) {
    // Reducing can leave bare punctuation, such as "(-)", which cannot be dialled. Without a digit
    // the result is an empty string, and that is what the callers test for.
    const QString reduced = StringUtils::stringAsDialableNumber(number);
    const bool hasDigit = std::any_of(reduced.begin(), reduced.end(), [](QChar c) { return c.isDigit(); });
    return hasDigit ? reduced : QString();
}

} // namespace

bool isWellFormedEmailAddress(const QString& address) {
    if (address.isEmpty() || address.startsWith(u'@'))
        return false;
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u'<' || c == u'>' || c == u'"' ||
            c == u'/' || c == u'?' || c == u'#')
            return false;
    return StringMailUtils::isValidEmailAddress(address);
}

std::optional<fnd::Url> telephoneUrl(const QString& number) {
    const QString digits = dialable(number);
    if (digits.isEmpty())
        return std::nullopt;
    return fnd::Url::fromString(u"tel:"_s + ui::MessageComposer::escapeUrlTarget(digits));
}

std::optional<fnd::Url> faceTimeUrl(bool audio, const QString& target) {
    QString value = target.trimmed();
    // The e-mail test comes first because reducing to dialable characters would destroy an
    // address. Text that is neither, such as "abc", ends up empty and gives no URL.
    if (!isWellFormedEmailAddress(value))
        value = dialable(value);
    if (value.isEmpty())
        return std::nullopt;
    const QString scheme = audio ? u"facetime-audio"_s : u"facetime"_s;
    return fnd::Url::fromString(scheme + u"://"_s + ui::MessageComposer::escapeUrlTarget(value));
}

std::optional<fnd::Url> webPageUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    std::optional<fnd::Url> url;
    if (StringUtils::hasCaseInsensitivePrefix(trimmed, u"http://"_s) ||
        StringUtils::hasCaseInsensitivePrefix(trimmed, u"https://"_s)) {
        url = fnd::Url::fromString(trimmed);
    } else {
        // No scheme of its own may come through: "javascript:x", "file:/etc" and the like are not
        // web pages; a text with a ":" before any "/" names one.
        const qsizetype colon = trimmed.indexOf(u':'), slash = trimmed.indexOf(u'/');
        const bool portFollows = colon + 1 < trimmed.size() && trimmed.at(colon + 1).isDigit();
        const bool namesScheme = colon > 0 && (slash < 0 || colon < slash) && !portFollows;
        if (namesScheme)
            return std::nullopt;
        url = fnd::Url::fromString(u"https://"_s + trimmed);
    }
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().value_or(QString()).toLower();
    const QString host = url->host().value_or(QString());
    if ((scheme != u"http"_s && scheme != u"https"_s) || host.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<fnd::Url> mapsUrl(const QString& formattedAddress) {
    QString address = formattedAddress;
    // Line breaks are replaced before trimming, so an address of nothing but line breaks also
    // counts as empty.
    address.replace(u'\n', u' ');
    address = address.trimmed();
    if (address.isEmpty())
        return std::nullopt;
    fnd::UrlComponents components;
    if (!components.setScheme(u"https"_s))
        return std::nullopt;
    components.setHost(QString::fromUtf16(URLUtils::kPlatformMapsHost));
    components.setPath(u"/"_s);
    components.setQueryItems(std::vector<fnd::UrlQueryItem>{{u"q"_s, address}});
    return components.url();
}

} // namespace ContactUrls
