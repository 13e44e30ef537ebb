// The triage view ("Fast Sort"): the unread messages of one folder (or of one conversation in it),
// one at a time, as a horizontal pager of message previews (MessageCollectionViewLayout). The user
// pages sideways, drags the centred message up or down past a threshold to apply the operation
// stored for that direction (delete, move to a folder, mark read; MessagePreviewSwipeOperation and
// the gesture settings screen), taps it to open it full screen and double-taps it to toggle its
// flag. Operations go through MailListChanges on the main context; since only unread messages are
// listed, a message the operation marks, moves or deletes leaves the pager (thrown off the way it
// was dragged), and when the last one leaves the screen shows "Phew! No new mail".
//
// Rows come from a MessageFetchController (unread only) over the collection view; its changes arrive
// in one batch per change set. While an operation's save delivers the dragged row's removal inside
// its own batch, the screen only records it and lowers its count by one, then deletes the row with
// its throw-off once the save is done, so the pager's count stays that of the items it holds.
//
// Refusals: a queued reply or forward that refers to the message blocks Delete and Move (the outbox
// alert); a move to the folder shown says "Mail is already in <folder>"; a move whose stored folder
// is gone from the account is refused with an alert that asks to choose the folder again in the
// settings; a save that fails is taken back and told. In each case the page springs back.
//
// The view closes through its list button (zooming out, as it came) and shows the gesture settings
// through its settings button; a message opened full screen is a second preview screen pushed with
// a minimise item that brings the pager back. Main thread only.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/triage/TriagePreviewScreen.h"

#include <QtCore/QTimer>
#include <functional>
#include <memory>
#include <optional>

class Folder;
class MessageCollectionViewLayout;
class MessageFetchController;
class MessageItem;
class MessagePreviewCell;
namespace ui {
class Button;
class ImageView;
class Label;
} // namespace ui

class MessagePreviewFolderViewController : public ui::ViewController,
                                           public ui::CollectionViewDataSource,
                                           public ui::CollectionViewDelegate,
                                           public ui::GestureRecognizerDelegate,
                                           public FetchResultCellDelegate,
                                           public FetchResultsCellInsertDeleteDelegate {
public:
    using OperationBlock = std::function<void(const ui::IndexPath&)>;
    static constexpr auto kCollectionViewIdentifier = u"triageCollectionViewIdentifier";
    static constexpr auto kSettingsButtonIdentifier = u"kTriageViewSettingsButtonIdentifier";
    static constexpr auto kListButtonIdentifier = u"kTriageViewListButtonIdentifier";
    static constexpr auto kFetchCacheName = u"messagePreviewFetchControllerCache";

    // The triage view over the context (the folder's); it saves, and opens the folder chooser and its
    // settings, through the mail list's services.
    MessagePreviewFolderViewController(const MailListScreens& services,
                                       store::ManagedObjectContextPtr context,
                                       TriagePreviewScreenMaker makePreview);
    ~MessagePreviewFolderViewController() override;

    const std::shared_ptr<Folder>& folder() const { return folder_; }
    void setFolder(const std::shared_ptr<Folder>& folder);
    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& conversationId);
    // Fetches again and reloads the pager.
    void refresh();

    // ---- Position
    // The displayed count: the list's, less the changes it has reported but not applied, less this
    // screen's own correction while an operation runs.
    qsizetype displayedCount();
    qsizetype currentRow();
    std::optional<ui::IndexPath> currentIndexPath();
    MessagePreviewCell* currentMessagePreviewCell();
    // The offset that centres the row (held within the content), in both layout directions.
    double xContentOffsetForRow(qsizetype row);
    static double gestureActivationThreshold();
    std::shared_ptr<MessageItem> messageItemForDisplayIndexPath(const ui::IndexPath& indexPath);

    // ---- Views (after the view loaded)
    ui::CollectionView* collectionView() const { return collectionView_.get(); }
    MessageCollectionViewLayout& collectionViewFlowLayout() const { return *layout_; }
    ui::Label* upOperationLabel() const { return upLabel_.get(); }
    ui::Label* downOperationLabel() const { return downLabel_.get(); }
    ui::ImageView* upArrow() const { return upArrow_.get(); }
    ui::ImageView* downArrow() const { return downArrow_.get(); }
    ui::View* noMoreEmailView() const { return noMoreEmailView_.get(); }
    ui::Label* noMoreEmailLabel() const { return noMoreEmailLabel_.get(); }
    ui::Button* listButton() const { return listButton_.get(); }
    ui::Button* settingsButton() const { return settingsButton_.get(); }
    // The preview opened full screen (null when none is open).
    TriagePreviewScreen* fullScreenPreview() const { return fullScreen_.get(); }

    // ---- Screen
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void scaleDynamicType() override;

    // ---- Pager data
    qsizetype numberOfItemsInSection(ui::CollectionView& view, qsizetype section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const QPointF& velocity,
                                   QPointF& targetContentOffset) override;

    // ---- Gestures
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const QPointF& windowPoint,
                                             ui::View* touchedView) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                        ui::GestureRecognizer& other) override;

    // ---- List changes
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;
    unsigned implementedCallbacks() const override;
    void insertCell(const fnd::IndexPath& indexPath, ItemsView* itemsView, Controller& controller) override;
    void deleteCell(const fnd::IndexPath& indexPath, ItemsView* itemsView, Controller& controller) override;
    void moveCell(const fnd::IndexPath& from, const fnd::IndexPath& to, ItemsView* itemsView,
                  Controller& controller) override;
    // Cancels a drag in progress; every change arrives in one batch.
    bool requiresBatching() const override;

    // ---- Operations
    void setupUpOperation();
    void setupDownOperation();
    OperationBlock operationFromMessagePreviewSwipeOperation(qint32 code, const QString& folderId,
                                                             bool isUpOperation);
    void flagMessage();
    void noMoreEmailsHidden(bool hidden);
    void listButtonPressed();
    // Closes the triage view as the list button does; the completion runs once it is gone (at once
    // when it is not presented).
    void dismissTriageViewWithCompletion(std::function<void()> completion);
    void settingsPressed();
    // Closes the message opened full screen, back to its page (the close action of its push).
    void switchToPreviewMessage();

private:
    // The services' store writes (one that only saves when they have none), and the logged-on account.
    const MailListChanges& changes() const;
    QString loggedOnAccountId() const;
    MessageFetchController* messageFetchController();
    // The current page's preview shows its message again (changes made full screen).
    void refreshCurrentPage();
    void setupOperation(bool up);
    void handlePanGesture(ui::GestureRecognizer& recognizer);
    void endPan();
    void detectMessageSelection();
    void setFunctionHighlighted(bool up, bool highlighted);
    void enableScrollAndGestures(bool enabled);
    void handleTapView();
    void switchToViewMessageFromCell(MessagePreviewCell& cell);
    bool restsOnPage();
    void keepOffset(double x);
    void applyPendingOffset();
    void springBack(const ui::IndexPath& indexPath);
    void refuseMoveToMissingFolder(bool isUpOperation);
    void chooseMoveFolder(bool isUpOperation);

    MailListScreens services_;
    store::ManagedObjectContextPtr context_;
    TriagePreviewScreenMaker makePreview_;
    std::shared_ptr<Folder> folder_;
    QString conversationId_;
    std::shared_ptr<MessageCollectionViewLayout> layout_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<MessageFetchController> fetchController_;
    ui::PanGestureRecognizer* swipeMessageGesture_ = nullptr;
    // A tap waits this long for a second one before it opens the message.
    QTimer pendingTap_;
    bool tapToViewMessageEnabled_ = true;
    bool doubleTapToFlagMessageEnabled_ = true;
    bool tapsEnabled_ = true;
    bool pagingTapsEnabled_ = true;
    OperationBlock upOperationBlock_, downOperationBlock_;
    std::shared_ptr<ui::Label> upLabel_, downLabel_;
    std::shared_ptr<ui::ImageView> upArrow_, downArrow_;
    double maxWidthDownOperationLabel_ = 0;
    QPointF startScrollContentOffset_;
    qint64 uncommittedChanges_ = 0;
    std::optional<ui::IndexPath> deletedSelectedIndexPath_;
    bool runningOperation_ = false;
    // Set while the list's change cycle starts: a drag cancelled then is released on a later turn.
    mutable bool cancellingForListChange_ = false;
    std::shared_ptr<ui::View> noMoreEmailView_;
    std::shared_ptr<ui::ImageView> emptyFolderBox_;
    std::shared_ptr<ui::Label> noMoreEmailLabel_;
    std::shared_ptr<ui::Button> listButton_, settingsButton_;
    std::shared_ptr<TriagePreviewScreen> fullScreen_;
    // Where the opened page stood in the view, for the way back.
    double cellOriginY_ = 0;
    bool firstLoad_ = true;
    std::optional<double> pendingOffsetX_;
};
