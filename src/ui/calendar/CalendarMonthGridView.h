// The month grid: the day tiles of the month view in two collections of 42 tiles (6 rows of 7), a
// front one showing the current month and a back one hidden but during a slide (made when the grid
// first slides to another month). When the month changes, the new month is laid into the back
// collection above or below the front one (sharing a row when the months share a week), both slide
// over 0.3 s and swap roles: the following month comes in from below, the previous from above.
//
// A tap on a tile that has a date is reported to the delegate (didSelectTile); taps whose ends come
// within 15 ms count as one, the later. The grid never selects by itself: the delegate decides. The
// snapshots of the shown range are spread over the tiles of their days (markTilesForEvents):
// a timed event ending at midnight is not on the next day, an all-day event only on its own days,
// one longer than a day on every day it covers.
//
// In the compact styles with week numbers on, a 32-point column at the leading edge holds them; the
// regular style shows them inside the first tile of each row. Right to left the first weekday's
// column is the rightmost. Main thread only.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/ui/View.h"
#include "ui/calendar/CalendarMonthTileView.h"
#include "ui/calendar/DovoLogic.h"

#include <memory>
#include <optional>
#include <vector>

// 0 the tablet's regular month, 1 compact (phone portrait, the week view's strip), 2 compact
// landscape (phone landscape).
enum CalendarMonthViewStyle : unsigned {
    CalendarMonthViewStyleRegular = 0,
    CalendarMonthViewStyleCompact = 1,
    CalendarMonthViewStyleCompactLandscape = 2,
};

// What the grid and the month view tell their controller.
class DovoViewDelegate {
public:
    virtual ~DovoViewDelegate() = default;
    virtual void showPreviousMonth() = 0;
    virtual void showFollowingMonth() = 0;
    virtual void didSelectTile(CalendarMonthTileView& /*tile*/) {}
};

// The width of the week-number column of the compact styles.
inline constexpr double kMonthWeekNumberColumnWidth = 32;

class CalendarMonthTileCollectionView : public ui::View {
public:
    static constexpr int kTileCount = 42;
    // The rows of a new collection, until it is given a month's.
    static constexpr unsigned kInitialWeeks = 5;

    explicit CalendarMonthTileCollectionView(CalendarMonthViewStyle style);

    // The compact styles' week-number column at the leading edge (0: none).
    double weekColumnWidth() const { return weekColumnWidth_; }
    void setWeekColumnWidth(double width);
    unsigned numWeeks() const { return numWeeks_; }
    void setNumWeeks(unsigned weeks) { numWeeks_ = weeks; }
    QSizeF tileSize() const;
    const std::vector<std::shared_ptr<CalendarMonthTileView>>& tiles() const { return tiles_; }
    CalendarMonthTileView* tileForDate(const DovoDate& date) const;
    // Assigns the logic's days, in grid order, and the snapshots of each day to the tiles.
    void configureTilesWithCalendarItemsAndLogic(const std::vector<CalendarTileSnapshot>& items,
                                                 const DovoLogic& logic);
    void layoutSubviews() override;

    // Whether a snapshot belongs on the day from dayStart (00:00:00) to dayEnd (23:59:59).
    static bool itemFallsOnDay(const CalendarTileDisplayableProperties& item, fnd::Date dayStart,
                               fnd::Date dayEnd);

private:
    unsigned numWeeks_ = kInitialWeeks;
    double weekColumnWidth_ = 0;
    std::vector<std::shared_ptr<CalendarMonthTileView>> tiles_;
};

class CalendarMonthGridView : public ui::View {
public:
    // Coalescing window of tap ends.
    static constexpr double kTapCoalescing = 0.015;

    CalendarMonthGridView(DovoLogic* logic, DovoViewDelegate* delegate, CalendarMonthViewStyle style);
    ~CalendarMonthGridView() override;

    // The rows the logic's month needs.
    static unsigned rowsForLogic(const DovoLogic& logic);

    CalendarMonthViewStyle viewStyle() const { return viewStyle_; }
    void setViewStyle(CalendarMonthViewStyle style) { viewStyle_ = style; }
    CalendarMonthTileCollectionView* frontMonthTilesCollectionView();
    CalendarMonthTileCollectionView* backMonthTilesCollectionView();
    bool isTransitioning() const { return transitioning_; }
    double tileWidth() const { return tileWidth_; }

    // Square tiles: the rows times the width of one column.
    double heightForAvailableWidth(double width);
    void layoutSubviews() override;
    void onWeekNumberSettingChanged();

    CalendarMonthTileView* currentlySelectedTile() const { return currentlySelectedTile_; }
    void setCurrentlySelectedTile(CalendarMonthTileView* tile);
    void selectTileRepresentingDate(const DovoDate& date);
    std::optional<DovoDate> selectedDate() const;
    CalendarMonthTileView* tileForDate(const DovoDate& date);
    void markTilesForEvents(const std::vector<CalendarTileSnapshot>& items);

    void slideUp() { slide(1); }
    void slideDown() { slide(2); }
    void jumpToSelectedMonth() { slide(0); }
    // 0 jump, 1 up (to the following month), 2 down (to the previous); after the logic moved.
    void slide(int type);
    void resetView();

    // A tap at a point of the grid (bounds coordinates), as the touch layer reports it.
    void tapEndedAt(const QPointF& point);
    // Whether tap ends wait for their 15 ms window to pass.
    bool hasPendingTouches() const { return !pendingTouches_.empty(); }

private:
    void handleEffectiveTouch();
    double weekColumnOffset() const;
    QRectF collectionFrame(const QRectF& frame, unsigned weeks) const;
    void jumpWithoutBack();
    void layoutTileCollectionForSlide();
    void swapMonthsAndSlide(int type, bool keepOneRow);
    void swapMonthViews();
    void addCollections();

    DovoLogic* logic_;
    DovoViewDelegate* delegate_;
    CalendarMonthViewStyle viewStyle_;
    std::shared_ptr<CalendarMonthTileCollectionView> front_;
    std::shared_ptr<CalendarMonthTileCollectionView> back_;
    // What the back collection, until it is made, would have been through since the grid made its
    // collections: made in the style of then, faded out by a jump, laid out (its frame and
    // week-number column), its week numbers shown or hidden.
    struct UnmadeBack {
        CalendarMonthViewStyle style = CalendarMonthViewStyleCompact;
        double alpha = 1;
        bool laidOut = false;
        double weekColumnWidth = 0;
        QRectF frame;
        std::optional<bool> weekNumbersShown;
    };
    UnmadeBack unmadeBack_;
    CalendarMonthTileView* currentlySelectedTile_ = nullptr;
    double tileWidth_ = 0;
    std::vector<QPointF> pendingTouches_;
    std::shared_ptr<fnd::Timer> touchTimer_;
    bool transitioning_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
