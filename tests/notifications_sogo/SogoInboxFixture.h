// What the notification tests against the real server (SOGo) share: a new account on the server at
// ActiveSync 14.1, its folder list and Inbox synced up to now (only mail delivered from here on is
// new), new-mail notifications on for it, logged on; a tag that names this case's messages, and the
// mailbox tool (python3's smtplib and imaplib) that delivers and purges them.
#pragma once

#include "NotificationBus.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "mail/MessageItem.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "store/Folder.h"
#include "store/TKUserManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace sogo_inbox_fixture {

inline void mailboxTool(const QStringList& arguments) {
    const auto result = testsupport::runProgram(
        QStringList{QStringLiteral("/usr/bin/python3"), QStringLiteral(VESQUOR_CONTROLLER_MAILBOX_SCRIPT)} +
            arguments,
        60);
    if (!result || result->exitCode != 0)
        ADD_FAILURE() << "mailbox.py " << arguments.join(u' ').toStdString()
                      << " failed: " << (result ? result->errors.toStdString() : std::string("did not run"));
}

struct SogoInboxOptions {
    // The start of this case's tag ("vqnote-").
    QString tagPrefix;
    // Whether the notification daemon starts afresh (its recorded state gone).
    bool restartDaemon = false;
    // The account's new-mail sound (none when empty).
    QString emailNotificationSoundName;
};

class SogoInboxTest : public setuptestsupport::SetupTest {
protected:
    // One Sync of the Inbox on a worker queue, as the application syncs, while the main queue keeps
    // running: a sync holds the account's sync lock and merges its saves on the main queue, so a sync
    // started on the main thread deadlocks with one the ping started meanwhile.
    bool syncInbox(fnd::Error* error = nullptr) {
        auto done = std::make_shared<std::atomic<int>>(-1);
        auto failure = std::make_shared<fnd::Error>();
        const QString account = accountId;
        const QString folder = inboxId;
        fnd::DispatchQueue::global()->async([done, failure, account, folder] {
            const bool ok = setuptestsupport::syncFolderContent(account, {folder}, nullptr, failure.get());
            done->store(ok ? 1 : 0);
        });
        const bool ended = testsupport::waitUntil([&] { return done->load() >= 0; }, 300);
        if (error)
            *error = *failure;
        return ended && done->load() == 1;
    }
    explicit SogoInboxTest(SogoInboxOptions options)
        : options_(std::move(options)) {}

    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        bus = &notificationbus::NotificationBus::shared();
        notify::UserNotificationCenter::current().restartFromStore();
        if (options_.restartDaemon)
            bus->restartDaemon();
        stack()->registerForSaveMerges();
        tag = options_.tagPrefix + fnd::createUuidString().left(8);
        accountId = setuptestsupport::makeSogoAccountAtVersion(QStringLiteral("14.1"));
        ASSERT_FALSE(accountId.isEmpty());
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        const auto context = ManagedObjectContextUtils::createContext();
        const auto inbox = Folder::inboxForAccountId(accountId, context);
        ASSERT_TRUE(inbox);
        inboxId = inbox->folderId();
        // Catch up with the Inbox as it is, before anyone is logged on: nothing of it is new.
        ASSERT_TRUE(syncInbox(&error)) << error.description().toStdString();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        account->setShowEmailNotificationSettings(0);
        if (!options_.emailNotificationSoundName.isEmpty())
            account->setEmailNotificationSoundName(options_.emailNotificationSoundName);
        account->setLastNotificationDate(fnd::Date::now().addingTimeInterval(-1));
        ASSERT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
        MailNotificationManager::sharedInstance();
        bus->clearCalls();
    }
    void TearDown() override {
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        mailboxTool({QStringLiteral("purge"), tag});
        testsupport::drainMainQueue();
        releaseAfterDrain();
        TKUserManager::resetSharedInstanceForTesting();
        stack()->unregisterForSaveMerges();
        notify::UserNotificationCenter::current().restartFromStore();
        setuptestsupport::SetupTest::TearDown();
    }

    // Lets go of what the case holds once the main queue has run dry (before the store goes).
    virtual void releaseAfterDrain() {}

    // Delivers `count` messages "<subject> <n>" from `sender` ("Name <address>"; bob when empty),
    // dated past the account's notification mark: a batch whose newest mail is not newer than the
    // mark is not notified. The server dates mail by its Date header, and the mail other binaries
    // send through the client is dated 10 s ahead of their clock (the client dates what it sends so),
    // which moves the mark of every account of the shared Inbox that far ahead. So the first message
    // is dated 20 s ahead of the clock (and past the mark and this case's last delivery), each next
    // a second later: newer than what such mail can set the mark to in the 10 s this case's Sync may
    // take to bring its own in.
    void deliverPastTheMark(const QString& subject, int count, const QString& sender = {}) {
        qint64 date = static_cast<qint64>(std::floor(fnd::Date::now().timeIntervalSince1970())) + 20;
        {
            const auto context = ManagedObjectContextUtils::createContext();
            const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
            if (const auto mark = account ? account->lastNotificationDate() : std::nullopt)
                date = std::max(date, static_cast<qint64>(std::floor(mark->timeIntervalSince1970())) + 1);
        }
        date = std::max(date, nextDate_);
        QStringList arguments{QStringLiteral("deliver"), subject, QString::number(count),
                              QStringLiteral("--date"), QString::number(date)};
        if (!sender.isEmpty())
            arguments << QStringLiteral("--from") << sender;
        mailboxTool(arguments);
        nextDate_ = date + count;
    }

    // How many of this case's messages are stored.
    int storedCount() {
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject).beginsWith(tag);
        return static_cast<int>(context->countForFetchRequest(request).valueOr(0));
    }

    notificationbus::NotificationBus* bus = nullptr;
    QString tag;
    QString accountId;
    QString inboxId;

private:
    SogoInboxOptions options_;
    // The Date the next delivery starts from at the earliest (Unix time).
    qint64 nextDate_ = 0;
};

} // namespace sogo_inbox_fixture
