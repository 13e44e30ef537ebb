/*
 * Builds, fills and lays out cells for an event's details: a heading, a row of three button
 * places, a caption row and a calendar row with a coloured dot. The heading gets its texts from an
 * EventSummary in setHeaderView, and its height can be had either from the summary alone or from
 * the filled cell. Both measurements and the layout repeat the same stacking rules, so a change to
 * a font, a gap or a hidden part must be made in all three. Layouts are first computed left to
 * right or from the finished base layout, then adapted when the reading direction is right to
 * left.
 */
#include "ui/eventdetails/EventDetailsCells.h"

#include "calendar/CalendarUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakAction.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Used by both height calculations and by the layout of the heading cell. The button row does not
// use it: its side margins of 16 are written out in its own layout.
constexpr double kMargin = 16;
constexpr double kGap = 4;

// Measures with a throwaway label set up like the one shown, so no cell is needed. A line count of
// 0 means no limit. Empty text gives 0 here, not the height of an empty line.
double heightOf(const QString& text, const ui::Font& font, double width, int lines) {
    if (text.isEmpty())
        return 0;
    ui::Label label;
    label.setFont(font);
    label.setNumberOfLines(lines);
    label.setText(text);
    return label.sizeThatFits(QSizeF(width, std::numeric_limits<double>::max())).height();
}

// This and timeLine serve both the label and heightForCell, so the text measured is the text
// shown.
QString dateLine(const EventSummary& s) {
    return CalendarStrings::eventStartDateLabelText(s.start, s.end, s.isAllDay);
}

QString timeLine(const EventSummary& s) {
    return CalendarStrings::startAndEndTimeLabel(s.start, s.end, s.isAllDay);
}

} // namespace

// Makes the views once, without texts; those come with setHeaderView, which may be called again
// for another event. Labels have no line limit, so the cell's height depends on its width.
EventDetailsViewHeaderCell::EventDetailsViewHeaderCell(
    std::weak_ptr<TextCheckingActionHandlerProtocol> showActionSheetDelegate,
    std::weak_ptr<CustomActionSheetMessageComposeProtocol> messageComposeDelegate)
    : ui::TableViewCell(ui::TableViewCellStyle::Default)
    , sheetDelegate_(std::move(showActionSheetDelegate))
    , composeDelegate_(std::move(messageComposeDelegate)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    subject_ = std::make_shared<ui::Label>();
    subject_->setFont(FontUtils::helveticaNeueLightHeadline());
    subject_->setNumberOfLines(0);
    subject_->setTextColor(ColorUtils::appPrimaryBlackColor());
    subject_->setAccessibilityIdentifier(u"EventDetailsSubjectLabel"_s);
    location_ = std::make_shared<ui::Button>();
    location_->titleLabel()->setFont(FontUtils::helveticaNeueBody());
    location_->titleLabel()->setNumberOfLines(0);
    location_->setTitleColor(ColorUtils::AppPrimaryActionColor());
    location_->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Leading);
    location_->setAccessibilityIdentifier(u"EventDetailsLocationButton"_s);
    date_ = std::make_shared<ui::Label>();
    date_->setFont(FontUtils::helveticaNeueCaption1());
    date_->setNumberOfLines(0);
    date_->setTextColor(ColorUtils::appPrimaryBlackColor());
    time_ = std::make_shared<ui::Label>();
    time_->setFont(FontUtils::helveticaNeueCaption1());
    time_->setNumberOfLines(0);
    time_->setTextColor(ColorUtils::detailedTextColorEventDetailsViewCell());
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{subject_, location_, date_, time_})
        contentView()->addSubview(view);
}

void EventDetailsViewHeaderCell::setHeaderView(const EventSummary& summary) {
    // Wired once per cell: without the flag, each refill would add another action and recogniser,
    // and after three fills one tap would act three times.
    if (!actionsWired_) {
        // Wired here, not in the constructor: the actions hold the cell weakly.
        actionsWired_ = true;
        location_->addAction(ui::ControlEventTouchUpInside,
                             ui::weakAction(this, &EventDetailsViewHeaderCell::onLocationButtonTapped));
        // A long press reports several states while the finger is held; acting only on Began gives
        // one action per press.
        auto* press = ui::LongPressGestureRecognizer::attach(
            *location_,
            ui::weakAction(this, [](EventDetailsViewHeaderCell& cell, ui::GestureRecognizer& recognizer) {
                if (recognizer.state() == ui::GestureRecognizerState::Began)
                    cell.onLocationButtonLongPressed();
            }));
        press->setMinimumPressDuration(0.5);
    }
    // Dropped first, so that a cell refilled with an event without a location does not keep acting
    // on the previous one.
    handler_.reset();
    // A location of blanks alone becomes empty: the button is hidden and no handler is made. The
    // handler gets this trimmed text, not the form prepared for display.
    locationText_ = summary.location.trimmed();
    QString subject = summary.subject;
    // The lock lengthens the subject and can wrap it onto another line, so heightForCell appends
    // it too.
    if (summary.isPrivate)
        subject += u" \U0001F512"_s;
    subject_->setText(fnd::isolatedOutsideText(subject));
    location_->setTitle(fnd::isolatedOutsideText(locationText_));
    location_->setHidden(locationText_.isEmpty());
    if (!locationText_.isEmpty())
        handler_ = TextCheckingActionHandler::handlerWithAddressText(locationText_, sheetDelegate_,
                                                                     composeDelegate_);
    date_->setText(dateLine(summary));
    time_->setText(timeLine(summary));
    // New texts can change every height, and a hidden location moves the date and time up.
    setNeedsLayout();
}

// Gives the row's height before a cell exists. With text heights of 20 for the subject, 15 for the
// date and 15 for the time, and no location: 16 + 20 + 4 + 15 + 4 + 15 + 16 = 90. A location 18
// high adds 22, its own height and one gap.
double EventDetailsViewHeaderCell::heightForCell(const EventSummary& summary, double width) {
    const double w = std::max(0.0, width - 2 * kMargin);
    QString subject = summary.subject;
    if (summary.isPrivate)
        subject += u" \U0001F512"_s;
    double height = kMargin + heightOf(subject, FontUtils::helveticaNeueLightHeadline(), w, 0);
    const QString location = summary.location.trimmed();
    if (!location.isEmpty())
        height += kGap + heightOf(location, FontUtils::helveticaNeueBody(), w, 0);
    height += kGap + heightOf(dateLine(summary), FontUtils::helveticaNeueCaption1(), w, 0);
    height += kGap + heightOf(timeLine(summary), FontUtils::helveticaNeueCaption1(), w, 0);
    // Rounded up, because a fraction cut off could clip the last line.
    return std::ceil(height + kMargin);
}

// Measures the labels as they are now, so it is meaningful only after setHeaderView. The hidden
// button stands for an empty location and takes neither height nor gap.
QSizeF EventDetailsViewHeaderCell::sizeThatFits(const QSizeF& size) const {
    const double w = std::max(0.0, size.width() - 2 * kMargin);
    const QSizeF box(w, std::numeric_limits<double>::max());
    double height = kMargin + subject_->sizeThatFits(box).height();
    if (!location_->isHidden())
        height += kGap + location_->titleLabel()->sizeThatFits(box).height();
    height += kGap + date_->sizeThatFits(box).height() + kGap + time_->sizeThatFits(box).height();
    return {size.width(), std::ceil(height + kMargin)};
}

void EventDetailsViewHeaderCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = std::max(0.0, bounds().width() - 2 * kMargin);
    const QSizeF box(w, std::numeric_limits<double>::max());
    double y = kMargin;
    // Places one view and moves y past it and one gap. With the heights 20, 15 and 15 and no
    // location, the tops are 16, 40 and 59; the time ends at 74, and the bottom margin makes the
    // 90 that heightForCell gives. The gap added after the last view is not used.
    const auto place = [&](ui::View& view, double height) {
        view.setFrame(QRectF(kMargin, y, w, height));
        y += height + kGap;
    };
    place(*subject_, subject_->sizeThatFits(box).height());
    // The button measures its title without a width: the label wraps at the row's.
    location_->titleLabel()->setPreferredMaxLayoutWidth(w);
    if (!location_->isHidden())
        place(*location_, location_->titleLabel()->sizeThatFits(box).height());
    place(*date_, date_->sizeThatFits(box).height());
    place(*time_, time_->sizeThatFits(box).height());
    // Comes last because the code above sets left-to-right frames anew on each pass. The labels
    // also need their alignment turned; the button's content was set to Leading in the
    // constructor.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        for (ui::View* view :
             {static_cast<ui::View*>(subject_.get()), static_cast<ui::View*>(location_.get()),
              static_cast<ui::View*>(date_.get()), static_cast<ui::View*>(time_.get())}) {
            ViewRTLSupport::makeRTL(*view);
        }
        subject_->setTextAlignment(ui::TextAlignment::Right);
        date_->setTextAlignment(ui::TextAlignment::Right);
        time_->setTextAlignment(ui::TextAlignment::Right);
    }
}

// Without a location action for a single tap, the tap does what a long press does, so the button
// still responds. There is no handler when the location is empty.
void EventDetailsViewHeaderCell::onLocationButtonTapped() {
    if (handler_ && handler_->hasLocationActions())
        handler_->performSingleTapAction();
    else if (handler_)
        handler_->performLongTapAction();
}

void EventDetailsViewHeaderCell::onLocationButtonLongPressed() {
    if (handler_)
        handler_->performLongTapAction();
}

// The detail text is left for the caller to set; an empty identifier sets none.
std::shared_ptr<ui::TableViewCell> makeCaptionCell(const QString& captionKey, const QString& identifier) {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->textLabel()->setText(StringRTLSupport::addLTRMarkIfNeeded(fnd::localized(captionKey)));
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::appPrimaryBlackColor());
    cell->detailTextLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->detailTextLabel()->setTextColor(ColorUtils::detailedTextColorEventDetailsViewCell());
    if (!identifier.isEmpty())
        cell->setAccessibilityIdentifier(identifier);
    return cell;
}

// Each button may be null; its place then stays empty. The separators are made in any case, and
// their frames here are provisional, since layoutSubviews sets them again.
EventDetailsViewFastJoinCell::EventDetailsViewFastJoinCell(std::shared_ptr<ui::Button> joinButton,
                                                           std::shared_ptr<ui::Button> callButton,
                                                           std::shared_ptr<ui::Button> lateButton) {
    setBackgroundColor(ColorUtils::AppBackgroundColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setAccessibilityIdentifier(u"EventDetailsFastJoinCell"_s);
    for (auto* separator : {&joinCallSeparator_, &callLateSeparator_}) {
        *separator = std::make_shared<ui::View>(QRectF(0, 11, ui::Screen::mainScreen().hairline(), 48));
        (*separator)->setBackgroundColor(ColorUtils::AppDisabledActionColor());
        contentView()->addSubview(*separator);
    }
    setJoinButton(std::move(joinButton));
    setCallButton(std::move(callButton));
    setLateButton(std::move(lateButton));
}

void EventDetailsViewFastJoinCell::setButton(std::shared_ptr<ui::Button>& slot,
                                             std::shared_ptr<ui::Button> button) {
    // The old button must leave the cell before the slot lets go of it, or the content view would
    // go on showing it. A null button just empties the slot.
    if (slot)
        slot->removeFromSuperview();
    slot = std::move(button);
    if (slot)
        contentView()->addSubview(slot);
}

void EventDetailsViewFastJoinCell::styleFastButton(ui::Button& button) {
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.setBackgroundColor(Qt::white);
    // A DynamicTypeButton also gets its text category; any other button gets the font alone, on
    // its title label.
    if (auto* dynamic = dynamic_cast<DynamicTypeButton*>(&button)) {
        dynamic->setFont(FontUtils::helveticaNeueMediumCaption2());
        dynamic->setTypeCategory(u"DynamicTypeCaption2"_s);
    } else {
        button.titleLabel()->setFont(FontUtils::helveticaNeueMediumCaption2());
    }
    button.setTitleColor(ColorUtils::eventDetailsFastJoinButtonTextColorNormal(), ui::ControlStateNormal);
    button.setTitleColor(ColorUtils::eventDetailsFastJoinButtonTextColorDisabled(), ui::ControlStateDisabled);
    button.setTitleColor(QColor(0x53, 0x2C, 0x75), ui::ControlStateHighlighted);
}

void EventDetailsViewFastJoinCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double width = frame().width();
    const double height = frame().height();
    // Three equal widths between margins of 16, rounded down to whole points. For a width of 375
    // this is 343 / 3, so 114; with separators of 0.5 the buttons start at 16, 130.5 and 245, and
    // the last ends at 359.
    const double b = std::floor(float(width - 32) / 3.0f);
    const double pixel = ui::Screen::mainScreen().hairline();
    double x = 16;
    const std::array<ui::View*, 5> row{join_.get(), joinCallSeparator_.get(), call_.get(),
                                       callLateSeparator_.get(), late_.get()};
    // Even places are buttons, odd ones separators. x advances past a null button as well, so the
    // others keep their positions when one is missing. A separator is centred: in a row 70 high it
    // starts at 11.
    for (size_t i = 0; i < row.size(); ++i) {
        const bool separator = i % 2 == 1;
        const QRectF place = separator ? QRectF(x, (height - 48) / 2, pixel, 48) : QRectF(x, 0, b, height);
        if (row[i])
            row[i]->setFrame(place);
        x = place.right();
    }
    // Lets the buttons arrange their contents for the new frames before any mirroring is applied.
    for (ui::Button* button : {join_.get(), call_.get(), late_.get()})
        if (button)
            button->layoutSubviews();
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view : row)
            if (view)
                ViewRTLSupport::makeRTL(*view);
}

EventDetailsViewNativeCalendarAccountCell::EventDetailsViewNativeCalendarAccountCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Value1) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    textLabel()->setText(StringRTLSupport::addLTRMarkIfNeeded(fnd::localized(u"Calendar:"_s)));
    textLabel()->setFont(FontUtils::helveticaNeueBody());
    detailTextLabel()->setFont(FontUtils::helveticaNeueBody());
    detailTextLabel()->setTextColor(ColorUtils::detailedTextColorEventDetailsViewCell());
    dot_ = std::make_shared<ui::View>();
    // Half the side of the 10 by 10 frame given in layoutSubviews, which makes the dot a circle;
    // the two must change together.
    dot_->setCornerRadius(5);
    contentView()->addSubview(dot_);
}

void EventDetailsViewNativeCalendarAccountCell::setCalendarAccountDotColor(const QColor& color) {
    dot_->setBackgroundColor(color);
}

void EventDetailsViewNativeCalendarAccountCell::layoutSubviews() {
    // Must run first: the dot is placed from the detail label's frame, which the base layout sets.
    ui::TableViewCell::layoutSubviews();
    // The dot sits before the calendar's name on its reading side (the row itself is already laid
    // out right to left there: the name is on the left, the dot goes on its right).
    const QRectF detail = detailTextLabel()->frame();
    // Both cases leave 8 points between dot and name; on the left the dot's own width of 10 is
    // added. A name starting at 200 puts the dot at 182 to 192; read right to left, a name ending
    // at 150 puts it at 158.
    const double x = DeviceRTLSupport::layoutDirectionNeedRTL() ? detail.right() + 8 : detail.left() - 18;
    dot_->setFrame(QRectF(x, bounds().height() / 2 - 5, 10, 10));
}
