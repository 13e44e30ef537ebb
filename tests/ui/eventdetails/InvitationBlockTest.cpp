// The invitation block of the message view over a real store: which rows a meeting mail gets, the
// answer from its buttons through the response workflow (recording services; on the phone the
// answered screen leaves), the cancellation that removes the event only when its organiser sent it
// (and says so when it did not), the status line by state and after a calendar sync, answers
// recorded elsewhere, the time and location rows with their marks and the location's press, the
// shown day and the day view's title, and screenshots in the four looks.
#include "ui/eventdetails/InvitationBlock.h"

#include "EventDetailsTestSupport.h"
#include "LogCapture.h"
#include "ServiceFakes.h"
#include "StoreWriteLock.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/EmailMeetingRequestItem.h"
#include "calendar/MeetingRecurrence.h"
#include "mail/MailModelServices.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "store/Settings.h"
#include "ui/calendar/CalendarDayViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/toolkit/StatusViews.h"
#include "util/DateCalculation.h"
#include "util/DateParser.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;
using IRow = InvitationRows::Row;

// The row rules are checked first as plain functions, without a store or a window. The
// InvitationBlockTest cases then store real meeting mails with addMeetingMail(), show the block by
// showBlock() or inside a navigation stack, and read its rows, its banner and what the Recorder
// collected from the response workflow. The block works from saved data, so a case saves its
// events before it creates the block.
TEST(InvitationRowsTest, RowsByStateFolderAndRole) {
    struct Case {
        // In order: the meeting state, whether there is a location, whether the folder takes
        // answers, whether the event may be removed, the user's own meeting, a delegate's copy.
        // For example {5, false, true, false, false, false} has no location but may be answered,
        // which gives Time and Response.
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
    // State 9 has no word of its own and falls back to the neutral one.
    EXPECT_EQ(InvitationRows::prefixForMeetingState(9), u"Meeting"_s);
    EXPECT_TRUE(InvitationRows::supportCalendarResponseForFolderType(12));
    EXPECT_FALSE(InvitationRows::supportCalendarResponseForFolderType(5));
    // Addresses are compared without regard to case.
    EXPECT_TRUE(InvitationRows::mayRemoveCancelledEvent(u"Boss@Example.test"_s, u"boss@example.test"_s));
    EXPECT_FALSE(InvitationRows::mayRemoveCancelledEvent(u"mallory@example.test"_s, u"boss@example.test"_s));
    // Two missing addresses are equal but prove nothing, so they must not allow a removal.
    EXPECT_FALSE(InvitationRows::mayRemoveCancelledEvent(QString(), QString()));
}

namespace {

// Holds one store, one recorder and an Inbox for each case. Blocks made by showBlock() report the
// mail they want deleted into deletedMails; blocks a case creates itself without that callback
// leave the list alone.
struct InvitationBlockTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // A save under another process's write lock fails after half a second (the failed removal).
        store.emplace(500);
        recorder.context = store->context;
        CalendarModelServices::installMailModelServices();
        // The mails need a parent folder. Its id "inbox" comes back as the collection id of a
        // recorded answer and is one of the folders in the sync case.
        inbox = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                    store->account);
        ASSERT_TRUE(store->context->save());
    }
    // The calendar link is process-wide and is undone first. The store goes last, after the base
    // fixture has taken down the views that work with its items.
    void TearDown() override {
        MailModelServices::setCalendar(nullptr);
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // A meeting mail of the class from `sender` about the meeting `uid`.
    MessageItemPtr addMeetingMail(const QString& itemClass, const QString& uid, const QString& sender,
                                  const QString& location = QString()) {
        // The mail and its meeting request are two linked objects. The sender is on the mail and
        // the organiser on the request, so a case can make them differ; the item id is "mail-"
        // plus the uid, which later checks use to recognise the mail.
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
        // Day 1 is tomorrow, so the meeting runs from 14:00 to 15:00 tomorrow unless a case
        // changes it. Events meant to clash, or to stay clear of it, are placed around this hour.
        request->setStartTime(calendar_ui_test_support::localTime(1, 14));
        request->setEndTime(calendar_ui_test_support::localTime(1, 15));
        request->setLocation(location);
        request->setOrganizer(u"boss@example.test"_s);
        request->setOrganizerName(u"Big Boss"_s);
        // The cases that answer expect the tap alone to reach the recorder, with no question in
        // between.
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
        // A fatal assertion cannot be used in a function that returns a value, so failure is
        // reported above and null is returned. Callers assert on the result before they use it.
        if (!block)
            return nullptr;
        // Leaves a margin of 16 on either side: a window 390 wide gives a block of 358. The height
        // is then whatever the block asks for at that width.
        const double width = window->bounds().width() - 32;
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        // The block stays in the window until it is removed. Cases that show several blocks and
        // search the whole window must take the old one out first.
        add(block);
        return block;
    }

    std::optional<CalendarStore> store;
    Recorder recorder;
    FolderPtr inbox;
    // Keeps the mails across the rounds of a looping case, so the counts in such a case add up.
    std::vector<MessageItemPtr> deletedMails;
};

} // namespace

TEST_F(InvitationBlockTest, AcceptFromTheBlockAnswersTheMailsMeeting) {
    const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-review"_s,
                                        u"boss@example.test"_s, u"Room 4, 1 Infinite Loop, Cupertino"_s);
    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    // The location text brings the Location row and the Inbox allows an answer, hence all three
    // rows.
    EXPECT_EQ(block->rows(), (std::vector<IRow>{IRow::Time, IRow::Location, IRow::Response}));
    // A free day: the availability line.
    EXPECT_FALSE(block->banner()->isHidden());
    EXPECT_EQ(block->banner()->messageLabel()->text(), u"You are available"_s);
    auto* accept =
        calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    // Read straight after the tap: the answer reaches the response service within it, without a
    // wait.
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].status, 1);
    // The answer names the mail by its item id, the folder that holds it and the meeting by its
    // uid. A mix-up of the three would answer the wrong thing, so each has a value of its own
    // here.
    EXPECT_EQ(recorder.responses[0].requestId, u"mail-uid-review"_s);
    EXPECT_EQ(recorder.responses[0].collectionId, u"inbox"_s);
    EXPECT_EQ(recorder.responses[0].uid, u"uid-review"_s);
    EXPECT_TRUE(accept->isSelected());
    EXPECT_TRUE(block->isRespondedMeeting());
    // The meeting made from the mail is never stored.
    EXPECT_FALSE(CalendarItem::findBaseOrNormalMeetingForUidAccount(u"uid-review"_s, store->account));
}

TEST_F(InvitationBlockTest, ConflictShowsTheAlertLine) {
    // From 14:30 to 16:00, so it overlaps the last half hour of the request's 14:00 to 15:00. The
    // event is saved before the block is made, because the block works out its availability from
    // the store.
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
    // The order matters: the round with the organiser deletes one mail, and the second round
    // checks that the count is still one.
    for (const bool fromOrganizer : {true, false}) {
        SCOPED_TRACE(fromOrganizer);
        // Separate uids keep the second round from meeting the event that the first round has
        // marked for deletion.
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
            // This searches the whole window, so a null result has meaning only because the first
            // round removed its block.
            EXPECT_EQ(remove, nullptr);
            // The event is still there: the line says the cancellation was not applied.
            EXPECT_FALSE(block->banner()->isHidden());
            EXPECT_EQ(block->banner()->messageLabel()->text(),
                      u"This cancellation was not applied: it did not come from the organizer of the "
                      u"meeting, so the event stays in your calendar."_s);
            EXPECT_FALSE(event->isMarkedForDeleteValue());
            // The one mail is that of the first round.
            EXPECT_EQ(deletedMails.size(), 1u) << "nothing more deleted";
            // The refusal must leave a trace in the log that names the meeting, the sender and the
            // organiser, so that a user's report can be followed up.
            EXPECT_FALSE(
                testsupport::loggedLinesContaining(
                    u"The cancellation of the meeting with uid uid-cancel-2 was not applied: its "
                    u"sender <mallory@example.test> is not the event's organiser <boss@example.test>"_s)
                    .empty());
            continue;
        }
        EXPECT_EQ(block->rows(), (std::vector<IRow>{IRow::Time, IRow::RemoveFromCalendar}));
        EXPECT_TRUE(block->banner()->isHidden());
        ASSERT_TRUE(remove);
        uitest::tap(*remove);
        // A second context reads the event from the store. This proves that the mark was saved and
        // not merely set on the object in the case's own context.
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored =
            std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(event->objectID()));
        ASSERT_TRUE(stored);
        // The event is marked and still readable, not erased; a sync is then asked for, as the
        // next check shows.
        EXPECT_TRUE(stored->isMarkedForDeleteValue());
        EXPECT_EQ(recorder.syncs.size(), 1u);
        // Then the cancellation mail goes, as the trash action takes it.
        ASSERT_EQ(deletedMails.size(), 1u);
        EXPECT_EQ(deletedMails[0]->itemId(), u"mail-"_s + uid);
        // Clears the window for the second round, which expects to find no remove button.
        block->removeFromSuperview();
    }
}

// A cancelled event the store cannot delete (another process holds its write lock) stays in the
// calendar, and so does its mail; an alert says so, and the row stays to try again.
TEST_F(InvitationBlockTest, ARemovalTheStoreRefusesKeepsTheEventAndTheMailAndSaysSo) {
    const QString uid = u"uid-cancel-locked"_s;
    // Same organiser and uid as the cancellation below, so the removal is allowed and only the
    // store can stop it.
    auto event = addInvitation(*store, u"Cancelled while locked"_s);
    event->setUid(uid);
    ASSERT_TRUE(store->context->save());
    const auto block =
        showBlock(addMeetingMail(u"IPM.Schedule.Meeting.Canceled"_s, uid, u"boss@example.test"_s));
    ASSERT_TRUE(block);
    auto* remove = calendar_ui_test_support::find<ui::Button>(*window, u"removeFromCalendarCellIdentifier"_s);
    ASSERT_TRUE(remove);
    {
        // The lock lives for this block alone. The store gives up after the 500 ms set in SetUp(),
        // so the tap fails while the lock is held, and the closing brace frees the store for the
        // second attempt.
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        uitest::tap(*remove);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() != nullptr; }, 30));
    auto* alert = dynamic_cast<ui::AlertController*>(root->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Cannot Delete Event"_s);
    saveScreenshot(u"invitation-block-removal-failed-phone"_s);
    EXPECT_FALSE(event->isMarkedForDeleteValue()) << "the writer put the event back";
    // Read through a fresh context, since the object in the case's context could differ from what
    // was stored.
    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(event->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isMarkedForDeleteValue());
    // The steps run in order: mark the event, ask for a sync, delete the mail. A failure of the
    // first must stop the other two, or the mail would be gone while the event stays.
    EXPECT_TRUE(recorder.syncs.empty());
    EXPECT_TRUE(deletedMails.empty());
    // The row must remain usable, because the same button is tapped again below.
    EXPECT_TRUE(remove->isEnabled());
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
    // The alert must be gone before the next tap, as it lies over the block.
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->presentedViewController() == nullptr; }));
    // The store free again: the same row removes the event, then the mail goes.
    uitest::tap(*remove);
    EXPECT_TRUE(event->isMarkedForDeleteValue());
    EXPECT_EQ(recorder.syncs.size(), 1u);
    EXPECT_EQ(deletedMails.size(), 1u);
}

TEST_F(InvitationBlockTest, ScreenshotsInTheFourLooks) {
    // The store lasts through all four looks, so each mail needs a uid of its own.
    int serial = 0;
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        // The location holds a street address and a telephone number, so the screenshots show a
        // row with more than plain text.
        const auto message =
            addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-look-%1"_s.arg(++serial),
                           u"boss@example.test"_s, u"1 Infinite Loop, Cupertino; +1 650 253 0000"_s);
        message->setMeetingResponseTypeValue(3); // answered Tentative before
        // Saved before the block is made, so that the block starts out with the earlier answer.
        ASSERT_TRUE(store->context->save());
        ASSERT_TRUE(showBlock(message));
        saveScreenshot(u"invitation-block-"_s + look.name());
    }
}

TEST_F(InvitationBlockTest, SeriesAvailabilityIsThatOfItsNextMeeting) {
    // A daily series that began a month ago at 14:00; a busy event sits on its next meeting.
    const auto message =
        addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-daily"_s, u"boss@example.test"_s);
    // addMeetingMail() links one request to the mail, so the first is the one to change.
    const auto request = EmailMeetingRequestItem::meetingRequestsOfMessage(*message).front();
    request->setStartTime(calendar_ui_test_support::localTime(-30, 14));
    request->setEndTime(calendar_ui_test_support::localTime(-30, 15));
    auto rule = MeetingRecurrence::insertInManagedObjectContext(store->context);
    // Type 0 with interval 1 is a meeting on every day, the same rule the time row shows as "Every
    // day".
    rule->setMeetingReccurrenceType(0);
    rule->setInterval(1);
    rule->setEmailMeetingRequest(request);
    ASSERT_TRUE(store->context->save());
    const fnd::Date now = fnd::Date::now();
    const fnd::Date today = calendar_ui_test_support::localTime(0, 14);
    // The next meeting depends on the hour of the run. At 09:00 today's meeting at 14:00 is still
    // ahead; at 15:30 it is past, so tomorrow's is next. The expected value is worked out in the
    // same way to hold at either time.
    const fnd::Date next = today < now ? calendar_ui_test_support::localTime(1, 14) : today;
    // 1800 and 5400 seconds after the start give 14:30 to 15:30, half an hour inside the meeting.
    // A block that looked at the first day of the series, a month ago, would find no conflict.
    store->addEvent(u"Dentist"_s, next.addingTimeInterval(1800), next.addingTimeInterval(5400))
        ->setBusyStatus(2);
    ASSERT_TRUE(store->context->save());

    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    // The start is optional and must be there before it is dereferenced on the next line.
    ASSERT_TRUE(block->availabilityStart());
    EXPECT_EQ(*block->availabilityStart(), next);
    EXPECT_EQ(block->banner()->messageLabel()->text(),
              u"The next meeting in the series conflicts with another event"_s);
}

TEST_F(InvitationBlockTest, AvailabilityOpensTheDayWithTheInvitationAmongTheDaysEvents) {
    // Lunch is on the invitation's day and must appear in the day's list. The event after it is
    // one day later and must not.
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
        // A plain controller is the root, so a stack of one means that no day view was pushed.
        auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
        ASSERT_TRUE(block);
        // The cap keeps the block narrow on a tablet: a window 1024 wide gives 400 and not 992. A
        // phone narrower than 432 gives its width less the margins.
        const double width = std::min(400.0, window->bounds().width() - 32);
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        navigation->topViewController()->view()->addSubview(block);
        window->layoutIfNeeded();
        ui::Button* availability = block->availabilityButton();
        ASSERT_TRUE(availability);
        EXPECT_GT(availability->frame().x(), width / 2) << "at the row's trailing end";
        saveScreenshot(u"invitation-block-availability-"_s + look.name());

        uitest::tap(*availability);
        // The condition fits both looks: the day view is in a window and on top of its own
        // navigation, whether that is the case's stack or the one inside the popover.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto& day = block->dayViewController();
            return day && day->view()->window() && day->navigationController() &&
                   day->navigationController()->topViewController() == day.get();
        }));
        const auto& day = block->dayViewController();
        // Compares two truths: on the phone the day view must be on the case's own stack, and on
        // the tablet it must not be.
        EXPECT_EQ(navigation->topViewController() == day.get(), look.idiom == ui::UserInterfaceIdiom::Phone);
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            auto* popoverNavigation = dynamic_cast<AppNavigationController*>(day->navigationController());
            ASSERT_TRUE(popoverNavigation);
            EXPECT_TRUE(popoverNavigation->isInPopover());
        }
        EXPECT_TRUE(day->isShowingCustomDayView());
        EXPECT_EQ(day->messageMeetingRequestUid(), uid);
        // Status 0 is the state before an answer. The declined case further on shows the day view
        // of a meeting that has been answered.
        EXPECT_EQ(day->messageMeetingRequestStatus(), 0u);
        QStringList subjects;
        for (const auto& item : block->currentlySelectedDayCalendarItems())
            subjects << item->subject();
        // Lunch starts at 12:00 and the review at 14:00, which gives this order. The invitation is
        // listed although it has no stored event.
        EXPECT_EQ(subjects, (QStringList{u"Lunch"_s, u"Design review"_s}))
            << "the day's events by start, the invitation among them";
        EXPECT_EQ(block->currentlySelectedDate(), calendar_ui_test_support::startOfDay(1));
        // Made in the day view's own context and never stored.
        EXPECT_FALSE(CalendarItem::findBaseOrNormalMeetingForUidAccount(uid, store->account));
        window->layoutIfNeeded();
        saveScreenshot(u"invitation-availability-day-"_s + look.name());
        // The rest taps Accept in the block below, which the open popover would cover on the
        // tablet.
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
        // A day view opened by the tap would make the stack two deep.
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
    }
}

// The status line by the mail's state: the availability for a request; none for the answers of
// others; for a cancellation, that its event is gone, or that a cancellation from someone other than
// the organiser was not applied (the event still there); with the event and its organiser's
// cancellation, no line and the removal row. Each in the four looks.
TEST_F(InvitationBlockTest, StatusLineByStateInTheFourLooks) {
    struct Case {
        const char16_t* name;
        const char16_t* itemClass;
        const char16_t* sender;
        // Says whether the calendar holds an event with the mail's uid. For cancellations this
        // decides between "already removed", "not applied" and the removal row.
        bool storedEvent;
        const char16_t* line; // null: no line
        const char16_t* prefix;
    } cases[] = {
        {u"request", u"IPM.Schedule.Meeting.Request", u"boss@example.test", false, u"You are available",
         u"Meeting"},
        {u"accepted", u"IPM.Schedule.Meeting.Resp.Pos", u"zed@example.test", true, nullptr, u"Accepted"},
        {u"declined", u"IPM.Schedule.Meeting.Resp.Neg", u"zed@example.test", true, nullptr, u"Declined"},
        {u"tentative", u"IPM.Schedule.Meeting.Resp.Tent", u"zed@example.test", false, nullptr,
         u"Tentatively Accepted"},
        {u"cancelled-gone", u"IPM.Schedule.Meeting.Canceled", u"boss@example.test", false,
         u"This event has already been removed from your calendar.", u"Canceled"},
        {u"cancelled-by-other", u"IPM.Schedule.Meeting.Canceled", u"mallory@example.test", true,
         u"This cancellation was not applied: it did not come from the organizer of the meeting, so the "
         u"event stays in your calendar.",
         u"Canceled"},
        {u"cancelled-by-organiser", u"IPM.Schedule.Meeting.Canceled", u"boss@example.test", true, nullptr,
         u"Canceled"},
    };
    int serial = 0;
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        for (const auto& c : cases) {
            const QString name = QString::fromUtf16(c.name);
            SCOPED_TRACE(QString(look.name() + u' ' + name).toStdString());
            // One uid for each look and state, as events stored in earlier rounds remain in the
            // store.
            const QString uid = u"uid-line-%1"_s.arg(++serial);
            if (c.storedEvent) {
                auto event = addInvitation(*store, u"Stored "_s + uid);
                event->setUid(uid);
                // Not on the invitation's day: the availability stays free.
                event->setStart(calendar_ui_test_support::localTime(3, 10));
                event->setEnd(calendar_ui_test_support::localTime(3, 11));
                ASSERT_TRUE(store->context->save());
            }
            const auto block = showBlock(addMeetingMail(QString::fromUtf16(c.itemClass), uid,
                                                        QString::fromUtf16(c.sender), u"Room 4"_s));
            ASSERT_TRUE(block);
            // Every mail here has a time and the location "Room 4", so these two rows are the
            // least a state can show.
            EXPECT_TRUE(block->rows().size() >= 2u);
            if (c.line) {
                EXPECT_FALSE(block->banner()->isHidden());
                EXPECT_EQ(block->banner()->messageLabel()->text(), QString::fromUtf16(c.line));
            } else {
                // No line means a hidden banner, not a visible one with an empty text.
                EXPECT_TRUE(block->banner()->isHidden());
            }
            auto* time = calendar_ui_test_support::find<ui::Label>(*window, u"InvitationTimeRow"_s);
            ASSERT_TRUE(time);
            // The state word is the first line of the row. Including the line break in the check
            // means that a longer word with the same beginning would not pass.
            EXPECT_TRUE(time->text().startsWith(QString::fromUtf16(c.prefix) + u'\n'))
                << time->text().toStdString();
            window->layoutIfNeeded();
            saveScreenshot(u"invitation-line-"_s + name + u'-' + look.name());
            // The next round looks for "InvitationTimeRow" in the whole window and must find its
            // own.
            block->removeFromSuperview();
        }
    }
}

// The time row: the state word, the date and the time line, or for a series the recurrence, the
// time line and "Starting" with the first day (month, day and year); the calendar mark, or the
// private one for a private meeting. A tap on it does nothing.
TEST_F(InvitationBlockTest, TheTimeRowShowsTheMeetingAndItsMarkAndATapDoesNothing) {
    struct Case {
        bool series;
        bool isPrivate;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << " private " << c.isPrivate);
        const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-time-%1"_s.arg(++serial),
                                            u"boss@example.test"_s);
        const auto request = EmailMeetingRequestItem::meetingRequestsOfMessage(*message).front();
        if (c.isPrivate)
            request->setSensitivity(2);
        // The recurrence hangs on the request. Its mere presence switches the row to the wording
        // of a series.
        if (c.series) {
            auto rule = MeetingRecurrence::insertInManagedObjectContext(store->context);
            rule->setMeetingReccurrenceType(0);
            rule->setInterval(1);
            rule->setEmailMeetingRequest(request);
        }
        ASSERT_TRUE(store->context->save());
        auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(),
                      [this](const CalendarItemPtr& item) {
                          // The block is given a working way to open the details. If a tap did
                          // open them they would appear on the stack, so the check that nothing
                          // opens is a real one.
                          return EventDetailsViewController::createWithTemporaryCalendarItem(
                              item, recorder.detailsServices());
                      }});
        ASSERT_TRUE(block);
        const double width = window->bounds().width() - 32;
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        navigation->topViewController()->view()->addSubview(block);
        window->layoutIfNeeded();

        const fnd::Date start = calendar_ui_test_support::localTime(1, 14);
        const fnd::Date end = calendar_ui_test_support::localTime(1, 15);
        // The expected text comes from the same helpers as the calendar's, so the case does not
        // depend on the date and time format of the machine.
        const QString timeLine = CalendarStrings::startAndEndTimeLabel(start, end, false);
        auto* time = calendar_ui_test_support::find<ui::Label>(*window, u"InvitationTimeRow"_s);
        ASSERT_TRUE(time);
        if (c.series) {
            // A series moves its parts: the recurrence and the time go into the row itself, and
            // the detail label tells the first day. A single meeting has the date in the row and
            // the time in the detail label.
            EXPECT_EQ(time->text(), u"Meeting\nEvery day\n"_s + timeLine);
            EXPECT_EQ(block->timeDetailLabel()->text(),
                      u"Starting "_s + DateParser::dateToMonthDayAndYearString(start));
        } else {
            EXPECT_EQ(time->text(),
                      u"Meeting\n"_s + CalendarStrings::eventStartDateLabelText(start, end, false));
            EXPECT_EQ(block->timeDetailLabel()->text(), timeLine);
        }
        ASSERT_TRUE(block->timeImageView());
        EXPECT_EQ(block->timeImageView()->image(),
                  ui::Image::imageNamed(c.isPrivate ? u"ico_s_private"_s : u"ico_s_calendar"_s));
        // Two images that failed to load could compare equal above, so the image must also exist.
        EXPECT_FALSE(block->timeImageView()->image().isNull());
        // The mark sits before the text, on its first line.
        EXPECT_LT(block->timeImageView()->frame().right(), time->frame().left() + 1);
        // The mark's top must lie within one line height of the text's top, which puts it beside
        // the first line and not beside the middle of the row.
        EXPECT_LT(block->timeImageView()->frame().top(), time->frame().top() + time->font().lineHeight());
        saveScreenshot(u"invitation-time-row-"_s + (c.series      ? u"series"_s
                                                    : c.isPrivate ? u"private"_s
                                                                  : u"single"_s));

        uitest::tap(*time);
        window->layoutIfNeeded();
        // Runs what the tap may have queued, so that an opening that was merely postponed would be
        // seen by the checks below.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the time row opens nothing";
        EXPECT_EQ(navigation->presentedViewController(), nullptr);
    }
}

// The location row: grey location mark and nothing on a press where the text has no actions; with
// an address the mark in the accent, a quick tap opens the map, and a press held half a second shows
// the richer actions in the sheet (only once the half second has passed).
TEST_F(InvitationBlockTest, TheLocationsMarkAndItsHalfSecondPress) {
    // The map link is an http one, so this scheme is enough to record the tap on an address.
    uitest::RecordingUrlOpener opener({u"http"_s});
    struct Case {
        const char16_t* location;
        // Whether the text holds something to act on. "Conference room B" has nothing; "1 Infinite
        // Loop" is read as an address even with "Room 4" before it.
        bool actions;
    } cases[] = {{u"Conference room B", false}, {u"Room 4, 1 Infinite Loop", true}};
    int serial = 0;
    for (const auto& c : cases) {
        const QString location = QString::fromUtf16(c.location);
        SCOPED_TRACE(location.toStdString());
        const auto block =
            showBlock(addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-where-%1"_s.arg(++serial),
                                     u"boss@example.test"_s, location));
        ASSERT_TRUE(block);
        ASSERT_TRUE(block->locationImageView());
        EXPECT_EQ(block->locationImageView()->image(),
                  ui::Image::imageNamed(c.actions ? u"ico_s_location_purple"_s : u"ico_s_location"_s));
        EXPECT_FALSE(block->locationImageView()->image().isNull());
        // If both names gave the same picture, the check of the mark's colour would prove nothing.
        EXPECT_NE(ui::Image::imageNamed(u"ico_s_location_purple"_s),
                  ui::Image::imageNamed(u"ico_s_location"_s));
        auto* row = calendar_ui_test_support::find<ui::Button>(*window, u"InvitationLocationRow"_s);
        ASSERT_TRUE(row);
        saveScreenshot(u"invitation-location-"_s + (c.actions ? u"actions"_s : u"plain"_s));
        // The press below is made on the window, so the row's centre is converted to the window's
        // coordinates.
        const QPointF centre = row->convertPointToView(row->bounds().center(), nullptr);

        // A quick tap: the map for an address, nothing otherwise.
        uitest::tap(*row);
        // The opener lives through both rounds. The plain text comes first and leaves it empty, so
        // the address then brings the count to one.
        EXPECT_EQ(opener.opened.size(), c.actions ? 1 : 0);
        EXPECT_EQ(uitest::visibleSheet(*window), nullptr);

        // Held: the sheet of the richer actions once half a second has passed.
        QElapsedTimer held;
        // Started before the finger goes down, so the measured time cannot be shorter than the
        // press.
        held.start();
        {
            uitest::Finger finger(*window, centre);
            // For the plain text 1.5 seconds is three times the needed press, enough to show that
            // no sheet comes. The address may take up to 10 seconds on a slow machine, and the
            // lower limit is checked separately.
            const bool shown = testsupport::waitUntil(
                [&] { return uitest::visibleSheet(*window) != nullptr; }, c.actions ? 10 : 1.5);
            EXPECT_EQ(shown, c.actions);
            // Not before half a second (the press's timer is a coarse one: up to 5% early).
            if (shown)
                EXPECT_GE(held.elapsed(), 475);
        }
        // The one URL is still that of the quick tap. Lifting the finger after a long press must
        // not count as a tap as well.
        EXPECT_EQ(opener.opened.size(), c.actions ? 1 : 0) << "the press opens nothing itself";
        if (auto* sheet = uitest::visibleSheet(*window)) {
            EXPECT_TRUE(uitest::sheetTitles(*sheet).contains(u"Copy"_s))
                << uitest::sheetTitles(*sheet).join(u", ").toStdString();
            // Once it has slid in.
            EXPECT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() >= 0.999; }));
            window->layoutIfNeeded();
            saveScreenshot(u"invitation-location-press-sheet"_s);
            sheet->cancelActionSheet();
            // The sheet must have left before the case ends or another block is shown.
            EXPECT_TRUE(testsupport::waitUntil([&] { return uitest::visibleSheet(*window) == nullptr; }));
        }
        block->removeFromSuperview();
    }
}

// On the phone an answer takes the answered screen off its navigation (back to where it came from);
// the tablet keeps it.
TEST_F(InvitationBlockTest, AnAnswerOnThePhoneTakesTheScreenBack) {
    int serial = 0;
    for (const auto& look : {uitest::kScreenLooks[0], uitest::kScreenLooks[1]}) {
        SCOPED_TRACE(look.name().toStdString());
        useLook(look);
        const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-pop-%1"_s.arg(++serial),
                                            u"boss@example.test"_s);
        // Stands for the list the message was opened from, the place an answer should lead back
        // to.
        const auto list = std::make_shared<ui::ViewController>();
        auto navigation = std::make_shared<AppNavigationController>(list);
        show(navigation);
        const auto screen = std::make_shared<ui::ViewController>();
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
        ASSERT_TRUE(block);
        const double width = std::min(400.0, window->bounds().width() - 32);
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        // The block sits in the pushed screen and not in the root, because it is the screen around
        // the block that has to leave.
        screen->view()->addSubview(block);
        window->layoutIfNeeded();
        ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellDeclineButton"_s));
        // One answer for each look: the recorder keeps the first round's answer, so the count
        // equals the serial.
        ASSERT_EQ(recorder.responses.size(), size_t(serial));
        // The status sent for Decline is 3, as 1 is for Accept.
        EXPECT_EQ(recorder.responses.back().status, 3);
        EXPECT_TRUE(block->isRespondedMeeting());
        if (look.idiom == ui::UserInterfaceIdiom::Phone) {
            EXPECT_TRUE(
                testsupport::waitUntil([&] { return navigation->topViewController() == list.get(); }));
        } else {
            // Pending layout is finished first, then the screen must still be on top.
            window->layoutIfNeeded();
            EXPECT_EQ(navigation->topViewController(), screen.get());
        }
    }
}

// A request's block follows its account's calendar syncs: a conflicting event brought by a sync of
// the calendar folder turns the line into the conflict, and an answer stored for the meeting since
// shows on its button; a sync of another folder or another account changes nothing.
TEST_F(InvitationBlockTest, ACalendarSyncOfTheAccountWorksTheLineOutAgain) {
    const auto message =
        addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-synced"_s, u"boss@example.test"_s);
    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    // The starting point of the case: the polls below look for a line that differs from this one.
    ASSERT_EQ(block->banner()->messageLabel()->text(), u"You are available"_s);
    // What a sync saves in a context of its own: a busy event over the meeting, and the meeting
    // answered on another device.
    {
        // A separate context, so the block does not see these objects in the context it works
        // with. It has to learn of them through the sync notification.
        const auto writer = ManagedObjectContextUtils::createContext();
        // Objects belong to one context, so the account and the calendar folder are fetched again
        // by their ids before new items are linked to them.
        const auto account = std::dynamic_pointer_cast<TKExchangeAccount>(
            writer->existingObjectWithID(store->account->objectID()));
        const auto folder =
            std::dynamic_pointer_cast<Folder>(writer->existingObjectWithID(store->calendar->objectID()));
        ASSERT_TRUE(account && folder);
        const auto add = [&](const QString& uid, const QString& subject, fnd::Date start, fnd::Date end,
                             qint32 response) {
            auto item = CalendarItem::insertInManagedObjectContext(writer);
            item->setItemId(u"synced-"_s + uid);
            item->setUid(uid);
            item->setSubject(subject);
            item->setStart(start);
            item->setEnd(end);
            item->setBusyStatus(2);
            item->setResponseType(response);
            item->setExchangeAccount(account);
            item->setFolder(folder);
        };
        // From 14:30 to 16:00, so it overlaps the second half of the invitation's hour.
        add(u"uid-busy"_s, u"Busy"_s, calendar_ui_test_support::localTime(1, 14, 30),
            calendar_ui_test_support::localTime(1, 16), 1);
        // Carries the uid of the mail, which makes it the stored copy of this meeting. Its
        // response type 3 is what later shows as a selected Accept; this scale is not that of the
        // recorder's status, where 3 goes with Decline.
        add(u"uid-synced"_s, u"Design review"_s, calendar_ui_test_support::localTime(1, 14),
            calendar_ui_test_support::localTime(1, 15), 3);
        ASSERT_TRUE(writer->save());
    }
    const QString accountId = store->account->accountId();
    const QString calendarId = store->calendar->folderId();
    // The two syncs without effect come first, since the change made by the third one stays. The
    // first has the right account with the wrong folder, the second the right folder with the
    // wrong account.
    struct Sync {
        QStringList folders;
        QString account;
        bool takesEffect;
    } syncs[] = {{{u"inbox"_s}, accountId, false},
                 {{calendarId}, u"another-account"_s, false},
                 {{u"inbox"_s, calendarId}, accountId, true}};
    auto* accept =
        calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellAcceptButton"_s);
    ASSERT_TRUE(accept);
    for (const auto& sync : syncs) {
        SCOPED_TRACE(sync.folders.join(u',').toStdString() + ' ' + sync.account.toStdString());
        NotificationDispatcher::postLastSyncWindowArrivedForFolders(sync.folders, sync.account);
        // Delivered on the main queue.
        const bool changed = testsupport::waitUntil(
            [&] { return block->banner()->messageLabel()->text() != u"You are available"_s; },
            sync.takesEffect ? 10 : 0.5);
        EXPECT_EQ(changed, sync.takesEffect);
        // The stored answer is read in the same update as the conflict, so the button and the line
        // change together or not at all.
        EXPECT_EQ(accept->isSelected(), sync.takesEffect);
    }
    // Confirms which line replaced the first one; the poll only saw that it had changed.
    EXPECT_EQ(block->banner()->messageLabel()->text(), u"This event conflicts with another event"_s);
    EXPECT_EQ(block->banner()->statusImageView()->image(), ui::Image::imageNamed(u"ico_s_alert"_s));
    window->layoutIfNeeded();
    saveScreenshot(u"invitation-after-sync"_s);
}

// An answer recorded for the meeting on another screen (the details of its stored copy) while the
// day view is open makes the block answered: its button shows it, and a declined meeting leaves the
// day view's list; an answer for another meeting changes nothing.
TEST_F(InvitationBlockTest, AnAnswerRecordedElsewhereShowsInTheBlockAndItsDayView) {
    useLook(uitest::kScreenLooks[0]);
    auto stored = addInvitation(*store, u"Design review"_s);
    // The same uid as the mail, so an answer to this copy is an answer to the block's meeting. The
    // times are set to those of the mail as well.
    stored->setUid(u"uid-elsewhere"_s);
    stored->setStart(calendar_ui_test_support::localTime(1, 14));
    stored->setEnd(calendar_ui_test_support::localTime(1, 15));
    auto other = addInvitation(*store, u"Other meeting"_s);
    // Placed on the same day at 09:00, so that it is listed before the invitation and remains when
    // that one is declined.
    other->setStart(calendar_ui_test_support::localTime(1, 9));
    other->setEnd(calendar_ui_test_support::localTime(1, 10));
    ASSERT_TRUE(store->context->save());
    const auto message =
        addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-elsewhere"_s, u"boss@example.test"_s);
    auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
    show(navigation);
    auto block = InvitationBlock::create(
        message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
    ASSERT_TRUE(block);
    const double width = window->bounds().width() - 32;
    block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
    navigation->topViewController()->view()->addSubview(block);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellAvailabilityButton"_s));
    // The day view must be on the stack and in the window before the answers arrive, since the
    // case is about updating an open day.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto& day = block->dayViewController();
        return day && day->view()->window() && navigation->topViewController() == day.get();
    }));
    // Reads the block's list anew on each call, so the same lambda serves before and after the
    // answers.
    const auto subjects = [&] {
        QStringList list;
        for (const auto& item : block->currentlySelectedDayCalendarItems())
            list << item->subject();
        return list;
    };
    // The review is listed once, although there is both a stored copy and the invitation in the
    // mail.
    ASSERT_EQ(subjects(), (QStringList{u"Other meeting"_s, u"Design review"_s}));

    // Answered on other screens through the response workflow: first another meeting, then this one.
    struct Answer {
        CalendarItemPtr item;
        qint64 status;
        bool thisMeeting;
    } answers[] = {{other, 1, false}, {stored, 3, true}};
    // The other meeting goes first, because the block stays answered once its own meeting has
    // been.
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.item->subject().toStdString());
        struct Elsewhere : CalendarResponseOptionHandlerDelegate {
            // The delegate keeps a bare pointer. The fixture owns the root controller, which
            // outlives this round.
            ui::ViewController* presenter = nullptr;
            ui::ViewController* viewControllerPresentingResponseOptions() override { return presenter; }
        };
        // Held in a local variable through the whole round, so the workflow has its delegate until
        // the wait below is over.
        auto elsewhere = std::make_shared<Elsewhere>();
        elsewhere->presenter = root.get();
        // As with the mails, no response is requested, so the workflow has nothing to ask before
        // it records the answer.
        answer.item->setIsResponseRequested(false);
        auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
            answer.item, true, elsewhere, std::function<void()>{}, QString(), recorder.responseServices());
        handler->processMeetingResponseFromView(nullptr, answer.status);
        // The block hears of the answer by notification, so the case waits: up to 10 seconds for
        // its own meeting, half a second to show that the other one is ignored.
        const bool answered = testsupport::waitUntil([&] { return block->isRespondedMeeting(); },
                                                     answer.thisMeeting ? 10 : 0.5);
        EXPECT_EQ(answered, answer.thisMeeting);
    }
    // The status 3 that was sent for the declined meeting is held as response type 4; the two
    // scales are one apart here.
    EXPECT_EQ(block->meetingResponseType(), 4);
    EXPECT_EQ(subjects(), QStringList{u"Other meeting"_s}) << "the declined meeting left the day";
    // The day view still belongs to the same invitation, even though its entry has left the list.
    EXPECT_EQ(block->dayViewController()->messageMeetingRequestUid(), u"uid-elsewhere"_s);
    window->layoutIfNeeded();
    saveScreenshot(u"invitation-day-view-declined-elsewhere"_s);
    // Back at the block: its Decline shows the answer, and the day view no longer opens.
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    auto* decline =
        calendar_ui_test_support::find<ui::Button>(*window, u"CalendarInviteResponseCellDeclineButton"_s);
    ASSERT_TRUE(decline);
    EXPECT_TRUE(decline->isSelected());
    ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellAvailabilityButton"_s));
    window->layoutIfNeeded();
    // The button is still there to press, but an answered block pushes no day view.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(InvitationRowsTest, ShownDayOfMeetingsOverSeveralDaysAndAllDayMeetings) {
    // Builds an instant from a day and an hour of March 2027 in the local zone, so the expected
    // days hold wherever the test runs.
    const auto local = [](int day, int hour) {
        return fnd::Date::fromQDateTime(QDateTime(QDate(2027, 3, day), QTime(hour, 0)));
    };
    const auto dayOf = [](const fnd::Date& date) {
        return CalendarSharedCalendar::sharedCalendar().startOfDay(date);
    };
    // A zone well east of the local one: its midnight is on the local day before.
    const int localOffset = QDateTime(QDate(2027, 3, 10), QTime(12, 0)).offsetFromUtc();
    // Tokyo is 9 hours ahead of UTC and Kiritimati 14. With a local offset of one hour, midnight
    // of the 10th in Tokyo is 16:00 on the 9th; with a local offset of nine, midnight in
    // Kiritimati is 19:00 on the 9th.
    const QTimeZone east(localOffset < 5 * 3600 ? QByteArray("Asia/Tokyo")
                                                : QByteArray("Pacific/Kiritimati"));
    const auto eastZone = fnd::TimeZone::withName(QString::fromLatin1(east.id()));
    ASSERT_TRUE(eastZone);
    const fnd::Date eastMidnight = fnd::Date::fromQDateTime(QDateTime(QDate(2027, 3, 10), QTime(0, 0), east));
    // The precondition of the two all-day rows. Without it both would expect the same day, and the
    // zone would not be tested.
    ASSERT_NE(dayOf(eastMidnight), dayOf(local(10, 12))) << "the zone's midnight is on another local day";
    struct Case {
        const char* name;
        fnd::Date start, end;
        // The start of the conflicting event, if there is one. It counts for a meeting over
        // several days: from 22:00 on the 10th to 02:00 on the 11th, a conflict at 01:00 moves the
        // shown day to the 11th.
        std::optional<fnd::Date> conflict;
        bool allDay;
        // Tells in which zone an all-day meeting has its day. With the zone the eastern midnight
        // is the 10th; without it, the local day holding that instant is shown, which is the 9th.
        std::optional<fnd::TimeZone> zone;
        fnd::Date day;
    } cases[] = {
        {"one day", local(10, 14), local(10, 15), std::nullopt, false, std::nullopt, local(10, 0)},
        {"one day, a conflict", local(10, 14), local(10, 15), local(10, 14), false, std::nullopt,
         local(10, 0)},
        {"over midnight, no conflict", local(10, 22), local(11, 2), std::nullopt, false, std::nullopt,
         local(10, 0)},
        {"over midnight, the conflict on the second day", local(10, 22), local(11, 2), local(11, 1), false,
         std::nullopt, local(11, 0)},
        {"all day in its own zone", eastMidnight, eastMidnight.addingTimeInterval(86400), std::nullopt, true,
         eastZone, local(10, 0)},
        {"all day without a zone", eastMidnight, eastMidnight.addingTimeInterval(86400), std::nullopt, true,
         std::nullopt, dayOf(eastMidnight)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvitationRows::shownDay(c.start, c.end, c.conflict, c.allDay, c.zone), c.day) << c.name;
}

// A request from 22:00 to 02:00 that overlaps an event of the second day opens the day view on
// that day; with week numbers on the day view's title has the week under the day.
TEST_F(InvitationBlockTest, TheDayViewShowsTheDayOfTheConflictTitledWithItsWeek) {
    // The setting belongs to the process and would reach later cases. The old value is read before
    // the first change, and the destructor restores it even when an ASSERT leaves the case early.
    struct Restore {
        bool was = Settings::weekNumberEnabled();
        ~Restore() { Settings::setWeekNumberEnabled(was); }
    } restore;
    // From 01:00 to 03:00 on the second day. It overlaps the request between 01:00 and 02:00,
    // after midnight, so the first day has no conflict.
    store
        ->addEvent(u"Early flight"_s, calendar_ui_test_support::localTime(2, 1),
                   calendar_ui_test_support::localTime(2, 3))
        ->setBusyStatus(2);
    ASSERT_TRUE(store->context->save());
    int serial = 0;
    for (const bool weekNumbers : {false, true}) {
        SCOPED_TRACE(weekNumbers);
        Settings::setWeekNumberEnabled(weekNumbers);
        const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s,
                                            u"uid-night-%1"_s.arg(++serial), u"boss@example.test"_s);
        const auto request = EmailMeetingRequestItem::meetingRequestsOfMessage(*message).front();
        // The request made by addMeetingMail() is moved to 22:00 until 02:00, so that it touches
        // both days.
        request->setStartTime(calendar_ui_test_support::localTime(1, 22));
        request->setEndTime(calendar_ui_test_support::localTime(2, 2));
        ASSERT_TRUE(store->context->save());
        auto navigation = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
        show(navigation);
        auto block = InvitationBlock::create(
            message, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
        ASSERT_TRUE(block);
        const double width = window->bounds().width() - 32;
        block->setFrame(QRectF(16, 16, width, block->sizeThatFits(QSizeF(width, 0)).height()));
        navigation->topViewController()->view()->addSubview(block);
        window->layoutIfNeeded();
        EXPECT_EQ(block->banner()->messageLabel()->text(), u"This event conflicts with another event"_s);
        // Day 2, the day of the conflict, although the meeting begins on day 1.
        EXPECT_EQ(block->currentlySelectedDate(), calendar_ui_test_support::startOfDay(2));
        ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellAvailabilityButton"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto& day = block->dayViewController();
            return day && day->view()->window() && navigation->topViewController() == day.get();
        }));
        const auto& day = block->dayViewController();
        // The title comes from the function the block's rules provide, so this part checks that
        // the day view uses it. The week number is worked out separately below.
        const auto expected =
            InvitationRows::dayTitleForDate(calendar_ui_test_support::startOfDay(2), weekNumbers);
        EXPECT_EQ(day->navigationItem().title(), expected.day);
        const auto titleView = day->navigationItem().titleView();
        if (!weekNumbers) {
            // Without week numbers the bar shows the plain title, and a custom view must not be
            // left in its place.
            EXPECT_EQ(titleView, nullptr);
        } else {
            ASSERT_TRUE(titleView);
            // The first subview is the day and the second the week; the casts below depend on this
            // order.
            ASSERT_EQ(titleView->subviews().size(), 2u);
            auto* dayLine = dynamic_cast<ui::Label*>(titleView->subviews()[0].get());
            auto* weekLine = dynamic_cast<ui::Label*>(titleView->subviews()[1].get());
            ASSERT_TRUE(dayLine && weekLine);
            // Counted by the calendar and locale in use, because the first day of the week and the
            // first week of the year differ between regions.
            const int week = DateCalculation::weekNumberForTheWeekOfDateForLocaleInCalendar(
                calendar_ui_test_support::startOfDay(2), fnd::Locale::current(),
                &CalendarSharedCalendar::sharedCalendar());
            EXPECT_EQ(dayLine->text(), expected.day);
            EXPECT_EQ(weekLine->text(), u"W"_s + QString::number(week));
            EXPECT_EQ(dayLine->font().pointSize(), 20);
            EXPECT_EQ(weekLine->font().pointSize(), 12);
            // Under the day, both within the bar.
            EXPECT_GE(weekLine->frame().top(), dayLine->frame().bottom());
            // Together with the check above this keeps the two lines from overlapping and from
            // being cut off by the bar.
            EXPECT_LE(weekLine->frame().bottom(), titleView->bounds().height());
            EXPECT_TRUE(titleView->window()) << "shown in the bar";
        }
        QStringList subjects;
        for (const auto& item : block->currentlySelectedDayCalendarItems())
            subjects << item->subject();
        // Seeing the flight proves that the list is that of the second day, where the conflict
        // lies.
        EXPECT_TRUE(subjects.contains(u"Early flight"_s)) << subjects.join(u", ").toStdString();
        window->layoutIfNeeded();
        saveScreenshot(weekNumbers ? u"invitation-day-view-week-number"_s : u"invitation-day-view-title"_s);
    }
}

// The message screen with its meeting slot filled as the application fills it: opened from a list
// on the phone, it shows the block under the header; Accept answers the mail's meeting and the
// screen goes back to the list.
TEST_F(InvitationBlockTest, TheMessageScreenShowsTheBlockAndAnAnswerTakesItBackToTheList) {
    useLook(uitest::kScreenLooks[0]);
    const auto message = addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-screen"_s,
                                        u"boss@example.test"_s, u"Room 4, 1 Infinite Loop, Cupertino"_s);
    // The ordinary services of the message screen; only the factory for the meeting slot is
    // replaced, so the block answers through the recorder.
    MessageViewServices services = testsupport::storeMessageViewServices();
    services.meetingBlock = [this](const MessageItemPtr& mail, double) -> std::shared_ptr<ui::View> {
        return InvitationBlock::create(
            mail, {recorder.responseServices(), calendar_test_services::calendarServices(), {}});
    };
    const auto list = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<AppNavigationController>(list);
    show(navigation);
    auto screen = std::make_shared<MessageViewController>(services);
    navigation->pushViewController(screen, false);
    // Set after the push, when the screen is already on the stack that the answer will take it
    // off.
    screen->setMessage(message);
    window->layoutIfNeeded();
    QString why;
    // The message is laid out in steps, so the button may come late. findVisible() writes the
    // reason for a miss into why, which is printed if the wait runs out.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return uitest::findVisible(*window, u"CalendarInviteResponseCellAcceptButton"_s, &why) != nullptr;
    })) << why.toStdString();
    // The slot has the block as its first subview. The cast makes sure that it is the view from
    // the factory above.
    auto* block = dynamic_cast<InvitationBlock*>(screen->meetingSlot()->subviews().front().get());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->banner()->messageLabel()->text(), u"You are available"_s);
    saveScreenshot(u"invitation-message-screen-phone"_s);
    ASSERT_TRUE(uitest::activate(*window, u"CalendarInviteResponseCellAcceptButton"_s));
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].status, 1);
    EXPECT_EQ(recorder.responses[0].uid, u"uid-screen"_s);
    // Leaving happens after the answer, so the return to the list is awaited while the answer
    // itself was checked at once.
    EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == list.get(); }))
        << "the answered message screen stays";
}

// An all-day request keeps the day of its own time zone (its time-zone blob): made at midnight of
// tomorrow in a zone well east of the local one (an instant of the local day before), it shows
// tomorrow.
TEST_F(InvitationBlockTest, AnAllDayRequestShowsTheDayOfItsOwnZone) {
    const QDate tomorrow = QDate::currentDate().addDays(1);
    // From five hours east of UTC, Tokyo would be too near for its midnight to fall clearly on the
    // day before, so the zone at 14 hours is taken instead.
    const bool farEast = QDateTime(tomorrow, QTime(12, 0)).offsetFromUtc() >= 5 * 3600;
    // The zone's record: bias in minutes (UTC = local + bias), its name, no daylight saving time.
    const int bias = farEast ? -840 : -540;
    // The name must belong to the same zone as the bias. The bias counts minutes to add to local
    // time to reach UTC: 9 hours ahead is -540, and 14 hours ahead is -840.
    const QString name = farEast ? u"Line Islands Standard Time"_s : u"Tokyo Standard Time"_s;
    // The record has a fixed length and starts as zeros, so the fields not written below, the
    // daylight saving ones among them, stay zero.
    QByteArray blob(172, '\0');
    // The bias fills the first four bytes, lowest byte first, whatever the byte order of the
    // machine.
    qToLittleEndian<qint32>(bias, blob.data());
    // The name follows from byte 4 with two bytes a character, and at most 31 characters so that a
    // closing zero remains. "Tokyo Standard Time" has 19 and ends before byte 42.
    for (qsizetype i = 0; i < name.size() && i < 31; ++i)
        qToLittleEndian<quint16>(name.at(i).unicode(), blob.data() + 4 + 2 * i);
    const QTimeZone zone(QByteArray(farEast ? "Pacific/Kiritimati" : "Asia/Tokyo"));
    const fnd::Date midnight = fnd::Date::fromQDateTime(QDateTime(tomorrow, QTime(0, 0), zone));
    // Without this gap the local day and the zone's day would be the same, and the case would pass
    // even if the blob were ignored.
    ASSERT_NE(CalendarSharedCalendar::sharedCalendar().startOfDay(midnight),
              calendar_ui_test_support::startOfDay(1))
        << "the zone's midnight falls on the local day before";

    const auto message =
        addMeetingMail(u"IPM.Schedule.Meeting.Request"_s, u"uid-all-day"_s, u"boss@example.test"_s);
    const auto request = EmailMeetingRequestItem::meetingRequestsOfMessage(*message).front();
    request->setAllDayEvent(true);
    request->setStartTime(midnight);
    // An all-day meeting runs from midnight to midnight. Neither zone has daylight saving time, so
    // that is exactly 24 hours.
    request->setEndTime(midnight.addingTimeInterval(24 * 3600));
    // The record is kept on the request as Base64 text, so the raw bytes are encoded first.
    request->setTimeZone(QString::fromLatin1(blob.toBase64()));
    ASSERT_TRUE(store->context->save());
    const auto block = showBlock(message);
    ASSERT_TRUE(block);
    // The start is an instant of today in local time. Tomorrow can only come from reading the zone
    // in the record.
    EXPECT_EQ(block->currentlySelectedDate(), calendar_ui_test_support::startOfDay(1));
}

namespace invitation_block_calendar_file_test {

using namespace Qt::StringLiterals;

// The event screens' entry for an iCalendar attachment of the message screen, as the application
// composes it: the first event of a file as a never-stored item in the event details; nothing for a
// file that is no iCalendar.
TEST(CalendarFileScreen, TheFirstEventOfTheFileOpensInTheEventDetails) {
    // Composed for the case and undone on every way out.
    struct Composed {
        ApplicationComposition application = ApplicationComposition::compose(processModelServices());
        // A destructor does this so that an ASSERT, which returns at once, cannot leave the
        // application composed for later tests.
        ~Composed() { application.tearDown(); }
    } composed;
    // Both steps are checked because the next line follows the two pointers.
    ASSERT_TRUE(composed.application.messageView && composed.application.messageView->messageView);
    const auto screenFor = composed.application.messageView->messageView->calendarFileScreen;
    ASSERT_TRUE(screenFor);
    QTemporaryDir dir;
    // Returns the full path. The file is closed when the lambda ends, so its content is on disk
    // before a screen reads it.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    // Two events with different titles and days, so that the title alone tells which one was
    // opened. The lines end in CRLF, as iCalendar asks for.
    const QString event =
        write(u"planning.ics"_s, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                                 "UID:file-1\r\nDTSTART:20270105T100000Z\r\nDTEND:20270105T110000Z\r\n"
                                 "SUMMARY:Planning\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:file-2\r\n"
                                 "DTSTART:20270106T100000Z\r\nDTEND:20270106T110000Z\r\nSUMMARY:Second\r\n"
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // The factory returns a general controller; the cast also proves that the event opened in the
    // details screen and not in another one.
    const auto shown = std::dynamic_pointer_cast<EventDetailsViewController>(screenFor(event, nullptr));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->calendarItem());
    EXPECT_EQ(shown->calendarItem()->subject(), u"Planning"_s);
    EXPECT_TRUE(shown->calendarItem()->calendarItemDoesNotSupportResponseOptionsValue())
        << "an event read from a file offers no answers";
    // A file that exists but holds no calendar, and then a path with no file at all: both give
    // null and not an empty screen.
    EXPECT_FALSE(screenFor(write(u"broken.ics"_s, "not a calendar"), nullptr));
    EXPECT_FALSE(screenFor(dir.filePath(u"missing.ics"_s), nullptr));
}

} // namespace invitation_block_calendar_file_test
