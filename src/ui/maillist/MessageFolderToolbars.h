// The bottom toolbars of the mail list.
//
// MessageFolderStatusToolbarController (outside edit mode, and the message chooser's): the button
// that opens the triage view at the leading edge, the folder's status line in the middle and the
// compose button at the trailing edge; parts left out for the life of the controller (on the tablet
// the preview and compose buttons always). The list asks for the set that fits its folder: all,
// without the preview (Drafts), or the compose-only set (Outbox, the same layout). Compose opens the
// compose screen for a new message; preview presents the triage view zooming in over the list.
//
// MessageFolderEditToolbarController (edit mode): Mark, Move and Delete for the ticked rows. Mark
// offers what applies to the selection; Move picks the target in the folder selector; Delete asks
// first when the delete prompt setting is on. Mark and delete run on a context of their own on the
// global queue (given only the messages' ids), with "Please Wait" over the window once the work has
// taken half a second; move runs on the list's context. Moves and deletes of mail that a queued
// reply or forward refers to are refused (the list shows why). Edit mode ends after a change was
// saved, after a refused delete and after any folder choice; a failed save leaves the list as it was
// (a bulk change never reaches the list's context; a failed move is taken back there), keeps edit
// mode and is reported to the list, which tells the user.
//
// Main thread only.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/toolkit/ToolbarControllers.h"

#include <memory>
#include <optional>
#include <vector>

class Folder;
class MessageFolderViewController;
class MultiSelectController;
struct MailListScreens;
class StatusView;
namespace ui {
class TableViewController;
}

class MessageFolderStatusToolbarController : public FolderStatusToolbarController {
public:
    // The flags as given, OR (on the tablet) the preview and compose buttons left out.
    MessageFolderStatusToolbarController(bool excludePreviewButton, bool excludeStatusLabel,
                                         bool excludeComposeButton, MailListScreens screens);
    // The tablet's set: preview and compose left out there, everything on the phone.
    explicit MessageFolderStatusToolbarController(MailListScreens screens);

    bool excludePreviewButton() const { return excludePreview_; }
    bool excludeStatusLabel() const { return excludeStatus_; }
    bool excludeComposeButton() const { return excludeCompose_; }
    store::ManagedObjectContextPtr managedObjectContext() const { return context_.lock(); }
    void setManagedObjectContext(const store::ManagedObjectContextPtr& context) { context_ = context; }
    const QString& accountId() const { return accountId_; }
    void setAccountId(const QString& accountId) { accountId_ = accountId; }
    std::shared_ptr<MessageFolderViewController> messageFolderViewController() const { return list_.lock(); }
    void setMessageFolderViewController(const std::weak_ptr<MessageFolderViewController>& list) {
        list_ = list;
    }

    // A new item list each call: P, S, C each the argument OR the controller's flag.
    ui::BarButtonItems toolbarItemsHidePreview(bool hidePreview, bool hideStatus, bool hideCompose);
    // (no, no, no), made once.
    const ui::BarButtonItems& toolbarItems() override;
    // Made again, kept and returned.
    const ui::BarButtonItems& allToolbarItems();
    const ui::BarButtonItems& noPreviewToolbarItems();
    const ui::BarButtonItems& composeOnlyPreviewToolbarItems();
    void scaleDynamicType();

    std::shared_ptr<ui::BarButtonItem> previewButton();
    std::shared_ptr<ui::BarButtonItem> newButton();
    void newMessage();
    void previewMessages();

private:
    bool excludePreview_, excludeStatus_, excludeCompose_;
    MailListScreens screens_;
    std::weak_ptr<store::ManagedObjectContext> context_;
    QString accountId_;
    std::weak_ptr<MessageFolderViewController> list_;
    std::shared_ptr<ui::BarButtonItem> previewButton_, newButton_;
    // The buttons' actions do nothing once the controller is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the edit toolbar asks of the list.
class MessageEditToolbarControllerDelegate {
public:
    virtual ~MessageEditToolbarControllerDelegate() = default;
    virtual MultiSelectController* multiSelectController() = 0;
    // The row's message or conversation now (null when there is none).
    virtual store::ManagedObjectPtr objectAtIndexPath(const fnd::IndexPath& indexPath) = 0;
    virtual store::ManagedObjectContextPtr managedObjectContext() = 0;
    virtual QString accountId() = 0;
    virtual QString folderId() = 0;
    virtual bool conversationMode() const = 0;
    virtual std::shared_ptr<ui::TableViewController> tableViewController() = 0;
    // The list's services: the store writes the toolbar hands its changes to, the folder chooser's.
    virtual const MailListScreens& mailListServices() const = 0;
    virtual void toolbarControllerDidDenyMoveOperationBasedOnOutboxWithMessageCount(quint64 count) = 0;
    virtual void toolbarControllerDidDenyDeleteOperationBasedOnOutboxWithMessageCount(quint64 count) = 0;
    // A bulk change could not be saved: the rows show what the store holds.
    virtual void toolbarControllerDidFailToSaveChanges(const fnd::Error& error) = 0;
};

class MessageFolderEditToolbarController
    : public EditToolbarController,
      public std::enable_shared_from_this<MessageFolderEditToolbarController> {
public:
    // The bulk operations.
    enum Operation : int { MarkRead = 0, MarkUnread = 1, Flag = 2, ClearFlag = 3, Delete = 4 };
    static constexpr double kProgressDelay = 0.5;

    std::shared_ptr<MessageEditToolbarControllerDelegate> delegateController() const {
        return delegateController_.lock();
    }
    void setDelegateController(const std::weak_ptr<MessageEditToolbarControllerDelegate>& delegate) {
        delegateController_ = delegate;
    }

    // Mark, space, Move, space, Delete.
    const ui::BarButtonItems& toolbarItems() override;
    std::shared_ptr<ui::BarButtonItem> markButton();
    std::shared_ptr<ui::BarButtonItem> moveButton();
    std::shared_ptr<ui::BarButtonItem> deleteButton();

    // Outbox: Delete only; Drafts: Mark and Delete; elsewhere all three.
    void enableButtonsBasedOnFolderType();
    void disableAllButtons();
    bool currentFolderIsDraftFolder();
    bool currentFolderIsOutboxFolder();

    void promptToMarkMessages();
    void promptToMoveMessages();
    void promptToDeleteMessages();
    void deleteMessages();
    void didSelectFolderFromFolderSelectorViewControllerWithFolderId(const QString& folderId);
    // The ticked rows' messages (a conversation gives all of its messages), last ticked row first.
    std::vector<store::ManagedObjectID> selectedMessageObjectIds();
    void performAsynchronousOperationOfType(int operation);

    // Whether the "Please Wait" overlay shows now.
    bool isShowingProgress() const { return progressHud_ != nullptr; }
    void showProgressIndicatorForBulkOperations();
    void hideProgressIndicatorForBulkOperations();

private:
    int folderType();
    std::vector<store::ManagedObjectPtr> selectedObjects();
    // A bulk operation's save ended (with its failure, if any).
    void completeOperation(const std::optional<fnd::Error>& failure);

    std::weak_ptr<MessageEditToolbarControllerDelegate> delegateController_;
    std::shared_ptr<ui::BarButtonItem> mark_, move_, delete_;
    ui::BarButtonItems editItems_;
    std::shared_ptr<StatusView> progressHud_;
    fnd::DispatchWorkItem pendingProgress_;
};
