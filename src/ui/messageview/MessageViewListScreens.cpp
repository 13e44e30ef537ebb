/*
 * Fills three slots of a MailListScreens with lambdas that build message screens only when the
 * list calls them. Each lambda holds its own shared pointer to the services, so these last as long
 * as the makers do. The triage maker works in two stages: it builds the paging controller and
 * hands it a second maker, which wraps a new message screen in preview mode on each call. A maker
 * that lacks its message or store context returns null, so callers must check the result.
 */
#include "ui/messageview/MessageViewListScreens.h"

#include "mail/MessageItem.h"
#include "store/Folder.h"
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"
#include "ui/messageview/MessageViewController.h"

namespace {

// The message screen in preview mode: a triage page, and the message it opens full screen.
class TriageMessagePreview : public TriagePreviewScreen {
public:
    // The context and preview mode go in here, before setMessage can be called, so the screen is
    // never given a message while still in its normal mode.
    TriageMessagePreview(const store::ManagedObjectContextPtr& context, const MessageViewServices& services)
        : screen_(std::make_shared<MessageViewController>(services)) {
        screen_->setManagedObjectContext(context);
        screen_->setPreviewMode(true);
    }
    std::shared_ptr<ui::ViewController> viewController() override { return screen_; }
    // The account is taken from the message and set first, so the screen already has it when the
    // message arrives. A null message is still passed on, but leaves the previous account in
    // place.
    void setMessage(const std::shared_ptr<MessageItem>& message) override {
        if (message)
            screen_->setExchangeAccount(message->exchangeAccount());
        screen_->setMessage(message);
    }
    std::shared_ptr<MessageItem> message() const override { return screen_->message(); }

private:
    std::shared_ptr<MessageViewController> screen_;
};

} // namespace

namespace MessageViewListScreens {

// `services` must not be null: nothing checks it here, and the makers dereference it later, when a
// screen is built.
void install(MailListScreens& screens, std::shared_ptr<const MessageViewServices> services) {
    screens.messageScreen =
        [services](
            const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
            const std::shared_ptr<TKExchangeAccount>& account, const QString& title,
            const std::shared_ptr<MessageListPosition>& position) -> std::shared_ptr<ui::ViewController> {
        if (!message)
            return nullptr;
        auto screen = MessageViewController::createWithMessage(message, context, account, *services);
        // An empty title is skipped, so it does not overwrite a title the screen already has.
        if (!title.isEmpty())
            screen->setTitle(title);
        screen->setListPosition(position);
        return screen;
    };
    // This screen starts with no message, context or account; whoever shows it has to supply them.
    screens.messagePane = [services]() -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<MessageViewController>(*services);
    };
    screens.triageScreen = [services](const MailListScreens& listServices,
                                      const std::shared_ptr<Folder>& folder,
                                      const QString& conversationId) -> std::shared_ptr<ui::ViewController> {
        // A null folder and a folder without a context end the same way, with no screen.
        const auto context = folder ? folder->managedObjectContext() : nullptr;
        if (!context)
            return nullptr;
        // The page maker captures by value because the controller may call it after this lambda
        // has returned.
        auto triage =
            std::make_shared<MessagePreviewFolderViewController>(listServices, context, [context, services] {
                return std::make_shared<TriageMessagePreview>(context, *services);
            });
        triage->setFolder(folder);
        triage->setConversationId(conversationId);
        return triage;
    };
}

} // namespace MessageViewListScreens
