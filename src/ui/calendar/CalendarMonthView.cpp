/*
 * Builds the month screen from a weekday header, a grid, a drag handle and an event list, and
 * decides where they stand for each style. Control comes back to one place: a tap, a released drag
 * or a new selection changes state or asks for layout, and layoutSubviews works out the frames
 * from the style, isSliderOpen_ and the selected tile. A running drag is the exception: it moves
 * the frames itself and holds layout off through handlingGesture_. Month steps go out to the
 * delegate, while selection goes to the grid.
 */
#include "ui/calendar/CalendarMonthView.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "store/Settings.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/TableUtils.h"
#include "util/CalendarSharedCalendar.h"

#include <cmath>

using namespace Qt::StringLiterals;

// ---- ViewSlider

ViewSlider::ViewSlider(const QRectF& frame, bool tapEnabled, bool dragEnabled)
    : ui::View(frame)
    , tapEnabled_(tapEnabled)
    , dragEnabled_(dragEnabled) {
    // The recognizers are attached here and nowhere later, so the enabled setters can silence a
    // gesture and bring it back, but cannot add one the slider was built without.
    setUserInteractionEnabled(true);
    if (dragEnabled)
        ui::PanGestureRecognizer::attach(*this, [this](ui::GestureRecognizer& recognizer) {
            // The flag and the delegate are read at each event, so changing either takes effect at
            // once, even during a drag.
            if (dragEnabled_ && sliderDelegate_)
                sliderDelegate_->viewSliderDragGesture(*this,
                                                       static_cast<ui::PanGestureRecognizer&>(recognizer));
        });
    if (tapEnabled)
        ui::TapGestureRecognizer::attach(*this, [this](ui::TapGestureRecognizer&) {
            if (tapEnabled_ && sliderDelegate_)
                sliderDelegate_->viewSliderTapGesture(*this);
        });
}

// ---- CalendarMonthView

namespace {

// Month steps are taken from vertical swipes on the grid, with every number of touches at once.
class SimultaneousMonthSwipes : public ui::GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer&,
                                                        ui::GestureRecognizer&) override {
        return true;
    }
};

} // namespace

// The header has to be built before the grid, because the grid is inserted below the header view.
// The delegate and logic are kept as raw pointers and are not owned, so both must outlive this
// view.
CalendarMonthView::CalendarMonthView(DovoViewDelegate* delegate, DovoLogic* logic,
                                     CalendarMonthViewStyle style)
    : delegate_(delegate)
    , logic_(logic)
    , monthViewStyle_(style) {
    setBackgroundColor(Qt::white);
    setAccessibilityIdentifier(u"CalendarMonthView"_s);
    initWeekDayLabelsView();
    initGridViewThatHostsTilesArea();
}

CalendarMonthView::~CalendarMonthView() {
    *alive_ = false;
}

// Zero when the setting is off or the style is regular. The setting is read on every call and not
// cached, so a change shows at the next layout.
double CalendarMonthView::weekNumberViewWidthToConsider() const {
    return Settings::weekNumberEnabled() && monthViewStyle_ != CalendarMonthViewStyleRegular
               ? kMonthWeekNumberColumnWidth
               : 0;
}

// In landscape the grid and its header share the left half: bounds 800 wide give 400 here.
double CalendarMonthView::widthAvailableForMonthGridViewIPhone() const {
    return monthViewStyle_ == CalendarMonthViewStyleCompactLandscape ? bounds().width() / 2
                                                                     : bounds().width();
}

bool CalendarMonthView::isPortrait() const {
    return ApplicationUtils::statusBarOrientation() == InterfaceOrientationPortrait;
}

void CalendarMonthView::initWeekDayLabelsView() {
    weekDayLabelsView_ = std::make_shared<ui::View>();
    weekDayLabelsView_->setBackgroundColor(Qt::white);
    addSubview(weekDayLabelsView_);
    bringSubviewToFront(weekDayLabelsView_.get());
    const bool regular = monthViewStyle_ == CalendarMonthViewStyleRegular;
    for (auto& label : weekDayLabel_) {
        label = std::make_shared<DynamicTypeLabel>();
        label->setBackgroundColor(Qt::transparent);
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setTextColor(ColorUtils::monthGridWeekDayLabelColor());
        label->setFont(regular ? FontUtils::helveticaNeueGrowingHeadline3()
                               : FontUtils::helveticaNeueGrowingCaption3());
        label->setTypeCategory(
            QString::fromUtf16(regular ? DynamicTypeGrowingHeadline3 : DynamicTypeGrowingCaption3));
        weekDayLabelsView_->addSubview(label);
    }
    updateWeekDayLabel();
}

// Rotates the names so that the calendar's first weekday comes first. firstWeekday counts from 1:
// with 2, label 0 takes symbol 1, and label 6 takes symbol (2 - 1 + 6) % 7 = 0. With a list of any
// other length than seven the labels keep the text they had.
void CalendarMonthView::updateWeekDayLabel() {
    const QStringList symbols = fnd::DateFormatter().shortWeekdaySymbols();
    if (symbols.size() != 7)
        return;
    const int first = CalendarSharedCalendar::sharedCalendar().firstWeekday();
    for (int k = 0; k < 7; ++k)
        weekDayLabel_[size_t(k)]->setText(symbols[(first - 1 + k) % 7]);
}

// Built at the first call and kept by the member; callers get a borrowed pointer. The white strip
// is added before the image so that the image is drawn over it.
ViewSlider* CalendarMonthView::tableViewSlider() {
    if (!tableViewSlider_) {
        tableViewSlider_ = std::make_shared<ViewSlider>(QRectF(0, 0, kSliderSize, kSliderSize), true, true);
        tableViewSlider_->setSliderDelegate(this);
        tableViewSlider_->setAccessibilityIdentifier(u"MonthViewSlider"_s);
        const auto image = ImageViewUtils::sliderImageView();
        const QSizeF size = image->image().size();
        image->setFrame(QRectF(std::rint((kSliderSize - size.width()) / 2), 9, size.width(), size.height()));
        // Neither the image nor the strip takes touches, so they reach the slider, which carries
        // the recognizers.
        image->setUserInteractionEnabled(false);
        emptyView_ = std::make_shared<ui::View>(QRectF(0, 0, widthAvailableForMonthGridViewIPhone(), 14));
        emptyView_->setBackgroundColor(Qt::white);
        emptyView_->setUserInteractionEnabled(false);
        emptyView_->setCenter(QPointF(kSliderSize / 2, kSliderSize / 2));
        tableViewSlider_->addSubview(emptyView_);
        tableViewSlider_->addSubview(image);
    }
    return tableViewSlider_.get();
}

void CalendarMonthView::initGridViewThatHostsTilesArea() {
    // This call also creates tableViewSlider_, which the end of this method and layoutSubviews
    // then use directly without a null check.
    addSubview(tableViewSlider()->sharedView());
    gridView_ = std::make_shared<CalendarMonthGridView>(logic_, delegate_, monthViewStyle_);
    // The delegate holds no state, so one instance can serve the month views together.
    static const auto simultaneous = std::make_shared<SimultaneousMonthSwipes>();
    // The recognizers belong to the grid, which this view owns (no weak reference exists yet here).
    GestureUtils::addMultiTouchVerticalSwipeToView(
        *gridView_,
        [this](ui::GestureRecognizer& recognizer) {
            // Acting on Ended alone gives one month step per swipe, however many states the
            // recognizer reports.
            if (recognizer.state() == ui::GestureRecognizerState::Ended)
                showFollowingMonth();
        },
        simultaneous, ui::SwipeDirectionUp);
    GestureUtils::addMultiTouchVerticalSwipeToView(
        *gridView_,
        [this](ui::GestureRecognizer& recognizer) {
            if (recognizer.state() == ui::GestureRecognizerState::Ended)
                showPreviousMonth();
        },
        simultaneous, ui::SwipeDirectionDown);
    // The grid must lie under the header, since opening the list pushes the rows above the
    // selected week up behind it.
    insertSubviewBelowSubview(gridView_, weekDayLabelsView_.get());
    eventListTableView_ = std::make_shared<ui::TableView>(QRectF(), ui::TableViewStyle::Plain);
    eventListTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    eventListTableView_->setBackgroundColor(Qt::white);
    eventListTableView_->setHidden(monthViewStyle_ == CalendarMonthViewStyleRegular);
    addSubview(eventListTableView_);
    tableViewSlider_->setHidden(monthViewStyle_ != CalendarMonthViewStyleCompact);
}

// Lays out the header band and the corner over the week-number column. With a = 375 and c = 25,
// each name is 50 wide; left to right the band starts at x = 25, right to left it starts at 0 and
// the corner stands at 350.
void CalendarMonthView::setUpFrameForWeekDayLabels() {
    const bool regular = monthViewStyle_ == CalendarMonthViewStyleRegular;
    const double a = regular ? bounds().width() : widthAvailableForMonthGridViewIPhone();
    const double b = regular ? 44 : 24;
    const double c = weekNumberViewWidthToConsider();
    // Right to left the first weekday stands at the right and the week-number column beyond it.
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    // Before the view has a size there is no width to share out, and the labels keep their frames.
    if (a - c > 0) {
        const double w = (a - c) / 7;
        for (int k = 0; k < 7; ++k) {
            auto& label = weekDayLabel_[size_t(k)];
            // At least the font's line, so that larger text is not cut.
            const double h = std::max(20.0, std::ceil(label->font().lineHeight()));
            // Centred even when the line is taller than the band: h = 30 in b = 24 gives y = -3,
            // so the label overhangs equally above and below.
            label->setFrame(QRectF((rtl ? 6 - k : k) * w, (b - h) / 2, w, h));
        }
    }
    weekDayLabelsView_->setFrame(QRectF(rtl ? 0 : c, 0, std::max(0.0, a - c), b));
    if (!weekNumberSuppressView_) {
        weekNumberSuppressView_ = std::make_shared<ui::View>();
        weekNumberSuppressView_->setBackgroundColor(ColorUtils::AppBackgroundColor());
        addSubview(weekNumberSuppressView_);
    }
    weekNumberSuppressView_->setFrame(QRectF(rtl ? a - c : 0, 0, c, b));
    weekNumberSuppressView_->setHidden(c <= 0);
}

void CalendarMonthView::layoutSubviews() {
    // During a drag the gesture handler owns the frames; a layout pass now would snap the list and
    // handle back to their resting places.
    if (handlingGesture_)
        return;
    setUpFrameForWeekDayLabels();
    const double header = weekDayLabelsView_->frame().height();
    const double W = bounds().width();
    const double V = bounds().height();
    switch (monthViewStyle_) {
    case CalendarMonthViewStyleCompact: {
        tableViewSlider()->setHidden(false);
        const double width = widthAvailableForMonthGridViewIPhone();
        const double g = gridView_->heightForAvailableWidth(W);
        QRectF grid(0, header, width, g);
        double listTop = 0;
        CalendarMonthTileView* selected = gridView_->currentlySelectedTile();
        // Being open counts only with a selected tile, because the grid's offset is taken from it.
        // With a header of 24 and a tile at y = 100, the grid's top becomes -76 and the tile lands
        // at 24, just under the header.
        if (isSliderOpen_ && selected) {
            // The selected week right under the header, which covers the rows above.
            grid.moveTop(header - selected->frame().y());
            gridView_->setFrame(grid);
            // The tiles must have their final frames before the selected one's bottom is converted
            // to this view's coordinates, since the handle is placed from it.
            gridView_->layoutIfNeeded();
            const double m = selected->convertRectToView(selected->bounds(), this).bottom();
            tableViewSlider()->setFrame(QRectF(width / 2 - kSliderSize / 2, m, kSliderSize, kSliderSize));
            emptyView_->setBounds(QRectF(0, 0, width, 14));
            emptyView_->setCenter(QPointF(kSliderSize / 2, 7));
            listTop = tableViewSlider()->frame().y() + 14;
        } else {
            gridView_->setFrame(grid);
            tableViewSlider()->setFrame(
                QRectF(width / 2 - kSliderSize / 2, grid.bottom(), kSliderSize, kSliderSize));
            // The 14-high strip is centred at 22 in the 44-high handle and so spans 15 to 29, with
            // the list starting at 16. When open, it is centred at 7 and spans 0 to 14, where the
            // list starts.
            emptyView_->setBounds(QRectF(0, 0, width, 14));
            emptyView_->setCenter(QPointF(kSliderSize / 2, kSliderSize / 2));
            listTop = tableViewSlider()->frame().y() + 16;
        }
        eventListTableView_->setFrame(QRectF(0, listTop, W, std::max(0.0, V - listTop)));
        // Kept for viewSliderDragGesture, which takes its lower drag limit from the grid as the
        // last compact layout left it.
        currentMonthFrame_ = gridView_->frame();
        break;
    }
    case CalendarMonthViewStyleCompactLandscape:
        tableViewSlider()->setHidden(true);
        gridView_->heightForAvailableWidth(W / 2);
        gridView_->setFrame(QRectF(0, header, W / 2, V - header));
        eventListTableView_->setFrame(QRectF(W / 2, 0, W - W / 2, V));
        break;
    case CalendarMonthViewStyleRegular:
        tableViewSlider()->setHidden(true);
        gridView_->setFrame(QRectF(0, header, W, V - header));
        break;
    }
    // Each view raised goes above those raised before it, so the order of these calls is the
    // stacking order, with the list ending on top.
    bringSubviewToFront(weekDayLabelsView_.get());
    if (weekNumberSuppressView_)
        bringSubviewToFront(weekNumberSuppressView_.get());
    // The handle above the grid (which rises under it when the list opens), the list above the
    // handle: the handle's lower part and its white strip lie under the list's top, and the list's
    // date line shows whole and takes its touches.
    bringSubviewToFront(tableViewSlider_.get());
    bringSubviewToFront(eventListTableView_.get());
}

// The step is refused with the list open in portrait, during a grid transition or without a
// delegate. Layout is requested in every case.
void CalendarMonthView::showPreviousMonth() {
    if (!(isSliderOpen_ && isPortrait()) && !gridView_->isTransitioning() && delegate_)
        delegate_->showPreviousMonth();
    setNeedsLayout();
}

void CalendarMonthView::showFollowingMonth() {
    if (!(isSliderOpen_ && isPortrait()) && !gridView_->isTransitioning() && delegate_)
        delegate_->showFollowingMonth();
    setNeedsLayout();
}

// With the list open the grid's offset follows the selected tile, so a new selection needs a new
// layout.
void CalendarMonthView::selectTileRepresentingDate(const DovoDate& date) {
    gridView_->selectTileRepresentingDate(date);
    setNeedsLayout();
}

// layoutIfNeeded runs inside the animated block so that the frame changes happen there and are
// animated; left to a later pass, they would fall outside it. The weak pointer expires with the
// view, so a block run after that returns before touching a member.
void CalendarMonthView::setSliderOpen(bool open) {
    std::weak_ptr<bool> alive = alive_;
    ui::Animation(0.25)
        .changes([this, alive, open] {
            if (!alive.lock())
                return;
            isSliderOpen_ = open;
            setNeedsLayout();
            layoutIfNeeded();
        })
        .start();
}

void CalendarMonthView::expandTableView() {
    setSliderOpen(true);
}

void CalendarMonthView::collapseTableView() {
    setSliderOpen(false);
}

void CalendarMonthView::viewSliderDragGesture(ViewSlider&, ui::PanGestureRecognizer& pan) {
    const double y = pan.locationInView(this).y();
    const double V = bounds().height();
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began:
    case ui::GestureRecognizerState::Changed: {
        handlingGesture_ = true;
        // y becomes the handle's top. Outside this range the frames stay where the last accepted
        // position put them, though the gesture still counts as running.
        if (y >= 68 && y <= currentMonthFrame_.bottom()) {
            eventListTableView_->setFrame(QRectF(eventListTableView_->frame().x(), y + 16,
                                                 eventListTableView_->frame().width(),
                                                 std::max(0.0, V - (y + 16))));
            const QRectF handle = tableViewSlider()->frame();
            tableViewSlider()->setFrame(QRectF(handle.x(), y, handle.width(), handle.height()));
            if (CalendarMonthTileView* selected = gridView_->currentlySelectedTile()) {
                const double selectedBottom = selected->frame().bottom();
                // The grid starts to rise once the handle would cover the selected week. With the
                // header's bottom at 24 and the tile's bottom at 150 in the grid, that is below y
                // = 174; at y = 120 the grid's top becomes -30, which keeps the tile's bottom on
                // the handle.
                if (y < selectedBottom + weekDayLabelsView_->frame().bottom()) {
                    const QRectF grid = gridView_->frame();
                    gridView_->setFrame(QRectF(grid.x(), y - selectedBottom, grid.width(), grid.height()));
                }
            }
        }
        break;
    }
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Cancelled:
    case ui::GestureRecognizerState::Failed: {
        // Cleared before the list is opened or closed, because layoutSubviews returns early while
        // it is set and the animation would have no new frames.
        handlingGesture_ = false;
        const double velocity = pan.velocityInView(this).y();
        // Direction decides, not distance: y grows downward, so a downward release closes the list
        // and an upward one opens it. At zero velocity the state is toggled, as with a tap.
        // Cancelled and failed drags settle the same way.
        if (velocity > 0)
            collapseTableView();
        else if (velocity < 0)
            expandTableView();
        else if (isSliderOpen_)
            collapseTableView();
        else
            expandTableView();
        break;
    }
    default:
        break;
    }
}

void CalendarMonthView::viewSliderTapGesture(ViewSlider&) {
    if (isSliderOpen_)
        collapseTableView();
    else
        expandTableView();
}

void CalendarMonthView::updateForStyle(CalendarMonthViewStyle style) {
    monthViewStyle_ = style;
    tableViewSlider()->setHidden(style != CalendarMonthViewStyleCompact);
    eventListTableView_->setHidden(style == CalendarMonthViewStyleRegular);
    // The list is handed out through eventListTableView() and may sit in another view, so it is
    // taken back when this style shows it. The hidden state must be set first, as it is tested
    // here.
    if (eventListTableView_->superview() != this && !eventListTableView_->isHidden())
        addSubview(eventListTableView_);
    gridView_->setViewStyle(style);
    gridView_->resetView();
    setNeedsLayout();
}

// The header is reframed at once, as its names and corner depend on the column's width; the
// requested layout then places the rest.
void CalendarMonthView::onWeekNumberSettingChanged() {
    setUpFrameForWeekDayLabels();
    gridView_->onWeekNumberSettingChanged();
    setNeedsLayout();
}

void CalendarMonthView::scaleDynamicType() {
    for (const auto& label : weekDayLabel_)
        label->scaleDynamicType();
}
