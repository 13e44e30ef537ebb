// A cancelled meeting as a server sends it, on the calendar screen. The real server cannot play one:
// it sends the STATUS:CANCELLED events it organises as MeetingStatus 1 and refuses a PUT organised by
// someone else. So the scripted ActiveSync stand-in (not the real server) plays the Sync that brings a
// received meeting its organiser cancelled, beside one still on, and the day view shows each as it is.
#include "CalendarTestServices.h"
#include "CalendarUiTestSupport.h"
#include "ControllerTestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "calendar/CalendarItem.h"
#include "store/StoreStack.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtGui/QFontMetricsF>

namespace calendar_stand_in_test {

using namespace calendar_ui_test_support;
using namespace Qt::StringLiterals;

namespace {

// The same id names the stored folder, the collection in the scripted reply and the folder the
// sync is asked for, so all three have to agree.
const QString kCalendarId = u"cal-1"_s;

// The quoted T and Z are plain letters in the pattern, so the conversion to UTC has to come first.
// 10:00 in a zone two hours ahead of UTC ends in T080000Z; without the conversion the Z would
// label a local time.
QString compactUtc(fnd::Date date) {
    return date.toQDateTime().toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

// A meeting bob organised, today from `hour` for an hour, with its meeting status.
QString meeting(const QString& serverId, const QString& subject, int hour, int status) {
    // The server id fills %1 twice, so each meeting also gets its own UID. The texts go into the
    // XML unescaped: a subject holding < or & would break the reply.
    return u"<Add><ServerId>%1</ServerId><ApplicationData><cal:Subject>%2</cal:Subject>"
           u"<cal:StartTime>%3</cal:StartTime><cal:EndTime>%4</cal:EndTime><cal:UID>uid-%1</cal:UID>"
           u"<cal:Location>Room 4</cal:Location><cal:Organizer_Name>Bob</cal:Organizer_Name>"
           u"<cal:Organizer_Email>bob@example.test</cal:Organizer_Email>"
           u"<cal:MeetingStatus>%5</cal:MeetingStatus></ApplicationData></Add>"_s.arg(
               serverId, subject, compactUtc(localTime(0, hour)), compactUtc(localTime(0, hour + 1)),
               QString::number(status));
}

class CalendarStandIn : public controllertestsupport::ControllerTest {
protected:
    // Drops the screen from the outside in, then delivers the events still posted, all before the
    // base class tears down what the screen was built on.
    void TearDown() override {
        navigation.reset();
        calendar.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        controllertestsupport::ControllerTest::TearDown();
    }
    // Finds the first tile presented in the day's timed grids with this subject. It returns null
    // while there is none, which the test's wait relies on. The pointer is not owned, and calendar
    // must be set before the call.
    CalendarDayTileView* tile(const QString& subject) {
        auto collection = calendar->dayViewController()->tileCollectionViewController()->tileCollectionView();
        for (const auto& grid : collection->nonAllDayEventsGridViews())
            for (const auto& shown : grid->presentedTiles())
                if (shown->calendarItem()->subject() == subject)
                    return shown.get();
        return nullptr;
    }

    CalendarScreenFactories factories;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CalendarViewController> calendar;
    std::shared_ptr<AppNavigationController> navigation;
};

} // namespace

TEST_F(CalendarStandIn, AMeetingItsOrganiserCancelledShowsCancelledAfterTheSync) {
    // A fatal failure inside a helper only returns from that helper; the wrapper ends the test
    // too, so nothing below runs without an account.
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    {
        const auto context = stack()->managedObjectContext();
        const auto folder = Folder::createFolderWithDisplayName(u"Calendar"_s, kCalendarId, u"0"_s,
                                                                FolderTypeCalendar, u"1"_s, account(context));
        folder->setFolderExistsOnServerValue(true);
        // In ActiveSync a folder with key 0 first needs an initial Sync, which brings no items.
        // With 1 stored, the single scripted reply can carry both meetings along with the next
        // key, 2.
        folder->setFolderSyncKey(u"1"_s);
        ASSERT_TRUE(context->save().ok());
    }
    // 7: a received meeting, cancelled; 3: a received meeting.
    easstub::enqueue(controllertestsupport::wbxmlTemplateReply(
        u"Sync"_s, u"activesync_controller/sync-collection-body.xml"_s,
        {{u"KEY"_s, u"2"_s},
         {u"ID"_s, kCalendarId},
         {u"BODY"_s, u"<Commands>"_s + meeting(u"srv-off"_s, u"Cancelled review"_s, 10, 7) +
                         meeting(u"srv-on"_s, u"Design review"_s, 13, 3) + u"</Commands>"_s}}));
    fnd::Error error;
    ASSERT_TRUE(ASController::sharedInstance().syncFolderContentForAccountId(accountId, {kCalendarId},
                                                                             nullptr, &error))
        << error.description().toStdString();

    // These two settings live outside the fixture, and are in place before the calendar controller
    // is made.
    TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
    window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    window->makeKeyAndVisible();
    // A recording screen takes the place of the event details. The callback is passed by value so
    // that it can be moved on into that screen.
    factories.eventDetails = [](const CalendarItemPtr& item, EventDetailsScreen::DeletedCallback deleted) {
        auto made = std::make_shared<RecordingDetails>();
        made->reloadWithCalendarItem(item, std::move(deleted), false);
        return made;
    };
    // Made only after the sync has succeeded, so both meetings come from the scripted reply and
    // not from a later request by the screen.
    calendar = std::make_shared<CalendarViewController>(CalendarContextDay, accountId,
                                                        calendar_test_services::calendarServices(factories));
    navigation = std::make_shared<AppNavigationController>(calendar);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    // The tiles may come after the first layout, so the test waits for both. The assertion also
    // guards the lines below, which use the two pointers without a null check.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return tile(u"Cancelled review"_s) && tile(u"Design review"_s); }));

    CalendarDayTileView* off = tile(u"Cancelled review"_s);
    CalendarDayTileView* on = tile(u"Design review"_s);
    EXPECT_EQ(off->contentView()->backgroundColor(), ColorUtils::dayEventEntryBackgroundColorCancellled());
    EXPECT_TRUE(off->subjectLabel()->attributedText().attributesAtIndex(0).strikethrough);
    // The struck-through subject has the room its font needs (it was measured in another font and cut
    // after its first word).
    const ui::AttributedString struck = off->subjectLabel()->attributedText();
    // The next check reads through this font, so a missing one has to end the test here.
    ASSERT_TRUE(struck.attributesAtIndex(0).font);
    // The width is measured with the font carried by the text itself, less 1 point for rounding: a
    // text 110.4 points wide passes in a label of 109.4.
    EXPECT_GE(off->subjectLabel()->frame().width(),
              QFontMetricsF(struck.attributesAtIndex(0).font->qfont()).horizontalAdvance(struck.string()) -
                  1);
    // The meeting still on is the counter-check: a view that greyed or struck through every tile
    // would pass the checks above and fail here.
    EXPECT_NE(on->contentView()->backgroundColor(), ColorUtils::dayEventEntryBackgroundColorCancellled());
    EXPECT_FALSE(on->subjectLabel()->attributedText().attributesAtIndex(0).strikethrough);
    auto collection = calendar->dayViewController()->tileCollectionViewController()->tileCollectionView();
    // Scrolls nine hours down, which at 1 point a minute would be 540 points. This only changes
    // what the screenshot shows; the checks are already done, and the layout that follows applies
    // the new offset before the picture is taken.
    collection->nonAllDayEventsContainerScrollView()->setContentOffset(
        QPointF(0, 9 * 60 * collection->heightRepresentingAMinute()));
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"calendar-day-stand-in-cancelled"_s);
}

} // namespace calendar_stand_in_test
