#include "calendar/ParlaneUrlParser.h"

#include "platform/foundation/UserDefaults.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace {
const QString kJoinDomainKey = u"OnlineMeetingJoinDomain"_s;
const QString kJoinUrlFormat = u"kvl-p2n-2://EPLaunch?MeetingID=%1"_s;

const QRegularExpression& meetingIdPattern() {
    static const QRegularExpression pattern(
        uR"(P(?:L|2)N\s*(?::|=|-)*\s*([0-9]{3})[\s\-\.]*([0-9]{3})[\s\-\.]*([0-9]{3})(?:\s|$)+)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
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

std::optional<ParlaneUrlParser> ParlaneUrlParser::parseMeetingHtmlBody(const QString& text) {
    ParlaneUrlParser parser;
    parser.parse(text);
    if (parser.joinUrlString_.isNull())
        return std::nullopt;
    return parser;
}

void ParlaneUrlParser::parse(const QString& text) {
    const QString domain = joinDomain();
    if (!domain.isEmpty()) {
        const QRegularExpression joinLink(u"https?://(?:[^ /]*\\.|\"\")*"_s +
                                              QRegularExpression::escape(domain) +
                                              u"(?:[^ ]*)?/join/([0-9]{9})"_s,
                                          QRegularExpression::CaseInsensitiveOption);
        const auto match = joinLink.match(text);
        if (match.hasMatch()) {
            meetingId_ = match.captured(1);
            joinUrlString_ = kJoinUrlFormat.arg(meetingId_);
            return;
        }
    }
    const auto match = meetingIdPattern().match(text);
    if (match.hasMatch()) {
        meetingId_ = match.captured(1) + match.captured(2) + match.captured(3);
        joinUrlString_ = kJoinUrlFormat.arg(meetingId_);
    }
}
