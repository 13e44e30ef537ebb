// The notification centre against python3-dbusmock's notification daemon on a private session bus:
// what Notify carries, the delivered list and CloseNotification, the service's signals turned into
// responses, the schedule stored under the data root and fired by timers (also after a restart), and
// the badge on the launcher-entry signal as dbus-monitor sees it; titles, subtitles and bodies with
// bidirectional controls shown isolated.
#include "platform/notifications/UserNotificationCenter.h"

#include "BidiCases.h"
#include "NotificationBus.h"
#include "TestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>
#include <mutex>

namespace user_notification_center_test {

using namespace Qt::StringLiterals;
using notificationbus::NotificationBus;

namespace {

// Keeps what the centre hands over and calls each completion at once, so a test can look at the
// calls afterwards and steer the display through `presentOptions`.
class RecordingDelegate : public notify::UserNotificationCenterDelegate {
public:
    void willPresentNotification(const notify::DeliveredNotification& notification,
                                 std::function<void(unsigned)> completion) override {
        presented.push_back(notification.request.identifier);
        completion(presentOptions);
    }
    void didReceiveNotificationResponse(const notify::NotificationResponse& response,
                                        std::function<void()> completion) override {
        // Sticky: a single response off the main thread leaves this false for good. It also stays
        // true when no response came, so check the number of responses as well.
        onMainThread = onMainThread && fnd::DispatchQueue::isMainThread();
        responses.push_back(response);
        completion();
    }
    // Alert by default, so that recording alone does not hold a notification back; a test sets
    // None to do that.
    unsigned presentOptions = notify::PresentationOptionAlert;
    std::vector<QString> presented;
    std::vector<notify::NotificationResponse> responses;
    bool onMainThread = true;
};

// Builds a request without a fire date, which goes out at once. The identifier is repeated in
// `userInfo` under "key", so that a response can be traced back to its request.
notify::NotificationRequest request(const QString& identifier, const QString& title, const QString& body,
                                    const QString& category = {}) {
    notify::NotificationRequest made;
    made.identifier = identifier;
    made.content.title = title;
    made.content.body = body;
    made.content.categoryIdentifier = category;
    made.content.userInfo = {{u"key"_s, identifier}};
    return made;
}

// Turns the asynchronous add into a blocking one. An empty result means success, hence the
// ASSERT_FALSE around most calls; waiting for each add also fixes the order of the Notify calls.
std::optional<fnd::Error> addAndWait(notify::NotificationRequest made) {
    bool done = false;
    std::optional<fnd::Error> failure;
    notify::UserNotificationCenter::current().addNotificationRequest(std::move(made),
                                                                     [&](std::optional<fnd::Error> error) {
                                                                         // The outcome is stored before the flag, so once
                                                                         // `done` is seen `failure` is final.
                                                                         failure = error;
                                                                         done = true;
                                                                     });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, 10));
    return failure;
}

// The centre and the bus are shared by all cases, so each case begins and ends by having the
// centre start again from its stored schedule.
class UserNotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus = &NotificationBus::shared();
        // Restart first, clear second: calls already recorded from an earlier case or from the
        // restart itself must not shift the indexes the tests use.
        center().restartFromStore();
        bus->clearCalls();
    }
    void TearDown() override {
        // The schedule is emptied before the restart reads it; otherwise a request an hour ahead
        // would be armed again for the next case.
        center().removeAllPendingNotificationRequests();
        center().restartFromStore();
    }
    static notify::UserNotificationCenter& center() { return notify::UserNotificationCenter::current(); }
    NotificationBus* bus = nullptr;
};

} // namespace

TEST_F(UserNotificationCenterTest, NotifyCarriesTextsActionsAndSoundAsTheServiceOffersThem) {
    struct Case {
        QStringList capabilities; // empty: the template's own, with "body-markup" and without "inline-reply"
        QString expectedBody;
        QStringList expectedActions;
    };
    // Subtitle and body are joined by a line break. A service with "body-markup" gets `<`, `>` and
    // `&` escaped, one without gets them plain; the percent signs pass unchanged in both. The
    // action that takes text is left out where "inline-reply" is not offered, and otherwise goes
    // out under that key instead of "late", keeping its label.
    const std::vector<Case> cases = {
        {{},
         u"Re: a &lt;b&gt; &amp; 100%\nline two %%"_s,
         {u"default"_s, QString(), u"delete"_s, u"Delete"_s}},
        {{u"body"_s, u"actions"_s, u"inline-reply"_s},
         u"Re: a <b> & 100%\nline two %%"_s,
         {u"default"_s, QString(), u"delete"_s, u"Delete"_s, u"inline-reply"_s, u"Running Late"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.join(u' ').toStdString());
        bus->restartDaemon(c.capabilities);
        center().setNotificationCategories(
            {{u"mail"_s,
              {{u"delete"_s, u"Delete"_s, notify::ActionOptionDestructive, false, {}},
               {u"late"_s, u"Running Late"_s, notify::ActionOptionNone, true, u"Minutes"_s}},
              false}});
        auto made = request(u"one"_s, u"Alice"_s, u"line two %%"_s, u"mail"_s);
        made.content.subtitle = u"Re: a <b> & 100%"_s;
        made.content.sound = u"default"_s;
        ASSERT_FALSE(addAndWait(made));
        // Has no title, sound or category, to show what is filled in for each of them.
        auto silent = request(u"two"_s, QString(), u"count"_s);
        ASSERT_FALSE(addAndWait(silent));
        const auto calls = bus->waitForNotifyCalls(2);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].summary, u"Alice"_s);
        EXPECT_EQ(calls[0].body, c.expectedBody);
        EXPECT_EQ(calls[0].actions, c.expectedActions);
        // The stored tone "default" is not sent as such but as a name from the sound theme.
        EXPECT_EQ(calls[0].hints[u"sound-name"_s].toString(), u"message-new-instant"_s);
        EXPECT_FALSE(calls[0].hints.contains(u"suppress-sound"_s));
        // No title: the application's name; no sound: silence asked for.
        EXPECT_EQ(calls[1].summary, calls[1].appName);
        // Without this the comparison above would also pass with two empty strings.
        EXPECT_FALSE(calls[1].appName.isEmpty());
        EXPECT_TRUE(calls[1].hints[u"suppress-sound"_s].toBool());
        // The default action is offered even without a category, so a click on a plain
        // notification can still be reported.
        EXPECT_EQ(calls[1].actions, (QStringList{u"default"_s, QString()}));
        center().restartFromStore();
        // Calls 0 and 1 must belong to the next round, so this round's are dropped.
        bus->clearCalls();
    }
    // The daemon is shared, so its usual capabilities are put back for the cases that follow.
    bus->restartDaemon();
}

// A sender as the title, a subject as the subtitle, an event's title as the body: what the service is
// handed shows each isolated, its controls removed (the mail and the calendar notifications both come
// here).
TEST_F(UserNotificationCenterTest, OutsideTextsInNotificationsAreShownIsolated) {
    // Without "body-markup" nothing is escaped, so the bodies can be compared with the expected
    // texts directly.
    bus->restartDaemon({u"body"_s});
    const auto cases = testsupport::bidiCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case has its own identifier; a shared one would make each notification replace the
        // one before.
        auto made = request(u"bidi-%1"_s.arg(i), cases[i].outside, cases[i].outside);
        made.content.subtitle = cases[i].outside;
        ASSERT_FALSE(addAndWait(made));
    }
    const auto calls = bus->waitForNotifyCalls(cases.size());
    ASSERT_EQ(calls.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(calls[i].summary, cases[i].shown);
        // Subtitle and body are isolated each for itself and then joined, so the expected text
        // appears twice and not as one isolated block.
        EXPECT_EQ(calls[i].body, cases[i].shown + u"\n"_s + cases[i].shown);
    }
}

TEST_F(UserNotificationCenterTest, AStoredToneThatNamesAPathIsNeverLookedUpAsAFile) {
    // A file beside the resources folder, which "../" would reach.
    QDir resources(fnd::Bundle::mainBundle().resourcePath());
    // The file has to exist: if it did not, a lookup through "../" would find nothing and the test
    // would pass even with such a lookup in place.
    const QString outside = QFileInfo(resources.absolutePath()).dir().filePath(u"vq-outside-tone.caf"_s);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto made = request(u"tone"_s, u"Alice"_s, u"body"_s);
    made.content.sound = u"../vq-outside-tone.caf"_s;
    ASSERT_FALSE(addAndWait(made));
    const auto calls = bus->waitForNotifyCalls(1);
    // Removed before the assertions on the call, so that a failure there does not leave the file
    // behind.
    QFile::remove(outside);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].hints.contains(u"sound-file"_s));
    // Folder and ending are cut off, "../vq-outside-tone.caf" becoming "vq-outside-tone", and the
    // rest is passed on as a theme sound name.
    EXPECT_EQ(calls[0].hints[u"sound-name"_s].toString(), u"vq-outside-tone"_s);
    // A fresh daemon, so that the next case starts without this notification.
    bus->restartDaemon();
}

TEST_F(UserNotificationCenterTest, DeliveredListFollowsTheServiceAndRemovalClosesByItsId) {
    // The checks below count on a daemon that has shown nothing yet: a, b and c get the ids 1, 2
    // and 3.
    ASSERT_FALSE(addAndWait(request(u"a"_s, u"A"_s, u"first"_s)));
    ASSERT_FALSE(addAndWait(request(u"b"_s, u"B"_s, u"second"_s)));
    ASSERT_FALSE(addAndWait(request(u"c"_s, u"C"_s, u"third"_s)));
    // Reads the list anew at each call, in the centre's order, so it can also serve as a wait
    // condition.
    auto identifiers = [&] {
        QStringList list;
        for (const auto& delivered : center().deliveredNotifications())
            list << delivered.request.identifier;
        return list;
    };
    EXPECT_EQ(identifiers(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));

    // The same identifier replaces the notification shown, by its id.
    ASSERT_FALSE(addAndWait(request(u"a"_s, u"A"_s, u"first, again"_s)));
    const auto calls = bus->waitForNotifyCalls(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].replacesId, 1u);
    // The replaced entry does not keep its place: "a" moves from the front to the end, though it
    // is still shown under id 1.
    EXPECT_EQ(identifiers(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));

    center().removeDeliveredNotifications({u"b"_s});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bus->closeCalls().empty(); }));
    // Removal is asked for by identifier but reaches the service as the id it gave to "b".
    EXPECT_EQ(bus->closeCalls(), (std::vector<quint32>{2}));
    // The service closes one by itself (expired): it leaves the list; an unknown id changes nothing.
    bus->closeNotification(3, 1);
    // The second argument is the reason from the desktop notification specification: 1 for
    // expired, 2 for dismissed by the user.
    bus->closeNotification(77, 2);
    // "b" was removed and "c" expired, so only "a" may be left.
    ASSERT_TRUE(testsupport::waitUntil([&] { return identifiers() == QStringList{u"a"_s}; }));

    // getDeliveredNotifications answers on the main queue.
    bool answered = false;
    center().getDeliveredNotifications([&](std::vector<notify::DeliveredNotification> list) {
        EXPECT_TRUE(fnd::DispatchQueue::isMainThread());
        EXPECT_EQ(list.size(), 1u);
        answered = true;
    });
    // The expectations inside the callback count only if it runs; this wait fails the test when no
    // answer comes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return answered; }));
}

TEST_F(UserNotificationCenterTest, SignalsOfTheServiceReachTheResponseHookOnTheMainThread) {
    // "inline-reply" is needed for the action that takes text, and the fresh daemon gives the only
    // notification the id 1 used below.
    bus->restartDaemon({u"body"_s, u"actions"_s, u"inline-reply"_s});
    auto delegate = std::make_shared<RecordingDelegate>();
    center().setDelegate(delegate);
    // The `true` in the first action makes it take text; the one that closes the category asks for
    // a response when the user dismisses the notification.
    center().setNotificationCategories(
        {{u"meeting"_s,
          {{u"late"_s, u"Running Late"_s, notify::ActionOptionNone, true, {}},
           {u"reply"_s, u"Reply"_s, notify::ActionOptionForeground, false, {}}},
          true}});
    ASSERT_FALSE(addAndWait(request(u"m"_s, u"Meeting"_s, u"soon"_s, u"meeting"_s)));
    ASSERT_EQ(bus->waitForNotifyCalls(1).size(), 1u);
    bus->invokeAction(1, u"default"_s);
    bus->invokeAction(1, u"reply"_s);
    // The reply signal names no action, only the id and the text; the centre has to assign it to
    // the category's text action, "late".
    bus->reply(1, u"ten minutes"_s);
    bus->invokeAction(42, u"reply"_s); // not ours
    // Waits for at least three, so that a response wrongly made from id 42 does not block the
    // wait; the exact count is checked after the queue is drained.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->responses.size() >= 3; }));
    // The user's dismissal of a category that asks for it.
    bus->closeNotification(1, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->responses.size() >= 4; }));
    testsupport::drainMainQueue();
    ASSERT_EQ(delegate->responses.size(), 4u);
    // The service's "default" key and its close reason are turned into the centre's own
    // identifiers for default and dismissal.
    EXPECT_EQ(delegate->responses[0].actionIdentifier, QString::fromUtf16(notify::kDefaultActionIdentifier));
    EXPECT_EQ(delegate->responses[1].actionIdentifier, u"reply"_s);
    // A plain button leaves the text unset, which is not the same as an empty reply.
    EXPECT_FALSE(delegate->responses[1].userText);
    EXPECT_EQ(delegate->responses[2].actionIdentifier, u"late"_s);
    EXPECT_EQ(delegate->responses[2].userText.value_or(QString()), u"ten minutes"_s);
    EXPECT_EQ(delegate->responses[3].actionIdentifier, QString::fromUtf16(notify::kDismissActionIdentifier));
    // The response carries the whole original request, so the `userInfo` given when adding comes
    // back with it.
    EXPECT_EQ(delegate->responses[0].notification.request.content.userInfo.value(u"key"_s).toString(),
              u"m"_s);
    EXPECT_TRUE(delegate->onMainThread);
    // The action signals leave the notification listed, as the later ones for id 1 still find it;
    // the close takes it off.
    EXPECT_TRUE(center().deliveredNotifications().empty());
    bus->restartDaemon();
}

TEST_F(UserNotificationCenterTest, ScheduledRequestsAreStoredFiredByTimersAndReArmedAtStart) {
    // Both fire dates and the elapsed time below are measured from this one moment.
    const fnd::Date start = fnd::Date::now();
    auto soon = request(u"soon"_s, u"Soon"_s, u"in two seconds"_s);
    soon.fireDate = start.addingTimeInterval(2);
    auto later = request(u"later"_s, u"Later"_s, u"in an hour"_s);
    later.fireDate = start.addingTimeInterval(3600);
    // For a request with a future date the completion reports that it was accepted, not that it
    // was shown, so this returns before the two seconds are over.
    ASSERT_FALSE(addAndWait(soon));
    ASSERT_FALSE(addAndWait(later));
    EXPECT_TRUE(fnd::FileManager::fileExists(notify::UserNotificationCenter::scheduleFilePath()));
    EXPECT_TRUE(bus->notifyCalls().empty());

    // A new start of the application reads the schedule and arms it again.
    center().restartFromStore();
    // Both are still pending only while the two seconds have not passed, so nothing slow belongs
    // between `start` and this check.
    ASSERT_EQ(center().pendingNotificationRequests().size(), 2u);
    const auto calls = bus->waitForNotifyCalls(1, 15);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, u"Soon"_s);
    // Shows that the restart armed the timer instead of firing at once; 1.9 instead of 2 leaves a
    // tenth of a second for timer tolerance.
    EXPECT_GE(fnd::Date::now().timeIntervalSinceDate(start), 1.9);
    // A request that has fired leaves the schedule, so only the one an hour ahead is left.
    ASSERT_EQ(center().pendingNotificationRequests().size(), 1u);
    EXPECT_EQ(center().pendingNotificationRequests()[0].identifier, u"later"_s);

    // A date passed while the application was not running fires at start; removal is stored too.
    auto missed = request(u"missed"_s, u"Missed"_s, u"a minute ago"_s);
    missed.fireDate = fnd::Date::now().addingTimeInterval(-60);
    // Hands over the pending list as a whole, so "later" is passed along with the overdue request.
    center().setPendingNotificationRequests({center().pendingNotificationRequests()[0], missed});
    center().restartFromStore();
    // The calls were not cleared, so "Soon" still counts as the first and "Missed" is at index 1.
    const auto afterRestart = bus->waitForNotifyCalls(2, 15);
    ASSERT_EQ(afterRestart.size(), 2u);
    EXPECT_EQ(afterRestart[1].summary, u"Missed"_s);
    center().removePendingNotificationRequests({u"later"_s});
    // Only a removal that reached the file survives this; one made in memory alone would bring
    // "later" back.
    center().restartFromStore();
    EXPECT_TRUE(center().pendingNotificationRequests().empty());
}

TEST_F(UserNotificationCenterTest, WhileActiveTheDelegateDecidesAndWithoutTheServiceNothingIsGranted) {
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->presentOptions = notify::PresentationOptionNone;
    center().setDelegate(delegate);
    // A notification the delegate holds back is no failure: the add succeeds, yet nothing is sent
    // and nothing is listed as delivered.
    ASSERT_FALSE(addAndWait(request(u"quiet"_s, u"Quiet"_s, u"not shown"_s)));
    EXPECT_EQ(delegate->presented, (std::vector<QString>{u"quiet"_s}));
    EXPECT_TRUE(bus->notifyCalls().empty());
    EXPECT_TRUE(center().deliveredNotifications().empty());

    bus->stopDaemon();
    // Optional, to tell "no answer yet" from a refusal; the wait ends on either answer.
    std::optional<bool> granted;
    std::optional<fnd::Error> failure;
    center().requestAuthorization(7, [&](bool yes, std::optional<fnd::Error> error) {
        granted = yes;
        failure = error;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return granted.has_value(); }, 15));
    EXPECT_FALSE(*granted);
    ASSERT_TRUE(failure);
    // The delegate has to go first: its None would hold the next request back, and the stopped
    // service would never be tried.
    center().setDelegate(nullptr);
    const auto error = addAndWait(request(u"lost"_s, u"Lost"_s, u"no service"_s));
    EXPECT_TRUE(error);
    EXPECT_TRUE(center().deliveredNotifications().empty());

    // Brings the service back for the cases that follow, and shows that the refusal is not
    // remembered: the same request is granted now.
    bus->restartDaemon();
    // Without the reset the old `false` would end the wait below before the new answer came.
    granted.reset();
    center().requestAuthorization(7, [&](bool yes, std::optional<fnd::Error>) { granted = yes; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return granted.has_value(); }, 15));
    EXPECT_TRUE(*granted);
}

TEST_F(UserNotificationCenterTest, BadgeIsAnApplicationPropertyAndALauncherEntrySignal) {
    notify::UserNotificationCenter::setApplicationIconBadgeNumber(3);
    // Lets work queued on the main thread finish before the number is read back, once through the
    // centre and once as the application's property.
    testsupport::drainMainQueue();
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 3);
    EXPECT_EQ(QCoreApplication::instance()->property("applicationIconBadgeNumber").toLongLong(), 3);
    // The monitor's log is plain text that arrives with a delay; the count, a 64-bit integer, is
    // printed there as "int64 3".
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus->monitorLog().contains(u"int64 3"_s); }));
    const QString log = bus->monitorLog();
    EXPECT_TRUE(log.contains(u"interface=com.canonical.Unity.LauncherEntry; member=Update"_s))
        << log.toStdString();
    // Only the start of the application's URI is checked, so the test does not depend on the name
    // of the desktop entry.
    EXPECT_TRUE(log.contains(u"string \"application://"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\"count-visible\""_s)) << log.toStdString();
    // Zero is announced by a signal as well, so a launcher learns that the badge is gone; it also
    // leaves no badge for later cases.
    notify::UserNotificationCenter::setApplicationIconBadgeNumber(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bus->monitorLog().contains(u"int64 0"_s); }));
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 0);
}

} // namespace user_notification_center_test
