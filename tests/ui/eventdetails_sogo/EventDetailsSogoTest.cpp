// The event details screen against the real server (SOGo on loopback): bob invites alice by SMTP
// (python3-icalendar), the invitation mail comes with an Inbox Sync, the screen shows the meeting
// built from it, and the answer given with real taps offscreen goes out through the application's own
// services: the meeting response to the server (alice's PARTSTAT read back over CalDAV) and, where
// the organiser asked for responses, the response mail through the outbox (a METHOD:REPLY read at
// bob's IMAP box with python3's email and icalendar). The server's meeting requests never ask for
// responses; the case that needs it sets it on the meeting made from the mail.
#include "../eventdetails/EventDetailsTestSupport.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoMailFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/MailModelServices.h"
#include "platform/store/Predicate.h"
#include "platform/webengine/WebEngineView.h"
#include "store/StoreLog.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/InvitationBlock.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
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
                ASController::sharedInstance().syncFolderContentForAccountId(accountId, {inboxId}, nullptr,
                                                                             &error);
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
        const auto screen = EventDetailsViewController::createWithTemporaryCalendarItem(item);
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

// The invitation block of the message view over bob's real invitation mail: Tentative from its
// button reaches alice's calendar, and a tap on its time row opens the details of the mail's meeting.
TEST_F(EventDetailsSogo, InvitationBlockAnswersAndOpensTheDetails) {
    const QString uid = tag + u"-block"_s;
    const QString subject = tag + u" block planning"_s;
    uids << uid;
    meetingsTool({u"invite"_s, uid, subject, u"2027-08-02T13:00:00Z"_s});
    const auto context = ManagedObjectContextUtils::createContext();
    const auto invitation = waitForMessage(subject, context);
    ASSERT_TRUE(invitation) << "no invitation mail";
    auto root = std::make_shared<ui::ViewController>();
    navigation = std::make_shared<AppNavigationController>(root);
    window->setRootViewController(navigation);
    const auto block = InvitationBlock::blockForMessage(invitation);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->rows(),
              (std::vector<InvitationRows::Row>{InvitationRows::Row::Time, InvitationRows::Row::Response}));
    block->setFrame(QRectF(16, 16, 343, block->sizeThatFits(QSizeF(343, 0)).height()));
    root->view()->addSubview(block);
    window->layoutIfNeeded();
    uitest::saveScreenshot(*window, u"invitation-block-sogo"_s);

    auto* tentative =
        calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellTentativeButton"_s);
    ASSERT_TRUE(tentative);
    uitest::tap(*tentative);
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
    EXPECT_TRUE(tentative->isSelected());

    auto* time = calendar_ui_test_support::find(*window, u"InvitationTimeRow"_s);
    ASSERT_TRUE(time);
    uitest::tap(*time);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<EventDetailsViewController*>(navigation->topViewController()) != nullptr; },
        10));
    auto* details = dynamic_cast<EventDetailsViewController*>(navigation->topViewController());
    EXPECT_TRUE(details->showingInMemoryCalendarItem());
    ASSERT_TRUE(details->calendarItem());
    EXPECT_EQ(details->calendarItem()->uid(), uid);
    // The answer given in the block shows on the details of the same meeting.
    EXPECT_EQ(details->calendarItem()->responseType(), 2);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return details->view()->window() &&
                   details->view()->convertPointToView(QPointF(), nullptr).x() == 0 &&
                   details->notesView()->plainText().contains(u"Please come"_s);
        },
        20));
    ASSERT_TRUE(waitForPaintedNotes(*window, *details));
    uitest::saveScreenshot(*window, u"event-details-sogo-from-block"_s);
}

} // namespace eventdetails_sogo_test
