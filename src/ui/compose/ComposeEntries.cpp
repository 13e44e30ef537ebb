#include "ui/compose/ComposeEntries.h"

#include "app/shell/ShellServices.h"
#include "store/StoreStack.h"
#include "ui/compose/NewMessageViewController.h"

namespace compose {

namespace {

store::ManagedObjectContextPtr mainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

} // namespace

void installShellServices(ShellServices& services) {
    services.presentNewMessage = [] {
        if (const auto context = mainContext())
            NewMessageViewController::presentInNavigationController(
                NewMessageViewController::createForComposeNewMessage(context));
    };
    services.presentComposeMessage = [](const std::shared_ptr<MessageItem>& message,
                                        const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                        const std::optional<fnd::Url>& sendReturnUrl,
                                        const std::optional<fnd::Url>& cancelReturnUrl) {
        if (const auto context = mainContext())
            NewMessageViewController::presentInNavigationController(
                NewMessageViewController::createWithComposeMessage(message, context, attachments,
                                                                   sendReturnUrl, cancelReturnUrl));
    };
    services.presentReplyAllToMessage = [](const std::shared_ptr<MessageItem>& message,
                                           const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                           const std::optional<fnd::Url>& sendReturnUrl,
                                           const std::optional<fnd::Url>& cancelReturnUrl) {
        if (const auto context = mainContext())
            NewMessageViewController::presentInNavigationController(
                NewMessageViewController::createWithReplyAllToMessage(message, context, attachments,
                                                                      sendReturnUrl, cancelReturnUrl));
    };
    services.replyViewController =
        [](const std::shared_ptr<MessageItem>& message,
           const store::ManagedObjectContextPtr& context) -> std::shared_ptr<ui::ViewController> {
        return NewMessageViewController::createForReplyToMessage(message, context);
    };
}

} // namespace compose
