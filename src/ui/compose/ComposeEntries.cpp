#include "ui/compose/ComposeEntries.h"

#include "app/shell/ShellServices.h"
#include "store/StoreStack.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewServices.h"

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
    services.presentMessageWithContacts = [](const std::vector<store::ManagedObjectID>& contactObjectIDs) {
        if (const auto context = mainContext())
            if (auto screen = NewMessageViewController::createNewMessageViewControllerWithContactObjectIDs(
                    contactObjectIDs, context))
                NewMessageViewController::presentInNavigationController(screen);
    };
    services.replyViewController =
        [](const std::shared_ptr<MessageItem>& message,
           const store::ManagedObjectContextPtr& context) -> std::shared_ptr<ui::ViewController> {
        return NewMessageViewController::createForReplyToMessage(message, context);
    };
}

void installMessageViewServices(MessageViewServices& services) {
    using ScreenPtr = MessageViewServices::ScreenPtr;
    services.composeNewMessage = [](const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForComposeNewMessage(context);
    };
    services.composeReply = [](const MessageItemPtr& message,
                               const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForReplyToMessage(message, context);
    };
    services.composeReplyAll = [](const MessageItemPtr& message,
                                  const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForReplyAllToMessage(message, context);
    };
    services.composeForward = [](const MessageItemPtr& message, bool includeOriginalAttachments,
                                 const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForForwardOfMessage(message, includeOriginalAttachments,
                                                                   context);
    };
    services.composeWithMessage = [](const MessageItemPtr& message,
                                     const store::ManagedObjectContextPtr& context,
                                     std::function<void()> draftSaved) -> ScreenPtr {
        auto screen = NewMessageViewController::createForComposeWithMessage(message, context);
        screen->draftSavedCallback = std::move(draftSaved);
        return screen;
    };
}

void installMailListComposeScreen(MailListScreens& screens) {
    screens.composeScreen = [](const MessageItemPtr& message, ComposeType type,
                               bool includeOriginalAttachments,
                               const store::ManagedObjectContextPtr& context) -> MailListScreens::ScreenPtr {
        switch (type) {
        case ComposeType::EditMessage:
            return NewMessageViewController::createForComposeWithMessage(message, context);
        case ComposeType::Reply:
            return NewMessageViewController::createForReplyToMessage(message, context);
        case ComposeType::ReplyAll:
            return NewMessageViewController::createForReplyAllToMessage(message, context);
        case ComposeType::Forward:
            return NewMessageViewController::createForForwardOfMessage(message, includeOriginalAttachments,
                                                                       context);
        case ComposeType::NewMessage:
            return NewMessageViewController::createForComposeNewMessage(context);
        }
        return nullptr;
    };
}

} // namespace compose
