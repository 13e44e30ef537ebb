// Calendar reminders: scheduled from the sync's hook and by the full rebuild, fired by the
// notification centre's timers within seconds and seen on python3-dbusmock's notification daemon;
// dropped and cancelled as meetings change.
#include "NotificationTestSupport.h"
#include "ScreenHarness.h"
#include "UiTestSupport.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "calendar/AttendeeItem.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QtCore/QDir>

namespace calendar_reminder_test {

using namespace Qt::StringLiterals;

namespace {

// Follows calendar reminders from a stored event to the text the notification daemon is sent.
// Events are saved in the fixture's context and handed to the scheduler, directly or through
// ControllerServices. The result is then looked for among the centre's pending requests, its
// delivered notifications or the calls on the bus. Scheduler and centre are shared objects, so
// what one step leaves pending is still there for the next. Scheduling may go on after the call
// returns, which is why waitUntilIdle, or a wait for the result, stands between a scheduling call
// and the look at what it did.
class CalendarReminderTest : public notificationtest::NotificationStoreTest {
protected:
    void SetUp() override {
        NotificationStoreTest::SetUp();
        scheduler = &CalendarNotificationScheduler::sharedInstance();
        // A request names its category by identifier alone. Both categories are registered before
        // any test schedules, so that the identifier stands for something when a reminder fires.
        notify::UserNotificationCenter::current().setNotificationCategories(
            {CalendarNotificationScheduler::meetingNotificationCategory(),
             CalendarNotificationScheduler::appointmentNotificationCategory()});
    }
    // A single event of the account starting in `startsIn` seconds with the reminder text given.
    std::shared_ptr<CalendarItem> makeEvent(const QString& subject, double startsIn, const QString& reminder,
                                            const QString& itemId = {}) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        // The default id is built from the subject, and the expectations lean on that: the event
        // "second" is looked for and deleted as "cal-second".
        item->setItemId(itemId.isEmpty() ? u"cal-"_s + subject : itemId);
        item->setSubject(subject);
        item->setStart(fnd::Date::now().addingTimeInterval(startsIn));
        item->setEnd(fnd::Date::now().addingTimeInterval(startsIn + 1800));
        item->setReminderMinutesBeforeStart(reminder);
        item->setExchangeAccount(account);
        item->setFolder(calendar);
        auto place = MeetingLocation::insertInManagedObjectContext(context);
        // Stored with an HTML entity, so that the first test can follow the decoding and the
        // escaping. Escaping alone would send "&amp;amp;" to the daemon, decoding alone a bare
        // "&".
        place->setDisplayName(u"Room &amp; Hall"_s);
        item->setMeetingLocation(place);
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used
        // in a function that returns one. The save comes before the return, so callers can
        // schedule the event straight away.
        EXPECT_TRUE(context->save());
        return item;
    }
    // Waits for the scheduler first, or requests still being made would be missed. The ids are
    // sorted, so expected lists have to be written in alphabetical order: "cal-in six days" before
    // "cal-tomorrow". A request without an ItemId adds an empty string, so foreign requests show
    // up too.
    QStringList pendingItemIds() {
        scheduler->waitUntilIdle();
        QStringList ids;
        for (const auto& request : notify::UserNotificationCenter::current().pendingNotificationRequests())
            ids << request.content.userInfo.value(u"ItemId"_s).toString();
        ids.sort();
        return ids;
    }
    CalendarNotificationScheduler* scheduler = nullptr;
};

} // namespace

TEST_F(CalendarReminderTest, ASyncedMeetingRemindsWithinSecondsWithItsTextShownAsItIs) {
    // Starts in 62 s with a one-minute reminder: due in about 2 s.
    const auto item = makeEvent(u"Budget 100% done"_s, 62, u"1"_s);
    ControllerServices::shared()->scheduleNotificationsForNonOccurrenceCalendarItem(item, false);
    // Has to be checked before the reminder fires, about two seconds after scheduling. It also
    // stops the test unless there is exactly one request, which the use of pending[0] below relies
    // on.
    ASSERT_EQ(pendingItemIds(), QStringList{u"cal-Budget 100% done"_s});
    const auto pending = notify::UserNotificationCenter::current().pendingNotificationRequests();
    EXPECT_EQ(pending[0].content.userInfo.value(u"CalenderID"_s).toString(),
              item->objectID().uriRepresentation());
    EXPECT_EQ(pending[0].content.categoryIdentifier, u"appointmentNotificationCategory"_s);
    const auto calls = bus->waitForNotifyCalls(1, 15);
    ASSERT_EQ(calls.size(), 1u);
    // The body has one line each for the subject, the start and the place. The start depends on
    // the clock and the locale, so it is only checked for not being empty.
    const QStringList lines = calls[0].body.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    // The percent sign in the subject has to come through unchanged; text used as a format string
    // could lose it.
    EXPECT_EQ(lines[0], u"\U0001F4C5 Budget 100% done"_s);
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_EQ(lines[2], u"Room &amp; Hall"_s); // decoded, then escaped for the service's markup
    EXPECT_EQ(calls[0].actions,
              (QStringList{u"default"_s, QString(), u"calendarlNotificationActionReply"_s, u"Reply"_s}));
    EXPECT_EQ(calls[0].hints[u"sound-name"_s].toString(), u"message-new-instant"_s);
    // A reminder that has fired is no longer pending.
    EXPECT_TRUE(notify::UserNotificationCenter::current().pendingNotificationRequests().empty());
}

// Every row plants an older request for the same ItemId, schedules the event and then asks two
// questions: is there a reminder named by the event's own URI, and is the older one still there?
TEST_F(CalendarReminderTest, RemindersAreDroppedAndCancelledAsMeetingsChange) {
    struct Case {
        QString subject;
        // Seconds from now; a negative value is a meeting that has already begun.
        double startsIn;
        // Minutes as text, the way the item stores them. "-1" and a null string both end in no
        // reminder.
        QString reminder;
        bool reschedule;
        bool cancelled;
        bool kept;
    };
    // In the first two rows the meeting starts in 600 s and the reminder is 15 minutes, or 900 s,
    // ahead of it, so its moment passed 300 s ago. They differ only in the reschedule flag, and
    // that alone decides between showing the reminder at once and dropping it.
    const std::vector<Case> cases = {
        // Added by a sync: kept although its moment has passed, since the meeting has not begun.
        {u"soon-added"_s, 600, u"15"_s, false, false, true},
        // The same when changed: dropped.
        {u"soon-changed"_s, 600, u"15"_s, true, false, false},
        {u"none"_s, 7200, u"-1"_s, false, false, false},
        {u"missing"_s, 7200, QString(), false, false, false},
        {u"cancelled"_s, 7200, u"15"_s, true, true, false},
        {u"later"_s, 7200, u"15"_s, false, false, true},
        {u"begun"_s, -60, u"15"_s, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        // Clears what the row before left pending. Delivered notifications stay, which does no
        // harm, since newReminder compares with the URI of this row's own event.
        notify::UserNotificationCenter::current().removeAllPendingNotificationRequests();
        // An older reminder of the same item is there already.
        notify::NotificationRequest old;
        // Identifier and CalenderID both differ from those of the event made below; the ItemId is
        // what the two have in common. The fire date, 3000 s ahead, keeps the old request from
        // firing during the test.
        old.identifier = u"old-"_s + c.subject;
        old.fireDate = fnd::Date::now().addingTimeInterval(3000);
        old.content.userInfo = QVariantMap{{u"CalenderID"_s, QVariant(u"x-vesquor-store://old"_s)},
                                           {u"ItemId"_s, QVariant(u"cal-"_s + c.subject)}};
        notify::UserNotificationCenter::current().addNotificationRequest(old);
        testsupport::drainMainQueue();
        const auto item = makeEvent(c.subject, c.startsIn, c.reminder);
        if (c.cancelled) {
            item->setMeetingStatus(5);
            // makeEvent has already saved the event, so the changed status needs a save of its own
            // before scheduling.
            ASSERT_TRUE(context->save());
        }
        scheduler->scheduleNotificationsForNonOccurrenceCalendarItem(item, c.reschedule);
        scheduler->waitUntilIdle();
        auto& center = notify::UserNotificationCenter::current();
        const QString uri = item->objectID().uriRepresentation();
        // The new reminder waits, or was shown at once when its moment had passed already.
        auto newReminder = [&] {
            bool found = false;
            for (const auto& request : center.pendingNotificationRequests())
                found = found || request.identifier == uri;
            for (const auto& delivered : center.deliveredNotifications())
                found = found || delivered.request.identifier == uri;
            return found;
        };
        if (c.kept)
            EXPECT_TRUE(testsupport::waitUntil(newReminder, 5));
        else {
            // Nothing can be waited for when no reminder is expected. The main loop runs briefly
            // instead, so that one made by mistake has time to appear.
            fnd::MainLoop::runFor(0.2);
            EXPECT_FALSE(newReminder());
        }
        // The older reminder of the item goes on a change and whenever nothing is kept.
        bool oldThere = false;
        for (const auto& request : center.pendingNotificationRequests())
            oldThere = oldThere || request.identifier == old.identifier;
        // True for "soon-added" and "later" alone. "soon-changed" and "cancelled" are reschedules,
        // and the other three rows keep no reminder.
        EXPECT_EQ(oldThere, !c.reschedule && c.kept);
    }
}

TEST_F(CalendarReminderTest, FullRebuildCoversSevenDaysOnceADayAndNothingWhenSwitchedOff) {
    makeEvent(u"tomorrow"_s, 86400, u"15"_s);
    makeEvent(u"in six days"_s, 6 * 86400, u"30"_s);
    makeEvent(u"in eight days"_s, 8 * 86400, u"30"_s);
    // With the stored zone equal to the local one, a change of zone plays no part in the first two
    // rebuild calls.
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        fnd::TimeZone::localTimeZone().name(), CalendarNotificationScheduler::kLastTimeZoneKey);
    scheduler->scheduleAllCalendarNotificationsForAccount(account, false);
    // The event in eight days lies beyond the seven days covered and gets no reminder.
    EXPECT_EQ(pendingItemIds(), (QStringList{u"cal-in six days"_s, u"cal-tomorrow"_s}));
    // The rebuild has noted its time on the account; the next call, which is not forced, is held
    // back by that date.
    ASSERT_TRUE(account->lastCalendarNotificationGeneratedDate());

    // Within a day and without a time-zone change: nothing happens.
    notify::UserNotificationCenter::current().removeAllPendingNotificationRequests();
    scheduler->scheduleAllCalendarNotificationsForAccount(account, false);
    EXPECT_TRUE(pendingItemIds().isEmpty());
    // A time-zone change since the last start rebuilds, and records the zone.
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        u"Antarctica/Troll"_s, CalendarNotificationScheduler::kLastTimeZoneKey);
    // Still not forced and still within the day, so the differing zone name is the one thing left
    // that can cause this rebuild.
    scheduler->scheduleAllCalendarNotificationsForAccount(account, false);
    EXPECT_EQ(pendingItemIds().size(), 2);
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey(
                  CalendarNotificationScheduler::kLastTimeZoneKey),
              fnd::TimeZone::localTimeZone().name());

    // Reminders switched off for the account: a forced rebuild leaves none.
    account->setShowCalendarNotificationSettings(2);
    // Forcing gets past the once-a-day limit but not past the account's setting. The two reminders
    // of the rebuild before are still pending here, so an empty list shows that they were removed
    // as well.
    scheduler->scheduleAllCalendarNotificationsForAccount(account, true);
    EXPECT_TRUE(pendingItemIds().isEmpty());
}

TEST_F(CalendarReminderTest, DeletesCancelByServerIdAndByObjectOfTheLoggedOnAccountOnly) {
    const auto first = makeEvent(u"first"_s, 7200, u"15"_s);
    const auto second = makeEvent(u"second"_s, 7200, u"15"_s);
    scheduler->scheduleNotificationsForNonOccurrenceCalendarItem(first, false);
    scheduler->scheduleNotificationsForNonOccurrenceCalendarItem(second, false);
    ASSERT_EQ(pendingItemIds().size(), 2);
    // The URI is right but the account is not the one logged on, so both reminders have to stay.
    // The next call differs in the account id alone and removes the first.
    ControllerServices::shared()->deleteNotificationForMeetingWithObjectId(
        first->objectID().uriRepresentation(), u"someone-else"_s);
    EXPECT_EQ(pendingItemIds().size(), 2);
    ControllerServices::shared()->deleteNotificationForMeetingWithObjectId(
        first->objectID().uriRepresentation(), accountId);
    EXPECT_EQ(pendingItemIds(), QStringList{u"cal-second"_s});
    // Deleting by server id takes no account and no object.
    ControllerServices::shared()->deleteNotificationsForItemId(u"cal-second"_s);
    EXPECT_TRUE(pendingItemIds().isEmpty());
}

TEST_F(CalendarReminderTest, ATimeZoneChangeRebuildsTheRemindersOfTheLoggedOnAccount) {
    makeEvent(u"tomorrow"_s, 86400, u"15"_s);
    // Rebuilt a moment ago: only a forced rebuild makes reminders now.
    account->setLastCalendarNotificationGeneratedDate(fnd::Date::now());
    ASSERT_TRUE(context->save());
    // No scheduler method is called here; the posted notification has to reach the instance that
    // SetUp fetched. The reminders may come after post returns, hence the wait.
    fnd::NotificationCenter::defaultCenter().post(CalendarNotificationScheduler::kApplicationTimeZoneChanged);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return notify::UserNotificationCenter::current().pendingNotificationRequests().size() == 1; },
        10));
}

TEST_F(CalendarReminderTest, TheInAppAlertShowsTheReminderAndCloses) {
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    auto screen = std::make_shared<ui::ViewController>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    screen->view()->setBackgroundColor(Qt::white);
    const auto item = makeEvent(u"Budget &quot;Q3&quot;"_s, 600, u"15"_s);
    fnd::DateFormatter formatter;
    formatter.setDateStyle(fnd::DateFormatter::Style::Short);
    formatter.setTimeStyle(fnd::DateFormatter::Style::Short);
    formatter.setTimeZone(fnd::TimeZone::localTimeZone());
    // Formatted here in the same short local style the alert uses, because the start moves with
    // the clock and its form with the locale.
    const QString start = formatter.stringFromDate(*item->start());
    struct Case {
        const char* name;
        QString subject;
        QString location;
        qint64 setting; // the account's calendar notification setting
        QString title;  // null: no alert
        QString message;
    };
    const std::vector<Case> cases{
        {"entities decoded", u"Budget &quot;Q3&quot;"_s, u"Room &amp; Hall"_s, 0, u"Budget \"Q3\""_s,
         u"Room & Hall\n"_s + start},
        {"no subject, no location", u""_s, u""_s, 0, u"Calendar Event"_s, start},
        {"notifications off for the account", u"Budget"_s, u"Room"_s, 1, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one item and change it in place without saving, so the alert has to take
        // its text from the object it is given.
        item->setSubject(c.subject);
        item->meetingLocation()->setDisplayName(c.location);
        account->setShowCalendarNotificationSettings(c.setting);
        CalendarNotificationScheduler::showNotificationAlertForCalendarItem(item);
        window->layoutIfNeeded();
        const auto alerts = ui::AlertView::visibleAlertViews();
        if (c.title.isNull()) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts.front()->title(), c.title);
        // Place and start are joined by a line break. Without a place the message is the start
        // alone, with no empty line before it.
        EXPECT_EQ(alerts.front()->message(), c.message);
        if (c.location.contains(u'&'))
            uitest::saveScreenshot(*window, u"calendar-reminder-in-app-alert"_s);
        // A real tap on its one button closes it.
        auto* ok = window->findChild<ui::Button*>(u"AlertAction:OK"_s);
        ASSERT_TRUE(ok);
        uitest::tap(*ok);
        // Closing may take a moment. The next row counts the visible alerts, so this one has to be
        // gone first.
        EXPECT_TRUE(testsupport::waitUntil([] { return ui::AlertView::visibleAlertViews().empty(); }));
    }
    screen->dismissViewControllerAnimated(false);
}

} // namespace calendar_reminder_test
