// New-mail notifications: what they say (full information, sender only, count only), which messages
// raise them (inbox, unread, newer than the account's mark, VIP-only), the badge and the clean-up of
// read mail, seen on python3-dbusmock's notification daemon; the tone tapped on the notification
// settings screen (heard through the recording tone player) carried by the next notification.
#include "NotificationTestSupport.h"
#include "ServiceFakes.h"
#include "UiTestSupport.h"
#include "activesync/services/ClientChangePushService.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "notifications/mail/MailNotificationManager.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/StoreLog.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/MultipleChoiceViewController.h"
#include "ui/settings/NotificationSettingsViewController.h"

#include <QtCore/QJsonDocument>

namespace mail_notification_test {

using namespace Qt::StringLiterals;
using notificationtest::MessageSpec;

namespace {

// Saves messages as a sync would and checks what the mail manager sends to the daemon, sets on the
// badge and closes again. Messages go in through a worker context; the manager reacts to the save,
// and the tests then read the bus, the notification centre or the account. Other tests call the
// manager's static functions for the text alone, without a daemon. Account settings, the account's
// date mark and the unread messages in the inbox are the shared state that decides the outcome, so
// tests change and save them before delivering.
class MailNotificationTest : public notificationtest::NotificationStoreTest {
protected:
    void SetUp() override {
        NotificationStoreTest::SetUp();
        // Fetched for its effect: the manager has to exist before the first message is saved,
        // since the tests do not call it to announce new mail.
        MailNotificationManager::sharedInstance();
    }
    // Saves new messages from a worker context, as a sync does.
    void deliver(const std::vector<MessageSpec>& specs, const std::shared_ptr<Folder>& folder = nullptr) {
        // The messages belong to this context, not to the fixture's. A test that wants to change
        // one has to fetch it again through its own context.
        const auto worker = ManagedObjectContextUtils::createContext();
        for (const auto& spec : specs)
            makeMessage(spec, folder, worker);
        ASSERT_TRUE(worker->save());
        // Runs what the save has queued on the main thread, so that callers can look at the
        // results next.
        testsupport::drainMainQueue();
    }
    void addVip(const QString& field) {
        auto contact = ManagedObjectContact::createWithAccountId(accountId, u"contacts"_s, context);
        // Stored exactly as given, so a test can choose between a bare address and the "Name
        // <address>" form.
        contact->setEmail1Address(field);
        auto vip = ManagedVIPContact::createForAccount(account);
        vip->setContact(contact);
        ASSERT_TRUE(context->save());
    }
    QStringList subtitles(const std::vector<notificationbus::NotifyArgs>& calls) {
        QStringList list;
        // The first line of a body is the message's subject; the preview follows after the line
        // break.
        for (const auto& call : calls)
            list << call.body.section(u'\n', 0, 0);
        return list;
    }
};

} // namespace

TEST_F(MailNotificationTest, NewInboxMailIsNotifiedOldestFirstAndOnlyOnceAndOnlyTheFirstSounds) {
    // Listed out of order on purpose: the ages of 120, 180 and 60 seconds have to come out as
    // First, Second, Third. The read message is newer than all three and must be left out.
    deliver({{u"Second"_s, u"Bob"_s, u"bob@example.test"_s, u"two"_s, 120},
             {u"First"_s, u"Bob"_s, u"bob@example.test"_s, u"one"_s, 180},
             {u"Third"_s, u"Carol"_s, u"carol@example.test"_s, u"three"_s, 60},
             {u"Already read"_s, u"Bob"_s, u"bob@example.test"_s, u"x"_s, 30, true}});
    // The newest message of all, but outside the inbox.
    deliver({{u"Archived"_s, u"Bob"_s, u"bob@example.test"_s, u"x"_s, 10}}, other);
    const auto calls = bus->waitForNotifyCalls(3);
    // The wait is over as soon as three calls have come. Draining the queue lets a fourth,
    // unwanted one show up in the count that follows.
    testsupport::drainMainQueue();
    ASSERT_EQ(bus->notifyCalls().size(), 3u);
    EXPECT_EQ(subtitles(calls), (QStringList{u"First"_s, u"Second"_s, u"Third"_s}));
    EXPECT_EQ(calls[0].summary, u"Bob"_s);
    EXPECT_EQ(calls[0].body, u"First\none"_s);
    // The daemon takes actions as pairs of key and label, so these two entries are one action:
    // opening the notification, with no label and no further buttons.
    EXPECT_EQ(calls[0].actions, (QStringList{u"default"_s, QString()}));
    EXPECT_EQ(calls[0].hints[u"sound-name"_s].toString(), u"message-new-instant"_s);
    // The later notifications of a batch ask the daemon to stay silent, so that a sync bringing
    // many messages sounds once.
    EXPECT_TRUE(calls[1].hints[u"suppress-sound"_s].toBool());
    EXPECT_TRUE(calls[2].hints[u"suppress-sound"_s].toBool());
    // The newest notified message is the account's mark now.
    context->refreshObject(account, false);
    ASSERT_TRUE(account->lastNotificationDate());
    // "Third" is 60 s old, so the mark lies at least 60 s back. Had the read message (30 s) or the
    // archived one (10 s) moved it, the value would be above -59.
    EXPECT_LT(account->lastNotificationDate()->timeIntervalSinceNow(), -59);

    // A batch whose newest message is older than the mark (an old message synced again): nothing.
    bus->clearCalls();
    // An hour old, against a mark about one minute back.
    deliver({{u"Old"_s, u"Bob"_s, u"bob@example.test"_s, u"x"_s, 3600}});
    fnd::MainLoop::runFor(0.3);
    EXPECT_TRUE(bus->notifyCalls().empty());
}

TEST_F(MailNotificationTest, TheToneTappedInTheSettingsSoundsWithTheNextNotification) {
    auto window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
    NotificationSettingsServices services;
    auto tones = std::make_shared<uitest::RecordingTonePlayer>();
    // Takes the place of a real player, so the test can see which tone was played without any
    // sound.
    services.tonePlayer = tones;
    auto screen = std::make_shared<NotificationSettingsViewController>(account, services);
    auto navigation = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    uitest::tap(*screen->tableView()->cellForRowAtIndexPath({0, 2}));
    MultipleChoiceViewController* list = nullptr;
    // The list is pushed after the tap and may take a moment. It has to be in the window before
    // its rows can be laid out and tapped; the condition also fills in the pointer used below.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        list = dynamic_cast<MultipleChoiceViewController*>(navigation->topViewController());
        return list && list->view()->window();
    }));
    window->layoutIfNeeded();
    uitest::tap(*list->tableView()->cellForRowAtIndexPath({0, 3}));
    EXPECT_EQ(tones->played, QStringList{u"Bell.caf"_s});
    // Reads the account anew, so that the check sees what the settings screen stored and not
    // values this object already held.
    context->refreshObject(account, false);
    EXPECT_EQ(account->emailNotificationSoundName(), u"Bell.caf"_s);

    deliver({{u"With a bell"_s, u"Bob"_s, u"bob@example.test"_s, u"x"_s, 30}});
    const auto calls = bus->waitForNotifyCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // A sound can reach the daemon as a file or as a name; either will do as long as it is the
    // chosen bell.
    const QString sound = calls[0].hints.contains(u"sound-file"_s)
                              ? calls[0].hints[u"sound-file"_s].toString()
                              : calls[0].hints[u"sound-name"_s].toString();
    EXPECT_TRUE(sound.contains(u"Bell"_s)) << QJsonDocument(calls[0].hints).toJson().toStdString();
    window->setRootViewController(nullptr);
}

TEST_F(MailNotificationTest, VipOnlyMatchesBracketedAndBareAddressesAndOffNotifiesNothing) {
    // The two forms of a VIP's address. The second is in capitals while the message has it in
    // small letters, so the comparison must ignore case.
    addVip(u"Vera Vip <vera@example.test>"_s);
    addVip(u"VICTOR@example.test"_s);
    // With 1, mail from VIPs is all that is notified; with 2, set further down, nothing is, not
    // even mail from a VIP.
    account->setShowEmailNotificationSettings(1);
    ASSERT_TRUE(context->save());
    deliver({{u"From Vera"_s, u"Vera"_s, u"vera@example.test"_s, u"v"_s, 300},
             {u"From Victor"_s, u"Victor"_s, u"victor@example.test"_s, u"v"_s, 200},
             {u"From Nobody"_s, u"Nobody"_s, u"nobody@example.test"_s, u"n"_s, 100}});
    const auto calls = bus->waitForNotifyCalls(2);
    testsupport::drainMainQueue();
    // Reads the bus again after draining, so a late notification for "Nobody" would make the list
    // too long.
    EXPECT_EQ(subtitles(bus->notifyCalls()), (QStringList{u"From Vera"_s, u"From Victor"_s}));

    bus->clearCalls();
    account->setShowEmailNotificationSettings(2);
    ASSERT_TRUE(context->save());
    deliver({{u"Off"_s, u"Vera"_s, u"vera@example.test"_s, u"v"_s, 10}});
    fnd::MainLoop::runFor(0.3);
    EXPECT_TRUE(bus->notifyCalls().empty());
}

TEST_F(MailNotificationTest, ReadMailLowersTheBadgeAndClosesOnlyItsOwnNotification) {
    // Fresh ids make the closed notifications recognisable by number: the reminder gets 1, the
    // password notice 2, "Keep" 3 and "Read me" 4, as the older message is notified first.
    // Changing the order of the steps below changes these numbers.
    bus->restartDaemon(); // the daemon's ids from 1
    auto& center = notify::UserNotificationCenter::current();
    // Notifications of others: a reminder and the password notice stay whatever mail does.
    notify::NotificationRequest reminder;
    reminder.identifier = u"reminder"_s;
    reminder.content.body = u"meeting"_s;
    reminder.content.userInfo = {{u"CalenderID"_s, u"x-vesquor-store://calendar/1"_s}, {u"ItemId"_s, u"1"_s}};
    center.addNotificationRequest(reminder);
    notify::NotificationRequest password;
    password.identifier = u"password"_s;
    password.content.userInfo = {{u"AuthFailedNotificationAccountId"_s, accountId}};
    center.addNotificationRequest(password);
    deliver({{u"Keep"_s, u"Bob"_s, u"bob@example.test"_s, u"k"_s, 200},
             {u"Read me"_s, u"Bob"_s, u"bob@example.test"_s, u"r"_s, 100}});
    ASSERT_EQ(bus->waitForNotifyCalls(4).size(), 4u);
    // The call on the bus can be seen before the centre lists the notification as delivered. The
    // clean-up needs all four listed to find the right one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return center.deliveredNotifications().size() == 4; }));

    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    // The message was made in a worker context, so it is looked up by its subject to get the
    // object of the fixture's context.
    request.predicate = store::key(u"subject"_s) == QVariant(u"Read me"_s);
    const auto message = StoreLog::fetchFirst<MessageItem>(context, request);
    ASSERT_TRUE(message);
    message->setIsRead(true);
    ASSERT_TRUE(context->save());
    // Sent after the save, so that whoever counts unread mail on hearing it finds the message
    // already read.
    NotificationCenterUtil::sendMailReadStateChangedNotification();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bus->closeCalls().empty(); }));
    testsupport::drainMainQueue();
    EXPECT_EQ(bus->closeCalls(), (std::vector<quint32>{4}));
    // "Keep" is the one unread message left.
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 1);

    // Cancelling all mail notifications leaves the others.
    bus->clearCalls();
    MailNotificationManager::sharedInstance().cancelAllCurrentMailNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bus->closeCalls().empty(); }));
    testsupport::drainMainQueue();
    // "Keep" was the last mail notification still showing; the one for "Read me" is closed already
    // and must not be closed twice.
    EXPECT_EQ(bus->closeCalls(), (std::vector<quint32>{3}));
    QStringList left;
    for (const auto& delivered : center.deliveredNotifications())
        left << delivered.request.identifier;
    EXPECT_EQ(left, (QStringList{u"reminder"_s, u"password"_s}));
}

TEST_F(MailNotificationTest, InboxWindowSetsTheBadgeAndOtherFoldersDoNot) {
    deliver({{u"One"_s, u"Bob"_s, u"bob@example.test"_s, u"1"_s, 30},
             {u"Two"_s, u"Bob"_s, u"bob@example.test"_s, u"2"_s, 20}});
    NotificationDispatcher::postSyncWindowArrivedForFolders({u"archive-id"_s}, accountId);
    testsupport::drainMainQueue();
    // Two unread messages have been notified by now, yet the badge has not moved: neither the
    // notifications nor another folder's window set it.
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 0);
    NotificationDispatcher::postLastSyncWindowArrivedForFolders({u"inbox-id"_s}, accountId);
    testsupport::drainMainQueue();
    EXPECT_EQ(notify::UserNotificationCenter::applicationIconBadgeNumber(), 2);
    // Policy "allow": the window raises no summary.
    fnd::MainLoop::runFor(0.2);
    // These two calls are the messages' own notifications.
    EXPECT_EQ(bus->notifyCalls().size(), 2u);
}

TEST_F(MailNotificationTest, ContentOfEachStyleAndItsIdentifiers) {
    struct SenderCase {
        QString name; // null: none set
        QString address;
        QString expected;
    };
    // The sender's name comes first, then the address, then a fixed text when both are missing.
    for (const auto& c : std::vector<SenderCase>{{u"Bob"_s, u"bob@example.test"_s, u"Bob"_s},
                                                 {QString(), u"bob@example.test"_s, u"bob@example.test"_s},
                                                 {QString(), QString(), u"Unknown Sender"_s}}) {
        const auto message = makeMessage({u"s"_s, c.name, c.address, u"p"_s});
        EXPECT_EQ(MailNotificationManager::notificationSenderNameForMessageItem(*message), c.expected)
            << c.address.toStdString();
    }
    // Paperclip: one attachment yes; two yes; an invitation's single ".ICS" no.
    const auto one = makeMessage({u"a"_s, u"Bob"_s, u"b@x.test"_s, u"p"_s, 60, false, 1});
    EXPECT_TRUE(MailNotificationManager::shouldShowAttachmentPaperclipForMessage(*one));
    const auto invite = makeMessage(
        {u"i"_s, u"Bob"_s, u"b@x.test"_s, u"p"_s, 60, false, 1, u"IPM.Schedule.Meeting.Request"_s});
    // Capitals on purpose: the calendar file has to be recognised whatever the case of its ending.
    invite->fileAttachments().front()->setDisplayName(u"invite.ICS"_s);
    EXPECT_FALSE(MailNotificationManager::shouldShowAttachmentPaperclipForMessage(*invite));
    // Still an invitation, but with two attachments at least one is more than the calendar file,
    // so the paperclip shows.
    const auto two = makeMessage(
        {u"i2"_s, u"Bob"_s, u"b@x.test"_s, u"p"_s, 60, false, 2, u"IPM.Schedule.Meeting.Request"_s});
    EXPECT_TRUE(MailNotificationManager::shouldShowAttachmentPaperclipForMessage(*two));

    ASSERT_TRUE(context->save());
    const auto full = MailNotificationManager::fullInformationNotificationForMessage(*one, u"default.caf"_s);
    EXPECT_EQ(full.title, u"Bob  \U0001F4CE"_s);
    // Subject and preview hold nothing but blanks and a line break. They count as empty and are
    // replaced by the fixed texts.
    const auto empty = MailNotificationManager::fullInformationNotificationForMessage(
        *makeMessage({u"  "_s, u"Bob"_s, u"b@x.test"_s, u" \n"_s}), std::nullopt);
    EXPECT_EQ(empty.subtitle, u"No Subject"_s);
    EXPECT_EQ(empty.alertBody, u"This message has no content."_s);
    EXPECT_EQ(empty.alertCategory, u"mailNotificationCategory"_s);
    // Neither the subject nor the preview may appear in this style; an invitation is told from
    // other mail by its text and its category.
    const auto senderOnly =
        MailNotificationManager::senderNameOnlyLocalNotificationForMessage(*invite, std::nullopt);
    EXPECT_EQ(senderOnly.title, u"Bob"_s);
    EXPECT_EQ(senderOnly.alertBody, u" \U0001F4C5 New Meeting Invitation"_s);
    EXPECT_EQ(senderOnly.alertCategory, u"mailMeetingNotificationCategory"_s);

    // A message's request is named by the message; a count-only one gets a new name each time.
    EXPECT_EQ(full.toUNNotificationRequest().identifier, one->objectID().uriRepresentation());
    const TKLocalNotification summary(u"2 New Messages"_s, std::nullopt,
                                      MailNotificationManager::countOnlyUserInfoDictionary());
    // The same object is asked twice and must answer with two names, so the identifier is made at
    // each call and cannot be used to find a summary again.
    EXPECT_NE(summary.toUNNotificationRequest().identifier, summary.toUNNotificationRequest().identifier);
}

TEST_F(MailNotificationTest, CountOnlyTextCountsUnreadMessagesAndInvitations) {
    struct Case {
        int messages;
        int invitations;
        std::optional<QString> expected;
    };
    for (const auto& c : std::vector<Case>{{3, 1, u"3 New Messages\n1 New Meeting Invitation"_s},
                                           {1, 0, u"1 New Message"_s},
                                           {0, 2, u"2 New Meeting Invitations"_s},
                                           {0, 0, std::nullopt}}) {
        // The rows share one inbox. Without this the counts would add up, and the second row would
        // find four messages and not one.
        for (const auto& message : inbox->inverseMessageItem())
            context->deleteObject(message);
        for (int i = 0; i < c.messages; ++i)
            makeMessage({u"m"_s + QString::number(i), u"Bob"_s, u"b@x.test"_s, u"p"_s});
        for (int i = 0; i < c.invitations; ++i)
            makeMessage({u"i"_s + QString::number(i), u"Bob"_s, u"b@x.test"_s, u"p"_s, 60, false, 0,
                         u"IPM.Schedule.Meeting.Request"_s});
        // A read message in every row, which must not be counted. In the last row it is alone in
        // the inbox, and the answer is no summary at all, not one saying zero.
        makeMessage({u"read"_s, u"Bob"_s, u"b@x.test"_s, u"p"_s, 60, true});
        ASSERT_TRUE(context->save());
        const auto summary = MailNotificationManager::countOnlyNotificationForUnreadMessagesForFolder(inbox);
        // Ends the test on a mismatch, so that the expected text below is read only when there is
        // one.
        ASSERT_EQ(summary.has_value(), c.expected.has_value());
        if (summary) {
            EXPECT_EQ(summary->alertBody, *c.expected);
            EXPECT_TRUE(summary->alertCategory.isEmpty());
            EXPECT_TRUE(
                LocalNotificationIdentifiers::isCountOnlyMessageAndInvitationNotification(summary->userInfo));
        }
    }
}

TEST_F(MailNotificationTest, WillUpdateIsPostedBeforeTheCallReturnsWithTheObjectsAndTheirContext) {
    const auto message = makeMessage({u"Changing"_s, u"Bob"_s, u"bob@example.test"_s, u"p"_s});
    ASSERT_TRUE(context->save());
    int seen = 0;
    // The token is held until the end of the test, past the post below.
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(NotificationDispatcher::kWillUpdateCoreData), nullptr, nullptr,
        [&](const fnd::Notification& notification) {
            EXPECT_EQ(NotificationDispatcher::willUpdateCoreDataManagedObject(notification), context);
            const auto objects = NotificationDispatcher::willUpdateCoreDataUpdatedSet(notification);
            // Inside the lambda a failed ASSERT leaves the lambda alone, not the test. The counter
            // is then not raised, and the check after the post fails as well.
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(objects[0], std::static_pointer_cast<store::ManagedObject>(message));
            ++seen;
        });
    NotificationDispatcher::postWillUpdatingCoreDataUpdatedObjects({message});
    // Checked straight after the call, without draining a queue or waiting: observers have to hear
    // of the change before the caller goes on to make it.
    EXPECT_EQ(seen, 1);
}

} // namespace mail_notification_test
