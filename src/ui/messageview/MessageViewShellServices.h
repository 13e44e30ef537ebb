// The shell's hooks that open a message, filled by the message screen: the screen for a message
// handed over by a notification or a URL (on the phone the shell presents it with Done).
#pragma once

#include <memory>

struct MessageViewServices;
struct ShellServices;

namespace MessageViewShellServices {

// Sets the shell's message-screen factory; the screens get `messageView`.
void install(ShellServices& services, std::shared_ptr<const MessageViewServices> messageView);

} // namespace MessageViewShellServices
