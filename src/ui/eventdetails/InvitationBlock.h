// The invitation block of the message view for a meeting mail (the message view's meeting slot):
// a status line (the availability of the invited time in the user's calendar, "You are the
// organizer", the delegate notice, or that a cancelled event is already gone), the meeting's state
// word with its date and time (a tap opens the event details screen for the meeting made from the
// mail), the location (its detected actions on a tap), and an action row: Accept, Tentative and
// Decline through the meeting response workflow (answering the occurrence the mail names, or the
// whole meeting, without asking), or "Remove from My Calendar" for a cancellation.
//
// The meeting is made from the mail in a scratch context of the block's and never saved. A
// cancellation removes only the event whose organiser sent it (a cancellation from anyone else
// leaves the calendar alone and offers no row). Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "mail/MessageItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/toolkit/TextCheckingActionHandler.h"

#include <vector>

class StatusIndicatorView;
class EventDetailsViewController;
struct EventDetailsServices;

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
                        public TextCheckingActionHandlerProtocol {
public:
    using DetailsFactory =
        std::function<std::shared_ptr<EventDetailsViewController>(const CalendarItemPtr& item)>;

    InvitationBlock(const MessageItemPtr& message, MeetingResponseServices services, DetailsFactory details);
    // The block for the message (null for a mail without meeting request).
    static std::shared_ptr<InvitationBlock> create(const MessageItemPtr& message,
                                                   MeetingResponseServices services, DetailsFactory details);
    // The same with the standard services and the event details screen.
    static std::shared_ptr<InvitationBlock> blockForMessage(const MessageItemPtr& message);

    const std::vector<InvitationRows::Row>& rows() const { return rows_; }
    const CalendarItemPtr& calendarItem() const { return item_; }
    StatusIndicatorView* banner() const { return banner_.get(); }
    bool isRespondedMeeting() const { return responded_; }

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

    ui::ViewController* viewControllerPresentingResponseOptions() override;
    void willSendMeetingResponseWithStatus(qint64 status) override;
    void didSendMeetingResponseWithStatus(qint64 status) override;
    void textCheckingActionHandlerShowActionSheetForAddressActions(
        TextCheckingActionHandler& handler, const std::shared_ptr<CustomActionSheet>& sheet) override;

    // Installs the block as the message view's meeting block.
    static void install();

private:
    void build();
    bool hasRow(InvitationRows::Row row) const;
    void updateBanner();
    void selectButtonForResponse(qint64 responseType);
    void respond(qint64 status, ui::Button& button);
    void openEventDetails();
    void removeMeetingFromCalendar();

    MessageItemPtr message_;
    MeetingResponseServices services_;
    DetailsFactory details_;
    store::ManagedObjectContextPtr scratch_;
    CalendarItemPtr item_;
    CalendarItemPtr eventToDelete_;
    std::vector<InvitationRows::Row> rows_;
    bool responded_ = false;
    std::shared_ptr<StatusIndicatorView> banner_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<ui::Button> location_;
    std::shared_ptr<ui::Button> accept_, tentative_, decline_, remove_;
    std::shared_ptr<TextCheckingActionHandler> locationHandler_;
    std::shared_ptr<CalendarResponseUIWorkflowHandler> handler_;
    std::shared_ptr<CustomActionSheet> sheet_;
};
