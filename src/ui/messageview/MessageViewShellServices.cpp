/*
 * Fills the shell's factory for message screens, so that a message handed over opens as a
 * MessageViewController.
 */
#include "ui/messageview/MessageViewShellServices.h"

#include "app/shell/ShellServices.h"
#include "ui/messageview/MessageViewController.h"

namespace MessageViewShellServices {

void install(ShellServices& services, std::shared_ptr<const MessageViewServices> messageView) {
    services.messageViewController =
        [messageView](
            const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
            const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        if (!message)
            return nullptr;
        // The services are dereferenced at each call, so install needs a non-null pointer, which
        // the factory keeps alive.
        return MessageViewController::createWithMessage(message, context, account, *messageView);
    };
}

} // namespace MessageViewShellServices
