// The strip of day pages of the week view and what it is made of.
//
// CalendarWeekHeaderDayTileView names one day at the top of a day column ("Mon 12" on the tablet,
// "M 12" on the phone): today in the action colour (with a capsule outline on the tablet), the
// selected day filled on the tablet. A tap goes to its selection delegate, which decides.
//
// WeekCollectionViewCellContentView is one page: n consecutive days side by side, with a strip of
// day titles, a strip of all-day events stacked across the days (longest first, a half row showing
// when more than two rows are needed) and a vertically scrolling area with one day grid per day.
// It asks the data source for the items of its days once, when it is configured. Its timed area
// (tag kWeekTimedAreaTag) and all-day strip (kWeekAllDayStripTag) are told apart by tag by the
// owner that keeps all pages at the same vertical position. Items are found by their objects: a
// device calendar's copy shares the uid of the account's event.
//
// WeekCollectionViewController is the horizontally scrolling collection of those pages (500 items,
// starting at item 250). Pages carry no fixed date: a new page takes its first date from the visible
// page next to it. After every drag (and after the momentum of one) the strip settles on a day
// boundary and the leftmost day becomes the selected date, which goes to the data source. Main
// thread only.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarViewBase.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CalendarDayGridView;
class CalendarDayTileView;
class CalendarWeekHeaderDayTileView;
namespace ui {
class ImageView;
class Label;
} // namespace ui

inline constexpr int kWeekPageTag = 89521;
inline constexpr int kWeekTimedAreaTag = 89522;
inline constexpr int kWeekHourColumnTag = 89523;
inline constexpr int kWeekAllDayStripTag = 89524;

// Whether the screen is turned to landscape (the tablet's pages then show five days).
bool isWeekViewLandscape();

class WeekHeaderTileSelectionDelegate {
public:
    virtual ~WeekHeaderTileSelectionDelegate() = default;
    virtual void didSelectWeekHeaderTile(CalendarWeekHeaderDayTileView& tile) = 0;
};

// What the strip tells its owner after every page it hands out.
class CurrentTimeMarkerDelegate {
public:
    virtual ~CurrentTimeMarkerDelegate() = default;
    virtual void updateCurrentTimeMarkerWithForce(bool force) = 0;
    virtual void alignNonAllDayEventsScrollViewOriginWithNewAllDayViewHeight(double height) = 0;
};

class CalendarWeekHeaderDayTileView : public ui::View {
public:
    CalendarWeekHeaderDayTileView(std::weak_ptr<WeekHeaderTileSelectionDelegate> selectionDelegate,
                                  std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfMonth,
                                  std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfWeek);

    std::optional<fnd::Date> presentedDate() const { return presentedDate_; }
    void setPresentedDate(fnd::Date date);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    void onPresentedDateChange();
    void layoutSubviews() override;

    ui::Label* presentedDayLabel() const { return presentedDayLabel_.get(); }
    ui::View* contentView() const { return contentView_.get(); }

private:
    void tapped();

    std::optional<fnd::Date> presentedDate_;
    bool selected_ = false;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Label> presentedDayLabel_;
    std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfMonth_;
    std::shared_ptr<fnd::DateFormatter> dateFormatterDayOfWeek_;
    std::weak_ptr<WeekHeaderTileSelectionDelegate> selectionDelegate_;
};

class WeekCollectionViewCellContentView : public ui::View {
public:
    WeekCollectionViewCellContentView(
        const QRectF& frame, std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
        std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
        std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate,
        quint64 numberOfWeekDays, int tag, QPointF initialContentOffsetForNonAllDayView,
        CalendarEventDrawing drawing);

    void configureWithFirstDateAs(fnd::Date date);
    // The height the page wants for its all-day strip: 0, 1 or 2 rows, 2.5 rows for 3 or more.
    double heightForAllDayEventsScrollView() const;
    void alignAllDayEventsViewInCollectionWithHeight(double height);
    void layoutSubviews() override;
    CalendarWeekHeaderDayTileView* weekDayTileForDate(fnd::Date date) const;
    // The tile showing the item (the same object) on the date's day, timed or all-day, or null.
    ui::View* viewPresentingCalendarItemOnDate(const CalendarItemPtr& item, fnd::Date date) const;
    void layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y, bool hidden);
    void scaleDynamicType();
    static double singleAllDayEventHeight();

    std::optional<fnd::Date> firstDateOfCell() const { return firstDateOfCell_; }
    quint64 numberOfWeekDays() const { return numberOfWeekDays_; }
    const std::vector<fnd::Date>& currentlyPresentedDates() const { return currentlyPresentedDates_; }
    const CalendarItem::Items& allEventsOfTheView() const { return allEventsOfTheView_; }
    qint64 maximumNumberOfAllDayEventsOnSingleDay() const { return maximumNumberOfAllDayEventsOnSingleDay_; }
    quint64 maxEventsImpactingSingleDayAllDayScrollViewHeight() const { return allDayRows_; }
    ui::ScrollView* nonAllDayEventsScrollView() const { return nonAllDayEventsScrollView_.get(); }
    ui::ScrollView* allDayEventsScrollView() const { return allDayEventsScrollView_.get(); }
    const std::vector<std::shared_ptr<CalendarDayGridView>>& nonAllDayEventsGridViews() const {
        return grids_;
    }
    const std::vector<std::shared_ptr<CalendarWeekHeaderDayTileView>>& weekDayTitleViews() const {
        return weekDayTitleViews_;
    }
    std::vector<CalendarDayTileView*> allDayTiles() const;
    double widthForEachDayView() const { return widthForEachDayView_; }

private:
    void populateAllDayEvents();
    double titleHeight() const;

    std::optional<fnd::Date> firstDateOfCell_;
    quint64 numberOfWeekDays_;
    std::vector<fnd::Date> currentlyPresentedDates_;
    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource_;
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate_;
    std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate_;
    CalendarEventDrawing drawing_;
    double heightRepresentingAMinute_ = 1;
    double separatorLineThickness_ = 1;
    double widthForEachDayView_ = 0;
    QPointF currentContentOffset_;
    bool laidOutOnce_ = false;
    CalendarItem::Items allEventsOfTheView_;
    qint64 maximumNumberOfAllDayEventsOnSingleDay_ = 0;
    quint64 allDayRows_ = 0;
    double forcedHeightForAllDayEventsScrollView_ = 0;
    std::shared_ptr<ui::View> dayTitlesView_;
    std::vector<std::shared_ptr<ui::View>> weekDayTitleViewContainerViews_;
    std::vector<std::shared_ptr<CalendarWeekHeaderDayTileView>> weekDayTitleViews_;
    std::shared_ptr<ui::View> bottomLineDayTitlesView_;
    std::shared_ptr<ui::ScrollView> allDayEventsScrollView_;
    std::shared_ptr<ui::View> bottomLineAllDayEventsScrollView_;
    std::shared_ptr<ui::ScrollView> nonAllDayEventsScrollView_;
    std::vector<std::shared_ptr<CalendarDayGridView>> grids_;
    std::vector<std::shared_ptr<ui::View>> verticalSeparators_;
    std::vector<std::shared_ptr<CalendarDayTileView>> allDayTiles_;
};

class WeekCollectionViewController : public ui::ViewController,
                                     public ui::CollectionViewDataSource,
                                     public ui::CollectionViewDelegate {
public:
    static constexpr qsizetype kNumberOfPages = 500;
    static constexpr qsizetype kMiddlePage = 250;

    WeekCollectionViewController(
        std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource,
        std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
        std::weak_ptr<CurrentTimeMarkerDelegate> currentTimerMarkerDelegate,
        std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate,
        CalendarEventDrawing drawing);

    ui::CollectionView* collectionView() const { return collectionView_.get(); }

    void refreshCollectionWithSelectedDate(fnd::Date date);
    void refreshCollectionAtCurrentSelectedDate();
    void refreshCollectionAtCurrentOffsetWithFirstDate(fnd::Date date);
    // The first date of a page showing the date: the work-week start on a landscape tablet, else
    // the date itself.
    fnd::Date firstDateForSelectedDate(fnd::Date date) const;
    // 4 on the phone; on the tablet 3 in portrait and 5 in landscape.
    quint64 numberOfDaysDisplayedInWeekView() const;
    void changeSelectedTileTo(CalendarWeekHeaderDayTileView* tile);
    void selectTileRepresentingDate(fnd::Date date);
    CalendarWeekHeaderDayTileView* weekDayTileForDate(fnd::Date date);
    WeekCollectionViewCellContentView* collectionViewCellContentContainingDate(fnd::Date date);
    std::optional<fnd::Date> firstVisibleDateOfCollection();
    bool currentCollectionContainsToday();
    ui::View* viewPresentingCalendarItemOnDate(const CalendarItemPtr& item, fnd::Date date);
    void layoutCurrentTimeMarkerSubViewLineToYWhileHidden(double y, bool hidden);
    void alignAllDayEventsViewInCollectionWithHeight(double height);
    void scaleDynamicType() override;
    // The visible pages, left to right.
    std::vector<WeekCollectionViewCellContentView*> visiblePages();

    quint64 numberOfWeekDays() const { return numberOfWeekDays_; }
    std::optional<fnd::Date> currentlySelectedDate() const { return currentlySelectedDate_; }
    CalendarWeekHeaderDayTileView* currentlySelectedTile();
    double widthOfDayColumnInCollectionView() const;
    QPointF currentContentOffsetForCellContentNonAllDayScrollView() const { return sharedTimedOffset_; }
    void setCurrentContentOffsetForCellContentNonAllDayScrollView(QPointF offset) {
        sharedTimedOffset_ = offset;
    }
    double currentAllDayViewHeight() const { return currentAllDayViewHeight_; }
    // The work-week start day (1 Sunday ... 7 Saturday) the landscape tablet's pages start from.
    void setWorkWeekStartsOnDay(std::function<int()> day) { workWeekStartsOnDay_ = std::move(day); }

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(const QSizeF& size) override;

    // ---- the collection
    qsizetype numberOfItemsInSection(ui::CollectionView& view, qsizetype section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    void scrollCollectionViewToDayBoundary();
    // Whether a finger is on the strip or a page, or the strip glides.
    bool isBeingMoved();
    void afterSettling();

    std::weak_ptr<CalendarWeekDaysCollectionDataSource> dataSource_;
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate_;
    std::weak_ptr<CurrentTimeMarkerDelegate> currentTimerMarkerDelegate_;
    std::weak_ptr<WeekHeaderTileSelectionDelegate> weekHeaderTileSelectionDelegate_;
    CalendarEventDrawing drawing_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    quint64 numberOfWeekDays_ = 4;
    std::optional<fnd::Date> firstDateForLastGeneratedCellContent_;
    std::optional<fnd::Date> firstOnScreenDateIfRefreshRequired_;
    std::optional<fnd::Date> currentlySelectedDate_;
    CalendarWeekHeaderDayTileView* currentlySelectedTile_ = nullptr;
    std::weak_ptr<ui::View> currentlySelectedTileRef_;
    // 0 towards earlier days, 1 towards later days, 2 not scrolled yet.
    quint64 direction_ = 2;
    double lastContentOffsetX_ = 0;
    double currentHorizontalOffsetForCollection_ = 0;
    double currentAllDayViewHeight_ = 0;
    QPointF sharedTimedOffset_;
    std::function<int()> workWeekStartsOnDay_;
    std::vector<fnd::ObserverToken> observers_;
};
