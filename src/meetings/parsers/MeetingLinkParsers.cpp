/*
 * Finds the join link in a meeting's text for two services, each recognised by a domain kept in
 * the user defaults and so shared by all parsers in the app. Both parse methods build a
 * case-insensitive pattern from the domain, go through its matches in order and store the first
 * acceptable one in joinUrlString_; without one they leave their results as they were. They differ
 * in the check: the personal-room parser needs a profile id in the path, the other needs the
 * link's host to belong to the domain.
 */
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {
// These names identify the stored values; renaming one makes a domain saved earlier unreachable.
const QString kPersonalRoomDomainKey = u"OnlineMeetingPersonalRoomDomain"_s;
const QString kWebExDomainKey = u"OnlineMeetingWebExDomain"_s;

QString setting(const QString& key) {
    return fnd::UserDefaults::standardUserDefaults().stringForKey(key).value_or(QString());
}

// An empty value removes the entry, so clearing the WebEx domain brings back the default in
// meetingDomain.
void setSetting(const QString& key, const QString& value) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    if (value.isEmpty())
        defaults.removeObjectForKey(key);
    else
        defaults.setStringForKey(value, key);
}

QString matchedText(const QString& text, const fnd::RegularExpression::Match& match) {
    return text.mid(match.range().location, match.range().length);
}
} // namespace

QString ParlaneMeUrlParser::linkDomain() {
    return setting(kPersonalRoomDomainKey);
}

void ParlaneMeUrlParser::setLinkDomain(const QString& domain) {
    setSetting(kPersonalRoomDomainKey, domain);
}

QString ParlaneMeUrlParser::profileIdFromUrlString(const QString& link) {
    if (link.isNull())
        return {};
    // A link may come without a scheme, as the matches in parseMeetingHtmlBody do; one is added so
    // that the domain is parsed as the host and not as part of the path.
    QString text = link;
    if (!text.startsWith(u"http://"_s) && !text.startsWith(u"https://"_s))
        text.prepend(u"https://"_s);
    const std::optional<fnd::Url> url = fnd::Url::fromString(text);
    if (!url)
        return {};
    for (const QString& component : url->pathComponents()) {
        // The root "/" can be a component of its own and is passed over: "rooms.example/room7/x"
        // gives "room7".
        if (component != u"/")
            return component;
    }
    return {};
}

void ParlaneMeUrlParser::parseMeetingHtmlBody(const QString& fullText) {
    const QString domain = linkDomain();
    const qsizetype dot = domain.indexOf(u'.');
    // Needs text on both sides of the first dot. An unset domain has no dot, so nothing is
    // searched.
    if (dot <= 0 || dot == domain.size() - 1)
        return;
    // The first dot is optional, so "rooms.example" also finds "roomsexample/room7". The
    // lookbehind rejects a match inside a longer name, such as "myrooms.example/room7". The path
    // runs up to a quote, white space or "<", which end a link in HTML.
    const auto pattern = fnd::RegularExpression::create(
        u"(?<![A-Za-z0-9-])"_s + fnd::RegularExpression::escapedPattern(domain.left(dot)) + u"\\.?"_s +
            fnd::RegularExpression::escapedPattern(domain.mid(dot + 1)) + uR"(/([^"\s<]*))"_s,
        {.caseInsensitive = true});
    if (!pattern)
        return;
    const QString text = searchedText(fullText);
    for (const fnd::RegularExpression::Match& match : pattern->matches(text)) {
        const QString link = matchedText(text, match);
        const QString id = profileIdFromUrlString(link);
        // A bare "rooms.example/" has no id, so the search goes on to the next match.
        if (!id.isEmpty()) {
            // The match begins at the domain, so the stored link has no scheme.
            joinUrlString_ = link;
            profileId = id;
            return;
        }
    }
}

QString WebExURLParser::meetingDomain() {
    const QString domain = setting(kWebExDomainKey);
    // Never empty, so the pattern built from it cannot shrink to a lone "/".
    return domain.isEmpty() ? u"webex.com"_s : domain;
}

void WebExURLParser::setMeetingDomain(const QString& domain) {
    setSetting(kWebExDomainKey, domain);
}

void WebExURLParser::parseMeetingHtmlBody(const QString& fullText) {
    const QString domain = meetingDomain();
    const auto pattern = fnd::RegularExpression::create(
        fnd::RegularExpression::escapedPattern(domain) + u"/"_s, {.caseInsensitive = true});
    if (!pattern)
        return;
    const QString text = searchedText(fullText);
    qsizetype previous = 0;
    for (const fnd::RegularExpression::Match& match : pattern->matches(text)) {
        const qsizetype start = linkStartBefore(text, match.range().location, u"\"", false, previous);
        // Updated before the check below, so that a skipped match also moves the bound for the
        // next search backwards.
        previous = match.range().location;
        if (start < 0)
            continue;
        const QString link = text.mid(start, linkEndFrom(text, match.range().end(), u"\"") - start);
        const std::optional<fnd::Url> url = fnd::Url::fromString(link);
        // The domain may also stand in another host's path, as in "other.example/webex.com/", so
        // the host of the parsed link decides, not the text match. A link without a host is tested
        // as empty text.
        if (url && hostIsWithinDomain(url->host().value_or(QString()), domain)) {
            joinUrlString_ = link;
            return;
        }
    }
}
