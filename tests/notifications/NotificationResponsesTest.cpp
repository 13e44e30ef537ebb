// The application delegate's answers to its notifications, driven through python3-dbusmock's
// notification daemon: ActionInvoked and NotificationReplied reach the delegate, which changes the
// store (delete, read, running-late and meeting-response mails) and opens screens through the shell's
// hooks, recorded here; the older per-notification callbacks on the same effects.
#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/AppDelegate+RegisterForNotifications.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "calendar/AttendeeItem.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingResponseItem.h"
#include "mail/BodyItem.h"
#include "mail/MailModelServices.h"
#include "mail/ManagedObjectDeletedMessage.h"
#include "mail/OutboxItem.h"
#include "notifications/mail/LocalNotificationIdentifiers.h"
#include "notifications/mail/TKLocalNotification.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/StoreLog.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>

namespace notification_responses_test {

using namespace Qt::StringLiterals;
namespace ids = LocalNotificationIdentifiers;

namespace {

// A meeting response mail made by the calendar side of the mail model, recorded.
class RecordingMessageCalendar : public MessageCalendar {
public:
    std::shared_ptr<MessageItem>
    createMeetingResponseMessage(qint64 responseStatus, const std::shared_ptr<CalendarItem>&,
                                 bool respondingToOccurrence,
                                 const store::ManagedObjectContextPtr& context) override {
        calls.push_back({responseStatus, respondingToOccurrence});
        auto message = MessageItem::insertInManagedObjectContext(context);
        message->setSubject(u"Response "_s + QString::number(responseStatus));
        message->setExchangeAccount(TKExchangeAccount::findWithAccountId(
            TKUserManager::sharedInstance().loggedOnAccountId(), context));
        return message;
    }
    std::vector<std::pair<qint64, bool>> calls;
};

class NotificationResponses : public notificationtest::NotificationStoreTest {
protected:
    void SetUp() override {
        NotificationStoreTest::SetUp();
        // The mail notification manager (made by earlier cases of the binary) would notify the saved
        // messages itself, under the same identifiers as this fixture's requests.
        account->setShowEmailNotificationSettings(2);
        ASSERT_TRUE(context->save());
        bus->restartDaemon({u"body"_s, u"actions"_s, u"inline-reply"_s});
        ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
        fnd::Device::setApplicationState(fnd::ApplicationState::Background);
        shell = std::make_shared<ShellServices>();
        delegate = std::make_shared<AppDelegate>(shell);
        root = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        auto window = std::make_shared<ui::Window>(QRectF(0, 0, 390, 844));
        window->setRootViewController(root);
        delegate->setWindow(window);
        delegate->registerDelegateWithCurrentNotificationCenter();
        AppDelegateRegisterForNotifications::requestUserConsentForNotifications();
        installRecorders();
        SendMailService::sharedInstance()->setOperationQueueSuspendedForTesting(true);
        calendarMails = std::make_shared<RecordingMessageCalendar>();
        MailModelServices::setCalendar(calendarMails);
        deleted = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(NotificationCenterUtil::kMailDeleteNotification), nullptr, nullptr,
            [this](const fnd::Notification&) { ++deleteNotices; });
    }
    void TearDown() override {
        deleted.reset();
        MailModelServices::setCalendar(nullptr);
        notify::UserNotificationCenter::current().setDelegate(nullptr);
        ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt);
        fnd::Device::setApplicationState(fnd::ApplicationState::Active);
        MeetingResponseService::resetSharedInstanceForTesting();
        SendMailService::resetSharedInstanceForTesting();
        testsupport::drainMainQueue();
        delegate.reset();
        shell.reset();
        lookup.reset();
        root.reset();
        bus->restartDaemon();
        NotificationStoreTest::TearDown();
    }

    void installRecorders() {
        ShellServices& services = *shell;
        services.messageViewController = [this](const std::shared_ptr<MessageItem>& message,
                                                const store::ManagedObjectContextPtr&,
                                                const std::shared_ptr<TKExchangeAccount>& owner) {
            hooks << u"message:"_s + message->subject() + u":"_s + (owner ? owner->accountId() : QString());
            return std::make_shared<ui::ViewController>();
        };
        services.replyViewController = [this](const std::shared_ptr<MessageItem>& message,
                                              const store::ManagedObjectContextPtr&) {
            hooks << u"reply:"_s + message->subject();
            return std::make_shared<ui::ViewController>();
        };
        services.presentComposeMessage = [this](const std::shared_ptr<MessageItem>& message, const auto&,
                                                const auto&, const auto&) {
            hooks << u"compose:"_s + message->subject();
            composed = message;
        };
        services.eventDetailsViewController = [this](const std::shared_ptr<CalendarItem>& item) {
            hooks << u"event:"_s + item->subject();
            return std::make_shared<ui::ViewController>();
        };
        services.containerViewController = [this] {
            hooks << u"container"_s;
            return std::make_shared<ui::ViewController>();
        };
        services.messageFolderNavigationController = [this] {
            hooks << u"mail root"_s;
            return std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        };
        services.showMailInContainer = [this] { hooks << u"container mail"_s; };
        services.selectMessageInContainer = [this](const std::shared_ptr<MessageItem>& message) {
            hooks << u"select:"_s + message->subject();
        };
        services.displayCalendarItemInContainer = [this](const std::shared_ptr<CalendarItem>& item) {
            hooks << u"container event:"_s + item->subject();
        };
        services.dismissEventList = [this] { hooks << u"dismiss event list"_s; };
        services.hideSlideOutMenu = [this] { hooks << u"hide menu"_s; };
    }

    // Shows the request on the daemon; its id there. The daemon numbers its Notify calls from 1 after
    // a restart (a replacing call gets a new number too); other notifications (new mail noticed by
    // the mail notification manager, reminders) may come in between, so the request is found by its
    // body, which only this fixture's requests have.
    quint32 show(const notify::NotificationRequest& request) {
        // (calls with this body so far, the id of the last of them)
        const auto matching = [&] {
            std::pair<size_t, quint32> found{0, 0};
            quint32 next = 0;
            for (const auto& call : bus->notifyCalls()) {
                const quint32 assigned = ++next;
                if (call.body == request.content.body)
                    found = {found.first + 1, assigned};
            }
            return found;
        };
        const size_t before = matching().first;
        notify::UserNotificationCenter::current().addNotificationRequest(request);
        EXPECT_TRUE(testsupport::waitUntil([&] { return matching().first > before; }))
            << request.content.body.toStdString();
        return matching().second;
    }
    notify::NotificationRequest
    messageNotification(const std::shared_ptr<MessageItem>& message,
                        const char16_t* category = ids::kMailNotificationCategory) {
        TKLocalNotification notification(u"[response test] "_s + message->subject(),
                                         QString::fromUtf16(category), std::nullopt, message->objectID());
        return notification.toUNNotificationRequest();
    }
    notify::NotificationRequest calendarNotification(const std::shared_ptr<CalendarItem>& item) {
        notify::NotificationRequest request;
        // A request of an identifier already shown replaces that notification: each gets its own.
        request.identifier = u"reminder-"_s + item->itemId() + u"-"_s + QString::number(++reminders);
        request.content.body = u"[response test] "_s + item->subject();
        request.content.categoryIdentifier = QString::fromUtf16(ids::kMeetingNotificationCategory);
        request.content.userInfo = {
            {QString::fromUtf16(ids::kCalendarIdKey), item->objectID().uriRepresentation()},
            {QString::fromUtf16(ids::kCalendarItemIdKey), item->itemId()}};
        return request;
    }
    std::shared_ptr<MessageItem> savedMessage(const QString& subject,
                                              const QString& itemClass = u"IPM.Note"_s) {
        auto message =
            makeMessage({subject, u"Bob"_s, u"bob@example.test"_s, u"p"_s, 60, false, 0, itemClass});
        EXPECT_TRUE(context->save());
        return message;
    }
    std::shared_ptr<CalendarItem> savedEvent(const QString& subject) {
        auto item = CalendarItem::insertInManagedObjectContext(context);
        item->setItemId(u"cal-"_s + subject);
        item->setSubject(subject);
        item->setStart(fnd::Date::now().addingTimeInterval(600));
        item->setEnd(fnd::Date::now().addingTimeInterval(2400));
        item->setExchangeAccount(account);
        item->setFolder(calendar);
        item->setMeetingStatus(3); // a meeting the user was invited to
        auto organizer = MessageEmailAddress::insertInManagedObjectContext(context);
        organizer->setEmailAddress(u"carol@example.test"_s);
        organizer->setDisplayName(u"Carol"_s);
        item->setOrganizer(organizer);
        auto attendee = AttendeeItem::insertInManagedObjectContext(context);
        auto address = MessageEmailAddress::insertInManagedObjectContext(context);
        address->setEmailAddress(u"alice@example.test"_s);
        attendee->setEmailAddress(address);
        attendee->setCalendarItem(item);
        EXPECT_TRUE(context->save());
        return item;
    }
    // Waits until the delegate has answered `count` responses (their log lines).
    bool waitForResponses(const QString& line, size_t count) {
        return testsupport::waitUntil(
            [&] { return testsupport::loggedLinesContaining(line).size() >= count; });
    }
    std::vector<std::shared_ptr<OutboxItem>> outboxItems() {
        // The context lives on with the fixture: the rows' relationships are read through it.
        lookup = ManagedObjectContextUtils::createContext();
        auto request = store::FetchRequest::withEntityName(OutboxItem::entityName());
        return StoreLog::fetch<OutboxItem>(lookup, request)
            .value_or(std::vector<std::shared_ptr<OutboxItem>>{});
    }

    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<AppDelegate> delegate;
    store::ManagedObjectContextPtr lookup;
    std::shared_ptr<ui::NavigationController> root;
    std::shared_ptr<RecordingMessageCalendar> calendarMails;
    std::shared_ptr<MessageItem> composed;
    QStringList hooks;
    int reminders = 0;
    int deleteNotices = 0;
    fnd::ObserverToken deleted;
};

} // namespace

// Each button of a new-mail notification, pressed on the desktop, on a message of its own.
TEST_F(NotificationResponses, MessageActionsFromTheDesktopChangeTheStoreAndOpenTheirScreens) {
    const auto shownMessage = savedMessage(u"Show me"_s);
    const auto doomed = savedMessage(u"Delete me"_s);
    const auto answered = savedMessage(u"Answer me"_s);
    const auto kept = savedMessage(u"Leave me"_s);
    const QString doomedUri = doomed->objectID().uriRepresentation();

    bus->invokeAction(show(messageNotification(shownMessage)), u"default"_s);
    ASSERT_TRUE(waitForResponses(u"Received notification to display a message"_s, 1));
    bus->invokeAction(show(messageNotification(doomed)), QString::fromUtf16(ids::kMailActionDelete));
    ASSERT_TRUE(waitForResponses(u"Received a notification to delete a message"_s, 1));
    bus->invokeAction(show(messageNotification(answered)), QString::fromUtf16(ids::kMailActionReply));
    ASSERT_TRUE(waitForResponses(u"Received a notification to reply to a message"_s, 1));
    // The user closes the last one: nothing happens to it.
    bus->closeNotification(show(messageNotification(kept)), 2);
    testsupport::drainMainQueue();

    EXPECT_EQ(hooks, (QStringList{u"message:Show me:"_s + accountId, u"reply:Answer me"_s}));
    // The message screen is presented in a navigation with a Done button that closes it.
    auto* presented = dynamic_cast<AppNavigationController*>(root->presentedViewController());
    ASSERT_NE(presented, nullptr);
    ASSERT_EQ(presented->viewControllers().size(), 1u);
    EXPECT_TRUE(presented->viewControllers()[0]->navigationItem().rightBarButtonItem());
    // The reply is presented above the screen already shown, never lost behind it.
    EXPECT_NE(dynamic_cast<AppNavigationController*>(presented->presentedViewController()), nullptr);

    // Delete: gone from the store, a delete record left for the server, the lists told.
    const auto worker = ManagedObjectContextUtils::createContext();
    EXPECT_FALSE(worker->existingObjectWithID(
        *stack->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(doomedUri)));
    auto deletes = store::FetchRequest::withEntityName(ManagedObjectDeletedMessage::entityName());
    EXPECT_EQ(worker->countForFetchRequest(deletes).valueOr(0), 1);
    EXPECT_EQ(deleteNotices, 1);
    // Reply: marked read and saved; the others unchanged.
    const auto fetched = [&](const std::shared_ptr<MessageItem>& message) {
        return std::dynamic_pointer_cast<MessageItem>(worker->existingObjectWithID(message->objectID()));
    };
    EXPECT_TRUE(fetched(answered)->isReadValue());
    EXPECT_FALSE(fetched(kept)->isReadValue());
    EXPECT_FALSE(fetched(shownMessage)->isReadValue());
}

TEST_F(NotificationResponses, TheMessageScreenClosesWithDoneAndTheReplyIsASheet) {
    const auto message = savedMessage(u"Screens"_s);
    delegate->didSelectViewOfMessageItem(message, context);
    auto* navigation = dynamic_cast<AppNavigationController*>(root->presentedViewController());
    ASSERT_NE(navigation, nullptr);
    const auto done = navigation->viewControllers().at(0)->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(done);
    done->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));

    // On the tablet the reply's compose screen is a form sheet; on the phone it fills the screen.
    for (const auto idiom : {ui::UserInterfaceIdiom::Pad, ui::UserInterfaceIdiom::Phone}) {
        ui::Device::currentDevice().setUserInterfaceIdiom(idiom);
        delegate->didSelectReplyToMessage(message, context);
        auto* reply = root->presentedViewController();
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(reply->modalPresentationStyle(), idiom == ui::UserInterfaceIdiom::Pad
                                                       ? ui::ModalPresentationStyle::FormSheet
                                                       : ui::ModalPresentationStyle::FullScreen);
        root->dismissViewControllerAnimated(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    }
    // The tablet shows the message in the container's mail pane instead.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    hooks.clear();
    delegate->didSelectViewOfMessageItem(message, context);
    EXPECT_EQ(hooks, (QStringList{u"container"_s, u"container mail"_s, u"select:Screens"_s}));
}

// Accept and decline on a meeting request: the message is read, the answer is stored for the server
// and, when the request asks for one, a response mail is queued for delivery.
TEST_F(NotificationResponses, AcceptAndDeclineAnswerTheMeetingRequest) {
    struct Case {
        const char16_t* action;
        qint64 status;
        bool responseRequested;
    };
    const Case cases[] = {{ids::kMeetingActionAccept, 1, true}, {ids::kMeetingActionDecline, 3, false}};
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(number);
        const QString subject = u"Meeting "_s + QString::number(++number);
        const auto message = savedMessage(subject, u"IPM.Schedule.Meeting.Request"_s);
        auto meeting = EmailMeetingRequestItem::insertInManagedObjectContext(context);
        meeting->setUId(u"uid-"_s + QString::number(number));
        meeting->setStartTime(fnd::Date::now().addingTimeInterval(3600));
        meeting->setEndTime(fnd::Date::now().addingTimeInterval(7200));
        meeting->setOrganizer(u"carol@example.test"_s);
        meeting->setResponseRequested(c.responseRequested);
        meeting->setMessageItem(message);
        ASSERT_TRUE(context->save());
        const size_t mailsBefore = calendarMails->calls.size();

        bus->invokeAction(show(messageNotification(message, ids::kMailMeetingNotificationCategory)),
                          QString::fromUtf16(c.action));
        std::shared_ptr<MeetingResponseItem> answer;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto worker = ManagedObjectContextUtils::createContext();
            auto request = store::FetchRequest::withEntityName(MeetingResponseItem::entityName());
            request.predicate = store::key(_MeetingResponseItemAttributes::uId) == QVariant(meeting->uId());
            answer = StoreLog::fetchFirst<MeetingResponseItem>(worker, request);
            return answer != nullptr;
        }));
        EXPECT_EQ(answer->responseValue(), c.status);
        EXPECT_EQ(answer->requestId(), message->itemId());
        EXPECT_EQ(answer->collectionId(), inbox->folderId());
        const auto worker = ManagedObjectContextUtils::createContext();
        EXPECT_TRUE(std::dynamic_pointer_cast<MessageItem>(worker->existingObjectWithID(message->objectID()))
                        ->isReadValue());
        if (c.responseRequested) {
            ASSERT_EQ(calendarMails->calls.size(), mailsBefore + 1);
            EXPECT_EQ(calendarMails->calls.back(), std::make_pair(c.status, false));
        } else {
            EXPECT_EQ(calendarMails->calls.size(), mailsBefore);
        }
    }
    // Only the requested response mail went to the outbox.
    ASSERT_TRUE(testsupport::waitUntil([&] { return outboxItems().size() == 1; }));
    EXPECT_EQ(outboxItems()[0]->outboxMessageItem()->subject(), u"Response 1"_s);
}

// Accept and decline with the calendar's own response mail: the outbox holds, for each, the mail to
// the organiser with the answer as a "meeting.ics" REPLY naming the account's attendee; an answer to
// one occurrence names the series' UID and the occurrence's RECURRENCE-ID.
TEST_F(NotificationResponses, AnsweringFromTheDesktopQueuesTheResponseMailInTheOutbox) {
    MailModelServices::setCalendar(nullptr);
    CalendarModelServices::installMailModelServices();
    account->setPrimarySMTPAddress(u"alice@example.test"_s);
    const fnd::Date occurrenceStart = fnd::Date::fromMSecsSinceEpoch(
        QDateTime::fromString(u"2031-06-03T09:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch());
    // The series the occurrence belongs to, as the calendar sync stored it.
    auto series = CalendarItem::insertInManagedObjectContext(context);
    series->setItemId(u"cal-series"_s);
    series->setUid(u"uid-series"_s);
    series->setSubject(u"Weekly"_s);
    series->setStart(occurrenceStart.addingTimeInterval(-7 * 86400));
    series->setEnd(occurrenceStart.addingTimeInterval(-7 * 86400 + 1800));
    series->setExchangeAccount(account);
    series->setFolder(calendar);
    series->setMeetingStatus(3);
    series->setOrganizer(
        MessageEmailAddress::createWithEmailAddress(u"carol@example.test"_s, u"Carol"_s, context));
    ASSERT_TRUE(context->save());

    struct Case {
        const char16_t* action;
        const char16_t* subject;
        const char16_t* uid;
        std::optional<fnd::Date> recurrenceId;
        const char16_t* expectedSubject;
        const char16_t* partstat;
        qint32 responseType;
    };
    const Case cases[] = {
        {ids::kMeetingActionAccept, u"Offsite", u"uid-offsite", std::nullopt, u"Accepted: Offsite",
         u"ACCEPTED", 2},
        {ids::kMeetingActionDecline, u"Weekly", u"uid-series", occurrenceStart, u"Declined: Weekly",
         u"DECLINED", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.subject).toStdString());
        const auto message = makeMessage({QString::fromUtf16(c.subject), u"Carol"_s, u"carol@example.test"_s,
                                          u"p"_s, 60, false, 0, u"IPM.Schedule.Meeting.Request"_s});
        message->setToRecipients(
            {MessageEmailAddress::createWithEmailAddress(u"alice@example.test"_s, u"Alice"_s, context)});
        auto meeting = EmailMeetingRequestItem::insertInManagedObjectContext(context);
        meeting->setUId(QString::fromUtf16(c.uid));
        meeting->setStartTime(c.recurrenceId.value_or(fnd::Date::now().addingTimeInterval(3600)));
        meeting->setEndTime(meeting->startTime()->addingTimeInterval(1800));
        meeting->setRecurrenceId(c.recurrenceId);
        meeting->setOrganizer(u"carol@example.test"_s);
        meeting->setOrganizerName(u"Carol"_s);
        meeting->setResponseRequested(true);
        meeting->setMessageItem(message);
        ASSERT_TRUE(context->save());
        const size_t before = outboxItems().size();

        bus->invokeAction(show(messageNotification(message, ids::kMailMeetingNotificationCategory)),
                          QString::fromUtf16(c.action));
        ASSERT_TRUE(testsupport::waitUntil([&] { return outboxItems().size() == before + 1; }));
        std::shared_ptr<MessageItem> mail;
        for (const auto& item : outboxItems()) {
            if (item->outboxMessageItem()->subject() == QString::fromUtf16(c.expectedSubject))
                mail = item->outboxMessageItem();
        }
        ASSERT_TRUE(mail);
        QStringList to;
        for (const auto& address : mail->toRecipients())
            to << address->emailAddress();
        EXPECT_EQ(to, QStringList{u"carol@example.test"_s});
        EXPECT_EQ(mail->meetingResponseTypeValue(), c.responseType);
        const auto parts = mail->fileAttachments();
        ASSERT_EQ(parts.size(), 1u);
        const auto& part = *parts.begin();
        EXPECT_EQ(part->displayName(), u"meeting.ics"_s);
        EXPECT_EQ(part->mimeType(), u"text/calendar; method=REPLY"_s);
        QFile file(part->absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Unfolded, as any reader sees it.
        const QString ics = QString::fromUtf8(file.readAll()).replace(u"\r\n "_s, QString());
        EXPECT_TRUE(ics.contains(u"\r\nMETHOD:REPLY\r\n"_s)) << ics.toStdString();
        EXPECT_TRUE(ics.contains(u"\r\nUID:"_s + QString::fromUtf16(c.uid) + u"\r\n"_s)) << ics.toStdString();
        EXPECT_TRUE(
            ics.contains(u"PARTSTAT="_s + QString::fromUtf16(c.partstat) + u":mailto:alice@example.test"_s))
            << ics.toStdString();
        EXPECT_EQ(ics.count(u"\r\nATTENDEE"_s), 1) << ics.toStdString();
        EXPECT_EQ(ics.contains(u"\r\nRECURRENCE-ID:20310603T090000Z\r\n"_s), c.recurrenceId.has_value())
            << ics.toStdString();
    }
}

// A calendar reminder: shown, answered to the organiser, and a running-late mail with the text typed
// into the notification.
TEST_F(NotificationResponses, ReminderActionsShowReplyAndSendRunningLateWithTheTypedText) {
    const auto item = savedEvent(u"Planning"_s);
    bus->invokeAction(show(calendarNotification(item)), u"default"_s);
    ASSERT_TRUE(waitForResponses(u"Received a notification to display a calendar item"_s, 1));
    EXPECT_EQ(root->viewControllers().size(), 2u); // the details screen pushed onto the root

    bus->invokeAction(show(calendarNotification(item)), QString::fromUtf16(ids::kCalendarActionReply));
    ASSERT_TRUE(waitForResponses(u"Received a notification to reply to a calendar item"_s, 1));
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->subject().contains(u"Planning"_s)) << composed->subject().toStdString();
    QStringList to;
    for (const auto& address : composed->toRecipients())
        to << address->emailAddress();
    EXPECT_EQ(to, QStringList{u"carol@example.test"_s});

    bus->reply(show(calendarNotification(item)), u"Stuck in traffic, 10 min"_s);
    ASSERT_TRUE(waitForResponses(u"running late message to a calendar item"_s, 1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outboxItems().size() == 1; }));
    const auto late = outboxItems()[0]->outboxMessageItem();
    EXPECT_TRUE(late->subject().startsWith(u"Running late"_s)) << late->subject().toStdString();
    const auto body = late->itemBody();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->body().contains(u"Stuck in traffic, 10 min"_s));
    EXPECT_EQ(hooks, (QStringList{u"event:Planning"_s, u"compose:"_s + composed->subject()}));
}

// What the delegate does with responses it cannot or must not act on: each completes once.
TEST_F(NotificationResponses, ResponsesThatCannotBeActedOnStillComplete) {
    const auto message = savedMessage(u"Gone"_s);
    const auto item = savedEvent(u"Standup"_s);
    const auto gone = messageNotification(message);
    context->deleteObject(message);
    ASSERT_TRUE(context->save());
    const auto respond = [&](const notify::NotificationRequest& request, const char16_t* action,
                             std::optional<QString> text = std::nullopt) {
        notify::NotificationResponse response;
        response.notification.request = request;
        response.actionIdentifier = QString::fromUtf16(action);
        response.userText = std::move(text);
        int completions = 0;
        delegate->didReceiveNotificationResponse(response, [&] { ++completions; });
        return completions;
    };
    EXPECT_EQ(respond(gone, notify::kDefaultActionIdentifier), 1);
    EXPECT_EQ(respond(gone, ids::kMailActionDelete), 1);
    // Running late without text is refused; the dismiss action does nothing.
    EXPECT_EQ(respond(calendarNotification(item), ids::kCalendarActionRunningLate), 1);
    EXPECT_EQ(respond(calendarNotification(item), notify::kDismissActionIdentifier), 1);
    // A URI of another entity is no message.
    notify::NotificationRequest wrong;
    wrong.content.userInfo = {
        {QString::fromUtf16(ids::kMessageItemCoreDataIdKey), item->objectID().uriRepresentation()}};
    EXPECT_EQ(respond(wrong, ids::kMailActionDelete), 1);
    // Neither key.
    EXPECT_EQ(respond(notify::NotificationRequest{}, notify::kDefaultActionIdentifier), 1);
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"neither the calendar item nor a message item"_s).empty());
    // During the store migration nothing is done at all.
    delegate->setDatabaseUpgradeInProgressForTesting(true);
    EXPECT_EQ(respond(calendarNotification(item), ids::kCalendarActionReply), 1);
    delegate->setDatabaseUpgradeInProgressForTesting(false);

    testsupport::drainMainQueue();
    EXPECT_TRUE(hooks.isEmpty()) << hooks.join(u", "_s).toStdString();
    EXPECT_EQ(deleteNotices, 0);
    EXPECT_TRUE(outboxItems().empty());
    const auto worker = ManagedObjectContextUtils::createContext();
    EXPECT_TRUE(worker->existingObjectWithID(item->objectID()));
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"should have been a text notification"_s).empty());
}

// Count-only: the mail list on the phone (menu closed), the container's mail on the tablet; the
// older callback also withdraws the notification.
TEST_F(NotificationResponses, CountOnlyOpensTheMailListAndTheOlderCallbackWithdrawsIt) {
    notify::NotificationRequest count;
    count.identifier = u"count-only"_s;
    count.content.body = u"3 new messages"_s;
    count.content.userInfo = {{QString::fromUtf16(ids::kCountOnlyMessageAndInvitationKey), true}};
    bus->invokeAction(show(count), u"default"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return hooks.size() >= 2; }));
    EXPECT_EQ(hooks, (QStringList{u"mail root"_s, u"hide menu"_s}));
    EXPECT_NE(delegate->window()->rootViewController(), root);

    hooks.clear();
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    notify::UserNotificationCenter::current().addNotificationRequest(count);
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return notify::UserNotificationCenter::current().deliveredNotifications().size() == 1; }));
    delegate->handleLocalNotification(count);
    EXPECT_EQ(hooks, QStringList{u"container mail"_s});
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return notify::UserNotificationCenter::current().deliveredNotifications().empty(); }));
}

// The older callbacks: a notification opened (or handed over at launch) and an action button with
// its response info; while active a reminder becomes the in-app alert and no banner.
TEST_F(NotificationResponses, OlderCallbacksAndNotificationsDueWhileActive) {
    const auto message = savedMessage(u"Launch"_s);
    const auto item = savedEvent(u"Review"_s);
    const QVariantMap launch{{u"identifier"_s, u"x"_s},
                             {u"userInfo"_s, messageNotification(message).content.userInfo}};
    delegate->handleLocalNotification(AppDelegate::localNotificationFromLaunchOption(launch));
    delegate->didReceiveLocalNotification(calendarNotification(item));
    EXPECT_EQ(hooks, (QStringList{u"message:Launch:"_s + accountId, u"event:Review"_s}));

    int completions = 0;
    // Running late with no typed text sends an empty one; without response info there is no such case.
    delegate->handleActionWithIdentifier(QString::fromUtf16(ids::kCalendarActionRunningLate),
                                         calendarNotification(item), std::nullopt, [&] { ++completions; });
    EXPECT_TRUE(outboxItems().empty());
    delegate->handleActionWithIdentifier(QString::fromUtf16(ids::kCalendarActionRunningLate),
                                         calendarNotification(item), QVariantMap{}, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return outboxItems().size() == 1; }));
    EXPECT_TRUE(outboxItems()[0]->outboxMessageItem()->subject().startsWith(u"Running late"_s));

    // A reminder due while the application is in front: the in-app alert, nothing on the desktop.
    fnd::Device::setApplicationState(fnd::ApplicationState::Active);
    bus->clearCalls();
    notify::UserNotificationCenter::current().addNotificationRequest(calendarNotification(item));
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return !testsupport::loggedLinesContaining(u"Calendar Event"_s).empty(); }));
    testsupport::drainMainQueue();
    EXPECT_TRUE(bus->notifyCalls().empty());
    // The older callback does the same and withdraws the notification.
    delegate->didReceiveLocalNotification(calendarNotification(item));
    EXPECT_GE(testsupport::loggedLinesContaining(u"Calendar Event"_s).size(), 2u);
}

} // namespace notification_responses_test
