// The event editor: creates an event or changes an existing event (or one occurrence of a series)
// in a table of fields over the notes, which the user writes in the rich-text editor beneath.
//
// - Set-up: editNewCalendarItemWithStartDate (a new event of the logged-on account's calendar at
//   the next half hour) or editCalendarItem (a stored item, re-read in the editor's own context,
//   with a pre-edit copy in a context never saved). The item may arrive before or after the view
//   loads: arriving later, the notes are loaded again, so an existing event never shows, nor saves,
//   new-event notes.
// - Rows and their rules are the row model's (EventEditorModel); the screen makes the cells, opens
//   the inline date pickers under Starts and Ends, and hands every value a row reports to the model,
//   then reloads the rows the model names. The Conference row opens the conference chooser (both
//   kinds in a sheet, or only the user's own as the management policy says); the chosen conference
//   is kept here, its invitation put into the notes and an online meeting's id into the location.
// - Save: the first failing rule shows its alert and nothing is saved; otherwise the notes are
//   written only when the user changed them (a page that did not answer keeps the stored notes),
//   the item is handed to the calendar's store writer (saved with its occurrences), the update
//   mails go to the mail model's meeting mails, the folder is synced, and the editor closes; once it
//   has gone, the analytics manager (when analytics has started) hears of a created or an edited
//   event, and then the Save button's secondary targets. A refused or failed save sends nothing;
//   a failed store save keeps the editor open with its edits and says so.
// - Rows in error: a refused save draws a red border round the rows the item's consistency rules
//   name (EventEditorModel::rowsInError); changing one of them checks again.
// - Classification (with markings on) opens the marking chooser; Attachments (with the file-sharing
//   policy on) asks the file-sharing application for links, which go into the notes.
// - Cancel: with changes, "Don't Save" is asked first; then the Cancel button's secondary targets
//   close the editor. The editor's context is never saved on Cancel.
// Main thread only.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/ObserverToken.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/calendar/CalendarScreens.h"
#include "ui/calendar/CalendarServices.h"
#include "ui/eventdetails/DatePickerCellController.h"
#include "ui/eventdetails/EventEditorModel.h"
#include "ui/eventdetails/FreeBusyController.h"
#include "ui/eventdetails/TableHeaderRichEditorViewController.h"
#include "ui/meetings/ExternalMeetingsListViewController.h"
#include "ui/toolkit/SelectOptionsViewController.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ValueControllerCells.h"

class AnalyticsManager;
class CalendarNotificationMails;
class CustomActionSheet;
class EmailClassificationsManager;
class FreeBusyAddInviteeViewController;

// What the editor is given; the composition fills it (composition::composeCalendar), tests with
// recording fakes or the real model objects.
struct EventEditorServices {
    // A new context of the store (the editor's working context and the pre-edit copy's).
    std::function<store::ManagedObjectContextPtr()> createContext;
    // The calendar's store writer: the editor's saves go through it (saveEvent).
    CalendarStoreWriter writer;
    // The mail model's meeting mails: the update and cancellation mails an organiser's save sends.
    std::shared_ptr<CalendarNotificationMails> meetingMails;
    std::function<void(const QString& folderId, const QString& accountId)> backgroundSync;
    std::function<bool()> classificationEnabled;
    // The markings behind the Classification row (none: the stored header shows as it is).
    EmailClassificationsManager* markings = nullptr;
    std::function<bool()> attachmentsEnabled;
    // Which conferences the Conference row offers: 0 online meetings and the user's own, otherwise
    // only the user's own (the management policy).
    std::function<int()> webAndAudioOptionsPolicy;
    // What the conference chooser needs for the edited event's account.
    std::function<ExternalMeetingsListViewController::Services(const CalendarItem& item)> conferenceServices;
    // The invitees' free/busy lookup and the directory of the invitee screen.
    FreeBusyServices freeBusy;
    // The analytics manager once analytics has started (none, or null: nothing is counted).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11] = *this;
        list(u"createContext", createContext);
        list(u"writer", writer);
        list(u"meetingMails", meetingMails);
        list(u"backgroundSync", backgroundSync);
        list(u"classificationEnabled", classificationEnabled);
        list(u"markings", markings);
        list(u"attachmentsEnabled", attachmentsEnabled);
        list(u"webAndAudioOptionsPolicy", webAndAudioOptionsPolicy);
        list(u"conferenceServices", conferenceServices);
        list(u"freeBusy", freeBusy);
        list(u"analytics", analytics);
    }
};

class EditCalendarItemViewController : public TableHeaderRichEditorViewController<EventEditorScreen>,
                                       public ViewControllerValueControllerProtocol,
                                       public OmbrelManagerProtocol {
public:
    explicit EditCalendarItemViewController(EventEditorServices services);
    ~EditCalendarItemViewController() override;

    // Opens an editor on the stored item over the presenter, titled "Edit Event", as a page sheet;
    // Cancel and a save close it.
    static std::shared_ptr<EditCalendarItemViewController> presentEditor(ui::ViewController& presenter,
                                                                         const store::ManagedObjectID& item,
                                                                         EventEditorServices services);

    // ---- set-up
    // Null: a new event starting now.
    void editCalendarItem(const std::optional<store::ManagedObjectID>& item);
    void editNewCalendarItemWithStartDate(fnd::Date start) override;

    const EventEditorModel& model() const { return model_; }
    const CalendarItemPtr& calendarItem() const { return model_.item(); }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    bool showMoreOptions() const { return showMoreOptions_; }
    void setShowMoreOptions(bool show);
    DatePickerCellController& datePickerCellController() { return datePickers_; }

    // The lookup behind the Invitees and Availability rows (made on first use).
    const std::shared_ptr<FreeBusyController>& freeBusyController();
    // The invitee screen the Invitees row opens, sharing the lookup's invitee list.
    std::shared_ptr<FreeBusyAddInviteeViewController> attendeesViewController();
    // The Availability row's detail for the lookup's state: nothing while asked or not yet asked,
    // the conflicts, "Unavailable" or "Offline".
    QString availabilityDetailText();
    // ---- conference
    // The event's conference choice, as the chooser last handed it back.
    const TeleconferenceData& teleconferenceData() const { return teleconferenceData_; }
    // The Conference row's text: the chosen online meeting's id, else an online meeting id in the
    // location, else the chosen conference's label, else "None"; with only the user's own
    // conferences allowed, never an online-meeting id.
    QString conferenceDetailText() const;
    // The chooser of the kind (1 online meetings, 2 the user's own) over the editor, as a page sheet.
    void presentExternalMeetingViewControllerWithExternalMeetingType(int type);
    std::shared_ptr<ExternalMeetingsListViewController>
    conferenceListViewControllerForExternalConferenceType(int type);
    // The chooser's answer (its set block): the four values kept (nothing clears them), the
    // invitation put into the notes, an online meeting's id into the location.
    void applyConference(const std::optional<TeleconferenceData>& conference);

    // The screen a row of the options opens (Repeat, End Repeat, Reminder, Show As), else null.
    std::shared_ptr<ui::ViewController> optionScreenForRow(qsizetype row);
    // The classification chooser over the item's marking (none before the organiser's minimum);
    // its choice becomes the item's classification header.
    std::shared_ptr<ui::ViewController> classificationScreen();

    // ---- bar buttons
    std::shared_ptr<MultiActionBarButtonItem> saveButton() override;
    std::shared_ptr<MultiActionBarButtonItem> cancelButton() override;
    std::shared_ptr<MultiActionBarButtonItem> sendButton();
    void saveButtonPressed();
    void cancelButtonPressed();

    // ---- values from the rows
    void setValueForIndexPath(const QVariant& value, const ui::IndexPath& indexPath) override;

    // ---- ViewController
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- table
    qsizetype numberOfSectionsInTableView(ui::TableView& table) override;
    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& table, qsizetype section) override;
    void willDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                         const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- the file-sharing application's links (the Attachments row), into the notes
    void didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) override;

    // ---- RichTextEditorDelegate
    void onInitialContentDidLoadForRichTextEditor(RichTextEditor& editor) override;

protected:
    void richTextEditorDidLoad() override;

private:
    void attachItem(const CalendarItemPtr& item);
    std::shared_ptr<SelectOptionsViewController> optionList(const QString& title,
                                                            std::vector<RowOption> options, qint64 selected,
                                                            const QString& header, qsizetype row);
    void pushOptionScreen(qsizetype row);
    void setNotesContent();
    void reloadRows(const EventEditorModel::Rows& rows);
    // Marks the rows in error (a red border), unmarking the others; shown cells follow at once.
    void highlightRowsInError(const EventEditorModel::Rows& rows);
    bool isRowInError(const ui::IndexPath& path) const;
    void showAlert(const QString& title, const QString& message);
    void showAllDayRefusal(const QString& message);
    // Whether the date picker row (start or end) on screen shows the item's date; true when none is.
    bool pickerShowsItsDate(const ui::IndexPath& row);
    // Writes the editor's notes into the item when the user changed them.
    void applyNotes();
    void saveCalendarItemAndUpdate();
    // Saves the item with its occurrences and syncs the folder; false (with an alert) when the
    // store refused the save.
    bool saveCalendarItem();
    void closeAfterSave();
    // The attendees' answers kept or reset as the change asks, exceptions dropped when the time or
    // the pattern changed, a series without repeat turned into one event; true when the change
    // calls for update mails.
    bool prepareForOrganizerSave();
    void showSendActionSheet();
    // An existing item saved or deleted by another context ("Responses Changed", then the editor
    // closes without saving).
    void observeOutsideChanges();
    void displayResponseChangedAlert();
    void sendUpdateAndSave(bool toAll);
    void saveEditedEvent();
    void convertCurrentEventToNonRecurringEvent();
    void showSheet(const std::shared_ptr<CustomActionSheet>& sheet, ui::BarButtonItem* from);
    void updateRightBarButton();
    bool isAvailabilityRowShown();
    void freeBusyStatusChanged();
    void askForAvailability();
    void meetingStartPicked(fnd::Date start);
    void configureValueTableViewCell(ui::TableViewCell& cell, const QString& text, const QString& detail);
    void showActionSheetForWebAndAudioChoiceAtIndexPath(const ui::IndexPath& indexPath);
    void insertHTMLToNotesSection(const QString& html);
    fnd::DateFormatter& dateFormatter();
    fnd::DateFormatter& timeFormatter();
    fnd::DateFormatter& endRepeatDateFormatter();

    EventEditorServices services_;
    EventEditorModel model_;
    store::ManagedObjectContextPtr context_;
    store::ManagedObjectContextPtr nonPersistedContext_;
    std::shared_ptr<MeetingException> meetingException_;
    QString exchangeAccountId_;
    QString calendarFolderId_;
    bool showMoreOptions_ = false;
    bool shouldTitleFieldBecomeFirstResponder_ = false;
    // The notes as the page showed them once loaded (null until then): a save writes them only
    // when they changed.
    std::optional<QString> loadedNotes_;
    // The rows a refused save found in error; a change of one of them checks the item again.
    EventEditorModel::Rows rowsInError_;
    DatePickerCellController datePickers_;
    std::shared_ptr<MultiActionBarButtonItem> save_, send_, cancel_;
    std::shared_ptr<CustomActionSheet> sheet_;
    TeleconferenceData teleconferenceData_;
    std::optional<fnd::DateFormatter> dateFormatter_, timeFormatter_, endRepeatDateFormatter_;
    fnd::ObserverToken timeZoneObserver_;
    fnd::ObserverToken outsideChangeObserver_;
    std::shared_ptr<FreeBusyController> freeBusy_;
};

// The red border round a row of the editor in error.
namespace EventEditorErrorBorder {
inline const QString kIdentifier = QStringLiteral("EventEditorErrorBorder");
// The border view on the cell, or null when the row is not marked.
ui::View* of(ui::TableViewCell& cell);
void show(ui::TableViewCell& cell, bool shown);
} // namespace EventEditorErrorBorder
