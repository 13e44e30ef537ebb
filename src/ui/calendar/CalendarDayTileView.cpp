/*
 * Turns touches into taps and draws one calendar item as a tile that answers them. A recognizer
 * reports taps to the tap-detecting base view, which holds a first tap back for a short delay so
 * that a second one can replace it, then calls its delegate, here the tile itself. A single tap
 * posts a deselect notification that the other tiles observe, selects this tile and asks the
 * details delegate to show the item. Colours come from configureWithResponse, which also undoes a
 * selection, and frames come from layoutSubviews, which recomputes them on each pass.
 */
#include "ui/calendar/CalendarDayTileView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Names the delayed request. Scheduling and cancelling must use the same key, or a second touch
// would leave the first tap's request pending.
const QString kSingleTapRequest = u"handleSingleTap"_s;

// Sees every touch on its view (and the view's subviews) beside the views, which keep the touch: a
// drag that starts on the view still scrolls what holds it. Reports a finger that went down and came
// up without moving more than 10 points as a tap, counted with the tap before it when that ended
// within the double-click interval close by.
class TapDetectingTouchRecognizer : public ui::GestureRecognizer {
public:
    explicit TapDetectingTouchRecognizer(TapDetectingView& view)
        : ui::GestureRecognizer(view)
        , tapView_(&view) {
        setCancelsTouchesInView(false);
    }
    // Lets a scroll gesture run beside this one, so neither has to fail before the other can
    // start.
    bool canRecognizeSimultaneouslyWith(ui::GestureRecognizer&) override { return true; }

protected:
    void touchBegan(const QPointF& point) override {
        // A new touch starts as a possible tap again. The count and time of the previous tap are
        // kept, because touchEnded needs them to recognise a double tap.
        moved_ = false;
        if (tapView_)
            tapView_->touchesBeganAt(tapView_->convertPointFromView(point, nullptr));
    }
    void touchMoved(const QPointF& point) override {
        // Once set, moved_ holds until the next touch begins, so a finger that wanders 15 points
        // and returns to its start is still no tap, and the view is told of the cancellation once.
        if (!moved_ && QLineF(start_, point).length() > 10) {
            moved_ = true;
            if (tapView_)
                tapView_->touchesCancelled();
        }
    }
    void touchEnded(const QPointF& point) override {
        if (moved_ || !tapView_)
            return;
        // Taps are compared in the view's own coordinates, so two taps on the same spot of the
        // tile match even if the tile has scrolled between them.
        const QPointF local = tapView_->convertPointFromView(point, nullptr);
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        // The time runs from the end of one tap to the end of the next. Requiring a previous count
        // of 1 stops a quick third tap from pairing with the second: three fast taps count 1, 2,
        // 1, so the third is handled as a new single tap.
        const bool second = sinceLastTap_.isValid() && sinceLastTap_.elapsed() <= interval &&
                            QLineF(lastTap_, local).length() <= 20 && lastCount_ == 1;
        lastCount_ = second ? 2 : 1;
        lastTap_ = local;
        sinceLastTap_.restart();
        tapView_->touchesEndedAt(local, lastCount_);
    }

private:
    // Becomes null when the view is destroyed, which is why the touch handlers test it before each
    // use.
    QPointer<TapDetectingView> tapView_;
    bool moved_ = false;
    QElapsedTimer sinceLastTap_;
    QPointF lastTap_;
    int lastCount_ = 0;
};

// Gives an empty string when the item has no meeting location. The location label then measures as
// nothing and takes no room.
QString tileLocationText(const CalendarItem& item) {
    const auto location = item.meetingLocation();
    return location ? location->displayName() : QString();
}

// Colour and font travel in the attributes, so struck-through text can use a different font from
// the label's own. That is why the caller must ask for a new layout afterwards.
ui::AttributedString tileStruckThrough(const QString& text, const QColor& color, const ui::Font& font) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = font;
    attributes.strikethrough = true;
    return ui::AttributedString(text, attributes);
}

// The size a tile's label takes within the box, laid out as the label draws it (its own text,
// fonts, line breaks and line limit), so that the frame it is given holds the lines it shows.
QSizeF tileTextSize(const ui::Label& label, double width, double height) {
    // A box without room measures nothing (the measurement takes 0 as "no limit").
    if (width <= 0 || height <= 0 || label.text().isEmpty())
        return {};
    // The style is read from the label at the time of the call, so the label's font, line break
    // mode and line limit must be set before it is measured.
    const ui::TextStyle style{label.font(), label.textColor(), label.textAlignment(), label.lineBreakMode(),
                              label.numberOfLines()};
    return ui::TextRendering::boundingSize(label.attributedText(), style, QSizeF(width, height));
}

} // namespace

// ---------------------------------------------------------------- TapDetectingView

TapDetectingView::TapDetectingView(const QRectF& frame)
    : ui::View(frame) {
    setUserInteractionEnabled(true);
    new TapDetectingTouchRecognizer(*this);
}

// Drops a single tap that is still waiting, so that no request stays queued for a view that is
// gone.
TapDetectingView::~TapDetectingView() {
    fnd::MainLoop::cancelPreviousPerformRequests(this);
}

// The delegate is kept as a plain pointer and must outlive its use here. The tile passes itself,
// so the two live equally long.
void TapDetectingView::initializeTapDetectingWindowProperties(TapDetectingViewDelegate* delegate) {
    twoFingerTapIsPossible_ = false;
    multipleTouches_ = false;
    tapDelegate_ = delegate;
}

void TapDetectingView::touchesBeganAt(const QPointF& /*point*/) {
    // A second finger down within the delay makes the pair a double tap: no single tap then.
    fnd::MainLoop::cancelPreviousPerformRequests(this, kSingleTapRequest);
}

// A first tap is only scheduled, while a second is handled at once: touchesBeganAt has already
// cancelled the first tap's request when the second finger came down. The location is stored
// before either path because the handlers read it from the member.
void TapDetectingView::touchesEndedAt(const QPointF& point, int tapCount) {
    tapLocation_ = point;
    if (tapCount == 1) {
        // The request holds the view weakly, so a waiting tap does not keep a removed tile alive
        // and does nothing if the tile has gone.
        std::weak_ptr<ui::View> weak = weak_from_this();
        fnd::MainLoop::performAfterDelay(this, kSingleTapRequest, kSingleTapDelay, [weak] {
            if (const auto view = std::dynamic_pointer_cast<TapDetectingView>(weak.lock()))
                view->handleSingleTap();
        });
    } else if (tapCount == 2) {
        handleDoubleTap();
    }
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
}

void TapDetectingView::touchesCancelled() {
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
}

void TapDetectingView::handleSingleTap() {
    if (tapDelegate_)
        tapDelegate_->tapDetectingViewGotSingleTapAtPoint(*this, tapLocation_);
}

void TapDetectingView::handleDoubleTap() {
    if (tapDelegate_)
        tapDelegate_->tapDetectingViewGotDoubleTapAtPoint(*this, tapLocation_);
}

void TapDetectingView::handleTwoFingerTap() {
    if (tapDelegate_)
        tapDelegate_->tapDetectingViewGotTwoFingerTapAtPoint(*this, tapLocation_);
}

// ---------------------------------------------------------------- CalendarDayTileView

CalendarDayTileView::CalendarDayTileView(
    const QRectF& frame, CalendarItemPtr calendarItem,
    std::weak_ptr<CalendarDayViewEventConflictProtocol> dayViewEventConflictDelegate,
    std::weak_ptr<EventDetailsDisplayDelegate> eventDetailsDisplayDelegate, CalendarContext calendarContext,
    CalendarEventDrawing drawing)
    : TapDetectingView(frame)
    , calendarItem_(std::move(calendarItem))
    , conflictDelegate_(std::move(dayViewEventConflictDelegate))
    , detailsDelegate_(std::move(eventDetailsDisplayDelegate))
    , calendarContext_(calendarContext)
    , drawing_(std::move(drawing)) {
    initializeTapDetectingWindowProperties(this);
    setBackgroundColor(QColor(255, 255, 255, 0));
    // Read once, here, and needed by configureWithResponse further down. An item cancelled later
    // needs a new tile to show it.
    meetingCancelled_ = calendarItem_ && calendarItem_->isCancelledMeeting();
    AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(
        *this, calendarItem_ ? calendarItem_->subject() : QString(), AccessibilityTraitButton);
    // The content view must exist before anything asks for a label or an icon, since those are
    // created on first use and added to it.
    contentView_ = std::make_shared<ui::View>();
    contentView_->setBackgroundColor(Qt::white);
    contentView_->setUserInteractionEnabled(false);
    addSubview(contentView_);
    entrySideBar_ = std::make_shared<ui::View>();
    contentView_->addSubview(entrySideBar_);
    layoutContentView();
    configureWithResponse(calendarItem_ ? calendarItem_->responseType() : std::nullopt);
    // Registered last, because a deselect notification leads to configureWithResponse, which needs
    // the content view, the side bar and the labels.
    deselectObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kDeselectedEventInDayViewNotification), nullptr, nullptr,
        [this](const fnd::Notification& notification) { tileIsDeselected(notification); });
}

CalendarDayTileView::~CalendarDayTileView() = default;

ui::View* CalendarDayTileView::entrySideBar() const {
    return entrySideBar_.get();
}

// Created on first use, and the subject is read from the item only then, so a later change of the
// item's subject does not reach an existing label. The size set here is provisional;
// layoutSubviews replaces it.
DynamicTypeLabel* CalendarDayTileView::subjectLabel() {
    if (!subjectLabel_) {
        subjectLabel_ = std::make_shared<DynamicTypeLabel>();
        subjectLabel_->setBackgroundColor(Qt::transparent);
        subjectLabel_->setFont(FontUtils::helveticaNeueMediumSubHeadline());
        // Whole words on each line; a subject longer than the tile ends in an ellipsis.
        subjectLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        // No fixed line limit: the height of the box given to tileTextSize decides how many lines
        // show.
        subjectLabel_->setNumberOfLines(0);
        subjectLabel_->setText(calendarItem_ ? fnd::isolatedOutsideText(calendarItem_->subject())
                                             : QString());
        subjectLabel_->sizeToFit();
        contentView_->addSubview(subjectLabel_);
    }
    return subjectLabel_.get();
}

DynamicTypeLabel* CalendarDayTileView::locationLabel() {
    if (!locationLabel_) {
        locationLabel_ = std::make_shared<DynamicTypeLabel>();
        locationLabel_->setBackgroundColor(Qt::transparent);
        locationLabel_->setFont(FontUtils::helveticaNeueSubHeadline());
        locationLabel_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
        locationLabel_->setNumberOfLines(0);
        locationLabel_->setText(calendarItem_ ? fnd::isolatedOutsideText(tileLocationText(*calendarItem_))
                                              : QString());
        locationLabel_->sizeToFit();
        contentView_->addSubview(locationLabel_);
    }
    return locationLabel_.get();
}

// Calling this creates the view, so code that only wants to hide or mirror an existing icon tests
// the member instead.
ui::ImageView* CalendarDayTileView::privateIndicatorView() {
    if (!privateIndicatorView_) {
        privateIndicatorView_ = ImageViewUtils::privateImageView();
        contentView_->addSubview(privateIndicatorView_);
    }
    return privateIndicatorView_.get();
}

ui::ImageView* CalendarDayTileView::attachmentIconView() {
    if (!attachmentIconView_) {
        attachmentIconView_ = ImageViewUtils::attachmentImageView();
        contentView_->addSubview(attachmentIconView_);
    }
    return attachmentIconView_.get();
}

// An all-day tile leaves two device pixels free above and below its content. At a screen scale of
// 2 that is 1 point each, so a tile 30 points high has content 28 points high. Timed tiles fill
// their whole height.
double CalendarDayTileView::contentInset() const {
    return calendarItem_ && calendarItem_->isAllDayEventValue() ? 2.0 / ui::Screen::mainScreen().scale()
                                                                : 0.0;
}

void CalendarDayTileView::layoutContentView() {
    const double inset = contentInset();
    const QSizeF size = bounds().size();
    // Set before the side bar, whose height is taken from the content view's new bounds.
    contentView_->setFrame(QRectF(0, inset, size.width(), size.height() - 2 * inset));
    entrySideBar_->setFrame(QRectF(0, 0, 2, contentView_->bounds().height()));
}

// Keeps the icon 4 points from the right and bottom edges. In content of 100 × 40 a 12 × 12 image
// lands at (84, 24).
QRectF CalendarDayTileView::computePrivateIndicatorIconFrame() {
    const QSizeF image = privateIndicatorView()->image().size();
    const QSizeF content = contentView_->bounds().size();
    return QRectF(content.width() - (image.width() + 4), content.height() - (image.height() + 4),
                  image.width(), image.height());
}

// Places the icon directly left of the private one, or 4 points from the edge when the width
// passed is 0. In content of 100 × 40 with a private width of 12, a 10 × 10 icon lands at (74, 26)
// and ends at 84, where the private icon begins. The private icon must therefore be laid out
// first.
QRectF CalendarDayTileView::computeAttachmentIconFrame(double privateIconWidth) {
    const QSizeF icon = attachmentIconView()->frame().size();
    const QSizeF content = contentView_->bounds().size();
    return QRectF(content.width() - (privateIconWidth + 4 + icon.width()),
                  content.height() - (icon.height() + 4), icon.width(), icon.height());
}

void CalendarDayTileView::layoutSubviews() {
    layoutContentView();
    const double wc = contentView_->bounds().width();
    const double hc = contentView_->bounds().height();
    // The width for text: 10 points stay free on either side, and both labels start from that left
    // margin.
    const double t = wc - 20;
    double p = 0;
    const bool isPrivate = calendarItem_ && calendarItem_->sensitivity() == u"2";
    if (isPrivate) {
        privateIndicatorView()->setHidden(false);
        privateIndicatorView()->setFrame(computePrivateIndicatorIconFrame());
        p = privateIndicatorView()->frame().width();
    } else if (privateIndicatorView_) {
        // Uses the member, not the accessor, so a tile that has never shown the icon does not
        // create one just to hide it.
        privateIndicatorView_->setHidden(true);
    }
    double a = 0;
    const bool hasAttachments =
        calendarItem_ && drawing_.attachmentsShown && !calendarItem_->attachments().empty();
    if (hasAttachments) {
        attachmentIconView()->setHidden(false);
        attachmentIconView()->setFrame(computeAttachmentIconFrame(p));
        a = attachmentIconView()->frame().width();
    } else if (attachmentIconView_) {
        attachmentIconView_->setHidden(true);
    }

    DynamicTypeLabel* subject = subjectLabel();
    // The subject gives up the width of the visible icons, so p and a must be known by now.
    const QSizeF subjectSize = tileTextSize(*subject, t - p - a, hc - 4);
    const bool allDay = calendarItem_ && calendarItem_->isAllDayEventValue();
    double v = 4;
    if (allDay) {
        // Centres the subject: content 28 high and text 17 high give 5.5, rounded to 6.
        v = std::round((hc - subjectSize.height()) / 2);
    } else {
        // Shrinks the top margin from 4 towards 1 until the text fits with equal margins. With
        // content 30 high and text 24 high, 4 needs 32 and is too much, 3 needs exactly 30 and is
        // kept.
        while (v > 1 && subjectSize.height() + 2 * v > hc)
            v -= 1;
    }
    subject->setFrame(QRectF(10, v, subjectSize.width(), subjectSize.height()));

    DynamicTypeLabel* location = locationLabel();
    const double duration = calendarItem_ ? calendarItem_->duration() : 0;
    // A timed item with a duration of at least 3600 has the location under the subject. Shorter
    // and all-day items have it on the subject's line, in whatever width is left.
    if (!allDay && duration >= 3600) {
        const QSizeF size = tileTextSize(*location, t, hc - 2 * v);
        location->setFrame(QRectF(10, v + subjectSize.height(), size.width(), size.height()));
    } else {
        // The 8 is the gap between the texts. With t 180, a subject 100 wide and icons of 12 and
        // 10, 50 points remain. A negative rest gives the location an empty frame, and a rest of 0
        // measures as nothing.
        const double free = t - subjectSize.width() - 8 - p - a;
        if (free < 0) {
            location->setFrame(QRectF());
        } else {
            const QSizeF size = tileTextSize(*location, free, hc - 2 * v);
            location->setFrame(QRectF(subject->frame().right() + 8, v, size.width(), size.height()));
        }
    }

    // Right to left the colour bar and the icons go to the other edge with the texts (the bar is
    // placed afresh above on every pass).
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        // Mirroring comes last because the frames above are computed left to right, and the
        // location's position is derived from the subject's unmirrored frame.
        ViewRTLSupport::makeRTL(*entrySideBar_);
        ViewRTLSupport::makeRTL(*subject);
        if (privateIndicatorView_)
            ViewRTLSupport::makeRTL(*privateIndicatorView_);
        if (attachmentIconView_)
            ViewRTLSupport::makeRTL(*attachmentIconView_);
        ViewRTLSupport::makeRTL(*location);
    }
}

bool CalendarDayTileView::isDeviceCalendarItem() const {
    return calendarItem_ && calendarItem_->nativeCalendarAccount() != nullptr;
}

// The cases are ranked. A device-calendar item takes the theme's colours and returns, so neither
// cancellation nor the meeting request recolours it. Otherwise cancellation goes before the
// response, and the meeting-request colours are laid over either. It must set each colour that
// setSelected changes, since deselecting relies on it to restore them.
void CalendarDayTileView::configureWithResponse(std::optional<qint64> responseType) {
    DynamicTypeLabel* subject = subjectLabel();
    DynamicTypeLabel* location = locationLabel();
    if (isDeviceCalendarItem()) {
        const auto theme = drawing_.themes->currentTheme();
        subject->setTextColor(ColorUtils::eventEntrySubjectTextColorAccepted());
        location->setTextColor(ColorUtils::dayTileLocationColor());
        contentView_->setBackgroundColor(theme->backgroundColor());
        entrySideBar_->setBackgroundColor(theme->barColor());
        return;
    }
    entrySideBar_->setBackgroundColor(ColorUtils::eventEntrySideBarBackgroundColor());
    if (meetingCancelled_) {
        subject->setTextColor(ColorUtils::eventEntrySubjectTextColorCancellled());
        location->setTextColor(ColorUtils::dayTileLocationEventCancelledColor());
        contentView_->setBackgroundColor(ColorUtils::dayEventEntryBackgroundColorCancellled());
        subject->setAttributedText(tileStruckThrough(
            subject->text(), ColorUtils::eventListSubjectColorCancelled(), FontUtils::helveticaNeueBody()));
        location->setAttributedText(tileStruckThrough(location->text(),
                                                      ColorUtils::dayTileLocationEventCancelledColor(),
                                                      FontUtils::helveticaNeueSubHeadline()));
        setNeedsLayout(); // measured in the struck-through text's fonts
    } else {
        subject->setTextColor(ColorUtils::appPrimaryBlackColor());
        location->setTextColor(ColorUtils::dayTileLocationColor());
        // A missing response counts as 0 and gets the not-responded background, as does any value
        // other than 1, 2 or 3.
        const qint64 response = responseType.value_or(0);
        if (response == 1 || response == 3)
            contentView_->setBackgroundColor(ColorUtils::dayEventEntryBackgroundColorAccepted());
        else if (response == 2)
            contentView_->setBackgroundColor(ColorUtils::dayEventEntryBackgroundColorTentative());
        else
            contentView_->setBackgroundBrush(ColorUtils::dayEventEntryBackgroundColorNotResponded());
    }
    // Stands last so that it overrides the colours chosen above.
    if (isMessageMeetingRequestCalendarItem()) {
        subject->setTextColor(Qt::white);
        location->setTextColor(Qt::white);
        contentView_->setBackgroundColor(ColorUtils::dayEventEntryBackgroundColorMessageMeetingEvent());
        entrySideBar_->setBackgroundColor(ColorUtils::AppPrimaryActionColor());
    }
}

// Matches by uid, not by object. A device-calendar copy with the same uid matches too, but
// configureWithResponse has returned before asking.
bool CalendarDayTileView::isMessageMeetingRequestCalendarItem() {
    const auto conflict = conflictDelegate_.lock();
    return conflict && calendarItem_ && calendarItem_->uid() == conflict->meetingRequestItemUid();
}

void CalendarDayTileView::setSelected(bool selected) {
    selected_ = selected;
    const auto conflict = conflictDelegate_.lock();
    // While the host names a meeting request, selecting a tile records the state but keeps the
    // normal colours, so the request's tile stays the one that stands out.
    const bool customDayView = conflict && !conflict->meetingRequestItemUid().isEmpty();
    if (selected && !customDayView) {
        subjectLabel()->setTextColor(Qt::white);
        locationLabel()->setTextColor(Qt::white);
        contentView_->setBackgroundColor(isDeviceCalendarItem() ? drawing_.themes->currentTheme()->barColor()
                                                                : ColorUtils::AppPrimaryActionColor());
        return;
    }
    // Reads the response from the item again, so a tile deselected after an answer shows the new
    // state.
    configureWithResponse(calendarItem_ ? calendarItem_->responseType() : std::nullopt);
}

void CalendarDayTileView::tapDetectingViewGotSingleTapAtPoint(TapDetectingView& /*view*/,
                                                              const QPointF& /*point*/) {
    resetSelectionAndDisplayEventDetails();
}

void CalendarDayTileView::resetSelectionAndDisplayEventDetails() {
    // The delegate may replace every tile, this one included: hold it until done.
    const auto self = shared_from_this();
    // Posted before this tile is selected, so the others fall back first. The address serves only
    // to recognise the sender and is not turned back into a pointer.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kDeselectedEventInDayViewNotification), nullptr,
        {{QString::fromUtf16(kDeselectedEventInDayViewTileKey), QVariant::fromValue(quintptr(this))}});
    if (!selected_)
        setSelected(true);
    // Called last, when the tile already looks selected, since the delegate may remove it from the
    // grid.
    if (const auto delegate = detailsDelegate_.lock())
        delegate->displayCalendarItemWhileTheViewPresentingCalendarItemIs(calendarItem_, this);
}

void CalendarDayTileView::tileIsDeselected(const fnd::Notification& notification) {
    const QVariant tile = notification.userInfo.value(QString::fromUtf16(kDeselectedEventInDayViewTileKey));
    // A tile ignores its own notification. One posted without a tile key deselects every tile that
    // hears it.
    if (tile.isValid() && tile.value<quintptr>() == quintptr(this))
        return;
    setSelected(false);
}

void CalendarDayTileView::scaleDynamicType() {
    // Tiles in other contexts keep their fonts and frames.
    if (calendarContext_ != CalendarContextDay)
        return;
    subjectLabel()->scaleDynamicType();
    locationLabel()->scaleDynamicType();
    // The labels' new fonts change the measured text sizes, so the layout is marked stale and then
    // run at once rather than on a later pass.
    setNeedsLayout();
    layoutIfNeeded();
}
