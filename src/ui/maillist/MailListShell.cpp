#include "ui/maillist/MailListShell.h"

#include "app/shell/ShellServices.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/home/ContainerViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/SelectMessageForReplyViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"

using namespace Qt::StringLiterals;

// The tablet pane while no message screen is there: "No Message Selected" in the middle.
class MessagePanePlaceholder : public ui::ViewController, public MailListMessageScreen {
public:
    void loadView() override {
        auto root = std::make_shared<ui::View>();
        root->setBackgroundColor(ColorUtils::AppBackgroundColor());
        label_ = std::make_shared<ui::Label>();
        label_->setFont(FontUtils::helveticaNeueBody());
        label_->setTextColor(ColorUtils::messagePreviewColor());
        label_->setText(fnd::localized(u"No Message Selected"_s));
        label_->setTextAlignment(ui::TextAlignment::Center);
        label_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin |
                                    ui::AutoresizingFlexibleBottomMargin);
        label_->setFrame(QRectF(0, 280, 400, 30));
        root->addSubview(label_);
        setView(root);
    }
    void showMessage(const std::shared_ptr<MessageItem>& message) override { shown_ = message; }
    std::shared_ptr<MessageItem> shownMessage() const override { return shown_; }
    void hideTapAnyMessageView(bool hide) override {
        if (label_)
            label_->setHidden(hide);
    }

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<MessageItem> shown_;
};

MailListPanes::MailListPanes(std::shared_ptr<const MailListScreens> services,
                             std::shared_ptr<MailPanes> others)
    : screens_(services ? std::move(services) : std::make_shared<const MailListScreens>())
    , others_(std::move(others)) {}

std::shared_ptr<MessageFolderViewController> MailListPanes::messageFolderViewController() {
    if (!list_)
        list_ = std::make_shared<MessageFolderViewController>(
            screens_->loggedOnAccountId ? screens_->loggedOnAccountId() : QString(), *screens_);
    return list_;
}

std::shared_ptr<ui::NavigationController> MailListPanes::messageNavigationController() {
    if (!navigation_) {
        navigation_ = std::make_shared<AppNavigationController>(messageFolderViewController());
        navigation_->setToolbarHidden(false);
    }
    return navigation_;
}

std::shared_ptr<ui::ViewController> MailListPanes::messageFolderNavigationController() {
    return messageNavigationController();
}

std::shared_ptr<ui::ViewController> MailListPanes::mailSplitViewController() {
    if (!split_) {
        pane_ = screens_->messagePane ? screens_->messagePane() : nullptr;
        if (!pane_)
            pane_ = std::make_shared<MessagePanePlaceholder>();
        messageFolderViewController()->setMessageViewController(pane_);
        auto paneNavigation = std::make_shared<AppNavigationController>(pane_);
        split_ = AppSplitViewController::create(messageNavigationController(), paneNavigation);
    }
    return split_;
}

std::shared_ptr<ui::ViewController> MailListPanes::calendarNavigationController() {
    return others_ ? others_->calendarNavigationController() : nullptr;
}
std::shared_ptr<ui::ViewController> MailListPanes::contactsSplitViewController() {
    return others_ ? others_->contactsSplitViewController() : nullptr;
}
std::shared_ptr<ui::ViewController> MailListPanes::settingsNavigationController() {
    return others_ ? others_->settingsNavigationController() : nullptr;
}
std::shared_ptr<ui::ViewController> MailListPanes::contactsNavigationController() {
    return others_ ? others_->contactsNavigationController() : nullptr;
}
std::shared_ptr<ui::ViewController> MailListPanes::settingsViewController() {
    return others_ ? others_->settingsViewController() : nullptr;
}
void MailListPanes::updateSettings() {
    if (others_)
        others_->updateSettings();
}
void MailListPanes::triggerCalendarSyncFromServer() {
    if (others_)
        others_->triggerCalendarSyncFromServer();
}

namespace {

// The topmost screen of the content window, where the chooser is presented.
ui::ViewController* topmostScreen(const MailInterface& mail) {
    const auto& window = mail.mainWindow();
    const auto root = window ? window->rootViewController() : nullptr;
    return root ? root->topmostViewController() : nullptr;
}

} // namespace

std::shared_ptr<MailListPanes> installMailListScreens(ShellServices& services, MailInterface& mail,
                                                      std::shared_ptr<const MailListScreens> screens,
                                                      std::shared_ptr<MailPanes> others) {
    auto panes = std::make_shared<MailListPanes>(std::move(screens), std::move(others));
    mail.setPanes(panes);
    std::weak_ptr<MailListPanes> weak = panes;
    // The mail interface is the process's own, alive as long as the shell's services.
    MailInterface* interface = &mail;
    services.dismissTriageViewWithCompletion = [interface](std::function<void()> completion) {
        const auto& window = interface->mainWindow();
        MailListPresentation::dismissTriageView(window ? window->rootViewController().get() : nullptr,
                                                std::move(completion));
    };
    services.showInbox = [weak](const QString& inboxFolderId) {
        const auto shell = weak.lock();
        if (!shell || inboxFolderId.isEmpty())
            return;
        shell->messageFolderViewController()->showFolderInNavigationController(
            *shell->messageNavigationController(), inboxFolderId,
            MessageFolderViewController::ViewTypeFolder);
    };
    if (!services.showMailInContainer)
        services.showMailInContainer = [interface] {
            if (const auto& container = interface->containerViewController())
                container->didTapMailButton();
        };
    services.selectMessageInContainer = [weak](const std::shared_ptr<MessageItem>& message) {
        const auto shell = weak.lock();
        if (!shell || !message)
            return;
        shell->mailSplitViewController();
        const auto list = shell->messageFolderViewController();
        const auto folder = message->parentFolder();
        if (folder && folder->folderId() != list->folderId())
            list->showFolderInNavigationController(*shell->messageNavigationController(), folder->folderId(),
                                                   MessageFolderViewController::ViewTypeFolder);
        list->selectMessage(message);
    };
    services.presentSelectMessage = [weak, interface](const QString& accountId,
                                                      const std::shared_ptr<FileAttachment>& attachment,
                                                      ShellServices::MessagePickerCallbacks callbacks) {
        const auto shell = weak.lock();
        ui::ViewController* presenter = topmostScreen(*interface);
        if (!shell || !presenter) {
            TVN_LOG(TVNLOG_WARNING,
                    u"No screen to present the message chooser over; the file goes into a new message");
            if (callbacks.newMessage)
                callbacks.newMessage();
            return;
        }
        // The chooser reports; its navigation is dismissed before the answer goes on.
        auto dismissThen = [](SelectMessageForReplyViewController& chooser, std::function<void()> next) {
            ui::NavigationController* navigation = chooser.navigationController();
            ui::ViewController& carrier =
                navigation ? static_cast<ui::ViewController&>(*navigation) : chooser;
            carrier.dismissViewControllerAnimated(true, std::move(next));
        };
        SelectMessageForReplyViewController::Callbacks answers;
        answers.newMessage = [dismissThen,
                              next = callbacks.newMessage](SelectMessageForReplyViewController& chooser,
                                                           const auto&) { dismissThen(chooser, next); };
        answers.existingMessage = [dismissThen, next = callbacks.existingMessage](
                                      SelectMessageForReplyViewController& chooser,
                                      const std::shared_ptr<MessageItem>& message, const auto&) {
            dismissThen(chooser, [next, message] {
                if (next)
                    next(message);
            });
        };
        answers.cancelled = callbacks.cancelled;
        auto chooser = std::make_shared<SelectMessageForReplyViewController>(
            accountId, SelectMessageForReplyViewController::Attachments{attachment}, std::move(answers),
            shell->screens());
        auto navigation = std::make_shared<AppNavigationController>(chooser);
        navigation->setModalPresentationStyle(
            SelectMessageForReplyViewController::presentationStyleForSelectMessageViewController());
        navigation->setToolbarHidden(false);
        presenter->presentViewController(navigation, true);
    };
    return panes;
}
