// Puts the background mail services in place of the do-nothing hooks of the areas below them: the
// controller's and the calendar model's organiser meeting mails (SendCalendarNotificationMail)
// and the calendar side of meeting mail in the mail model; the meeting mails are handed to the outbox.
#pragma once

#include "activesync/ascontroller/ControllerServices.h"

// The controller's hooks answered by the background mail services.
class BackgroundMailControllerServices : public ControllerServices {
public:
    void postNotificationEmailForAddedMeeting(
        const std::shared_ptr<CalendarItem>& item,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;
    void postNotificationEmailForEditedMeeting(
        const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;
    void postNotificationEmailForCancelledMeeting(
        const std::shared_ptr<CalendarItem>& item, std::optional<fnd::Date> instanceId,
        const std::shared_ptr<store::ManagedObjectContext>& context) override;
};

void installBackgroundMailServices();
