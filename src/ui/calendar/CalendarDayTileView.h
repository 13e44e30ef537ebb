// The box that stands for one calendar item in the day and week grids and in the day view's all-day
// strip: a thin side bar, the subject and the location (the tile's place and height show the time),
// icons for private items and attachments, and a background whose colour tells the answer to the
// invitation, a cancelled meeting, an item of a device calendar (the overlay theme's colours) and
// the meeting request a message view shows. A single tap selects the tile, deselects every other
// tile (the notice kDeselectedEventInDayViewNotification) and asks the details delegate to show the
// item.
//
// TapDetectingView sorts the touches on a view into single and double taps without taking the
// touch from the views under it (a drag that starts on a tile still scrolls the grid): a single
// tap is reported 0.35 s after the finger lifts unless a second touch comes down first, which makes
// the pair a double tap. The layer delivers one finger, so the two-finger tap of the protocol never
// happens here. Main thread only.
#pragma once

#include "calendar/CalendarItem.h"
#include "platform/ui/View.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarViewBase.h"

#include <QtCore/QElapsedTimer>
#include <memory>

class DynamicTypeLabel;
namespace ui {
class ImageView;
}

// Posted (no sender) when a tile is tapped; "CalendarDayTile" holds the tapped tile's address, and
// every other tile deselects itself. Posted without it, every tile deselects.
inline constexpr auto kDeselectedEventInDayViewNotification = u"DeselectedEventInDayView";
inline constexpr auto kDeselectedEventInDayViewTileKey = u"CalendarDayTile";

class TapDetectingView;

class TapDetectingViewDelegate {
public:
    virtual ~TapDetectingViewDelegate() = default;
    virtual void tapDetectingViewGotSingleTapAtPoint(TapDetectingView& /*view*/, const QPointF& /*point*/) {}
    virtual void tapDetectingViewGotDoubleTapAtPoint(TapDetectingView& /*view*/, const QPointF& /*point*/) {}
    virtual void tapDetectingViewGotTwoFingerTapAtPoint(TapDetectingView& /*view*/,
                                                        const QPointF& /*point*/) {}
};

class TapDetectingView : public ui::View {
public:
    // The delay of a single-tap report, during which a second touch makes a double tap.
    static constexpr double kSingleTapDelay = 0.35;

    explicit TapDetectingView(const QRectF& frame = {});
    ~TapDetectingView() override;

    // Not owned (a tile is its own delegate).
    void setTapDelegate(TapDetectingViewDelegate* delegate) { tapDelegate_ = delegate; }
    QPointF tapLocation() const { return tapLocation_; }
    bool multipleTouches() const { return multipleTouches_; }
    bool twoFingerTapIsPossible() const { return twoFingerTapIsPossible_; }

    // What the touch recognizer reports: a finger down; a finger up without having moved, with its
    // tap count (1, or 2 for the second tap within the double-click interval); the touch given up.
    void touchesBeganAt(const QPointF& point);
    void touchesEndedAt(const QPointF& point, int tapCount);
    void touchesCancelled() override;

    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();

protected:
    void initializeTapDetectingWindowProperties(TapDetectingViewDelegate* delegate);

private:
    TapDetectingViewDelegate* tapDelegate_ = nullptr;
    QPointF tapLocation_;
    bool multipleTouches_ = false;
    bool twoFingerTapIsPossible_ = true;
};

class CalendarDayTileView : public TapDetectingView, public TapDetectingViewDelegate {
public:
    CalendarDayTileView(const QRectF& frame, CalendarItemPtr calendarItem,
                        std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
                        std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate,
                        CalendarContext calendarContext, CalendarEventDrawing drawing);
    ~CalendarDayTileView() override;

    const CalendarItemPtr& calendarItem() const { return calendarItem_; }
    CalendarContext calendarContext() const { return calendarContext_; }
    bool isSelected() const { return selected_; }
    bool meetingCancelled() const { return meetingCancelled_; }
    ui::View* contentView() const { return contentView_.get(); }
    ui::View* entrySideBar() const;
    DynamicTypeLabel* subjectLabel();
    DynamicTypeLabel* locationLabel();
    ui::ImageView* privateIndicatorView();
    ui::ImageView* attachmentIconView();

    // 2 / screen scale for an all-day item (its row shows the line between rows), else 0.
    double contentInset() const;
    void layoutContentView();
    void layoutSubviews() override;
    QRectF computePrivateIndicatorIconFrame();
    QRectF computeAttachmentIconFrame(double privateIconWidth);

    // The colours for the item's answer, source and meeting-request state.
    void configureWithResponse(std::optional<qint64> responseType);
    void setSelected(bool selected);
    // Whether the tile shows the meeting request of the message view.
    bool isMessageMeetingRequestCalendarItem();
    // A tap: every other tile deselects, this one is selected, the details delegate is asked.
    void resetSelectionAndDisplayEventDetails();
    // Tile of the day grid only: the labels rescale and the tile lays itself out.
    void scaleDynamicType();

    void tapDetectingViewGotSingleTapAtPoint(TapDetectingView& view, const QPointF& point) override;

private:
    void tileIsDeselected(const fnd::Notification& notification);
    bool isDeviceCalendarItem() const;

    CalendarItemPtr calendarItem_;
    std::weak_ptr<CalendarDayViewEventConflictProtocol> conflictDelegate_;
    std::weak_ptr<EventDetailsDisplayDelegate> detailsDelegate_;
    CalendarContext calendarContext_;
    CalendarEventDrawing drawing_;
    bool selected_ = false;
    bool meetingCancelled_ = false;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> entrySideBar_;
    std::shared_ptr<DynamicTypeLabel> subjectLabel_;
    std::shared_ptr<DynamicTypeLabel> locationLabel_;
    std::shared_ptr<ui::ImageView> privateIndicatorView_;
    std::shared_ptr<ui::ImageView> attachmentIconView_;
    fnd::ObserverToken deselectObserver_;
};
