// New-mail notifications for mail that really arrives: delivered to the real server (SOGo) with
// python3's smtplib, found by a Sync of the account controller, notified on python3-dbusmock's
// notification daemon, closed again when read; VIP-only mode; and count-only through the fake
// management library (last case: the library stays loaded, the application is unmanaged again once
// its file is gone).
#include "ManagementTestSupport.h"
#include "SogoInboxFixture.h"
#include "activesync/services/ClientChangePushService.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "store/StoreLog.h"

#include <cmath>

namespace new_mail_sogo_test {

using namespace Qt::StringLiterals;

namespace {

using sogo_inbox_fixture::mailboxTool;

class NewMailSogo : public sogo_inbox_fixture::SogoInboxTest {
protected:
    NewMailSogo()
        : SogoInboxTest({.tagPrefix = u"vqnote-"_s,
                         .restartDaemon = true,
                         .emailNotificationSoundName = u"default.caf"_s}) {}

    // Delivers `count` messages from bob and syncs until the notifications of all have come (or
    // the time is up); the Notify calls seen (with `ownOnly`, those of this case's messages: other
    // binaries deliver to the same Inbox while this one runs).
    std::vector<notificationbus::NotifyArgs> deliverAndSync(int count, size_t expected, bool ownOnly = true) {
        mailboxTool({u"deliver"_s, tag, QString::number(count)});
        std::vector<notificationbus::NotifyArgs> calls;
        testsupport::waitUntil(
            [&] {
                syncInbox();
                testsupport::drainMainQueue();
                calls = ownOnly ? ownNotifyCalls() : bus->notifyCalls();
                return calls.size() >= expected && storedCount() == count;
            },
            120);
        return calls;
    }
    // The Notify calls whose first body line is the subject of one of this case's messages.
    std::vector<notificationbus::NotifyArgs> ownNotifyCalls() {
        std::vector<notificationbus::NotifyArgs> own;
        for (auto& call : bus->notifyCalls()) {
            if (call.body.startsWith(tag))
                own.push_back(std::move(call));
        }
        return own;
    }
    // Waits until the clock, to the second, is past `mark`. Other binaries' mail can set the mark a
    // few seconds ahead of this process's clock.
    static bool waitPast(const fnd::Date& mark) {
        return testsupport::waitUntil(
            [&] {
                return std::floor(fnd::Date::now().timeIntervalSince1970()) > mark.timeIntervalSince1970();
            },
            60);
    }
    std::vector<notify::DeliveredNotification> ownDeliveredNotifications() {
        std::vector<notify::DeliveredNotification> own;
        for (auto& delivered : notify::UserNotificationCenter::current().deliveredNotifications()) {
            if (delivered.request.content.subtitle.startsWith(tag))
                own.push_back(std::move(delivered));
        }
        return own;
    }
};

} // namespace

TEST_F(NewMailSogo, MailFromThePeerIsNotifiedAndClosedWhenRead) {
    const auto calls = deliverAndSync(2, 2);
    ASSERT_EQ(calls.size(), 2u);
    QStringList subjects;
    for (const auto& call : calls) {
        EXPECT_EQ(call.summary, u"Bob"_s);
        subjects << call.body.section(u'\n', 0, 0);
        EXPECT_TRUE(call.body.section(u'\n', 1).startsWith(u"Message "_s)) << call.body.toStdString();
    }
    subjects.sort();
    EXPECT_EQ(subjects, (QStringList{tag + u" 1"_s, tag + u" 2"_s}));
    // Only the first notification of a batch sounds (mail of other binaries may come first).
    const auto all = bus->notifyCalls();
    EXPECT_EQ(all[0].hints[u"sound-name"_s].toString(), u"message-new-instant"_s);
    EXPECT_TRUE(calls[1].hints[u"suppress-sound"_s].toBool());
    ASSERT_TRUE(testsupport::waitUntil([&] { return ownDeliveredNotifications().size() == 2; }));

    // Reading one on the device closes its notification.
    const auto main = stack()->managedObjectContext();
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == QVariant(tag + u" 1"_s);
    const auto message = StoreLog::fetchFirst<MessageItem>(main, request);
    ASSERT_TRUE(message);
    message->markAsRead(true);
    ASSERT_TRUE(main->save());
    NotificationCenterUtil::sendMailReadStateChangedNotification();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ownDeliveredNotifications().size() == 1; }));
    EXPECT_FALSE(bus->closeCalls().empty());
    const auto left = ownDeliveredNotifications();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].request.content.subtitle, tag + u" 2"_s);
}

TEST_F(NewMailSogo, VipOnlyNotifiesOnlyMailFromAVip) {
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        account->setShowEmailNotificationSettings(1);
        ASSERT_TRUE(context->save());
    }
    // Nobody is a VIP: the mail is stored, nothing is notified.
    deliverAndSync(1, 0);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_TRUE(ownNotifyCalls().empty());
    // Bob, stored with his bare address, is a VIP now. The server dates mail to the second, and a
    // batch not newer than the last one is not notified: the VIP's mail comes a second later.
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        const auto last = account->lastNotificationDate();
        ASSERT_TRUE(last);
        ASSERT_TRUE(waitPast(*last)) << "the notification mark lies ahead: "
                                     << last->toString().toStdString();
        auto contact = ManagedObjectContact::createWithAccountId(accountId, u"contacts"_s, context);
        contact->setEmail1Address(u"bob@example.test"_s);
        ManagedVIPContact::createForAccount(account)->setContact(contact);
        ASSERT_TRUE(context->save());
    }
    // Other binaries deliver to the same Inbox: when one of their messages, dated in the same second
    // as the VIP's, comes in a Sync of its own just before, the VIP's batch is not newer than the mark
    // and rightly not notified. Only then is another VIP mail sent (at most three in all).
    QString vipSubject;
    for (int attempt = 1; attempt <= 3 && ownNotifyCalls().empty(); ++attempt) {
        const QString vipTag = tag + u"-vip"_s + QString::number(attempt);
        vipSubject = vipTag + u" 1"_s;
        mailboxTool({u"deliver"_s, vipTag, u"1"_s});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                syncInbox();
                testsupport::drainMainQueue();
                return storedCount() == 1 + attempt;
            },
            120));
        testsupport::waitUntil(
            [&] {
                testsupport::drainMainQueue();
                return !ownNotifyCalls().empty();
            },
            5);
        if (!ownNotifyCalls().empty())
            break;
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == QVariant(vipSubject);
        const auto message = StoreLog::fetchFirst<MessageItem>(context, request);
        ASSERT_TRUE(message);
        const auto last = TKExchangeAccount::findWithAccountId(accountId, context)->lastNotificationDate();
        ASSERT_TRUE(last && message->dateTimeReceived());
        // Not notified although newer than every message before: a fault, not the race.
        ASSERT_GE(last->timeIntervalSince1970(), message->dateTimeReceived()->timeIntervalSince1970())
            << "the VIP's mail was newer than the mark and still not notified";
        ASSERT_TRUE(waitPast(*last)) << "the notification mark lies ahead: "
                                     << last->toString().toStdString();
    }
    const auto calls = ownNotifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body.section(u'\n', 0, 0), vipSubject);
}

TEST_F(NewMailSogo, CountOnlySummarisesTheInboxAfterTheSyncWindow) {
    mgmttest::ManagementBundle management;
    management.install();
    management.setData(
        QJsonObject{{u"policies"_s, QJsonObject{{u"LockScreenNotifications"_s, u"countonly"_s}}}});
    const auto calls = deliverAndSync(2, 1, false);
    management.uninstall();
    // One summary per Sync window of the Inbox, each replacing the one before; no message of its own.
    ASSERT_GE(calls.size(), 1u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.summary, call.appName);
        // The Inbox's unread mail: the new messages and whatever unread mail it held already.
        EXPECT_TRUE(call.body.contains(u"New Message"_s)) << call.body.toStdString();
    }
    // Its first line counts the messages (meeting invitations other binaries left in the shared
    // Inbox may follow on a line of their own).
    EXPECT_TRUE(calls.back().body.section(u'\n', 0, 0).endsWith(u" New Messages"_s))
        << calls.back().body.toStdString();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return bus->closeCalls().size() + 1 == bus->notifyCalls().size(); }));
    EXPECT_EQ(notify::UserNotificationCenter::current().deliveredNotifications().size(), 1u);
    EXPECT_GE(notify::UserNotificationCenter::applicationIconBadgeNumber(), 2);
}

} // namespace new_mail_sogo_test
