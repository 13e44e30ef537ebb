// What the calendar model asks of the area that sends the organiser's meeting mails (the
// background mail services): the invitation, the update and the cancellation of a meeting, each a
// mail with an iCalendar part queued in the outbox. The default does nothing until that area
// installs its own. Also the calendar side of meeting mail the mail model asks for
// (installMailModelServices): the meeting request a synced mail carries, the invitation mail of a
// meeting, the To recipients of a calendar item's mails and the meeting response mail
// (MeetingResponseMessage).
//
// The calls run on the thread of the item's context.
#pragma once

#include "calendar/ICalendar.h"
#include "platform/foundation/Date.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <optional>

class CalendarItem;

// One recipient of a meeting mail, with its attendee type (1 required, 2 optional, 3 resource).
struct MeetingMailRecipient {
    QString emailAddress;
    QString displayName;
    qint32 attendeeType = 1;
};

class CalendarNotificationMails {
public:
    virtual ~CalendarNotificationMails() = default;
    virtual void postNotificationEmailForAddedMeeting(const std::shared_ptr<CalendarItem>& item,
                                                      const store::ManagedObjectContextPtr& context);
    virtual void postNotificationEmailForEditedMeeting(const std::shared_ptr<CalendarItem>& item,
                                                       std::optional<fnd::Date> instanceId,
                                                       const store::ManagedObjectContextPtr& context);
    virtual void postNotificationEmailForCancelledMeeting(const std::shared_ptr<CalendarItem>& item,
                                                          std::optional<fnd::Date> instanceId,
                                                          const store::ManagedObjectContextPtr& context);
    // A mail of the method (REQUEST update or CANCEL) about the item, as it is now, to exactly these
    // recipients, which are also the attendees of its iCalendar part. Nothing of the item's own
    // context is saved.
    virtual void postMeetingMailToRecipients(const CalendarItem& item, CalendarOperationParam param,
                                             const QList<MeetingMailRecipient>& recipients);

    static std::shared_ptr<CalendarNotificationMails> shared();
    // Null puts the default back.
    static void install(std::shared_ptr<CalendarNotificationMails> mails);
};

class MessageCalendar;

namespace CalendarModelServices {
// The calendar's side of meeting mail, as the mail model takes it.
std::shared_ptr<MessageCalendar> mailModelServices();
// Installs it in the mail model (MailModelServices::setCalendar).
void installMailModelServices();
} // namespace CalendarModelServices
