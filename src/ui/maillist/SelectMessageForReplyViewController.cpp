/*
 * Lets the user choose an existing message or a new one for a set of waiting attachments, using
 * the folder list of the base class. The top-level list sits in a container below a prompt panel
 * and has a Cancel button. A conversation of several messages pushes another instance of this
 * class as a drill-down, with the same attachments and callbacks but no panel. Choices at either
 * level end in the callbacks, which receive the controller where the choice was made.
 */
#include "ui/maillist/SelectMessageForReplyViewController.h"

#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakAction.h"
#include "store/ManagedObjectConversation.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/maillist/SelectMessageForReplyView.h"
#include "ui/toolkit/DeviceUtils.h"

#include <cmath>

SelectMessageForReplyViewController::SelectMessageForReplyViewController(const QString& accountId,
                                                                         Attachments attachments,
                                                                         Callbacks callbacks,
                                                                         const MailListScreens& services)
    : MessageFolderViewController(accountId, services)
    , attachments_(std::move(attachments))
    , callbacks_(std::move(callbacks)) {
    // Keeps the content from extending under the bars, so the panel at y 0 is not covered by the
    // navigation bar.
    setEdgesForExtendedLayout(ui::RectEdgeNone);
}

ui::ModalPresentationStyle
SelectMessageForReplyViewController::presentationStyleForSelectMessageViewController() {
    return DeviceUtils::iPhone() ? ui::ModalPresentationStyle::FullScreen
                                 : ui::ModalPresentationStyle::PageSheet;
}

std::shared_ptr<MessageFolderStatusToolbarController>
SelectMessageForReplyViewController::makeStatusToolbarController() {
    return std::make_shared<MessageFolderStatusToolbarController>(true, false, true, screens());
}

SelectMessageForReplyView* SelectMessageForReplyViewController::selectMessageView() {
    // Built on first use and then kept. An attachment of unknown size adds 0 bytes but still
    // counts as a file: sizes of 1000, unknown and 500 give 3 files and 1500 bytes.
    if (!selectMessageView_) {
        selectMessageView_ = std::make_shared<SelectMessageForReplyView>();
        qint64 bytes = 0;
        for (const auto& attachment : attachments_)
            if (attachment)
                bytes += attachment->estimatedDataSize().value_or(0);
        selectMessageView_->configureWithAttachmentCount(qsizetype(attachments_.size()), bytes);
        // The controller owns the panel and the panel holds this action, so a strong pointer back
        // to the controller would form a cycle.
        selectMessageView_->setComposeButtonAction(
            ui::weakAction(this, &SelectMessageForReplyViewController::onComposeButtonSelected));
    }
    return selectMessageView_.get();
}

void SelectMessageForReplyViewController::loadView() {
    // Must come first, since it makes the list view that is wrapped below.
    MessageFolderViewController::loadView();
    if (isDrillDown())
        return;
    // Held here before setView() replaces it as the controller's root view.
    messageFolderView_ = sharedView();
    auto container = std::make_shared<ui::View>(messageFolderView_->frame());
    container->setAutoresizingMask(messageFolderView_->autoresizingMask());
    container->setBackgroundColor(messageFolderView_->backgroundColor());
    // viewWillLayoutSubviews() sets this frame by hand; automatic resizing along with the
    // container would compete with it. The container takes over the old mask instead.
    messageFolderView_->setAutoresizingMask(0);
    setView(container);
    container->addSubview(messageFolderView_);
    // Called for its side effect: it creates selectMessageView_, which the next line adds.
    selectMessageView();
    container->addSubview(selectMessageView_);
}

void SelectMessageForReplyViewController::viewDidLoad() {
    MessageFolderViewController::viewDidLoad();
    // A drill-down gets no button of its own here, which leaves the place to the navigation
    // controller's back button.
    navigationItem().setLeftBarButtonItem(isDrillDown()
                                              ? nullptr
                                              : BarButtonItemUtils::cancelButton(ui::weakAction(
                                                    this, &SelectMessageForReplyViewController::onCancel)));
    if (ui::NavigationController* navigation = navigationController())
        navigation->navigationBar()->setTranslucent(false);
}

void SelectMessageForReplyViewController::viewWillAppear(bool animated) {
    MessageFolderViewController::viewWillAppear(animated);
    // Cleared after the base class has run, and at each appearance, so that a button set there
    // does not stay.
    navigationItem().setRightBarButtonItem(nullptr);
    // The list's set-up gives the top-level list its folder button; the chooser keeps Cancel there.
    if (!isDrillDown())
        navigationItem().setLeftBarButtonItem(BarButtonItemUtils::cancelButton(
            ui::weakAction(this, &SelectMessageForReplyViewController::onCancel)));
}

void SelectMessageForReplyViewController::viewWillLayoutSubviews() {
    MessageFolderViewController::viewWillLayoutSubviews();
    // A drill-down has no wrapped list, so the base class's layout stands.
    if (!messageFolderView_ || !selectMessageView_)
        return;
    const QSizeF size = view()->bounds().size();
    // Measured at each layout because the prompt may wrap differently at another width or text
    // size.
    const double panel =
        std::ceil(selectMessageView_->systemLayoutSizeFittingSize(QSizeF(size.width(), 0)).height());
    selectMessageView_->setFrame(QRectF(0, 0, size.width(), panel));
    // The list gets what the panel leaves: in a view 568 high with a panel of 99, it starts at 99
    // and is 469 high. A panel taller than the view leaves a height of 0, not a negative one.
    messageFolderView_->setFrame(QRectF(0, panel, size.width(), std::max(0.0, size.height() - panel)));
}

void SelectMessageForReplyViewController::scaleDynamicType() {
    // A new text size changes the panel's height, so the split between panel and list must be
    // worked out again as well.
    view()->setNeedsLayout();
    if (selectMessageView_)
        selectMessageView_->scaleDynamicType();
    MessageFolderViewController::scaleDynamicType();
}

void SelectMessageForReplyViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
    // In a table other than the list's own, only rows in sections 0 and 1 can be chosen.
    if (&tableView != this->tableView() && indexPath.section > 1)
        return;
    const auto object = objectAtIndexPath(indexPath);
    if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object)) {
        // Two or more messages need a further choice, so they open as a list. A conversation with
        // a count of 1 goes straight to its newest message.
        if (conversation->messageCount() >= 2) {
            auto drillDown = std::make_shared<SelectMessageForReplyViewController>(accountId(), attachments_,
                                                                                   callbacks_, screens());
            // The context, folder and conversation are set before the push, because loading the
            // new controller's view already depends on isDrillDown().
            drillDown->setManagedObjectContext(managedObjectContext());
            drillDown->setFolderId(folderId());
            drillDown->setConversationId(conversation->conversationId());
            const auto newest = conversation->newestMessage();
            drillDown->setTitle(newest ? newest->threadTopic() : QString());
            if (ui::NavigationController* navigation = navigationController())
                navigation->pushViewController(drillDown, true);
            return;
        }
        didSelectExistingMessage(conversation->newestMessage());
        return;
    }
    if (const auto message = std::dynamic_pointer_cast<MessageItem>(object))
        didSelectExistingMessage(message);
}

void SelectMessageForReplyViewController::displayMessage(const MessagePtr& message, const QString&, bool) {
    // In this chooser, a request to display a message counts as choosing it, so it ends in the
    // same callback as a tap on a row. The other two arguments have no use here.
    didSelectExistingMessage(message);
}

void SelectMessageForReplyViewController::didSelectExistingMessage(const MessagePtr& message) {
    // A null message, such as a conversation without a newest one, is ignored. The screen is not
    // dismissed here; the callback gets the controller and decides what follows.
    if (message && callbacks_.existingMessage)
        callbacks_.existingMessage(*this, message, attachments_);
}

void SelectMessageForReplyViewController::onComposeButtonSelected() {
    if (callbacks_.newMessage)
        callbacks_.newMessage(*this, attachments_);
}

void SelectMessageForReplyViewController::onCancel() {
    ui::NavigationController* navigation = navigationController();
    // Dismisses the navigation controller when there is one, so that the whole presented stack
    // goes and not just this screen.
    ui::ViewController& carrier = navigation ? static_cast<ui::ViewController&>(*navigation) : *this;
    // The callback is copied into the completion, which runs after the dismissal, when this
    // controller may no longer exist.
    carrier.dismissViewControllerAnimated(true, [cancelled = callbacks_.cancelled] {
        if (cancelled)
            cancelled();
    });
}
