/*
 * Runs the triage screen: a fetch controller supplies the folder's messages, the pager shows them
 * one to a page, and a vertical drag on the centred page runs the operation chosen in the
 * settings. The operation changes the store, the fetch controller reports back through
 * insertCell(), deleteCell() and moveCell(), and these keep the pager on the right row. A deletion
 * caused by the running drag is only noted, and the page is removed once the operation returns.
 * Row arithmetic goes through displayedCount(), which allows for such pending changes. A tap grows
 * the page into a full message screen, which later shrinks back.
 */
#include "ui/maillist/triage/MessagePreviewFolderViewController.h"

#include "fetchcontrollers/mail/MessageFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/CollectionViewFetchResults.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListChanges.h"
#include "ui/maillist/triage/MessageCollectionViewLayout.h"
#include "ui/maillist/triage/MessagePreviewSettingsViewController.h"
#include "ui/maillist/triage/MessagePreviewSwipeOperation.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/BarButtonItemButtons.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/OutboxRefusalAlerts.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "ui/toolkit/ViewUtils.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr double kItemWidthFactor = 0.83437;
constexpr double kItemHeightFactor = 0.7588;
constexpr double kAnimationDuration = 0.3;
constexpr double kButtonMargin = 8;

// The item's whole part of the factor of the portrait side, plus one.
double itemSide(double side, double factor) {
    // A width of 400 gives 333.748 + 1, cut to 334. The result has to be a whole number because
    // restsOnPage() tests the offset with an integer remainder.
    return std::floor(side * factor + 1);
}
} // namespace

MessagePreviewFolderViewController::MessagePreviewFolderViewController(const MailListScreens& services,
                                                                       store::ManagedObjectContextPtr context,
                                                                       TriagePreviewScreenMaker makePreview)
    : services_(services)
    , context_(std::move(context))
    , makePreview_(std::move(makePreview))
    , layout_(std::make_shared<MessageCollectionViewLayout>()) {
    // Without spacing, the distance from page to page equals the item width. currentRow(),
    // xContentOffsetForRow() and restsOnPage() rely on that.
    layout_->setMinimumLineSpacing(0);
    layout_->setMinimumInteritemSpacing(0);
    pendingTap_.setSingleShot(true);
    // Capturing this is enough here, because the timer belongs to this object and the destructor
    // stops it.
    QObject::connect(&pendingTap_, &QTimer::timeout, [this] { handleTapView(); });
    setTitle(fnd::localized(u"Fast Sort"_s));
}

const MailListChanges& MessagePreviewFolderViewController::changes() const {
    // The method returns a reference, so the fallback has to be a static that outlives the call.
    static const MailListChanges unnotified({}, {});
    return services_.changes ? *services_.changes : unnotified;
}

QString MessagePreviewFolderViewController::loggedOnAccountId() const {
    return services_.loggedOnAccountId ? services_.loggedOnAccountId() : QString();
}

MessagePreviewFolderViewController::~MessagePreviewFolderViewController() {
    pendingTap_.stop();
    // The fetch controller is held by a shared pointer and could outlive this screen, so both
    // delegates are taken off it.
    if (fetchController_) {
        fetchController_->setCellDelegate({});
        fetchController_->setCellInsDelDelegate({});
    }
}

// ---- Folder and list

void MessagePreviewFolderViewController::setFolder(const std::shared_ptr<Folder>& folder) {
    // Before the list exists the folder is just stored, and messageFetchController() uses it when
    // it makes the list. An existing list is switched over and fetched again.
    folder_ = folder;
    if (fetchController_) {
        fetchController_->setFolder(folder);
        refresh();
    }
}

void MessagePreviewFolderViewController::setConversationId(const QString& conversationId) {
    conversationId_ = conversationId;
    if (fetchController_) {
        fetchController_->setConversationId(conversationId);
        refresh();
    }
}

MessageFetchController* MessagePreviewFolderViewController::messageFetchController() {
    // Made at first use, and not before there are both a folder and a pager. Until then the result
    // is null, which callers have to check. A conversation id set earlier is applied here, ahead
    // of the first fetch; the fetch itself is started by refresh().
    if (!fetchController_ && folder_ && collectionView_) {
        fetchController_ = std::make_shared<MessageFetchController>(
            QString::fromUtf16(kFetchCacheName), folder_->exchangeAccount(), folder_,
            CollectionViewFetchResults::create(collectionView_.get()), context_);
        fetchController_->setReadState(false);
        fetchController_->setConversationId(conversationId_);
        fetchController_->setSearchString({});
        fetchController_->setCellDelegate(weakAs<FetchResultCellDelegate>());
        fetchController_->setCellInsDelDelegate(weakAs<FetchResultsCellInsertDeleteDelegate>());
    }
    return fetchController_.get();
}

void MessagePreviewFolderViewController::refresh() {
    if (MessageFetchController* list = messageFetchController()) {
        // A failed fetch is logged and the pager is still reloaded, so it asks for its counts and
        // cells again.
        if (const auto fetched = list->performFetch(); !fetched)
            TVN_LOG(TVNLOG_WARNING, u"The triage view's fetch failed: %@", fetched.error().description());
    }
    if (collectionView_)
        collectionView_->reloadData();
}

std::shared_ptr<MessageItem>
MessagePreviewFolderViewController::messageItemForDisplayIndexPath(const ui::IndexPath& indexPath) {
    MessageFetchController* list = messageFetchController();
    // Null without a list, and also when the object at the path is not a MessageItem.
    return list ? std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath(indexPath)) : nullptr;
}

// ---- Position

qsizetype MessagePreviewFolderViewController::displayedCount() {
    MessageFetchController* list = messageFetchController();
    if (!list)
        return 0;
    const auto sections = list->sections();
    const qsizetype objects = sections.empty() ? 0 : qsizetype(sections.front()->numberOfObjects());
    // Both counters are subtracted, and uncommittedChanges_ is -1 while a drag's operation runs.
    // If that operation deletes one of 5 messages, 4 objects are left and 4 - (-1) = 5, the number
    // of pages the pager still holds, provided the list has no uncommitted changes of its own.
    return std::max<qsizetype>(0, objects - qsizetype(list->uncommittedChanges()) -
                                      qsizetype(uncommittedChanges_));
}

qsizetype MessagePreviewFolderViewController::currentRow() {
    const double width = layout_->itemSize().width();
    if (!collectionView_ || width <= 0)
        return 0;
    // At rest on page n the offset is n times the width, so the division gives the page. A pull
    // past the left end gives -1, which currentIndexPath() clamps.
    const qsizetype d = qsizetype(std::floor(collectionView_->contentOffset().x() / width));
    const qsizetype count = displayedCount();
    // Right to left, the first message is the rightmost page: of 5 pages, offset 0 shows row 4.
    if (d < count && DeviceRTLSupport::layoutDirectionNeedRTL())
        return count - d - 1;
    return d;
}

std::optional<ui::IndexPath> MessagePreviewFolderViewController::currentIndexPath() {
    const qsizetype count = displayedCount();
    // Returning here also keeps the upper bound of the clamp below at 0 or more, as std::clamp
    // requires.
    if (count == 0)
        return std::nullopt;
    return ui::IndexPath{0, std::clamp<qsizetype>(currentRow(), 0, count - 1)};
}

MessagePreviewCell* MessagePreviewFolderViewController::currentMessagePreviewCell() {
    // Null when the list is empty or the pager has no cell for the row at the moment.
    const auto path = currentIndexPath();
    return path && collectionView_
               ? dynamic_cast<MessagePreviewCell*>(collectionView_->cellForItemAtIndexPath(*path))
               : nullptr;
}

double MessagePreviewFolderViewController::xContentOffsetForRow(qsizetype row) {
    const double width = layout_->itemSize().width();
    const qsizetype count = displayedCount();
    // Held to the pages there are: a step back from the first page stays on it.
    const qsizetype clamped = std::clamp<qsizetype>(row, 0, std::max<qsizetype>(0, count - 1));
    // The inverse of currentRow(). With 5 pages 334 wide, row 1 lies at 334 from left to right,
    // and at page 5 - 1 - 1 = 3, offset 1002, from right to left. With no pages the second form
    // gives -1, which the next line holds at 0.
    const qsizetype page = DeviceRTLSupport::layoutDirectionNeedRTL() ? count - 1 - clamped : clamped;
    return double(std::max<qsizetype>(0, page)) * width;
}

// Used both for the highlight during a drag and for the decision at its end, so the two switch at
// the same distance.
double MessagePreviewFolderViewController::gestureActivationThreshold() {
    // The screen is portrait only.
    return 25;
}

bool MessagePreviewFolderViewController::restsOnPage() {
    // Fractions are cut off first: with pages 334 wide an offset of 334.6 counts as resting, while
    // 340 leaves a remainder of 6 and does not. Taps and drags are accepted only in the resting
    // state.
    const qint64 width = qint64(layout_->itemSize().width());
    return collectionView_ && width > 0 && qint64(collectionView_->contentOffset().x()) % width == 0;
}

void MessagePreviewFolderViewController::keepOffset(double x) {
    if (!collectionView_)
        return;
    collectionView_->setContentOffset(QPointF(x, collectionView_->contentOffset().y()));
    // The content may not have its new size yet (inside a batch of list changes, before the first
    // layout), which holds the offset short: it is set again once the pager has laid out.
    pendingOffsetX_ = x;
    // Several calls in one turn queue several runs, but the last offset wins, and runs that find
    // nothing pending return at once.
    fnd::DispatchQueue::main()->async(
        ui::weakAction(this, &MessagePreviewFolderViewController::applyPendingOffset));
}

void MessagePreviewFolderViewController::applyPendingOffset() {
    // During a batch the offset stays pending, so that a later layout pass can still apply it
    // through viewDidLayoutSubviews().
    if (!pendingOffsetX_ || !collectionView_ || collectionView_->isUpdating())
        return;
    const double x = *pendingOffsetX_;
    // Cleared before the layout below, so a second entry from there finds nothing to do. It is
    // also dropped when the user is scrolling, since the pager should not be pulled from under the
    // finger.
    pendingOffsetX_.reset();
    if (collectionView_->isDragging() || collectionView_->isDecelerating())
        return;
    collectionView_->layoutIfNeeded();
    collectionView_->setContentOffset(QPointF(x, collectionView_->contentOffset().y()));
}

void MessagePreviewFolderViewController::viewDidLayoutSubviews() {
    applyPendingOffset();
}

// ---- Screen

void MessagePreviewFolderViewController::loadView() {
    // Just a starting size: the pager follows the view through its flexible mask, and
    // viewWillLayoutSubviews() works out the real page size.
    auto root = std::make_shared<ui::View>(QRectF(0, 0, 320, 480));
    root->setBackgroundColor(ColorUtils::messagePreviewBackground());
    // Made here but added in viewDidLoad(), after the views that have to lie behind it.
    collectionView_ = std::make_shared<ui::CollectionView>(root->bounds(), layout_);
    collectionView_->setAccessibilityIdentifier(QString::fromUtf16(kCollectionViewIdentifier));
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    collectionView_->setBackgroundColor(Qt::transparent);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    setView(root);
}

void MessagePreviewFolderViewController::viewDidLoad() {
    if (const auto analytics = services_.analytics ? services_.analytics() : nullptr)
        analytics->didEnterScreenWithName(u"Triage view"_s);
    ui::View* root = view();
    swipeMessageGesture_ = ui::PanGestureRecognizer::attach(
        *collectionView_, ui::weakAction(this, &MessagePreviewFolderViewController::handlePanGesture));
    swipeMessageGesture_->setDelegate(weakAs<ui::GestureRecognizerDelegate>());
    // The factory captures a copy of the maker and not the screen, so the pager's cells do not
    // depend on this object being alive.
    const TriagePreviewScreenMaker maker = makePreview_;
    collectionView_->registerCellFactory(QString::fromUtf16(MessagePreviewCell::kReuseIdentifier),
                                         [maker] { return std::make_shared<MessagePreviewCell>(maker); });

    // The titles, the arrows and the empty state lie behind the clear pager; the buttons over it.
    noMoreEmailView_ = std::make_shared<ui::View>();
    noMoreEmailView_->setHidden(true);
    noMoreEmailView_->setAccessibilityIdentifier(u"triageNoMoreEmailView"_s);
    emptyFolderBox_ = ImageViewUtils::emptyFolderBox();
    noMoreEmailLabel_ = std::make_shared<ui::Label>();
    noMoreEmailLabel_->setText(fnd::localized(u"Phew! No new mail"_s));
    noMoreEmailLabel_->setTextColor(ColorUtils::messagePreviewColor());
    noMoreEmailLabel_->setTextAlignment(ui::TextAlignment::Center);
    noMoreEmailView_->addSubview(emptyFolderBox_);
    noMoreEmailView_->addSubview(noMoreEmailLabel_);
    root->addSubview(noMoreEmailView_);

    const QColor behind = ColorUtils::messagePreviewBackground();
    for (auto* label : {&upLabel_, &downLabel_}) {
        *label = std::make_shared<ui::Label>();
        (*label)->setTextAlignment(ui::TextAlignment::Center);
        (*label)->setTextColor(ColorUtils::AppTitleColor());
        (*label)->setHighlightedTextColor(ColorUtils::AppPrimaryActionColor());
        QColor background = behind;
        background.setAlphaF(0.75f);
        (*label)->setBackgroundColor(background);
        root->addSubview(*label);
    }
    upLabel_->setAccessibilityIdentifier(u"triageUpOperationLabel"_s);
    downLabel_->setAccessibilityIdentifier(u"triageDownOperationLabel"_s);
    upArrow_ = ImageViewUtils::upArrowHighlightView();
    downArrow_ = ImageViewUtils::downArrowHighlightView();
    root->addSubview(upArrow_);
    root->addSubview(downArrow_);
    root->addSubview(collectionView_);

    listButton_ = ButtonUtils::listButtonWithTarget(
        ui::weakAction(this, &MessagePreviewFolderViewController::listButtonPressed));
    listButton_->setAccessibilityIdentifier(QString::fromUtf16(kListButtonIdentifier));
    settingsButton_ = ButtonUtils::settingsButtonWithTarget(
        ui::weakAction(this, &MessagePreviewFolderViewController::settingsPressed));
    settingsButton_->setAccessibilityIdentifier(QString::fromUtf16(kSettingsButtonIdentifier));
    for (const auto& button : {listButton_, settingsButton_}) {
        button->setBackgroundColor(behind);
        button->sizeToFit();
        QRectF frame = button->frame();
        // sizeToFit() can leave a button smaller than a finger needs, so the frame is widened
        // before it is stored.
        UIGuidelines::adjustRectForTouchMinimums(frame);
        button->setFrame(frame);
        root->addSubview(button);
    }
    // Needs the labels made above. Besides the fonts it sets both operations and their texts, so
    // these are ready before the first fetch.
    scaleDynamicType();

    collectionView_->setDataSource(weakAs<ui::CollectionViewDataSource>());
    collectionView_->setDelegate(weakAs<ui::CollectionViewDelegate>());
    // Comes last: the list needs the pager, the pager needs its data source to reload, and changes
    // reported by the list can touch the views of the empty state.
    refresh();
}

void MessagePreviewFolderViewController::viewWillAppear(bool) {
    noMoreEmailView_->setFrame(collectionView_->frame());
    // Read at each appearance and not once at load, as are the two swipe operations below, so
    // changed settings are picked up.
    tapToViewMessageEnabled_ = Settings::messagePreviewTapToRead();
    doubleTapToFlagMessageEnabled_ = Settings::messagePreviewDoubleTapToFlag();
    // Undoes switchToViewMessageFromCell(): the full message screen is released, and scrolling,
    // dragging and taps are switched on again.
    fullScreen_.reset();
    enableScrollAndGestures(true);
    if (ui::NavigationController* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true);
        navigation->setToolbarHidden(true);
    }
    setupUpOperation();
    setupDownOperation();
}

void MessagePreviewFolderViewController::viewDidAppear(bool) {
    // Checked when the screen has appeared, because showing the empty state starts an animation.
    if (displayedCount() == 0)
        noMoreEmailsHidden(false);
}

void MessagePreviewFolderViewController::scaleDynamicType() {
    // The labels are made together in viewDidLoad(), so one of them stands for the others; a call
    // before that has nothing to scale.
    if (!upLabel_)
        return;
    upLabel_->setFont(FontUtils::helveticaNeueCaption1());
    downLabel_->setFont(FontUtils::helveticaNeueCaption1());
    noMoreEmailLabel_->setFont(FontUtils::helveticaNeueLightHeadline3());
    // Setting the operations again also asks for a new layout, which the label frames need after a
    // change of font.
    setupUpOperation();
    setupDownOperation();
}

void MessagePreviewFolderViewController::viewWillLayoutSubviews() {
    ui::View* root = view();
    const QRectF bounds = root->bounds();
    // The page: a share of the view, centred with its neighbours showing on both sides. (A desktop
    // window that is wider than tall cannot turn to portrait: its page is as wide as its own share.)
    const QSizeF item(itemSide(bounds.width(), kItemWidthFactor),
                      itemSide(bounds.height(), kItemHeightFactor));
    if (item != layout_->itemSize()) {
        // Must be read before setItemSize(), because currentRow() divides the offset by the old
        // width. The offset for the same row is then worked out with the new one.
        const qsizetype row = currentRow();
        layout_->setItemSize(item);
        // Half of what the page leaves free. A view 400 wide with a page of 334 gets 33 on both
        // sides, so page 0 is centred at offset 0 and page 1 at offset 334.
        const double side = (bounds.width() - item.width()) / 2;
        layout_->setSectionInset({0, side, 0, side});
        layout_->invalidateLayout();
        keepOffset(xContentOffsetForRow(firstLoad_ ? 0 : row));
    } else if (firstLoad_) {
        // The first message needs an explicit offset even when the size is unchanged: from right
        // to left it lies on the last page, not at 0.
        keepOffset(xContentOffsetForRow(0));
    }
    firstLoad_ = false;

    const double cx = bounds.center().x();
    // The bottom label shares its line with the two buttons. A view 400 wide with buttons of 44
    // leaves 400 - 32 - 88 = 280; a very narrow window is held at 0. The top label gets the same
    // limit.
    maxWidthDownOperationLabel_ =
        std::max(0.0, bounds.width() - 32 - settingsButton_->frame().width() - listButton_->frame().width());
    for (const auto& label : {upLabel_, downLabel_}) {
        // The height allowed is as good as unlimited because just the width of the answer is used;
        // the frame is one line high.
        const QSizeF size = label->sizeThatFits(QSizeF(maxWidthDownOperationLabel_, 1e6));
        label->setFrame(
            QRectF(0, 0, std::min(size.width(), maxWidthDownOperationLabel_), label->font().lineHeight()));
    }
    const double line = upLabel_->font().lineHeight();
    // Puts the label's top 13 points below the edge and the arrow directly under it. With a line
    // of 14 and an arrow of 20, the label spans 13 to 27 and the arrow, centred at 20 + 17 = 37,
    // spans 27 to 47.
    upLabel_->setCenter(QPointF(cx, line / 2 + 13));
    upArrow_->sizeToFit();
    upArrow_->setCenter(QPointF(cx, line / 2 + 13 + (line + upArrow_->frame().height()) / 2));
    const double downLine = downLabel_->font().lineHeight();
    // The same stack turned over, starting 12 points above the bottom edge with the arrow on top
    // of the label.
    downLabel_->setCenter(QPointF(cx, bounds.height() - 12 - downLine / 2));
    downArrow_->sizeToFit();
    downArrow_->setCenter(
        QPointF(cx, bounds.height() - 12 - downLine / 2 - (downLine + downArrow_->frame().height()) / 2));

    noMoreEmailView_->setFrame(collectionView_->frame());
    emptyFolderBox_->sizeToFit();
    emptyFolderBox_->setCenter(noMoreEmailView_->bounds().center());
    const QSizeF labelSize = noMoreEmailLabel_->sizeThatFits(QSizeF(bounds.width() - 32, 1e6));
    noMoreEmailLabel_->setFrame(
        QRectF(0, 0, std::min(labelSize.width(), bounds.width() - 32), labelSize.height()));
    // The text hangs 28 points below the box, so the box alone is in the middle and not the pair.
    noMoreEmailLabel_->setCenter(QPointF(noMoreEmailView_->bounds().center().x(),
                                         emptyFolderBox_->frame().bottom() + 28 + labelSize.height() / 2));

    const QSizeF list = listButton_->frame().size();
    listButton_->setCenter(
        QPointF(list.width() / 2 + kButtonMargin, bounds.bottom() - kButtonMargin - list.height() / 2));
    const QSizeF settings = settingsButton_->frame().size();
    settingsButton_->setCenter(QPointF(bounds.right() - settings.width() / 2 - kButtonMargin,
                                       bounds.bottom() - kButtonMargin - settings.height() / 2));
    // The buttons are placed from left to right again in each pass, so makeRTL() starts from fresh
    // positions and not from its own last result.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        ViewRTLSupport::makeRTL(*listButton_);
        ViewRTLSupport::makeRTL(*settingsButton_);
    }
}

// ---- Operations

void MessagePreviewFolderViewController::setupUpOperation() {
    setupOperation(true);
}

void MessagePreviewFolderViewController::setupDownOperation() {
    setupOperation(false);
}

void MessagePreviewFolderViewController::setupOperation(bool up) {
    if (!upLabel_)
        return;
    const qint32 code =
        up ? Settings::messagePreviewSwipeUpOperation() : Settings::messagePreviewSwipeDownOperation();
    // The folder id is read for a move only; for the other codes it stays empty.
    const QString folderId = code != MessagePreviewSwipeOperationMove ? QString()
                             : up ? Settings::messagePreviewSwipeUpMoveFolderId()
                                  : Settings::messagePreviewSwipeDownMoveFolderId();
    (up ? upOperationBlock_ : downOperationBlock_) =
        operationFromMessagePreviewSwipeOperation(code, folderId, up);
    ui::Label& label = up ? *upLabel_ : *downLabel_;
    label.setText(MessagePreviewSwipeOperations::stringFromPreviewMessageSwipeOperationWithObject(
        code, folderId, loggedOnAccountId(), context_));
    layout_->invalidateLayout();
    // The new text can have another width, and the label frames are computed in
    // viewWillLayoutSubviews().
    view()->setNeedsLayout();
}

// Builds the action for one direction. Which kind it is gets settled now, from the code and the
// folder id, so a changed setting takes effect when setupOperation() builds it again. The message
// is looked up when the action runs, from the path it is given. A code without a case gives an
// empty action, and the dragged page then springs back.
MessagePreviewFolderViewController::OperationBlock
MessagePreviewFolderViewController::operationFromMessagePreviewSwipeOperation(qint32 code,
                                                                              const QString& folderId,
                                                                              bool isUpOperation) {
    // Whether a queued reply or forward refers to the message.
    const auto referredToByOutbox = [](MessagePreviewFolderViewController& self, const MessageItem& message) {
        // The feature flag comes first: while it is off, the outbox is not searched and nothing is
        // refused.
        return FeatureManager::dqp9508_preventReplyDeleteSmartOperationTargets() &&
               OutboxItem::anySmartOperationTargetsWithItemIdsIn(message.itemIds(), message.exchangeAccount(),
                                                                 self.context_);
    };
    const auto reportFailure = [](MessagePreviewFolderViewController& self, const fnd::Status& saved) {
        // Shared by delete, move and mark as read. A saved change needs no message, since the list
        // itself reports it.
        if (saved)
            return;
        const QString title = fnd::localized(u"Couldn't Save the Change"_s);
        const QString message = fnd::localized(
            u"The change could not be stored on this device; the list shows the mail as it is."_s);
        logUserAlert(title, message);
        TVN_LOG(TVNLOG_ERROR, u"A change of the triage view could not be saved: %@",
                saved.error().description());
        ViewControllerAlertController::presentAlertFromViewController(
            self, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
    };
    switch (code) {
    case MessagePreviewSwipeOperationDelete:
        return ui::weakAction(this, [referredToByOutbox, reportFailure](
                                        MessagePreviewFolderViewController& self, const ui::IndexPath& path) {
            const auto message = self.messageItemForDisplayIndexPath(path);
            if (!message)
                return;
            // Refused before anything is changed. No deletion reaches deleteCell(), so
            // detectMessageSelection() lets the page spring back.
            if (referredToByOutbox(self, *message)) {
                OutboxRefusalAlerts::showDidDenyDeleteOperationBasedOnOutboxWithMessageCount(self, 1);
                return;
            }
            reportFailure(self, self.changes().deleteItem(message, self.context_));
        });
    case MessagePreviewSwipeOperationMove: {
        // Without a chosen folder the swipe opens the folder chooser and moves nothing. The
        // message stays in the list, and a later swipe can use the folder that was picked.
        if (folderId.isEmpty())
            return ui::weakAction(
                this, [isUpOperation](MessagePreviewFolderViewController& self, const ui::IndexPath&) {
                    self.chooseMoveFolder(isUpOperation);
                });
        // The target is the folder on show, so there is nothing to move; the user is told so and
        // the page returns to its place.
        if (folder_ && folderId == folder_->folderId())
            return ui::weakAction(
                this, [folderId](MessagePreviewFolderViewController& self, const ui::IndexPath&) {
                    const QString name = MessagePreviewSwipeOperations::folderNameForId(
                        folderId, self.loggedOnAccountId(), self.context_);
                    PopupMessage::showMessage(fnd::format(fnd::localized(u"Mail is already in %@"_s),
                                                          StringUIUtils::nonBreakingString(name)),
                                              *self.view());
                });
        return ui::weakAction(this, [folderId, isUpOperation, referredToByOutbox, reportFailure](
                                        MessagePreviewFolderViewController& self, const ui::IndexPath& path) {
            const auto message = self.messageItemForDisplayIndexPath(path);
            if (!message)
                return;
            if (referredToByOutbox(self, *message)) {
                OutboxRefusalAlerts::showDidDenyMoveOperationBasedOnOutboxWithMessageCount(self, 1);
                return;
            }
            // Looked up at the moment of the swipe and in the message's own account, because the
            // folder can have disappeared since the gesture was set up.
            const auto target = Folder::findExistingFolderWithId(folderId, message->exchangeAccount());
            if (!target) {
                self.refuseMoveToMissingFolder(isUpOperation);
                return;
            }
            // The save posts the read-state notice, which also marks the change for the server.
            reportFailure(self, self.changes().moveToFolder(message, target, self.context_));
        });
    }
    case MessagePreviewSwipeOperationMarkAsRead:
        return ui::weakAction(
            this, [reportFailure](MessagePreviewFolderViewController& self, const ui::IndexPath& path) {
                // There is no outbox check as for delete and move: the message stays in its
                // folder, where a queued reply can still refer to it.
                const auto message = self.messageItemForDisplayIndexPath(path);
                if (!message)
                    return;
                reportFailure(self, self.changes().setReadState(message, true, self.context_));
            });
    default:
        return {};
    }
}

// The stored folder id is left alone, so the gesture is refused again until the user picks another
// folder.
void MessagePreviewFolderViewController::refuseMoveToMissingFolder(bool isUpOperation) {
    const QString title = fnd::localized(u"Folder Not Found"_s);
    const QString message = fnd::localized(
        u"The folder this gesture moves mail to is no longer in the account. Choose another folder in the Fast Sort settings."_s);
    logUserAlert(title, message);
    TVN_LOG(TVNLOG_WARNING, u"The triage view's %@ move folder is gone; the move was refused",
            isUpOperation ? u"swipe-up"_s : u"swipe-down"_s);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
}

void MessagePreviewFolderViewController::chooseMoveFolder(bool isUpOperation) {
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !folder_)
        return;
    // A folder without an account gives an empty id, with which the selector is still opened.
    const QString accountId =
        folder_->exchangeAccount() ? folder_->exchangeAccount()->accountId() : QString();
    auto selector = std::make_shared<FolderSelectorViewController>(
        FolderSelectorViewController::MoveTarget, accountId, fnd::localized(u"Move to"_s), services_);
    auto wrapper = std::make_shared<AppPortraitNavigationController>(selector);
    // Held weakly by the block below: the wrapper owns the selector and the selector owns the
    // block, so a strong pointer would close a ring and keep all three alive.
    std::weak_ptr<ui::ViewController> weakWrapper = wrapper;
    selector->setSelectedFolderBlock([isUpOperation, weakWrapper](const QString& folderId) {
        // This stores the setting and nothing else. The action in use is replaced by
        // setupOperation(), which viewWillAppear() calls for both directions.
        if (isUpOperation)
            Settings::setMessagePreviewSwipeUpFunction(MessagePreviewSwipeOperationMove, folderId);
        else
            Settings::setMessagePreviewSwipeDownFunction(MessagePreviewSwipeOperationMove, folderId);
        if (auto presented = weakWrapper.lock())
            presented->dismissViewControllerAnimated(true);
    });
    navigation->presentViewController(wrapper, true);
}

// ---- Pager data

qsizetype MessagePreviewFolderViewController::numberOfItemsInSection(ui::CollectionView&, qsizetype) {
    // The adjusted count, not the list's raw one: it has to agree with the insertions and
    // deletions the pager has been told about so far.
    return displayedCount();
}

std::shared_ptr<ui::CollectionViewCell>
MessagePreviewFolderViewController::cellForItemAtIndexPath(ui::CollectionView& view,
                                                           const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<MessagePreviewCell>(view.dequeueReusableCellWithReuseIdentifier(
        QString::fromUtf16(MessagePreviewCell::kReuseIdentifier), indexPath));
    if (cell) {
        const auto message = messageItemForDisplayIndexPath(indexPath);
        // A reused cell that already holds this message is left alone, which spares its preview a
        // needless reload.
        if (cell->messageItem() != message)
            cell->setMessageItem(message);
    }
    return cell;
}

void MessagePreviewFolderViewController::configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                                                       FetchResultsControllerAndDelegate&) {
    auto* preview = dynamic_cast<MessagePreviewCell*>(cell);
    const auto message = std::dynamic_pointer_cast<MessageItem>(object);
    // Compared by pointer, so the same message object is not handed to the preview a second time.
    if (preview && message && preview->messageItem() != message)
        preview->setMessageItem(message);
}

void MessagePreviewFolderViewController::reloadData(FetchResultsItemsViewInsertDeleteMove*,
                                                    FetchResultsControllerAndDelegate&) {
    if (collectionView_)
        collectionView_->reloadData();
}

unsigned MessagePreviewFolderViewController::implementedCallbacks() const {
    // These bits stand for insertCell(), deleteCell(), moveCell() and requiresBatching(); keep
    // them in step with the callbacks handled here.
    return InsertCell | DeleteCell | MoveCell | RequiresBatching;
}

// The answer is always true, but the question also marks the start of a change cycle. A drag by
// the user is cancelled here, because the rows about to shift would leave its selected path
// pointing at another message.
bool MessagePreviewFolderViewController::requiresBatching() const {
    // A change cycle of this screen's own operation comes after the drag ended.
    if (!runningOperation_ && swipeMessageGesture_ &&
        swipeMessageGesture_->state() != ui::GestureRecognizerState::Possible &&
        swipeMessageGesture_->isEnabled()) {
        // Switching a recognizer off in mid-gesture cancels it, and switching it on again makes it
        // ready for the next touch. handlePanGesture() sees the cancellation while this flag is up
        // and puts endPan() off, so the pager is not changed in the middle of the cycle.
        cancellingForListChange_ = true;
        swipeMessageGesture_->setEnabled(false);
        swipeMessageGesture_->setEnabled(true);
        cancellingForListChange_ = false;
    }
    return true;
}

void MessagePreviewFolderViewController::insertCell(const fnd::IndexPath& indexPath, ItemsView*,
                                                    Controller&) {
    if (!collectionView_)
        return;
    // Read before the insertion, while offset and pages still match. On row 3, a new message at
    // row 1 pushes the one on show to row 4. From right to left a message added behind it shifts
    // the offset too: row 3 is page 1 of 5 pages, but page 2 of 6.
    const qsizetype current = currentRow();
    collectionView_->insertItemsAtIndexPaths({indexPath});
    // The same message stays in view; one after it leaves the pager where it is.
    if (indexPath.row <= current || DeviceRTLSupport::layoutDirectionNeedRTL())
        keepOffset(xContentOffsetForRow(indexPath.row <= current ? current + 1 : current));
    noMoreEmailsHidden(true);
}

void MessagePreviewFolderViewController::deleteCell(const fnd::IndexPath& indexPath, ItemsView*,
                                                    Controller&) {
    if (!collectionView_)
        return;
    // The running drag removed its own page. This is only noted, and displayedCount() goes on
    // counting the page; detectMessageSelection() deletes it after the operation returns, so that
    // it leaves the way it was dragged.
    if (layout_->selectedIndexPath() && *layout_->selectedIndexPath() == indexPath && runningOperation_) {
        deletedSelectedIndexPath_ = indexPath;
        return;
    }
    // Deleting row 2 while row 3 is on show keeps the same message in view, now as row 2. If the
    // message on show itself goes, the pager steps back to the one before it; on row 0 the result
    // of -1 is held at 0.
    const qsizetype current = currentRow();
    collectionView_->deleteItemsAtIndexPaths({indexPath});
    if (indexPath.row <= current || DeviceRTLSupport::layoutDirectionNeedRTL())
        keepOffset(xContentOffsetForRow(indexPath.row <= current ? current - 1 : current));
    if (displayedCount() == 0)
        noMoreEmailsHidden(false);
}

void MessagePreviewFolderViewController::moveCell(const fnd::IndexPath& from, const fnd::IndexPath& to,
                                                  ItemsView*, Controller&) {
    if (!collectionView_)
        return;
    const qsizetype current = currentRow();
    collectionView_->moveItemAtIndexPath(from, to);
    // The pager follows the message on show to its new row; for other moves the offset is left as
    // it is.
    if (from.row == current)
        keepOffset(xContentOffsetForRow(to.row));
}

// ---- Paging and taps

void MessagePreviewFolderViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // handlePanGesture() uses the same field for its touch point. The two do not mix, as
    // simultaneous recognition is refused below.
    startScrollContentOffset_ = scrollView.contentOffset();
    pagingTapsEnabled_ = false;
    // The finger decides where the pager goes now.
    pendingOffsetX_.reset();
}

void MessagePreviewFolderViewController::scrollViewWillEndDragging(ui::ScrollView& scrollView,
                                                                   const QPointF& velocity, QPointF& target) {
    const QSizeF size = scrollView.bounds().size();
    const QPointF start = startScrollContentOffset_;
    // A flick moves one page at most.
    if (size.width() > 0 && std::abs(target.x() - start.x()) / size.width() > 1)
        target.setX(velocity.x() >= 0 ? start.x() + size.width() : start.x() - size.width());
    if (size.height() > 0 && std::abs(target.y() - start.y()) / size.height() > 1)
        target.setY(velocity.y() >= 0 ? start.y() + size.height() : start.y() - size.height());
    // Lands the shortened target on a page. With a view 400 wide, pages of 334 and a start at 0, a
    // flick to 1500 is cut to 400; the middle of that view is 600, the nearest page centre is 534,
    // and the pager stops at 334. The result goes back to the scroll view through the reference.
    target = layout_->targetContentOffsetForProposedContentOffset(target, {});
    // Allowed from the release on, though restsOnPage() still turns taps away while the pager
    // glides between pages.
    pagingTapsEnabled_ = true;
}

void MessagePreviewFolderViewController::didSelectItemAtIndexPath(ui::CollectionView& view,
                                                                  const ui::IndexPath& indexPath) {
    // The selection serves as a tap signal and is not kept as a state.
    view.deselectItemAtIndexPath(indexPath);
    // Counts only with the pager at rest and on the page in the middle, so a tap on the strip of a
    // neighbour does nothing.
    if (!tapsEnabled_ || !pagingTapsEnabled_ || !restsOnPage() || currentIndexPath() != indexPath)
        return;
    // A second tap within the double-tap time is the double tap (flag); a single tap opens the
    // message once that time has passed without one.
    if (pendingTap_.isActive()) {
        // Stopped whether or not flagging is on, so a double tap does not open the message in
        // either case.
        pendingTap_.stop();
        if (doubleTapToFlagMessageEnabled_)
            flagMessage();
        return;
    }
    // Started even when tap to read is off, because the double tap is recognised by the running
    // timer. handleTapView() checks that setting later.
    pendingTap_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void MessagePreviewFolderViewController::flagMessage() {
    const auto path = currentIndexPath();
    const auto message = path ? messageItemForDisplayIndexPath(*path) : nullptr;
    if (!message)
        return;
    // Flips the present state, so a second double tap removes the flag again. A failure goes to
    // the log without an alert, unlike the swipe operations.
    if (const auto saved = changes().setFlagState(message, !message->isFlaggedValue(), context_); !saved)
        TVN_LOG(TVNLOG_ERROR, u"The triage view's flag change could not be saved: %@",
                saved.error().description());
}

void MessagePreviewFolderViewController::handleTapView() {
    // Checked when the timer fires, since the double-tap time has passed since the tap was
    // accepted.
    if (!tapToViewMessageEnabled_ || !tapsEnabled_)
        return;
    if (MessagePreviewCell* cell = currentMessagePreviewCell())
        switchToViewMessageFromCell(*cell);
}

// Opens the message in stages. A new message screen is laid over the page as a child, grown by
// animation to its final place, then taken out again and pushed without animation, so that the
// change of parent does not show. switchToPreviewMessage() is registered for the way back. Without
// an AppNavigationController, a maker or a message nothing happens.
void MessagePreviewFolderViewController::switchToViewMessageFromCell(MessagePreviewCell& cell) {
    auto* navigation = dynamic_cast<AppNavigationController*>(navigationController());
    if (!navigation || !makePreview_ || !cell.messageItem())
        return;
    // Keeps a second tap or a drag from starting while the message grows; viewWillAppear() lifts
    // the lock.
    enableScrollAndGestures(false);
    fullScreen_ = makePreview_();
    if (!fullScreen_)
        return;
    fullScreen_->setMessage(cell.messageItem());
    const auto screen = fullScreen_->viewController();
    ui::View* root = view();
    // The message grows from its page to the screen below the navigation bar and above the toolbar
    // that slides in with the message screen's items.
    const QRectF cellFrame = cell.convertRectToView(cell.bounds(), root);
    // Kept for switchToPreviewMessage(), which shrinks the message to this height whether or not
    // it still finds the cell.
    cellOriginY_ = cellFrame.y();
    ui::Toolbar* toolbar = navigation->toolbar();
    const double barHeight = navigation->navigationBar()->frame().height();
    const double toolbarHeight = toolbar->frame().height();
    const double targetHeight =
        root->bounds().height() - (barHeight + toolbarHeight - ApplicationUtils::tkStandardStatusBarHeight());
    addChildViewController(screen);
    screen->view()->setFrame(cellFrame);
    screen->view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
    screen->view()->setBorder(1.0 / ui::Screen::mainScreen().scale(), QColor(Qt::gray));
    root->addSubview(screen->sharedView());
    screen->didMoveToParentViewController(this);
    auto minimise = BarButtonItemUtils::previewViewMinimizeButton(
        ui::weakAction(this, [](MessagePreviewFolderViewController& self) {
            // Before the pop, so the page underneath is already up to date when the message
            // shrinks onto it.
            self.refreshCurrentPage();
            if (ui::NavigationController* shown = self.navigationController())
                shown->popViewControllerAnimated(true);
        }));
    minimise->setAccessibilityIdentifier(u"triageMinimizeButton"_s);
    // The toolbar slides in with the message screen's items while this screen is still on top. Its
    // own items are kept here and put back after the push.
    const auto ownToolbarItems = toolbarItems();
    setToolbarItems(screen->toolbarItems(), false);
    navigation->setToolbarHidden(false, false);
    toolbar->setBackgroundColor(ColorUtils::AppBackgroundColor());
    const QRectF toolbarFrame = toolbar->frame();
    // The toolbar is shown at once and then moved down by its own height, which gives the
    // animation a start from which to slide it into toolbarFrame.
    toolbar->setFrame(toolbarFrame.translated(0, toolbarFrame.height()));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::Animation(kAnimationDuration)
        .frame(*toolbar, toolbarFrame)
        .frame(*screen->view(), QRectF(0, barHeight, root->bounds().width(), targetHeight))
        .start([weak, screen, minimise, ownToolbarItems](bool) {
            // The triage view can be closed while the animation runs, so the screen is locked here
            // and the push is dropped if it or its navigation is gone.
            auto self = std::static_pointer_cast<MessagePreviewFolderViewController>(weak.lock());
            auto* shown =
                self ? dynamic_cast<AppNavigationController*>(self->navigationController()) : nullptr;
            if (!shown)
                return;
            screen->view()->setBorder(0, Qt::transparent);
            screen->navigationItem().setRightBarButtonItem(minimise);
            screen->navigationItem().setHidesBackButton(true);
            // A controller has one parent at a time, so it has to leave this screen before the
            // navigation takes it over.
            screen->willMoveToParentViewController(nullptr);
            screen->view()->removeFromSuperview();
            screen->removeFromParentViewController();
            shown->pushViewControllerWithCustomAnimationBlock(
                screen, false,
                ui::weakAction(self.get(), &MessagePreviewFolderViewController::switchToPreviewMessage));
            // After the push, so the bar appears with the message screen's title and minimise
            // button and not over the pager.
            shown->setNavigationBarHidden(false, false);
            self->setToolbarItems(ownToolbarItems, false);
        });
}

void MessagePreviewFolderViewController::refreshCurrentPage() {
    // The page shows what changed while the message was open.
    if (MessagePreviewCell* cell = currentMessagePreviewCell())
        if (TriagePreviewScreen* preview = cell->previewScreen()) {
            // Handed its own message again directly, because setting it through the pager would be
            // skipped: the cell already holds this message.
            preview->setMessage(preview->message());
            if (ui::View* page = preview->viewController()->view())
                page->setNeedsLayout();
        }
}

void MessagePreviewFolderViewController::switchToPreviewMessage() {
    auto* navigation = dynamic_cast<AppNavigationController*>(navigationController());
    const auto screen = fullScreen_ ? fullScreen_->viewController() : nullptr;
    // With the message screen gone or covered there is nothing to shrink, and what lies above the
    // triage view is popped without animation.
    if (!navigation || !screen || navigation->topViewController() != screen.get()) {
        if (navigation && navigation->topViewController() != this)
            navigation->popViewControllerWithoutNotificationsAllowedAnimated(false);
        return;
    }
    // The message shrinks back onto its page while the toolbar slides away; then it is taken off.
    QRectF back(0, cellOriginY_, 0, 0);
    // Takes the cell's place and size but the height noted on opening. Without a cell the message
    // shrinks to nothing at the left edge.
    if (MessagePreviewCell* cell = currentMessagePreviewCell()) {
        const QRectF cellFrame = cell->convertRectToView(cell->bounds(), view());
        back = QRectF(cellFrame.x(), cellOriginY_, cellFrame.width(), cellFrame.height());
    }
    ui::Toolbar* toolbar = navigation->toolbar();
    const QRectF toolbarFrame = toolbar->frame();
    screen->view()->setBorder(1.0 / ui::Screen::mainScreen().scale(), QColor(Qt::gray));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::Animation(kAnimationDuration)
        .frame(*toolbar, toolbarFrame.translated(0, toolbarFrame.height()))
        .frame(*screen->view(), back)
        .start([weak, screen](bool) {
            auto self = std::static_pointer_cast<MessagePreviewFolderViewController>(weak.lock());
            auto* shown =
                self ? dynamic_cast<AppNavigationController*>(self->navigationController()) : nullptr;
            screen->view()->setBackgroundColor(ColorUtils::AppBackgroundColor());
            screen->view()->setBorder(0, Qt::transparent);
            // The pop waits for the end of the shrinking, and is left out if something else has
            // come to the top in the meantime.
            if (shown && shown->topViewController() == screen.get())
                shown->popViewControllerWithoutNotificationsAllowedAnimated(false);
        });
}

void MessagePreviewFolderViewController::enableScrollAndGestures(bool enabled) {
    tapsEnabled_ = enabled;
    // A tap still waiting for its double-tap time would otherwise open a message while the screen
    // is locked.
    if (!enabled)
        pendingTap_.stop();
    if (swipeMessageGesture_)
        swipeMessageGesture_->setEnabled(enabled);
    if (collectionView_)
        collectionView_->setScrollEnabled(enabled);
    // Unlocking does not bring the hints back while the empty state is on show, as there is no
    // message to swipe.
    const bool hideHints = !enabled || (noMoreEmailView_ && !noMoreEmailView_->isHidden());
    for (ui::View* hint : {static_cast<ui::View*>(upLabel_.get()), static_cast<ui::View*>(downLabel_.get()),
                           static_cast<ui::View*>(upArrow_.get()), static_cast<ui::View*>(downArrow_.get())})
        if (hint)
            hint->setHidden(hideHints);
}

// ---- Dragging the centred message

bool MessagePreviewFolderViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&,
                                                                             const QPointF& windowPoint,
                                                                             ui::View*) {
    MessagePreviewCell* cell = currentMessagePreviewCell();
    if (!cell || !restsOnPage())
        return false;
    // The point comes in window coordinates and is converted to the pager's content coordinates,
    // in which the cell's frame is given.
    return cell->frame().contains(collectionView_->convertPointFromView(windowPoint, nullptr));
}

bool MessagePreviewFolderViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (&recognizer != swipeMessageGesture_)
        return true;
    // Mostly vertical, on the page in the middle.
    QPointF velocity = swipeMessageGesture_->velocityInView(view());
    // With no speed measured, the way covered so far tells the direction.
    if (velocity.isNull())
        velocity = swipeMessageGesture_->translationInView(view());
    // A tie counts as vertical: (30, 30) starts the drag, (40, 30) is left to the sideways paging.
    if (std::abs(velocity.x()) > std::abs(velocity.y()))
        return false;
    const QRectF bounds = collectionView_->bounds();
    QRectF middle(QPointF(), layout_->itemSize());
    middle.moveCenter(bounds.center());
    // By now the finger has already moved, so its travel is taken off to find where it went down.
    // That point has to lie on the centred page.
    const QPointF start = collectionView_->convertPointFromView(
        recognizer.windowLocation() - swipeMessageGesture_->translationInView(nullptr), nullptr);
    return middle.contains(start) && currentIndexPath().has_value();
}

bool MessagePreviewFolderViewController::gestureRecognizerShouldRecognizeSimultaneously(
    ui::GestureRecognizer&, ui::GestureRecognizer&) {
    // Paging and dragging exclude each other, so a page pulled up or down does not drift sideways
    // at the same time.
    return false;
}

void MessagePreviewFolderViewController::handlePanGesture(ui::GestureRecognizer& recognizer) {
    using State = ui::GestureRecognizerState;
    switch (recognizer.state()) {
    case State::Began:
        // Here the field holds the touch point in the pager and not a scroll offset; the Changed
        // branch measures the drag from it.
        startScrollContentOffset_ = recognizer.locationInView(collectionView_.get());
        // The row is fixed at the start, and the rest of the drag, including the operation, works
        // on this path.
        layout_->setSelectedIndexPath(currentIndexPath());
        layout_->setSelectedCenterOffset({});
        // Otherwise a tap made just before could open the message in the middle of the drag.
        pendingTap_.stop();
        collectionView_->stopDecelerating();
        break;
    case State::Changed: {
        const double dy =
            recognizer.locationInView(collectionView_.get()).y() - startScrollContentOffset_.y();
        layout_->setSelectedCenterOffset(QPointF(0, dy));
        const double threshold = gestureActivationThreshold();
        // Up is negative. With the threshold of 25, a drag of -30 lights the upper label, 30 the
        // lower one, and -20 neither; moving back turns the light off again.
        setFunctionHighlighted(true, dy <= -threshold);
        setFunctionHighlighted(false, dy >= threshold);
        // Makes the layout compute the attributes again, which is when the new offset moves the
        // page.
        layout_->invalidateLayout();
        break;
    }
    case State::Ended:
    case State::Cancelled:
    case State::Failed:
        if (cancellingForListChange_) {
            // Released on a later turn, once the list's change cycle is done.
            fnd::DispatchQueue::main()->async(
                ui::weakAction(this, &MessagePreviewFolderViewController::endPan));
            break;
        }
        endPan();
        break;
    default:
        break;
    }
}

void MessagePreviewFolderViewController::endPan() {
    // Empty when no message was centred at the start, or when the selection has been cleared
    // before a delayed call arrives. The highlights go off in either case.
    if (layout_->selectedIndexPath())
        detectMessageSelection();
    setFunctionHighlighted(true, false);
    setFunctionHighlighted(false, false);
}

void MessagePreviewFolderViewController::setFunctionHighlighted(bool up, bool highlighted) {
    if (up) {
        upLabel_->setHighlighted(highlighted);
        upArrow_->setHighlighted(highlighted);
    } else {
        downLabel_->setHighlighted(highlighted);
        downArrow_->setHighlighted(highlighted);
    }
}

void MessagePreviewFolderViewController::detectMessageSelection() {
    const auto path = layout_->selectedIndexPath();
    if (!path)
        return;
    const double dy = layout_->selectedCenterOffset().y();
    if (std::abs(dy) >= gestureActivationThreshold()) {
        // The block is copied, so it stays whole even if the operations are set up again while it
        // runs.
        const OperationBlock block = dy < 0 ? upOperationBlock_ : downOperationBlock_;
        if (block) {
            // Keeps this screen alive to the end of the method, whatever the operation leads to.
            const auto keep = shared_from_this();
            deletedSelectedIndexPath_.reset();
            // Makes displayedCount() count the page that is about to go, until the pager has been
            // told. It has to be undone before the pager's own deletion below, which must see the
            // smaller number.
            --uncommittedChanges_;
            runningOperation_ = true;
            block(*path);
            runningOperation_ = false;
            ++uncommittedChanges_;
            // Set by deleteCell() during the call above. A refused or failed operation, or one
            // that just opens a chooser, leaves it empty and the page springs back.
            const bool removed = deletedSelectedIndexPath_.has_value();
            if (removed) {
                const ui::IndexPath gone = *deletedSelectedIndexPath_;
                // Of 5 messages, removing row 4 leaves a count of 4 and min(4, 3) shows row 3;
                // removing row 1 shows row 1, where the next message has moved up.
                const qsizetype current = gone.row;
                // Gives the drag direction to the layout before the deletion asks for the final
                // attributes, and the call after the deletion clears it again.
                layout_->willRemoveSelectedIndexPath();
                collectionView_->deleteItemsAtIndexPaths({gone});
                layout_->didRemoveSelectedIndexPath();
                deletedSelectedIndexPath_.reset();
                // The next message moves into the place; after the last one, the one before it.
                keepOffset(xContentOffsetForRow(std::min(current, displayedCount() - 1)));
            }
            // deleteCell() returned early for this page and so skipped its own check for an empty
            // list.
            if (displayedCount() == 0)
                noMoreEmailsHidden(false);
            if (removed)
                return;
        }
    }
    // Reached when the drag was too short, no operation is set, or the page is still in the list
    // after the operation.
    springBack(*path);
}

void MessagePreviewFolderViewController::springBack(const ui::IndexPath& indexPath) {
    // Cleared first, so the attributes fetched below are those of the page at rest. The cell
    // itself is still where the finger left it, and the animation covers the distance between the
    // two.
    layout_->setSelectedIndexPath(std::nullopt);
    layout_->setSelectedCenterOffset({});
    ui::CollectionViewCell* cell = collectionView_->cellForItemAtIndexPath(indexPath);
    const auto attributes = collectionView_->layoutAttributesForItemAtIndexPath(indexPath);
    if (!cell || !attributes) {
        // With nothing to animate, a plain new layout puts the page back.
        layout_->invalidateLayout();
        return;
    }
    ui::Animation(kAnimationDuration).frame(*cell, attributes->frame).alpha(*cell, 1).start();
}

// ---- Empty state, closing and settings

void MessagePreviewFolderViewController::noMoreEmailsHidden(bool hidden) {
    if (!noMoreEmailView_)
        return;
    // Hints and empty state take turns: one is shown when the other is hidden.
    for (ui::View* hint : {static_cast<ui::View*>(upLabel_.get()), static_cast<ui::View*>(downLabel_.get()),
                           static_cast<ui::View*>(upArrow_.get()), static_cast<ui::View*>(downArrow_.get())})
        hint->setHidden(!hidden);
    // The box pops only when the empty state turns from hidden to shown; a repeated call leaves it
    // as it is.
    if (hidden || !noMoreEmailView_->isHidden()) {
        noMoreEmailView_->setHidden(hidden);
        return;
    }
    noMoreEmailView_->setHidden(false);
    // Kept so that the box ends in exactly the transform it had before.
    const QTransform start = emptyFolderBox_->transform();
    // The steps can still run after the screen has gone, so the box is checked before each use.
    QPointer<ui::View> box(emptyFolderBox_.get());
    // The box pops to twice its size and back.
    ui::Animation(0.2, kAnimationDuration)
        .step([box](double progress) {
            if (box)
                box->setTransform(QTransform::fromScale(1 + progress, 1 + progress));
        })
        .start([box, start](bool) {
            if (!box)
                return;
            ui::Animation(0.2)
                .step([box, start](double progress) {
                    if (box)
                        box->setTransform(progress >= 1 ? start
                                                        : QTransform::fromScale(2 - progress, 2 - progress));
                })
                .alpha(*box, 1)
                .start();
        });
}

void MessagePreviewFolderViewController::listButtonPressed() {
    dismissTriageViewWithCompletion({});
}

void MessagePreviewFolderViewController::dismissTriageViewWithCompletion(std::function<void()> completion) {
    ui::NavigationController* navigation = navigationController();
    ui::ViewController* presenter = navigation ? navigation->presentingViewController() : nullptr;
    // Nobody presented the triage view, so there is nothing to dismiss, but the completion still
    // runs for the caller.
    if (!presenter) {
        if (completion)
            completion();
        return;
    }
    ui::View* shown = navigation->view();
    QPointer<ui::View> zoomed(shown);
    // The list has to be opaque behind the triage view while that one fades out and grows to twice
    // its size.
    if (ui::View* list = presenter->view())
        list->setAlpha(1);
    ui::Animation(kAnimationDuration)
        .alpha(*shown, 0)
        .step([zoomed](double progress) {
            if (zoomed)
                zoomed->setTransform(QTransform::fromScale(1 + progress, 1 + progress));
        })
        .start();
    // The completion hangs on the dismissal and not on the zoom, which merely runs beside it.
    presenter->dismissViewControllerAnimated(true, std::move(completion));
}

void MessagePreviewFolderViewController::settingsPressed() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto settings = std::make_shared<MessagePreviewSettingsViewController>(services_, context_);
    auto wrapper = std::make_shared<AppPortraitNavigationController>(settings);
    wrapper->view()->setBackgroundColor(ColorUtils::messagePreviewBackground());
    // Weak for the same reason as in chooseMoveFolder(): the button belongs to a screen the
    // wrapper owns.
    std::weak_ptr<ui::ViewController> weakWrapper = wrapper;
    auto done = BarButtonItemUtils::doneButton([weakWrapper](ui::BarButtonItem&) {
        if (auto presented = weakWrapper.lock())
            presented->dismissViewControllerAnimated(true);
    });
    done->setAccessibilityIdentifier(u"triageSettingsDoneButton"_s);
    settings->navigationItem().setRightBarButtonItem(done);
    navigation->presentViewController(wrapper, true);
}
