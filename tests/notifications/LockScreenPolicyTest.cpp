// The management lock-screen policy ("LockScreenNotifications" through the fake management library,
// read afresh at every step): what reminders due within seconds and new mail say under each value,
// and what "block" leaves out. Each case runs in a process of its own (the library stays loaded).
#include "ManagementTestSupport.h"
#include "NotificationTestSupport.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "notifications/vocabulary/NotificationDispatcher.h"

namespace lock_screen_policy_test {

using namespace Qt::StringLiterals;
using notificationtest::MessageSpec;

namespace {

// Checks how much of a reminder or a new mail reaches the daemon under each value of the
// lock-screen policy. A test sets a value through the fake management library, schedules an event
// or saves a message, and compares the calls that arrive on the bus. The policy can change in the
// middle of a test, while requests, delivered notifications and unread messages from earlier steps
// remain. Later expectations count on these leftovers, so the order of the steps matters.
class LockScreenPolicy : public notificationtest::NotificationStoreTest {
protected:
    // The library is installed before the base set-up and removed after the base tear-down, so it
    // is there for as long as the base fixture is in use.
    void SetUp() override {
        management_.install();
        NotificationStoreTest::SetUp();
    }
    void TearDown() override {
        NotificationStoreTest::TearDown();
        management_.uninstall();
    }
    // Replaces the whole management data with this one policy; nothing set before is merged in.
    void setPolicy(const QString& value) {
        management_.setData(QJsonObject{{u"policies"_s, QJsonObject{{u"LockScreenNotifications"_s, value}}}});
    }
    mgmttest::ManagementBundle management_;
};

} // namespace

TEST_F(LockScreenPolicy, RemindersDueInSecondsSayWhatThePolicyAllows) {
    auto& scheduler = CalendarNotificationScheduler::sharedInstance();
    struct Case {
        QString policy;
        // The lines of the text; "<start>" stands for the formatted start.
        QStringList lines;
    };
    // The subject shows under "allow" alone. The other two values put the general "Calendar Event"
    // in its place, and "countonly" still tells the start while "nameortitle" does not.
    const std::vector<Case> cases = {
        {u"allow"_s, {u"\U0001F4C5 Plans 50%"_s, u"<start>"_s, u"Room 7"_s}},
        {u"nameortitle"_s, {u"\U0001F4C5 Calendar Event"_s}},
        {u"countonly"_s, {u"\U0001F4C5 <start>"_s, u"Calendar Event"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy.toStdString());
        setPolicy(c.policy);
        // Without this the wait below would be met by the call of the row before.
        bus->clearCalls();
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"cal-"_s + c.policy);
        item->setSubject(u"Plans 50%"_s);
        // 61 s to the start less a one-minute reminder leaves about one second until it is due.
        item->setStart(fnd::Date::now().addingTimeInterval(61));
        item->setReminderMinutesBeforeStart(u"1"_s);
        item->setExchangeAccount(account);
        auto place = MeetingLocation::insertInManagedObjectContext(context);
        place->setDisplayName(u"Room 7"_s);
        item->setMeetingLocation(place);
        ASSERT_TRUE(context->save());
        scheduler.scheduleNotificationsForNonOccurrenceCalendarItem(item, false);
        scheduler.waitUntilIdle();
        const auto calls = bus->waitForNotifyCalls(1, 15);
        ASSERT_EQ(calls.size(), 1u);
        const QStringList lines = calls[0].body.split(u'\n');
        // The loop below indexes the expected lines by the received count, so a mismatch has to
        // end the test here.
        ASSERT_EQ(lines.size(), c.lines.size()) << calls[0].body.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // "<start>" has 7 characters, so size() - 7 is the length of the fixed text around it,
            // and the line must be longer than that. For the calendar sign, a space and "<start>"
            // this is 10 - 7 = 3, as the sign takes two UTF-16 units.
            if (c.lines[i].contains(u"<start>"_s))
                EXPECT_GT(lines[i].size(), c.lines[i].size() - 7) << lines[i].toStdString();
            else
                EXPECT_EQ(lines[i], c.lines[i]);
        }
    }

    // "block": scheduling cancels every calendar reminder and schedules none; others stay.
    setPolicy(u"countonly"_s);
    auto later = CalendarItem::insertInManagedObjectContext(context);
    later->setItemId(u"cal-later"_s);
    later->setSubject(u"Later"_s);
    later->setStart(fnd::Date::now().addingTimeInterval(7200));
    later->setReminderMinutesBeforeStart(u"15"_s);
    later->setExchangeAccount(account);
    ASSERT_TRUE(context->save());
    scheduler.scheduleNotificationsForNonOccurrenceCalendarItem(later, false);
    scheduler.waitUntilIdle();
    // Carries no calendar data in its userInfo, which is how it stands for a notification of some
    // other kind.
    notify::NotificationRequest other;
    other.identifier = u"other"_s;
    other.fireDate = fnd::Date::now().addingTimeInterval(7200);
    notify::UserNotificationCenter::current().addNotificationRequest(other);
    testsupport::drainMainQueue();
    // The reminder for "Later" and the foreign request. Both are two hours or nearly so away, so
    // neither fires before the policy changes.
    ASSERT_EQ(notify::UserNotificationCenter::current().pendingNotificationRequests().size(), 2u);
    setPolicy(u"block"_s);
    scheduler.scheduleNotificationsForNonOccurrenceCalendarItem(later, true);
    scheduler.waitUntilIdle();
    const auto pending = notify::UserNotificationCenter::current().pendingNotificationRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].identifier, u"other"_s);
    // The full rebuild, even forced, must not bring back what "block" has cancelled, nor touch the
    // foreign request.
    scheduler.scheduleAllCalendarNotificationsForAccount(account, true);
    scheduler.waitUntilIdle();
    EXPECT_EQ(notify::UserNotificationCenter::current().pendingNotificationRequests().size(), 1u);
}

TEST_F(LockScreenPolicy, NewMailSaysWhatThePolicyAllows) {
    MailNotificationManager::sharedInstance();
    // Saves through a worker context, as a sync does. The callers pass 300, 200 and then 100
    // seconds, so each message is newer than the one before and is not passed over as old mail.
    auto deliver = [&](const QString& subject, double secondsAgo) {
        const auto worker = ManagedObjectContextUtils::createContext();
        makeMessage({subject, u"Bob"_s, u"bob@example.test"_s, u"preview of "_s + subject, secondsAgo},
                    nullptr, worker);
        ASSERT_TRUE(worker->save());
        testsupport::drainMainQueue();
    };
    // "nameortitle": the sender and "New Message" only.
    setPolicy(u"nameortitle"_s);
    deliver(u"Secret plans"_s, 300);
    auto calls = bus->waitForNotifyCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, u"Bob"_s);
    EXPECT_EQ(calls[0].body, u"New Message"_s);
    // A managed application opens for delete.
    EXPECT_EQ(calls[0].actions.size(), 2);

    // "block": nothing at all.
    setPolicy(u"block"_s);
    bus->clearCalls();
    deliver(u"Blocked"_s, 200);
    NotificationDispatcher::postLastSyncWindowArrivedForFolders({u"inbox-id"_s}, accountId);
    // Gives a notification sent by mistake the time to arrive before the bus is found empty.
    fnd::MainLoop::runFor(0.3);
    EXPECT_TRUE(bus->notifyCalls().empty());

    // "countonly": no notification per message; the inbox's window replaces this manager's
    // notifications by one summary, and the badge follows the inbox.
    setPolicy(u"countonly"_s);
    deliver(u"Counted"_s, 100);
    fnd::MainLoop::runFor(0.3);
    EXPECT_TRUE(bus->notifyCalls().empty());
    NotificationDispatcher::postLastSyncWindowArrivedForFolders({u"inbox-id"_s}, accountId);
    calls = bus->waitForNotifyCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // "Secret plans", "Blocked" and "Counted" are all unread in the inbox. The summary counts
    // unread mail, not earlier notifications, so the message that "block" kept quiet is included.
    EXPECT_EQ(calls[0].body, u"3 New Messages"_s);
    EXPECT_EQ(calls[0].summary, calls[0].appName);
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bus->closeCalls().empty(); }));
    EXPECT_EQ(bus->closeCalls().size(), 1u); // the "nameortitle" notification of before
    // Another window: the summary replaces the summary.
    bus->clearCalls();
    NotificationDispatcher::postSyncWindowArrivedForFolders({u"inbox-id"_s}, accountId);
    ASSERT_EQ(bus->waitForNotifyCalls(1).size(), 1u);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus->closeCalls().size() == 1; }));
    // The first summary is closed and taken off the list, so summaries do not pile up with each
    // window.
    EXPECT_EQ(notify::UserNotificationCenter::current().deliveredNotifications().size(), 1u);
}

} // namespace lock_screen_policy_test
