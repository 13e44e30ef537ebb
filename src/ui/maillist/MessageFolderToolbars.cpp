/*
 * Supplies the toolbar items for a message folder: preview, status and compose in one controller,
 * and mark, move and delete for selected rows in the other. Buttons are created on first use and
 * kept. The edit controller reads the selection through its delegate controller, prompts where a
 * choice or confirmation is needed, then passes the objects or their ids to the change service.
 * Mark, flag and delete finish in a completion callback that ends editing on success, while a move
 * returns its result directly. Button, sheet and service callbacks check a weak reference first,
 * since they can run after their controller is gone.
 */
#include "ui/maillist/MessageFolderToolbars.h"

#include "activesync/services/ClientChangePushService.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/MailListPresentation.h"
#include "ui/maillist/MailListRules.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/MultiSelect.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- MessageFolderStatusToolbarController

MessageFolderStatusToolbarController::MessageFolderStatusToolbarController(bool excludePreviewButton,
                                                                           bool excludeStatusLabel,
                                                                           bool excludeComposeButton,
                                                                           MailListScreens screens)
    : excludePreview_(excludePreviewButton || DeviceUtils::iPad())
    , excludeStatus_(excludeStatusLabel)
    , excludeCompose_(excludeComposeButton || DeviceUtils::iPad())
    , screens_(std::move(screens)) {}

// Excludes nothing by itself, yet on an iPad the preview and compose buttons are still left out,
// because the constructor it delegates to adds the device check.
MessageFolderStatusToolbarController::MessageFolderStatusToolbarController(MailListScreens screens)
    : MessageFolderStatusToolbarController(false, false, false, std::move(screens)) {}

std::shared_ptr<ui::BarButtonItem> MessageFolderStatusToolbarController::previewButton() {
    if (!previewButton_) {
        previewButton_ = BarButtonItemUtils::messagePreviewButton(
            [this, alive = std::weak_ptr<bool>(alive_)](ui::BarButtonItem&) {
                // The handler holds a raw this, and the shared button may outlive the controller,
                // so the token has to be tested before any member is touched.
                if (!alive.expired())
                    previewMessages();
            });
        previewButton_->setAccessibilityIdentifier(u"triageViewOpenButtonIdentifier"_s);
        // The identifier goes on the custom view as well when there is one, so that the button is
        // found by the same name whichever of the two is looked up.
        if (auto view = previewButton_->customView())
            view->setAccessibilityIdentifier(u"triageViewOpenButtonIdentifier"_s);
    }
    return previewButton_;
}

std::shared_ptr<ui::BarButtonItem> MessageFolderStatusToolbarController::newButton() {
    if (!newButton_) {
        newButton_ = BarButtonItemUtils::composeButton(
            [this, alive = std::weak_ptr<bool>(alive_)](ui::BarButtonItem&) {
                if (!alive.expired())
                    newMessage();
            });
        newButton_->setAccessibilityIdentifier(u"composeMailButtonIdentifier"_s);
        if (auto view = newButton_->customView())
            view->setAccessibilityIdentifier(u"composeMailButtonIdentifier"_s);
    }
    return newButton_;
}

// Assembles the items from leading to trailing edge. With nothing hidden or excluded the result is
// preview, spacer, status, spacer, compose; with only the preview hidden it is a fixed gap,
// spacer, status, spacer, compose.
ui::BarButtonItems MessageFolderStatusToolbarController::toolbarItemsHidePreview(bool hidePreview,
                                                                                 bool hideStatus,
                                                                                 bool hideCompose) {
    // The arguments can hide more than the constructor excluded but never bring an excluded item
    // back: passing false leaves the exclusion in force.
    const bool p = hidePreview || excludePreview_;
    const bool s = hideStatus || excludeStatus_;
    const bool c = hideCompose || excludeCompose_;
    ui::BarButtonItems items;
    if (!p) {
        auto preview = previewButton();
        BarButtonItemUtils::alignLeading(*preview);
        items.push_back(preview);
        // With neither status nor compose to follow, this spacer takes up the rest of the bar and
        // keeps the preview button at the leading edge.
        if (s && c)
            items.push_back(BarButtonItemUtils::spacer());
    }
    // A gap as wide as the compose button stands in for the missing preview, so that the status
    // between the two spacers stays centred. A compose button without a custom view gives a gap of
    // 0.
    if (p && !c) {
        const auto compose = newButton()->customView();
        items.push_back(BarButtonItemUtils::fixedWidth(compose ? compose->frame().width() : 0));
    }
    if (!s) {
        items.push_back(BarButtonItemUtils::spacer());
        items.push_back(statusLabel());
        items.push_back(BarButtonItemUtils::spacer());
    }
    if (!c) {
        // The status brings its own spacers. When both preview and status are absent, this one is
        // needed to push compose to the trailing edge.
        if (p && s)
            items.push_back(BarButtonItemUtils::spacer());
        auto compose = newButton();
        BarButtonItemUtils::alignTrailing(*compose);
        items.push_back(compose);
    }
    return items;
}

// Returns the list built last, whichever variant that was, and builds the full one only when the
// list is empty. After noPreviewToolbarItems, for example, this keeps returning the items without
// preview.
const ui::BarButtonItems& MessageFolderStatusToolbarController::toolbarItems() {
    if (items_.empty())
        items_ = toolbarItemsHidePreview(false, false, false);
    return items_;
}

// Rebuilds the shared list even if one exists, which brings the preview back after a variant
// without it. The returned reference is to that same member, so a later call for another variant
// changes what an earlier caller sees through it; copy the list to keep it.
const ui::BarButtonItems& MessageFolderStatusToolbarController::allToolbarItems() {
    items_ = toolbarItemsHidePreview(false, false, false);
    return items_;
}

const ui::BarButtonItems& MessageFolderStatusToolbarController::noPreviewToolbarItems() {
    items_ = toolbarItemsHidePreview(true, false, false);
    return items_;
}

const ui::BarButtonItems& MessageFolderStatusToolbarController::composeOnlyPreviewToolbarItems() {
    items_ = toolbarItemsHidePreview(true, false, false);
    return items_;
}

// Rescales the status label alone; the buttons are not touched. The label has to be dug out of its
// bar item, and nothing happens if none is found there.
void MessageFolderStatusToolbarController::scaleDynamicType() {
    if (ui::Label* label = uiLabelFromNavLabel(*statusLabel()))
        label->setFont(FontDynamicType::scaledPointSizeForTypeCategory(label->font(),
                                                                       QString::fromUtf16(DynamicTypeBody)));
}

void MessageFolderStatusToolbarController::newMessage() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    MailListPresentation::presentCompose(*navigation, screens_, nullptr, ComposeType::NewMessage, false,
                                         managedObjectContext());
}

// The folder and conversation are read from the list at the moment of the tap, so the button needs
// no update when the list changes. The list is held weakly, and once it is gone a tap does
// nothing.
void MessageFolderStatusToolbarController::previewMessages() {
    ui::NavigationController* navigation = navigationController();
    const auto list = list_.lock();
    if (!navigation || !list)
        return;
    MailListPresentation::presentTriage(*navigation, screens_, list->folder(), list->conversationId());
}

// ---------------------------------------------------------------- MessageFolderEditToolbarController

const ui::BarButtonItems& MessageFolderEditToolbarController::toolbarItems() {
    // Built once and reused. Enabling and disabling act on these same button objects, so the
    // cached list never needs rebuilding for a state change.
    if (editItems_.empty())
        editItems_ = {markButton(), BarButtonItemUtils::spacer(), moveButton(), BarButtonItemUtils::spacer(),
                      deleteButton()};
    return editItems_;
}

// The handler captures a weak reference because the controller owns the button and the button owns
// the handler; a strong one would form a cycle and keep all of them alive.
std::shared_ptr<ui::BarButtonItem> MessageFolderEditToolbarController::markButton() {
    if (!mark_)
        mark_ = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Mark"_s),
                                                           [weak = weak_from_this()](ui::BarButtonItem&) {
                                                               if (auto self = weak.lock())
                                                                   self->promptToMarkMessages();
                                                           });
    return mark_;
}

std::shared_ptr<ui::BarButtonItem> MessageFolderEditToolbarController::moveButton() {
    if (!move_)
        move_ = BarButtonItemUtils::defaultButtonWithTitle(fnd::localized(u"Move"_s),
                                                           [weak = weak_from_this()](ui::BarButtonItem&) {
                                                               if (auto self = weak.lock())
                                                                   self->promptToMoveMessages();
                                                           });
    return move_;
}

std::shared_ptr<ui::BarButtonItem> MessageFolderEditToolbarController::deleteButton() {
    if (!delete_)
        delete_ = BarButtonItemUtils::deleteButton([weak = weak_from_this()](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->promptToDeleteMessages();
        });
    return delete_;
}

// Looks the folder up again on each call, so the answer follows the delegate's current folder. A
// missing delegate and a missing folder both give 0.
int MessageFolderEditToolbarController::folderType() {
    const auto delegate = delegateController();
    if (!delegate)
        return 0;
    const auto folder = Folder::findOrCreateWithFolderId(delegate->folderId(), delegate->accountId(),
                                                         delegate->managedObjectContext());
    return folder ? folder->folderTypeValue() : 0;
}

bool MessageFolderEditToolbarController::currentFolderIsDraftFolder() {
    return folderType() == FolderTypeDrafts;
}
bool MessageFolderEditToolbarController::currentFolderIsOutboxFolder() {
    return folderType() == FolderTypeOutbox;
}

// In the outbox only delete is enabled, in drafts mark and delete, in other folders all three.
// Buttons that do not exist yet are created here, so this may run before toolbarItems.
void MessageFolderEditToolbarController::enableButtonsBasedOnFolderType() {
    const int type = folderType();
    markButton()->setEnabled(type != FolderTypeOutbox);
    moveButton()->setEnabled(type != FolderTypeOutbox && type != FolderTypeDrafts);
    deleteButton()->setEnabled(true);
}

// The buttons stay disabled until enableButtonsBasedOnFolderType is called; nothing else in this
// controller enables them again.
void MessageFolderEditToolbarController::disableAllButtons() {
    markButton()->setEnabled(false);
    moveButton()->setEnabled(false);
    deleteButton()->setEnabled(false);
}

// Resolves the selected index paths to objects at the time of the call. Paths that yield no object
// are dropped, so the result can be shorter than selectedCount: three selected rows of which one
// no longer resolves give two objects.
std::vector<store::ManagedObjectPtr> MessageFolderEditToolbarController::selectedObjects() {
    std::vector<store::ManagedObjectPtr> objects;
    const auto delegate = delegateController();
    MultiSelectController* select = delegate ? delegate->multiSelectController() : nullptr;
    if (!select)
        return objects;
    for (const auto& path : select->selectedIndexPaths())
        if (auto object = delegate->objectAtIndexPath(path))
            objects.push_back(object);
    return objects;
}

// Reduces the selection to three counts and lets the rules pick the entries to offer. Three rows,
// one of them unread and two flagged, give rows 3, read 2 and flagged 2.
void MessageFolderEditToolbarController::promptToMarkMessages() {
    qsizetype rows = 0, read = 0, flagged = 0;
    for (const auto& object : selectedObjects()) {
        // Objects of another kind are left out of all three counts, so read and flagged cannot
        // exceed rows.
        const auto* data = dynamic_cast<const MessageOrConversationData*>(object.get());
        if (!data)
            continue;
        ++rows;
        read += data->unread() ? 0 : 1;
        flagged += data->flagged() ? 1 : 0;
    }
    const auto entries = MailListRules::markSheet(rows, read, flagged);
    ui::NavigationController* navigation = navigationController();
    if (entries.empty() || !navigation)
        return;
    auto sheet = CustomActionSheet::alertControllerWithTitle(QString(), QString());
    if (ui::ViewController* top = navigation->topViewController())
        sheet->viewController = top->weak_from_this();
    for (const auto& entry : entries) {
        // The last arm catches every action not named above it, so a further action returned by
        // markSheet needs its own arm here or it would clear flags.
        const int operation = entry.action == MailListRules::RowAction::MarkAsRead     ? MarkRead
                              : entry.action == MailListRules::RowAction::MarkAsUnread ? MarkUnread
                              : entry.action == MailListRules::RowAction::Flag         ? Flag
                                                                                       : ClearFlag;
        // Only the operation is captured. The selection is read again when the entry is tapped, so
        // the operation applies to what is selected then, not to what was counted for the sheet.
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            entry.title, CustomActionSheetAction::StyleDefault,
            [weak = weak_from_this(), operation](CustomActionSheetAction&) {
                if (auto self = weak.lock())
                    self->performAsynchronousOperationOfType(operation);
            }));
    }
    // Off the phone the sheet is anchored to the mark button instead of being shown in the
    // navigation controller's view.
    if (DeviceUtils::iPhone())
        sheet->showInView(*navigation->view());
    else
        sheet->showFromBarButtonItem(*markButton(), true);
}

void MessageFolderEditToolbarController::promptToMoveMessages() {
    const auto delegate = delegateController();
    MultiSelectController* select = delegate ? delegate->multiSelectController() : nullptr;
    ui::NavigationController* navigation = navigationController();
    if (!select || select->selectedCount() == 0 || !navigation)
        return;
    FolderSelectorViewController::presentMoveTargetChooser(
        *navigation, delegate->mailListServices(), delegate->accountId(),
        MailListRules::bulkMoveTitle(delegate->conversationMode(), select->selectedCount()),
        delegate->folderId(), [weak = weak_from_this()](const std::optional<QString>& folderId) {
            // No folder id means that no target was chosen; selection and edit mode are then left
            // as they were.
            const auto self = weak.lock();
            if (!folderId || !self)
                return;
            // The move must come before the end of editing, because it reads the selection itself
            // and leaving edit mode may clear that.
            self->didSelectFolderFromFolderSelectorViewControllerWithFolderId(*folderId);
            self->endEditToolBar();
        });
}

void MessageFolderEditToolbarController::didSelectFolderFromFolderSelectorViewControllerWithFolderId(
    const QString& folderId) {
    const auto delegate = delegateController();
    if (!delegate)
        return;
    const auto context = delegate->managedObjectContext();
    const auto target = Folder::findOrCreateWithFolderId(folderId, delegate->accountId(), context);
    if (!target)
        return;
    // Taken once, so the outbox check and the move below work on the same objects.
    const auto objects = selectedObjects();
    // With the feature on, a single selected item that an outbox entry still refers to refuses the
    // whole move before anything is changed. The other items are not moved on their own.
    if (FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets()) {
        QStringList itemIds;
        for (const auto& object : objects)
            if (const auto* action = dynamic_cast<const MessageOrConversationAction*>(object.get()))
                itemIds += action->itemIds();
        if (OutboxItem::anySmartOperationTargetsWithItemIdsIn(
                itemIds, TKExchangeAccount::findWithAccountId(delegate->accountId(), context), context)) {
            // The number reported counts the collected item ids, not the selected rows, and the
            // two can differ when conversations are selected.
            delegate->toolbarControllerDidDenyMoveOperationBasedOnOutboxWithMessageCount(
                quint64(itemIds.size()));
            return;
        }
    }
    const auto& changes = delegate->mailListServices().changes;
    if (!changes)
        return;
    // The outcome is known when the call returns, so unlike the bulk operations this needs no
    // progress view or completion callback.
    if (const auto moved = changes->moveItemsToFolder(objects, target, context); !moved)
        delegate->toolbarControllerDidFailToSaveChanges(moved.error());
}

void MessageFolderEditToolbarController::promptToDeleteMessages() {
    const auto delegate = delegateController();
    MultiSelectController* select = delegate ? delegate->multiSelectController() : nullptr;
    ui::NavigationController* navigation = navigationController();
    if (!select || select->selectedCount() == 0 || !navigation)
        return;
    // With the prompt switched off in the settings, the tap on the button deletes at once.
    if (!Settings::getPromptForDelete()) {
        deleteMessages();
        return;
    }
    // Becomes true as soon as one selected conversation holds two or more messages, which the
    // title takes into account. Conversations of 1 and 4 messages give true; two conversations of
    // 1 message each give false.
    bool anyConversationOfSeveral = false;
    for (const auto& object : selectedObjects())
        if (const auto* data = dynamic_cast<const ManagedObjectConversation*>(object.get()))
            anyConversationOfSeveral = anyConversationOfSeveral || data->messageCount() >= 2;
    const QString title = MailListRules::bulkDeleteTitle(delegate->conversationMode(),
                                                         select->selectedCount(), anyConversationOfSeveral);
    // An anchor is passed only where sheets appear in popovers. The raw pointer stays valid after
    // the temporary shared pointer is gone, because the controller keeps the button in its own
    // member.
    ui::BarButtonItem* anchor =
        NavigationControllerActionSheets::actionSheetsInPopover(*navigation) ? deleteButton().get() : nullptr;
    CustomActionSheet::showDeleteActionSheetFromButton(QString(), anchor, *navigation->view(), title,
                                                       [weak = weak_from_this()] {
                                                           if (auto self = weak.lock())
                                                               self->deleteMessages();
                                                       });
}

void MessageFolderEditToolbarController::deleteMessages() {
    performAsynchronousOperationOfType(Delete);
}

// Flattens the selection to messages: one conversation of three messages plus one single message
// gives four ids. Null messages in a conversation and objects of other types are skipped.
std::vector<store::ManagedObjectID> MessageFolderEditToolbarController::selectedMessageObjectIds() {
    std::vector<store::ManagedObjectID> ids;
    for (const auto& object : selectedObjects()) {
        if (const auto conversation = std::dynamic_pointer_cast<ManagedObjectConversation>(object)) {
            for (const auto& message : conversation->messages())
                if (message)
                    ids.push_back(message->objectID());
        } else if (std::dynamic_pointer_cast<MessageItem>(object)) {
            ids.push_back(object->objectID());
        }
    }
    return ids;
}

// Common path for marking, flagging and deleting. It collects the ids, refuses a delete that
// conflicts with the outbox, then starts the change; completeOperation does the rest.
void MessageFolderEditToolbarController::performAsynchronousOperationOfType(int operation) {
    const auto delegate = delegateController();
    if (!delegate)
        return;
    const auto ids = selectedMessageObjectIds();
    const auto context = delegate->managedObjectContext();
    // Deletes alone are checked against the outbox; marking and flagging leave the messages in
    // place and go straight on.
    if (operation == Delete && FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets()) {
        QStringList itemIds;
        for (const auto& id : ids)
            if (const auto message =
                    std::dynamic_pointer_cast<MessageItem>(context->existingObjectWithID(id)))
                if (!message->itemId().isEmpty())
                    itemIds << message->itemId();
        // Messages without an item id were left out above. If none has one, there is nothing to
        // look for and the outbox query is skipped.
        if (!itemIds.isEmpty() &&
            OutboxItem::anySmartOperationTargetsWithItemIdsIn(
                itemIds, TKExchangeAccount::findWithAccountId(delegate->accountId(), context), context)) {
            // A refused delete also ends editing. The number reported is that of all selected
            // messages, including those without an item id.
            endEditToolBar();
            delegate->toolbarControllerDidDenyDeleteOperationBasedOnOutboxWithMessageCount(
                quint64(ids.size()));
            return;
        }
    }
    const auto& changes = delegate->mailListServices().changes;
    // The range check protects the table lookup below. Both checks have to precede the timer,
    // since after an early return no completion would come to cancel it.
    if (!changes || operation < MarkRead || operation > Delete)
        return;
    // The progress view is delayed so that a quick operation ends without flashing it. The timer
    // is stored before the change starts, so completeOperation can cancel it however early the
    // completion arrives.
    pendingProgress_ = fnd::DispatchQueue::main()->asyncAfter(kProgressDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->showProgressIndicatorForBulkOperations();
    });
    // Indexed directly by the operation number, so the entries must keep the numeric order of the
    // operation constants, with MarkRead at 0 and Delete at 4. A new operation needs an entry here
    // and a matching range check above.
    static constexpr MailListChanges::BulkOperation kBulk[] = {
        MailListChanges::BulkOperation::MarkRead, MailListChanges::BulkOperation::MarkUnread,
        MailListChanges::BulkOperation::Flag, MailListChanges::BulkOperation::ClearFlag,
        MailListChanges::BulkOperation::Delete};
    changes->applyToMessages(ids, kBulk[operation],
                             [weak = weak_from_this()](const std::optional<fnd::Error>& failure) {
                                 if (auto self = weak.lock())
                                     self->completeOperation(failure);
                             });
}

// Cancelling comes before hiding, which covers both cases: a progress view still pending never
// appears, and one already shown is removed. On failure the edit mode is kept, so the user can try
// again with the same selection, and the delegate gets the error.
void MessageFolderEditToolbarController::completeOperation(const std::optional<fnd::Error>& failure) {
    pendingProgress_.cancel();
    hideProgressIndicatorForBulkOperations();
    if (!failure) {
        endEditToolBar();
        return;
    }
    if (const auto delegate = delegateController())
        delegate->toolbarControllerDidFailToSaveChanges(*failure);
}

void MessageFolderEditToolbarController::showProgressIndicatorForBulkOperations() {
    const auto delegate = delegateController();
    const auto table = delegate ? delegate->tableViewController() : nullptr;
    // Testing isViewLoaded first avoids loading the table's view just to ask for its window.
    // Without a window there is nothing to cover and the operation runs on with no progress view.
    ui::Window* window = table && table->isViewLoaded() ? table->view()->window() : nullptr;
    if (!window || progressHud_)
        return;
    // Added to the window rather than the table so that it covers the whole screen area of the
    // app, bars included. The flexible width and height keep it covering when the window changes
    // size.
    progressHud_ = std::make_shared<StatusView>(window->bounds());
    progressHud_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    progressHud_->setAccessibilityIdentifier(u"bulkOperationProgress"_s);
    window->addSubview(progressHud_);
    progressHud_->showBusyWithProgressText(fnd::localized(u"Please Wait"_s));
}

// Runs after each bulk operation, including those that ended before the progress view appeared,
// hence the null check. The reset matters too: while the pointer is set,
// showProgressIndicatorForBulkOperations returns without showing anything.
void MessageFolderEditToolbarController::hideProgressIndicatorForBulkOperations() {
    if (!progressHud_)
        return;
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}
