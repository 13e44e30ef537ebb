// The invitation block of the message view for a meeting mail (the message view's meeting slot):
// a status line (the availability of the invited time in the user's calendar, "You are the
// organizer", the delegate notice, or that a cancelled event is already gone), the meeting's state
// word with its date and time (a tap opens the event details screen for the meeting made from the
// mail), the location (its detected actions on a tap), and an action row: Accept, Tentative and
// Decline through the meeting response workflow (answering the occurrence the mail names, or the
// whole meeting, without asking) with "Availability" (the day view of the meeting's day: the
// user's events with the invitation among them, until an answer was sent; pushed on the phone, a
// popover from the button on the tablet), or "Remove from My
// Calendar" for a cancellation, which removes the event and then deletes the mail.
//
// For a series the availability is that of the next meeting of the series (within a year, or its
// end when that is sooner). The meeting is made from the mail in a scratch context of the block's
// and never saved. A cancellation removes only the event whose organiser sent it (a cancellation
// from anyone else leaves the calendar alone and offers no row). Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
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
        // The details screen of the mail's meeting (none: the time row opens nothing).
        DetailsFactory details;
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
    void openEventDetails();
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
    std::shared_ptr<StatusIndicatorView> banner_;
    std::shared_ptr<ui::Label> time_;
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
};
