// The invitation block of the message view for a meeting mail (the message view's meeting slot):
// a status line (the availability of the invited time in the user's calendar, "You are the
// organizer", the delegate notice, that a cancelled event is already gone, or that a cancellation
// from someone other than the organiser was not applied), the meeting's state word with its date
// and time (the calendar or private mark beside it; a series shows its recurrence and "Starting"
// with its first day; a tap does nothing), the location (the location mark, in the accent when the
// text has actions: its detected actions on a tap, its richer ones on a press of half a second),
// and an action row: Accept, Tentative and Decline through the meeting response workflow (answering
// the occurrence the mail names, or the whole meeting, without asking; on the phone the answered
// screen then leaves its navigation) with "Availability" (the day view of the meeting's day: the
// user's events with the invitation among them, until an answer was sent; pushed on the phone, a
// popover from the button on the tablet; titled with the day and, with week numbers on, the week),
// or "Remove from My Calendar" for a cancellation, which removes the event and then deletes the
// mail. Answers of others (response mails) show no status line.
//
// A request's block observes the calendar syncs of its account on the main queue: when the
// calendar folder synced, the status line is worked out again (and an answer stored for the
// meeting since, given elsewhere, shows on its button); while the day view is open it also
// observes the calendar's refreshes and recorded answers ("RefreshCalendarUI",
// "reloadCalendarFolderTableInMonthView"): an answer recorded for this meeting anywhere makes the
// block answered, and the day view reads the day again.
//
// The shown day is the meeting's (for a series its next meeting, within a year, or its end when
// that is sooner); for a meeting over several days, the day where a conflicting event starts; an
// all-day meeting's day is that of its own time zone. The meeting is made from the mail in a
// scratch context of the block's and never saved. A cancellation removes only the event whose
// organiser sent it (a cancellation from anyone else leaves the calendar alone, offers no row and
// says so). Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "ui/calendar/CalendarDayViewController.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/toolkit/TextCheckingActionHandler.h"

#include <vector>

class StatusIndicatorView;
class EventDetailsViewController;
struct EventDetailsServices;
struct MessageViewServices;

namespace InvitationRows {

enum class Row { Time, Location, Response, RemoveFromCalendar };
struct Shape {
    quint32 meetingState = 0; // 1 accepted, 2 declined, 3 tentative, 4 cancelled, 5 request
    bool hasLocation = false;
    bool folderSupportsResponse = false;
    bool hasEventToDelete = false;
    bool selfOrganized = false;
    bool delegated = false;
};
std::vector<Row> rows(const Shape& shape);
// "Accepted", "Declined", "Tentatively Accepted", "Canceled", else "Meeting".
QString prefixForMeetingState(quint32 meetingState);
// Folder types 1 (user-created generic), 2 (Inbox) and 12 (user-created mail).
bool supportCalendarResponseForFolderType(std::optional<qint32> folderType);
// The event a cancellation names may be removed only when the cancellation comes from its organiser.
bool mayRemoveCancelledEvent(const QString& senderAddress, const QString& organizerAddress);
// The day the block shows for a meeting from `start` to `end`: for one over several local days the
// day where `conflictStart` (the first conflicting event's start, if any) is; an all-day meeting's
// start moved from its own zone (`allDayZone`, the zone of its time-zone blob) to the local zone
// keeping year, month and day; then without its time of day.
fnd::Date shownDay(fnd::Date start, fnd::Date end, std::optional<fnd::Date> conflictStart, bool allDay,
                   const std::optional<fnd::TimeZone>& allDayZone);
// The day view's title for the day: "EEE, MMM d" in the current locale, and, with week numbers on,
// the week line ("WeekNumber" with the week of year; Eastern Arabic digits in Arabic) under it.
struct DayTitle {
    QString day;
    QString week; // empty without week numbers
};
DayTitle dayTitleForDate(fnd::Date day, bool weekNumbers);

} // namespace InvitationRows

class InvitationBlock : public ui::View,
                        public CalendarResponseOptionHandlerDelegate,
                        public TextCheckingActionHandlerProtocol,
                        public CalendarDayViewControllerDelegate {
public:
    using DetailsFactory =
        std::function<std::shared_ptr<EventDetailsViewController>(const CalendarItemPtr& item)>;
    // Deletes the mail once its cancelled event is removed (the message view's trash action).
    using MessageDeleter = std::function<void(ui::ViewController* presenter, const MessageItemPtr& message)>;

    // What the block is given.
    struct Services {
        // The answers, and the removal of a cancelled event (writer.deleteEvent).
        MeetingResponseServices responses;
        // The calendar's services (never null): the scratch context the meeting is made in and the
        // availability's day view.
        std::shared_ptr<const CalendarServices> calendar;
        // The details screen of a never-stored meeting (the day view's events; none: they open
        // nothing).
        DetailsFactory details;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3] = *this;
            list(u"responses", responses);
            list(u"calendar", calendar);
            list(u"details", details);
        }
    };

    InvitationBlock(const MessageItemPtr& message, Services services, MessageDeleter deleter);
    // The block for the message (null for a mail without meeting request); no deleter: the
    // presenting message view's trash action.
    static std::shared_ptr<InvitationBlock> create(const MessageItemPtr& message, Services services,
                                                   MessageDeleter deleter = {});

    const std::vector<InvitationRows::Row>& rows() const { return rows_; }
    const CalendarItemPtr& calendarItem() const { return item_; }
    StatusIndicatorView* banner() const { return banner_.get(); }
    bool isRespondedMeeting() const { return responded_; }
    // The meeting whose availability is shown: the mail's, or for a series its next meeting.
    std::optional<fnd::Date> availabilityStart() const { return shownStart_; }
    ui::Button* availabilityButton() const { return availability_.get(); }
    // The answer the block shows as given (the server's response types: 2 tentative, 3 accepted, 4
    // declined, 5 none).
    qint64 meetingResponseType() const { return responseType_; }
    // The marks beside the time and the location rows.
    ui::ImageView* timeImageView() const { return timeIcon_.get(); }
    ui::ImageView* locationImageView() const { return locationIcon_.get(); }
    ui::Label* timeDetailLabel() const { return timeDetail_.get(); }
    // The day view of the meeting's day (null until opened).
    const std::shared_ptr<CalendarDayViewController>& dayViewController() const { return dayView_; }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    ui::ViewController* viewControllerPresentingResponseOptions() override;
    void willSendMeetingResponseWithStatus(qint64 status) override;
    void didSendMeetingResponseWithStatus(qint64 status) override;
    void textCheckingActionHandlerShowActionSheetForAddressActions(
        TextCheckingActionHandler& handler, const std::shared_ptr<CustomActionSheet>& sheet) override;

    // ---- CalendarDayViewControllerDelegate (the availability day view)
    CalendarItem::Items currentlySelectedDayCalendarItems() override { return dayItems_; }
    std::optional<fnd::Date> currentlySelectedDate() override { return shownDay_; }

private:
    void build();
    bool hasRow(InvitationRows::Row row) const;
    void updateBanner();
    void selectButtonForResponse(qint64 responseType);
    void respond(qint64 status, ui::Button& button);
    void onLocationLongPressed();
    void calendarSyncCompleted(const fnd::Notification& notification);
    void refreshAvailabilityViewOnNotification(const fnd::Notification& notification);
    void registerForCalendarNotifications();
    void unregisterFromCalendarNotifications();
    void showStoredAnswer();
    void configureTitle();
    void removeMeetingFromCalendar();
    void setUpShownMeeting();
    std::optional<fnd::Date> nearestMeetingStartForRecurringEvent();
    void onAvailabilityButtonPressed();
    void configureCalendarAvailabilityView();

    MessageItemPtr message_;
    MeetingResponseServices services_;
    std::shared_ptr<const CalendarServices> calendar_;
    DetailsFactory details_;
    store::ManagedObjectContextPtr scratch_;
    CalendarItemPtr item_;
    CalendarItemPtr eventToDelete_;
    std::vector<InvitationRows::Row> rows_;
    bool responded_ = false;
    bool cancellationNotApplied_ = false;
    std::shared_ptr<StatusIndicatorView> banner_;
    std::shared_ptr<ui::Label> time_, timeDetail_;
    std::shared_ptr<ui::ImageView> timeIcon_, locationIcon_;
    std::shared_ptr<ui::Button> location_;
    std::shared_ptr<ui::Button> accept_, tentative_, decline_, remove_, availability_;
    MessageDeleter deleter_;
    std::optional<fnd::Date> shownStart_, shownEnd_, shownDay_;
    qint64 responseType_ = 5;
    std::shared_ptr<CalendarDayViewController> dayView_;
    std::shared_ptr<class RotatablePopoverController> availabilityPopover_;
    CalendarItem::Items dayItems_;
    std::shared_ptr<TextCheckingActionHandler> locationHandler_;
    std::shared_ptr<CalendarResponseUIWorkflowHandler> handler_;
    std::shared_ptr<CustomActionSheet> sheet_;
    QString calendarFolderId_;
    std::vector<fnd::ObserverToken> syncObservers_, calendarObservers_;
    std::shared_ptr<ui::PopoverControllerDelegate> popoverWatch_;
};
