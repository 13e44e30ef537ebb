// The screen areas' side of the shell's hooks: each hook a call into the area's interface or panes
// (held weakly: once the composition let them go the hook does nothing), or a screen made with the
// area's built services.
#include "app/composition/areas/CompositionParts.h"
#include "app/shell/ShellServices.h"
#include "contacts/ContactVCard.h"
#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/contacts/ContactScreenServices.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/MailListShell.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewServices.h"

namespace composition {

namespace {

// A call into the object while it lives; nothing after.
template <class T, class F> auto whileAlive(std::weak_ptr<T> weak, F call) {
    // The returned callable takes any arguments and forwards them, so one helper fits hooks with
    // different parameter lists. The pointer from `lock()` is held until `call` returns, so the
    // object survives even if the call makes its last other owner let go. The result of `call` is
    // dropped, which makes this fit for hooks that return nothing; hooks that return a screen do
    // their own locking and give null instead.
    return [weak = std::move(weak), call = std::move(call)](auto&&... arguments) {
        if (const auto object = weak.lock())
            call(*object, std::forward<decltype(arguments)>(arguments)...);
    };
}

// The user switch forgets the area's screens, then runs what was there before.
template <class T> void addToReset(ShellServices& shell, std::weak_ptr<T> area) {
    // `previous` is copied while the lambda is being built, before the assignment replaces the
    // hook, so the new hook wraps the old one rather than itself. The latest addition runs first:
    // with the menus' reset in place, then the calendar added, then the contacts, a reset runs
    // contacts, calendar, menus.
    shell.resetAppUI = [area = std::move(area), previous = shell.resetAppUI] {
        // An area that is gone is skipped, but the rest of the chain still runs.
        if (const auto shown = area.lock())
            shown->reset();
        // The hook may have been empty when this link was added, and calling an empty
        // std::function throws.
        if (previous)
            previous();
    };
}

// A prepared message handed to the shell's compose screen, made in the context `mainContext` gives
// when a message is composed.
class ShellMailComposer : public ContactMailComposer {
public:
    // The shell is held weakly, so a composer does not keep the services alive, nor form a cycle
    // if something reachable from them holds the composer.
    ShellMailComposer(std::weak_ptr<const ShellServices> shell,
                      std::function<store::ManagedObjectContextPtr()> mainContext)
        : shell_(std::move(shell))
        , mainContext_(std::move(mainContext)) {}

    // Uses the shell's contacts entry if it is set, otherwise builds the message itself. The hooks
    // are looked up at the time of the call, so the composer may be made before
    // installComposeShellServices has filled them.
    void composeMessageWithContacts(ui::ViewController&,
                                    const std::vector<store::ManagedObjectID>& contacts) override {
        const auto shell = shell_.lock();
        if (shell && shell->presentMessageWithContacts) {
            shell->presentMessageWithContacts(contacts);
            return;
        }
        // Without the compose screen's own entry: a prepared message with the cards.
        const auto context = mainContext_ ? mainContext_() : nullptr;
        // `context` is null both when no context function was given and when that function returns
        // none. The check comes before the insert, so no message is created that could not be
        // shown.
        if (!shell || !shell->presentComposeMessage || !context) {
            TVN_LOG(TVNLOG_WARNING, u"No compose screen to attach contacts to");
            return;
        }
        const auto message = MessageItem::insertInManagedObjectContext(context);
        if (!message)
            return;
        // The account is looked up through the same context the message was inserted in, so that
        // the two objects can be related.
        message->setExchangeAccount(
            TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context));
        for (const auto& id : contacts) {
            // The cast gives null for an object that is absent or is not a contact. Such an id is
            // skipped and the others go on: of three ids with one that is no contact, at most two
            // cards are attached.
            const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(id));
            if (!contact)
                continue;
            if (const auto attachment = ContactVCard::fileAttachmentInManagedObjectContext(*contact, context))
                message->addFileAttachmentsObject(attachment);
        }
        // The attachments argument stays empty because the cards already hang on the message. The
        // two empty optionals mean there is no URL to return to after sending or cancelling.
        shell->presentComposeMessage(message, {}, std::nullopt, std::nullopt);
    }

    // Works like the fallback above, but for one address and with the account chosen by
    // `accountId` instead of the one currently logged on. On success, `closed` is called after
    // presentComposeMessage has returned.
    void composeMessageToRecipient(ui::ViewController&, const QString& accountId, const QString& address,
                                   const QString& displayName, std::function<void()> closed) override {
        const auto shell = shell_.lock();
        const auto context = mainContext_ ? mainContext_() : nullptr;
        if (!shell || !shell->presentComposeMessage || !context) {
            TVN_LOG(TVNLOG_WARNING, u"No compose screen to write to %@", address);
            // `closed` may be empty, so it is tested; when set it also runs here, letting the
            // caller carry on although no screen was shown.
            if (closed)
                closed();
            return;
        }
        const auto message = MessageItem::insertInManagedObjectContext(context);
        if (!message)
            return;
        message->setExchangeAccount(TKExchangeAccount::findWithAccountId(accountId, context));
        // If no address object can be made, the message is still presented, just without a
        // recipient.
        if (const auto recipient = MessageEmailAddress::createWithContext(context, address, displayName))
            message->setToRecipients({recipient});
        shell->presentComposeMessage(message, {}, std::nullopt, std::nullopt);
        if (closed)
            closed();
    }

private:
    std::weak_ptr<const ShellServices> shell_;
    // Kept as a function rather than a context, so each message is made in the context current at
    // that time.
    std::function<store::ManagedObjectContextPtr()> mainContext_;
};

// The topmost screen of the content window, where the message chooser is presented.
ui::ViewController* topmostScreen(const MailInterface& mail) {
    // A window or root that is absent gives null, which callers must check. The result is a plain
    // pointer that owns nothing: use it at once and do not store it, since the screen may go away
    // as soon as its owners let go.
    const auto& window = mail.mainWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    return root ? root->topmostViewController() : nullptr;
}

} // namespace

// The class is local to this source file, so callers get it through the ContactMailComposer
// interface alone.
std::shared_ptr<ContactMailComposer>
shellMailComposer(std::weak_ptr<const ShellServices> shell,
                  std::function<store::ManagedObjectContextPtr()> mainContext) {
    return std::make_shared<ShellMailComposer>(std::move(shell), std::move(mainContext));
}

// Must run before the calendar and contacts installers: it assigns `resetAppUI` outright, while
// they wrap what they find there. Run afterwards, it would drop their resets from the chain.
void installHomeShellServices(const std::shared_ptr<MailInterface>& menus, ShellServices& shell) {
    const std::weak_ptr<MailInterface> weak = menus;
    // Builds a hook from a pointer to a MailPanes method. The panes are looked up on each call,
    // not here, so the hook may be installed before installMailListShellServices calls `setPanes`;
    // until panes are set it returns null.
    const auto pane = [weak](std::shared_ptr<ui::ViewController> (MailPanes::*screen)()) {
        return [weak, screen]() -> std::shared_ptr<ui::ViewController> {
            const auto interface = weak.lock();
            const auto panes = interface ? interface->panes() : nullptr;
            return panes ? ((*panes).*screen)() : nullptr;
        };
    };
    shell.messageFolderNavigationController = pane(&MailPanes::messageFolderNavigationController);
    shell.calendarNavigationController = pane(&MailPanes::calendarNavigationController);
    // The container is made for a main context, so without one the hook returns null rather than
    // asking for it.
    shell.containerViewController = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto interface = weak.lock();
        const auto main = interface ? interface->mainContext() : nullptr;
        return main ? interface->containerViewController(main) : nullptr;
    };
    shell.setMainWindow =
        whileAlive(weak, [](MailInterface& interface, const std::shared_ptr<ui::Window>& window) {
            interface.setMainWindow(window);
        });
    shell.hideSlideOutMenu = whileAlive(weak, [](MailInterface& interface) { interface.hideSlideOutMenu(); });
    shell.coverMenuTab = whileAlive(
        weak, [](MailInterface& interface, bool covered) { interface.setMenuTabCoveredBySheet(covered); });
    shell.showMenuWindow = whileAlive(weak, [](MailInterface& interface) {
        // The menu layer is the phone's: the tablet's container has its menu column.
        if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad)
            return;
        // The menu is installed before its window is looked up, since the window may only exist
        // after that. Without a main context the installation is skipped, but a window that is
        // already there is still shown.
        if (const auto main = interface.mainContext())
            interface.installPhoneMenu(main);
        if (const auto& window = interface.menuWindowIPhone())
            window->setHidden(false);
    });
    // The innermost link of the reset chain, so the menus are reset after the areas added later
    // through `addToReset`.
    shell.resetAppUI = whileAlive(weak, [](MailInterface& interface) { interface.reset(); });
}

std::shared_ptr<MailListPanes> installMailListShellServices(ShellServices& shell,
                                                            const std::shared_ptr<MailInterface>& menus,
                                                            std::shared_ptr<const MailListScreens> screens,
                                                            std::shared_ptr<MailPanes> others) {
    // The hooks below hold these panes weakly, and the caller receives them as the result. Once
    // the last owner lets go, showInbox and selectMessageInContainer do nothing.
    auto panes = std::make_shared<MailListPanes>(std::move(screens), std::move(others));
    // From here on the hooks made by `pane` in installHomeShellServices have panes to ask.
    menus->setPanes(panes);
    const std::weak_ptr<MailListPanes> weak = panes;
    const std::weak_ptr<MailInterface> interface = menus;
    // Not built with `whileAlive`, because `completion` has to be handed on even when the
    // interface or its window is gone; the dismissal is then called with a null root.
    shell.dismissTriageViewWithCompletion = [interface](std::function<void()> completion) {
        const auto shown = interface.lock();
        // The conditional mixes a shared pointer with null and so yields a temporary, whose life
        // the reference extends to the end of the lambda. The window therefore stays alive during
        // the dismissal.
        const auto& window = shown ? shown->mainWindow() : nullptr;
        MailListPresentation::dismissTriageView(window ? window->rootViewController().get() : nullptr,
                                                std::move(completion));
    };
    shell.showInbox = whileAlive(
        weak, [](MailListPanes& mail, const QString& inboxFolderId) { mail.showFolder(inboxFolderId); });
    // Filled only when still empty, so a hook set earlier is kept. The other hooks in this
    // function are overwritten.
    if (!shell.showMailInContainer)
        shell.showMailInContainer = whileAlive(interface, [](MailInterface& shown) {
            if (const auto& container = shown.containerViewController())
                container->didTapMailButton();
        });
    shell.selectMessageInContainer =
        whileAlive(weak, [](MailListPanes& mail, const std::shared_ptr<MessageItem>& message) {
            mail.selectMessage(message);
        });
    // Needs both the panes, which present the chooser, and a topmost screen to present it over.
    // `shown` stays locked until the end, so the interface outlives the use of the plain
    // `presenter` pointer.
    shell.presentSelectMessage = [weak, interface](const QString& accountId,
                                                   const std::shared_ptr<FileAttachment>& attachment,
                                                   ShellServices::MessagePickerCallbacks callbacks) {
        const auto mail = weak.lock();
        const auto shown = interface.lock();
        ui::ViewController* presenter = shown ? topmostScreen(*shown) : nullptr;
        if (!mail || !presenter) {
            TVN_LOG(TVNLOG_WARNING,
                    u"No screen to present the message chooser over; the file goes into a new message");
            // The fallback takes the new-message path instead of `cancelled`, so the attachment is
            // not dropped when the chooser cannot appear.
            if (callbacks.newMessage)
                callbacks.newMessage();
            return;
        }
        // The braced list is matched by position: new message, existing message, cancelled. Keep
        // that order if callbacks are added.
        mail->presentMessageChooser(*presenter, accountId, attachment,
                                    {std::move(callbacks.newMessage), std::move(callbacks.existingMessage),
                                     std::move(callbacks.cancelled)});
    };
    return panes;
}

void installMessageViewShellServices(ShellServices& shell,
                                     std::shared_ptr<const MessageViewServices> messageView) {
    // The hook owns a share of the services, so they live as long as it does. They are
    // dereferenced without a test, so `messageView` must not be null.
    shell.messageViewController =
        [messageView](
            const std::shared_ptr<MessageItem>& message, const store::ManagedObjectContextPtr& context,
            const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        // No message gives no screen, so callers must be ready for null.
        if (!message)
            return nullptr;
        return MessageViewController::createWithMessage(message, context, account, *messageView);
    };
}

// Run this after installHomeShellServices, so that the reset added at the end wraps the menus'
// reset.
void installCalendarShellServices(const std::shared_ptr<CalendarInterface>& calendar, ShellServices& shell) {
    const std::weak_ptr<CalendarInterface> weak = calendar;
    shell.showCalendar = whileAlive(weak, [](CalendarInterface& interface) { interface.showCalendar(); });
    shell.displayCalendarItemInContainer =
        whileAlive(weak, [](CalendarInterface& interface, const std::shared_ptr<CalendarItem>& item) {
            interface.displayCalendarItem(item);
        });
    shell.dismissEventList =
        whileAlive(weak, [](CalendarInterface& interface) { interface.dismissEventList(); });
    // Returns a screen, so it locks the interface itself and gives null once the calendar is gone,
    // which `whileAlive` cannot do.
    shell.eventDetailsViewController =
        [weak](const std::shared_ptr<CalendarItem>& item) -> std::shared_ptr<ui::ViewController> {
        const auto interface = weak.lock();
        return interface ? interface->eventDetailsScreen(item) : nullptr;
    };
    addToReset(shell, weak);
}

void installContactsShellServices(const std::shared_ptr<ContactsInterface>& contacts, ShellServices& shell) {
    // The vCard files a share sheet of an earlier run left behind.
    ContactShareSheet::sweepTemporaryFolder();
    const std::weak_ptr<ContactsInterface> weak = contacts;
    // Like the split-view hook below, it returns null once the contacts interface is gone; the
    // caller decides what to show instead.
    shell.contactsNavigationController = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto interface = weak.lock();
        return interface ? interface->contactsNavigationController() : nullptr;
    };
    shell.contactsSplitViewController = [weak]() -> std::shared_ptr<ui::ViewController> {
        const auto interface = weak.lock();
        return interface ? interface->contactsSplitViewController() : nullptr;
    };
    shell.updateContactSortSettings =
        whileAlive(weak, [](ContactsInterface& interface) { interface.updateContactSortSettings(); });
    shell.updateContactTableViewDisplay =
        whileAlive(weak, [](ContactsInterface& interface) { interface.updateContactTableViewDisplay(); });
    // A change of user forgets the previous user's contact screens too.
    addToReset(shell, weak);
}

void installComposeShellServices(ShellServices& shell,
                                 const std::shared_ptr<const ComposeServices>& compose) {
    // Without services the hooks keep their earlier values. Hooks left empty are what
    // ShellMailComposer tests for before it logs that there is no compose screen.
    if (!compose)
        return;
    // Gives null when no context function is set, so the hooks below have a single case to test.
    // They copy this lambda and `compose`, which keeps the services alive as long as the hooks.
    const auto mainContext = [compose] { return compose->mainContext ? compose->mainContext() : nullptr; };
    shell.presentNewMessage = [compose, mainContext] {
        if (const auto context = mainContext())
            NewMessageViewController::presentInNavigationController(
                NewMessageViewController::createForComposeNewMessage(context, *compose));
    };
    // Also the entry ShellMailComposer uses for its prepared messages. Without a main context
    // nothing is presented and the caller is not told.
    shell.presentComposeMessage = [compose, mainContext](
                                      const std::shared_ptr<MessageItem>& message,
                                      const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                                      const std::optional<fnd::Url>& sendReturnUrl,
                                      const std::optional<fnd::Url>& cancelReturnUrl) {
        if (const auto context = mainContext())
            NewMessageViewController::presentInNavigationController(
                NewMessageViewController::createWithComposeMessage(message, context, attachments,
                                                                   sendReturnUrl, cancelReturnUrl, *compose));
    };
    shell.presentReplyAllToMessage =
        [compose, mainContext](const std::shared_ptr<MessageItem>& message,
                               const std::vector<std::shared_ptr<FileAttachment>>& attachments,
                               const std::optional<fnd::Url>& sendReturnUrl,
                               const std::optional<fnd::Url>& cancelReturnUrl) {
            if (const auto context = mainContext())
                NewMessageViewController::presentInNavigationController(
                    NewMessageViewController::createWithReplyAllToMessage(
                        message, context, attachments, sendReturnUrl, cancelReturnUrl, *compose));
        };
    // The entry ShellMailComposer prefers for contacts. The screen is tested before presenting
    // because it may not be created from the ids.
    shell.presentMessageWithContacts = [compose, mainContext](
                                           const std::vector<store::ManagedObjectID>& contactObjectIDs) {
        if (const auto context = mainContext())
            if (auto screen = NewMessageViewController::createNewMessageViewControllerWithContactObjectIDs(
                    contactObjectIDs, context, *compose))
                NewMessageViewController::presentInNavigationController(screen);
    };
    // Takes the caller's context instead of the main one, so the reply is built where the caller
    // works with the message. It only returns the screen; presenting it is left to the caller.
    shell.replyViewController =
        [compose](const std::shared_ptr<MessageItem>& message,
                  const store::ManagedObjectContextPtr& context) -> std::shared_ptr<ui::ViewController> {
        return NewMessageViewController::createForReplyToMessage(message, context, *compose);
    };
}

void installFileSharingShellServices(ShellServices& shell) {
    // Nothing is captured: the call goes to whichever OmbrelManager instance is active when the
    // URL arrives, and its result is passed back to the caller.
    shell.invokeOmbrelDelegateForUrl = [](const fnd::Url& url) {
        return OmbrelManager::invokeActiveInstanceForUrl(url);
    };
    // Clears the same active instance that the hook above calls into, so a URL arriving afterwards
    // no longer reaches it.
    shell.endOmbrelExchange = [] { OmbrelManager::setActiveInstance(nullptr); };
}

} // namespace composition
