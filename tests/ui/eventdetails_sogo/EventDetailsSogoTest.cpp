// The event details screen against the real server (SOGo on loopback): bob invites alice by SMTP
// (python3-icalendar), the invitation mail comes with an Inbox Sync, the screen shows the meeting
// built from it, and the answer given with real taps offscreen goes out through the application's own
// services: the meeting response to the server (alice's PARTSTAT read back over CalDAV) and, where
// the organiser asked for responses, the response mail through the outbox (a METHOD:REPLY read at
// bob's IMAP box with python3's email and icalendar). The server's meeting requests never ask for
// responses; the case that needs it sets it on the meeting made from the mail.
#include "../compose/ComposeDriving.h"
#include "../eventdetails/EventDetailsTestSupport.h"
#include "InstalledMailServices.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/MailModelServices.h"
#include "platform/store/Predicate.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/RichTextEditor.h"
#include "ui/compose/TokenCell.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsCells.h"
#include "ui/eventdetails/InvitationBlock.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace eventdetails_sogo_test {

using namespace Qt::StringLiterals;
using namespace eventdetails_test;

namespace {

const QString kMeetingsScript = QStringLiteral(VESQUOR_MEETINGS_SCRIPT);

QJsonDocument meetingsTool(const QStringList& arguments) {
    return QJsonDocument::fromJson(sogomail::pythonTool(kMeetingsScript, arguments));
}

class EventDetailsSogo : public sogomail::InboxWithDownloadsTest {
protected:
    EventDetailsSogo()
        : InboxWithDownloadsTest(u"vqdetails-"_s, u"14.1"_s) {}
    void adjustAccount(TKExchangeAccount& account) override { account.setPrimarySMTPAddress(sogo::kAddress); }

    void SetUp() override {
        InboxWithDownloadsTest::SetUp();
        if (HasFatalFailure())
            return;
        CalendarModelServices::installMailModelServices();
        SendMailService::resetSharedInstanceForTesting();
        SendMailService::sharedInstance()->setProtectedDataAvailable(true);
        SendMailService::sharedInstance()->startSendMailProcessing();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (!tag.isEmpty())
            meetingsTool(QStringList{u"purge"_s, tag} + uids);
        if (const auto service = MeetingResponseService::instance())
            testsupport::waitUntil([&] { return service->isIdle(); }, 60);
        MeetingResponseService::resetSharedInstanceForTesting();
        SendMailService::resetSharedInstanceForTesting();
        MailModelServices::setCalendar(nullptr);
        InboxWithDownloadsTest::TearDown();
    }

    // The Inbox message with that subject, once a Sync brought it, in the context.
    std::shared_ptr<MessageItem> waitForMessage(const QString& subject,
                                                const store::ManagedObjectContextPtr& context) {
        std::shared_ptr<MessageItem> found;
        testsupport::waitUntil(
            [&] {
                fnd::Error error;
                setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error);
                auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
                request.predicate = store::key(_MessageItemAttributes::subject) == subject;
                found = StoreLog::fetchFirst<MessageItem>(context, request);
                return found != nullptr;
            },
            60);
        return found;
    }
    ui::View* toolbarButton(const QString& identifier) {
        return eventdetails_test::toolbarButton(*window, *navigation, identifier);
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
    QStringList uids;
};

} // namespace

TEST_F(EventDetailsSogo, AnswerFromTheDetailsOfAnInvitationReachesTheServerAndTheOrganiser) {
    struct Case {
        const char16_t* button;
        const char16_t* row;
        const char* partstat;
        const char16_t* replyPrefix;
        bool responseRequested;
    } cases[] = {
        {u"EventDetailsAcceptButton", u"Accept", "ACCEPTED", u"Accepted: ", false},
        {u"EventDetailsDeclineButton", u"Decline", "DECLINED", u"Declined: ", true},
    };
    int day = 1;
    for (const auto& c : cases) {
        const QString row = QString::fromUtf16(c.row);
        SCOPED_TRACE(row.toStdString());
        const QString uid = tag + u"-"_s + row;
        const QString subject = tag + u" review "_s + row;
        uids << uid;
        meetingsTool({u"invite"_s, uid, subject, u"2027-07-0%1T09:00:00Z"_s.arg(day++)});
        const auto context = ManagedObjectContextUtils::createContext();
        const auto invitation = waitForMessage(subject, context);
        ASSERT_TRUE(invitation) << "no invitation mail";
        // The message view's way in: the meeting made from the mail, never stored.
        const auto item = CalendarItem::calendarItemFromMessageItemManagedObjectContext(*invitation, context);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->organizer());
        // The server's meeting requests carry no ResponseRequested: answered at once, without a mail.
        // The second case asks for responses as an Exchange organiser's request does (set on the
        // item made from the mail), which brings the sheet and the response mail.
        EXPECT_FALSE(item->isResponseRequestedValue());
        item->setIsResponseRequested(c.responseRequested);
        EXPECT_EQ(item->organizer()->emailAddress(), u"bob@example.test"_s);
        const auto screen = EventDetailsViewController::createWithTemporaryCalendarItem(
            item, event_screens_test_services::detailsServices());
        navigation = std::make_shared<AppNavigationController>(screen);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        ASSERT_TRUE(waitForPaintedNotes(*window, *screen));
        uitest::saveScreenshot(*window, u"event-details-sogo-invitation-"_s + row);

        ui::View* button = toolbarButton(QString::fromUtf16(c.button));
        ASSERT_TRUE(button);
        uitest::tap(*button);
        if (c.responseRequested)
            ASSERT_TRUE(tapSheetRow(*window, row));
        const auto service = MeetingResponseService::instance();
        ASSERT_TRUE(testsupport::waitUntil([&] { return service->isIdle(); }, 90));

        QJsonObject event;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                event = meetingsTool({u"event"_s, uid}).object();
                return event[u"attendees"_s].toObject()[u"alice@example.test"_s].toString() ==
                       QString::fromLatin1(c.partstat);
            },
            60))
            << "alice's copy: " << QJsonDocument(event).toJson().toStdString();

        if (!c.responseRequested)
            continue;
        QJsonObject reply;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto& value : meetingsTool({u"mails"_s, u"bob"_s, subject}).array())
                    if (value.toObject()[u"subject"_s].toString() ==
                        QString::fromUtf16(c.replyPrefix) + subject)
                        reply = value.toObject();
                return !reply.isEmpty();
            },
            90))
            << "no reply at bob's";
        EXPECT_EQ(reply[u"to"_s].toArray(), QJsonArray{u"bob@example.test"_s});
        const auto parts = reply[u"calendar"_s].toArray();
        ASSERT_EQ(parts.size(), 1);
        const auto part = parts.at(0).toObject();
        EXPECT_EQ(part[u"method"_s].toString(), u"REPLY"_s);
        EXPECT_EQ(part[u"uids"_s].toArray(), QJsonArray{uid});
        EXPECT_EQ(part[u"attendees"_s].toObject()[u"alice@example.test"_s].toString(),
                  QString::fromLatin1(c.partstat));
    }
}

// The invitation block of the message view over bob's real invitation mail, on the phone in a
// screen pushed over the list: a tap on its time row opens nothing; Tentative from its button
// reaches alice's calendar, and the answered screen goes back to the list.
TEST_F(EventDetailsSogo, InvitationBlockAnswersAndTheAnsweredScreenLeaves) {
    const QString uid = tag + u"-block"_s;
    const QString subject = tag + u" block planning"_s;
    uids << uid;
    meetingsTool({u"invite"_s, uid, subject, u"2027-08-02T13:00:00Z"_s});
    const auto context = ManagedObjectContextUtils::createContext();
    const auto invitation = waitForMessage(subject, context);
    ASSERT_TRUE(invitation) << "no invitation mail";
    auto list = std::make_shared<ui::ViewController>();
    navigation = std::make_shared<AppNavigationController>(list);
    window->setRootViewController(navigation);
    auto screen = std::make_shared<ui::ViewController>();
    navigation->pushViewController(screen, false);
    const auto block = InvitationBlock::create(
        invitation, {event_screens_test_services::responseServices(),
                     calendar_test_services::calendarServices(), [](const CalendarItemPtr& item) {
                         return EventDetailsViewController::createWithTemporaryCalendarItem(
                             item, event_screens_test_services::detailsServices());
                     }});
    ASSERT_TRUE(block);
    EXPECT_EQ(block->rows(),
              (std::vector<InvitationRows::Row>{InvitationRows::Row::Time, InvitationRows::Row::Response}));
    block->setFrame(QRectF(16, 16, 343, block->sizeThatFits(QSizeF(343, 0)).height()));
    screen->view()->addSubview(block);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"invitation-block-sogo"_s);

    auto* time = calendar_ui_test_support::find(*window, u"InvitationTimeRow"_s);
    ASSERT_TRUE(time);
    uitest::tap(*time);
    QCoreApplication::sendPostedEvents();
    window->layoutIfNeeded();
    EXPECT_EQ(navigation->topViewController(), screen.get()) << "the time row opens nothing";
    EXPECT_EQ(navigation->presentedViewController(), nullptr);

    ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellTentativeButton"_s));
    const auto service = MeetingResponseService::instance();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service->isIdle(); }, 90));
    QJsonObject event;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            event = meetingsTool({u"event"_s, uid}).object();
            return event[u"attendees"_s].toObject()[u"alice@example.test"_s].toString() == u"TENTATIVE"_s;
        },
        60))
        << "alice's copy: " << QJsonDocument(event).toJson().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == list.get(); }))
        << "the answered screen stays";
    ASSERT_TRUE(block->calendarItem());
    EXPECT_EQ(block->calendarItem()->responseType(), 2);
    EXPECT_TRUE(block->isRespondedMeeting());
}

// Bob's invitation shows alice available; alice then stores a meeting of hers over the same time
// (CalDAV). The calendar Sync through the account controller brings it, and the block's line, which
// follows that Sync's notifications, turns into the conflict.
TEST_F(EventDetailsSogo, ACalendarSyncBringingAClashTurnsTheInvitationLineIntoTheConflict) {
    const QString uid = tag + u"-synced"_s;
    const QString clash = tag + u"-clash"_s;
    const QString subject = tag + u" synced review"_s;
    uids << uid << clash;
    meetingsTool({u"invite"_s, uid, subject, u"2027-11-17T06:00:00Z"_s});
    const auto context = ManagedObjectContextUtils::createContext();
    const auto invitation = waitForMessage(subject, context);
    ASSERT_TRUE(invitation) << "no invitation mail";
    auto root = std::make_shared<ui::ViewController>();
    navigation = std::make_shared<AppNavigationController>(root);
    window->setRootViewController(navigation);
    const auto block = InvitationBlock::create(
        invitation,
        {event_screens_test_services::responseServices(), calendar_test_services::calendarServices(), {}});
    ASSERT_TRUE(block);
    block->setFrame(QRectF(16, 16, 343, block->sizeThatFits(QSizeF(343, 0)).height()));
    root->view()->addSubview(block);
    window->layoutIfNeeded();
    ASSERT_EQ(block->banner()->messageLabel()->text(), u"You are available"_s);

    meetingsTool({u"organise"_s, clash, tag + u" clashing call"_s, u"2027-11-17T06:30:00Z"_s});
    const auto calendar = Folder::getFolderForAccountId(accountId, FolderTypeCalendar, context);
    ASSERT_TRUE(calendar);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            fnd::Error error;
            setuptestsupport::syncFolderContent(accountId, {calendar->folderId()}, nullptr, &error);
            return block->banner()->messageLabel()->text() == u"This event conflicts with another event"_s;
        },
        60))
        << block->banner()->messageLabel()->text().toStdString();
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"invitation-block-sogo-after-sync"_s);
}

// The organiser deletes her meeting with a comment: the details of alice's own meeting (stored by
// CalDAV, brought by a calendar Sync), Delete, "Delete & Comment", the comment typed in the real
// compose screen and sent; the event is gone from alice's calendar over CalDAV, and bob receives
// one cancellation, with the comment and its METHOD:CANCEL part (the server sends none itself).
TEST_F(EventDetailsSogo, OrganizerDeletesWithACommentAndBobIsToldOnce) {
    const QString uid = tag + u"-cancel"_s;
    const QString subject = tag + u" cancelled sync"_s;
    uids << uid;
    meetingsTool({u"organise"_s, uid, subject, u"2027-10-04T10:00:00Z"_s});
    // As the application: the controller's services post the meeting mails of a confirmed delete
    // through the outbox.
    const testsupport::InstalledMailServices services(testsupport::InstalledMailServices::Outbox::Idle);
    const auto context = ManagedObjectContextUtils::createContext();
    const auto calendar = Folder::getFolderForAccountId(accountId, FolderTypeCalendar, context);
    ASSERT_TRUE(calendar);
    CalendarItemPtr item;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            fnd::Error error;
            setuptestsupport::syncFolderContent(accountId, {calendar->folderId()}, nullptr, &error);
            auto request = store::FetchRequest::withEntityName(CalendarItem::entityName());
            request.predicate = store::key(_CalendarItemAttributes::uid) == uid;
            item = StoreLog::fetchFirst<CalendarItem>(context, request);
            return item != nullptr;
        },
        60))
        << "alice's meeting never came";
    ASSERT_TRUE(item->isSelfOrganizedMeeting());
    ASSERT_FALSE(item->attendees().empty());

    const auto screen = std::make_shared<EventDetailsViewController>(
        item, EventDetailsScreen::DeletedCallback{}, event_screens_test_services::detailsServices());
    navigation = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ui::View* trash = toolbarButton(u"EventDetailsDeleteButton"_s);
    ASSERT_TRUE(trash);
    uitest::tap(*trash);
    ASSERT_TRUE(tapSheetRow(*window, u"Delete & Comment"_s));
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            compose = shown ? dynamic_cast<NewMessageViewController*>(shown->topViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
        },
        60));
    window->layoutIfNeeded();
    EXPECT_EQ(compose->subjectText(), u"Canceled: "_s + subject);
    const QString comment = u"Sorry, moved to next week "_s + tag;
    ASSERT_NO_FATAL_FAILURE(compose_driving::typeIntoEditor(*compose, comment));
    auto* send = dynamic_cast<ui::Button*>(compose->sendBarButtonItem()->barView().get());
    ASSERT_TRUE(send);
    uitest::tap(*send);

    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return meetingsTool({u"event"_s, uid}).isNull();
        },
        90))
        << "still in alice's calendar";
    QJsonArray cancellations;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            cancellations = QJsonArray();
            for (const auto& value : meetingsTool({u"mails"_s, u"bob"_s, subject}).array())
                if (value.toObject()[u"subject"_s].toString() == u"Canceled: "_s + subject)
                    cancellations.append(value);
            return !cancellations.isEmpty();
        },
        90))
        << "no cancellation at bob's";
    ASSERT_EQ(cancellations.size(), 1) << QJsonDocument(cancellations).toJson().toStdString();
    const auto mail = cancellations.at(0).toObject();
    EXPECT_TRUE(mail[u"text"_s].toString().contains(comment)) << mail[u"text"_s].toString().toStdString();
    const auto parts = mail[u"calendar"_s].toArray();
    ASSERT_EQ(parts.size(), 1) << QJsonDocument(mail).toJson().toStdString();
    EXPECT_EQ(parts.at(0).toObject()[u"method"_s].toString(), u"CANCEL"_s);
    EXPECT_EQ(parts.at(0).toObject()[u"uids"_s].toArray(), QJsonArray{uid});
}

// "Running late" and Forward from the details of bob's invitation, each through the real compose
// screen and the outbox: bob's IMAP box receives the running-late mail (a plain mail) and the
// forward of the invitation, read with python3's email and icalendar.
TEST_F(EventDetailsSogo, RunningLateAndForwardReachBob) {
    const QString uid = tag + u"-late"_s;
    const QString subject = tag + u" late standup"_s;
    uids << uid;
    meetingsTool({u"invite"_s, uid, subject, u"2027-09-06T08:00:00Z"_s});
    const auto context = ManagedObjectContextUtils::createContext();
    const auto invitation = waitForMessage(subject, context);
    ASSERT_TRUE(invitation) << "no invitation mail";
    const auto item = CalendarItem::calendarItemFromMessageItemManagedObjectContext(*invitation, context);
    ASSERT_TRUE(item);
    for (const bool forward : {false, true}) {
        SCOPED_TRACE(forward ? "forward" : "running late");
        const auto screen = EventDetailsViewController::createWithTemporaryCalendarItem(
            item, event_screens_test_services::detailsServices());
        navigation = std::make_shared<AppNavigationController>(screen);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        if (forward) {
            ui::View* operations = toolbarButton(u"EventDetailsOperationsButton"_s);
            ASSERT_TRUE(operations);
            uitest::tap(*operations);
            ASSERT_TRUE(tapSheetRow(*window, u"Forward"_s));
        } else {
            auto* row = calendar_ui_test_support::find<EventDetailsViewFastJoinCell>(
                *window, u"EventDetailsFastJoinCell"_s);
            ASSERT_TRUE(row);
            uitest::tap(*row->lateButton());
        }
        NewMessageViewController* compose = nullptr;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                auto* shown = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
                compose =
                    shown ? dynamic_cast<NewMessageViewController*>(shown->topViewController()) : nullptr;
                return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
            },
            60));
        window->layoutIfNeeded();
        if (forward) {
            RXTokenField* field = compose->toTokenFieldCell()->tokenField();
            uitest::tap(*field);
            uitest::typeText(field->editor(), u"bob@example.test,"_s);
            ASSERT_EQ(field->tokens().size(), 1u);
        }
        uitest::saveScreenshot(*window, forward ? u"event-details-sogo-forward-compose"_s
                                                : u"event-details-sogo-late-compose"_s);
        auto* send = dynamic_cast<ui::Button*>(compose->sendBarButtonItem()->barView().get());
        ASSERT_TRUE(send);
        ASSERT_TRUE(compose->sendBarButtonItem()->isEnabled());
        uitest::tap(*send);

        const QString expected = forward ? subject : u"Running late: "_s + subject;
        QJsonObject mail;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto& value : meetingsTool({u"mails"_s, u"bob"_s, subject}).array()) {
                    const QString got = value.toObject()[u"subject"_s].toString();
                    if (forward
                            ? got != subject && got.endsWith(subject) && !got.startsWith(u"Running late"_s)
                            : got == expected)
                        mail = value.toObject();
                }
                return !mail.isEmpty();
            },
            90))
            << "nothing at bob's for " << expected.toStdString();
        EXPECT_EQ(mail[u"to"_s].toArray(), QJsonArray{u"bob@example.test"_s});
        const auto parts = mail[u"calendar"_s].toArray();
        if (forward) {
            // A smart forward naming the invitation mail: the server puts the invitation's text
            // under the user's. It builds no meeting request from it (the invitation's calendar
            // part is left out), and a forward naming an event of the calendar it refuses
            // outright ("SmartForward not-implemented on non-mail folders."); the request the
            // server is meant to build the meeting request from is checked on the stand-in
            // (activesync_services' outbox cases). So only the text is checked here.
            EXPECT_TRUE(mail[u"text"_s].toString().contains(u"Please come to "_s + subject))
                << QJsonDocument(mail).toJson().toStdString();
        } else {
            EXPECT_TRUE(parts.isEmpty()) << "a plain mail";
            EXPECT_TRUE(mail[u"text"_s].toString().contains(u"I am running late for this meeting."_s))
                << QJsonDocument(mail).toJson().toStdString();
        }
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }, 30));
    }
}

} // namespace eventdetails_sogo_test
