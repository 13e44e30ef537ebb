// The event details screen's Join Meeting and Dial In offscreen over a real store: an invitation's
// join link and dial-in numbers found by the parser operation, the buttons tapped for real (one number
// dials at once, several come in a sheet grouped by country) and the URLs reaching a recording URL
// handler; screenshots of the row in the four looks and of the sheet.
#include "ui/meetings/EventMeetingJoinButtons.h"

#include "EventDetailsTestSupport.h"
#include "ServiceFakes.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/MailModelServices.h"
#include "platform/ui/Button.h"
#include "ui/containers/AppNavigationController.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;

namespace {

struct EventMeetingJoinButtonsTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
        recorder.context = store->context;
        CalendarModelServices::installMailModelServices();
        ParlaneUrlParser::setJoinDomain(u"meet.meetings.test"_s);
    }
    void TearDown() override {
        ParlaneUrlParser::setJoinDomain(QString());
        MailModelServices::setCalendar(nullptr);
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // A meeting whose notes are the invitation text.
    CalendarItemPtr addMeeting(const QString& subject, const QString& invitation) {
        const auto item = addInvitation(*store, subject);
        item->meetingNotes()->setBody(invitation);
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
    // The button of the row with the identifier.
    ui::Button* button(const char16_t* identifier) {
        window->layoutIfNeeded();
        for (auto* widget : window->findChildren<QWidget*>())
            if (widget->objectName() == QString::fromUtf16(identifier))
                if (auto* found = dynamic_cast<ui::Button*>(widget))
                    return found;
        ADD_FAILURE() << QString::fromUtf16(identifier).toStdString();
        return nullptr;
    }
    static EventMeetingJoinButtons& joinOf(EventDetailsViewController& screen) {
        auto* join = dynamic_cast<EventMeetingJoinButtons*>(screen.meetingJoin());
        EXPECT_NE(join, nullptr);
        return *join;
    }

    std::optional<CalendarStore> store;
    Recorder recorder;
    std::shared_ptr<AppNavigationController> navigation;
};

const char16_t* const kJoin = u"kJoinMeetingButtonIdentifier";
const char16_t* const kDialIn = u"kCallButtonIdentifier";

} // namespace

TEST_F(EventMeetingJoinButtonsTest, JoinAndDialInOpenTheirCheckedUrls) {
    uitest::RecordingUrlOpener opener({u"kvl-p2n-2"_s, u"tel"_s});
    const auto item = addMeeting(u"Weekly sync"_s, u"Join https://meet.meetings.test/join/123456789\n"
                                                   "United States: +1 571 317 3122\n"
                                                   "United Kingdom: +44 20 3713 5011\n"
                                                   "Access Code: 123-456-789\n"_s);
    auto screen = showDetails(item);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return button(kJoin)->isEnabled() && button(kDialIn)->isEnabled(); }, 20.0));
    EXPECT_EQ(joinOf(*screen).join()->meetingConferenceCode(), u"123456789"_s);

    uitest::tap(*button(kJoin));
    ASSERT_EQ(opener.opened, QStringList{u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s});

    // Two numbers: the sheet, grouped by country; the chosen one is dialled with the access code.
    uitest::tap(*button(kDialIn));
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = visibleSheet(*window)) != nullptr && sheet->alpha() == 1.0; }));
    saveScreenshot(u"event_meeting_join_dial_in_sheet"_s);
    const auto first = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(0, 0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(tapSheetRow(*window, first->title));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_TRUE(opener.opened[1].startsWith(u"tel://+"_s)) << opener.opened[1].toStdString();
    EXPECT_TRUE(opener.opened[1].contains(u"123456789"_s)) << opener.opened[1].toStdString();
}

TEST_F(EventMeetingJoinButtonsTest, OneNumberDialsAtOnceAndNoLinkLeavesJoinDisabled) {
    uitest::RecordingUrlOpener opener({u"tel"_s});
    showDetails(addMeeting(u"Call only"_s, u"Dial +44 20 7946 0000 and wait.\n"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return button(kDialIn)->isEnabled(); }, 20.0));
    EXPECT_FALSE(button(kJoin)->isEnabled());
    uitest::tap(*button(kDialIn));
    EXPECT_EQ(opener.opened, QStringList{u"tel://+442079460000"_s});
    EXPECT_EQ(visibleSheet(*window), nullptr);
    // A tap on the disabled Join does nothing.
    uitest::tap(*button(kJoin));
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(EventMeetingJoinButtonsTest, TheRowInEveryLook) {
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        useLook(wanted);
        showDetails(addMeeting(u"Looks "_s + wanted.name(),
                               u"Join https://meet.meetings.test/join/123456789\n"
                               "Dial +44 20 7946 0000\n"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return button(kJoin)->isEnabled(); }, 20.0));
        saveScreenshot(u"event_meeting_join_row_"_s + wanted.name());
    }
}
