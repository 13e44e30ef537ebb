/*
 * Turns meeting data and ids into the address and body values of the service's requests. Each
 * request class asks TovrinOnlineURLBuilder for its URL when getURLString is called, so host
 * settings are read then and not at construction. Create also fills the body: keyValues takes the
 * current time and keyValuesAt replaces unusable dates, shortens the subject and maps the numeric
 * types to words.
 */
#include "meetings/service/TovrinPLNRequests.h"

#include "logging/TvnLog.h"
#include "meetings/service/TovrinOnlineURLBuilder.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {
// No URL becomes a null string, so a caller of getURLString can recognise a missing host or a
// refused id by it.
QString urlText(const std::optional<fnd::Url>& url) {
    return url ? url->absoluteString() : QString();
}
} // namespace

// The values are kept as given; limits and defaults are applied only when the body is built. A
// start that is in the future now may thus be past, and be replaced, by the time of sending.
TovrinPLNCreateMeetingRequest::TovrinPLNCreateMeetingRequest(const QString& subject, quint32 meetingType,
                                                             quint32 conferenceCallType,
                                                             const QString& customConferenceCallString,
                                                             const QString& password,
                                                             const std::optional<fnd::Date>& startTime,
                                                             const std::optional<fnd::Date>& endTime)
    : meetingType_(meetingType)
    , conferenceCallType_(conferenceCallType)
    , subject_(subject)
    , customConferenceCallString_(customConferenceCallString)
    , password_(password)
    , startTime_(startTime)
    , endTime_(endTime) {}

// Takes a plain number, so a value outside the enumeration can arrive; it gives an empty text, not
// an error.
QString TovrinPLNCreateMeetingRequest::mapMeetingTypeToString(quint32 meetingType) {
    switch (meetingType) {
    case PLNRequestMeetingTypeImmediate:
        return u"Immediate"_s;
    case PLNRequestMeetingTypeScheduled:
        return u"Scheduled"_s;
    case PLNRequestMeetingTypeRecurring:
        return u"Recurring"_s;
    default:
        return u""_s;
    }
}

// Not static, unlike the meeting type's mapping, because the custom type sends the text held by
// this request. That text is used for the custom type alone and is otherwise ignored.
QString TovrinPLNCreateMeetingRequest::mapConferenceCallTypeToString(quint32 conferenceCallType) const {
    switch (conferenceCallType) {
    case PLNConferenceCallTypeHybrid:
        return u"Hybrid"_s;
    case PLNConferenceCallTypeFree:
        return u"Free"_s;
    case PLNConferenceCallTypeVoIP:
        return u"VoIP"_s;
    case PLNConferenceCallTypePSTN:
        return u"PSTN"_s;
    case PLNConferenceCallTypeCustom:
        return customConferenceCallString_.isNull() ? u""_s : customConferenceCallString_;
    default:
        // No text is defined for other values: the service is sent none.
        return u""_s;
    }
}

// Lengths count UTF-16 units, not visible characters. A subject of exactly the maximum length
// passes unchanged, and a null one becomes empty.
QString TovrinPLNCreateMeetingRequest::subjectForBody(const QString& subject) {
    if (subject.size() <= kMaximumSubjectLength)
        return subject.isNull() ? u""_s : subject;
    TVN_LOG(TVNLOG_INFO,
            u"Meeting subject exceeds maximum length of 100 characters. It will be trimmed to be "
            u"100 characters in length");
    qsizetype length = kMaximumSubjectLength;
    // A character outside the basic plane takes two units, and a cut between them would leave half
    // a character. With the limit of 100 and a pair at positions 99 and 100, 99 units are kept.
    // Reading position 100 is valid because the subject is longer than the limit here.
    if (subject.at(length - 1).isHighSurrogate() && subject.at(length).isLowSurrogate())
        --length;
    return subject.left(length);
}

// The time is a parameter, so both dates are judged against one moment and the same input gives
// the same body.
QVariantMap TovrinPLNCreateMeetingRequest::keyValuesAt(fnd::Date now) const {
    // A missing or past start becomes now plus kDefaultStartDelay; a start equal to now is kept.
    const fnd::Date start =
        startTime_ && *startTime_ >= now ? *startTime_ : now.addingTimeInterval(kDefaultStartDelay);
    // Compared with the corrected start, so the start has to be settled first. At 10:00, a meeting
    // given as 11:00 to 10:30 keeps its start and ends kDefaultDuration after 11:00. An end equal
    // to the start is kept.
    const fnd::Date end =
        endTime_ && *endTime_ >= start ? *endTime_ : start.addingTimeInterval(kDefaultDuration);
    // Texts that may be null are replaced by empty ones, so these keys are present with a string
    // in every body. The "passwordrequired" flag is derived from the password and cannot
    // contradict it.
    return QVariantMap{
        {u"subject"_s, subjectForBody(subject_)},
        {u"starttime"_s, serializeDate(start)},
        {u"endtime"_s, serializeDate(end)},
        {u"passwordrequired"_s, serializeBool(!password_.isEmpty())},
        {u"password"_s, password_.isNull() ? u""_s : password_},
        {u"conferencecallinfo"_s, mapConferenceCallTypeToString(conferenceCallType_)},
        {u"timezonekey"_s, u""_s},
        {u"meetingtype"_s, mapMeetingTypeToString(meetingType_)},
    };
}

std::optional<QVariantMap> TovrinPLNCreateMeetingRequest::keyValues() const {
    return keyValuesAt(fnd::Date::now());
}

QString TovrinPLNCreateMeetingRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForCreateMeeting());
}

// The meeting data goes to the create request's constructor, so an update holds the same fields
// and adds just the id that its URL needs.
TovrinPLNUpdateMeetingRequest::TovrinPLNUpdateMeetingRequest(const QString& meetingId, const QString& subject,
                                                             quint32 meetingType, quint32 conferenceCallType,
                                                             const QString& customConferenceCallString,
                                                             const QString& password,
                                                             const std::optional<fnd::Date>& startTime,
                                                             const std::optional<fnd::Date>& endTime)
    : TovrinPLNCreateMeetingRequest(subject, meetingType, conferenceCallType, customConferenceCallString,
                                    password, startTime, endTime)
    , meetingId_(meetingId) {}

QString TovrinPLNUpdateMeetingRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForUpdateMeetingWithMeetingId(meetingId_));
}

// Space around an id would be encoded into the path: " 123" would ask for "%20123" and so for
// another id.
TovrinPLNGetMeetingRequest::TovrinPLNGetMeetingRequest(const QString& meetingId)
    : meetingId_(StringUtils::trim(meetingId)) {}

// A blank id is empty after trimming, and the URL is then that of the meetings as a whole, without
// an id segment.
QString TovrinPLNGetMeetingRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForGetMeetingWithMeetingId(meetingId_));
}

// Trimmed for the same reason as in the get request. Callers must pass a real id, because an empty
// one leaves the URL without the segment that names the meeting.
TovrinPLNDeleteMeetingRequest::TovrinPLNDeleteMeetingRequest(const QString& meetingId)
    : meetingId_(StringUtils::trim(meetingId)) {}

QString TovrinPLNDeleteMeetingRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForDeleteMeetingWithMeetingId(meetingId_));
}

// Both dates are read at the time of the call, so they can be set after construction. With both
// set, only the start reaches the query.
QString TovrinPLNGetMeetingsRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForGetScheduledMeetingsWithStartDate(startDate, endDate));
}

QString TovrinPLNGetMeetings_v2_Request::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForGetMeeting_v2_WithMeetingId(meetingId_));
}

// Takes its id through the accessor and goes to the global API host, so it depends on another
// setting than the v2 request above.
QString TovrinPLNGetMeetings_v2_Request_UndocumentedEndpoint::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForGlobalMeetingWithMeetingId(meetingId()));
}

// A null id is turned into an empty one before trimming, so profileId_ starts from a real string.
TovrinPLNResolveMeetingIDUsingProfileIdRequest::TovrinPLNResolveMeetingIDUsingProfileIdRequest(
    const QString& profileId)
    : profileId_(profileId.isNull() ? u""_s : StringUtils::trim(profileId)) {
    // An empty id is only logged and the request is still built: its URL then ends in
    // "/api/profiles/".
    if (profileId_.isEmpty())
        TVN_LOG(TVNLOG_WARNING, u"zero length profile ID passed to initializer");
}

// Null when the profile host is unusable or the id holds a character outside letters, digits, ".",
// "_" and "-", such as a space in the middle that trimming leaves.
QString TovrinPLNResolveMeetingIDUsingProfileIdRequest::getURLString() const {
    return urlText(TovrinOnlineURLBuilder::urlForProfileId(profileId_));
}
