/*
 * Slides a table row's content sideways with a pan to uncover what lies behind it: an action
 * label, which acts when pulled far enough, or a strip of buttons, which stays open for a tap. A
 * touch first picks a row for which the delegate offers actions. The pan's start puts the
 * container behind the row's content, its moves shift content offset and container together, and
 * its end settles the row open or closes it. Closing clears the shared state (row, cached row
 * interface, container, hidden section index, flags), and the pans refuse new touches until it is
 * done.
 */
#include "ui/toolkit/SwipeRows.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kSwipeAnimationDuration = 0.3;
// Added once to the fitted width of the label, whose text is centred, so 16 points show on either
// side: a text 68 wide gives a label 100 wide.
constexpr double kActionLabelPadding = 32;
constexpr qsizetype kHiddenSectionIndexCount = std::numeric_limits<int>::max();

bool swipeRowsRTL() {
    return DeviceRTLSupport::layoutDirectionNeedRTL();
}

} // namespace

// ---------------------------------------------------------------- ScrollableTableViewCell

void ScrollableTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const bool rtl = swipeRowsRTL();
    ui::View* content = contentView();
    // The frame arithmetic below is done with the subviews switched to left-to-right; the matching
    // call at the end switches them back, so an early return between the two would leave the row
    // in the wrong direction.
    if (rtl)
        ViewRTLSupport::makeLTRForAllSubviews(*content);
    QRectF f = content->frame();
    if (rtl && accessoryView() && accessoryView()->frame().width() > 0)
        f.moveLeft(0);
    // The content covers the whole row (what a slide uncovers lies behind it), except the part of
    // a slid row that is out of sight or uncovered.
    content->setFrame(frameWithinClearance(QRectF(f.x(), f.y(), frame().width(), f.height())));
    if (rtl)
        ViewRTLSupport::makeRTLForAllSubviews(*content);
}

// ---------------------------------------------------------------- SwipeRowPanGesture

SwipeRowPanGesture::SwipeRowPanGesture(ui::TableView& tableView)
    : ui::PanGestureRecognizer(tableView) {}

// Null when the recognizer's view is not a table view or there is none; callers test for that
// before they use it.
ui::TableView* SwipeRowPanGesture::table() const {
    return dynamic_cast<ui::TableView*>(view());
}

ui::View* SwipeRowPanGesture::rowContainerView() {
    if (!container_)
        container_ = std::make_shared<ui::View>(QRectF());
    return container_.get();
}

// The interface is looked up once and then kept, even after the row has changed or can no longer
// be found. Code that moves on to another row, or wants the present cell of the same row, must
// reset scrollView_ first. Null while no row is set or there is no table.
ScrollableViewInterfaceForCell* SwipeRowPanGesture::rowInterface() {
    if (!scrollView_ && indexPath() && table())
        scrollView_ = TableViewUtils::scrollViewForRowAtIndexPath(*table(), *indexPath());
    return scrollView_.get();
}

void SwipeRowPanGesture::setEnabled(bool enabled) {
    ui::PanGestureRecognizer::setEnabled(enabled);
    // With the flag cleared, handlePanGesture ignores the Changed and Ended states of a drag that
    // was under way.
    if (!enabled)
        gestureActive_ = false;
}

void SwipeRowPanGesture::hideSectionIndex() {
    ui::TableView* tableView = table();
    // A saved count means the index is hidden already. Saving again would store the hiding value
    // itself, and restoreSectionIndex would then put that back instead of the table's own minimum.
    if (!tableView || restoreSectionIndexMinimumDisplayRowCount_)
        return;
    restoreSectionIndexMinimumDisplayRowCount_ = tableView->sectionIndexMinimumDisplayRowCount();
    tableView->setSectionIndexMinimumDisplayRowCount(kHiddenSectionIndexCount);
    tableView->reloadSectionIndexTitles();
}

void SwipeRowPanGesture::restoreSectionIndex() {
    if (ui::TableView* tableView = table()) {
        tableView->setSectionIndexMinimumDisplayRowCount(
            restoreSectionIndexMinimumDisplayRowCount_.value_or(0));
        tableView->reloadSectionIndexTitles();
    }
    restoreSectionIndexMinimumDisplayRowCount_.reset();
}

// Remembers the row by path and, when there is an identity, also by key. No row, or no identity,
// leaves the key empty, and then indexPath() answers with the stored path.
void SwipeRowPanGesture::setRow(std::optional<ui::IndexPath> row) {
    indexPath_ = row;
    rowKey_ = row && identity_ ? identity_.keyAt(*row) : QString();
}

// With a key the row is searched for at every call, so the answer follows the row as it moves and
// is empty once the row has gone. The stored path is then not consulted, which is why the follow
// functions do nothing when there is an identity.
std::optional<ui::IndexPath> SwipeRowPanGesture::indexPath() const {
    if (identity_ && !rowKey_.isEmpty())
        return identity_.find(rowKey_);
    return indexPath_;
}

// An insertion at or above the remembered row pushes it down: with row 5 remembered, inserting at
// 3 or 5 makes it 6, while inserting at 6 or in another section changes nothing.
void SwipeRowPanGesture::followInsertedRow(const ui::IndexPath& inserted) {
    if (identity_)
        return;
    if (indexPath_ && indexPath_->section == inserted.section && inserted.row <= indexPath_->row)
        indexPath_->row += 1;
}

// True only when the remembered key no longer finds a row; the caller then has to close the swipe.
// Without an identity or a key it is false, and followDeletedRow does this work.
bool SwipeRowPanGesture::openRowWent() {
    if (!identity_ || rowKey_.isEmpty() || identity_.find(rowKey_))
        return false;
    // Switching off and on drops a drag in progress, since setEnabled(false) clears
    // gestureActive_. A recognizer that is disabled already is left so, not switched on by
    // accident.
    if (isEnabled()) {
        setEnabled(false);
        setEnabled(true);
    }
    return true;
}

// True only when the remembered row itself was deleted. With row 5 remembered, deleting row 2
// makes it 4 and gives false, deleting row 7 gives false, and deleting row 5 gives true with the
// stored path left as it is for the caller's reset to clear.
bool SwipeRowPanGesture::followDeletedRow(const ui::IndexPath& deleted) {
    if (identity_)
        return false;
    if (!indexPath_ || indexPath_->section != deleted.section)
        return false;
    if (deleted.row != indexPath_->row) {
        if (deleted.row < indexPath_->row)
            indexPath_->row -= 1;
        return false;
    }
    if (isEnabled()) {
        setEnabled(false);
        setEnabled(true);
    }
    return true;
}

// ---------------------------------------------------------------- CellActionSwipeGesture

CellActionSwipeGesture* CellActionSwipeGesture::attach(ui::TableView& tableView) {
    return new CellActionSwipeGesture(tableView);
}

CellActionSwipeGesture::CellActionSwipeGesture(ui::TableView& tableView)
    : SwipeRowPanGesture(tableView) {
    addTarget([this](ui::GestureRecognizer&) { handlePanGesture(); });
}

std::shared_ptr<DynamicTypeLabel> CellActionSwipeGesture::defaultActionLabel() {
    auto label = std::make_shared<HighlightLabel>();
    label->setText(fnd::localized(u"Actions"_qs));
    label->setFont(FontUtils::helveticaNeueLightHeadline3());
    label->setTypeCategory(QString::fromUtf16(DynamicTypeHeadline3));
    label->setTextColor(ColorUtils::AppPrimaryActionColor());
    label->setBackgroundColor(ColorUtils::actionButtonBackground());
    // The highlighted colours show while the pull is long enough to trigger the action;
    // moveScrollViewContent switches them on and off during the drag.
    label->setHighlightedTextColor(ColorUtils::AppPrimaryContrastActionColor());
    label->setHighlightedBackgroundColor(ColorUtils::AppPrimaryActionColor());
    label->sizeToFit();
    return label;
}

// Tells how far the row is open as a positive number in both layout directions: a row open by 30
// points has a content offset of 30 in a left-to-right layout and of -30 in a right-to-left one.
// setRowOffset applies the same sign the other way round. 0 when there is no row.
double CellActionSwipeGesture::rowOffset() {
    auto* row = rowInterface();
    if (!row)
        return 0;
    const double x = row->contentOffset().x();
    return swipeRowsRTL() ? -x : x;
}

void CellActionSwipeGesture::setRowOffset(double d) {
    if (auto* row = rowInterface())
        row->setContentOffset(QPointF(swipeRowsRTL() ? -d : d, 0));
}

// The frame is in the row's content coordinates, so adding the offset cancels the scrolling and
// the container stands still while the content slides off it. In a row 320 wide with a label of
// 100 and an offset of 40, x is 260, which appears at 260 - 40 = 220, flush with the right edge.
// In a right-to-left layout -d pins it to the left edge likewise.
QRectF CellActionSwipeGesture::rectForContainerWithOffset(double d) {
    auto* row = rowInterface();
    const QRectF b = row ? row->bounds() : QRectF();
    const double w = actionLabel_ ? actionLabel_->frame().width() : actionLabelWidth_;
    if (swipeRowsRTL())
        return QRectF(-d, 0, w, b.height());
    return QRectF(b.width() - w + d, 0, w, b.height());
}

// Fits the label, adds the padding and stores the sum as the pull that triggers the action. The
// label is fitted anew each time, so passing the current one again does not pile up padding;
// scaleDynamicType relies on this. Null drops the label but keeps the last width.
void CellActionSwipeGesture::setActionLabel(const std::shared_ptr<DynamicTypeLabel>& label) {
    if (actionLabel_ && actionLabel_ != label)
        actionLabel_->removeFromSuperview();
    actionLabel_ = label;
    if (!label)
        return;
    label->sizeToFit();
    actionLabelWidth_ = label->frame().width() + kActionLabelPadding;
    label->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setContentMode(ui::ContentMode::Center);
    label->setFrame(QRectF(0, 0, actionLabelWidth_, actionLabelContainerView()->frame().height()));
    actionLabelContainerView()->addSubview(label);
}

bool CellActionSwipeGesture::shouldReceiveTouch(const QPointF& windowPoint, ui::View*) {
    ui::TableView* tableView = table();
    if (!tableView || preventTouch_)
        return false;
    // A row remembered from an earlier touch takes the touch wherever it lands, without asking the
    // delegate; startCellScrollPanning then chooses the row by the gesture's location.
    if (indexPath() && rowInterface())
        return true;
    const QPointF point = tableView->convertPointFromView(windowPoint, nullptr);
    const auto row = tableView->indexPathForRowAtPoint(point);
    if (!row)
        return false;
    auto delegate = cellActionDelegate();
    if (!delegate || !delegate->actionLabelForRowAtIndexPath(*this, *row))
        return false;
    // The label obtained above only proves that the row has an action. The one shown is asked for
    // again when the pan starts.
    setRow(row);
    return true;
}

bool CellActionSwipeGesture::shouldBegin() {
    // Only a swipe at least as horizontal as it is vertical starts; a vertical pan leaves the
    // touch to the table, which scrolls.
    const QPointF v = velocityInView(view());
    return std::abs(v.y()) <= std::abs(v.x());
}

// Other recognizers may run alongside until the swipe has taken hold of a row; after that the
// swipe excludes them, so the table does not scroll under it.
bool CellActionSwipeGesture::canRecognizeSimultaneouslyWith(ui::GestureRecognizer&) {
    return !gestureActive_;
}

void CellActionSwipeGesture::handlePanGesture() {
    switch (state()) {
    case State::Began:
        startCellScrollPanning();
        break;
    case State::Changed:
        if (gestureActive_)
            moveScrollViewContent();
        break;
    case State::Ended: {
        if (!gestureActive_)
            break;
        const double d = rowOffset();
        // Letting go at or beyond the label's width acts; anything less closes the row. With a
        // label of 100, a release at 140 brings row and label back to 100 and tells the delegate,
        // while a release at 80 just closes.
        if (d >= actionLabelWidth_) {
            actionLabelContainerView()->setBackgroundColor(actionLabel_ ? actionLabel_->backgroundColor()
                                                                        : QColor());
            const double fromWidth = actionLabel_ ? actionLabel_->frame().width() : actionLabelWidth_;
            const double to = actionLabelWidth_;
            // The animation steps hold a bare this and may run after the gesture is destroyed. The
            // weak pointer expires together with alive_, so each step tests it before touching a
            // member.
            const std::weak_ptr<bool> alive = alive_;
            ui::Animation(kSwipeAnimationDuration)
                .step([this, alive, d, fromWidth, to](double t) {
                    if (alive.expired())
                        return;
                    if (actionLabel_) {
                        QRectF f = actionLabel_->frame();
                        f.setWidth(fromWidth + (to - fromWidth) * t);
                        actionLabel_->setFrame(f);
                    }
                    const double offset = d + (to - d) * t;
                    setRowOffset(offset);
                    if (rowInterface())
                        actionLabelContainerView()->setFrame(rectForContainerWithOffset(offset));
                })
                .start();
            // The delegate is told right after the animation is started, not from its completion,
            // so it may be called while the row is still settling. The row stays open until
            // something closes it, for example hideActionLabel.
            if (indexPath())
                if (auto delegate = cellActionDelegate())
                    delegate->didSelectActionForRowAtIndexPath(*this, *indexPath());
        } else {
            resetSwipeGestureWithCompletionBlock({});
        }
        break;
    }
    case State::Cancelled:
    case State::Failed:
        resetSwipeGestureWithCompletionBlock({});
        break;
    default:
        break;
    }
}

// Chooses the row again by the gesture's location and fetches a fresh label. If there is no row
// there, or the delegate gives no label, the row remembered from the touch stays in use.
void CellActionSwipeGesture::startCellScrollPanning() {
    ui::TableView* tableView = table();
    if (!tableView)
        return;
    const QPointF location = locationInView(tableView);
    if (auto row = TableViewUtils::indexPathForGestureLocation(*tableView, location)) {
        if (auto delegate = cellActionDelegate()) {
            if (auto label = delegate->actionLabelForRowAtIndexPath(*this, *row)) {
                setRow(row);
                setActionLabel(label);
                // The cached interface belongs to the row used before; dropping it here makes
                // rowOffset and rowInterface below work on the row just chosen.
                scrollView_.reset();
            }
        }
    }
    startPoint_ = location;
    // A row that is already open goes on from where it stands: moveScrollViewContent adds the
    // finger's travel to this offset.
    initialContentOffset_ = QPointF(rowOffset(), 0);
    hideSectionIndex();
    auto* row = rowInterface();
    if (!row)
        return;
    // The container gets its frame first, because the label takes its height from it. Index 0 then
    // places the container behind the row's other subviews, so it shows only where the content has
    // slid away.
    actionLabelContainerView()->setFrame(rectForContainerWithOffset(rowOffset()));
    if (actionLabel_)
        actionLabel_->setFrame(QRectF(0, 0, actionLabel_->frame().width(), container_->frame().height()));
    row->insertSubviewAtIndex(container_, 0);
    // Set last: when there is no row to slide, the return above leaves the flag as it was and
    // nothing has been inserted.
    gestureActive_ = true;
}

void CellActionSwipeGesture::moveScrollViewContent() {
    ui::TableView* tableView = table();
    if (!tableView)
        return;
    const double x = locationInView(tableView).x();
    // Travel is positive in the opening direction of either layout. With a start at 300 and the
    // finger at 180, left to right, it is 120.
    const double travel = swipeRowsRTL() ? x - startPoint_.x() : startPoint_.x() - x;
    const bool armed = travel >= actionLabelWidth_;
    if (actionLabel_) {
        actionLabel_->setHighlighted(armed);
        QRectF f = actionLabel_->frame();
        // Past the trigger point the label grows with the pull, so it fills the whole uncovered
        // part: a travel of 120 with a label of 100 makes it 120 wide, while a travel of 70 leaves
        // it at 100. This must come before the container's frame is set, as
        // rectForContainerWithOffset reads the label's width.
        f.setWidth(armed ? travel : actionLabelWidth_);
        actionLabel_->setFrame(f);
    }
    // The offset stops at 0, so the row cannot be dragged past its closed position to the other
    // side.
    const double d = std::max(initialContentOffset_.x() + travel, 0.0);
    setRowOffset(d);
    actionLabelContainerView()->setFrame(rectForContainerWithOffset(d));
}

// Slides the row shut from where it stands, then forgets it. preventTouch_ is raised at once and
// lowered at the end, so no new touch can pick a row halfway through. The completion runs last,
// when all state is cleared, and is not called if the gesture has been destroyed meanwhile.
void CellActionSwipeGesture::resetSwipeGestureWithCompletionBlock(std::function<void()> completion) {
    const double d = rowOffset();
    preventTouch_ = true;
    const std::weak_ptr<bool> alive = alive_;
    auto finish = [this, alive, completion = std::move(completion)](bool) {
        if (alive.expired())
            return;
        restoreSectionIndex();
        if (container_)
            container_->removeFromSuperview();
        if (actionLabel_)
            actionLabel_->removeFromSuperview();
        scrollView_.reset();
        setRow(std::nullopt);
        actionLabel_.reset();
        gestureActive_ = false;
        preventTouch_ = false;
        if (completion)
            completion();
    };
    // A row at offset 0 has nothing to slide, so the clean-up gets a zero duration. Otherwise the
    // offset shrinks in proportion: from 100 it is 75 at t = 0.25.
    ui::Animation(d == 0 ? 0 : kSwipeAnimationDuration)
        .step([this, alive, d](double t) {
            if (alive.expired() || !rowInterface())
                return;
            const double offset = d * (1 - t);
            setRowOffset(offset);
            actionLabelContainerView()->setFrame(rectForContainerWithOffset(offset));
        })
        .start(std::move(finish));
}

// Puts the row into its fully open position first and closes it from there, because the table may
// show the row in another cell by now. Does nothing while a closing is already running or when no
// row is remembered.
void CellActionSwipeGesture::hideActionLabel() {
    if (preventTouch_)
        return;
    if (indexPath()) {
        reapplyGesture();
        resetSwipeGestureWithCompletionBlock({});
    }
}

// Opens the remembered row again by exactly the label's width, in whatever cell shows it now;
// hence the cached interface is dropped first. The label's width is put back before the
// container's frame is worked out from it.
void CellActionSwipeGesture::reapplyGesture() {
    scrollView_.reset();
    auto* row = rowInterface();
    if (!row)
        return;
    if (actionLabel_) {
        QRectF f = actionLabel_->frame();
        f.setWidth(actionLabelWidth_);
        actionLabel_->setFrame(f);
    }
    actionLabelContainerView()->setFrame(rectForContainerWithOffset(actionLabelWidth_));
    row->insertSubviewAtIndex(container_, 0);
    if (actionLabel_)
        actionLabel_->setHighlighted(true);
    setRowOffset(actionLabelWidth_);
}

void CellActionSwipeGesture::scaleDynamicType() {
    if (!actionLabel_)
        return;
    actionLabel_->scaleDynamicType();
    actionLabel_->sizeToFit();
    // Setting the same label again adds the padding to its new fitted width and renews the trigger
    // distance; an open row then has to be laid out again to match.
    setActionLabel(actionLabel_);
    if (indexPath())
        reapplyGesture();
}

void CellActionSwipeGesture::didInsertCellAtIndexPath(const ui::IndexPath& inserted) {
    followInsertedRow(inserted);
}

void CellActionSwipeGesture::didDeleteCellAtIndexPath(const ui::IndexPath& deleted) {
    if (followDeletedRow(deleted))
        resetSwipeGestureWithCompletionBlock({});
}

// The counterpart of the insert and delete calls for a gesture with an identity: those do nothing
// then, and this one does nothing without an identity.
void CellActionSwipeGesture::rowsChanged() {
    if (openRowWent())
        resetSwipeGestureWithCompletionBlock({});
}

// ---------------------------------------------------------------- CellActionButtonGesture

// While a row is open, a recognizer on the window takes every touch that is neither on the open
// row's content nor on one of its buttons, so the table does not scroll and nothing else acts;
// the touch closes the row.
class CellActionButtonGesture::CancelRecognizers {
public:
    class Swallow : public ui::GestureRecognizer {
    public:
        Swallow(ui::View& window, CellActionButtonGesture& owner)
            : ui::GestureRecognizer(window)
            , owner_(&owner) {}
        // Lets a touch through when no row is open, when it is on one of the buttons, or when it
        // is on the open row's content outside the button container. While the row is closing, its
        // content counts as outside too, so a touch there is swallowed.
        bool shouldReceiveTouch(const QPointF&, ui::View* touched) override {
            if (!owner_ || !owner_->gestureActive_)
                return false;
            for (const auto& button : owner_->buttons_)
                if (touched && (touched == button.get() || touched->isDescendantOfView(button.get())))
                    return false;
            if (auto* row = owner_->rowInterface())
                if (touched && owner_->indexPath() && touched->isDescendantOfView(row->view()) &&
                    !touched->isDescendantOfView(owner_->container_.get()) && !owner_->preventTouch_)
                    return false;
            return true;
        }
        bool canRecognizeSimultaneouslyWith(ui::GestureRecognizer&) override { return false; }
        int swallowed() const { return swallowed_; }

    protected:
        void touchBegan(const QPointF&) override {
            // Recognizes as soon as the finger goes down, without waiting for it to lift. The
            // state is tested afterwards because only a recognition that went through may count
            // and close the row.
            recognize(State::Ended);
            if (state() == State::Ended) {
                ++swallowed_;
                if (owner_ && !owner_->preventTouch_)
                    owner_->resetCellSwipeGesture();
            }
        }
        void touchMoved(const QPointF&) override {}
        void touchEnded(const QPointF&) override {}

    private:
        // Becomes null when the gesture is deleted, and this recognizer then lets every touch
        // pass.
        QPointer<CellActionButtonGesture> owner_;
        int swallowed_ = 0;
    };
    QPointer<Swallow> swallow;
};

CellActionButtonGesture* CellActionButtonGesture::attach(ui::TableView& tableView) {
    return new CellActionButtonGesture(tableView);
}

CellActionButtonGesture::CellActionButtonGesture(ui::TableView& tableView)
    : SwipeRowPanGesture(tableView) {
    addTarget([this](ui::GestureRecognizer&) { handlePanGesture(); });
}

double CellActionButtonGesture::rowOffset() {
    auto* row = rowInterface();
    return row ? row->contentOffset().x() : 0;
}

QRectF CellActionButtonGesture::rectForContainerWithOffset(double d) {
    auto* row = rowInterface();
    const QRectF b = row ? row->bounds() : QRectF();
    return QRectF(b.width() - buttonsWidth_ + d, 0, buttonsWidth_, b.height());
}

void CellActionButtonGesture::ensureCancelRecognizers() {
    ui::Window* window = view()->window();
    if (!window)
        return;
    if (!cancel_)
        cancel_ = std::make_shared<CancelRecognizers>();
    // Runs for each touch the table gets, so a recognizer already on the right window is kept. If
    // the table has moved to another window, the old recognizer is deleted and a new one made
    // there; the QPointer is null if it was destroyed before, and deleting null does nothing.
    if (cancel_->swallow && cancel_->swallow->view() == window)
        return;
    delete cancel_->swallow.data();
    cancel_->swallow = new CancelRecognizers::Swallow(*window, *this);
}

void CellActionButtonGesture::setButtonArray(std::vector<std::shared_ptr<ui::Button>> buttons) {
    buttons_ = std::move(buttons);
    ui::View* container = buttonContainerView();
    // A copy of the list, since removing a subview changes the container's own list during the
    // loop.
    const auto old = container->subviews();
    for (const auto& subview : old)
        subview->removeFromSuperview();
    double x = 0;
    for (const auto& button : buttons_) {
        // Buttons stand side by side from the left, each at least 44 wide. Fitted widths of 30 and
        // 80 become 44 and 80, placed at 0 and 44, and buttonsWidth_ is 124, the offset at which
        // the row is fully open. An empty list gives 0.
        const double width = std::max(ButtonUtils::intrinsicSizeWithContentInsets(*button).width(), 44.0);
        button->setFrame(QRectF(x, 0, width, container->frame().height()));
        button->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
        container->addSubview(button);
        x += width;
    }
    buttonsWidth_ = x;
}

bool CellActionButtonGesture::shouldReceiveTouch(const QPointF& windowPoint, ui::View* touched) {
    ui::TableView* tableView = table();
    if (!tableView || preventTouch_)
        return false;
    ensureCancelRecognizers();
    auto* row = indexPath() ? rowInterface() : nullptr;
    if (!row) {
        const auto at =
            tableView->indexPathForRowAtPoint(tableView->convertPointFromView(windowPoint, nullptr));
        if (!at)
            return false;
        auto delegate = cellActionDelegate();
        auto buttons = delegate ? delegate->actionsForRowAtIndexPath(*this, *at)
                                : std::vector<std::shared_ptr<ui::Button>>();
        if (buttons.empty())
            return false;
        setRow(at);
        setButtonArray(std::move(buttons));
        return true;
    }
    bool onButton = false;
    for (const auto& button : buttons_)
        if (touched && (touched == button.get() || touched->isDescendantOfView(button.get())))
            onButton = true;
    // With a row remembered, the pan takes only touches on its content. A touch elsewhere, a
    // button included, is refused and starts closing the row; if the row was picked but never
    // slid, its offset is 0 and the closing has no duration.
    if (touched && touched->isDescendantOfView(row->view()) && !onButton &&
        !touched->isDescendantOfView(container_.get()))
        return true;
    resetCellSwipeGesture();
    return false;
}

bool CellActionButtonGesture::shouldBegin() {
    const QPointF v = velocityInView(view());
    ui::TableView* tableView = table();
    const bool overRow =
        tableView && TableViewUtils::indexPathForGestureLocation(*tableView, locationInView(tableView));
    // A velocity of (-200, 50) over a row starts the pan; (-50, 200) does not, and the refusal
    // also closes or forgets the remembered row.
    if (std::abs(v.y()) <= std::abs(v.x()) && overRow)
        return true;
    resetCellSwipeGesture();
    return false;
}

bool CellActionButtonGesture::canRecognizeSimultaneouslyWith(ui::GestureRecognizer& other) {
    if (!gestureActive_)
        return true;
    // During a swipe only the window recognizer that swallows outside touches may run alongside.
    return cancel_ && &other == cancel_->swallow.data();
}

void CellActionButtonGesture::handlePanGesture() {
    switch (state()) {
    case State::Began:
        startCellScrollPanning();
        break;
    case State::Changed:
        if (gestureActive_)
            moveScrollViewContent();
        break;
    case State::Ended:
        if (gestureActive_)
            snapScrollViewContentToEdge();
        break;
    case State::Cancelled:
    case State::Failed:
        resetCellSwipeGesture();
        break;
    default:
        break;
    }
}

void CellActionButtonGesture::startCellScrollPanning() {
    ui::TableView* tableView = table();
    if (!tableView)
        return;
    const QPointF location = locationInView(tableView);
    if (auto at = TableViewUtils::indexPathForGestureLocation(*tableView, location)) {
        if (auto delegate = cellActionDelegate()) {
            auto buttons = delegate->actionsForRowAtIndexPath(*this, *at);
            if (!buttons.empty()) {
                setRow(at);
                // Reset before anything below asks for the offset, or the row used before would be
                // measured and moved.
                scrollView_.reset();
                setButtonArray(std::move(buttons));
            }
        }
    }
    startPoint_ = location;
    initialContentOffset_ = QPointF(rowOffset(), 0);
    hideSectionIndex();
    auto* row = rowInterface();
    if (!row)
        return;
    buttonContainerView()->setFrame(rectForContainerWithOffset(rowOffset()));
    // setButtonArray gave the buttons the height the container had then, perhaps that of an
    // earlier row. They are set to this row's height now that the container has its frame.
    for (const auto& button : buttons_) {
        QRectF f = button->frame();
        f.setHeight(container_->frame().height());
        button->setFrame(f);
    }
    row->insertSubviewAtIndex(container_, 0);
    gestureActive_ = true;
}

void CellActionButtonGesture::moveScrollViewContent() {
    ui::TableView* tableView = table();
    auto* row = rowInterface();
    if (!tableView || !row)
        return;
    const double d =
        std::max(startPoint_.x() - locationInView(tableView).x() + initialContentOffset_.x(), 0.0);
    row->setContentOffset(QPointF(d, 0));
    buttonContainerView()->setFrame(rectForContainerWithOffset(d));
}

void CellActionButtonGesture::snapScrollViewContentToEdge() {
    const double vx = velocityInView(view()).x();
    // The direction of the finger decides before the distance: any leftward speed opens the row
    // and any rightward speed closes it. Only at a standstill does the halfway mark count: with
    // 150 points of buttons, 75 opens and 74 closes.
    if (vx < 0 || (vx == 0 && rowOffset() >= buttonsWidth_ / 2))
        showButtons();
    else
        resetCellSwipeGesture();
}

// Slides to the full width of the buttons from either side, as a pull may have gone beyond it.
// gestureActive_ stays set afterwards, which keeps the window recognizer at work while the row is
// open.
void CellActionButtonGesture::showButtons() {
    const double from = rowOffset();
    const double to = buttonsWidth_;
    const std::weak_ptr<bool> alive = alive_;
    ui::Animation(kSwipeAnimationDuration)
        .step([this, alive, from, to](double t) {
            if (alive.expired())
                return;
            if (auto* row = rowInterface()) {
                const double d = from + (to - from) * t;
                row->setContentOffset(QPointF(d, 0));
                buttonContainerView()->setFrame(rectForContainerWithOffset(d));
            }
        })
        .start();
}

void CellActionButtonGesture::resetCellSwipeGesture() {
    // Several paths ask for closing during one touch: the window recognizer, shouldReceiveTouch,
    // shouldBegin and the pan's end. The first one wins; a second animation would start from a
    // half-closed offset and clean up twice.
    if (preventTouch_)
        return;
    const double d = rowOffset();
    preventTouch_ = true;
    const std::weak_ptr<bool> alive = alive_;
    ui::Animation(d == 0 ? 0 : kSwipeAnimationDuration)
        .step([this, alive, d](double t) {
            if (alive.expired())
                return;
            if (auto* row = rowInterface()) {
                row->setContentOffset(QPointF(d * (1 - t), 0));
                buttonContainerView()->setFrame(rectForContainerWithOffset(d * (1 - t)));
            }
        })
        .start([this, alive](bool) {
            if (alive.expired())
                return;
            restoreSectionIndex();
            if (container_)
                container_->removeFromSuperview();
            for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it)
                (*it)->removeFromSuperview();
            scrollView_.reset();
            setRow(std::nullopt);
            // Releases the buttons and sets buttonsWidth_ to 0, so nothing of this row is left for
            // the next one. The flags fall last: only then do the window recognizer let touches
            // pass and the pan accept new ones.
            setButtonArray({});
            gestureActive_ = false;
            preventTouch_ = false;
        });
}

void CellActionButtonGesture::insertCell(const ui::IndexPath& inserted) {
    followInsertedRow(inserted);
}

// Closes the swipe only if the deleted row was the remembered one; for a deletion above it in its
// section, just the stored path moves up.
void CellActionButtonGesture::deleteCell(const ui::IndexPath& deleted) {
    if (followDeletedRow(deleted))
        resetCellSwipeGesture();
}
