// One calendar item, read-only: a header table (summary, meeting buttons, organiser, invitees,
// device calendar) and the item's attachments that ride on top of the item's notes, a toolbar with
// the actions of the user's role, and an Edit button for the organiser when an editor is installed.
//
// - Meeting buttons: join and dial in (disabled until an online meeting is found in the
//   invitation) and "Running late", which composes the running-late mail to the others.
// - Attachments: the embedded attachment table (its files not inline), 16 points in on each side
//   between the header and the notes. Attached mails open in the message view (pushed on the phone,
//   full screen with Done on the tablet), calendar files as a nested preview of this screen without
//   actions (held in a scratch context, never saved), contact cards in the contact screen; an
//   unreadable one gets an alert. The table previews every other file.
// - The notes' zoom is held between 1 and 10 (the engine shows up to its own largest), put back
//   after every load of the notes and reset to 1 on a re-target.
// - A stored item is re-read by object id in the main context; a re-target to an item that no longer
//   exists shows the empty state ("No Event Selected") and clears the toolbar. A temporary item (an
//   invitation's, an iCalendar preview's) is shown as it is and answers are not saved to it.
// - Notes are outside content: cleaned by the mail body's pass (messagebody::MessageLoader, with its
//   size and time bounds: a note too large or too slow to clean is shown as its bounded text, with a
//   notice when it is not whole) and shown through the web layer's outside-content page (no script
//   of theirs runs, nothing is fetched), plain text escaped with its links and phone numbers made
//   into links (messagebody::EventNotes). A tapped note link goes to the content link rules: the
//   allowed schemes act at once, any other asks first, "file:" never.
// - Toolbar: the organiser gets Delete (and the reply and forward sheet for a meeting); an invitee
//   Accept, Tentative and Decline with the current answer selected (through the meeting response
//   workflow) and the sheet; an invitee of a cancelled meeting Delete and the sheet. Items that do
//   not support response options (an iCalendar preview) and device-calendar events get none.
// - Delete follows the role: the occurrence or the series, then with or without a cancellation
//   comment (the comment is written in compose, which hands the mail back: it becomes the
//   meeting's cancellation, which goes out once, when the server has taken the delete). The delete is
//   committed only when its save succeeds: a failed save keeps the screen and shows an alert; "Delete Series"
//   with no series found does the same.
// - The header reloads on every re-target; each re-target starts a new generation, so work begun
//   for an earlier item never lands on the shown one.
// Main thread only.
#pragma once

#include "mail/EMLFileParser.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/calendar/PersonalCalendarThemes.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/eventdetails/EventDetailsCells.h"
#include "ui/eventdetails/EventDetailsRows.h"

class ContactViewController;
class EventDetailsMeetingJoin;
class MessageItem;
namespace messagebody {
class MessageLoader;
}
namespace ui {
class WebEngineView;
class Label;
} // namespace ui

// What the details screen is given; the composition fills it (composition::composeCalendar), tests
// with recording fakes or the real model objects.
struct EventDetailsServices {
    MeetingResponseServices responses;
    // The store's main context, and a new context of the store (calendar files' events).
    std::function<store::ManagedObjectContextPtr()> mainContext;
    std::function<store::ManagedObjectContextPtr()> createContext;
    // The calendar's store writer: Delete hands the event to it (deleteEvent).
    CalendarStoreWriter writer;
    // The overlay's themes (a device calendar's dot).
    PersonalCalendarThemesPtr themes;
    // The logged-on account (the contact screen of a tapped invitee is that account's).
    std::function<QString()> loggedOnAccountId;
    std::function<void(const QString& folderId, const QString& accountId)> backgroundSync;
    // Compose on a message; `sent`, when given, gets the message compose built once the user sent
    // it (a cancellation's comment is handed over, not queued: the delete sends it).
    using ComposeSent = std::function<void(const std::shared_ptr<MessageItem>& built)>;
    std::function<void(ui::ViewController& presenter, const std::shared_ptr<MessageItem>& message,
                       ComposeSent sent)>
        composeMessage;
    // Compose a forward of the item's invitation (of one occurrence, or the series for none).
    std::function<void(ui::ViewController& presenter, const CalendarItemPtr& item,
                       std::optional<fnd::Date> instance)>
        composeForward;
    std::function<std::shared_ptr<ContactViewController>()> contactScreen;
    // Opens the event editor on the object; `saved` runs once the editor saved and closed. None
    // installed: no Edit button.
    std::function<void(ui::ViewController& presenter, const store::ManagedObjectID& item,
                       std::function<void()> saved)>
        editEvent;
    // What enables and answers Join Meeting and Dial In (made once per screen); none: they stay off.
    std::function<std::shared_ptr<EventDetailsMeetingJoin>(ui::ViewController& screen)> meetingJoin;
    // The attachment table the screen embeds between its header and its notes, with the screen as
    // its delegate; none (or a factory answering null: calendar attachments switched off): the
    // notes start right under the header. Given with the attachment screens' services
    // (EventDetailsInstallation::withAttachments).
    std::function<std::shared_ptr<AttachmentTableViewController>(
        std::weak_ptr<AttachmentTableViewControllerDelegate> delegate,
        const std::shared_ptr<TKExchangeAccount>& account)>
        attachmentTable;
    // The message screen of a mail read from an attached file, deleted when the screen goes; none:
    // nothing opens.
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MessageItem>& message,
                                                      const store::ManagedObjectContextPtr& context,
                                                      const std::shared_ptr<TKExchangeAccount>& account)>
        attachedMailScreen;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14] = *this;
        list(u"responses", responses);
        list(u"mainContext", mainContext);
        list(u"createContext", createContext);
        list(u"writer", writer);
        list(u"themes", themes);
        list(u"loggedOnAccountId", loggedOnAccountId);
        list(u"backgroundSync", backgroundSync);
        list(u"composeMessage", composeMessage);
        list(u"composeForward", composeForward);
        list(u"contactScreen", contactScreen);
        list(u"editEvent", editEvent);
        list(u"meetingJoin", meetingJoin);
        list(u"attachmentTable", attachmentTable);
        list(u"attachedMailScreen", attachedMailScreen);
    }
};

class EventDetailsViewController : public EventDetailsScreen,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::WebViewDelegate,
                                   public CalendarResponseOptionHandlerDelegate,
                                   public TextCheckingActionHandlerProtocol,
                                   public CustomActionSheetMessageComposeProtocol,
                                   public AttachmentTableViewControllerDelegate,
                                   public EMLFileParserProtocol {
public:
    // A stored item (re-read in the main context), with the callback run when it is declined.
    EventDetailsViewController(const CalendarItemPtr& item, DeletedCallback deleted,
                               EventDetailsServices services);
    // An item never stored (an invitation's or an iCalendar file's).
    static std::shared_ptr<EventDetailsViewController>
    createWithTemporaryCalendarItem(const CalendarItemPtr& item, EventDetailsServices services);
    ~EventDetailsViewController() override;

    // ---- EventDetailsScreen
    void reloadWithCalendarItem(const CalendarItemPtr& item, DeletedCallback deleted,
                                bool isTemporaryCalendarItem) override;
    void setDisplayDelegate(std::weak_ptr<EventDetailsDisplayDelegate> delegate) override {
        displayDelegate_ = std::move(delegate);
    }

    const CalendarItemPtr& calendarItem() const { return item_; }
    bool showingInMemoryCalendarItem() const { return temporary_; }
    const std::vector<EventDetailsRows::Row>& rows() const { return rows_; }
    ui::TableView* headerTableView() const { return header_.get(); }
    ui::WebEngineView* notesView() const { return notes_.get(); }
    AttachmentTableViewController* attachmentTableViewController() const { return attachmentTable_.get(); }
    // The notes' zoom, held between 1 and 10; 1 at creation and on every re-target.
    double notesViewZoomScale() const { return notesZoomScale_; }
    // A zoom of the notes ended at `scale` times the zoom held before.
    void notesViewDidEndZooming(double scale);

    // ---- actions (the toolbar's)
    void confirmAndProcessDelete(ui::BarButtonItem* sender);
    void onMeetingReplyForwardButtonPressed(ui::BarButtonItem* sender);
    void respond(qint64 status, ui::BarButtonItem* sender);
    // Compose the "Running late" mail to the others of the meeting.
    void onRunningLateForMeetingButtonPressed();
    EventDetailsMeetingJoin* meetingJoin() const { return meetingJoin_.get(); }

    // ---- lifecycle
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void scaleDynamicType() override;
    void onClose() override;

    // ---- header table
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- notes
    bool shouldStartLoadWithRequest(ui::WebView& webView, const fnd::Url& url,
                                    ui::WebViewNavigationType type) override;
    void didFinishLoad(ui::WebView& webView) override;

    // ---- CalendarResponseOptionHandlerDelegate
    ui::ViewController* viewControllerPresentingResponseOptions() override { return this; }
    void willSendMeetingResponseWithStatus(qint64 status) override;
    void didSendMeetingResponseWithStatus(qint64 status) override;

    // ---- location actions
    void textCheckingActionHandlerShowActionSheetForAddressActions(
        TextCheckingActionHandler& handler, const std::shared_ptr<CustomActionSheet>& sheet) override;
    void presentMFMessageComposeViewControllerForRecipient(const QString& recipient) override;

    // ---- AttachmentTableViewControllerDelegate
    bool isUserInteractionAllowedWithAttachments() override { return true; }
    qsizetype numberOfAttachments() override { return qsizetype(attachments_.size()); }
    std::shared_ptr<FileAttachment> fileAttachmentAtIndex(qsizetype index) override;
    bool isSharingAttachmentsWithOtherAppsAllowed() override { return true; }
    // Attached mails, calendar files and contact cards open here; the table previews the rest.
    bool canHandlePreviewForAttachment(const FileAttachment& attachment) override;
    void handlePreviewForAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                    ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void layoutViews() override;

    // ---- EMLFileParserProtocol
    void emlFileParsingCompletedWithMessageItem(const std::shared_ptr<MessageItem>& message,
                                                const QVariant& context) override;
    void emlFileParsingFailedWithError(const fnd::Error& error, const QVariant& context) override;

    // The notes as the cleaner gets them (messagebody::EventNotes::notesHtml: plain text escaped,
    // links and numbers made into anchors; HTML as it is).
    static QString notesHtml(const QString& body, bool isHtml);

private:
    void holdItem(const CalendarItemPtr& item, bool temporary);
    void reloadEventDetailsView();
    void configureWithCurrentCalendarItem();
    void configureNavigationItem();
    void configureToolbar();
    void configureHeaderCells();
    void setNotesText();
    void showNotesPage(const QString& html);
    void showEmptyState(bool empty);
    void selectButtonForResponse(qint64 responseType);
    double headerHeight();
    void closeEventDetailsView();
    // Edit: the stored item in the editor (an occurrence asks whether the occurrence or the series);
    // after its save the navigation goes back to its root and the display closes the details, or,
    // where the screen stays shown, it shows the saved item.
    void editCurrentCalendarItem();
    void editCalendarItemWithObjectId(const store::ManagedObjectID& objectId);
    void closeAfterEdit();
    void reloadAfterEdit();
    void showOrganizerDetails();
    void showAttendeesDetails();
    void showSheet(const std::shared_ptr<CustomActionSheet>& sheet, ui::BarButtonItem* sender);

    void handleDeletionOfOccurrence(ui::BarButtonItem* sender);
    void handleDeletionOfEvent(const CalendarItemPtr& item, ui::BarButtonItem* sender);
    void deleteCommitAndUpdateUIForCalendarItem(const CalendarItemPtr& item);
    bool treatAsAppointmentForDelete(CalendarItem& item) const;

    void addAttachmentTableViewController();
    void showPreviewForCalendarICSAttachment(const FileAttachment& attachment);
    CalendarItemPtr createCalendarItemFromICSAttachment(const FileAttachment& attachment);
    void pushContactViewControllerForContactVCardFile(const FileAttachment& attachment);
    void presentAttachmentAlert(const QString& title, const QString& message);

    EventDetailsServices services_;
    CalendarItemPtr item_;
    store::ManagedObjectContextPtr context_;
    QString accountId_;
    QString folderId_;
    DeletedCallback deleted_;
    bool temporary_ = false;
    bool selfOrganized_ = false;
    quint64 generation_ = 0;
    std::weak_ptr<EventDetailsDisplayDelegate> displayDelegate_;

    std::shared_ptr<ui::WebEngineView> notes_;
    std::shared_ptr<ui::TableView> header_;
    std::shared_ptr<ui::Label> emptyLabel_;
    std::vector<EventDetailsRows::Row> rows_;
    std::shared_ptr<EventDetailsViewHeaderCell> summaryCell_;
    std::shared_ptr<ui::TableViewCell> organizerCell_;
    std::shared_ptr<ui::TableViewCell> attendeesCell_;
    std::shared_ptr<EventDetailsViewNativeCalendarAccountCell> nativeCalendarCell_;
    std::shared_ptr<EventDetailsViewFastJoinCell> fastJoinCell_;
    // Join and dial in stay disabled until the online-meeting parse fills them in.
    std::shared_ptr<ui::Button> joinMeetingButton_, dialInButton_, runningLateButton_;
    std::shared_ptr<EventDetailsMeetingJoin> meetingJoin_;

    std::shared_ptr<ui::BarButtonItem> acceptButton_, tentativeButton_, declineButton_, deleteButton_,
        operationsButton_, editButton_;
    std::shared_ptr<CalendarResponseUIWorkflowHandler> responseHandler_;
    std::shared_ptr<CustomActionSheet> sheet_;

    std::shared_ptr<AttachmentTableViewController> attachmentTable_;
    std::vector<std::shared_ptr<FileAttachment>> attachments_;
    std::shared_ptr<EMLFileParser> emlFileParser_;
    // Holds the items built from calendar files; never saved.
    store::ManagedObjectContextPtr nonPersistedContext_;
    double notesZoomScale_ = 1.0;
    // The notes' pass through the body cleaner; each pass has a generation of its own, so a pass
    // for an earlier item never shows its notes on the shown one.
    std::unique_ptr<messagebody::MessageLoader> notesLoader_;
    quint64 notesGeneration_ = 0;
};
