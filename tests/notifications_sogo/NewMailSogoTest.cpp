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

namespace new_mail_sogo_test {

using namespace Qt::StringLiterals;

namespace {

class NewMailSogo : public sogo_inbox_fixture::SogoInboxTest {
protected:
    NewMailSogo()
        : SogoInboxTest({.tagPrefix = u"vqnote-"_s,
                         .restartDaemon = true,
                         .emailNotificationSoundName = u"default.caf"_s}) {}

    // Delivers `count` messages from bob, dated past the notification mark, and syncs until they are
    // stored and the notifications of all have come (or the time is up); the Notify calls seen (with
    // `ownOnly`, those of this case's messages: other binaries deliver to the same Inbox while this
    // one runs).
    std::vector<notificationbus::NotifyArgs> deliverAndSync(int count, size_t expected, bool ownOnly = true) {
        deliverPastTheMark(tag, count);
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
    // Syncs until `count` messages of this case are stored.
    bool syncUntilStored(int count) {
        return testsupport::waitUntil(
            [&] {
                syncInbox();
                testsupport::drainMainQueue();
                return storedCount() == count;
            },
            120);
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
    // The VIP is an address of this case's own: the mail of other binaries, delivered to the same
    // Inbox meanwhile, is never VIP mail, so nothing but this case's VIP mail may be notified.
    const QString vipAddress = tag.toLower() + u"@example.test"_s;
    const QString vip = u"Vip <"_s + vipAddress + u'>';
    // Nobody is a VIP: the mail (newer than the mark) is stored, nothing is notified.
    deliverPastTheMark(tag, 1, vip);
    ASSERT_TRUE(syncUntilStored(1));
    ASSERT_TRUE(bus->notifyCalls().empty());
    // The sender, stored with the bare address, is a VIP now.
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        auto contact = ManagedObjectContact::createWithAccountId(accountId, u"contacts"_s, context);
        contact->setEmail1Address(vipAddress);
        ManagedVIPContact::createForAccount(account)->setContact(contact);
        ASSERT_TRUE(context->save());
    }
    // Mail from bob and, a second later, from the VIP, both newer than the mark: only the VIP's is
    // notified. Mail that another binary dated more than the margin ahead can still set the mark past
    // the VIP's (the check below tells that from a fault): then another pair is sent, three at most.
    QString vipSubject;
    for (int attempt = 1; attempt <= 3 && bus->notifyCalls().empty(); ++attempt) {
        const QString attemptTag = tag + u"-"_s + QString::number(attempt);
        vipSubject = attemptTag + u"-vip 1"_s;
        deliverPastTheMark(attemptTag + u"-bob"_s, 1);
        deliverPastTheMark(attemptTag + u"-vip"_s, 1, vip);
        ASSERT_TRUE(syncUntilStored(1 + 2 * attempt));
        testsupport::waitUntil(
            [&] {
                testsupport::drainMainQueue();
                return !bus->notifyCalls().empty();
            },
            5);
        if (!bus->notifyCalls().empty())
            break;
        const auto context = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == QVariant(vipSubject);
        const auto message = StoreLog::fetchFirst<MessageItem>(context, request);
        ASSERT_TRUE(message) << "the VIP's mail was not stored";
        const auto received = message->dateTimeReceived();
        ASSERT_TRUE(received);
        // Only mail dated as late as the VIP's can have set the mark past it; without any, the VIP's
        // mail was newer than every message before and still not notified: a fault, not the race.
        auto later = store::FetchRequest::withEntityName(MessageItem::entityName());
        later.predicate = store::key(_MessageItemAttributes::dateTimeReceived) >= *received &&
                          store::key(_MessageItemAttributes::subject) != QVariant(vipSubject);
        ASSERT_GT(context->countForFetchRequest(later).valueOr(0), 0)
            << "the VIP's mail was newer than the mark and still not notified";
    }
    // Settle: a notification of a non-VIP message would come right after the VIP's.
    testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            return bus->notifyCalls().size() > 1;
        },
        2);
    const auto calls = bus->notifyCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body.section(u'\n', 0, 0), vipSubject);
    EXPECT_EQ(calls[0].summary, u"Vip"_s);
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
