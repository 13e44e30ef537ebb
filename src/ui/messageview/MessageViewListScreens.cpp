#include "ui/messageview/MessageViewListScreens.h"

#include "ui/messageview/MessageViewController.h"

namespace MessageViewListScreens {

void install(MailListScreens& screens, std::function<MessageViewServices()> services) {
    screens.messageScreen =
        [services](
            const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
            const std::shared_ptr<TKExchangeAccount>& account, const QString& title,
            const std::shared_ptr<MessageListPosition>& position) -> std::shared_ptr<ui::ViewController> {
        if (!message)
            return nullptr;
        auto screen = MessageViewController::createWithMessage(message, context, account, services());
        if (!title.isEmpty())
            screen->setTitle(title);
        screen->setListPosition(position);
        return screen;
    };
    screens.messagePane = [services]() -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<MessageViewController>(services());
    };
}

} // namespace MessageViewListScreens
