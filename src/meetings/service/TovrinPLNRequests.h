// The request objects of the online-meeting service's REST interface. Each names its URL (null when
// no URL can be built: no usable host setting, or an id the URL may not hold); the create and update
// requests also write the meeting body.
//
//   create           POST   API host     /P2N/rest/meetings                 meeting body
//   list             GET    API host     /P2N/rest/meetings?scheduled=true[&startDate=|&endDate=]
//   read             GET    API host     /P2N/rest/meetings/<id>
//   change           PUT    API host     /P2N/rest/meetings/<id>            meeting body
//   delete           DELETE API host     /P2N/rest/meetings/<id>
//   dial-in numbers  GET    API host     /P2N/rest/v2/meetings/<id>
//   the same, no token GET  global host  /rest/2/meetings/<id>
//   personal room    GET    profile host /api/profiles/<profile id>
//
// The meeting body is one JSON object of eight texts: "subject" (at most 100 UTF-16 units, cut at a
// character boundary), "starttime" and "endtime" (GMT, "yyyy-MM-dd'T'HH:mm:ss"), "passwordrequired"
// ("true"/"false"), "password", "conferencecallinfo", "timezonekey" (always empty) and "meetingtype".
// A start that is missing or in the past becomes 300 s from now; an end that is missing or before
// the start becomes an hour after the start.
#pragma once

#include "platform/foundation/Date.h"
#include "rest/TovrinRestSerializer.h"

#include <QtCore/QString>
#include <optional>

// The request's meeting type (what "meetingtype" says).
enum PLNRequestMeetingType : quint32 {
    PLNRequestMeetingTypeImmediate = 0,
    PLNRequestMeetingTypeScheduled = 1,
    PLNRequestMeetingTypeRecurring = 2,
};

// What "conferencecallinfo" says; Custom sends the request's own text.
enum PLNConferenceCallType : quint32 {
    PLNConferenceCallTypeHybrid = 0,
    PLNConferenceCallTypeFree = 1,
    PLNConferenceCallTypeVoIP = 2,
    PLNConferenceCallTypePSTN = 3,
    PLNConferenceCallTypeCustom = 4,
};

class TovrinRESTURLSerializer {
public:
    virtual ~TovrinRESTURLSerializer() = default;
    // The absolute URL, or null when none can be built.
    virtual QString getURLString() const = 0;
};

class TovrinPLNCreateMeetingRequest : public TovrinRestSerializer, public TovrinRESTURLSerializer {
public:
    static constexpr qsizetype kMaximumSubjectLength = 100;
    // Seconds added to now for a missing or past start, and to the start for a missing or early end.
    static constexpr double kDefaultStartDelay = 300;
    static constexpr double kDefaultDuration = 3600;

    TovrinPLNCreateMeetingRequest(const QString& subject, quint32 meetingType, quint32 conferenceCallType,
                                  const QString& customConferenceCallString, const QString& password,
                                  const std::optional<fnd::Date>& startTime,
                                  const std::optional<fnd::Date>& endTime);

    std::optional<QVariantMap> keyValues() const override;
    // The body as it is at `now`.
    QVariantMap keyValuesAt(fnd::Date now) const;
    QString getURLString() const override;

    static QString mapMeetingTypeToString(quint32 meetingType);
    QString mapConferenceCallTypeToString(quint32 conferenceCallType) const;
    // The subject as sent: at most 100 UTF-16 units, never half a surrogate pair (logged when cut).
    static QString subjectForBody(const QString& subject);

    quint32 meetingType() const { return meetingType_; }
    quint32 conferenceCallType() const { return conferenceCallType_; }
    const QString& subject() const { return subject_; }
    const QString& customConferenceCallString() const { return customConferenceCallString_; }
    const QString& password() const { return password_; }
    const std::optional<fnd::Date>& startTime() const { return startTime_; }
    const std::optional<fnd::Date>& endTime() const { return endTime_; }

private:
    quint32 meetingType_;
    quint32 conferenceCallType_;
    QString subject_;
    QString customConferenceCallString_;
    QString password_;
    std::optional<fnd::Date> startTime_;
    std::optional<fnd::Date> endTime_;
};

class TovrinPLNUpdateMeetingRequest : public TovrinPLNCreateMeetingRequest {
public:
    // The id is kept as given (not trimmed).
    TovrinPLNUpdateMeetingRequest(const QString& meetingId, const QString& subject, quint32 meetingType,
                                  quint32 conferenceCallType, const QString& customConferenceCallString,
                                  const QString& password, const std::optional<fnd::Date>& startTime,
                                  const std::optional<fnd::Date>& endTime);
    QString getURLString() const override;
    const QString& meetingId() const { return meetingId_; }

private:
    QString meetingId_;
};

class TovrinPLNGetMeetingRequest : public TovrinRESTURLSerializer {
public:
    // The id without leading and trailing white space.
    explicit TovrinPLNGetMeetingRequest(const QString& meetingId);
    QString getURLString() const override;
    const QString& meetingId() const { return meetingId_; }

private:
    QString meetingId_;
};

class TovrinPLNDeleteMeetingRequest : public TovrinRESTURLSerializer {
public:
    explicit TovrinPLNDeleteMeetingRequest(const QString& meetingId);
    QString getURLString() const override;
    const QString& meetingId() const { return meetingId_; }

private:
    QString meetingId_;
};

class TovrinPLNGetMeetingsRequest : public TovrinRESTURLSerializer {
public:
    QString getURLString() const override;

    std::optional<fnd::Date> startDate;
    std::optional<fnd::Date> endDate;
    // A response meeting type (PLNResponseMeetingType); 0 lists every meeting.
    qint32 meetingType = 0;
};

class TovrinPLNGetMeetings_v2_Request : public TovrinRESTURLSerializer {
public:
    explicit TovrinPLNGetMeetings_v2_Request(const QString& meetingId)
        : meetingId_(meetingId) {}
    QString getURLString() const override;
    const QString& meetingId() const { return meetingId_; }

private:
    QString meetingId_;
};

// The dial-in lookup on the global API host, which needs no token.
class TovrinPLNGetMeetings_v2_Request_UndocumentedEndpoint : public TovrinPLNGetMeetings_v2_Request {
public:
    using TovrinPLNGetMeetings_v2_Request::TovrinPLNGetMeetings_v2_Request;
    QString getURLString() const override;
};

class TovrinPLNResolveMeetingIDUsingProfileIdRequest : public TovrinRESTURLSerializer {
public:
    // The trimmed id (an empty one is logged and still requested).
    explicit TovrinPLNResolveMeetingIDUsingProfileIdRequest(const QString& profileId);
    QString getURLString() const override;
    const QString& profileId() const { return profileId_; }

private:
    QString profileId_;
};
