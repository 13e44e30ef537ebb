// The mail that answers a meeting request: "Accepted: <subject>" (or "Tentative", "Declined") to the
// organiser, carrying the answer as an iCalendar REPLY in a "meeting.ics" part. The notification
// answers and the meeting screens make it, save it and hand it to the outbox; the answer itself
// reaches the server separately (MeetingResponseService).
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <memory>

class CalendarItem;
class MessageItem;

namespace MeetingResponseMessage {

// A new, unsaved message in `context` answering `item` with the response status (1 accept,
// 2 tentatively accept, 3 decline):
//   - the item's account, re-read in `context` (the item may live in another context);
//   - To: the organiser alone; subject: the localized status word, ": " and the item's subject;
//   - the item's classification header and the message's meeting response state from the status;
//   - one "meeting.ics" part with the REPLY of the item; for an occurrence the REPLY of its series
//     (found by UID in the account) with the occurrence's RECURRENCE-ID; when the series is not in
//     the store the part has no content and a line is logged.
// Null (logged) for a status outside 1 to 3, no item or context, an item without account, or an
// organiser without address (a mail that no one could receive).
std::shared_ptr<MessageItem> create(qint64 responseStatus, const std::shared_ptr<CalendarItem>& item,
                                    bool respondingToOccurrence,
                                    const store::ManagedObjectContextPtr& context);

// "%@: %@" of the localized status word and the subject (empty when null); the word alone is
// null for a status outside 1 to 3.
QString subjectForResponse(qint64 responseStatus, const QString& subject);

} // namespace MeetingResponseMessage
