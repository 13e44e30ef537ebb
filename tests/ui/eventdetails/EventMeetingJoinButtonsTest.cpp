// The event details screen's Join Meeting and Dial In offscreen over a real store: an invitation's
// join link and dial-in numbers found by the parser operation, the buttons tapped for real (one number
// dials at once, several come in a sheet grouped by country) and the URLs reaching a recording URL
// handler; without the meeting app the join button installs it and reads "Join Meeting" again once
// the application is active with the app there; a link nothing opens gives "Cannot Join Meeting" in
// the wording of the build; screenshots of the row in the four looks and of the sheet.
#include "ui/meetings/EventMeetingJoinButtons.h"

#include "EventDetailsTestSupport.h"
#include "ServiceFakes.h"
#include "calendar/ParlaneUrlParser.h"
#include "mail/MailModelServices.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "ui/containers/AppNavigationController.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;

namespace {

// Each case runs the real details screen over its own store: addMeeting() puts the invitation text
// into a meeting's notes, showDetails() shows the screen, and the case waits for the buttons to
// come on before it taps them. A RecordingUrlOpener made at the start of a case says which URL
// schemes count as openable and keeps the URLs it is given, so a case checks the link and not its
// effect. SetUp() changes process-wide settings that TearDown() must put back before the next
// case.
struct EventMeetingJoinButtonsTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
        // The recorder's services work in the context the case inserts its items into, so the
        // store has to exist before this line.
        recorder.context = store->context;
        CalendarModelServices::installMailModelServices();
        // The links in the invitations below are on this made-up host. The setting is static, so
        // it must be in place before a screen starts to parse.
        ParlaneUrlParser::setJoinDomain(u"meet.meetings.test"_s);
    }
    void TearDown() override {
        ParlaneUrlParser::setJoinDomain(QString());
        MailModelServices::setCalendar(nullptr);
        // Drops the fixture's hold on the last screen while window and store still exist. The
        // store goes last, after the base fixture's teardown, because the screens work with items
        // of its context.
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
    // Each call replaces the navigation stack, so a looping case gets a fresh screen. The stack
    // owns the screen, and a caller that needs no access to it may ignore the result.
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
        // Searches the whole window anew on each call, so no pointer to a rebuilt button is kept.
        // A miss is recorded as a failure even inside a waitUntil() condition: poll only for the
        // state of a button that is already on screen, not for its arrival.
        for (auto* widget : window->findChildren<QWidget*>())
            if (widget->objectName() == QString::fromUtf16(identifier))
                if (auto* found = dynamic_cast<ui::Button*>(widget))
                    return found;
        ADD_FAILURE() << QString::fromUtf16(identifier).toStdString();
        return nullptr;
    }
    // The screen hands out its meeting join as an interface. The cast reaches join() on the
    // concrete class and holds only for screens whose services built an EventMeetingJoinButtons.
    static EventMeetingJoinButtons& joinOf(EventDetailsViewController& screen) {
        auto* join = dynamic_cast<EventMeetingJoinButtons*>(screen.meetingJoin());
        EXPECT_NE(join, nullptr);
        return *join;
    }

    // Optional so that SetUp() can build it after the base fixture is up, and TearDown() can
    // destroy it at a chosen point.
    std::optional<CalendarStore> store;
    Recorder recorder;
    std::shared_ptr<AppNavigationController> navigation;
};

// Compared with each widget's objectName() in button().
const char16_t* const kJoin = u"kJoinMeetingButtonIdentifier";
const char16_t* const kDialIn = u"kCallButtonIdentifier";

} // namespace

TEST_F(EventMeetingJoinButtonsTest, JoinAndDialInOpenTheirCheckedUrls) {
    // With the meeting app's scheme openable the app counts as installed, so Join opens the app's
    // link and not the store page.
    uitest::RecordingUrlOpener opener({u"kvl-p2n-2"_s, u"tel"_s});
    const auto item = addMeeting(u"Weekly sync"_s, u"Join https://meet.meetings.test/join/123456789\n"
                                                   "United States: +1 571 317 3122\n"
                                                   "United Kingdom: +44 20 3713 5011\n"
                                                   "Access Code: 123-456-789\n"_s);
    auto screen = showDetails(item);
    // The parser operation enables the buttons when it has found something, hence the long wait.
    // Both are awaited because the case taps both.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return button(kJoin)->isEnabled() && button(kDialIn)->isEnabled(); }, 20.0));
    EXPECT_EQ(joinOf(*screen).join()->meetingConferenceCode(), u"123456789"_s);

    uitest::tap(*button(kJoin));
    // The last part of the web link, 123456789, becomes the MeetingID of the app's own link; the
    // https link itself is not opened.
    ASSERT_EQ(opener.opened, QStringList{u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s});

    // Two numbers: the sheet, grouped by country; the chosen one is dialled with the access code.
    uitest::tap(*button(kDialIn));
    CustomActionSheet* sheet = nullptr;
    // Full alpha means the sheet has finished appearing, so the screenshot and the tap meet its
    // settled state.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = visibleSheet(*window)) != nullptr && sheet->alpha() == 1.0; }));
    saveScreenshot(u"event_meeting_join_dial_in_sheet"_s);
    // The first number of the first country group. The case does not fix which country that is, so
    // the checks below ask only for an international number and the access code.
    const auto first = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(0, 0));
    ASSERT_TRUE(first);
    ASSERT_TRUE(tapSheetRow(*window, first->title));
    // One URL from Join and one from the sheet. The assertion also keeps opened[1] within range.
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_TRUE(opener.opened[1].startsWith(u"tel://+"_s)) << opener.opened[1].toStdString();
    EXPECT_TRUE(opener.opened[1].contains(u"123456789"_s)) << opener.opened[1].toStdString();
}

TEST_F(EventMeetingJoinButtonsTest, OneNumberDialsAtOnceAndNoLinkLeavesJoinDisabled) {
    uitest::RecordingUrlOpener opener({u"tel"_s});
    showDetails(addMeeting(u"Call only"_s, u"Dial +44 20 7946 0000 and wait.\n"_s));
    // Dial In coming on shows that the parse has delivered its result. Without this wait the check
    // that Join is disabled would also pass before the parse.
    ASSERT_TRUE(testsupport::waitUntil([&] { return button(kDialIn)->isEnabled(); }, 20.0));
    EXPECT_FALSE(button(kJoin)->isEnabled());
    uitest::tap(*button(kDialIn));
    // The spaces go, so "+44 20 7946 0000" becomes "+442079460000". The text has no access code,
    // and the exact comparison shows that nothing is added after the number.
    EXPECT_EQ(opener.opened, QStringList{u"tel://+442079460000"_s});
    EXPECT_EQ(visibleSheet(*window), nullptr);
    // A tap on the disabled Join does nothing.
    uitest::tap(*button(kJoin));
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(EventMeetingJoinButtonsTest, WithoutTheMeetingAppJoinInstallsItAndJoinsOnceTheAppIsThere) {
    // The meeting app's scheme is absent here, which is what makes the app count as not installed.
    uitest::RecordingUrlOpener opener({u"itms-apps"_s, u"tel"_s});
    showDetails(addMeeting(u"Install first"_s,
                           u"Join https://meet.meetings.test/join/123456789\nDial +44 20 7946 0000\n"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return button(kJoin)->isEnabled(); }, 20.0));
    EXPECT_EQ(button(kJoin)->titleForState(ui::ControlStateNormal), u"Install PLN"_s);
    saveScreenshot(u"event_meeting_join_install"_s);
    uitest::tap(*button(kJoin));
    EXPECT_EQ(opener.opened, QStringList{EventMeetingJoinButtons::meetingAppStoreUrl()});

    // Back in the application with the app installed meanwhile.
    opener.openable << u"kvl-p2n-2"_s;
    // Going through Inactive makes the next line a real change to Active, the moment at which the
    // button asks again whether the app is there.
    fnd::Device::setApplicationState(fnd::ApplicationState::Inactive);
    fnd::Device::setApplicationState(fnd::ApplicationState::Active);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return button(kJoin)->titleForState(ui::ControlStateNormal) == u"Join Meeting"_s; }, 10.0));
    uitest::tap(*button(kJoin));
    // The first URL was the store page, and the second joins the same meeting without a new parse
    // of the invitation by the case.
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[1], u"kvl-p2n-2://EPLaunch?MeetingID=123456789"_s);
}

TEST_F(EventMeetingJoinButtonsTest, CannotJoinMeetingNamesWhereTheAppComesFrom) {
    struct Case {
        const char* name;
        bool catalog;
        QString message;
    } cases[] = {
        {"App Store build", false,
         u"Please install an app from the App Store, such as Parlane, to join this meeting."_s},
        {"managed build with its catalogue", true,
         u"Teku Mail cannot find an app to join this meeting. Please try adding the appropriate app in "
         u"Teku Hub."_s},
    };
    // The app counts as installed, but nothing opens its link.
    uitest::RecordingUrlOpener opener(QStringList{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventDetailsServices services = recorder.detailsServices();
        // shared_from_this() works only once a shared_ptr owns the screen, so this factory must
        // not run from the screen's constructor.
        services.meetingJoin = [&](ui::ViewController& screen) -> std::shared_ptr<EventDetailsMeetingJoin> {
            EventMeetingJoinButtons::Options options;
            options.screen = std::static_pointer_cast<ui::ViewController>(screen.shared_from_this());
            // Overrides the check by URL scheme. The opener accepts no scheme, so without this the
            // button would offer the installation and never reach the alert.
            options.meetingAppInstalled = [] { return true; };
            options.appsFromCatalog = [&] { return c.catalog; };
            return EventMeetingJoinButtons::create(std::move(options));
        };
        auto screen = std::make_shared<EventDetailsViewController>(
            addMeeting(u"Nothing opens "_s + QString::fromLatin1(c.name),
                       u"Join https://meet.meetings.test/join/123456789\nDial +44 20 7946 0000\n"_s),
            EventDetailsScreen::DeletedCallback{}, services);
        navigation = std::make_shared<AppNavigationController>(screen);
        show(navigation);
        ASSERT_TRUE(testsupport::waitUntil([&] { return button(kJoin)->isEnabled(); }, 20.0));
        EXPECT_EQ(button(kJoin)->titleForState(ui::ControlStateNormal), u"Join Meeting"_s);
        uitest::tap(*button(kJoin));
        ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }, 10.0));
        const auto alert = ui::AlertView::visibleAlertViews().front();
        EXPECT_EQ(alert->title(), u"Cannot Join Meeting"_s);
        EXPECT_EQ(alert->message(), c.message);
        // Closed without animation so that front() in the next round finds that round's alert.
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

TEST_F(EventMeetingJoinButtonsTest, ALookupAsksFirstAndNotNowSendsNothing) {
    // No numbers in the invitation: the dial-in numbers would be asked of the meeting service.
    uitest::RecordingUrlOpener opener({u"kvl-p2n-2"_s, u"tel"_s});
    auto screen =
        showDetails(addMeeting(u"Ask first"_s, u"Join https://meet.meetings.test/join/123456789\n"_s));
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Until the question is presented, the topmost controller is no AlertController, the
            // cast gives null and the wait goes on.
            ui::ViewController* top = root->topmostViewController();
            alert = top ? std::dynamic_pointer_cast<ui::AlertController>(top->shared_from_this()) : nullptr;
            return alert != nullptr;
        },
        20.0));
    EXPECT_EQ(alert->title(), u"Look Up Meeting Details?"_s);
    EXPECT_TRUE(button(kJoin)->isEnabled()) << "the link needs no lookup";
    EXPECT_FALSE(joinOf(*screen).join()->isLookingUp());
    window->layoutIfNeeded();
    saveScreenshot(u"event_meeting_join_lookup_consent"_s);
    ui::Button* notNow = nullptr;
    // The action is found by its title, then the alert gives the button that stands for it, so the
    // answer goes through a real tap.
    for (const auto& action : alert->actions())
        if (action->title() == u"Not Now"_s)
            notNow = alert->buttonForAction(*action);
    ASSERT_NE(notNow, nullptr);
    uitest::tap(*notNow);
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->topmostViewController() != alert.get(); }));
    EXPECT_FALSE(joinOf(*screen).join()->isLookingUp());
    // The invitation has no number and the lookup was declined, so Dial In has nothing to dial.
    EXPECT_FALSE(button(kDialIn)->isEnabled());
}

TEST_F(EventMeetingJoinButtonsTest, TheRowInEveryLook) {
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        // Set before the screen is made, so that the screen is built in the look and not restyled
        // afterwards.
        useLook(wanted);
        showDetails(addMeeting(u"Looks "_s + wanted.name(),
                               u"Join https://meet.meetings.test/join/123456789\n"
                               "Dial +44 20 7946 0000\n"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return button(kJoin)->isEnabled(); }, 20.0));
        saveScreenshot(u"event_meeting_join_row_"_s + wanted.name());
    }
}
