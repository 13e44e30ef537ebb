#include "meetings/service/TovrinPLNResponses.h"

#include "logging/TvnLog.h"
#include "util/StringUtils.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QString textOf(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

QString TovrinPLNGetMeetingResponse::stringFromNSNumberKeyWithKeyName(const QString& key) const {
    const QVariant value = jsonDictionary().value(key);
    if (!TovrinRestParser::isJsonNumber(value))
        return {};
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d < 0 || d >= 1.8e19)
            return {};
        return QString::number(static_cast<quint64>(d));
    }
    return QString::number(value.toULongLong());
}

qint32 TovrinPLNGetScheduledMeetingsResponse::responseMeetingTypeFromString(const QVariant& value) {
    const QString text = textOf(value);
    if (text.compare(u"Immediate"_s, Qt::CaseInsensitive) == 0)
        return PLNResponseMeetingTypeImmediate;
    if (text.compare(u"Scheduled"_s, Qt::CaseInsensitive) == 0)
        return PLNResponseMeetingTypeScheduled;
    if (text.compare(u"Recurring"_s, Qt::CaseInsensitive) == 0)
        return PLNResponseMeetingTypeRecurring;
    return PLNResponseMeetingTypeUnknown;
}

qint32 TovrinPLNGetScheduledMeetingsResponse::meetingType() const {
    return responseMeetingTypeFromString(jsonDictionary().value(u"meetingType"_s));
}

bool TovrinPLNGetScheduledMeetingsResponse::meetingIsValidAsFutureMeeting(fnd::Date now) const {
    if (meetingType() != PLNResponseMeetingTypeScheduled)
        return true;
    const std::optional<fnd::Date> end = endTime();
    return !end || *end > now;
}

TovrinPLNDialInNumber::TovrinPLNDialInNumber(const QVariantMap& dictionary)
    : country(textOf(dictionary.value(u"country"_s)))
    , displayNumber(textOf(dictionary.value(u"displayNumber"_s)))
    , e164Number(textOf(dictionary.value(u"e164Number"_s)))
    , tollFree(dictionary.value(u"tollFree"_s)) {}

QString TovrinPLNDialInNumber::dialNumber() const {
    if (!e164Number.isEmpty())
        return e164Number;
    return StringUtils::stringAsDialableNumber(displayNumber);
}

QVariant TovrinPLNGetMeetings_v2_Response::meetingId() {
    if (!meetingId_)
        meetingId_ = jsonDictionary().value(u"meetingId"_s);
    return *meetingId_;
}

const std::vector<TovrinPLNDialInNumber>& TovrinPLNGetMeetings_v2_Response::phoneNumbers() {
    if (phoneNumbers_)
        return *phoneNumbers_;
    std::vector<TovrinPLNDialInNumber> numbers;
    const QVariant audio = jsonDictionary().value(u"audio"_s);
    if (audio.typeId() != QMetaType::QVariantMap)
        TVN_LOG(TVNLOG_WARNING, u"JSON response missing audio key");
    const QVariant list = audio.toMap().value(u"phoneNumbers"_s);
    if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty())
        TVN_LOG(TVNLOG_WARNING, u"JSON response has empty or missing phoneNumbers key");
    for (const QVariant& element : list.toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            numbers.emplace_back(element.toMap());
    }
    phoneNumbers_ = std::move(numbers);
    return *phoneNumbers_;
}

bool TovrinPLNResolveMeetingIDUsingProfileIdResponse::jsonBoolean(const QString& key) const {
    const QVariant value = jsonDictionary().value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return TovrinRestParser::isJsonNumber(value) && value.toDouble() != 0;
}

std::optional<fnd::Url>
TovrinPLNResolveMeetingIDUsingProfileIdResponse::urlForKeyNamed(const QString& key) const {
    const QString text = textOf(jsonDictionary().value(key));
    if (text.isEmpty())
        return std::nullopt;
    return fnd::Url::fromString(text);
}

QString TovrinOAuth::accessTokenText() const {
    const QString token = textOf(access_token());
    return token.isEmpty() ? QString() : token;
}
