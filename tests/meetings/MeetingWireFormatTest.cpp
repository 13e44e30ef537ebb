// The meeting service's wire format without a peer: the URLs the requests name (ids that could change
// the request are escaped or refused), the meeting body's members and times, and the reply readers
// where they go beyond the REST base's.
#include "LogCapture.h"
#include "TestSupport.h"
#include "meetings/service/TovrinOnlineURLBuilder.h"
#include "meetings/service/TovrinPLNRequests.h"
#include "meetings/service/TovrinPLNResponses.h"

#include <gtest/gtest.h>

namespace meeting_wire_format_test {

using namespace Qt::StringLiterals;

namespace {
// A fixed instant stands in for the clock, so the expected times below can be written as literal
// texts or as offsets in seconds from it.
const fnd::Date kNow = fnd::Date::fromMSecsSinceEpoch(1462890600000); // 2016-05-10T14:30:00Z

class MeetingWireFormat : public ::testing::Test {
protected:
    // The hosts are static settings shared by the whole process.
    // HostSettingsThatAreNoPlainNameGiveNoUrl leaves a refused API host behind, so they are set
    // again before each test of this fixture. The MeetingReplies tests name no URL and do without
    // the fixture.
    void SetUp() override {
        TovrinOnlineURLBuilder::setApiHost(u"api.meetings.test"_s);
        TovrinOnlineURLBuilder::setGlobalApiHost(u"global.meetings.test"_s);
        TovrinOnlineURLBuilder::setProfileHost(u"profiles.meetings.test"_s);
    }
};

// The two empty arguments are the conference call information and the password, in that order; the
// times come last. MeetingBodyMembers passes them itself where they matter.
TovrinPLNCreateMeetingRequest createRequest(const std::optional<fnd::Date>& start,
                                            const std::optional<fnd::Date>& end,
                                            const QString& subject = u"S"_s) {
    return TovrinPLNCreateMeetingRequest(subject, PLNRequestMeetingTypeScheduled, PLNConferenceCallTypeHybrid,
                                         {}, {}, start, end);
}
} // namespace

TEST_F(MeetingWireFormat, RequestUrls) {
    // The dates are fields set after construction, not constructor arguments. A date left as
    // nullopt must leave its parameter out of the query.
    auto getMeetings = [](std::optional<fnd::Date> start, std::optional<fnd::Date> end) {
        TovrinPLNGetMeetingsRequest request;
        request.startDate = start;
        request.endDate = end;
        return request.getURLString();
    };
    struct Case {
        const char* name;
        QString url;
        QString expected;
    };
    // Reading and deleting trim the id, while updating escapes its blanks, so " 1234 " names a
    // different resource there. Percent-encoding usually leaves dots alone, which is why an id of
    // dots alone has its own rule (".." becomes "%2E%2E"); in "../../oauth" the escaped slashes
    // already hold the dots inside one segment. Profile ids are refused rather than escaped. When
    // a list request has both dates, the start wins and the end is not sent.
    const Case cases[] = {
        {"create", TovrinPLNCreateMeetingRequest(u"S"_s, 1, 0, {}, {}, {}, {}).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings"_s},
        {"read trims the id", TovrinPLNGetMeetingRequest(u" 1234\n"_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings/1234"_s},
        {"delete trims the id", TovrinPLNDeleteMeetingRequest(u" 1234 "_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings/1234"_s},
        {"update keeps the blanks, escaped",
         TovrinPLNUpdateMeetingRequest(u" 1234 "_s, u"S"_s, 1, 0, {}, {}, {}, {}).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings/%201234%20"_s},
        {"empty id: the collection", TovrinPLNGetMeetingRequest(u""_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings"_s},
        {"a slash stays inside the segment",
         TovrinPLNDeleteMeetingRequest(u"../../oauth?x=1#y"_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings/..%2F..%2Foauth%3Fx%3D1%23y"_s},
        {"dots only are escaped whole", TovrinPLNGetMeetingRequest(u".."_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/meetings/%2E%2E"_s},
        {"list with both dates sends the start", getMeetings(kNow, kNow.addingTimeInterval(3600)),
         u"https://api.meetings.test/P2N/rest/meetings?scheduled=true&startDate=2016-05-10T14:30:00"_s},
        {"list with the end only", getMeetings(std::nullopt, kNow),
         u"https://api.meetings.test/P2N/rest/meetings?scheduled=true&endDate=2016-05-10T14:30:00"_s},
        {"list without dates", getMeetings(std::nullopt, std::nullopt),
         u"https://api.meetings.test/P2N/rest/meetings?scheduled=true"_s},
        {"dial-in numbers", TovrinPLNGetMeetings_v2_Request(u"123456789"_s).getURLString(),
         u"https://api.meetings.test/P2N/rest/v2/meetings/123456789"_s},
        {"dial-in numbers without a token",
         TovrinPLNGetMeetings_v2_Request_UndocumentedEndpoint(u"12/34"_s).getURLString(),
         u"https://global.meetings.test/rest/2/meetings/12%2F34"_s},
        {"personal room", TovrinPLNResolveMeetingIDUsingProfileIdRequest(u" alice.b_c-d\t"_s).getURLString(),
         u"https://profiles.meetings.test/api/profiles/alice.b_c-d"_s},
        {"personal room id with a slash: none",
         TovrinPLNResolveMeetingIDUsingProfileIdRequest(u"alice/../admin"_s).getURLString(), QString()},
        {"personal room id with a query: none",
         TovrinPLNResolveMeetingIDUsingProfileIdRequest(u"alice?x"_s).getURLString(), QString()},
    };
    // QString compares a null and an empty string as equal, so the refused profile ids pass here
    // with either; the host test below asks for null itself.
    for (const Case& c : cases)
        EXPECT_EQ(c.url, c.expected) << c.name;
}

TEST_F(MeetingWireFormat, AnEmptyProfileIdIsLoggedAndStillRequested) {
    // The braces matter: with QString() this line would declare a function taking a function, not
    // create a request.
    TovrinPLNResolveMeetingIDUsingProfileIdRequest request(QString{});
    // With an empty profile id the trailing slash stays, whereas an empty meeting id above drops
    // the slash along with the id.
    EXPECT_EQ(request.getURLString(), u"https://profiles.meetings.test/api/profiles/"_s);
    // Counted after the URL has been read, so a second line logged by getURLString would fail this
    // as well.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"zero length profile ID passed to initializer"_s).size(),
              1U);
}

TEST_F(MeetingWireFormat, HostSettingsThatAreNoPlainNameGiveNoUrl) {
    // Each host breaks the rule in one way: empty, with a port, with a user name, with a path,
    // with an empty label between two dots, with a query mark. A host that carried any of these
    // into the URL could change where the request goes or what it asks for.
    for (const QString& host : {u""_s, u"api.meetings.test:8443"_s, u"user@api.meetings.test"_s,
                                u"api.meetings.test/x"_s, u"api..test"_s, u"api.meetings.test?"_s}) {
        TovrinOnlineURLBuilder::setApiHost(host);
        EXPECT_TRUE(TovrinPLNGetMeetingRequest(u"1"_s).getURLString().isNull()) << host.toStdString();
    }
}

TEST_F(MeetingWireFormat, MeetingBodyTimes) {
    const fnd::Date future = kNow.addingTimeInterval(7200);
    struct Case {
        const char* name;
        std::optional<fnd::Date> start, end;
        fnd::Date sentStart, sentEnd;
    };
    // A missing or past start becomes now plus 300 s, and a missing end, or one before the start,
    // becomes the sent start plus 3600 s. So a start 60 s ago without an end is sent as +300 and
    // +3900. The end counts from the corrected start, so the start has to be settled first. A
    // start equal to now is not past and is kept.
    const Case cases[] = {
        {"start a minute ago, no end", kNow.addingTimeInterval(-60), std::nullopt,
         kNow.addingTimeInterval(300), kNow.addingTimeInterval(3900)},
        {"no times", std::nullopt, std::nullopt, kNow.addingTimeInterval(300), kNow.addingTimeInterval(3900)},
        {"future start, end before it", future, future.addingTimeInterval(-60), future,
         future.addingTimeInterval(3600)},
        {"future start and a later end", future, future.addingTimeInterval(1800), future,
         future.addingTimeInterval(1800)},
        {"start now exactly", kNow, std::nullopt, kNow, kNow.addingTimeInterval(3600)},
    };
    for (const Case& c : cases) {
        // The time is handed in, so the result does not depend on when the test runs.
        const QVariantMap body = createRequest(c.start, c.end).keyValuesAt(kNow);
        EXPECT_EQ(body.value(u"starttime"_s).toString(), TovrinRestSerializer::serializeDate(c.sentStart))
            << c.name;
        EXPECT_EQ(body.value(u"endtime"_s).toString(), TovrinRestSerializer::serializeDate(c.sentEnd))
            << c.name;
    }
    // Both sides of the loop's comparisons share serializeDate, so a change of format would go
    // unnoticed there. This literal pins it: UTC, without fraction or zone suffix.
    EXPECT_EQ(createRequest(kNow, std::nullopt).keyValuesAt(kNow).value(u"starttime"_s).toString(),
              u"2016-05-10T14:30:00"_s);
}

TEST_F(MeetingWireFormat, MeetingBodyMembers) {
    const QVariantMap plain = TovrinPLNCreateMeetingRequest(u"Budget"_s, PLNRequestMeetingTypeRecurring,
                                                            PLNConferenceCallTypeCustom, {}, {}, {}, {})
                                  .keyValuesAt(kNow);
    // QVariantMap keeps its keys sorted, so this list must stay alphabetical. It is the full set:
    // both times are present although none was given, and a new member has to be added here.
    EXPECT_EQ(plain.keys(),
              (QStringList{u"conferencecallinfo"_s, u"endtime"_s, u"meetingtype"_s, u"password"_s,
                           u"passwordrequired"_s, u"starttime"_s, u"subject"_s, u"timezonekey"_s}));
    // The flag travels as text; a boolean false in the map would not compare equal to this
    // QVariant.
    EXPECT_EQ(plain.value(u"passwordrequired"_s), QVariant(u"false"_s));
    EXPECT_EQ(plain.value(u"password"_s), QVariant(u""_s));
    EXPECT_EQ(plain.value(u"conferencecallinfo"_s), QVariant(u""_s));
    EXPECT_EQ(plain.value(u"timezonekey"_s), QVariant(u""_s));
    EXPECT_EQ(plain.value(u"meetingtype"_s), QVariant(u"Recurring"_s));

    // 7 is a meeting type without a text, and the subject is null: both members must still be
    // sent, as empty texts. No flag is passed for the password; giving one is what turns
    // passwordrequired to "true".
    const QVariantMap withPassword = TovrinPLNCreateMeetingRequest({}, 7, PLNConferenceCallTypeCustom,
                                                                   u"Dial 0800 123"_s, u"s3cret"_s, {}, {})
                                         .keyValuesAt(kNow);
    EXPECT_EQ(withPassword.value(u"subject"_s), QVariant(u""_s));
    EXPECT_EQ(withPassword.value(u"passwordrequired"_s), QVariant(u"true"_s));
    EXPECT_EQ(withPassword.value(u"conferencecallinfo"_s), QVariant(u"Dial 0800 123"_s));
    EXPECT_EQ(withPassword.value(u"meetingtype"_s), QVariant(u""_s));

    // The list position is the numeric call type, 0 for "Hybrid" up to 3 for "PSTN", so
    // renumbering those types breaks this test.
    const QStringList callTexts{u"Hybrid"_s, u"Free"_s, u"VoIP"_s, u"PSTN"_s};
    for (quint32 type = 0; type < 4; ++type)
        EXPECT_EQ(createRequest({}, {}).mapConferenceCallTypeToString(type), callTexts.at(type));
    EXPECT_EQ(createRequest({}, {}).mapConferenceCallTypeToString(9), u""_s);
}

TEST_F(MeetingWireFormat, SubjectsAreCutAtACharacterBoundary) {
    const QString hundred(100, u'a');
    EXPECT_EQ(TovrinPLNCreateMeetingRequest::subjectForBody(hundred), hundred);
    // This has to come before the overlong subjects, because their log lines would match the same
    // search.
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"exceeds maximum length"_s).empty());

    // 101 units are one too many: the last is cut and one line is logged. Exactly 100 pass
    // unchanged and unlogged.
    EXPECT_EQ(TovrinPLNCreateMeetingRequest::subjectForBody(hundred + u"b"_s), hundred);
    EXPECT_EQ(testsupport::loggedLinesContaining(u"exceeds maximum length"_s).size(), 1U);

    // A character outside the basic plane across the 100th unit is dropped whole, never halved.
    const QString emoji = QString(99, u'a') + QString::fromUcs4(U"\U0001F4C5") + u"tail"_s;
    // The emoji takes two UTF-16 units, at indexes 99 and 100. A plain cut to 100 would keep its
    // first half, a lone surrogate, so the cut steps back to 99.
    const QString cut = TovrinPLNCreateMeetingRequest::subjectForBody(emoji);
    EXPECT_EQ(cut, QString(99, u'a'));
    EXPECT_TRUE(cut.isValidUtf16());
}

TEST(MeetingReplies, ListedMeetingTypesAndFutureMeetings) {
    const fnd::Date now = kNow;
    struct Case {
        const char* json;
        qint32 type;
        bool future;
    };
    // With now at 14:30, just one case is not a future meeting: a scheduled one whose end, 14:00,
    // is read and has passed. The same end written with "Z" is not in the form the reader takes,
    // so it counts as no end. Recurring and unknown types stay listed even with a past end. Type
    // names match in any letter case.
    const Case cases[] = {
        {R"({"meetingType":"SCHEDULED","endTime":"2016-05-10T15:30:00.+0000"})",
         PLNResponseMeetingTypeScheduled, true},
        {R"({"meetingType":"scheduled","endTime":"2016-05-10T14:00:00.+0000"})",
         PLNResponseMeetingTypeScheduled, false},
        {R"({"meetingType":"Scheduled"})", PLNResponseMeetingTypeScheduled, true},
        {R"({"meetingType":"Scheduled","endTime":"2016-05-10T14:00:00Z"})", PLNResponseMeetingTypeScheduled,
         true},
        {R"({"meetingType":"recurring","endTime":"2016-05-10T14:00:00.+0000"})",
         PLNResponseMeetingTypeRecurring, true},
        {R"({"meetingType":"Immediate"})", PLNResponseMeetingTypeImmediate, true},
        {R"({"meetingType":"Weekly","endTime":"2016-05-10T14:00:00.+0000"})", PLNResponseMeetingTypeUnknown,
         true},
        {R"({"meetingType":3})", PLNResponseMeetingTypeUnknown, true},
        {R"({})", PLNResponseMeetingTypeUnknown, true},
    };
    for (const Case& c : cases) {
        TovrinPLNGetScheduledMeetingsResponse meeting(QByteArray(c.json));
        EXPECT_EQ(meeting.meetingType(), c.type) << c.json;
        EXPECT_EQ(meeting.meetingIsValidAsFutureMeeting(now), c.future) << c.json;
    }
}

TEST(MeetingReplies, ReadMeetingNumberTexts) {
    // The service mixes numbers and texts: a numeric meetingId is read as text, while "true" and
    // "26" are read as a flag and a number.
    TovrinPLNGetMeetingResponse meeting(QByteArray(
        R"({"meetingId":123456789,"uniqueMeetingId":"123","startTime":"2016-05-10T14:30:00.+0000",)"
        R"("passwordRequired":"true","maxParticipants":"26"})"));
    EXPECT_EQ(meeting.meetingId(), u"123456789"_s);
    EXPECT_TRUE(meeting.uniqueMeetingId().isNull()); // a text is no number here
    EXPECT_EQ(meeting.startTime(), kNow);
    EXPECT_TRUE(meeting.passwordRequired());
    EXPECT_EQ(meeting.maxParticipants(), 26);
    EXPECT_FALSE(meeting.error());
}

TEST(MeetingReplies, DialInNumbers) {
    TovrinPLNGetMeetings_v2_Response withNumbers(QByteArray(
        R"({"meetingId":"123456789","audio":{"phoneNumbers":[)"
        R"({"country":"US","displayNumber":"+1 (555) 010-9999","e164Number":"","tollFree":false},)"
        R"({"country":"GB","displayNumber":"+44 20 7946 0000","e164Number":"+442079460000","tollFree":1},)"
        R"(17]}})"));
    const auto& numbers = withNumbers.phoneNumbers();
    // Asserted rather than expected, since the lines below index into the list.
    ASSERT_EQ(numbers.size(), 2U); // an element that is no object is skipped
    // The e164Number is empty, so the display number is dialled with its blanks removed; brackets
    // and dash stay. The second entry has an e164Number, and that one is used.
    EXPECT_EQ(numbers[0].dialNumber(), u"+1(555)010-9999"_s);
    EXPECT_EQ(numbers[1].dialNumber(), u"+442079460000"_s);
    EXPECT_EQ(numbers[1].country, u"GB"_s);
    EXPECT_EQ(withNumbers.meetingId(), QVariant(u"123456789"_s));
    // Must run before the reply without audio below, which logs lines with this text.
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"JSON response"_s).empty());

    TovrinPLNGetMeetings_v2_Response withoutAudio(QByteArray(R"({"meetingId":"1"})"));
    EXPECT_TRUE(withoutAudio.phoneNumbers().empty());
    EXPECT_TRUE(withoutAudio.phoneNumbers().empty()); // read once: logged once
    EXPECT_EQ(testsupport::loggedLinesContaining(u"JSON response missing audio key"_s).size(), 1U);
    // A missing audio key does not end the reading at the first message: the phoneNumbers message
    // follows, so one bad reply gives both lines, once each.
    EXPECT_EQ(
        testsupport::loggedLinesContaining(u"JSON response has empty or missing phoneNumbers key"_s).size(),
        1U);
}

TEST(MeetingReplies, PersonalRoomAndToken) {
    TovrinPLNResolveMeetingIDUsingProfileIdResponse room(QByteArray(
        R"({"profileId":"alice","meetingId":123456789,"isSsoEnabled":1,"html5":false,"profileUrl":"",)"
        R"("avatarUrl":"https://room.meetings.test/a.png"})"));
    EXPECT_EQ(room.meetingId(), u"123456789"_s);
    EXPECT_TRUE(room.isSsoEnabled());
    EXPECT_FALSE(room.html5());
    // An empty text gives no URL at all, rather than an empty one.
    EXPECT_FALSE(room.profileUrl());
    ASSERT_TRUE(room.avatarUrl());
    EXPECT_EQ(room.avatarUrl()->host(), u"room.meetings.test"_s);

    EXPECT_EQ(TovrinOAuth(QByteArray(R"({"access_token":"abc"})")).accessTokenText(), u"abc"_s);
    // An error reply, an empty token and a token that is a number all read as null, so a caller
    // needs one check for "no token".
    for (const char* json :
         {R"({"error":"invalid_client"})", R"({"access_token":""})", R"({"access_token":12})"})
        EXPECT_TRUE(TovrinOAuth(QByteArray(json)).accessTokenText().isNull()) << json;
}

} // namespace meeting_wire_format_test
