/*
 * Fills the factory callbacks through which the message screen and the mail list open a compose
 * screen. Each callback captures the shared compose services and forwards to the
 * NewMessageViewController factory for its kind of message, passing on the caller's context. The
 * message screen gets one callback per kind, while the mail list gets a single callback that
 * chooses by ComposeType. With null services both installers return before touching the callbacks
 * already in place.
 */
#include "ui/compose/ComposeEntries.h"

#include "ui/compose/NewMessageViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/messageview/MessageViewServices.h"

namespace compose {

void installMessageViewServices(MessageViewServices& services, const ServicesPtr& compose) {
    if (!compose)
        return;
    using ScreenPtr = MessageViewServices::ScreenPtr;
    // Captured by value, so the callback shares ownership and the services live at least as long
    // as it does. The null check above is what makes dereferencing the pointer inside the
    // callbacks valid.
    services.composeNewMessage = [compose](const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForComposeNewMessage(context, *compose);
    };
    services.composeReply = [compose](const MessageItemPtr& message,
                                      const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForReplyToMessage(message, context, *compose);
    };
    services.composeReplyAll = [compose](const MessageItemPtr& message,
                                         const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForReplyAllToMessage(message, context, *compose);
    };
    services.composeForward = [compose](const MessageItemPtr& message, bool includeOriginalAttachments,
                                        const store::ManagedObjectContextPtr& context) -> ScreenPtr {
        return NewMessageViewController::createForForwardOfMessage(message, includeOriginalAttachments,
                                                                   context, *compose);
    };
    services.composeWithMessage = [compose](const MessageItemPtr& message,
                                            const store::ManagedObjectContextPtr& context,
                                            std::function<void()> draftSaved) -> ScreenPtr {
        auto screen = NewMessageViewController::createForComposeWithMessage(message, context, *compose);
        // Set before the screen is returned, so the callback is in place by the time the caller
        // can show it.
        screen->draftSavedCallback = std::move(draftSaved);
        return screen;
    };
}

void installMailListComposeScreen(MailListScreens& screens, const ServicesPtr& compose) {
    if (!compose)
        return;
    screens.composeScreen =
        [compose](const MessageItemPtr& message, ComposeType type, bool includeOriginalAttachments,
                  const store::ManagedObjectContextPtr& context) -> MailListScreens::ScreenPtr {
        // There is no default case; a value that matches no enumerator falls out of the switch to
        // the null return, so the caller can receive no screen. includeOriginalAttachments is read
        // for a forward only.
        switch (type) {
        // Uses the same factory as composeWithMessage, but this callback has no draftSaved
        // parameter and so leaves draftSavedCallback unset.
        case ComposeType::EditMessage:
            return NewMessageViewController::createForComposeWithMessage(message, context, *compose);
        case ComposeType::Reply:
            return NewMessageViewController::createForReplyToMessage(message, context, *compose);
        case ComposeType::ReplyAll:
            return NewMessageViewController::createForReplyAllToMessage(message, context, *compose);
        case ComposeType::Forward:
            return NewMessageViewController::createForForwardOfMessage(message, includeOriginalAttachments,
                                                                       context, *compose);
        case ComposeType::NewMessage:
            // The message argument is ignored here.
            return NewMessageViewController::createForComposeNewMessage(context, *compose);
        }
        return nullptr;
    };
}

} // namespace compose
