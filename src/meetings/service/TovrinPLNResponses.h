// The reply objects of the online-meeting service's REST interface. Each keeps the reply's JSON
// object and reads its fields from it on every call (the dial-in reply keeps its two fields once
// read). Errors come from the REST base: the service's error members mapped to the codes of
// kTovrinRestErrorDomain, 7 for a body that is not JSON, 21 for none (update and delete accept an
// empty body).
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"
#include "rest/TovrinRestParser.h"

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>
#include <optional>
#include <vector>

// The meeting type a listed meeting reports ("meetingType", compared without regard to case).
enum PLNResponseMeetingType : qint32 {
    PLNResponseMeetingTypeUnknown = 0,
    PLNResponseMeetingTypeImmediate = 1,
    PLNResponseMeetingTypeScheduled = 2,
    PLNResponseMeetingTypeRecurring = 3,
};

class TovrinPLNCreateMeetingResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    QVariant joinURL() const { return jsonDictionary().value(QStringLiteral("joinURL")); }
    qint32 maxParticipants() const {
        return parseInt(jsonDictionary().value(QStringLiteral("maxParticipants")));
    }
    QString uniqueMeetingId() const {
        return parseForString(jsonDictionary().value(QStringLiteral("uniqueMeetingId")));
    }
    QVariant conferenceCallInfo() const {
        return jsonDictionary().value(QStringLiteral("conferenceCallInfo"));
    }
    QString meetingid() const { return parseForString(jsonDictionary().value(QStringLiteral("meetingid"))); }
};

class TovrinPLNGetMeetingResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    std::optional<fnd::Date> createTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("createTime")));
    }
    QVariant status() const { return jsonDictionary().value(QStringLiteral("status")); }
    QVariant subject() const { return jsonDictionary().value(QStringLiteral("subject")); }
    std::optional<fnd::Date> startTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("startTime")));
    }
    QVariant conferenceCallInfo() const {
        return jsonDictionary().value(QStringLiteral("conferenceCallInfo"));
    }
    bool passwordRequired() const {
        return parseBOOL(jsonDictionary().value(QStringLiteral("passwordRequired")));
    }
    QVariant meetingType() const { return jsonDictionary().value(QStringLiteral("meetingType")); }
    qint32 maxParticipants() const {
        return parseInt(jsonDictionary().value(QStringLiteral("maxParticipants")));
    }
    std::optional<fnd::Date> endTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("endTime")));
    }
    QString uniqueMeetingId() const {
        return stringFromNSNumberKeyWithKeyName(QStringLiteral("uniqueMeetingId"));
    }
    QString meetingId() const { return stringFromNSNumberKeyWithKeyName(QStringLiteral("meetingId")); }
    // A JSON number's unsigned value as decimal text; null when the member is no number.
    QString stringFromNSNumberKeyWithKeyName(const QString& key) const;
};

class TovrinPLNGetScheduledMeetingsResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    std::optional<fnd::Date> createTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("createTime")));
    }
    QString status() const {
        return parseForStringOrNumber(jsonDictionary().value(QStringLiteral("status")));
    }
    QString subject() const {
        return parseForStringOrNumber(jsonDictionary().value(QStringLiteral("subject")));
    }
    std::optional<fnd::Date> startTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("startTime")));
    }
    QVariant conferenceCallInfo() const {
        return jsonDictionary().value(QStringLiteral("conferenceCallInfo"));
    }
    bool passwordRequired() const {
        return parseBOOL(jsonDictionary().value(QStringLiteral("passwordRequired")));
    }
    qint32 meetingType() const;
    qint32 maxParticipants() const {
        return parseInt(jsonDictionary().value(QStringLiteral("maxParticipants")));
    }
    std::optional<fnd::Date> endTime() const {
        return parseDate(jsonDictionary().value(QStringLiteral("endTime")));
    }
    QString uniqueMeetingId() const {
        return parseForString(jsonDictionary().value(QStringLiteral("uniqueMeetingId")));
    }
    QString meetingid() const { return parseForString(jsonDictionary().value(QStringLiteral("meetingid"))); }

    // Not a scheduled meeting, a scheduled one without an end, or one whose end is after `now`.
    bool meetingIsValidAsFutureMeeting(fnd::Date now = fnd::Date::now()) const;
    static qint32 responseMeetingTypeFromString(const QVariant& value);
};

class TovrinPLNUpdateMeetingResponse : public TovrinRestParserNoData {
public:
    using TovrinRestParserNoData::TovrinRestParserNoData;
};

class TovrinPLNDeleteMeetingResponse : public TovrinRestParserNoData {
public:
    using TovrinRestParserNoData::TovrinRestParserNoData;
};

// One dial-in number of a meeting.
class TovrinPLNDialInNumber {
public:
    explicit TovrinPLNDialInNumber(const QVariantMap& dictionary);
    QString country;
    // The number as people read it.
    QString displayNumber;
    QString e164Number;
    // The JSON value itself (a number or a boolean).
    QVariant tollFree;
    // e164Number when not empty, else displayNumber reduced to its dialable characters.
    QString dialNumber() const;
};

class TovrinPLNGetMeetings_v2_Response : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    // The raw "meetingId" value, read once.
    QVariant meetingId();
    void setMeetingId(const QVariant& meetingId) { meetingId_ = meetingId; }
    // The numbers of the "phoneNumbers" array inside "audio", in order, read once (logged when
    // either member is missing or the array is empty).
    const std::vector<TovrinPLNDialInNumber>& phoneNumbers();
    void setPhoneNumbers(std::vector<TovrinPLNDialInNumber> numbers) { phoneNumbers_ = std::move(numbers); }

private:
    std::optional<QVariant> meetingId_;
    std::optional<std::vector<TovrinPLNDialInNumber>> phoneNumbers_;
};

class TovrinPLNResolveMeetingIDUsingProfileIdResponse : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    QVariant internalId() const { return jsonDictionary().value(QStringLiteral("_id")); }
    QVariant profileId() const { return jsonDictionary().value(QStringLiteral("profileId")); }
    QVariant userKey() const { return jsonDictionary().value(QStringLiteral("userKey")); }
    QVariant name() const { return jsonDictionary().value(QStringLiteral("name")); }
    QVariant profileIdLowerCase() const {
        return jsonDictionary().value(QStringLiteral("profileIdLowerCase"));
    }
    bool isSsoEnabled() const { return jsonBoolean(QStringLiteral("isSsoEnabled")); }
    bool html5Present() const { return jsonBoolean(QStringLiteral("html5Present")); }
    bool html5() const { return jsonBoolean(QStringLiteral("html5")); }
    std::optional<fnd::Date> created() const {
        return parseDate(jsonDictionary().value(QStringLiteral("created")));
    }
    QVariant theme() const { return jsonDictionary().value(QStringLiteral("theme")); }
    QVariant title() const { return jsonDictionary().value(QStringLiteral("title")); }
    std::optional<fnd::Url> profileUrl() const { return urlForKeyNamed(QStringLiteral("profileUrl")); }
    QVariant location() const { return jsonDictionary().value(QStringLiteral("location")); }
    std::optional<fnd::Url> avatarUrl() const { return urlForKeyNamed(QStringLiteral("avatarUrl")); }
    // The meeting id behind the profile: a text, or a number as its decimal text; null otherwise.
    QString meetingId() const { return parseForString(jsonDictionary().value(QStringLiteral("meetingId"))); }

private:
    bool jsonBoolean(const QString& key) const;
    std::optional<fnd::Url> urlForKeyNamed(const QString& key) const;
};

// The token exchange's reply. Only access_token is used.
class TovrinOAuth : public TovrinRestParser {
public:
    using TovrinRestParser::TovrinRestParser;
    QVariant access_token() const { return jsonDictionary().value(QStringLiteral("access_token")); }
    QVariant expires_in() const { return jsonDictionary().value(QStringLiteral("expires_in")); }
    QVariant refresh_token() const { return jsonDictionary().value(QStringLiteral("refresh_token")); }
    QVariant organizer_key() const { return jsonDictionary().value(QStringLiteral("organizer_key")); }
    QVariant account_key() const { return jsonDictionary().value(QStringLiteral("account_key")); }
    QVariant account_type() const { return jsonDictionary().value(QStringLiteral("account_type")); }
    QVariant email() const { return jsonDictionary().value(QStringLiteral("email")); }
    QVariant lastName() const { return jsonDictionary().value(QStringLiteral("lastName")); }
    QVariant firstName() const { return jsonDictionary().value(QStringLiteral("firstName")); }
    // The access token when it is a non-empty JSON string; null otherwise.
    QString accessTokenText() const;
};
