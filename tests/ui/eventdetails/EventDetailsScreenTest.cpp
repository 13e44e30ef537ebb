// The event details screen and the meeting response workflow offscreen over a real store, with
// recording services in place of the outbox, the meeting response service, the sync and compose:
// answers with and without a sheet, the occurrence-or-series question, a comment through compose,
// delete by role, the notes page, the attendees list, screenshots in the four looks, and titles and
// locations with bidirectional controls shown isolated in the header.
#include "BidiCases.h"
#include "ComposedTabletPanes.h"
#include "EventDetailsTestSupport.h"
#include "EventEditorTestSupport.h"
#include "LoopbackListener.h"
#include "MessageViewTestServices.h"
#include "PageScrolling.h"
#include "StoreWriteLock.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/NativeCalendarAccount.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Settings.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/calendar/CalendarDayViewController.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/AttendeesViewController.h"
#include "ui/eventdetails/EventDetailsCells.h"
#include "ui/eventdetails/FreeBusyInviteeCell.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/ButtonUtils.h"

#include <gtest/gtest.h>
#include <span>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;

namespace {

// Stands in for the screen that owns a response. It hands out the presenter for the sheets and
// writes down the two notifications in the order they arrive, so a test can compare the whole list
// at once and catch a missing, doubled or swapped call.
class PresentingDelegate : public CalendarResponseOptionHandlerDelegate {
public:
    explicit PresentingDelegate(ui::ViewController& presenter)
        : presenter_(presenter) {}
    ui::ViewController* viewControllerPresentingResponseOptions() override { return &presenter_; }
    void willSendMeetingResponseWithStatus(qint64 status) override { events << u"will %1"_s.arg(status); }
    void didSendMeetingResponseWithStatus(qint64 status) override { events << u"did %1"_s.arg(status); }
    // One entry per call, such as "will 2" then "did 2"; the number is the answer's status.
    QStringList events;

private:
    // Only a reference, so the presenter has to outlive the delegate. The tests hold both in local
    // shared pointers and create the presenter first.
    ui::ViewController& presenter_;
};

// Shared ground of the tests: a real store, a recorder whose services stand where the application
// would send, sync or compose, and the navigation shown in the window. A test builds an item in
// the store, shows it, acts on the window, then reads the recorder and the store.
struct EventDetailsScreenTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // A save under another process's write lock fails after half a second (the failed-save case).
        store.emplace(500);
        // The recorder works on the store's context, so this comes after the store is made. A test
        // that replaces the recorder with a fresh one has to set the context again.
        recorder.context = store->context;
        // The calendar's side of the mail model makes the response mails.
        CalendarModelServices::installMailModelServices();
    }
    // The navigation goes first, since its screens hold items of the store's context, and the
    // store goes last. The calendar entry installed in SetUp is process-wide and is taken out
    // again here, so it does not reach into another test.
    void TearDown() override {
        MailModelServices::setCalendar(nullptr);
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // Puts the item's details at the root of a new navigation in the window and returns the
    // screen. With temporary set, the item is shown as one held in memory and the deleted callback
    // is not used.
    std::shared_ptr<EventDetailsViewController>
    showDetails(const CalendarItemPtr& item, bool temporary = false,
                EventDetailsScreen::DeletedCallback deleted = {}) {
        auto screen = temporary ? EventDetailsViewController::createWithTemporaryCalendarItem(
                                      item, recorder.detailsServices())
                                : std::make_shared<EventDetailsViewController>(item, std::move(deleted),
                                                                               recorder.detailsServices());
        // Replaces the navigation of an earlier call, so a test may call this once per pass of a
        // loop. The toolbar lookups then go to the new one.
        navigation = std::make_shared<AppNavigationController>(screen);
        show(navigation);
        return screen;
    }
    // The details screen of the item with the attachment table whatever the feature switches say
    // (their default is this build's business).
    std::shared_ptr<EventDetailsViewController> showDetailsWithAttachments(const CalendarItemPtr& item) {
        // Starts from the recording services and swaps in only the two factories that attachments
        // need, so answers, syncs and compose are still recorded.
        auto services = recorder.detailsServices();
        services.attachmentTable = [](std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
                                      const std::shared_ptr<TKExchangeAccount>& owner) {
            return std::make_shared<AttachmentTableViewController>(std::move(delegate), owner,
                                                                   *testsupport::storeAttachmentServices());
        };
        // An attached mail opens in a message view that deletes its message when the screen
        // closes. The tablet test at the end relies on this when it looks for the message in the
        // store after Done.
        services.attachedMailScreen =
            [](const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& mailContext,
               const std::shared_ptr<TKExchangeAccount>& owner) -> std::shared_ptr<ui::ViewController> {
            return MessageViewController::createWithDeleteOnCloseMessage(
                message, mailContext, owner, testsupport::storeMessageViewServices());
        };
        auto screen = std::make_shared<EventDetailsViewController>(
            item, EventDetailsScreen::DeletedCallback{}, std::move(services));
        navigation = std::make_shared<AppNavigationController>(screen);
        show(navigation);
        return screen;
    }
    // A file of the event, saved.
    void attachFile(const CalendarItemPtr& item, const QByteArray& data, const QString& name,
                    const QString& type) {
        // The flag after the empty string says whether the file is inline. It is false here, so
        // the file counts as a listed attachment rather than a picture within the notes.
        auto attachment = FileAttachment::createWithData(
            data, name, QString(), false, type, item->exchangeAccount(), std::nullopt, store->context);
        // A failed assertion in a helper leaves only the helper, not the test that called it; the
        // test goes on and fails later at the missing attachment row.
        ASSERT_TRUE(attachment);
        item->addAttachmentsObject(attachment);
        ASSERT_TRUE(store->context->save());
    }
    // Looks in the current window and navigation, so call it after the screen is shown. The result
    // is null when the toolbar has no such button, which some tests expect.
    ui::View* toolbarButton(const QString& identifier) {
        return eventdetails_test::toolbarButton(*window, *navigation, identifier);
    }
    // Reads through a new context, so it sees what was saved and not a change still pending in the
    // store's own context. Empty when the item is no longer stored or has no response type.
    std::optional<qint32> storedResponseType(const CalendarItemPtr& item) {
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored =
            std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item->objectID()));
        return stored ? stored->responseType() : std::nullopt;
    }

    // Optional because it is made in SetUp with its lock timeout and has to be destroyed at a
    // chosen point in TearDown, after the screens.
    std::optional<CalendarStore> store;
    Recorder recorder;
    // The navigation of the latest show; the tests ask it for the top screen and for presented
    // alerts.
    std::shared_ptr<AppNavigationController> navigation;
};

} // namespace

// The header of the event screen: a title and a location with bidirectional controls shown
// isolated, their controls removed.
TEST_F(EventDetailsScreenTest, OutsideTitlesAndLocationsInTheHeaderAreShownIsolated) {
    // Each case carries the text as it came from outside and the text that should be shown. The
    // same text serves as subject and as location, so the label and the button are held to one
    // rule.
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        // The cell is built on its own with empty weak delegates. Nothing is tapped here, so
        // neither is needed, and no window or screen takes part.
        auto header = std::make_shared<EventDetailsViewHeaderCell>(
            std::weak_ptr<TextCheckingActionHandlerProtocol>(),
            std::weak_ptr<CustomActionSheetMessageComposeProtocol>());
        EventSummary summary;
        summary.subject = c.outside;
        summary.location = c.outside;
        // The summary gets a plain one-hour span, 3600 seconds from now; the times play no part in
        // the checks.
        summary.start = fnd::Date::now();
        summary.end = fnd::Date::now().addingTimeInterval(3600);
        header->setHeaderView(summary);
        EXPECT_EQ(header->subjectLabel()->text(), c.shown);
        EXPECT_EQ(ButtonUtils::defaultTitle(*header->locationButton()), c.shown);
    }
}

// The shortest path of an answer: with no response mail wanted, the tap on Accept alone must write
// the answer to the store, hand it to the response service and ask for a sync.
TEST_F(EventDetailsScreenTest, AnswerWithoutResponseMailIsRecordedAtOnce) {
    // The organiser asked for no answers and the account's protocol needs none: no sheet, no mail.
    const auto item = addInvitation(*store, u"No answers wanted"_s, false);
    const auto screen = showDetails(item);
    ui::View* accept = toolbarButton(u"EventDetailsAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    ASSERT_EQ(recorder.responses.size(), 1u);
    // Two number scales meet here. The status sent to the server is 1 for accept, 2 for tentative
    // and 3 for decline; the response type kept on the event is 3, 2 and 4 for the same answers.
    // Accepting therefore sends 1 and stores 3.
    EXPECT_EQ(recorder.responses[0].status, 1);
    EXPECT_EQ(recorder.responses[0].requestId, item->itemId());
    EXPECT_EQ(recorder.responses[0].uid, item->uid());
    EXPECT_EQ(recorder.responses[0].collectionId, store->calendar->folderId());
    // An empty instance id means the answer is for the event as a whole and not for one occurrence
    // of a series.
    EXPECT_TRUE(recorder.responses[0].instanceId.isEmpty());
    EXPECT_TRUE(recorder.queuedMails.empty());
    // Checked through a fresh context, so the answer has been saved and not merely set on the item
    // in memory.
    EXPECT_EQ(storedResponseType(item), 3);
    EXPECT_EQ(recorder.syncs.size(), 1u);
    EXPECT_EQ(visibleSheet(*window), nullptr);
}

// Runs each answer through the options sheet, twice with a response mail and once without, and
// follows it to every place it should reach: the response service, the mail queue, the store, the
// notification for the month view and the screen's deleted callback.
TEST_F(EventDetailsScreenTest, ResponseOptionsSheetSendsTheMailOrNone) {
    // One pass: the toolbar button that opens the sheet, the row chosen in it, the status sent,
    // the response type stored, and whether a mail is queued. Decline, for example, sends 3 and
    // stores 4.
    struct Case {
        QString button;
        QString row;
        qint64 status;
        qint32 responseType;
        bool mail;
    } cases[] = {
        {u"EventDetailsTentativeButton"_s, u"Tentatively Accept"_s, 2, 2, true},
        {u"EventDetailsDeclineButton"_s, u"No Response"_s, 3, 4, false},
        {u"EventDetailsAcceptButton"_s, u"Accept"_s, 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        // A fresh recorder per pass, so the counts below can be exact: one response, and one mail
        // or none. The assignment also clears the context, which is why the next line sets it
        // again.
        recorder = Recorder{};
        recorder.context = store->context;
        const auto item = addInvitation(*store, u"Sheet "_s + c.row);
        bool deleted = false;
        showDetails(item, false, [&] { deleted = true; });
        // Stays empty if no notification comes, and then the uid comparison below fails. The
        // observer is registered before the tap, since the notification belongs to the answer that
        // the tap starts.
        QVariantMap posted;
        auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kReloadCalendarFolderTableInMonthViewNotification), nullptr, nullptr,
            [&](const fnd::Notification& n) { posted = n.userInfo; });
        ui::View* button = toolbarButton(c.button);
        ASSERT_TRUE(button);
        uitest::tap(*button);
        CustomActionSheet* sheet = nullptr;
        // The assignment inside the condition is intended: the wait keeps the sheet it found, and
        // the titles are then read from that same sheet.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = visibleSheet(*window)) != nullptr; }));
        // The expected titles come from the workflow handler itself for this status, so this
        // checks that the sheet belongs to the tapped button and not how the titles are worded.
        EXPECT_EQ(sheetTitles(*sheet), CalendarResponseUIWorkflowHandler::responseOptionTitles(c.status));
        ASSERT_TRUE(tapSheetRow(*window, c.row));
        ASSERT_EQ(recorder.responses.size(), 1u);
        EXPECT_EQ(recorder.responses[0].status, c.status);
        // "No Response" still records the answer; only the mail to the organiser is left out.
        EXPECT_EQ(recorder.queuedMails.size(), c.mail ? 1u : 0u);
        EXPECT_EQ(storedResponseType(item), c.responseType);
        EXPECT_EQ(posted.value(u"calendarItemUid"_s).toString(), item->uid());
        EXPECT_EQ(posted.value(u"responseType"_s).toInt(), c.responseType);
        // The declined item is named in the notification only for a decline. The other two answers
        // must not carry the key, as the event stays in the calendar.
        EXPECT_EQ(posted.contains(u"declinedCalendarItem"_s), c.status == 3);
        // Declining takes the event away, so the screen reports it as deleted to whoever opened
        // it; accepting, even tentatively, must not.
        EXPECT_EQ(deleted, c.status == 3);
        // The queue holds object ids, not mails. Looking the id up in the store's context gives
        // the mail whose recipients can be read.
        if (c.mail) {
            // The response mail is saved for the outbox: to the organiser.
            const auto mail = std::dynamic_pointer_cast<MessageItem>(
                store->context->existingObjectWithID(recorder.queuedMails[0]));
            ASSERT_TRUE(mail);
            ASSERT_FALSE(mail->uniqueRecipients().empty());
            EXPECT_EQ(mail->uniqueRecipients().front()->emailAddress(), u"boss@example.test"_s);
        }
    }
}

// A response whose save fails (the store locked by another process) goes nowhere: the mail sent as
// it is was not saved, so it is not queued; an answer whose save failed is not carried to the
// server; the event keeps its answer and an alert over the screen says so.
TEST_F(EventDetailsScreenTest, FailedResponseSaveSendsNothingAndSaysSo) {
    // The two rows reach different saves: plain "Accept" saves the response mail first, while "No
    // Response" has no mail and saves only the answer.
    struct Case {
        QString button;
        QString row;
    } cases[] = {
        {u"EventDetailsAcceptButton"_s, u"Accept"_s},       // the response mail's save fails
        {u"EventDetailsDeclineButton"_s, u"No Response"_s}, // the answer's save fails
    };
    // Both passes must end alike: an alert, nothing recorded, and the event as it was before the
    // tap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        recorder = Recorder{};
        recorder.context = store->context;
        const auto item = addInvitation(*store, u"Locked "_s + c.row);
        bool deleted = false;
        showDetails(item, false, [&] { deleted = true; });
        ui::View* button = toolbarButton(c.button);
        ASSERT_TRUE(button);
        uitest::tap(*button);
        // The sheet is opened before the lock is taken, so the lock meets only the save that the
        // chosen row starts.
        ASSERT_TRUE(testsupport::waitUntil([&] { return visibleSheet(*window) != nullptr; }));
        {
            // The block bounds the lock. It is released before the checks and before the next
            // pass, which has to save a new invitation to the same store.
            testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
            ASSERT_TRUE(tapSheetRow(*window, c.row));
        }
        // The save first waits out the store's half-second limit and fails only then, so the alert
        // comes late; 30 seconds leaves ample room on a slow machine.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
        auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), u"Cannot Send Response"_s);
        // These hold in both passes: a mail that was not saved is not queued, and an answer that
        // was not saved is neither sent nor followed by a sync.
        EXPECT_TRUE(recorder.queuedMails.empty());
        EXPECT_TRUE(recorder.responses.empty());
        EXPECT_TRUE(recorder.syncs.empty());
        EXPECT_FALSE(deleted);
        // 5 is the type of an event not yet answered. Both the item in memory and the stored copy
        // are checked, because a failed save could leave the new answer on the item in memory
        // alone.
        EXPECT_EQ(item->responseType(), 5);
        EXPECT_EQ(storedResponseType(item), 5);
        EXPECT_FALSE(store->context->hasChanges()) << "the failed save was rolled back";
        // The alert has to be closed and gone before the next pass, which waits for a presented
        // screen again and would otherwise have the old alert to find.
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    }
}

// A commented answer leaves the screen twice: first as a draft mail handed to compose, then, when
// compose reports that it was sent, as the recorded answer. Between the two, the event must still
// count as unanswered.
TEST_F(EventDetailsScreenTest, CommentGoesThroughComposeAndIsRecordedOnlyWhenSent) {
    const auto item = addInvitation(*store, u"With a comment"_s);
    showDetails(item);
    ui::View* accept = toolbarButton(u"EventDetailsAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    ASSERT_TRUE(tapSheetRow(*window, u"Accept & Comment"_s));
    // Each composed entry is a pair: the mail to edit, and the function that compose calls once
    // the mail is sent.
    ASSERT_EQ(recorder.composed.size(), 1u);
    ASSERT_TRUE(recorder.composed[0].first);
    EXPECT_TRUE(recorder.responses.empty()) << "nothing before the user sends";
    // Still 5, not yet answered. If the user dropped the draft at this point, the event would keep
    // that state.
    EXPECT_EQ(storedResponseType(item), 5);
    recorder.composed[0].second(); // compose queued the edited mail
    // Only the callback brings the answer to the service and the store, with the same values as an
    // accept without a comment: stored type 3.
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(storedResponseType(item), 3);
}

// Drives the workflow handler directly, without the details screen. A saved occurrence must ask
// whether the answer is for it or for the whole series; one that comes from an invitation must not
// ask.
TEST_F(EventDetailsScreenTest, StoredOccurrenceAsksOccurrenceOrSeriesAndInvitationDoesNot) {
    const auto item = addInvitation(*store, u"Weekly"_s, false);
    // Gives the item an instance id, here its own start, which makes it one occurrence of a
    // series. Response mail is turned off above, so the occurrence question is the one sheet to
    // expect.
    item->setInstanceIdAsDate(item->start());
    ASSERT_TRUE(store->context->save());
    // Both passes use the same item, so the second answers an event that already has an answer;
    // the question must come up again.
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series);
        recorder.responses.clear();
        auto presenter = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<AppNavigationController>(presenter);
        show(navigation);
        auto delegate = std::make_shared<PresentingDelegate>(*presenter);
        // The second argument tells the handler that the item is a stored one; the last part of
        // this test passes false for an invitation. The handler is kept in a local pointer because
        // the sheet alone does not keep it alive.
        auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
            item, true, delegate, std::function<void()>{}, item->instanceId(), recorder.responseServices());
        // No view is given to start from, and 2 is the tentative answer.
        handler->processMeetingResponseFromView(nullptr, 2);
        ASSERT_TRUE(tapSheetRow(*window, series ? u"Whole series"_s : u"Just this occurence"_s));
        ASSERT_EQ(recorder.responses.size(), 1u);
        // The choice shows in the instance id alone: the occurrence's own id for just this one, an
        // empty id for the whole series.
        EXPECT_EQ(recorder.responses[0].instanceId, series ? QString() : item->instanceId());
        // Exactly one call before the answer goes out and one after it, in that order and with the
        // same status.
        EXPECT_EQ(delegate->events, (QStringList{u"will 2"_s, u"did 2"_s}));
    }
    // The same occurrence from an invitation (nothing saved) answers the occurrence without asking.
    recorder.responses.clear();
    auto presenter = std::make_shared<ui::ViewController>();
    // The presenter is shown without a navigation this time, which is enough because no sheet is
    // expected over it.
    show(presenter);
    auto delegate = std::make_shared<PresentingDelegate>(*presenter);
    auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item, false, delegate, std::function<void()>{}, item->instanceId(), recorder.responseServices());
    // The answer is complete when this call returns: there is no question to wait for, so the
    // response is counted straight away.
    handler->processMeetingResponseFromView(nullptr, 1);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].instanceId, item->instanceId());
    EXPECT_EQ(visibleSheet(*window), nullptr);
}

// The sheet stays on the screen longer than the object that opened it. A row tapped after the
// handler has gone must find nobody to call: no answer, no mail and no crash.
TEST_F(EventDetailsScreenTest, HandlerLetGoBeforeTheChoiceDoesNothing) {
    const auto item = addInvitation(*store, u"Let go"_s);
    auto presenter = std::make_shared<ui::ViewController>();
    show(presenter);
    auto delegate = std::make_shared<PresentingDelegate>(*presenter);
    auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item, true, delegate, std::function<void()>{}, QString(), recorder.responseServices());
    handler->processMeetingResponseFromView(nullptr, 1);
    // Drops the test's pointer while the sheet is open. If the sheet's rows held the handler
    // strongly, it would live on, and the tap below would still send the answer.
    handler.reset();
    ASSERT_TRUE(tapSheetRow(*window, u"Accept"_s));
    EXPECT_TRUE(recorder.responses.empty());
    EXPECT_TRUE(recorder.queuedMails.empty());
}

// Walks through an accepted invitation from top to bottom: the rows and their texts, the selected
// answer, the notes page and its look, then the attendees screen behind its row.
TEST_F(EventDetailsScreenTest, RowsNotesAndAttendeesOfAnInvitation) {
    // The last two arguments ask for a response mail and give the event the accepted response
    // type, 3, so that the toolbar has an answer to show.
    const auto item = addInvitation(*store, u"Planning"_s, true, 3);
    const auto screen = showDetails(item);
    using EventDetailsRows::Row;
    // The order counts as well as the content, since this is the order of the rows in the table.
    EXPECT_EQ(screen->rows(),
              (std::vector<Row>{Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees}));
    auto* organizer =
        calendar_ui_test_support::find<ui::TableViewCell>(*window, u"EventDetailsOrganizerCell"_s);
    ASSERT_TRUE(organizer);
    EXPECT_EQ(organizer->detailTextLabel()->text(), u"Big Boss"_s);
    auto* invitees =
        calendar_ui_test_support::find<ui::TableViewCell>(*window, u"EventDetailsAttendeesCellIdentifier"_s);
    ASSERT_TRUE(invitees);
    // The text ends in a space, and the comparison is exact. The 3 is the sum of the sections
    // checked further down: 2 + 0 + 1.
    EXPECT_EQ(invitees->detailTextLabel()->text(), u"3 attendees "_s);
    // The accepted answer shows selected.
    auto* accept = dynamic_cast<ui::Control*>(toolbarButton(u"EventDetailsAcceptButton"_s));
    ASSERT_TRUE(accept);
    EXPECT_TRUE(accept->isSelected());
    // The notes: outside content, their markup shown as text, the link and number as anchors.
    ui::WebEngineView* notes = screen->notesView();
    // The page loads on its own time, so the scripts below may run only once its text is there;
    // before that, the counts would come from an empty page.
    ASSERT_TRUE(testsupport::waitUntil([&] { return notes->plainText().contains(u"Agenda"_s); }, 20));
    // The notes come from whoever sent the invitation, so the web view must treat the page as
    // outside content and not as one of the application's own.
    EXPECT_FALSE(notes->isOwnPage());
    EXPECT_TRUE(notes->plainText().contains(u"<b>not bold</b>"_s));
    // The result comes back as text, hence the String() in the script and the quoted numbers. Two
    // anchors are the web link and the phone number found in the plain notes.
    EXPECT_EQ(
        notes->stringByEvaluatingJavaScriptFromString(u"String(document.querySelectorAll('a').length)"_s),
        u"2"_s);
    // No bold element exists, which together with the visible tags above shows that the markup was
    // escaped and neither obeyed nor stripped.
    EXPECT_EQ(
        notes->stringByEvaluatingJavaScriptFromString(u"String(document.querySelectorAll('b').length)"_s),
        u"0"_s);
    EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
    // In the application's look: its face and text colour, the accent for the links, thin bars.
    const uitest::PageLook look = uitest::pageLook(*notes, u"body"_s);
    // Tells whether the page answered the script at all. It is asserted first, because the other
    // fields mean nothing without an answer.
    ASSERT_TRUE(look.answered);
    EXPECT_TRUE(look.applicationFace);
    EXPECT_EQ(look.textColour, u"rgb(51, 51, 51)"_s);
    EXPECT_EQ(look.linkColour, u"rgb(157, 83, 220)"_s);
    EXPECT_EQ(look.scrollBarWidth, 5);
    saveScreenshot(u"event-details-invitation-phone"_s);

    uitest::tap(*invitees);
    // The push goes through the navigation, so the new screen is waited for before its pointer is
    // taken.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AttendeesViewController*>(navigation->topViewController()) != nullptr; }));
    auto* attendees = dynamic_cast<AttendeesViewController*>(navigation->topViewController());
    // The three sections hold 2, 0 and 1 people. The empty one is kept as a section rather than
    // dropped, so the positions stay the same.
    EXPECT_EQ(attendees->sections()[0].size(), 2u);
    EXPECT_EQ(attendees->sections()[1].size(), 0u);
    EXPECT_EQ(attendees->sections()[2].size(), 1u);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return calendar_ui_test_support::find(*window, u"zed@example.test"_s) != nullptr; }));
    saveScreenshot(u"event-details-attendees-phone"_s);
}

// Hostile notes go through the mail body's cleaner and its bounds before the outside-content page:
// a frame with its own document, a script, a remote picture with a handler; and the same in more
// than 50 MB of markup (an invitation's notes, never stored), which the cleaner refuses: the page
// shows its bounded text with a notice that says not all of it is shown, and ends. Nothing of
// either runs, renders a frame or is fetched.
TEST_F(EventDetailsScreenTest, HostileNotesAreCleanedAndBoundedAsMailBodies) {
    // A web server on this machine that writes down every path asked for. The remote picture
    // points at it, so a fetch would show up as a request and not merely fail unseen.
    testsupport::LoopbackListener listener;
    ASSERT_TRUE(listener.isListening());
    // The body is 64 letters and no real picture. Were it fetched, decoding would fail and set off
    // the onerror handler, so both the request and the handler would leave a trace.
    listener.serve(u"/pic.png"_s, "image/png", QByteArray(64, 'x'));
    // Each hostile part has a trace of its own: the frame's script, the page's script and the
    // picture's handler each write a title that ends in "ran", and the picture would ask the
    // listener for its path.
    const QString hostile =
        u"<div>Agenda <iframe id=\"frame\" srcdoc=\"<p id=&quot;framed&quot;>in the frame</p>"
        u"<script>parent.document.title='frame ran'</script>\"></iframe>"
        u"<script>document.title='script ran'</script>"
        u"<img id=\"remote\" src=\"%1\" onerror=\"document.title='handler ran'\"> items</div>"_s.arg(
            listener.url(u"/pic.png"_s));
    // The division rounds down and one copy is added, so the text is always longer than 52 × 1024
    // × 1024 characters, whatever port the listener's address holds. That is 2 MB clear of the
    // limit.
    QString huge = hostile.repeated(int(52 * 1024 * 1024 / hostile.size()) + 1);
    huge += u"<p>the end</p>"_s;
    // Measured in UTF-8 bytes, because a QString counts UTF-16 units. The markup is plain ASCII,
    // so here one character is one byte.
    ASSERT_GT(huge.toUtf8().size(), 50 * 1024 * 1024);
    // Either notice will do: one says that the text was cut, the other that only text is shown.
    const QStringList notices = {fnd::localized(u"MessageBodyTextCutNotice"),
                                 fnd::localized(u"MessageBodyTextOnlyNotice")};
    // The large note is shown as a temporary invitation and never saved, so only the small one
    // passes through the store. The notice is expected for the large one alone.
    const struct {
        const char* name;
        QString notes;
        bool temporary;
        bool notice;
    } cases[] = {
        {"a hostile note", hostile, false, false},
        {"a hostile invitation note of more than 50 MB", huge, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = addInvitation(*store, u"Hostile notes"_s);
        item->meetingNotes()->setBody(c.notes);
        // Marks the body as HTML, so its tags count as markup that the cleaner has to deal with;
        // the plain notes of the other tests show their tags as text.
        item->meetingNotes()->setBodyType(BodyTypeHtml);
        if (!c.temporary)
            ASSERT_TRUE(store->context->save());
        const auto screen = showDetails(item, c.temporary);
        ui::WebEngineView* notes = screen->notesView();
        // Waits for the text and for the end of loading, so that frames or pictures would have had
        // their chance to start. The long limit is for the 50 MB case.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return notes->plainText().contains(u"Agenda"_s) && !notes->isLoading(); }, 120));
        EXPECT_FALSE(notes->isOwnPage());
        const auto eval = [&](const QString& script) {
            return notes->stringByEvaluatingJavaScriptFromString(script);
        };
        // One selector for the frames, the scripts and whatever element carries an error handler;
        // none may be left in the page that is shown.
        EXPECT_EQ(eval(u"String(document.querySelectorAll('iframe, script, [onerror]').length)"_s), u"0"_s);
        EXPECT_EQ(eval(u"String(window.frames.length)"_s), u"0"_s);
        // The frame's document is not shown (the refused note's text shows the words as text).
        if (!c.notice)
            EXPECT_FALSE(notes->plainText().contains(u"in the frame"_s));
        // Matches all three titles that the hostile parts would set: "frame ran", "script ran" and
        // "handler ran".
        EXPECT_FALSE(eval(u"document.title"_s).contains(u"ran"_s));
        // Turns true if at least one notice is in the text. The comparison below works both ways,
        // so a notice under the small note fails as well.
        bool noticeShown = false;
        for (const QString& notice : notices)
            noticeShown = noticeShown || notes->plainText().contains(notice);
        EXPECT_EQ(noticeShown, c.notice);
        EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
        saveScreenshot(c.notice ? u"event-details-notes-too-large"_s : u"event-details-notes-hostile"_s);
        // Lets work already queued finish first, so that a late request is on the listener's list
        // before it is read.
        testsupport::drainMainQueue();
        EXPECT_TRUE(listener.requestedPaths().isEmpty())
            << listener.requestedPaths().join(u", "_s).toStdString();
    }
}

// The organiser's attendee list: each invitee's answer as the icon before the name (accepted,
// tentative, declined, none yet), mirrored right to left; the rows are the invitee cells the
// invitee screen uses too. A tapped row opens the contact screen. Invitees see names only.
TEST_F(EventDetailsScreenTest, AttendeeListShowsTheOrganizerTheAnswers) {
    // The stored status of each invitee with the icon and accessibility name it should give: 3
    // accepted, 2 tentative, 4 declined. Both 5 and 0 count as no answer yet and share one icon.
    const struct {
        const char16_t* address;
        qint32 status;
        const char16_t* icon;
        const char16_t* identifier;
    } answers[] = {
        {u"ann@example.test", 3, u"ico_accept_color", u"FreeBusyInviteeCellStatusAccepted"},
        {u"ben@example.test", 2, u"ico_tentative_color", u"FreeBusyInviteeCellStatusTentativelyAccepted"},
        {u"cy@example.test", 4, u"ico_decline_color", u"FreeBusyInviteeCellStatusDeclined"},
        {u"dot@example.test", 5, u"ico_tentative_off", u"FreeBusyInviteeCellStatusUnknown"},
        {u"eve@example.test", 0, u"ico_tentative_off", u"FreeBusyInviteeCellStatusUnknown"},
    };
    // Makes the same meeting from either side. Status 1 is a meeting the user organises; status 3
    // is one received from the organiser set below. Both get the same five invitees.
    const auto meeting = [&](bool organised) {
        const auto item = store->addEvent(organised ? u"Our review"_s : u"Their review"_s,
                                          calendar_ui_test_support::localTime(2, 14),
                                          calendar_ui_test_support::localTime(2, 15));
        item->setMeetingStatus(organised ? 1 : 3);
        if (!organised) {
            auto organizer = MessageEmailAddress::insertInManagedObjectContext(store->context);
            organizer->setEmailAddress(u"boss@example.test"_s);
            item->setOrganizer(organizer);
        }
        for (const auto& answer : answers) {
            const QString address = QString::fromUtf16(answer.address);
            AttendeeItem::createWithAddress(address, address.section(u'@', 0, 0).toUpper(), 1, answer.status,
                                            store->context)
                ->setCalendarItem(item);
        }
        // An EXPECT and not an ASSERT, since an ASSERT returns nothing and could not stand in a
        // function that returns the item.
        EXPECT_TRUE(store->context->save());
        return item;
    };
    // Opens the details and goes through the attendees row, as a user would. It returns null when
    // the row is missing or the list never comes up, so callers have to assert the result before
    // they look for rows.
    const auto openList = [&](const CalendarItemPtr& item) -> AttendeesViewController* {
        showDetails(item);
        auto* row = calendar_ui_test_support::find<ui::TableViewCell>(
            *window, u"EventDetailsAttendeesCellIdentifier"_s);
        if (!row)
            return nullptr;
        uitest::tap(*row);
        AttendeesViewController* list = nullptr;
        // Waits for the push animation to end as well as for the screen. The frames compared later
        // have to be those of a list at rest.
        testsupport::waitUntil([&] {
            list = dynamic_cast<AttendeesViewController*>(navigation->topViewController());
            return list && ui::Animation::runningCount() == 0;
        });
        window->layoutIfNeeded();
        return list;
    };
    // A row is found by its address as the accessibility identifier, so it does not matter in
    // which section it stands.
    const auto rowOf = [&](const char16_t* address) {
        return calendar_ui_test_support::find<FreeBusyInviteeCell>(*window, QString::fromUtf16(address));
    };
    const auto organised = meeting(true);
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        // The look is set before the list is opened, so both the details and the list are built in
        // it.
        useLook(look);
        ASSERT_TRUE(openList(organised));
        const bool rtl = look.rightToLeft;
        for (const auto& answer : answers) {
            SCOPED_TRACE(answer.status);
            FreeBusyInviteeCell* cell = rowOf(answer.address);
            ASSERT_TRUE(cell);
            ui::ImageView* icon = cell->imageView();
            EXPECT_FALSE(icon->isHidden());
            EXPECT_FALSE(cell->isShowingProgress());
            // Compared with the image loaded by name, so the expected icon has to be in the
            // application's resources.
            EXPECT_EQ(icon->image(), ui::Image::imageNamed(QString::fromUtf16(answer.icon)));
            EXPECT_EQ(icon->accessibilityIdentifier(), QString::fromUtf16(answer.identifier));
            EXPECT_EQ(cell->textLabel()->text(),
                      QString::fromUtf16(answer.address).section(u'@', 0, 0).toUpper());
            // The icon 16 points in from the leading edge, the name 8 points after it.
            const QRectF image = icon->frame();
            const QRectF name = cell->textLabel()->frame();
            const double width = cell->bounds().width();
            // Measured from the edge where reading begins. In a row 375 points wide, the icon
            // starts at 16 from left to right, while from right to left its right edge has to be
            // at 359, as 375 - 359 = 16.
            EXPECT_EQ(rtl ? width - image.right() : image.left(), 16);
            EXPECT_EQ(rtl ? image.left() - name.right() : name.left() - image.right(), 8);
        }
        saveScreenshot(u"event-details-attendees-organizer-"_s + look.name());
    }

    // A tap opens the invitee's contact screen.
    useLook(uitest::kScreenLooks[0]);
    ASSERT_TRUE(openList(organised));
    FreeBusyInviteeCell* ann = rowOf(u"ann@example.test");
    ASSERT_TRUE(ann);
    // The list was opened anew for this, because the loop left the last look's list in the window.
    uitest::tap(*ann);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<ContactViewController*>(navigation->topViewController()) != nullptr; }));

    // An invitee's list: names only, from 16 points in.
    ASSERT_TRUE(openList(meeting(false)));
    // The same answers are stored for this meeting, but the list must not give them away: no icon,
    // and no progress sign in its place.
    for (const auto& answer : answers) {
        FreeBusyInviteeCell* cell = rowOf(answer.address);
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->imageView()->isHidden());
        EXPECT_FALSE(cell->isShowingProgress());
        // The name moves to where the icon would have begun, so no gap hints at a hidden answer.
        EXPECT_EQ(cell->textLabel()->frame().left(), 16);
    }
    saveScreenshot(u"event-details-attendees-invitee-phone"_s);
}

// Deletes an event without invitees. There is nobody to tell, so the sheet's row marks the event
// at once and asks for a sync of its folder.
TEST_F(EventDetailsScreenTest, OrganizerDeletesAnAppointmentAndTheEventIsMarked) {
    const auto item = store->addEvent(u"Dentist"_s, calendar_ui_test_support::localTime(2, 9),
                                      calendar_ui_test_support::localTime(2, 10));
    // Status 0 is a plain appointment, not a meeting. That is why there is no attendees row below
    // and no answer button in the toolbar.
    item->setMeetingStatus(0);
    ASSERT_TRUE(store->context->save());
    const auto screen = showDetails(item);
    EXPECT_EQ(screen->rows(), (std::vector<EventDetailsRows::Row>{EventDetailsRows::Row::Summary,
                                                                  EventDetailsRows::Row::FastJoin,
                                                                  EventDetailsRows::Row::Organizer}));
    EXPECT_EQ(toolbarButton(u"EventDetailsAcceptButton"_s), nullptr);
    ui::View* trash = toolbarButton(u"EventDetailsDeleteButton"_s);
    ASSERT_TRUE(trash);
    uitest::tap(*trash);
    ASSERT_TRUE(tapSheetRow(*window, u"Delete Event"_s));
    // The event must still be found by a fresh context. Deleting here means saving a mark on it,
    // not removing the object.
    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isMarkedForDeleteValue());
    ASSERT_EQ(recorder.syncs.size(), 1u);
    // The first part of a recorded sync is the folder, so the sync is for the calendar that holds
    // the event.
    EXPECT_EQ(recorder.syncs[0].first, store->calendar->folderId());
}

// The counterpart of the test above with the store locked: the mark cannot be saved, so the screen
// must stay, the mark must be taken back and no sync may start.
TEST_F(EventDetailsScreenTest, FailedDeleteSaveKeepsTheScreenAndSaysSo) {
    const auto item = store->addEvent(u"Locked out"_s, calendar_ui_test_support::localTime(3, 9),
                                      calendar_ui_test_support::localTime(3, 10));
    item->setMeetingStatus(0);
    ASSERT_TRUE(store->context->save());
    // The details pushed over a list, as the calendar does: a close would pop back to it.
    auto list = std::make_shared<ui::ViewController>();
    navigation = std::make_shared<AppNavigationController>(list);
    show(navigation);
    auto screen = std::make_shared<EventDetailsViewController>(item, EventDetailsScreen::DeletedCallback{},
                                                               recorder.detailsServices());
    // With a list beneath it, closing the details would change the top screen. Were the details
    // the root, a wrong close could go unnoticed.
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    ui::View* trash = toolbarButton(u"EventDetailsDeleteButton"_s);
    ASSERT_TRUE(trash);
    {
        // Taken before the trash button is tapped and released at the end of the block, so the
        // save started by the sheet's row runs into it.
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        uitest::tap(*trash);
        ASSERT_TRUE(tapSheetRow(*window, u"Delete Event"_s));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
    auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Cannot Delete Event"_s);
    // The alert lies over the details and the list is not back on top, so the user still sees the
    // event that was not deleted.
    EXPECT_EQ(navigation->topViewController(), screen.get());
    // Read from the item in memory, where the mark had been set before the save failed.
    EXPECT_FALSE(item->isMarkedForDeleteValue());
    EXPECT_TRUE(recorder.syncs.empty());
    saveScreenshot(u"event-details-delete-failed-phone"_s);
}

// Deleting with a comment works like answering with one: compose gets the cancellation first, and
// the event is marked only when compose reports it sent.
TEST_F(EventDetailsScreenTest, OrganizerDeleteWithCommentCommitsOnlyOnceComposeSent) {
    const auto item = addInvitation(*store, u"Cancelled by me"_s);
    // Turns the received invitation into a meeting the user organises: status 1 and the user's own
    // address as organiser. This gives the trash button its cancel rows.
    item->setMeetingStatus(1);
    item->organizer()->setEmailAddress(u"me@example.test"_s);
    ASSERT_TRUE(store->context->save());
    showDetails(item);
    ui::View* trash = toolbarButton(u"EventDetailsDeleteButton"_s);
    ASSERT_TRUE(trash);
    uitest::tap(*trash);
    ASSERT_TRUE(tapSheetRow(*window, u"Delete & Comment"_s));
    ASSERT_EQ(recorder.composed.size(), 1u);
    EXPECT_TRUE(recorder.composed[0].first->subject().startsWith(u"Canceled:"_s));
    // The draft is open and the event untouched; giving up the draft would leave the meeting in
    // the calendar.
    EXPECT_FALSE(item->isMarkedForDeleteValue());
    // Plays the part of compose after sending. The mark and the single sync follow from this call.
    recorder.composed[0].second();
    EXPECT_TRUE(item->isMarkedForDeleteValue());
    EXPECT_EQ(recorder.syncs.size(), 1u);
}

// A screen that already shows one event is pointed at another that has just been deleted. It must
// drop the first as well and show its empty state, not the old event under a new name.
TEST_F(EventDetailsScreenTest, RetargetToADeletedItemShowsTheEmptyState) {
    const auto first = addInvitation(*store, u"First"_s);
    const auto gone = addInvitation(*store, u"Gone"_s);
    const auto screen = showDetails(first);
    // Deleted and saved before the reload, while the test still holds the object. The screen
    // therefore gets a pointer that is not null but whose event no longer exists.
    store->context->deleteObject(gone);
    ASSERT_TRUE(store->context->save());
    screen->reloadWithCalendarItem(gone, {}, false);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->calendarItem(), nullptr);
    auto* empty = calendar_ui_test_support::find(*window, u"EventDetailsEmptyState"_s);
    // Found and not hidden: both are needed, as the view could be in the window while hidden.
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(screen->toolbarItems().empty());
}

// The item is shown as one held in memory, as when an invitation is opened from a mail. Its stored
// type 2 must still light up the tentative button.
TEST_F(EventDetailsScreenTest, TemporaryInvitationShowsItsAnswer) {
    const auto item = addInvitation(*store, u"From a mail"_s, true, 2);
    const auto screen = showDetails(item, true);
    auto* tentative = dynamic_cast<ui::Control*>(toolbarButton(u"EventDetailsTentativeButton"_s));
    ASSERT_TRUE(tentative);
    EXPECT_TRUE(tentative->isSelected());
}

// An item that says it supports no response options must give a screen for reading only: no
// toolbar items and no button at the right of the navigation bar.
TEST_F(EventDetailsScreenTest, PreviewWithoutResponseOptionsHasNoActions) {
    const auto item = addInvitation(*store, u"Preview"_s);
    item->setCalendarItemDoesNotSupportResponseOptions(true);
    const auto screen = showDetails(item, true);
    EXPECT_TRUE(screen->showingInMemoryCalendarItem());
    EXPECT_TRUE(screen->toolbarItems().empty());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
}

// The header table and the notes scroll as one document in the four looks (the largest text size
// among them): the notes page fills the screen's view with no box of its own, and a wheel turned or
// a finger dragged over the header (first on the invitees row, which a drag does not open) moves
// header and notes together until the header has gone.
TEST_F(EventDetailsScreenTest, HeaderAndNotesScrollAsOneDocumentByWheelAndByDrag) {
    // A hundred lines make the notes more than two views high, so there is enough to scroll for
    // the header to leave completely.
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << u"Item %1 of the agenda for the quarterly planning."_s.arg(i);
    // The page measures in its own units, and the zoom turns them into the view's points. At a
    // zoom of 1.5, a body top of 120 is 180 points down. The value turns negative once the body
    // has passed the top edge.
    const auto bodyTop = [](ui::WebEngineView& notes) {
        return notes
                   .stringByEvaluatingJavaScriptFromString(
                       u"String(document.body.getBoundingClientRect().top)"_s)
                   .toDouble() *
               notes.zoomScale();
    };
    for (const auto& look : uitest::kScreenLooks) {
        // Each look is run twice, by wheel and by drag, with a new event and a new screen, so each
        // run starts from an unscrolled page.
        for (const bool wheel : {true, false}) {
            const QString name = look.name() + (wheel ? u"-wheel"_s : u"-drag"_s);
            SCOPED_TRACE(name.toStdString());
            useLook(look);
            const auto item = addInvitation(*store, u"Planning "_s + name, true, 3);
            item->meetingNotes()->setBody(lines.join(u'\n'));
            ASSERT_TRUE(store->context->save());
            const auto screen = showDetails(item);
            ui::WebEngineView& notes = *screen->notesView();
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    // Layout runs inside the wait, because the page gets its room under the header
                    // only through it, and its height settles after loading.
                    window->layoutIfNeeded();
                    return notes.plainText().contains(u"Item 99"_s) && !notes.isLoading() &&
                           notes.contentsSize().height() > 2 * notes.bounds().height();
                },
                20));
            ASSERT_TRUE(waitForPaintedNotes(*window, *screen));

            // The page's own window is as high as the view, within a point. If the notes sat in a
            // smaller box under the header, this would come out less.
            EXPECT_NEAR(
                notes.stringByEvaluatingJavaScriptFromString(u"String(window.innerHeight)"_s).toDouble() *
                    notes.zoomScale(),
                notes.bounds().height(), 1);
            // No element within the page may scroll by itself, or a wheel over it would move that
            // element and leave the header where it is.
            EXPECT_EQ(uitest::innerScrollerCount(notes), u"0"_s);
            ui::TableView& header = *screen->headerTableView();
            // The distance from the header's bottom to the first of the notes while at rest. It is
            // compared after each step, so header and notes have to keep it as they move.
            const double gap = bodyTop(notes) - header.frame().bottom();
            EXPECT_GE(gap, 0);

            auto* invitees = calendar_ui_test_support::find<ui::TableViewCell>(
                *window, u"EventDetailsAttendeesCellIdentifier"_s);
            ASSERT_TRUE(invitees);
            // In window coordinates, as the wheel and drag helpers take the window. The first
            // gesture starts on the invitees row, which reacts to taps.
            QPointF at = invitees->convertPointToView(invitees->bounds().center(), nullptr);
            // Ends as soon as the header's bottom edge reaches the top of the view. The limit of
            // 12 steps keeps a header that never leaves from looping on; the check after the loop
            // reports it.
            for (int step = 0; step < 12 && header.frame().bottom() > 0; ++step) {
                const double before = notes.scrollPosition().y();
                if (wheel)
                    uitest::wheelAt(*window, at, -2);
                else
                    uitest::drag(*window, at, at - QPointF(0, 100));
                // Asserted, since further steps make no sense if the page does not move; more than
                // 10 units rules out mere jitter.
                ASSERT_TRUE(testsupport::waitUntil([&] {
                    window->layoutIfNeeded();
                    return notes.scrollPosition().y() > before + 10;
                })) << "step "
                    << step << " at " << at.y() << " did not scroll from " << before;
                // The header has to sit exactly as far above the top as the page has scrolled.
                // Scrolled by 80 at a zoom of 1.5, its top must be at -120, within a point. The
                // second part holds the notes to the same distance from it.
                EXPECT_TRUE(testsupport::waitUntil([&] {
                    window->layoutIfNeeded();
                    return std::abs(header.frame().top() + notes.scrollPosition().y() * notes.zoomScale()) <
                               1 &&
                           std::abs(bodyTop(notes) - header.frame().bottom() - gap) < 1;
                })) << "step "
                    << step << ": the header at " << header.frame().top() << ", the page scrolled by "
                    << notes.scrollPosition().y();
                // One picture on the way, after the first step, with the page repainted at its new
                // position.
                if (step == 0) {
                    EXPECT_TRUE(uitest::waitForPaintedFirstLine(*window, notes));
                    saveScreenshot(u"event-details-scrolling-"_s + name);
                }
                // The next gesture has to begin on the part of the header still in sight. If the
                // header reaches from -150 to 250 in a taller view, the visible part is 0 to 250
                // and the gesture starts at 125.
                const QRectF shown = header.frame().intersected(notes.bounds());
                at = notes.convertPointToView(shown.center(), nullptr);
            }
            EXPECT_LE(header.frame().bottom(), 0) << "the header still shows";
            // The first drag began on the invitees row. Had its release counted as a tap, the
            // attendees screen would now be on top.
            EXPECT_EQ(navigation->topViewController(), screen.get())
                << "a drag over the invitees opened them";
            EXPECT_TRUE(uitest::waitForPaintedFirstLine(*window, notes));
            saveScreenshot(u"event-details-scrolled-"_s + name);
        }
    }
}

// On the tablet the details are shot as a user sees them: in the composed application, the event
// tapped in the calendar's day and shown in its details pane.
TEST_F(EventDetailsScreenTest, ScreenshotsInTheFourLooks) {
    // The phone looks show the details alone in a navigation. The tablet look goes through the
    // composed application and leaves the pass early with continue.
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        const auto item =
            addInvitation(*store, u"Quarterly planning with a long subject that wraps"_s, true, 2);
        item->setLocation(u"1 Infinite Loop, Cupertino; +1 650 253 0000; https://example.test/room"_s);
        ASSERT_TRUE(store->context->save());
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            // Set before the panes are composed, so that the calendar comes up in its day view,
            // where the event has a tile to tap.
            Settings::setLastSeenCalendarContext(u"Day"_s);
            auto composed = std::make_unique<uitest::ComposedTabletPanes>(store->context);
            composed->showCalendar(*window);
            const auto calendar = uitest::ComposedTabletPanes::shownScreen<CalendarViewController>(*window);
            ASSERT_TRUE(calendar);
            // The event's day (tomorrow), its page slid in, then a tap on its tile.
            calendar->setSelectedDateWithTriggeringContext(item->start(), CalendarContextNone);
            // The condition is never true, so this is simply a pause of one second while the page
            // slides in. Its result is not looked at.
            testsupport::waitUntil([] { return false; }, 1.0);
            CalendarDayTileView* tile = nullptr;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                // Goes through the day grids and their tiles for the one that stands for this
                // event and is visible in the window; a neighbouring day's grid may hold tiles
                // that are out of sight.
                const auto& grids = calendar->dayViewController()
                                        ->tileCollectionViewController()
                                        ->tileCollectionView()
                                        ->nonAllDayEventsGridViews();
                for (const auto& grid : grids)
                    for (const auto& shown : grid->presentedTiles())
                        if (shown->calendarItem() && shown->calendarItem()->objectID() == item->objectID() &&
                            shown->isVisibleTo(window.get()))
                            tile = shown.get();
                return tile != nullptr;
            }));
            uitest::tap(*tile);
            std::shared_ptr<EventDetailsViewController> screen;
            // The pane can exist before it shows the tapped event, so the wait goes on until its
            // item is the right one.
            ASSERT_TRUE(testsupport::waitUntil([&] {
                screen = std::dynamic_pointer_cast<EventDetailsViewController>(
                    calendar->dayViewController()->eventDetailsViewController());
                return screen && screen->calendarItem() &&
                       screen->calendarItem()->objectID() == item->objectID();
            }));
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return screen->notesView()->plainText().contains(u"Agenda"_s); }, 20));
            EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
            saveScreenshot(u"event-details-"_s + look.name());
            // Takes the composed screens out of the window before the composed application is
            // destroyed at the end of this pass.
            window->setRootViewController(std::make_shared<ui::ViewController>());
            continue;
        }
        const auto screen = showDetails(item);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen->notesView()->plainText().contains(u"Agenda"_s); }, 20));
        EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
        saveScreenshot(u"event-details-"_s + look.name());
    }
}

namespace {

// Taps the attachment table's row of the section.
void tapAttachmentRow(ui::Window& window, AttachmentTableViewController& attachments, qsizetype section) {
    // The row's place is read from the table, so the layout has to be up to date first, above all
    // after the list was folded or unfolded.
    window.layoutIfNeeded();
    ui::TableView& table = *attachments.tableView();
    // Each entry has a section of its own with one row. With several files, section 0 is the
    // header row and the files start at 1; a single file is itself section 0.
    const QRectF rect = table.rectForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
    uitest::tapAt(window, table.convertPointToView(rect.center(), nullptr));
}

} // namespace

// Opens each kind of attachment from one event and returns to the details after each, so the same
// screen and table serve the whole test. At the end, the folded state is checked across two
// events.
TEST_F(EventDetailsScreenTest, AttachmentsOpenCalendarFilesContactCardsMailsAndSayWhenUnreadable) {
    const auto item = addInvitation(*store, u"With files"_s, true, 3);
    const auto account = item->exchangeAccount();
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                           "UID:attached-1@example.test\r\nDTSTAMP:20260101T000000Z\r\n"
                           "DTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\n"
                           "SUMMARY:Attached review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Carla;;;\r\nFN:Carla Card\r\n"
                           "EMAIL:carla@example.test\r\nEND:VCARD\r\n";
    // The order of the files sets the sections tapped below: review.ics is 1, carla.VCF 2,
    // broken.ics 3, nobody.vcf 4 and minutes.eml 5. Adding a file in between would move those
    // after it.
    struct File {
        QByteArray data;
        QString name;
        QString type;
        bool isInline;
    } files[] = {
        {ics, u"review.ics"_s, u"text/calendar"_s, false},
        {vcf, u"carla.VCF"_s, u"text/vcard"_s, false},
        {"not a calendar", u"broken.ics"_s, u"text/calendar"_s, false},
        {"no card in here\r\n", u"nobody.vcf"_s, u"text/vcard"_s, false},
        {"From: Carla <carla@example.test>\r\nTo: me@example.test\r\nSubject: Minutes attached\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\nThe minutes.\r\n",
         u"minutes.eml"_s, u"message/rfc822"_s, false},
        {"GIF89a", u"logo.gif"_s, u"image/gif"_s, true},
    };
    for (const auto& file : files) {
        auto attachment = FileAttachment::createWithData(file.data, file.name, QString(), file.isInline,
                                                         file.type, account, std::nullopt, store->context);
        // Created in the event's own context and account and saved in one go after the loop,
        // before the screen is opened.
        ASSERT_TRUE(attachment);
        item->addAttachmentsObject(attachment);
    }
    ASSERT_TRUE(store->context->save());

    const auto screen = showDetailsWithAttachments(item);
    AttachmentTableViewController* attachments = screen->attachmentTableViewController();
    ASSERT_TRUE(attachments);
    // The inline picture is not listed; five files start folded under their header row.
    EXPECT_EQ(screen->numberOfAttachments(), 5);
    // Ends the folded state; the tap on section 0 unfolds the files, and only then do sections 1
    // to 5 have rows to tap.
    tapAttachmentRow(*window, *attachments, 0);
    ASSERT_TRUE(attachments->showAttachments());
    window->layoutIfNeeded();
    // The notes start 8 points under the table, which sits under the header.
    ui::View& table = *attachments->view();
    EXPECT_DOUBLE_EQ(table.frame().x(), 16);
    // Higher than the folded header row alone, so the file rows have been laid out.
    EXPECT_GT(table.frame().height(), 100);
    // The notes leave room at their top for all that lies above them. With a header of 300 points
    // and a table of 250, the inset would be 558.
    EXPECT_DOUBLE_EQ(screen->notesView()->topInset(),
                     screen->headerTableView()->frame().height() + table.frame().height() + 8);
    ASSERT_TRUE(waitForPaintedNotes(*window, *screen));
    saveScreenshot(u"event-details-attachments-phone"_s);

    // The calendar file: a nested preview without actions; nothing of it reaches the store.
    tapAttachmentRow(*window, *attachments, 1);
    // The preview is of the same class as the screen below it, so the wait compares pointers; a
    // check by class would be true before the push.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() != screen.get(); }));
    auto* preview = dynamic_cast<EventDetailsViewController*>(navigation->topViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(preview->calendarItem());
    EXPECT_EQ(preview->calendarItem()->subject(), u"Attached review"_s);
    EXPECT_TRUE(preview->showingInMemoryCalendarItem());
    EXPECT_TRUE(preview->toolbarItems().empty());
    EXPECT_EQ(preview->navigationItem().rightBarButtonItem(), nullptr);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return preview->notesView() && !preview->notesView()->isLoading(); }));
    saveScreenshot(u"event-details-ics-preview-phone"_s);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    // Looks the event up by the uid in the file. Nothing found means that opening the file put no
    // meeting into the account.
    EXPECT_EQ(CalendarItem::findBaseOrNormalMeetingForUidAccount(u"attached-1@example.test"_s, account),
              nullptr);

    // The contact card (its extension in capitals): the contact screen with the card's person.
    tapAttachmentRow(*window, *attachments, 2);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<ContactViewController*>(navigation->topViewController()) != nullptr; }));
    auto* contact = dynamic_cast<ContactViewController*>(navigation->topViewController());
    ASSERT_TRUE(contact->contact());
    EXPECT_EQ(contact->contact()->displayName(), u"Carla Card"_s);
    // The contact exists only for this screen so far; it would be stored only by saving it.
    EXPECT_FALSE(contact->contact()->persisted());
    // The push has to be over before the picture, and before the button in the table is scrolled
    // to and tapped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::Animation::runningCount() == 0; }));
    saveScreenshot(u"event-details-contact-card-phone"_s);
    // "Save to Contacts" edits the card as a new contact; Cancel leaves it unsaved and goes back to
    // the event, as from every attachment list.
    contact->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    ASSERT_TRUE(eventeditor_test::tapShown(*window, u"contactSaveToContactsButtonIdentifier"_s));
    // With contacts of the account stored, a sheet asks first.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return contact->isEditing() || uitest::visibleSheet(*window) != nullptr; }));
    // Which of the two comes first depends on the contacts in the account, so the test takes
    // either way and meets again at the editing state.
    if (!contact->isEditing())
        ASSERT_TRUE(uitest::tapSheetRow(*window, u"Create New Contact"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return contact->isEditing(); }));
    // The sheet must be gone before the bar button is tapped, as it lies over it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::visibleSheet(*window) == nullptr; }));
    ASSERT_TRUE(eventeditor_test::tapBarItem(contact->cancelButton()));
    // One Cancel leads past the contact screen right back to the event, with nothing else to
    // close.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == screen.get(); }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return ui::Animation::runningCount() == 0; }));
    window->layoutIfNeeded();

    // A calendar file that is not one, then a card without a person: their alerts, and the screen
    // stays.
    const std::pair<qsizetype, QString> refusals[] = {{3, u"Cannot Open Event"_s},
                                                      {4, u"Can't Preview Contact"_s}};
    // Sections 3 and 4 are the broken calendar file and the card without a person. Each must end
    // in its own alert over the details, with nothing pushed.
    for (const auto& [section, title] : refusals) {
        SCOPED_TRACE(title.toStdString());
        tapAttachmentRow(*window, *attachments, section);
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
        auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), title);
        EXPECT_EQ(navigation->topViewController(), screen.get());
        // Dismissed without animation, so that the next pass does not find this alert in place of
        // its own.
        navigation->dismissViewControllerAnimated(false);
        window->layoutIfNeeded();
    }

    // The attached mail: read on the parser's queue, then the message view pushed (on the phone).
    tapAttachmentRow(*window, *attachments, 5);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<MessageViewController*>(navigation->topViewController()) != nullptr; },
        20));
    // Once the mail is open, the table must take taps again, or the list would be dead on return.
    EXPECT_TRUE(attachments->tableView()->isUserInteractionEnabled());
    auto* mailView = dynamic_cast<MessageViewController*>(navigation->topViewController());
    ASSERT_TRUE(mailView->message());
    EXPECT_EQ(mailView->message()->subject(), u"Minutes attached"_s);
    // The message was made from the file just to be shown, so the view is told to delete it when
    // it goes.
    EXPECT_TRUE(mailView->deleteMessageOnDealloc());
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    // Another event shown in the same screen starts with its files folded; the same event shown
    // again keeps them open.
    const auto next = addInvitation(*store, u"Next with files"_s);
    // Two files, because a single one has no header row and so nothing to fold.
    for (const QString& name : {u"next.ics"_s, u"after.ics"_s})
        next->addAttachmentsObject(FileAttachment::createWithData(
            ics, name, QString(), false, u"text/calendar"_s, account, std::nullopt, store->context));
    ASSERT_TRUE(store->context->save());
    // Makes sure that the first event's list is still unfolded; otherwise the folded list after
    // the switch would prove nothing.
    ASSERT_TRUE(attachments->showAttachments());
    screen->reloadWithCalendarItem(next, {}, false);
    window->layoutIfNeeded();
    EXPECT_FALSE(attachments->showAttachments());
    EXPECT_EQ(screen->numberOfAttachments(), 2);
    tapAttachmentRow(*window, *attachments, 0);
    ASSERT_TRUE(attachments->showAttachments());
    // The same event again, as after a sync: the list the user has opened must not close under
    // them.
    screen->reloadWithCalendarItem(next, {}, false);
    EXPECT_TRUE(attachments->showAttachments());
}

// The screen holds a zoom of its own, from 1 to 10, apart from what the web engine can show. It
// has to survive a reload of the same notes and go back to 1 for another event.
TEST_F(EventDetailsScreenTest, NotesZoomStaysBetweenOneAndTenAndARetargetResetsIt) {
    const auto first = addInvitation(*store, u"Zoomed"_s);
    const auto second = addInvitation(*store, u"Next"_s);
    const auto screen = showDetails(first);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen->notesView()->plainText().contains(u"Agenda"_s); }, 20));
    // Each scale is a pinch applied to the zoom held so far. From 1: times 2 is 2, times 4 is 8,
    // times 3 would be 24 and is held at 10, times 0.05 would be 0.5 and is held at 1, times 1.5
    // is 1.5. The order matters.
    struct Step {
        double scale;
        double held;
    } steps[] = {{2, 2}, {4, 8}, {3, 10}, {0.05, 1}, {1.5, 1.5}};
    for (const auto& step : steps) {
        screen->notesViewDidEndZooming(step.scale);
        EXPECT_DOUBLE_EQ(screen->notesViewZoomScale(), step.held);
        // The page shows it as far as the engine goes.
        EXPECT_DOUBLE_EQ(screen->notesView()->zoomScale(),
                         std::min(step.held, ui::WebEngineView::maximumZoomScale));
    }
    // The held zoom comes back after the notes reload (a text size change cleans and loads them
    // again: a page of its own).
    const auto shownPage = screen->notesView()->currentUrl();
    // Has the notes cleaned and loaded again at the new text size. The new page starts without a
    // zoom, so the screen has to apply the held one again.
    screen->scaleDynamicType();
    // The change of address is what tells the new page from the old; without it, the wait could
    // end at once on the page already loaded.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return screen->notesView()->currentUrl() != shownPage && !screen->notesView()->isLoading(); },
        20));
    EXPECT_DOUBLE_EQ(screen->notesView()->zoomScale(), 1.5);
    const auto firstItemsPage = screen->notesView()->currentUrl();
    // A retarget resets the held zoom at once, while the page follows only when the other event's
    // notes have loaded, so the two are checked at different times.
    screen->reloadWithCalendarItem(second, {}, false);
    EXPECT_DOUBLE_EQ(screen->notesViewZoomScale(), 1.0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return screen->notesView()->currentUrl() != firstItemsPage &&
                   screen->notesView()->plainText().contains(u"Agenda"_s) &&
                   !screen->notesView()->isLoading();
        },
        20));
    EXPECT_DOUBLE_EQ(screen->notesView()->zoomScale(), 1.0);
}

// Checks the row of three buttons first by its state, then by its geometry, then by what the late
// button composes, once for a meeting with others and once for an event with nobody else in it.
TEST_F(EventDetailsScreenTest, MeetingButtonsRowSplitsInThreeAndRunningLateComposesToTheOthers) {
    const auto item = addInvitation(*store, u"Standup"_s);
    const auto screen = showDetails(item);
    auto* row =
        calendar_ui_test_support::find<EventDetailsViewFastJoinCell>(*window, u"EventDetailsFastJoinCell"_s);
    ASSERT_TRUE(row);
    // Join and dial in wait for an online meeting found in the invitation; running late is always there.
    EXPECT_FALSE(row->joinButton()->isEnabled());
    EXPECT_FALSE(row->callButton()->isEnabled());
    ASSERT_TRUE(row->lateButton()->isEnabled());
    EXPECT_EQ(row->frame().height(), 70);

    // Three equal buttons of a 352-point row, a pixel apart.
    const double pixel = ui::Screen::mainScreen().hairline();
    // Laid out by hand at a known width so the numbers can be exact: the first button from 16 to
    // 122, a pixel, the second up to 228 plus that pixel, another pixel, then the third, each 106
    // wide.
    row->setFrame(QRectF(0, 0, 352, 70));
    row->layoutSubviews();
    EXPECT_DOUBLE_EQ(row->joinButton()->frame().x(), 16);
    EXPECT_DOUBLE_EQ(row->callButton()->frame().x(), 122 + pixel);
    EXPECT_DOUBLE_EQ(row->lateButton()->frame().x(), 228 + 2 * pixel);
    EXPECT_DOUBLE_EQ(row->lateButton()->frame().width(), 106);
    // Gives the row its real frame back before the tap, which goes by where the button lies in the
    // window.
    screen->view()->setNeedsLayout();
    window->layoutIfNeeded();

    uitest::tap(*row->lateButton());
    ASSERT_EQ(recorder.composed.size(), 1u);
    const auto& [mail, sent] = recorder.composed[0];
    // The callback is empty here, unlike in the comment cases: nothing in the calendar hangs on
    // whether this mail is sent.
    EXPECT_FALSE(sent) << "a plain compose: the user sends it";
    EXPECT_TRUE(mail->subject().startsWith(u"Running late:"_s)) << mail->subject().toStdString();
    QStringList to;
    for (const auto& recipient : mail->uniqueRecipients())
        to << recipient->emailAddress();
    // Both the organiser and another attendee must be addressed; the order of the recipients is
    // left open.
    EXPECT_TRUE(to.contains(u"boss@example.test"_s));
    EXPECT_TRUE(to.contains(u"zed@example.test"_s));

    // An appointment of one's own with nobody invited: the button is still there and composes the
    // notice for the user to address.
    const auto alone = store->addEvent(u"Focus time"_s, calendar_ui_test_support::localTime(2, 10),
                                       calendar_ui_test_support::localTime(2, 11), false, 1);
    alone->setMeetingStatus(0);
    ASSERT_TRUE(store->context->save());
    screen->reloadWithCalendarItem(alone, {}, false);
    window->layoutIfNeeded();
    // Looked up again after the reload, as the table may have made a new cell for the other event.
    row =
        calendar_ui_test_support::find<EventDetailsViewFastJoinCell>(*window, u"EventDetailsFastJoinCell"_s);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->lateButton()->isEnabled());
    saveScreenshot(u"event-details-late-alone-phone"_s);
    uitest::tap(*row->lateButton());
    ASSERT_EQ(recorder.composed.size(), 2u);
    // The second compose, so index 1; the first is still in the list.
    const auto& notice = recorder.composed[1].first;
    EXPECT_TRUE(notice->subject().startsWith(u"Running late:"_s)) << notice->subject().toStdString();
    EXPECT_TRUE(notice->uniqueRecipients().empty()) << "nobody to address it to yet";
}

// An event of a calendar on the device itself has no organiser, answers or meeting buttons here:
// just the summary and the calendar it belongs to, with the toolbar hidden.
TEST_F(EventDetailsScreenTest, DeviceCalendarEventShowsItsCalendarAndNoActions) {
    // The account is the single calendar, and the source is the place that groups such calendars.
    // They get different titles so that the check below can tell which one is shown.
    auto source = NativeCalendarAccountSource::insertInManagedObjectContext(store->context);
    source->setTitle(u"On My Phone"_s);
    auto device = NativeCalendarAccount::insertInManagedObjectContext(store->context);
    device->setCalendarIdentifier(u"home/personal"_s);
    device->setTitle(u"Home"_s);
    device->setEnabledValue(true);
    device->setSource(source);
    // Built by hand and not with the store's helper, because it belongs to the device's calendar.
    auto item = CalendarItem::insertInManagedObjectContext(store->context);
    item->setUid(u"device-1"_s);
    item->setSubject(u"Piano lesson"_s);
    item->setStart(calendar_ui_test_support::localTime(4, 17));
    item->setEnd(calendar_ui_test_support::localTime(4, 18));
    item->setNativeCalendarAccount(device);
    ASSERT_TRUE(store->context->save());
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        const auto screen = showDetails(item);
        EXPECT_EQ(screen->rows(),
                  (std::vector<EventDetailsRows::Row>{EventDetailsRows::Row::Summary,
                                                      EventDetailsRows::Row::NativeCalendarAccount}));
        EXPECT_TRUE(screen->toolbarItems().empty());
        EXPECT_TRUE(navigation->isToolbarHidden());
        // Row 1 is the one after the summary, in keeping with the two rows checked above.
        auto* row =
            dynamic_cast<ui::TableViewCell*>(screen->headerTableView()->cellForRowAtIndexPath({0, 1}));
        ASSERT_TRUE(row);
        // The row names the source, "On My Phone", and not the calendar's own title, "Home".
        EXPECT_EQ(row->detailTextLabel()->text(), u"On My Phone"_s);
        window->layoutIfNeeded();
        saveScreenshot(u"event-details-device-calendar-"_s + look.name());
    }
}

// Opens the same calendar file in each look and waits for a preview that is loaded and at rest,
// since the pictures are the main result.
TEST_F(EventDetailsScreenTest, CalendarFilePreviewInTheFourLooks) {
    // The double backslash in the description puts a backslash and an n into the file, which is
    // how iCalendar writes a line break within a text.
    const QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                           "UID:attached-looks@example.test\r\nDTSTAMP:20260101T000000Z\r\n"
                           "DTSTART:20260301T100000Z\r\nDTEND:20260301T110000Z\r\n"
                           "SUMMARY:Budget review from the attachment\r\nLOCATION:Room 12\r\n"
                           "DESCRIPTION:Bring the figures.\\nSee https://example.test/budget\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        // A new event for each look, so there is exactly one file on it and its row is section 0.
        const auto item = addInvitation(*store, u"With one file"_s);
        attachFile(item, ics, u"budget.ics"_s, u"text/calendar"_s);
        const auto screen = showDetailsWithAttachments(item);
        // One file: its row at once, no header row.
        tapAttachmentRow(*window, *screen->attachmentTableViewController(), 0);
        EventDetailsViewController* preview = nullptr;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                preview = dynamic_cast<EventDetailsViewController*>(navigation->topViewController());
                // Four things have to hold before the picture: the top screen is not the one below
                // it, it is in a window, its slide has ended at the left edge, and its notes have
                // loaded.
                return preview && preview != screen.get() && preview->view()->window() &&
                       preview->view()->convertPointToView(QPointF(), nullptr).x() == 0 &&
                       preview->notesView()->plainText().contains(u"Bring the figures"_s);
            },
            20));
        EXPECT_TRUE(preview->toolbarItems().empty());
        ASSERT_TRUE(waitForPaintedNotes(*window, *preview));
        saveScreenshot(u"event-details-ics-preview-"_s + look.name());
    }
}

// On the tablet, an attached mail is presented over everything instead of pushed. The test follows
// it from the tap through Done to its removal from the store.
TEST_F(EventDetailsScreenTest, AttachedMailOnTheTabletOpensFullScreenUntilDoneAndIsThenDeleted) {
    useLook({ui::UserInterfaceIdiom::Pad});
    const auto item = addInvitation(*store, u"With a mail"_s);
    attachFile(item,
               "From: Carla <carla@example.test>\r\nTo: me@example.test\r\nSubject: Tablet minutes\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\nThe minutes.\r\n",
               u"minutes.eml"_s, u"message/rfc822"_s);
    const auto screen = showDetailsWithAttachments(item);
    // One file: its row at once, no header row.
    tapAttachmentRow(*window, *screen->attachmentTableViewController(), 0);

    // The mail in a navigation of its own over the whole window, the details screen under it.
    ui::NavigationController* container = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The mail does not come up at once, as the file is read first; the wait also covers
            // the presenting animation, since the frame is compared next.
            container = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
            return container && ui::Animation::runningCount() == 0;
        },
        20));
    window->layoutIfNeeded();
    EXPECT_EQ(container->view()->convertRectToView(container->view()->bounds(), nullptr), window->bounds());
    // The details are still the top of their own navigation; the mail is presented over them and
    // not pushed onto them.
    EXPECT_EQ(navigation->topViewController(), screen.get());
    auto* mailView = dynamic_cast<MessageViewController*>(container->topViewController());
    ASSERT_TRUE(mailView);
    ASSERT_TRUE(mailView->message());
    // The id is kept because the mail itself will be gone when the test asks for it again.
    const store::ManagedObjectID messageId = mailView->message()->objectID();
    // Shows that the message is in the store while on view. Without this, its absence at the end
    // would prove nothing.
    ASSERT_TRUE(ManagedObjectContextUtils::createContext()->existingObjectWithID(messageId));
    EXPECT_EQ(mailView->subjectTextView()->text(), u"Tablet minutes"_s);
    EXPECT_TRUE(mailView->subjectTextView()->isVisibleTo(window.get()));
    // The body drawn under the subject.
    ui::View& subject = *mailView->subjectTextView();
    // Looks for drawn text from 8 points below the subject's lower edge, in window coordinates, so
    // the subject itself cannot pass for the body.
    EXPECT_TRUE(uitest::waitForPaintedText(
        *window, subject.convertPointToView(QPointF(0, subject.bounds().height()), nullptr).y() + 8, 20));
    saveScreenshot(u"event-details-attached-mail-tablet"_s);

    ui::BarButtonItem* done = mailView->navigationItem().leftBarButtonItem().get();
    ASSERT_TRUE(done);
    ASSERT_TRUE(eventeditor_test::tapBarItem(*done));
    // Waits until nothing is presented and nothing moves; from then on the details are the visible
    // screen again.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return navigation->presentedViewController() == nullptr && ui::Animation::runningCount() == 0;
    }));
    window->layoutIfNeeded();
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_TRUE(screen->view()->isVisibleTo(window.get()));
    // The mail read from the file was only for showing: gone from the store once its screen went.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !ManagedObjectContextUtils::createContext()->existingObjectWithID(messageId); }));
}

// Shows the contact card in the looks after the first. Only the way to the screen and the name are
// checked; the rest is for the pictures.
TEST_F(EventDetailsScreenTest, ContactCardFromAnAttachmentOnTheTabletRightToLeftAndInLargestText) {
    const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Card;Carla;;;\r\nFN:Carla Card\r\n"
                           "ORG:Example Works\r\nTITLE:Head of planning\r\nTEL;TYPE=WORK:+1 650 253 0000\r\n"
                           "EMAIL:carla@example.test\r\nEND:VCARD\r\n";
    // The phone's look is taken with the other attachments.
    for (const auto& look : std::span(uitest::kScreenLooks).subspan(1)) {
        // Set before the event is shown, so both the details and the contact screen are built in
        // this look.
        useLook(look);
        const auto item = addInvitation(*store, u"With a card"_s);
        attachFile(item, vcf, u"carla.vcf"_s, u"text/vcard"_s);
        const auto screen = showDetailsWithAttachments(item);
        tapAttachmentRow(*window, *screen->attachmentTableViewController(), 0);
        ContactViewController* contact = nullptr;
        // Waits for the push to end, so that the picture shows the contact screen and not a part
        // of the details beside it.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            contact = dynamic_cast<ContactViewController*>(navigation->topViewController());
            return contact && ui::Animation::runningCount() == 0;
        }));
        window->layoutIfNeeded();
        ASSERT_TRUE(contact->contact());
        EXPECT_EQ(contact->contact()->displayName(), u"Carla Card"_s);
        saveScreenshot(u"event-details-contact-card-"_s + look.name());
    }
}
