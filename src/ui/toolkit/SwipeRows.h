// Swipe-to-act rows and swipe-to-reveal buttons on table rows.
//
// CellActionSwipeGesture: a pan on a table view that slides one row towards its leading side and
// uncovers an action label at the table's trailing edge; past the label's width it arms (the label
// takes its highlighted colours) and letting go there holds the row open at the label's width and
// asks the delegate to act; letting go earlier slides the row back. The screen closes the row with
// resetSwipeGestureWithCompletionBlock when its sheet is done.
//
// CellActionButtonGesture: a pan that uncovers a row of buttons behind the row and lets the row rest
// open; a leftward flick or a swipe past half the buttons opens it, anything else closes it, and
// while a row is open other pans and taps in the window close it instead of acting.
//
// Rows slide through the row-scrolling interface (TableUtils): a ScrollableTableViewCell scrolls
// its own bounds, so what is uncovered is drawn inside the row. Main thread only.
#pragma once

#include "platform/ui/Gestures.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/RowIdentity.h"
#include "ui/toolkit/TableUtils.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DynamicTypeLabel;
namespace ui {
class Button;
}

// A row whose content view has the whole width of the row, so that what lies behind it shows only
// when the row slides; the base of every swipeable row.
class ScrollableTableViewCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    void layoutSubviews() override;
};

// What both row gestures share: a pan on a table view that slides one row (through the row-scrolling
// interface) with a container behind it, hides the section index meanwhile, and follows rows
// inserted and deleted above the open one: by the row's key when the screen gives the gesture its
// rows' identity (the open row's place is then found when asked, and rowsChanged() closes it once
// it went), else by the changes the screen forwards.
class SwipeRowPanGesture : public ui::PanGestureRecognizer {
public:
    // The open row (or the one under the finger), where it is now.
    std::optional<ui::IndexPath> indexPath() const;
    // Keeps the open row by its key from now on.
    void setRowIdentity(RowIdentity identity) { identity_ = std::move(identity); }
    bool isGestureActive() const { return gestureActive_; }
    void setEnabled(bool enabled) override;

protected:
    explicit SwipeRowPanGesture(ui::TableView& tableView);
    ui::TableView* table() const;
    // The view behind the row that holds what the slide uncovers (made on first use).
    ui::View* rowContainerView();
    ScrollableViewInterfaceForCell* rowInterface();
    void hideSectionIndex();
    void restoreSectionIndex();
    void setRow(std::optional<ui::IndexPath> row);
    // With the rows' identity: whether the open row went (the gesture in progress is then cancelled
    // and the caller closes the row).
    bool openRowWent();
    // The open row moves down with a row inserted at or above it.
    void followInsertedRow(const ui::IndexPath& inserted);
    // The open row moves up with a row deleted above it; true when the open row itself went (the
    // gesture in progress is then cancelled and the caller closes the row).
    bool followDeletedRow(const ui::IndexPath& deleted);

    std::optional<ui::IndexPath> indexPath_;
    RowIdentity identity_;
    QString rowKey_;
    std::unique_ptr<ScrollableViewInterfaceForCell> scrollView_;
    std::shared_ptr<ui::View> container_;
    QPointF startPoint_;
    QPointF initialContentOffset_;
    std::optional<qsizetype> restoreSectionIndexMinimumDisplayRowCount_;
    bool preventTouch_ = false;
    bool gestureActive_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CellActionSwipeGesture;

class CellActionSwipeDelegate {
public:
    virtual ~CellActionSwipeDelegate() = default;
    // The label to uncover for the row, or null: the row has no action and cannot be swiped.
    virtual std::shared_ptr<DynamicTypeLabel>
    actionLabelForRowAtIndexPath(CellActionSwipeGesture& gesture, const ui::IndexPath& indexPath) = 0;
    // The user let go of an armed swipe on the row.
    virtual void didSelectActionForRowAtIndexPath(CellActionSwipeGesture& gesture,
                                                  const ui::IndexPath& indexPath) = 0;
};

class CellActionSwipeGesture : public SwipeRowPanGesture {
public:
    // A new gesture on the table view (owned by it).
    static CellActionSwipeGesture* attach(ui::TableView& tableView);

    // "Actions" in the light third headline, action colours, highlighted colours inverted; fitted.
    static std::shared_ptr<DynamicTypeLabel> defaultActionLabel();

    std::shared_ptr<CellActionSwipeDelegate> cellActionDelegate() const { return delegate_.lock(); }
    void setCellActionDelegate(const std::weak_ptr<CellActionSwipeDelegate>& delegate) {
        delegate_ = delegate;
    }

    DynamicTypeLabel* actionLabel() const { return actionLabel_.get(); }
    ui::View* actionLabelContainerView() { return rowContainerView(); }
    double actionLabelWidth() const { return actionLabelWidth_; }
    bool isClosing() const { return preventTouch_; }

    void setActionLabel(const std::shared_ptr<DynamicTypeLabel>& label);
    // Closes the open row over 0.3 s (at once when it is closed), then clears the state and runs the block.
    void resetSwipeGestureWithCompletionBlock(std::function<void()> completion);
    void hideActionLabel();
    void reapplyGesture();
    void scaleDynamicType();
    // The changes of the table, forwarded by a screen that gave no row identity.
    void didInsertCellAtIndexPath(const ui::IndexPath& indexPath);
    void didDeleteCellAtIndexPath(const ui::IndexPath& indexPath);
    // The list changed (with the rows' identity): the open row closes when it went.
    void rowsChanged();

    // The row's offset towards its leading side (positive in both directions).
    double rowOffset();

    bool shouldBegin() override;
    bool shouldReceiveTouch(const QPointF& windowPoint, ui::View* touchedView) override;
    bool canRecognizeSimultaneouslyWith(ui::GestureRecognizer& other) override;

private:
    explicit CellActionSwipeGesture(ui::TableView& tableView);
    void setRowOffset(double d);
    QRectF rectForContainerWithOffset(double d);
    void handlePanGesture();
    void startCellScrollPanning();
    void moveScrollViewContent();

    std::weak_ptr<CellActionSwipeDelegate> delegate_;
    std::shared_ptr<DynamicTypeLabel> actionLabel_;
    double actionLabelWidth_ = 0;
};

class CellActionButtonGesture;

class CellActionButtonsDelegate {
public:
    virtual ~CellActionButtonsDelegate() = default;
    // The row's buttons (with their own actions); none: the row cannot be swiped.
    virtual std::vector<std::shared_ptr<ui::Button>>
    actionsForRowAtIndexPath(CellActionButtonGesture& gesture, const ui::IndexPath& indexPath) = 0;
};

class CellActionButtonGesture : public SwipeRowPanGesture {
public:
    static CellActionButtonGesture* attach(ui::TableView& tableView);

    std::shared_ptr<CellActionButtonsDelegate> cellActionDelegate() const { return delegate_.lock(); }
    void setCellActionDelegate(const std::weak_ptr<CellActionButtonsDelegate>& delegate) {
        delegate_ = delegate;
    }

    double buttonsWidth() const { return buttonsWidth_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttonArray() const { return buttons_; }
    ui::View* buttonContainerView() { return rowContainerView(); }

    void setButtonArray(std::vector<std::shared_ptr<ui::Button>> buttons);
    void showButtons();
    void resetCellSwipeGesture();
    void insertCell(const ui::IndexPath& indexPath);
    void deleteCell(const ui::IndexPath& indexPath);
    double rowOffset();

    bool shouldBegin() override;
    bool shouldReceiveTouch(const QPointF& windowPoint, ui::View* touchedView) override;
    bool canRecognizeSimultaneouslyWith(ui::GestureRecognizer& other) override;

private:
    explicit CellActionButtonGesture(ui::TableView& tableView);
    QRectF rectForContainerWithOffset(double d);
    void handlePanGesture();
    void startCellScrollPanning();
    void moveScrollViewContent();
    void snapScrollViewContentToEdge();
    void ensureCancelRecognizers();

    std::weak_ptr<CellActionButtonsDelegate> delegate_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    double buttonsWidth_ = 0;
    class CancelRecognizers;
    std::shared_ptr<CancelRecognizers> cancel_;
};
