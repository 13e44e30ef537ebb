// The event details screen's meeting row without the screen: from the parsers of an invitation to
// the URLs that Join and Dial-in hand to a recording URL handler, with the lookups at the python3
// HTTPS stand-in of the meeting service (the vendor's service cannot be reached here) made only with
// consent.
#include "meetings/EventMeetingJoin.h"

#include "LogCapture.h"
#include "MeetingPeer.h"
#include "TestSupport.h"
#include "calendar/ParlaneUrlParser.h"
#include "management/credentials/SecureCredentialManager.h"
#include "meetings/parsers/ParlaneMeUrlParser.h"
#include "meetings/parsers/WebExURLParser.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace event_meeting_join_test {

using namespace Qt::StringLiterals;
using meetingpeer::MeetingPeer;

namespace {
// Answers within the call itself, so whether a lookup starts is already settled when parsed()
// returns. The count shows whether the user was asked at all.
struct Consent : MeetingLookupConsent {
    explicit Consent(bool answer)
        : answer(answer) {}
    void askForMeetingLookup(std::function<void(bool)> reply) override {
        ++asked;
        reply(answer);
    }
    bool answer;
    int asked = 0;
};

class EventMeetingJoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer is shared between the tests, so its records are cleared; otherwise a check for
        // "no request" would see those of an earlier test.
        MeetingPeer::shared().route();
        MeetingPeer::shared().clear();
        // The domains are settings of the parser classes, not of one parser, and must be in place
        // before an invitation is parsed. The links in the tests use these two domains.
        ParlaneUrlParser::setJoinDomain(u"meet.meetings.test"_s);
        ParlaneMeUrlParser::setLinkDomain(u"room.test"_s);
        // The first handler says whether a URL can be opened, the second records it in place of
        // opening it. The second one captures the fixture, which is why TearDown has to replace
        // the handlers before the fixture goes.
        fnd::UrlOpener::setHandlers([](const fnd::Url&) { return true; },
                                    [this](const fnd::Url& url) {
                                        opened << url.absoluteString();
                                        return true;
                                    });
    }
    void TearDown() override {
        fnd::UrlOpener::setHandlers({}, {});
        MeetingPeer::unroute();
    }

    // Does what the details screen does with an invitation. Each call makes a new Consent, so
    // asked counts for the latest call only, while opened and changes add up over the whole test.
    std::shared_ptr<EventMeetingJoin> parsed(const QString& invitation, bool consent = true) {
        consent_ = std::make_shared<Consent>(consent);
        auto join = EventMeetingJoin::create({u"alice"_s, true, consent_, {}});
        join->onChange = [this] { ++changes; };
        // The link parsers are tried in turn and the first that matches wins. With none the link
        // stays null, and the phone numbers are parsed on their own either way.
        std::shared_ptr<MeetingUrlParser> link = MeetingUrlParser::parse<ParlaneUrlParser>(invitation);
        if (!link)
            link = MeetingUrlParser::parse<ParlaneMeUrlParser>(invitation);
        if (!link)
            link = MeetingUrlParser::parse<WebExURLParser>(invitation);
        join->didCompleteParseWithMeetingParser(link, GenericPhoneNumberParser::parseTextBody(invitation));
        return join;
    }

    std::shared_ptr<Consent> consent_;
    QStringList opened;
    int changes = 0;
};
} // namespace

TEST_F(EventMeetingJoinTest, AnInvitationWithNumbersNeedsNoLookup) {
    const auto join = parsed(u"Join https://meet.meetings.test/join/123456789\nDial +44 20 7946 0000\n"_s);
    EXPECT_EQ(join->meetingConferenceCode(), u"123456789"_s);
    EXPECT_FALSE(join->isLookingUp());
    EXPECT_EQ(consent_->asked, 0);
    ASSERT_TRUE(join->join());
    ASSERT_TRUE(join->dialSingleNumber());
    // The id from the link's path goes into the app's URL. The phone URL carries no code, because
    // the text names none and the id of the link is not added to a number found in the invitation.
    EXPECT_EQ(opened, (QStringList{u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s, u"tel://+442079460000"_s}));
    EXPECT_TRUE(MeetingPeer::shared().records().empty());
}

TEST_F(EventMeetingJoinTest, DialInNumbersAreLookedUpWithConsentOnly) {
    // "PLN:" gives a meeting id but no number to dial, which is what makes a lookup necessary.
    const auto refused = parsed(u"PLN: 123-456-789"_s, false);
    EXPECT_EQ(consent_->asked, 1);
    EXPECT_FALSE(refused->isLookingUp());
    EXPECT_FALSE(refused->canDialIn());
    // Joining needs only the id from the text, so a refused lookup takes away the dial-in and
    // nothing else.
    EXPECT_TRUE(refused->canJoin());

    // Without a stored token: the tokenless endpoint.
    const auto tokenless = parsed(u"PLN: 123-456-789"_s);
    ASSERT_TRUE(tokenless->isLookingUp());
    ASSERT_TRUE(testsupport::waitUntil([&] { return tokenless->canDialIn(); }, 20.0));
    const QJsonObject global = MeetingPeer::shared().last(u"dialin_global"_s);
    EXPECT_EQ(global.value(u"path"_s).toString(), u"/rest/2/meetings/123456789"_s);
    // Without a token the request has to go out without an authorization header, not with an empty
    // one.
    EXPECT_FALSE(global.value(u"headers"_s).toObject().contains(u"authorization"_s));
    EXPECT_EQ(tokenless->phoneNumberParser()->phoneNumberCount(), 3U);
    EXPECT_FALSE(tokenless->dialSingleNumber()) << "several numbers: the screen offers the list";

    // With the management user's token: the service's API with the token.
    ASSERT_TRUE(
        SecureCredentialManager::setPLNOAuthAccessToken(meetingpeer::kSeededToken, u"alice"_s, nullptr));
    // Uses the same user name as the token stored above, since parsed() creates its object for
    // "alice".
    const auto withToken = parsed(u"PLN: 123-456-789"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return withToken->canDialIn(); }, 20.0));
    EXPECT_EQ(MeetingPeer::shared()
                  .last(u"dialin"_s)
                  .value(u"headers"_s)
                  .toObject()
                  .value(u"authorization"_s)
                  .toString(),
              u"OAuth oauth_token="_s + meetingpeer::kSeededToken);
    // The numbers of the service dial in with the meeting id as their code.
    bool found = false;
    // The check sits inside the block and would be skipped without a word if the group were empty;
    // found makes sure that it ran.
    withToken->phoneNumberParser()->enumeratePhoneNumbersInLocale(
        u"US"_s, [&](const GenericPhoneNumber& number, bool&) {
            found = true;
            // Here the code is the meeting id: the number is followed by ",,,", 123456789 and
            // ",,,#".
            EXPECT_EQ(EventMeetingJoin::checkedDialUrl(number)->absoluteString(),
                      u"tel://+15713173122,,,123456789,,,#"_s);
        });
    EXPECT_TRUE(found);
    // Looked at after the lookup has finished, so that lines logged while sending and while
    // reading the answer are covered.
    EXPECT_TRUE(testsupport::loggedLinesContaining(meetingpeer::kSeededToken).empty());
}

TEST_F(EventMeetingJoinTest, TheUserIsAskedOnceAndTheLookupWaitsForTheAnswer) {
    // The user answers later (an alert over the screen); meanwhile the screen parses again.
    fnd::UserDefaults::standardUserDefaults().removeObjectForKey(u"OnlineMeetingLookups"_s);
    // Keeps the replies instead of answering, which lets the test choose when the user answers,
    // even after the lookup was cancelled.
    struct LaterConsent : MeetingLookupConsent {
        void askForMeetingLookup(std::function<void(bool)> reply) override {
            replies.push_back(std::move(reply));
        }
        std::vector<std::function<void(bool)>> replies;
    };
    const auto consent = std::make_shared<LaterConsent>();
    auto join = EventMeetingJoin::create({QString(), true, consent, {}});
    // Captures join by reference, so after each reassignment below the same lambda feeds the new
    // object.
    const auto parse = [&] {
        join->didCompleteParseWithMeetingParser(
            MeetingUrlParser::parse<ParlaneUrlParser>(u"PLN: 123-456-789"_s),
            GenericPhoneNumberParser::parseTextBody(u"PLN: 123-456-789"_s));
    };
    parse();
    parse();
    ASSERT_EQ(consent->replies.size(), 1u) << "one question while it is open";
    EXPECT_FALSE(join->isLookingUp());
    // Nothing may reach the service while the question is open, not even a request whose result
    // would be thrown away.
    EXPECT_TRUE(MeetingPeer::shared().records().empty());
    consent->replies.front()(true);
    ASSERT_TRUE(join->isLookingUp());
    ASSERT_TRUE(testsupport::waitUntil([&] { return join->canDialIn(); }, 20.0));
    EXPECT_EQ(MeetingPeer::shared().last(u"dialin_global"_s).value(u"path"_s).toString(),
              u"/rest/2/meetings/123456789"_s);
    // Allowed once, allowed for the rest of the screen's life.
    parse();
    EXPECT_EQ(consent->replies.size(), 1u);
    EXPECT_TRUE(join->isLookingUp());

    // A refusal sends nothing, now or at the next parse (once the lookup above is answered).
    ASSERT_TRUE(testsupport::waitUntil([&] { return !join->isLookingUp(); }, 20.0));
    // Cleared only after the running lookup has ended. A request of that lookup recorded later
    // would make the final check for empty records fail.
    MeetingPeer::shared().clear();
    // A new object stands for a newly opened screen. The answer given to the earlier one does not
    // carry over, so a second question is expected.
    join = EventMeetingJoin::create({QString(), true, consent, {}});
    parse();
    ASSERT_EQ(consent->replies.size(), 2u);
    consent->replies.back()(false);
    parse();
    // The refusal is kept by the object: the second parse neither asks again nor starts a lookup.
    EXPECT_EQ(consent->replies.size(), 2u);
    EXPECT_FALSE(join->isLookingUp());

    // The screen went while the question was open: a later "yes" sends nothing.
    join = EventMeetingJoin::create({QString(), true, consent, {}});
    parse();
    ASSERT_EQ(consent->replies.size(), 3u);
    join->cancelLookup();
    // The reply can still be called after cancelLookup(), as the consent holds on to it. It must
    // then do nothing, although the answer is yes.
    consent->replies.back()(true);
    EXPECT_FALSE(join->isLookingUp());
    EXPECT_TRUE(MeetingPeer::shared().records().empty());
}

TEST_F(EventMeetingJoinTest, PersonalRoomsAreResolvedThenDialledIn) {
    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"always"_s, u"OnlineMeetingLookups"_s);
    // The consent would refuse, so a lookup that runs all the same shows that the "always" setting
    // was used and the user left out of it.
    const auto join = parsed(u"My room: https://room.test/alice"_s, false);
    EXPECT_EQ(consent_->asked, 0) << "the setting decides";
    // The link holds only a name. Until the service has turned it into a meeting id there is
    // nothing to join.
    EXPECT_FALSE(join->canJoin());
    // Two steps have to finish: the profile lookup gives the id, and with the id the dial-in
    // numbers are fetched.
    ASSERT_TRUE(testsupport::waitUntil([&] { return join->canJoin() && join->canDialIn(); }, 20.0));
    EXPECT_EQ(join->meetingConferenceCode(), u"123456789"_s);
    EXPECT_EQ(MeetingPeer::shared().last(u"profile"_s).value(u"path"_s).toString(), u"/api/profiles/alice"_s);
    ASSERT_TRUE(join->join());
    EXPECT_EQ(opened, QStringList{u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s});

    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"never"_s, u"OnlineMeetingLookups"_s);
    // The reverse case: the consent would agree, but "never" stops the lookup before anyone is
    // asked.
    const auto never = parsed(u"My room: https://room.test/alice"_s, true);
    EXPECT_FALSE(never->isLookingUp());
    EXPECT_EQ(consent_->asked, 0);

    fnd::UserDefaults::standardUserDefaults().setStringForKey(u"always"_s, u"OnlineMeetingLookups"_s);
    const auto unknown = parsed(u"room.test/nobody"_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !MeetingPeer::shared().last(u"profile"_s).isEmpty() && changes > 0; }));
    // canJoin() is false both before and after a failed lookup, so it cannot show that the answer
    // has arrived. The log line can, and makes the check below meaningful.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !testsupport::loggedLinesContaining(u"Parlaneme meeting ID lookup failed"_s).empty(); },
        20.0));
    EXPECT_FALSE(unknown->canJoin());
}

TEST_F(EventMeetingJoinTest, JoinUrlsComeFromCheckedPartsOnly) {
    EXPECT_FALSE(EventMeetingJoin::checkedMeetingAppUrl(u"12345678"_s));
    // Nine characters long like a good id, so a test of the length alone would let the "&" into
    // the URL's query.
    EXPECT_FALSE(EventMeetingJoin::checkedMeetingAppUrl(u"12345678&"_s));
    // These are digits to Unicode but not ASCII ones, so a general digit test would accept them.
    EXPECT_FALSE(EventMeetingJoin::checkedMeetingAppUrl(u"１２３４５６７８９"_s));
    EXPECT_TRUE(EventMeetingJoin::checkedMeetingAppUrl(u"123456789"_s));

    // A link of this kind is opened as the web address it is, query included, and not turned into
    // the meeting app's URL.
    const auto webex = parsed(u"<a href=\"https://acme.webex.com/meet/jdoe?x=1\">join</a>"_s);
    ASSERT_TRUE(webex->join());
    EXPECT_EQ(opened.value(0), u"https://acme.webex.com/meet/jdoe?x=1"_s);

    // A lookup answer with an id that is no meeting id gives nothing to join.
    auto join = EventMeetingJoin::create({QString(), true, std::make_shared<Consent>(false), {}});
    // The parser is given its id directly, past the text matching that would have kept such a
    // value out, so the check made when the URL is built is the one under test.
    join->didCompleteParseWithMeetingParser(std::make_shared<ParlaneUrlParser>(u"12/../x"_s), nullptr);
    EXPECT_FALSE(join->canJoin());
    EXPECT_FALSE(join->join());

    // Replaces the recording handlers for the rest of this test; TearDown clears them in any case.
    fnd::UrlOpener::setHandlers([](const fnd::Url&) { return false; }, [](const fnd::Url&) { return false; });
    // The id itself is valid, so the false comes from the handlers and not from the check of the
    // id.
    EXPECT_FALSE(parsed(u"PLN 123456789"_s, false)->join())
        << "nothing can open it: the screen tells the user";
}

} // namespace event_meeting_join_test
