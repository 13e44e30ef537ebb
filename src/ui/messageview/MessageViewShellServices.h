// The shell's hooks that open a message, filled by the message screen: the screen for a message
// handed over by a notification or a URL (on the phone the shell presents it with Done).
#pragma once

struct ShellServices;

namespace MessageViewShellServices {

// Sets the shell's message-screen factory.
void install(ShellServices& services);

} // namespace MessageViewShellServices
