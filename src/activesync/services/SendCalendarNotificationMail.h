// The mails the device sends about a meeting the user organises: the invitation to the attendees of
// a new meeting, the update after a change and the cancellation. Each mail carries the meeting as a
// "meeting.ics" part when a calendar text is given (typed with the text's own METHOD), is saved and
// is handed to the outbox, which sends it like any composed message.
//
// Calendar operation parameters (method, detail): new meeting (REQUEST 1, 5), update (REQUEST 1,
// 4), cancellation (CANCEL 2, -1); a reply (REPLY 0) carries the answer 1 to 3 as detail.
//
// Everything runs synchronously on the caller's thread with the caller's context; a cancellation
// (and a mail to chosen recipients) makes a second, private context for the copy of the item its
// calendar text describes, which is dropped unsaved.
#pragma once

#include "calendar/CalendarNotificationMails.h"
#include "calendar/ICalendar.h"
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AttendeeItem;
class CalendarItem;
class MessageItem;

namespace SendCalendarNotificationMail {

void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>& item,
                                          const store::ManagedObjectContextPtr& context);
void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>& item,
                                           std::optional<fnd::Date> instanceId,
                                           const store::ManagedObjectContextPtr& context);
// Nothing without recipients. Up to protocol 14.1 the mail carries the calendar text, whose
// attendees are exactly the mail's recipients; above 14.1 it has none.
void postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>& item,
                                              std::optional<fnd::Date> instanceId,
                                              const store::ManagedObjectContextPtr& context);
// Attaches the calendar text (when non-empty), saves the context and hands the message to the
// outbox; a failed save is logged and nothing is queued.
void postMessage(const std::shared_ptr<MessageItem>& message, const QString& icsFileString,
                 const store::ManagedObjectContextPtr& context);
// A mail of the method about the item as it is now to exactly these recipients, built in a
// context of its own (the item's context is not saved).
void postMeetingMailToRecipients(const CalendarItem& item, CalendarOperationParam param,
                                 const QList<MeetingMailRecipient>& recipients);

// ---- Helpers ----
// A new message for the operation (or the item's prepared cancellation), or null for no item or a
// method outside -1 to 3.
std::shared_ptr<MessageItem> messageItemForCalendarOperation(CalendarOperationParam param,
                                                             const std::shared_ptr<CalendarItem>& item,
                                                             const store::ManagedObjectContextPtr& context);
// A new message in the item's context: body copied from the notes, account, classification.
std::shared_ptr<MessageItem> defaultMessageItemForCalendarItem(const std::shared_ptr<CalendarItem>& item);
// One new attendee row per unique recipient (type 1 To, 2 Cc, 3 otherwise).
std::vector<std::shared_ptr<AttendeeItem>>
uniqueAttendeesFromMessageItem(const MessageItem& message, const store::ManagedObjectContextPtr& context);
// A copy of the item in the context whose attendees are the message's unique recipients.
std::shared_ptr<CalendarItem>
copyCalendarItemWithRecipientsFromMessage(const CalendarItem& item, const MessageItem& message,
                                          const store::ManagedObjectContextPtr& context);
// The METHOD of a calendar text ("REQUEST", ...), or "" when it names none.
QString methodOfCalendarText(const QString& icsFileString);

// Where a saved message goes to be sent (the outbox service's queueMessageForDeliveryWithMessageId).
// Until one is set a saved mail stays unsent and a line is logged.
using OutboxSubmission = std::function<void(const store::ManagedObjectID& message)>;
void setOutboxSubmission(OutboxSubmission submission);

} // namespace SendCalendarNotificationMail

// The calendar model's and the controller's entry points, forwarding to the functions above.
class SendCalendarNotificationMails : public CalendarNotificationMails {
public:
    void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>& item,
                                              const store::ManagedObjectContextPtr& context) override;
    void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>& item,
                                               std::optional<fnd::Date> instanceId,
                                               const store::ManagedObjectContextPtr& context) override;
    void postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>& item,
                                                  std::optional<fnd::Date> instanceId,
                                                  const store::ManagedObjectContextPtr& context) override;
    void postMeetingMailToRecipients(const CalendarItem& item, CalendarOperationParam param,
                                     const QList<MeetingMailRecipient>& recipients) override;
};
