// The compose screen's entries in the other areas, each made over the compose services the
// composition built (held by every entry it fills; none is filled without them). (The shell's
// entries are the composition's own, in its shell hooks.)
//
// - the message screen's: a new message, a reply, a reply to all, a forward with or without the
//   forwarded message's attachments, and a draft or outbox item opened for editing (whose saved
//   callback is the draft's, so that the message screen shows the saved draft). The mail list's
//   compose screen (a row's reply, forward or draft) is made the same ways. These screens are made
//   in the caller's context.
#pragma once

#include <memory>

struct ComposeServices;
struct MailListScreens;
struct MessageViewServices;

namespace compose {

using ServicesPtr = std::shared_ptr<const ComposeServices>;

void installMessageViewServices(MessageViewServices& services, const ServicesPtr& compose);
void installMailListComposeScreen(MailListScreens& screens, const ServicesPtr& compose);

} // namespace compose
