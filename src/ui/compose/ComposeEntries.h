// The compose screen's entries in the application shell: a new message, a prepared message handed
// over by a link or another application (with its return URLs), a reply to all with further
// attachments, a new message with contacts attached as vCards, and the reply screen of a
// notification's answer. The screens are made with the standard services
// (ComposeServices::standard) in the store's main context.
//
// The message screen's entries: a new message, a reply, a reply to all, a forward with or without
// the forwarded message's attachments, and a draft or outbox item opened for editing (whose saved
// callback is the draft's, so that the message screen shows the saved draft). The mail list's
// compose screen (a row's reply, forward or draft) is made the same ways. These screens are made
// in the caller's context.
#pragma once

struct MailListScreens;
struct MessageViewServices;
struct ShellServices;

namespace compose {

void installShellServices(ShellServices& services);
void installMessageViewServices(MessageViewServices& services);
void installMailListComposeScreen(MailListScreens& screens);

} // namespace compose
