// The notification vocabulary: account notifications only for the logged-on account and only from
// the main queue, whatever thread posts; the user info of each kind; the synchronous will-update.
#include "notifications/vocabulary/NotificationDispatcher.h"

#include "TestSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/TKUserManager.h"

#include <gtest/gtest.h>
#include <mutex>

namespace notification_dispatcher_test {

using namespace Qt::StringLiterals;
namespace nd = NotificationDispatcher;

namespace {

// One delivered notification. The thread is noted at delivery, since it cannot be found out
// afterwards.
struct Seen {
    QString name;
    QVariantMap userInfo;
    bool onMain = false;
};

// Collects the notifications posted during its lifetime, whatever their name, so a case can check
// that nothing extra was sent as well as what was. It must exist before the first post.
class Recorder {
public:
    Recorder() {
        token_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            {}, nullptr, nullptr, [this](const fnd::Notification& n) {
                // Other code in the process may post through the same centre. The prefix is this
                // short because the names expected below include kNotifiationAuthFailure, which a
                // filter on kNotification would drop.
                if (!n.name.startsWith(u"kNotif"_s))
                    return;
                std::lock_guard lock(mutex_);
                seen_.push_back({n.name, n.userInfo, fnd::DispatchQueue::isMainThread()});
            });
    }
    std::vector<Seen> seen() {
        // Draining first delivers what is still queued for the main thread. It has to happen
        // before the lock is taken: the observer locks the same non-recursive mutex and would
        // deadlock if it ran on this thread.
        testsupport::drainMainQueue();
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
    // Declared last and so destroyed first, while the mutex and the list used by the observer
    // still exist.
    fnd::ObserverToken token_;
};

class NotificationDispatcherTest : public ::testing::Test {
protected:
    // The user manager is shared by the whole process; without the reset, the account "me" would
    // still be logged on in the next case, and the later ones start with nobody logged on.
    void TearDown() override { TKUserManager::resetSharedInstanceForTesting(); }
};

} // namespace

// Seven posts are made and four must arrive, in posting order: the two for someone-else and the
// one with a null account id are dropped while "me" is logged on.
TEST_F(NotificationDispatcherTest, OnlyTheLoggedOnAccountSpeaksAndAlwaysFromTheMainQueue) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(u"me"_s);
    Recorder recorder;
    // Posted from a worker thread, as the sync does.
    auto group = fnd::DispatchGroup();
    group.async(fnd::DispatchQueue::global(), [] {
        nd::postSyncStartedNotificationForFolders({u"f1"_s, u"f2"_s}, u"me"_s);
        nd::postSyncWindowArrivedForFolders({u"f1"_s}, u"me"_s);
        nd::postLastSyncWindowArrivedForFolders({}, u"me"_s);
        nd::postAuthFailedNotificationForAccountId(u"me"_s);
        nd::postSyncFailedNotificationForAccountId(u"someone-else"_s);
        nd::postPingExpiredNotificationForFolders({u"f1"_s}, u"someone-else"_s);
        nd::postAccessDeniedNotificationForAccountId(QString());
    });
    // All posts must have been made before seen() drains the main queue, or late ones would be
    // missed.
    ASSERT_TRUE(group.wait(10));
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, u"kNotificationSyncStartedForFolders"_s);
    EXPECT_EQ(seen[0].userInfo, (QVariantMap{{u"key_folderids"_s, QStringList{u"f1"_s, u"f2"_s}},
                                             {u"key_accountid"_s, u"me"_s}}));
    EXPECT_EQ(seen[1].name, u"kNotificationSyncWindowDeliveredForFolders"_s);
    EXPECT_EQ(seen[1].userInfo.value(u"key_unreadmailobjectids"_s).toList(), QVariantList());
    // The comparison above would also pass with the key absent, because a missing value converts
    // to an empty list; this line proves that the key is there.
    EXPECT_TRUE(seen[1].userInfo.contains(u"key_unreadmailobjectids"_s));
    EXPECT_EQ(seen[2].name, u"kNotificationSyncLastWindowArrivedForFolders"_s);
    EXPECT_EQ(seen[2].userInfo.value(u"key_folderids"_s).toStringList(), QStringList());
    EXPECT_EQ(seen[3].name, u"kNotifiationAuthFailure"_s);
    EXPECT_EQ(seen[3].userInfo, (QVariantMap{{u"key_accountid"_s, u"me"_s}}));
    for (const auto& s : seen)
        EXPECT_TRUE(s.onMain) << s.name.toStdString();
}

TEST_F(NotificationDispatcherTest, EmptyAccountIdSpeaksOnlyWhileNobodyIsLoggedOnAndThenWithoutUserInfo) {
    Recorder recorder;
    nd::postSendMailFailedNotificationForAccountId(QStringLiteral(""));
    nd::postSendMailFailedNotificationForAccountId(QString());
    // Logging on between the posts is the point of the order: the last call repeats the first
    // one's argument under a logged-on account, and the three posts together leave one record.
    TKUserManager::sharedInstance().setLoggedOnAccountId(u"me"_s);
    nd::postSendMailFailedNotificationForAccountId(QStringLiteral(""));
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, u"kNotificationSendMailError"_s);
    EXPECT_TRUE(seen[0].userInfo.isEmpty());
}

TEST_F(NotificationDispatcherTest, ApplicationNotificationsHaveNoAccountTest) {
    Recorder recorder;
    nd::postNewUnreadMessageNotificationWithMessageObjectIds({});
    nd::postNewUnreadMessageNotificationWithMessageObjectIds({u"x-vesquor-store://m/1"_s});
    // Nobody is logged on here, yet this must arrive: the account id is only data in the user
    // info, under a key of its own.
    nd::postSpellCheckingValueChangedForAccountId(u"other"_s, true);
    // An empty set posts nothing; the will-update post itself is tested where objects exist.
    nd::postWillUpdatingCoreDataUpdatedObjects({});
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].userInfo.isEmpty());
    EXPECT_EQ(seen[1].userInfo.value(u"key_unreadmailobjectids"_s).toStringList(),
              QStringList{u"x-vesquor-store://m/1"_s});
    // Compares the whole map, so an additional key such as key_accountid would fail the case.
    EXPECT_EQ(seen[2].userInfo, (QVariantMap{{u"kNotificationSpellCheckAccountIdKey"_s, u"other"_s},
                                             {u"kNotificationSpellCheckValueKey"_s, true}}));
}

} // namespace notification_dispatcher_test
