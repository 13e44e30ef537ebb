// The compose screen's entries in the other areas, each made over the compose services the
// composition built (held by every entry it fills; none is filled without them):
//
// - the application shell's: a new message, a prepared message handed over by a link or another
//   application (with its return URLs), a reply to all with further attachments, a new message with
//   contacts attached as vCards, and the reply screen of a notification's answer. These screens are
//   made in the store's main context (ComposeServices::mainContext).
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
struct ShellServices;

namespace compose {

using ServicesPtr = std::shared_ptr<const ComposeServices>;

void installShellServices(ShellServices& services, const ServicesPtr& compose);
void installMessageViewServices(MessageViewServices& services, const ServicesPtr& compose);
void installMailListComposeScreen(MailListScreens& screens, const ServicesPtr& compose);

} // namespace compose
