// The month view: a header bar with the seven short weekday names from the calendar's first
// weekday, the month grid, and in the compact styles the selected day's list of events (a plain
// table the controller serves).
//
// - Regular (tablet): the grid fills the view; the controller shows a day's events in a popover.
// - Compact (phone portrait, the week view's strip): the list below the grid, with a handle
//   (ViewSlider) between them: dragging it or tapping it opens the list upward, leaving only the
//   selected week under the header, or closes it again (0.25 s).
// - Compact landscape: the grid on the left half, the list on the right half.
//
// Vertical swipes on the grid step to the previous or following month through the delegate, unless
// the list is open in portrait or the grid is still sliding. Main thread only.
#pragma once

#include "platform/ui/View.h"
#include "ui/calendar/CalendarMonthGridView.h"

#include <array>
#include <memory>

class DynamicTypeLabel;
namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
class TableView;
class TapGestureRecognizer;
} // namespace ui

class ViewSlider;

class ViewSliderDelegate {
public:
    virtual ~ViewSliderDelegate() = default;
    virtual void viewSliderDragGesture(ViewSlider& /*slider*/, ui::PanGestureRecognizer& /*pan*/) {}
    virtual void viewSliderTapGesture(ViewSlider& /*slider*/) {}
};

// A handle that reports drags and taps to its delegate while each is enabled.
class ViewSlider : public ui::View {
public:
    ViewSlider(const QRectF& frame, bool tapEnabled, bool dragEnabled);
    bool tapEnabled() const { return tapEnabled_; }
    void setTapEnabled(bool enabled) { tapEnabled_ = enabled; }
    bool dragEnabled() const { return dragEnabled_; }
    void setDragEnabled(bool enabled) { dragEnabled_ = enabled; }
    void setSliderDelegate(ViewSliderDelegate* delegate) { sliderDelegate_ = delegate; }

private:
    bool tapEnabled_;
    bool dragEnabled_;
    ViewSliderDelegate* sliderDelegate_ = nullptr;
};

class CalendarMonthView : public ui::View, public ViewSliderDelegate {
public:
    static constexpr double kSliderSize = 44;

    CalendarMonthView(DovoViewDelegate* delegate, DovoLogic* logic, CalendarMonthViewStyle style);
    ~CalendarMonthView() override;

    CalendarMonthViewStyle monthViewStyle() const { return monthViewStyle_; }
    CalendarMonthGridView* gridView() const { return gridView_.get(); }
    const std::shared_ptr<ui::TableView>& eventListTableView() const { return eventListTableView_; }
    ui::View* weekDayLabelsView() const { return weekDayLabelsView_.get(); }
    const std::array<std::shared_ptr<DynamicTypeLabel>, 7>& weekDayLabels() const { return weekDayLabel_; }
    ViewSlider* tableViewSlider();
    bool isSliderOpen() const { return isSliderOpen_; }
    bool isHandlingGesture() const { return handlingGesture_; }
    // The width of the week-number column the compact styles reserve.
    double weekNumberViewWidthToConsider() const;
    double widthAvailableForMonthGridViewIPhone() const;

    void layoutSubviews() override;
    void showPreviousMonth();
    void showFollowingMonth();
    void slideUp() { gridView_->slideUp(); }
    void slideDown() { gridView_->slideDown(); }
    CalendarMonthTileView* tileForDate(const DovoDate& date) { return gridView_->tileForDate(date); }
    void markTilesForEvents(const std::vector<CalendarTileSnapshot>& items) {
        gridView_->markTilesForEvents(items);
    }
    void selectTileRepresentingDate(const DovoDate& date);
    void expandTableView();
    void collapseTableView();
    void updateForStyle(CalendarMonthViewStyle style);
    void onWeekNumberSettingChanged();
    void scaleDynamicType();

    void viewSliderDragGesture(ViewSlider& slider, ui::PanGestureRecognizer& pan) override;
    void viewSliderTapGesture(ViewSlider& slider) override;

private:
    void initWeekDayLabelsView();
    void updateWeekDayLabel();
    void initGridViewThatHostsTilesArea();
    void setUpFrameForWeekDayLabels();
    void setSliderOpen(bool open);
    bool isPortrait() const;

    DovoViewDelegate* delegate_;
    DovoLogic* logic_;
    CalendarMonthViewStyle monthViewStyle_;
    std::array<std::shared_ptr<DynamicTypeLabel>, 7> weekDayLabel_;
    std::shared_ptr<CalendarMonthGridView> gridView_;
    std::shared_ptr<ui::TableView> eventListTableView_;
    std::shared_ptr<ui::View> weekDayLabelsView_;
    std::shared_ptr<ui::View> weekNumberSuppressView_;
    std::shared_ptr<ViewSlider> tableViewSlider_;
    std::shared_ptr<ui::View> emptyView_;
    bool isSliderOpen_ = false;
    bool handlingGesture_ = false;
    QRectF currentMonthFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
