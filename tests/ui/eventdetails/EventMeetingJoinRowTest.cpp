// The event details screen's meeting buttons row offscreen over a real store: an invitation's join
// link and dial-in numbers found by the parser operation, Join Meeting, Dial In (one number at once,
// several from a sheet grouped by country) and Running Late tapped for real, the URLs reaching a
// recording URL handler and the running-late mail reaching (recorded) compose; screenshots of the row
// in the four looks.
#include "ui/meetings/EventMeetingJoinRow.h"

#include "EventDetailsTestSupport.h"
#include "ServiceFakes.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/MailModelServices.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/IndicatorButtons.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;

namespace {

// Each case shows the details screen over a store of its own and works on the EventMeetingJoinRow
// inside it: the parser operation enables the row's buttons, tapButton() presses them, and the
// result is read from the URL opener or the recorder. The join domain and the mail model's
// calendar are process-wide, so TearDown() undoes what SetUp() installed.
struct EventMeetingJoinRowTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
        // Joins the recorder's services to the store's context, so it has to follow emplace().
        recorder.context = store->context;
        CalendarModelServices::installMailModelServices();
        ParlaneUrlParser::setJoinDomain(u"meet.meetings.test"_s);
    }
    void TearDown() override {
        ParlaneUrlParser::setJoinDomain(QString());
        MailModelServices::setCalendar(nullptr);
        // The screen is released before the window and the store it works with.
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // A meeting whose notes are the invitation text.
    CalendarItemPtr addMeeting(const QString& subject, const QString& invitation) {
        const auto item = addInvitation(*store, subject);
        item->meetingNotes()->setBody(invitation);
        // A failed save is reported but does not end the case, because a fatal assertion cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(store->context->save());
        return item;
    }
    std::shared_ptr<EventDetailsViewController> showDetails(const CalendarItemPtr& item) {
        auto screen = std::make_shared<EventDetailsViewController>(
            item, EventDetailsScreen::DeletedCallback{}, recorder.detailsServices());
        navigation = std::make_shared<AppNavigationController>(screen);
        show(navigation);
        return screen;
    }
    // The row is reached through the screen's general accessor. The cast holds only when the
    // services built this kind of row.
    static EventMeetingJoinRow& rowOf(EventDetailsViewController& screen) {
        auto* row = dynamic_cast<EventMeetingJoinRow*>(screen.meetingRow());
        EXPECT_NE(row, nullptr);
        return *row;
    }
    // A tap goes to a position on screen, so pending layout is finished first; otherwise the
    // button could still have its old frame.
    void tapButton(StackedButton& button) {
        window->layoutIfNeeded();
        uitest::tap(button);
    }

    std::optional<CalendarStore> store;
    Recorder recorder;
    // Owns the shown screen, and through it the row. References from rowOf() last only until the
    // next showDetails() or TearDown().
    std::shared_ptr<AppNavigationController> navigation;
};

} // namespace

TEST_F(EventMeetingJoinRowTest, JoinAndDialInOpenTheirCheckedUrlsAndRunningLateComposesTheMail) {
    uitest::RecordingUrlOpener opener({u"kvl-p2n-2"_s, u"tel"_s});
    const auto item = addMeeting(u"Weekly sync"_s, u"Join https://meet.meetings.test/join/123456789\n"
                                                   "United States: +1 571 317 3122\n"
                                                   "United Kingdom: +44 20 3713 5011\n"
                                                   "Access Code: 123-456-789\n"_s);
    auto screen = showDetails(item);
    // Row 1, the second of the screen, must be the meeting row before rowOf() can find it.
    ASSERT_EQ(screen->rows()[1], EventDetailsRows::Row::FastJoin);
    EventMeetingJoinRow& row = rowOf(*screen);
    // Both buttons wait for the parser's result, and the case goes on to tap both.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return row.joinMeetingButton()->isEnabled() && row.dialInButton()->isEnabled(); }, 20.0));
    EXPECT_TRUE(row.runningLateButton()->isEnabled());
    EXPECT_EQ(row.join()->meetingConferenceCode(), u"123456789"_s);

    tapButton(*row.joinMeetingButton());
    // 123456789 from the end of the web link is passed on as the MeetingID of the app's link.
    ASSERT_EQ(opener.opened, QStringList{u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s});

    // Two numbers: the sheet, grouped by country; the chosen one is dialled with the access code.
    tapButton(*row.dialInButton());
    CustomActionSheet* sheet = nullptr;
    // Waits until the sheet is fully opaque, so that the screenshot and the row tap do not meet it
    // halfway.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = visibleSheet(*window)) != nullptr && sheet->alpha() == 1.0; }));
    saveScreenshot(u"event_meeting_join_dial_in_sheet"_s);
    const auto first = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(0, 0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(tapSheetRow(*window, first->title));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_TRUE(opener.opened[1].startsWith(u"tel://+"_s)) << opener.opened[1].toStdString();
    // The invitation writes the code as 123-456-789; the dialled URL must carry its digits without
    // the dashes.
    EXPECT_TRUE(opener.opened[1].contains(u"123456789"_s)) << opener.opened[1].toStdString();

    tapButton(*row.runningLateButton());
    ASSERT_EQ(recorder.composed.size(), 1u);
    // The first half of the recorded pair is the mail. Only the start of the subject is checked,
    // as the rest depends on the meeting.
    EXPECT_TRUE(recorder.composed[0].first->subject().startsWith(u"Running late:"_s))
        << recorder.composed[0].first->subject().toStdString();
}

TEST_F(EventMeetingJoinRowTest, OneNumberDialsAtOnceAndNoLinkLeavesJoinDisabled) {
    uitest::RecordingUrlOpener opener({u"tel"_s});
    auto screen = showDetails(addMeeting(u"Call only"_s, u"Dial +44 20 7946 0000 and wait.\n"_s));
    EventMeetingJoinRow& row = rowOf(*screen);
    // Proves that the parse has ended, which gives the check of the disabled Join its meaning.
    ASSERT_TRUE(testsupport::waitUntil([&] { return row.dialInButton()->isEnabled(); }, 20.0));
    EXPECT_FALSE(row.joinMeetingButton()->isEnabled());
    tapButton(*row.dialInButton());
    // Spaces are removed and nothing is appended, since this text has no access code.
    EXPECT_EQ(opener.opened, QStringList{u"tel://+442079460000"_s});
    EXPECT_EQ(visibleSheet(*window), nullptr);
    // A tap on the disabled Join does nothing.
    tapButton(*row.joinMeetingButton());
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(EventMeetingJoinRowTest, TheRowInEveryLook) {
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        // Chosen before the screen is built, so the row is made in that look.
        useLook(wanted);
        auto screen = showDetails(addMeeting(u"Looks "_s + wanted.name(),
                                             u"Join https://meet.meetings.test/join/123456789\n"
                                             "Dial +44 20 7946 0000\n"_s));
        // Fetched anew in each round, because showDetails() has replaced the screen that owned the
        // previous row.
        EventMeetingJoinRow& row = rowOf(*screen);
        // The screenshot is to show the row with its result, not the state before the parse.
        ASSERT_TRUE(testsupport::waitUntil([&] { return row.joinMeetingButton()->isEnabled(); }, 20.0));
        saveScreenshot(u"event_meeting_join_row_"_s + wanted.name());
    }
}
