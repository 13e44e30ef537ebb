// The meeting request a mail carries (entity "EmailMeetingRequestItem"): times, UID, location,
// time-zone blob, recurrence rows and, for a single occurrence, its instance date.
#pragma once

#include "store/_EmailMeetingRequestItem.h"

#include <memory>
#include <vector>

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

    // Every meeting request of the context whose location text is not empty.
    static std::vector<std::shared_ptr<EmailMeetingRequestItem>>
    allEmailMeetingsWithNonEmptyLocationInManagedObjectContext(const store::ManagedObjectContextPtr& context);
};
