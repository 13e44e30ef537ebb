// The event details screen and the meeting response workflow offscreen over a real store, with
// recording services in place of the outbox, the meeting response service, the sync and compose:
// answers with and without a sheet, the occurrence-or-series question, a comment through compose,
// delete by role, the notes page, the attendees list, and screenshots in the four looks.
#include "EventDetailsTestSupport.h"
#include "StoreWriteLock.h"
#include "calendar/CalendarNotificationMails.h"
#include "mail/MailModelServices.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/AttendeesViewController.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventdetails_test;
using calendar_ui_test_support::CalendarStore;

namespace {

class PresentingDelegate : public CalendarResponseOptionHandlerDelegate {
public:
    explicit PresentingDelegate(ui::ViewController& presenter)
        : presenter_(presenter) {}
    ui::ViewController* viewControllerPresentingResponseOptions() override { return &presenter_; }
    void willSendMeetingResponseWithStatus(qint64 status) override { events << u"will %1"_s.arg(status); }
    void didSendMeetingResponseWithStatus(qint64 status) override { events << u"did %1"_s.arg(status); }
    QStringList events;

private:
    ui::ViewController& presenter_;
};

struct EventDetailsScreenTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        // A save under another process's write lock fails after half a second (the failed-save case).
        store.emplace(500);
        recorder.context = store->context;
        // The calendar's side of the mail model makes the response mails.
        CalendarModelServices::installMailModelServices();
    }
    void TearDown() override {
        MailModelServices::setCalendar(nullptr);
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    std::shared_ptr<EventDetailsViewController>
    showDetails(const CalendarItemPtr& item, bool temporary = false,
                EventDetailsScreen::DeletedCallback deleted = {}) {
        auto screen = temporary ? EventDetailsViewController::createWithTemporaryCalendarItem(
                                      item, recorder.detailsServices())
                                : std::make_shared<EventDetailsViewController>(item, std::move(deleted),
                                                                               recorder.detailsServices());
        navigation = std::make_shared<AppNavigationController>(screen);
        show(navigation);
        return screen;
    }
    ui::View* toolbarButton(const QString& identifier) {
        return eventdetails_test::toolbarButton(*window, *navigation, identifier);
    }
    std::optional<qint32> storedResponseType(const CalendarItemPtr& item) {
        const auto reader = ManagedObjectContextUtils::createContext();
        const auto stored =
            std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item->objectID()));
        return stored ? stored->responseType() : std::nullopt;
    }

    std::optional<CalendarStore> store;
    Recorder recorder;
    std::shared_ptr<AppNavigationController> navigation;
};

} // namespace

TEST_F(EventDetailsScreenTest, AnswerWithoutResponseMailIsRecordedAtOnce) {
    // The organiser asked for no answers and the account's protocol needs none: no sheet, no mail.
    const auto item = addInvitation(*store, u"No answers wanted"_s, false);
    const auto screen = showDetails(item);
    ui::View* accept = toolbarButton(u"EventDetailsAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].status, 1);
    EXPECT_EQ(recorder.responses[0].requestId, item->itemId());
    EXPECT_EQ(recorder.responses[0].uid, item->uid());
    EXPECT_EQ(recorder.responses[0].collectionId, store->calendar->folderId());
    EXPECT_TRUE(recorder.responses[0].instanceId.isEmpty());
    EXPECT_TRUE(recorder.queuedMails.empty());
    EXPECT_EQ(storedResponseType(item), 3);
    EXPECT_EQ(recorder.syncs.size(), 1u);
    EXPECT_EQ(visibleSheet(*window), nullptr);
}

TEST_F(EventDetailsScreenTest, ResponseOptionsSheetSendsTheMailOrNone) {
    struct Case {
        QString button;
        QString row;
        qint64 status;
        qint32 responseType;
        bool mail;
    } cases[] = {
        {u"EventDetailsTentativeButton"_s, u"TentativelyAccept"_s, 2, 2, true},
        {u"EventDetailsDeclineButton"_s, u"No Response"_s, 3, 4, false},
        {u"EventDetailsAcceptButton"_s, u"Accept"_s, 1, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        recorder = Recorder{};
        recorder.context = store->context;
        const auto item = addInvitation(*store, u"Sheet "_s + c.row);
        bool deleted = false;
        showDetails(item, false, [&] { deleted = true; });
        QVariantMap posted;
        auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kReloadCalendarFolderTableInMonthViewNotification), nullptr, nullptr,
            [&](const fnd::Notification& n) { posted = n.userInfo; });
        ui::View* button = toolbarButton(c.button);
        ASSERT_TRUE(button);
        uitest::tap(*button);
        CustomActionSheet* sheet = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (sheet = visibleSheet(*window)) != nullptr; }));
        EXPECT_EQ(sheetTitles(*sheet), CalendarResponseUIWorkflowHandler::responseOptionTitles(c.status));
        ASSERT_TRUE(tapSheetRow(*window, c.row));
        ASSERT_EQ(recorder.responses.size(), 1u);
        EXPECT_EQ(recorder.responses[0].status, c.status);
        EXPECT_EQ(recorder.queuedMails.size(), c.mail ? 1u : 0u);
        EXPECT_EQ(storedResponseType(item), c.responseType);
        EXPECT_EQ(posted.value(u"calendarItemUid"_s).toString(), item->uid());
        EXPECT_EQ(posted.value(u"responseType"_s).toInt(), c.responseType);
        EXPECT_EQ(posted.contains(u"declinedCalendarItem"_s), c.status == 3);
        EXPECT_EQ(deleted, c.status == 3);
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

TEST_F(EventDetailsScreenTest, CommentGoesThroughComposeAndIsRecordedOnlyWhenSent) {
    const auto item = addInvitation(*store, u"With a comment"_s);
    showDetails(item);
    ui::View* accept = toolbarButton(u"EventDetailsAcceptButton"_s);
    ASSERT_TRUE(accept);
    uitest::tap(*accept);
    ASSERT_TRUE(tapSheetRow(*window, u"Accept & Comment"_s));
    ASSERT_EQ(recorder.composed.size(), 1u);
    ASSERT_TRUE(recorder.composed[0].first);
    EXPECT_TRUE(recorder.responses.empty()) << "nothing before the user sends";
    EXPECT_EQ(storedResponseType(item), 5);
    recorder.composed[0].second(); // compose queued the edited mail
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(storedResponseType(item), 3);
}

TEST_F(EventDetailsScreenTest, StoredOccurrenceAsksOccurrenceOrSeriesAndInvitationDoesNot) {
    const auto item = addInvitation(*store, u"Weekly"_s, false);
    item->setInstanceIdAsDate(item->start());
    ASSERT_TRUE(store->context->save());
    for (const bool series : {false, true}) {
        SCOPED_TRACE(series);
        recorder.responses.clear();
        auto presenter = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<AppNavigationController>(presenter);
        show(navigation);
        auto delegate = std::make_shared<PresentingDelegate>(*presenter);
        auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
            item, true, delegate, std::function<void()>{}, item->instanceId(), recorder.responseServices());
        handler->processMeetingResponseFromView(nullptr, 2);
        ASSERT_TRUE(tapSheetRow(*window, series ? u"Whole series"_s : u"Just this occurence"_s));
        ASSERT_EQ(recorder.responses.size(), 1u);
        EXPECT_EQ(recorder.responses[0].instanceId, series ? QString() : item->instanceId());
        EXPECT_EQ(delegate->events, (QStringList{u"will 2"_s, u"did 2"_s}));
    }
    // The same occurrence from an invitation (nothing saved) answers the occurrence without asking.
    recorder.responses.clear();
    auto presenter = std::make_shared<ui::ViewController>();
    show(presenter);
    auto delegate = std::make_shared<PresentingDelegate>(*presenter);
    auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item, false, delegate, std::function<void()>{}, item->instanceId(), recorder.responseServices());
    handler->processMeetingResponseFromView(nullptr, 1);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.responses[0].instanceId, item->instanceId());
    EXPECT_EQ(visibleSheet(*window), nullptr);
}

TEST_F(EventDetailsScreenTest, HandlerLetGoBeforeTheChoiceDoesNothing) {
    const auto item = addInvitation(*store, u"Let go"_s);
    auto presenter = std::make_shared<ui::ViewController>();
    show(presenter);
    auto delegate = std::make_shared<PresentingDelegate>(*presenter);
    auto handler = std::make_shared<CalendarResponseUIWorkflowHandler>(
        item, true, delegate, std::function<void()>{}, QString(), recorder.responseServices());
    handler->processMeetingResponseFromView(nullptr, 1);
    handler.reset();
    ASSERT_TRUE(tapSheetRow(*window, u"Accept"_s));
    EXPECT_TRUE(recorder.responses.empty());
    EXPECT_TRUE(recorder.queuedMails.empty());
}

TEST_F(EventDetailsScreenTest, RowsNotesAndAttendeesOfAnInvitation) {
    const auto item = addInvitation(*store, u"Planning"_s, true, 3);
    const auto screen = showDetails(item);
    using EventDetailsRows::Row;
    EXPECT_EQ(screen->rows(),
              (std::vector<Row>{Row::Summary, Row::FastJoin, Row::Organizer, Row::Attendees}));
    auto* organizer =
        calendar_ui_test_support::find<ui::TableViewCell>(*window, u"EventDetailsOrganizerCell"_s);
    ASSERT_TRUE(organizer);
    EXPECT_EQ(organizer->detailTextLabel()->text(), u"Big Boss"_s);
    auto* invitees =
        calendar_ui_test_support::find<ui::TableViewCell>(*window, u"EventDetailsAttendeesCellIdentifier"_s);
    ASSERT_TRUE(invitees);
    EXPECT_EQ(invitees->detailTextLabel()->text(), u"3 attendees "_s);
    // The accepted answer shows selected.
    auto* accept = dynamic_cast<ui::Control*>(toolbarButton(u"EventDetailsAcceptButton"_s));
    ASSERT_TRUE(accept);
    EXPECT_TRUE(accept->isSelected());
    // The notes: outside content, their markup shown as text, the link and number as anchors.
    ui::WebEngineView* notes = screen->notesView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return notes->plainText().contains(u"Agenda"_s); }, 20));
    EXPECT_FALSE(notes->isOwnPage());
    EXPECT_TRUE(notes->plainText().contains(u"<b>not bold</b>"_s));
    EXPECT_EQ(
        notes->stringByEvaluatingJavaScriptFromString(u"String(document.querySelectorAll('a').length)"_s),
        u"2"_s);
    EXPECT_EQ(
        notes->stringByEvaluatingJavaScriptFromString(u"String(document.querySelectorAll('b').length)"_s),
        u"0"_s);
    EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
    saveScreenshot(u"event-details-invitation-phone"_s);

    uitest::tap(*invitees);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<AttendeesViewController*>(navigation->topViewController()) != nullptr; }));
    auto* attendees = dynamic_cast<AttendeesViewController*>(navigation->topViewController());
    EXPECT_EQ(attendees->sections()[0].size(), 2u);
    EXPECT_EQ(attendees->sections()[1].size(), 0u);
    EXPECT_EQ(attendees->sections()[2].size(), 1u);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return calendar_ui_test_support::find(*window, u"zed@example.test"_s) != nullptr; }));
    saveScreenshot(u"event-details-attendees-phone"_s);
}

TEST_F(EventDetailsScreenTest, OrganizerDeletesAnAppointmentAndTheEventIsMarked) {
    const auto item = store->addEvent(u"Dentist"_s, calendar_ui_test_support::localTime(2, 9),
                                      calendar_ui_test_support::localTime(2, 10));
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
    const auto reader = ManagedObjectContextUtils::createContext();
    const auto stored =
        std::dynamic_pointer_cast<CalendarItem>(reader->existingObjectWithID(item->objectID()));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isMarkedForDeleteValue());
    ASSERT_EQ(recorder.syncs.size(), 1u);
    EXPECT_EQ(recorder.syncs[0].first, store->calendar->folderId());
}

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
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    ui::View* trash = toolbarButton(u"EventDetailsDeleteButton"_s);
    ASSERT_TRUE(trash);
    {
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        uitest::tap(*trash);
        ASSERT_TRUE(tapSheetRow(*window, u"Delete Event"_s));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
    auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Cannot Delete Event"_s);
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_FALSE(item->isMarkedForDeleteValue());
    EXPECT_TRUE(recorder.syncs.empty());
    saveScreenshot(u"event-details-delete-failed-phone"_s);
}

TEST_F(EventDetailsScreenTest, OrganizerDeleteWithCommentCommitsOnlyOnceComposeSent) {
    const auto item = addInvitation(*store, u"Cancelled by me"_s);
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
    EXPECT_FALSE(item->isMarkedForDeleteValue());
    recorder.composed[0].second();
    EXPECT_TRUE(item->isMarkedForDeleteValue());
    EXPECT_EQ(recorder.syncs.size(), 1u);
}

TEST_F(EventDetailsScreenTest, RetargetToADeletedItemShowsTheEmptyState) {
    const auto first = addInvitation(*store, u"First"_s);
    const auto gone = addInvitation(*store, u"Gone"_s);
    const auto screen = showDetails(first);
    store->context->deleteObject(gone);
    ASSERT_TRUE(store->context->save());
    screen->reloadWithCalendarItem(gone, {}, false);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->calendarItem(), nullptr);
    auto* empty = calendar_ui_test_support::find(*window, u"EventDetailsEmptyState"_s);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(screen->toolbarItems().empty());
}

TEST_F(EventDetailsScreenTest, TemporaryInvitationShowsItsAnswer) {
    const auto item = addInvitation(*store, u"From a mail"_s, true, 2);
    const auto screen = showDetails(item, true);
    auto* tentative = dynamic_cast<ui::Control*>(toolbarButton(u"EventDetailsTentativeButton"_s));
    ASSERT_TRUE(tentative);
    EXPECT_TRUE(tentative->isSelected());
}

TEST_F(EventDetailsScreenTest, PreviewWithoutResponseOptionsHasNoActions) {
    const auto item = addInvitation(*store, u"Preview"_s);
    item->setCalendarItemDoesNotSupportResponseOptions(true);
    const auto screen = showDetails(item, true);
    EXPECT_TRUE(screen->showingInMemoryCalendarItem());
    EXPECT_TRUE(screen->toolbarItems().empty());
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
}

TEST_F(EventDetailsScreenTest, ScreenshotsInTheFourLooks) {
    for (const auto& look : uitest::kScreenLooks) {
        useLook(look);
        const auto item =
            addInvitation(*store, u"Quarterly planning with a long subject that wraps"_s, true, 2);
        item->setLocation(u"1 Infinite Loop, Cupertino; +1 650 253 0000; https://example.test/room"_s);
        ASSERT_TRUE(store->context->save());
        const auto screen = showDetails(item);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen->notesView()->plainText().contains(u"Agenda"_s); }, 20));
        EXPECT_TRUE(waitForPaintedNotes(*window, *screen));
        saveScreenshot(u"event-details-"_s + look.name());
    }
}
