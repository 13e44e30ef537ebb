#include "calendar/StringParlaneHelper.h"

#include "calendar/MeetingUrlParser.h"
#include "calendar/ParlaneUrlParser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DataDetector.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/StringFormat.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {
const fnd::RegularExpression& digitGroupPattern() {
    static const fnd::RegularExpression pattern =
        *fnd::RegularExpression::create(uR"(([0-9]{3})[\s\-\.]*([0-9]{3})[\s\-\.]*([0-9]{3}))"_s);
    return pattern;
}

QString replacingDigitGroups(const QString& text, const QString& replacement) {
    const QString searched = MeetingUrlParser::searchedText(text);
    return digitGroupPattern().stringByReplacingMatches(searched, replacement) + text.mid(searched.size());
}
} // namespace

namespace StringParlaneHelper {

QString plnDigitsOnly(const QString& text) {
    return replacingDigitGroups(text, u"$1$2$3"_s);
}

QString formattedPLNMeetingId(const QString& text) {
    return replacingDigitGroups(text, u"$1-$2-$3"_s);
}

bool matchesPLN(const QString& text, const QString& meetingId) {
    return plnDigitsOnly(text) == meetingId;
}

bool urlMatchesPLNId(const fnd::Url& url) {
    return ParlaneUrlParser::writtenMeetingIdPattern()
        .firstMatch(MeetingUrlParser::searchedText(url.absoluteString()))
        .has_value();
}

std::vector<fnd::TextCheckingResult>
matchesInStringExcludingPLN(const QString& text, const QString& excludedMeetingId, quint64 types) {
    std::vector<fnd::TextCheckingResult> results = fnd::DataDetector::matchesInString(text, types);
    if (excludedMeetingId.isEmpty())
        return results;
    std::vector<fnd::TextCheckingResult> kept;
    for (fnd::TextCheckingResult& result : results) {
        if (!result.phoneNumber.isEmpty() && matchesPLN(result.phoneNumber, excludedMeetingId))
            continue;
        if (result.url && urlMatchesPLNId(*result.url))
            continue;
        kept.push_back(std::move(result));
    }
    return kept;
}

} // namespace StringParlaneHelper

namespace StringPLN {

QStringList meetingIdComponentsFromString(const QString& nineCharacters) {
    return {nineCharacters.mid(0, 3), nineCharacters.mid(3, 3), nineCharacters.mid(6, 3)};
}

QString threeDigitsStringFromPLNString(const QString& text) {
    const QString trimmed = StringUtils::trim(text);
    if (trimmed.size() != 9)
        return trimmed;
    return meetingIdComponentsFromString(trimmed).join(u'-');
}

QString meetingIdThreeDigitsStringFromPLNString(const QString& text) {
    const QString trimmed = StringUtils::trim(text);
    if (trimmed.size() != 9)
        return trimmed;
    return fnd::format(fnd::localized(u"Meeting ID: %@\n"_s), threeDigitsStringFromPLNString(trimmed));
}

QString meetingIDWithPLNPrefix(const QString& text) {
    const QString trimmed = StringUtils::trim(text);
    if (trimmed.size() != 9)
        return trimmed;
    return fnd::format(fnd::localized(u"PLN: %@"_s), threeDigitsStringFromPLNString(trimmed));
}

} // namespace StringPLN
