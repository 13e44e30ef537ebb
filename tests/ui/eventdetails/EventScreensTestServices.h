// The event screens' services as the application's composition builds them (composition::
// composeCalendar()) over the process's model services: the store (the shared stack the case set),
// the calendar's store writer, the mail model's response and meeting mails, the outbox, the meeting
// response service, the account controller's sync and free/busy, and the screens the details screen
// opens (compose over tests/support/ComposeTestServices.h's builder, the contact screen, the editor,
// the attachment table over tests/support/MessageViewTestServices.h's, the meeting join buttons). A
// case replaces what it records.
#pragma once

#include "../calendar/CalendarTestServices.h"
#include "ComposeTestServices.h"
#include "MessageViewTestServices.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/process/ProcessModelServices.h"
#include "ui/eventdetails/CalendarResponseWorkflow.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"

namespace event_screens_test_services {

// The calendar's parts, built anew for each screen a case makes, over `model` (the process's own
// unless a case puts fakes in).
inline composition::CalendarParts calendarParts(const ModelServices& model = processModelServices()) {
    const auto contacts = composition::contactScreenServices(model, nullptr);
    const std::shared_ptr<const ComposeServices> compose = composition::composeServices(model, contacts);
    const std::shared_ptr<const AttachmentServices> attachments = testsupport::storeAttachmentServices();
    return composition::composeCalendar(model, contacts, {}, compose, attachments);
}

inline MeetingResponseServices responseServices() {
    return calendarParts().eventDetails->responses;
}

inline EventEditorServices editorServices(const ModelServices& model = processModelServices()) {
    return *calendarParts(model).eventEditor;
}

inline EventDetailsServices detailsServices() {
    return *calendarParts().eventDetails;
}

} // namespace event_screens_test_services
