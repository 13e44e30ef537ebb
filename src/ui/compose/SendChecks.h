// What the compose screen's Send does before the hand-off to the outbox (OutboxHandOff), in this
// order; the first refusal ends the attempt and leaves the screen as it was:
//
// 1. Text typed in a recipient row but not yet a token becomes one.
// 2. No recipient in any row: "No Recipients" (whatever is checked).
// 3. When addresses are checked: the first address failing the syntax check, To before Cc before
//    Bcc: "Invalid Address"; its "Send" tries again without the address check.
// 4. When the subject is checked and it is empty: "Send message with no subject?"; its "Send"
//    tries again with neither check.
// 5. The attachments that go against the account's maximum attachment size: "Can't Send Mail" for
//    their sum or for one of them.
// 6. Away from Wi-Fi, an attachment that must first be downloaded (neither on the device nor
//    inline, and not one the server adds to a smart forward): the "Download and Send" sheet; the
//    outbox downloads it before sending. Leaving the sheet otherwise sends nothing.
//
// Each tap on Send, and each "Send" of an alert, runs the checks again from the start. Alerts are
// presented on the screen and logged as every user alert is. Main thread only.
#pragma once

#include "ui/compose/NewMessageViewController.h"

namespace compose {

// Send with both checks.
void onSendButtonPressed(NewMessageViewController& screen);
void sendMessageValidating(NewMessageViewController& screen, bool checkAddresses, bool checkSubject);

// Whether the download sheet comes before sending, for the message sent smart or not.
bool shouldPresentDownloadAttachmentPrompt(NewMessageViewController& screen, bool smart);

} // namespace compose
