// The invitation block of the message view over a real store: which rows a meeting mail gets, the
// answer from its buttons through the response workflow (recording services), the cancellation that
// removes the event only when its organiser sent it, the availability line, and screenshots in the
// four looks.
#include "ui/eventdetails/InvitationBlock.h"

#include "EventDetailsTestSupport.h"
#include "StoreWriteLock.h"
#include "app/composition/ApplicationComposition.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingRecurrence.h"
#include "mail/MailModelServices.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;
using IRow = InvitationRows::Row;

TEST(InvitationRowsTest, RowsByStateFolderAndRole) {
    struct Case {
        InvitationRows::Shape shape;
        std::vector<IRow> rows;
    } cases[] = {
        {{0, true, true, false, false, false}, {}},
        {{5, true, true, false, false, false}, {IRow::Time, IRow::Location, IRow::Response}},
        {{5, false, true, false, false, false}, {IRow::Time, IRow::Response}},
        // Sent Items (no answers there), the user's own meeting, a delegate's copy: no action row.
        {{5, true, false, false, false, false}, {IRow::Time, IRow::Location}},
        {{5, false, true, false, true, false}, {IRow::Time}},
        {{5, false, true, false, false, true}, {IRow::Time}},
        // Answers of others: no action row.
        {{1, true, true, false, false, false}, {IRow::Time, IRow::Location}},
        {{4, false, true, true, false, false}, {IRow::Time, IRow::RemoveFromCalendar}},
        {{4, false, true, false, false, false}, {IRow::Time}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvitationRows::rows(c.shape), c.rows) << c.shape.meetingState;
    EXPECT_EQ(InvitationRows::prefixForMeetingState(3), u"Tentatively Accepted"_s);
    EXPECT_EQ(InvitationRows::prefixForMeetingState(9), u"Meeting"_s);
    EXPECT_TRUE(InvitationRows::supportCalendarResponseForFolderType(12));
    EXPECT_FALSE(InvitationRows::supportCalendarResponseForFolderType(5));
    EXPECT_TRUE(InvitationRows::mayRemoveCancelledEvent(u"Boss@Example.test"_s, u"boss@example.test"_s));
    EXPECT_FALSE(InvitationRows::mayRemoveCancelledEvent(u"mallory@example.test"_s, u"boss@example.test"_s));
    EXPECT_FALSE(InvitationRows::mayRemoveCancelledEvent(QString(), QString()));
}

namespace {

struct InvitationBlockTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // A save under another process's write lock fails after half a second (the failed removal).
        store.emplace(500);
        recorder.context = store->context;
        CalendarModelServices::installMailModelServices();
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                    store->account);
        ASSERT_TRUE(store->context->save());
    }
    void TearDown() override {
        MailModelServices::setCalendar(nullptr);
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // A meeting mail of the class from `sender` about the meeting `uid`.
    MessageItemPtr addMeetingMail(const QString& itemClass, const QString& uid, const QString& sender,
                                  const QString& location = QString()) {
        const auto& context = store->context;
        auto message = MessageItem::insertInManagedObjectContext(context);
        message->setItemId(u"mail-"_s + uid);
        message->setItemClass(itemClass);
        message->setSubject(u"Design review"_s);
        message->setParentFolder(inbox);
        message->setExchangeAccount(store->account);
        message->setFrom(MessageEmailAddress::createWithEmailAddress(sender, u"Sender"_s, context));
        auto request = EmailMeetingRequestItem::insertInManagedObjectContext(context);
        request->setUId(uid);
        request->setStartTime(calendar_ui_test_support::localTime(1, 14));
        request->setEndTime(calendar_ui_test_support::localTime(1, 15));
        request->setLocation(location);
        request->setOrganizer(u"boss@example.test"_s);
        request->setOrganizerName(u"Big Boss"_s);
        request->setResponseRequested(false);
        request->setMessageItem(message);
        EXPECT_TRUE(context->save());
        return message;
    }
    std::shared_ptr<InvitationBlock> showBlock(const MessageItemPtr& message) {
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}},
            [this](ui::ViewController*, const MessageItemPtr& deleted) { deletedMails.push_back(deleted); });
        EXPECT_TRUE(block);
        if (!block)
            return nullptr;
        const double width = window->bounds().width() - 32;
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        add(block);
        return block;
    }

    std::optional<CalendarStore> store;
    Recorder recorder;
    FolderPtr inbox;
    std::vector<MessageItemPtr> deletedMails;
};

} // namespace

TEST_F(InvitationBlockTest, AcceptFromTheBlockAnswersTheMailsMeeting) {
    const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-review"_s,
                                        u"boss@example.test"_s, u"Room 4, 1 Infinite Loop, Cupertino"_s);
    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->rows(), (std::vector<IRow>{IRow::Time, IRow::Location, IRow::Response}));
    // A free day: the availability line.
    EXPECT_FALSE(block->banner()->isHidden());
    EXPECT_EQ(block->banner()->messageLabel()->text(), u"You are available"_s);
    auto* accept =
        calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].status, 1);
    EXPECT_EQ(recorder.responses[0].requestId, u"mail-uid-review"_s);
    EXPECT_EQ(recorder.responses[0].collectionId, u"inbox"_s);
    EXPECT_EQ(recorder.responses[0].uid, u"uid-review"_s);
    EXPECT_TRUE(accept->isSelected());
    EXPECT_TRUE(block->isRespondedMeeting());
    // The meeting made from the mail is never stored.
    EXPECT_FALSE(CalendarItem::findBaseOrNormalMeetingForUidAccount(u"uid-review"_s, store->account));
}

TEST_F(InvitationBlockTest, ConflictShowsTheAlertLine) {
    store
        ->addEvent(u"Busy already"_s, calendar_ui_test_support::localTime(1, 14, 30),
                   calendar_ui_test_support::localTime(1, 16))
        ->setBusyStatus(2);
    ASSERT_TRUE(store->context->save());
    const auto block =
        showBlock(addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-clash"_s, u"boss@example.test"_s));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->banner()->messageLabel()->text(), u"This event conflicts with another event"_s);
}

TEST_F(InvitationBlockTest, CancellationRemovesTheEventOnlyWhenItsOrganizerSentIt) {
    for (const bool fromOrganizer : {true, false}) {
        SCOPED_TRACE(fromOrganizer);
        const QString uid = fromOrganizer ? u"uid-cancel-1"_s : u"uid-cancel-2"_s;
        auto event = addInvitation(*store, u"Cancelled "_s + uid);
        event->setUid(uid);
        ASSERT_TRUE(store->context->save());
        const auto block =
            showBlock(addMeetingMail(u"IPM.Schedule.Meeting.Canceled"_s, uid,
                                     fromOrganizer ? u"BOSS@example.test"_s : u"mallory@example.test"_s));
        ASSERT_TRUE(block);
        auto* remove =
            calendar_ui_test_support::find<ui::Button>(*window, u"removeFromCalendarCellIdentifier"_s);
        if (!fromOrganizer) {
            EXPECT_EQ(block->rows(), std::vector<IRow>{IRow::Time});
            EXPECT_EQ(remove, nullptr);
            EXPECT_FALSE(event->isMarkedForDeleteValue());
            EXPECT_EQ(deletedMails.size(), 1u) << "nothing more deleted";
            continue;
        }
        EXPECT_EQ(block->rows(), (std::vector<IRow>{IRow::Time, IRow::RemoveFromCalendar}));
        EXPECT_TRUE(block->banner()->isHidden());
        ASSERT_TRUE(remove);
        uitest::tap(*remove);
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored =
            std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(event->objectID()));
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->isMarkedForDeleteValue());
        EXPECT_EQ(recorder.syncs.size(), 1u);
        // Then the cancellation mail goes, as the trash action takes it.
        ASSERT_EQ(deletedMails.size(), 1u);
        EXPECT_EQ(deletedMails[0]->itemId(), u"mail-"_s + uid);
        block->removeFromSuperview();
    }
}

// A cancelled event the store cannot delete (another process holds its write lock) stays in the
// calendar, and so does its mail; an alert says so, and the row stays to try again.
TEST_F(InvitationBlockTest, ARemovalTheStoreRefusesKeepsTheEventAndTheMailAndSaysSo) {
    const QString uid = u"uid-cancel-locked"_s;
    auto event = addInvitation(*store, u"Cancelled while locked"_s);
    event->setUid(uid);
    ASSERT_TRUE(store->context->save());
    const auto block =
        showBlock(addMeetingMail(u"IPM.Schedule.Meeting.Canceled"_s, uid, u"boss@example.test"_s));
    ASSERT_TRUE(block);
    auto* remove = calendar_ui_test_support::find<ui::Button>(*window, u"removeFromCalendarCellIdentifier"_s);
    ASSERT_TRUE(remove);
    {
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        uitest::tap(*remove);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() != nullptr; }, 30));
    auto* alert = dynamic_cast<ui::AlertController*>(root->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Cannot Delete Event"_s);
    saveScreenshot(u"invitation-block-removal-failed-phone"_s);
    EXPECT_FALSE(event->isMarkedForDeleteValue()) << "the writer put the event back";
    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(event->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isMarkedForDeleteValue());
    EXPECT_TRUE(recorder.syncs.empty());
    EXPECT_TRUE(deletedMails.empty());
    EXPECT_TRUE(remove->isEnabled());
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // The store free again: the same row removes the event, then the mail goes.
    uitest::tap(*remove);
    EXPECT_TRUE(event->isMarkedForDeleteValue());
    EXPECT_EQ(recorder.syncs.size(), 1u);
    EXPECT_EQ(deletedMails.size(), 1u);
}

TEST_F(InvitationBlockTest, ScreenshotsInTheFourLooks) {
    int serial = 0;
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        const auto message =
            addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-look-%1"_s.arg(++serial),
                           u"boss@example.test"_s, u"1 Infinite Loop, Cupertino; +1 650 253 0000"_s);
        message->setMeetingResponseTypeValue(3); // answered Tentative before
        ASSERT_TRUE(store->context->save());
        ASSERT_TRUE(showBlock(message));
        saveScreenshot(u"invitation-block-"_s + look.name());
    }
}

TEST_F(InvitationBlockTest, SeriesAvailabilityIsThatOfItsNextMeeting) {
    // A daily series that began a month ago at 14:00; a busy event sits on its next meeting.
    const auto message =
        addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-daily"_s, u"boss@example.test"_s);
    const auto request = EmailMeetingRequestItem::meetingRequestsOfMessage(*message).front();
    request->setStartTime(calendar_ui_test_support::localTime(-30, 14));
    request->setEndTime(calendar_ui_test_support::localTime(-30, 15));
    auto rule = MeetingRecurrence::insertInManagedObjectContext(store->context);
    rule->setMeetingReccurrenceType(0);
    rule->setInterval(1);
    rule->setEmailMeetingRequest(request);
    ASSERT_TRUE(store->context->save());
    const fnd::Date now = fnd::Date::now();
    const fnd::Date today = calendar_ui_test_support::localTime(0, 14);
    const fnd::Date next = today < now ? calendar_ui_test_support::localTime(1, 14) : today;
    store->addEvent(u"Dentist"_s, next.addingTimeInterval(1800), next.addingTimeInterval(5400))
        ->setBusyStatus(2);
    ASSERT_TRUE(store->context->save());

    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    ASSERT_TRUE(block->availabilityStart());
    EXPECT_EQ(*block->availabilityStart(), next);
    EXPECT_EQ(block->banner()->messageLabel()->text(),
              u"The next meeting in the series conflicts with another event"_s);
}

TEST_F(InvitationBlockTest, AvailabilityOpensTheDayWithTheInvitationAmongTheDaysEvents) {
    store->addEvent(u"Lunch"_s, calendar_ui_test_support::localTime(1, 12),
                    calendar_ui_test_support::localTime(1, 13));
    store->addEvent(u"Tomorrow's"_s, calendar_ui_test_support::localTime(2, 9),
                    calendar_ui_test_support::localTime(2, 10));
    int serial = 0;
    // The phone pushes the day view; the tablet shows it in a popover from the button.
    for (const auto& look : {uitest::kScreenLooks[0], uitest::kScreenLooks[1]}) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        const QString uid = u"uid-day-%1"_s.arg(++serial);
        const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, uid, u"boss@example.test"_s);
        auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
        ASSERT_TRUE(block);
        const double width = std::min(400.0, window->bounds().width() - 32);
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        navigation->topViewController()->view()->addSubview(block);
        window->layoutIfNeeded();
        ui::Button* availability = block->availabilityButton();
        ASSERT_TRUE(availability);
        EXPECT_GT(availability->frame().x(), width / 2) << "at the row's trailing end";
        saveScreenshot(u"invitation-block-availability-"_s + look.name());

        uitest::tap(*availability);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto& day = block->dayViewController();
            return day && day->view()->window() && day->navigationController() &&
                   day->navigationController()->topViewController() == day.get();
        }));
        const auto& day = block->dayViewController();
        EXPECT_EQ(navigation->topViewController() == day.get(), look.idiom == ui::UserInterfaceIdiom::Phone);
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            auto* popoverNavigation = dynamic_cast<AppNavigationController*>(day->navigationController());
            ASSERT_TRUE(popoverNavigation);
            EXPECT_TRUE(popoverNavigation->isInPopover());
        }
        EXPECT_TRUE(day->isShowingCustomDayView());
        EXPECT_EQ(day->messageMeetingRequestUid(), uid);
        EXPECT_EQ(day->messageMeetingRequestStatus(), 0u);
        QStringList subjects;
        for (const auto& item : block->currentlySelectedDayCalendarItems())
            subjects << item->subject();
        EXPECT_EQ(subjects, (QStringList{u"Lunch"_s, u"Design review"_s}))
            << "the day's events by start, the invitation among them";
        EXPECT_EQ(block->currentlySelectedDate(), calendar_ui_test_support::startOfDay(1));
        // Made in the day view's own context and never stored.
        EXPECT_FALSE(CalendarItem::findBaseOrNormalMeetingForUidAccount(uid, store->account));
        window->layoutIfNeeded();
        saveScreenshot(u"invitation-availability-day-"_s + look.name());
        if (look.idiom == ui::UserInterfaceIdiom::Pad)
            continue;

        // Answered: the day view no longer opens.
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
        auto* accept =
            calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellAcceptButton"_s);
        ASSERT_TRUE(accept);
        uitest::tap(*accept);
        ASSERT_TRUE(block->isRespondedMeeting());
        uitest::tap(*availability);
        window->layoutIfNeeded();
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
}

namespace invitation_block_calendar_file_test {

using namespace Qt::StringLiterals;

// The event screens' entry for an iCalendar attachment of the message screen, as the application
// composes it: the first event of a file as a never-stored item in the event details; nothing for a
// file that is no iCalendar.
TEST(CalendarFileScreen, TheFirstEventOfTheFileOpensInTheEventDetails) {
    // Composed for the case and undone on every way out.
    struct Composed {
        ApplicationComposition application = ApplicationComposition::compose();
        ~Composed() { application.tearDown(); }
    } composed;
    ASSERT_TRUE(composed.application.messageView && composed.application.messageView->messageView);
    const auto screenFor = composed.application.messageView->messageView->calendarFileScreen;
    ASSERT_TRUE(screenFor);
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    const QString event =
        write(u"planning.ics"_s, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                                 "UID:file-1\r\nDTSTART:20270105T100000Z\r\nDTEND:20270105T110000Z\r\n"
                                 "SUMMARY:Planning\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:file-2\r\n"
                                 "DTSTART:20270106T100000Z\r\nDTEND:20270106T110000Z\r\nSUMMARY:Second\r\n"
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
    const auto shown = std::dynamic_pointer_cast<EventDetailsViewController>(screenFor(event, nullptr));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->calendarItem());
    EXPECT_EQ(shown->calendarItem()->subject(), u"Planning"_s);
    EXPECT_TRUE(shown->calendarItem()->calendarItemDoesNotSupportResponseOptionsValue())
        << "an event read from a file offers no answers";
    EXPECT_FALSE(screenFor(write(u"broken.ics"_s, "not a calendar"), nullptr));
    EXPECT_FALSE(screenFor(dir.filePath(u"missing.ics"_s), nullptr));
}

} // namespace invitation_block_calendar_file_test
