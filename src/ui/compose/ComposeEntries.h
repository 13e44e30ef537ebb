// The compose screen's entries in the application shell: a new message, a prepared message handed
// over by a link or another application (with its return URLs), a reply to all with further
// attachments, and the reply screen of a notification's answer. The screens are made with the
// standard services (ComposeServices::standard) in the store's main context.
#pragma once

struct ShellServices;

namespace compose {

void installShellServices(ShellServices& services);

} // namespace compose
