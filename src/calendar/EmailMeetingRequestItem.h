// The meeting request a mail carries (entity "EmailMeetingRequestItem"): times, UID, location,
// time-zone blob, recurrence rows and, for a single occurrence, its instance date.
#pragma once

#include "store/_EmailMeetingRequestItem.h"

#include <memory>
#include <vector>

class EmailMeetingRequestParser;
class MessageItem;

class EmailMeetingRequestItem : public _EmailMeetingRequestItem {
public:
    using _EmailMeetingRequestItem::_EmailMeetingRequestItem;

    // YES for a delegated request: message type 6, or without a type, neither organizer address
    // nor name.
    bool isDelegatedRequest() const {
        if (meetingMessageType())
            return *meetingMessageType() == 6;
        return organizer().isEmpty() && organizerName().isEmpty();
    }

    // Stores the meeting request a synced mail carries in the message's context: the message's
    // request row (made when it has none; any further row of the message removed) filled from the
    // parsed element: UID, times, instance date, all-day flag, time-zone blob, location, organizer
    // (address and name from the header text), busy status, sensitivity, message type and whether a
    // response is requested. Recurrence rows are not made.
    static std::shared_ptr<EmailMeetingRequestItem>
    updateMeetingRequestOfMessage(MessageItem& message, const EmailMeetingRequestParser& request);

    // The request rows of the message, in its context.
    static std::vector<std::shared_ptr<EmailMeetingRequestItem>>
    meetingRequestsOfMessage(const MessageItem& message);
    // Deletes them, as the message is deleted (it keeps no link that would take them along).
    static void deleteMeetingRequestsOfMessage(const MessageItem& message);

    // Every meeting request of the context whose location text is not empty.
    static std::vector<std::shared_ptr<EmailMeetingRequestItem>>
    allEmailMeetingsWithNonEmptyLocationInManagedObjectContext(const store::ManagedObjectContextPtr& context);
};
