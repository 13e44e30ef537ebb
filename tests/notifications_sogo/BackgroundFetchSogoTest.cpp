// Background fetch and the sync push against the real server (SOGo): mail delivered with python3's
// smtplib is found by the delegate's fetch entry (the timer's entry point) and by a "content-available"
// push in the background, each completing once with new data; the new mail is stored and notified.
#include "NotificationBus.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "app/shell/AppDelegate.h"
#include "mail/MessageItem.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/Device.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKUserManager.h"
#include "util/TimedWorker.h"

namespace background_fetch_sogo_test {

using namespace Qt::StringLiterals;

namespace {

const QString kFetchMailboxScript = QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT);

void runMailbox(const QStringList& arguments) {
    const auto result =
        testsupport::runProgram(QStringList{u"/usr/bin/python3"_s, kFetchMailboxScript} + arguments, 60);
    if (!result || result->exitCode != 0)
        ADD_FAILURE() << "mailbox.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
}

class BackgroundFetchSogo : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        bus = &notificationbus::NotificationBus::shared();
        notify::UserNotificationCenter::current().restartFromStore();
        stack()->registerForSaveMerges();
        tag = u"vqfetch-"_s + fnd::createUuidString().left(8);
        accountId = setuptestsupport::makeSogoAccountAtVersion(u"14.1"_s);
        ASSERT_FALSE(accountId.isEmpty());
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        const auto context = ManagedObjectContextUtils::createContext();
        const auto inbox = Folder::inboxForAccountId(accountId, context);
        ASSERT_TRUE(inbox);
        // Catch up with the Inbox as it is: only what is delivered from here on is new.
        ASSERT_TRUE(ASController::sharedInstance().syncFolderContentForAccountId(
            accountId, {inbox->folderId()}, nullptr, &error))
            << error.description().toStdString();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        account->setShowEmailNotificationSettings(0);
        account->setLastNotificationDate(fnd::Date::now().addingTimeInterval(-1));
        ASSERT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        MailNotificationManager::sharedInstance();
        delegate = std::make_shared<AppDelegate>();
        fnd::Device::setApplicationState(fnd::ApplicationState::Background);
        bus->clearCalls();
    }
    void TearDown() override {
        fnd::Device::setApplicationState(fnd::ApplicationState::Active);
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        runMailbox({u"purge"_s, tag});
        testsupport::drainMainQueue();
        delegate.reset();
        TKUserManager::resetSharedInstanceForTesting();
        stack()->unregisterForSaveMerges();
        notify::UserNotificationCenter::current().restartFromStore();
        setuptestsupport::SetupTest::TearDown();
    }

    int storedCount() {
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject).beginsWith(tag);
        return static_cast<int>(context->countForFetchRequest(request).valueOr(0));
    }
    // Runs the entry until this case's `count` messages are stored (the server may take a moment to
    // show delivered mail); every run must complete exactly once. The results, in order.
    std::vector<quint64> runUntilStored(int count,
                                        const std::function<void(AppDelegate::FetchCompletion)>& entry) {
        std::vector<quint64> results;
        testsupport::waitUntil(
            [&] {
                auto calls = std::make_shared<std::vector<quint64>>();
                entry([calls](quint64 result) { calls->push_back(result); });
                if (!testsupport::waitUntil([&] { return !calls->empty(); }, 60))
                    return true;
                testsupport::drainMainQueue();
                EXPECT_EQ(calls->size(), 1u);
                results.push_back(calls->front());
                return storedCount() == count;
            },
            120);
        return results;
    }
    // The Notify calls of this case's messages.
    size_t ownNotifications() {
        size_t own = 0;
        for (const auto& call : bus->notifyCalls())
            own += call.body.startsWith(tag) ? 1 : 0;
        return own;
    }

    notificationbus::NotificationBus* bus = nullptr;
    std::shared_ptr<AppDelegate> delegate;
    QString tag;
    QString accountId;
};

} // namespace

TEST_F(BackgroundFetchSogo, TheFetchEntryFindsNewMailAndCompletesWithNewData) {
    runMailbox({u"deliver"_s, tag, u"2"_s});
    const auto results = runUntilStored(2, [&](AppDelegate::FetchCompletion completion) {
        delegate->performFetchWithCompletionHandler(completion);
    });
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(storedCount(), 2);
    // The run that stored the mail had new data.
    EXPECT_EQ(results.back(), static_cast<quint64>(BackgroundFetchResultNewData));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ownNotifications() == 2; }));
}

TEST_F(BackgroundFetchSogo, ASyncPushInTheBackgroundFetchesTheInbox) {
    runMailbox({u"deliver"_s, tag, u"1"_s});
    const QVariantMap push{{u"aps"_s, QVariantMap{{u"content-available"_s, 1}, {u"badge"_s, 1}}}};
    const auto results = runUntilStored(1, [&](AppDelegate::FetchCompletion completion) {
        delegate->didReceiveRemoteNotification(push, completion);
    });
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(results.back(), static_cast<quint64>(BackgroundFetchResultNewData));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ownNotifications() == 1; }));
}

} // namespace background_fetch_sogo_test
