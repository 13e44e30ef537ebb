/*
 * Turns invitation text into a nine-digit meeting id and the application URL that opens it.
 * meetingInText fills an empty parser through parseMeetingHtmlBody and hands it back only if a
 * join URL was set. The parse tries join links first, when a join domain is stored, and falls back
 * to a written id. Both paths set the id and the URL together, so a null URL means that nothing
 * was found.
 */
#include "calendar/ParlaneUrlParser.h"

#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"

using namespace Qt::StringLiterals;

namespace {
const QString kJoinDomainKey = u"OnlineMeetingJoinDomain"_s;
const QString kJoinUrlFormat = u"kvl-p2n-2://EPLaunch?MeetingID=%1"_s;

// The end of a join link: "/join/" and nine digits. The link around it is read from the text before
// (MeetingUrlParser::linkStartBefore) and its host checked after the URL parser has read it.
const fnd::RegularExpression& joinPathPattern() {
    static const fnd::RegularExpression pattern =
        *fnd::RegularExpression::create(uR"(/join/([0-9]{9}))"_s, {.caseInsensitive = true});
    return pattern;
}

QString parlaneRangeText(const QString& text, fnd::Range range) {
    return text.mid(range.location, range.length);
}
} // namespace

ParlaneUrlParser::ParlaneUrlParser(const QString& meetingId)
    : joinUrlString_(kJoinUrlFormat.arg(meetingId))
    , meetingId_(meetingId) {}

QString ParlaneUrlParser::joinDomain() {
    return fnd::UserDefaults::standardUserDefaults().stringForKey(kJoinDomainKey).value_or(QString());
}

void ParlaneUrlParser::setJoinDomain(const QString& domain) {
    fnd::UserDefaults::standardUserDefaults().setStringForKey(domain, kJoinDomainKey);
}

// The closing white space or end of text keeps a longer number from matching: "P2N = 123.456.789"
// is accepted, "PLN 1234567890" is not. The three groups leave the separators out of the captures.
const fnd::RegularExpression& ParlaneUrlParser::writtenMeetingIdPattern() {
    static const fnd::RegularExpression pattern = *fnd::RegularExpression::create(
        uR"(P(?:L|2)N\s*(?::|=|-)*\s*([0-9]{3})[\s\-\.]*([0-9]{3})[\s\-\.]*([0-9]{3})(?:\s|$)+)"_s,
        {.caseInsensitive = true});
    return pattern;
}

std::optional<QString> ParlaneUrlParser::meetingId() const {
    if (meetingId_.isNull())
        return std::nullopt;
    return meetingId_;
}

std::optional<ParlaneUrlParser> ParlaneUrlParser::meetingInText(const QString& text) {
    ParlaneUrlParser parser;
    parser.parseMeetingHtmlBody(text);
    if (parser.joinUrlString_.isNull())
        return std::nullopt;
    return parser;
}

void ParlaneUrlParser::parseMeetingHtmlBody(const QString& fullText) {
    const QString text = searchedText(fullText);
    const QString domain = joinDomain();
    if (!domain.isEmpty()) {
        qsizetype previous = 0;
        for (const fnd::RegularExpression::Match& match : joinPathPattern().matches(text)) {
            // Each search for a link's start is given the previous match's position, which moves
            // on even when that match is then rejected.
            const qsizetype start = linkStartBefore(text, match.range().location, u"\"'<>", true, previous);
            previous = match.range().location;
            if (start < 0)
                continue;
            const std::optional<fnd::Url> url =
                fnd::Url::fromString(text.mid(start, match.range().end() - start));
            // A link without a host is compared as an empty string. A rejected link does not end
            // the search, so a later one can still win.
            if (!url || !hostIsWithinDomain(url->host().value_or(QString()), domain))
                continue;
            meetingId_ = parlaneRangeText(text, match.rangeAt(1));
            joinUrlString_ = kJoinUrlFormat.arg(meetingId_);
            return;
        }
    }
    if (const auto match = writtenMeetingIdPattern().firstMatch(text)) {
        meetingId_ = parlaneRangeText(text, match->rangeAt(1)) + parlaneRangeText(text, match->rangeAt(2)) +
                     parlaneRangeText(text, match->rangeAt(3));
        joinUrlString_ = kJoinUrlFormat.arg(meetingId_);
    }
}
