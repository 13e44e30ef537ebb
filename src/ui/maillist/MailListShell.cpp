/*
 * Makes the mail screens on first request and keeps each one, so that every later call returns the
 * same object. The getters build on each other: the split asks for the navigation, the navigation
 * for the list, so whichever is asked for first brings up what it needs. Showing a folder,
 * selecting a message and the message chooser all go through these getters. Requests for the
 * calendar, contacts and settings go straight to the other panes, when there are any.
 */
#include "ui/maillist/MailListShell.h"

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
    // The label exists only once the view is loaded, and showing a message never changes its text.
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
        // The width follows the pane, and spare height goes to the margins above and below, so the
        // line stays 30 high when the pane is resized.
        label_->setFrame(QRectF(0, 280, 400, 30));
        root->addSubview(label_);
        setView(root);
    }
    // Only remembers the message, so that shownMessage answers with what was last asked for, null
    // included.
    void showMessage(const std::shared_ptr<MessageItem>& message) override { shown_ = message; }
    std::shared_ptr<MessageItem> shownMessage() const override { return shown_; }
    // Before loadView there is no label: the call then does nothing and is not remembered for
    // later.
    void hideTapAnyMessageView(bool hide) override {
        if (label_)
            label_->setHidden(hide);
    }

private:
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<MessageItem> shown_;
};

// Null services become an empty set, so screens_ is never null and can be dereferenced anywhere.
// The hooks inside can still be empty, so each is tested before it is called.
MailListPanes::MailListPanes(std::shared_ptr<const MailListScreens> services,
                             std::shared_ptr<MailPanes> others)
    : screens_(services ? std::move(services) : std::make_shared<const MailListScreens>())
    , others_(std::move(others)) {}

std::shared_ptr<MessageFolderViewController> MailListPanes::messageFolderViewController() {
    // The account id is read once, when the list is made; asking again later returns the same list
    // without reading the id anew. Without the hook the id is an empty string.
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
        // A missing hook and a hook that returns null end alike, in the placeholder, so pane_ is
        // set from here on.
        pane_ = screens_->messagePane ? screens_->messagePane() : nullptr;
        if (!pane_)
            pane_ = std::make_shared<MessagePanePlaceholder>();
        // The list gets the very object that the split shows inside its own navigation, so what
        // the list sends to its pane appears beside it.
        messageFolderViewController()->setMessageViewController(pane_);
        auto paneNavigation = std::make_shared<AppNavigationController>(pane_);
        split_ = AppSplitViewController::create(messageNavigationController(), paneNavigation);
    }
    return split_;
}

// Without other panes the answer is null, here and in the four getters below, so the caller must
// be ready for it.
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

void MailListPanes::showFolder(const QString& folderId) {
    if (folderId.isEmpty())
        return;
    // The two getters may run in either order: the navigation getter asks for the same list, so
    // both arguments belong together.
    messageFolderViewController()->showFolderInNavigationController(
        *messageNavigationController(), folderId, MessageFolderViewController::ViewTypeFolder);
}

void MailListPanes::selectMessage(const std::shared_ptr<MessageItem>& message) {
    if (!message)
        return;
    // Called for its effect: the list must have its message pane before a message is selected in
    // it.
    mailSplitViewController();
    const auto list = messageFolderViewController();
    const auto folder = message->parentFolder();
    // A message without a folder, or one in the folder already shown, leaves the list where it is.
    // Otherwise the list moves first, because the selection below is made in the folder it then
    // shows.
    if (folder && folder->folderId() != list->folderId())
        list->showFolderInNavigationController(*messageNavigationController(), folder->folderId(),
                                               MessageFolderViewController::ViewTypeFolder);
    list->selectMessage(message);
}

void MailListPanes::presentMessageChooser(ui::ViewController& presenter, const QString& accountId,
                                          const std::shared_ptr<FileAttachment>& attachment,
                                          MessageChoice choice) {
    // The chooser reports; its navigation is dismissed before the answer goes on.
    auto dismissThen = [](SelectMessageForReplyViewController& chooser, std::function<void()> next) {
        // The navigation around the chooser is what was presented, so that is dismissed; a chooser
        // outside any navigation dismisses itself. The answer runs as the completion of the
        // dismissal.
        ui::NavigationController* navigation = chooser.navigationController();
        ui::ViewController& carrier = navigation ? static_cast<ui::ViewController&>(*navigation) : chooser;
        carrier.dismissViewControllerAnimated(true, std::move(next));
    };
    SelectMessageForReplyViewController::Callbacks answers;
    answers.newMessage = [dismissThen, next = choice.newMessage](SelectMessageForReplyViewController& chooser,
                                                                 const auto&) { dismissThen(chooser, next); };
    answers.existingMessage = [dismissThen, next = choice.existingMessage](
                                  SelectMessageForReplyViewController& chooser,
                                  const std::shared_ptr<MessageItem>& message, const auto&) {
        // This wrapper is never empty itself, so the caller's function is tested inside it;
        // calling an empty std::function would throw.
        dismissThen(chooser, [next, message] {
            if (next)
                next(message);
        });
    };
    answers.cancelled = choice.cancelled;
    auto chooser = std::make_shared<SelectMessageForReplyViewController>(
        accountId, SelectMessageForReplyViewController::Attachments{attachment}, std::move(answers),
        *screens_);
    auto navigation = std::make_shared<AppNavigationController>(chooser);
    // The style belongs to the navigation, since that is the controller presented, and it has to
    // be set before the presentation starts.
    navigation->setModalPresentationStyle(
        SelectMessageForReplyViewController::presentationStyleForSelectMessageViewController());
    navigation->setToolbarHidden(false);
    presenter.presentViewController(navigation, true);
}
