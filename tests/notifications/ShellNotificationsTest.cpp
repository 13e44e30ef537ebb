// The application delegate's side: the permission request registers the categories, whose actions
// then travel with the notifications; the stored time-zone name that the reminders compare with.
#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "app/shell/AppDelegate+RegisterForNotifications.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/erroralerts/DesktopAuthFailedNotificationPresenter.h"

#include <QtCore/QScopeGuard>

namespace shell_notifications_test {

using namespace Qt::StringLiterals;

namespace {

// Adds no state or set-up to the store fixture; it only gives these cases a suite name of their
// own.
class ShellNotificationsTest : public notificationtest::NotificationStoreTest {};

} // namespace

TEST_F(ShellNotificationsTest, ConsentRegistersTheCategoriesWhoseActionsTheNotificationsCarry) {
    AppDelegateRegisterForNotifications::requestUserConsentForNotifications();
    QStringList identifiers;
    for (const auto& category : notify::UserNotificationCenter::current().notificationCategories())
        identifiers << category.identifier;
    // The lists are compared as a whole, so the order of registration counts as well as the
    // identifiers.
    EXPECT_EQ(identifiers,
              (QStringList{u"mailNotificationCategory"_s, u"mailMeetingNotificationCategory"_s,
                           u"appointmentNotificationCategory"_s, u"meetingNotificationCategory"_s}));
    // The answer to the request comes later and is seen here only by its log line, so the test
    // waits for it before storing any mail.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !testsupport::loggedLinesContaining(u"display notifications was granted"_s).empty(); }));

    // The result is dropped on purpose: the call is there to have the manager in place before the
    // save below.
    MailNotificationManager::sharedInstance();
    const auto worker = ManagedObjectContextUtils::createContext();
    makeMessage({u"With actions"_s, u"Bob"_s, u"bob@example.test"_s, u"p"_s}, nullptr, worker);
    // Differs from the first message above all in its last field, the message class, which marks a
    // meeting request.
    makeMessage({u"Invitation"_s, u"Bob"_s, u"bob@example.test"_s, u"p"_s, 30, false, 0,
                 u"IPM.Schedule.Meeting.Request"_s},
                nullptr, worker);
    // One save stores both messages, so one batch has to yield two notifications, each with the
    // actions of its own kind.
    ASSERT_TRUE(worker->save());
    const auto calls = bus->waitForNotifyCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    // The list is flat, identifier then label: "default" with an empty label comes first, then one
    // pair for each button, so two buttons make six entries.
    EXPECT_EQ(calls[0].actions, (QStringList{u"default"_s, QString(), u"mailNotificationActionDelete"_s,
                                             u"Delete"_s, u"mailNotificationActionReply"_s, u"Reply"_s}));
    EXPECT_EQ(calls[1].actions,
              (QStringList{u"default"_s, QString(), u"meetingNotificationActionDecline"_s, u"Decline"_s,
                           u"meetingNotificationActionAccept"_s, u"Accept"_s}));
    // An invitation's title is the sender's name, two spaces and a calendar sign.
    EXPECT_EQ(calls[1].summary, u"Bob  \U0001F4C5"_s);
}

TEST_F(ShellNotificationsTest, TheStoredTimeZoneNameEndsTheRemindersTimeZoneCheck) {
    // The check compares the stored name with the local zone, so it is true here only on a machine
    // that is not itself set to Antarctica/Troll.
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        u"Antarctica/Troll"_s, CalendarNotificationScheduler::kLastTimeZoneKey);
    EXPECT_TRUE(CalendarNotificationScheduler::hasTimeZoneChangedAfterLastApplicationLaunch());
    // Overwrites the stored name with the local zone's, after which the same check must turn
    // false.
    AppDelegateTimeZone::updateLatestTimeZoneNameInUserDefaults();
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().stringForKey(
                  CalendarNotificationScheduler::kLastTimeZoneKey),
              fnd::TimeZone::localTimeZone().name());
    EXPECT_FALSE(CalendarNotificationScheduler::hasTimeZoneChangedAfterLastApplicationLaunch());
}

// The password notice the start-up chain installs: shown on the desktop with the account's text and
// id, replaced per account, closed when the user gives up.
TEST_F(ShellNotificationsTest, PasswordNoticesGoToTheDesktopAndAreWithdrawn) {
    AuthFailedNotificationHandler::setPresenter(std::make_shared<DesktopAuthFailedNotificationPresenter>());
    // The presenter and the handler are shared by the whole process. The guard also runs when an
    // ASSERT leaves the test early, so later cases do not inherit the desktop presenter.
    const auto restore = qScopeGuard([] {
        AuthFailedNotificationHandler::setPresenter(nullptr);
        AuthFailedNotificationHandler::sharedInstance().reset();
    });
    auto& handler = AuthFailedNotificationHandler::sharedInstance();
    handler.presentAuthFailedNotificationForAccountId(u"account-1"_s, u"alice@example.test"_s);
    auto calls = bus->waitForNotifyCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].body.contains(u"alice@example.test"_s)) << calls[0].body.toStdString();
    ASSERT_EQ(notify::UserNotificationCenter::current().deliveredNotifications().size(), 1u);
    // The two arguments end up in different places: the address in the visible body, the account
    // id in `userInfo`, under a key held as a UTF-16 constant.
    EXPECT_EQ(notify::UserNotificationCenter::current()
                  .deliveredNotifications()[0]
                  .request.content.userInfo.value(QString::fromUtf16(kAuthFailedNotificationAccountIdKey))
                  .toString(),
              u"account-1"_s);

    // Withdrawal needs only the account id. The close call reaches the bus with a delay, so it is
    // waited for before the delivered list is read.
    handler.cancelAuthFailedNotificationForAccountId(u"account-1"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus->closeCalls().size() == 1; }));
    EXPECT_TRUE(notify::UserNotificationCenter::current().deliveredNotifications().empty());
}

} // namespace shell_notifications_test
