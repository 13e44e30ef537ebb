// The join-link parsers and the meeting-id strings over tables of invitation texts: what each finds,
// lookalike hosts passed over, ids split by no-break spaces, and hostile texts that finish.
#include "TestSupport.h"
#include "calendar/ParlaneUrlParser.h"
#include "calendar/StringParlaneHelper.h"
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"

#include <gtest/gtest.h>

namespace join_link_parsers_test {

using namespace Qt::StringLiterals;

namespace {
// The parsers keep these domains in static settings, so the values stay in force from one test to
// the next until somebody sets them again.
const QString kJoinDomain = u"meet.example.test"_s;
const QString kRoomDomain = u"room.test"_s;

class JoinLinkParsers : public ::testing::Test {
protected:
    // Sets both domains before each test, because PersonalRoomLinks ends with the room domain
    // cleared and the other tests must not inherit that.
    void SetUp() override {
        ParlaneUrlParser::setJoinDomain(kJoinDomain);
        ParlaneMeUrlParser::setLinkDomain(kRoomDomain);
    }
};
} // namespace

TEST_F(JoinLinkParsers, MeetingProductLinksAndWrittenIds) {
    // The no-break space is built from its code point so that it stays visible in the source. Mail
    // bodies often carry it where a plain space would be expected.
    const QString nbsp(QChar(0x00A0));
    struct Case {
        QString text;
        QString id; // null: nothing found
    };
    // A link wins over a written id even when the id stands first: the text with PLN 111222333 and
    // a later link yields 987654321. A written id needs its label and exactly nine digits, so
    // 123-456-7890 and a bare building number both yield nothing.
    const Case cases[] = {
        {u"Join: https://eu.meet.example.test/r/join/123456789 today"_s, u"123456789"_s},
        {u"<a href=\"https://meet.example.test/join/123456789\">join</a>"_s, u"123456789"_s},
        {u"p2n = 123 456 789"_s, u"123456789"_s},
        {u"PLN: 123-456-789"_s, u"123456789"_s},
        {u"PLN:"_s + nbsp + u"123"_s + nbsp + u"456"_s + nbsp + u"789"_s + nbsp + u"call in"_s,
         u"123456789"_s},
        {u"PLN: 123-456-7890"_s, QString()},
        {u"Room 5, building 123456789"_s, QString()},
        {u"PLN 111222333 and later https://meet.example.test/join/987654321"_s, u"987654321"_s},
        // Lookalike hosts: the link is passed over, a written id still counts.
        {u"https://meet.example.test.evil.test/join/987654321"_s, QString()},
        {u"https://meetXexample.test/join/987654321"_s, QString()},
        {u"https://evilmeet.example.test/join/987654321"_s, QString()},
        {u"https://meet.example.test@evil.test/join/987654321 PLN 111222333"_s, u"111222333"_s},
        {u"https://evil.test/join/111111111/https://a.meet.example.test/join/222222222"_s, u"222222222"_s},
    };
    for (const Case& c : cases) {
        const auto parser = MeetingUrlParser::parse<ParlaneUrlParser>(c.text);
        // A null id marks a text that must yield no parser, so the loop moves on before the checks
        // that dereference one.
        if (c.id.isNull()) {
            EXPECT_FALSE(parser) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(parser) << c.text.toStdString();
        EXPECT_EQ(parser->meetingId(), c.id) << c.text.toStdString();
        // The join URL is built from the digits alone. The host and path of the link found in the
        // text do not appear in it.
        EXPECT_EQ(parser->joinUrlString(), u"kvl-p2n-2://EPLaunch?MeetingID="_s + c.id);
    }
    // With a null id the fixed prefix is still returned, with nothing after the equals sign.
    EXPECT_EQ(ParlaneUrlParser(QString()).joinUrlString(), u"kvl-p2n-2://EPLaunch?MeetingID="_s);
}

TEST_F(JoinLinkParsers, PersonalRoomLinks) {
    struct Case {
        QString text;
        QString link, profile;
    };
    const Case cases[] = {
        {u"My room: room.test/alice"_s, u"room.test/alice"_s, u"alice"_s},
        {u"https://room.test/ or better https://roomtest/bob"_s, u"roomtest/bob"_s, u"bob"_s},
        {u"<a href=\"https://www.room.test/carol\">x</a>"_s, u"room.test/carol"_s, u"carol"_s},
        {u"xroom.test/mallory only"_s, QString(), QString()},
        {u"room.test/"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        const auto parser = MeetingUrlParser::parse<ParlaneMeUrlParser>(c.text);
        if (c.link.isNull()) {
            EXPECT_FALSE(parser) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(parser) << c.text.toStdString();
        EXPECT_EQ(parser->joinUrlString(), c.link);
        EXPECT_EQ(parser->profileId, c.profile);
        // A room link names a profile and not a meeting, so callers must be ready for a null
        // meeting id from this parser.
        EXPECT_FALSE(parser->meetingId());
    }
    EXPECT_TRUE(ParlaneMeUrlParser::profileIdFromUrlString(QString()).isNull());
    // The profile ends at the next slash, so dave/x gives dave.
    EXPECT_EQ(ParlaneMeUrlParser::profileIdFromUrlString(u"http://room.test/dave/x"_s), u"dave"_s);
    ParlaneMeUrlParser::setLinkDomain(QString());
    EXPECT_FALSE(MeetingUrlParser::parse<ParlaneMeUrlParser>(u"room.test/alice"_s)) << "no domain, no links";
}

TEST_F(JoinLinkParsers, WebExLinks) {
    struct Case {
        QString text;
        QString link;
    };
    // The host is matched without regard to case but reported as written, and the query stays part
    // of the link. The scheme has to be https, and webex.com has to end the host.
    const Case cases[] = {
        {u"<a href=\"https://acme.webex.com/meet/jdoe\">Join</a>"_s, u"https://acme.webex.com/meet/jdoe"_s},
        {u"Join https://WebEx.com/join/x?y=1 now"_s, u"https://WebEx.com/join/x?y=1"_s},
        {u"https://webex.com.evil.test/meet/jdoe"_s, QString()},
        {u"https://evil.test/webex.com/meet/jdoe"_s, QString()},
        {u"https://acmeXwebex.com/meet/jdoe https://webexXcom/meet"_s, QString()},
        {u"http://acme.webex.com/meet/jdoe"_s, QString()},
    };
    for (const Case& c : cases) {
        const auto parser = MeetingUrlParser::parse<WebExURLParser>(c.text);
        // A null string stands for no parser, so one comparison serves the rows with a link and
        // those without.
        EXPECT_EQ(parser ? parser->joinUrlString() : QString(), c.link) << c.text.toStdString();
    }
}

TEST(MeetingIdStrings, GroupsAndDisplayForms) {
    EXPECT_EQ(StringParlaneHelper::formattedPLNMeetingId(u"123 456 789"_s), u"123-456-789"_s);
    EXPECT_EQ(StringParlaneHelper::formattedPLNMeetingId(u"PLN: 123.456.789"_s), u"PLN: 123-456-789"_s);
    // Only the separators inside the nine-digit group go; the plus sign, the country code and the
    // trailing letter stay.
    EXPECT_EQ(StringParlaneHelper::plnDigitsOnly(u"+1 123-456-789 x"_s), u"+1 123456789 x"_s);
    EXPECT_TRUE(StringParlaneHelper::matchesPLN(u"123 456 789"_s, u"123456789"_s));
    EXPECT_TRUE(
        StringParlaneHelper::urlMatchesPLNId(*fnd::Url::fromString(u"https://x.test/?PLN=123456789"_s)));
    // The id counts in the PLN query item and not as a path segment.
    EXPECT_FALSE(StringParlaneHelper::urlMatchesPLNId(*fnd::Url::fromString(u"https://x.test/123456789"_s)));

    EXPECT_EQ(StringPLN::meetingIDWithPLNPrefix(u"  123456789 "_s), u"PLN: 123-456-789"_s);
    EXPECT_EQ(StringPLN::meetingIdThreeDigitsStringFromPLNString(u"123456789"_s),
              u"Meeting ID: 123-456-789\n"_s);
    // Eight characters are too few for an id, so the text is trimmed and returned with neither
    // prefix nor dashes.
    EXPECT_EQ(StringPLN::meetingIDWithPLNPrefix(u" 12345678 "_s), u"12345678"_s);
    // Grouping goes by length, not by digits: nine letters are split in threes as well.
    EXPECT_EQ(StringPLN::threeDigitsStringFromPLNString(u"abcdefghi"_s), u"abc-def-ghi"_s);
}

TEST_F(JoinLinkParsers, HostileTextsOfAMegabyteFinish) {
    // No assertion on time: each search is bounded by the expression's own limits and the text cut.
    const QString texts[] = {
        QString(u"https://"_s).repeated(131072),
        QString(u"PLN 123 456 "_s).repeated(87382),
        QString(u"room.test"_s).repeated(116508),
        QString(u"https://a.webex.com"_s).repeated(55188),
        QString(u"/join/123456789webex.com/"_s).repeated(41944),
    };
    for (const QString& text : texts) {
        EXPECT_FALSE(MeetingUrlParser::parse<ParlaneUrlParser>(text));
        EXPECT_FALSE(MeetingUrlParser::parse<ParlaneMeUrlParser>(text));
        EXPECT_FALSE(MeetingUrlParser::parse<WebExURLParser>(text));
        EXPECT_FALSE(StringParlaneHelper::plnDigitsOnly(text).isEmpty());
    }
}

} // namespace join_link_parsers_test
