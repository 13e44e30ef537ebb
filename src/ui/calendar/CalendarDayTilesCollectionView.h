// The body of the day view: an all-day strip at the top (two and a half rows show, more scroll),
// and below it a vertically scrolling area with the hour labels on the left, one day grid
// (CalendarDayGridView) per content day beside them, the current-time label and line, and a
// 30-second timer that keeps them at the current minute. It asks its data source for the presented
// dates and the items, scrolls itself to a useful time at every layout pass (now on today, else the
// day's first timed item, else where the user left it), turns left and right swipes into day changes
// for its delegate (not in the custom day view of a message), and animates each refresh with a
// reveal from the side the caller names.
//
// The all-day rows are made again at every refresh and placed again at every layout pass (so a tap
// on a row survives a layout). The current-time label shows now in the localized "h:mm" format; the
// hour labels are the short time style with ":00" dropped on a 24-hour clock and replaced by the
// localized "TimeSuffixForCJK" on a 12-hour one.
//
// CalendarDayTilesCollectionViewController is the thin controller whose view is the collection; the
// day view controller embeds it and is its data source and delegate. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarViewBase.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class CalendarDayGridView;
class CalendarDayTileView;
class DynamicTypeLabel;
namespace fnd {
class Timer;
}
namespace ui {
class Label;
}

class CalendarDayTilesCollectionView : public ui::View, public ui::ScrollViewDelegate {
public:
    // The direction a refresh's reveal starts from; none: the view changes in place.
    using TransitionSubtype = std::optional<ui::TransitionDirection>;

    static std::shared_ptr<CalendarDayTilesCollectionView>
    create(std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
           std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
           quint64 numberOfDaysToDisplay, CalendarEventDrawing drawing);
    ~CalendarDayTilesCollectionView() override;

    void setDataSource(std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource) {
        dataSource_ = std::move(dataSource);
    }
    void setDelegate(std::weak_ptr<CalendarWeekDaysCollectionViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void refreshEventsTileCollectionWithAnimationTowardsDirection(TransitionSubtype subtype);
    void layoutSubviews() override;
    void scrollToAppropriateTime();
    void layoutCurrentTimeLabel();
    void manageCurrentTimeMarkerViewVisibility();
    void populateAllDayEvents();
    double heightForAllDayEventsScrollView() const;
    static double singleAllDayEventHeight();
    void updateTimeLabels();
    // The texts of the hour labels 0:00 ... 24:00 in the user's locale (also the week view's).
    static std::array<QString, 25> hourLabelTexts();
    void showPreviousDaysCollection();
    void showNextDaysCollection();
    void scaleDynamicType();

    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- what the tests and hosts read
    quint64 numberOfContentDays() const { return numberOfContentDays_; }
    CalendarContext calendarContext() const { return calendarContext_; }
    double lastNonAllDayEventsScrollOffsetY() const { return lastNonAllDayEventsScrollOffsetY_; }
    double minimumMarginFromLeftTimeTextLabels() const { return minimumMarginFromLeftTimeTextLabels_; }
    double heightRepresentingAMinute() const { return heightRepresentingAMinute_; }
    ui::ScrollView* nonAllDayEventsContainerScrollView() const { return scrollView_.get(); }
    const std::vector<std::shared_ptr<CalendarDayGridView>>& nonAllDayEventsGridViews() const {
        return grids_;
    }
    ui::View* allDayView() const { return allDayView_.get(); }
    ui::ScrollView* allDayEventsScrollView() const { return allDayScrollView_.get(); }
    ui::View* allDayLabelView() const { return allDayLabelView_.get(); }
    std::vector<CalendarDayTileView*> allDayTiles() const;
    const CalendarItem::Items& allEventsOfTheView() const { return allEventsOfTheView_; }
    ui::Label* currentTimeLabel();
    DynamicTypeLabel* timeTextLabel(size_t hour);
    bool hasSwipeRecognizers() const { return swipeRecognizersAttached_; }

private:
    CalendarDayTilesCollectionView(
        std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
        std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
        quint64 numberOfDaysToDisplay, CalendarEventDrawing drawing);
    void setUp();
    bool isCustomDayView() const;
    void layoutAllDayView();
    void layoutAllDayRows();
    void layoutNonAllDayEventsView();
    void layoutVerticalSeparatorViews();
    void onLocaleChanged();

    std::weak_ptr<CalendarWeekDaysCollectionViewDelegate> delegate_;
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource_;
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate_;
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate_;
    CalendarEventDrawing drawing_;
    std::array<std::shared_ptr<DynamicTypeLabel>, 25> timeTextLabels_;
    std::array<std::shared_ptr<ui::View>, 25> timeLabelCenterYReferenceLines_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<CalendarDayGridView>> grids_;
    std::vector<std::shared_ptr<ui::View>> separators_;
    std::shared_ptr<ui::View> allDayView_;
    std::shared_ptr<ui::ScrollView> allDayScrollView_;
    std::shared_ptr<ui::View> bottomLineAllDayView_;
    std::shared_ptr<ui::View> allDayLabelView_;
    std::shared_ptr<DynamicTypeLabel> allDayLabel_;
    CalendarItem::Items allEventsOfTheView_;
    std::vector<std::shared_ptr<CalendarDayTileView>> allDayTiles_;
    std::shared_ptr<ui::View> timeGridView_;
    std::shared_ptr<ui::Label> currentTimeLabel_;
    double heightRepresentingAMinute_ = 1;
    double separatorLineThickness_ = 0.5;
    quint64 numberOfContentDays_ = 1;
    CalendarContext calendarContext_ = CalendarContextDay;
    double lastNonAllDayEventsScrollOffsetY_ = 0;
    double minimumMarginFromLeftTimeTextLabels_ = 8;
    bool swipeRecognizersAttached_ = false;
    std::shared_ptr<fnd::Timer> timer_;
    std::vector<fnd::ObserverToken> observers_;
};

class CalendarDayTilesCollectionViewController : public ui::ViewController {
public:
    CalendarDayTilesCollectionViewController(
        std::weak_ptr<EventDetailsDisplayDelegate> eventDisplayDelegate,
        std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
        std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
        std::weak_ptr<CalendarWeekDaysCollectionViewDelegate> viewDelegate, quint64 numberOfDaysToDisplay,
        CalendarEventDrawing drawing);

    const std::shared_ptr<CalendarDayTilesCollectionView>& tileCollectionView();
    void loadView() override;
    void showCurrentlySelectedDateWithAnimationTowardsDirection(
        CalendarDayTilesCollectionView::TransitionSubtype subtype);

private:
    std::weak_ptr<EventDetailsDisplayDelegate> eventDisplayDelegate_;
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate_;
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource_;
    std::weak_ptr<CalendarWeekDaysCollectionViewDelegate> viewDelegate_;
    quint64 numberOfContentDays_;
    CalendarEventDrawing drawing_;
    std::shared_ptr<CalendarDayTilesCollectionView> tileCollectionView_;
};
