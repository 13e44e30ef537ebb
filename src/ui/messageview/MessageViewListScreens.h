// The mail list's hooks that open a message, filled by the message screen: the screen the phone
// list pushes for a message row (with the list's position for its previous and next control and
// "3 of 10" title) and the tablet's message pane beside the list (the same screen, empty until a
// row is chosen, with its "Tap any message" placeholder), and the triage view whose pages, and the
// message a page opens full screen, are the message screen in preview mode (showing a message does
// not mark it read).
#pragma once

#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewServices.h"

#include <memory>

namespace MessageViewListScreens {

// Sets the list's message-screen, message-pane and triage-view makers; each screen gets `services`.
void install(MailListScreens& screens, std::shared_ptr<const MessageViewServices> services);

} // namespace MessageViewListScreens
