// Table, collection and gesture helpers: cell dequeue and configuration, contact-match bolding, the
// row hairline and busy accessory, the row-sliding interface of the swipe gestures, table heights
// and row look-ups with clamping, runs of collection index paths, tap recognizers with a tap count
// and the drag handler. Main thread only.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the swipe gestures treat as a row's scroll view: setting the offset slides the row cell.
class ScrollableViewInterfaceForCell {
public:
    virtual ~ScrollableViewInterfaceForCell() = default;
    virtual ui::View* view() const = 0;
    virtual QPointF contentOffset() const = 0;
    virtual void setContentOffset(const QPointF& offset) = 0;
    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF& bounds) = 0;
    virtual void insertSubviewAtIndex(const std::shared_ptr<ui::View>& view, qsizetype index) = 0;
};

// A row (a table cell) slid left by `offset` (right when negative) keeps its content to the part of
// the row that still shows (ui::TableViewCell::setContentClearance): its labels are cut at their
// ends rather than running out of the table.
void keepRowContentInSight(ui::View& row, double offset);

// The cell itself slides: its frame's x becomes -offset.x (the y of the offset is kept, not applied).
class ScrollableViewInterfaceForCellForiOS6 : public ScrollableViewInterfaceForCell {
public:
    explicit ScrollableViewInterfaceForCellForiOS6(ui::View* view)
        : view_(view) {}
    ui::View* view() const override { return view_; }
    QPointF contentOffset() const override { return offset_; }
    void setContentOffset(const QPointF& offset) override;
    QRectF bounds() const override { return view_->bounds(); }
    void setBounds(const QRectF& bounds) override { view_->setBounds(bounds); }
    void insertSubviewAtIndex(const std::shared_ptr<ui::View>& view, qsizetype index) override {
        view_->insertSubviewAtIndex(view, index);
    }

private:
    ui::View* view_;
    QPointF offset_;
};

// A row that scrolls its own bounds (ScrollableTableViewCell): the offset is the bounds origin, so
// the content slides while what is put behind it at the offset side is uncovered inside the row.
class ScrollableViewInterfaceForScrollingCell : public ScrollableViewInterfaceForCell {
public:
    explicit ScrollableViewInterfaceForScrollingCell(ui::View* view)
        : view_(view) {}
    ui::View* view() const override { return view_; }
    QPointF contentOffset() const override { return view_->bounds().topLeft(); }
    void setContentOffset(const QPointF& offset) override {
        view_->setBounds(QRectF(QPointF(offset.x(), view_->bounds().y()), view_->bounds().size()));
        keepRowContentInSight(*view_, offset.x());
    }
    QRectF bounds() const override { return QRectF(QPointF(), view_->bounds().size()); }
    void setBounds(const QRectF& bounds) override { view_->setBounds(bounds); }
    void insertSubviewAtIndex(const std::shared_ptr<ui::View>& view, qsizetype index) override {
        view_->insertSubviewAtIndex(view, index);
    }

private:
    ui::View* view_;
};

namespace TableViewCellUtils {
// A cell dequeued under "<identifier><style number>", else a new C of that style and identifier.
template <class C = ui::TableViewCell>
std::shared_ptr<C> dequeForTableView(ui::TableView& table, const QString& identifier,
                                     ui::TableViewCellStyle style) {
    const QString reuse = identifier + QString::number(int(style));
    if (auto cell = std::dynamic_pointer_cast<C>(table.dequeueReusableCellWithIdentifier(reuse)))
        return cell;
    return std::make_shared<C>(style, reuse);
}
std::shared_ptr<ui::View> selectedCellBackgroundView();
void configureDeleteCellTitle(ui::TableViewCell& cell, const QString& title);
// The name as the title, the detail as the subtitle, each outside text shown isolated
// (fnd::isolatedOutsideText), the subtitle shrinking to fit the width (down to half its size).
// Option bit 1 bolds the search string in the title, bit 2 in the subtitle.
void configureAsContactCell(ui::TableViewCell& cell, const QString& name, const QString& detailText,
                            const QString& searchString, unsigned searchOptions);
// Every case-insensitive occurrence in the bold face; nothing for an empty search or no occurrence.
std::optional<ui::AttributedString>
contactCellAttributedStringForString(const QString& text, const QString& search, const ui::Font& baseFont);
void configureTextLabelWithText(ui::TableViewCell& cell, const QString& text, const QColor& color,
                                const ui::Font& font, ui::TextAlignment alignment);
void hideSeparatorMargin(ui::TableViewCell& cell);
// A hairline (tag 88888) 16 points in from both sides at the content's bottom; only once.
void addSeparator(ui::TableViewCell& cell);
inline constexpr int kSeparatorTag = 88888;
ui::TableView* tableView(const ui::TableViewCell& cell);
// A scrolling row's own interface, else one that moves the cell's frame.
std::unique_ptr<ScrollableViewInterfaceForCell> scrollView(ui::TableViewCell& cell);
void showActivityIndicator(ui::TableViewCell& cell);
void hideActivityIndicator(ui::TableViewCell& cell);
} // namespace TableViewCellUtils

namespace TableViewUtils {
// Whether the table's cell margins follow the readable width (UITableView(Utils)'s switch).
void setEnableCellLayoutMarginsForReadableWidth(ui::TableView& table, bool enable);
// The sum of the sections' heights.
double heightForTableView(ui::TableView& table);
// A clear view as wide as the table with a line of the height along its bottom.
std::shared_ptr<ui::View> footerViewOfHeight(ui::TableView& table, double height, double lineHeight,
                                             const QColor& lineColor);
// The row under a point of the table (in its bounds), the x clamped into the table's width first.
std::optional<ui::IndexPath> indexPathForGestureLocation(ui::TableView& table, const QPointF& location);
double visibleContentHeight(const ui::TableView& table);
std::unique_ptr<ScrollableViewInterfaceForCell> scrollViewForRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath);
} // namespace TableViewUtils

namespace CollectionViewUtils {
// The run of items between two index paths (either may be missing), `itemsInSection` giving each
// section's count: from and to as given, then the items between them.
std::vector<ui::IndexPath> indexPathsFromIndexPath(const std::optional<ui::IndexPath>& from,
                                                   const std::optional<ui::IndexPath>& to,
                                                   const std::function<qsizetype(qsizetype)>& itemsInSection);
} // namespace CollectionViewUtils

// What a dragged view may tell the drag handler; every member has a default.
class DragGestureProtocol {
public:
    virtual ~DragGestureProtocol() = default;
    // 0 free, 1 horizontal only, 2 vertical only, anything else no movement.
    virtual int dragOrientation() const { return 0; }
    virtual bool dragEnabled() const { return true; }
    virtual std::optional<double> dragGestureMinX() const { return std::nullopt; }
    virtual std::optional<double> dragGestureMaxX() const { return std::nullopt; }
    virtual std::optional<double> dragGestureMinY() const { return std::nullopt; }
    virtual std::optional<double> dragGestureMaxY() const { return std::nullopt; }
};

namespace GestureUtils {
ui::TapGestureRecognizer* registerViewForTap(ui::View& view, std::function<void()> action, int numberOfTaps);
// Moves the view's centre to the finger (a point in its superview), within its bounds and orientation.
void handleDragGesture(ui::View& view, const QPointF& locationInSuperview);
// A pan on the view whose every move drags the view with the finger (handleDragGesture), then `action`.
ui::PanGestureRecognizer* registerViewForDragging(ui::View& view, ui::GestureRecognizer::Action action = {});
// A swipe recognizer (right unless told) with the action and an optional delegate.
ui::SwipeGestureRecognizer*
registerViewForSwiping(ui::View& view, ui::GestureRecognizer::Action action,
                       const std::weak_ptr<ui::GestureRecognizerDelegate>& delegate = {},
                       unsigned direction = ui::SwipeDirectionRight);
// One swipe recognizer per number of touches, 1 to 4 (1 to 3 downwards).
std::vector<ui::SwipeGestureRecognizer*>
addMultiTouchVerticalSwipeToView(ui::View& view, ui::GestureRecognizer::Action action,
                                 const std::weak_ptr<ui::GestureRecognizerDelegate>& delegate,
                                 unsigned direction);
// Cancels the touches an enabled recognizer is tracking (a disable-enable cycle).
void resetGesture(ui::GestureRecognizer& recognizer);
} // namespace GestureUtils
