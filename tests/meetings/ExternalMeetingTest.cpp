// The entries of the conference chooser for online meetings: row texts, keys and the invitation text
// a chosen meeting puts into the event, which the meeting parsers must find again.
#include "meetings/ExternalMeeting.h"

#include "TestSupport.h"
#include "calendar/ParlaneUrlParser.h"
#include "meetings/parsers/GenericPhoneNumberParser.h"

#include <gtest/gtest.h>

namespace external_meeting_test {

using namespace Qt::StringLiterals;

TEST(PLNExternalMeeting, EntryTextsAndTheInvitation) {
    ParlaneUrlParser::setJoinDomain(u"meet.meetings.test"_s);
    const PLNExternalMeeting entry(std::make_shared<TovrinPLNGetScheduledMeetingsResponse>(QByteArray(
        R"({"meetingid":"123456789","subject":"Budget","conferenceCallInfo":"US: +1 571 317 3122"})")));
    EXPECT_EQ(entry.labelText(), u"Budget"_s);
    EXPECT_EQ(entry.labelDetail(), u"123-456-789"_s);
    EXPECT_EQ(entry.idKey(), u"123456789"_s);
    EXPECT_TRUE(entry.matchKey(u"123456789"_s));
    EXPECT_FALSE(entry.matchKey(u"123-456-789"_s));
    EXPECT_FALSE(entry.matchKey(QString()));

    const QString invite = entry.invite();
    EXPECT_TRUE(invite.startsWith(
        u"1.  Please join my meeting.\nhttps://meet.meetings.test/join/123456789\n\n2.  "_s))
        << invite.toStdString();
    EXPECT_TRUE(
        invite.contains(u"\n\nUS: +1 571 317 3122\nAudio PIN: Shown after joining the meeting\n\nMeeting ID: "
                        u"123-456-789\n\nParlane\u00AE\n"_s))
        << invite.toStdString();
    EXPECT_TRUE(invite.endsWith(u"via the Parlane app."_s));

    // What the invitation says is what the parsers of the event details find again.
    const auto parser = ParlaneUrlParser::meetingInText(invite);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->meetingIdText(), u"123456789"_s);
    const auto numbers = GenericPhoneNumberParser::parseTextBody(invite);
    ASSERT_TRUE(numbers && numbers->singlePhoneNumber());
    EXPECT_EQ(numbers->singlePhoneNumber()->url, u"tel://+15713173122,,,123456789,,,#"_s);

    const PLNExternalMeeting structured(std::make_shared<TovrinPLNGetScheduledMeetingsResponse>(
        QByteArray(R"({"meetingid":"12","conferenceCallInfo":{"type":"Hybrid"}})")));
    EXPECT_TRUE(structured.invite().contains(u"{\"type\":\"Hybrid\"}"_s));
    EXPECT_TRUE(structured.invite().contains(u"\n\n12\n"_s))
        << "an id not of nine characters stands as it is";
}

} // namespace external_meeting_test
