// The compose screen's Send: the outgoing message built from the screen (the three rows' tokens,
// the subject, the editor's HTML with the quoted prior message as it stands, the priority) in the
// screen's context, saved, put into the Outbox and queued on the outbox service, which sends it
// with SendMail. An encrypted send hands the certificates the rows found to the outbox item.
// Nothing saved (the store refused it): the screen stays open with what was typed, and an alert
// says so; queued: the screen closes as sent.
#pragma once

class NewMessageViewController;

namespace compose {

void handOffToOutbox(NewMessageViewController& screen);

} // namespace compose
