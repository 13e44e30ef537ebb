/*
 * Turns one calendar event into a list row in two passes. Configuring puts fonts, texts and
 * visibility on the labels and icons, lets the answer to the meeting pick the colours, and ends by
 * asking for a layout; the layout pass then derives the frames from what the labels hold by then.
 * Cells are reused, so configuring also sets back what an earlier event may have left, such as a
 * shrunken start time or a duration. The row heights come from static functions that need no cell:
 * they add up font heights and keep the sum until the text size or the default font changes.
 */
#include "ui/calendar/CalendarItemCell.h"

#include "calendar/CalendarUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/OutsideText.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "ui/calendar/CalendarEventDrawing.h"
#include "ui/calendar/CalendarViewBase.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/TableUtils.h"
#include "util/DateDovoAdditions.h"
#include "util/StringHTMLString.h"
#include "util/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// In points from the left edge before mirroring: the bar covers 16 to 19, and layoutSubviews
// starts the texts 4 points after it, at 23.
constexpr double kBarX = 16;
constexpr double kBarWidth = 3;

// The text colours that depend on the answer. The duration is not among them: its colour is set
// once, in the constructor.
struct ColourSet {
    QColor subject;
    QColor location;
    QColor start;
};

ColourSet acceptedColours() {
    return {ColorUtils::eventListSubjectColorAccepted(), ColorUtils::eventListLocationColorAccepted(),
            ColorUtils::eventListStartDateColorAccepted()};
}
ColourSet tentativeColours() {
    return {ColorUtils::eventListSubjectColorTentative(), ColorUtils::eventListLocationColorTentative(),
            ColorUtils::eventListStartDateColorTentative()};
}
ColourSet notRespondedColours() {
    return {ColorUtils::eventListSubjectColorNotResponded(), ColorUtils::eventListLocationColorNotResponded(),
            ColorUtils::eventListStartDateColorNotResponded()};
}
ColourSet cancelledColours() {
    return {ColorUtils::eventListSubjectColorCancelled(), ColorUtils::eventListLocationColorCancelled(),
            ColorUtils::eventListStartDateColorCancelled()};
}

// Entities are decoded before the trim, so that white space written as an entity at either end is
// trimmed as well.
QString cleaned(const QString& text) {
    return StringUtils::trim(StringHTMLString::stringByDecodingHTMLEntities(text));
}

QString subjectText(const CalendarItem& item) {
    return cleaned(item.subject());
}

// An event without a location gives an empty text; its line still keeps its height, so rows do not
// differ in height.
QString locationText(const CalendarItem& item) {
    const auto location = item.meetingLocation();
    return location ? cleaned(location->displayName()) : QString();
}

QString shortTime(fnd::Date date) {
    return calendarDigits(shortTimeFormatter().stringFromDate(date));
}

// The attributes carry font and colour themselves, so the caller passes the font its label uses.
// The colour is that of a cancelled subject, for the location too.
ui::AttributedString struckThrough(const QString& text, const ui::Font& font) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = ColorUtils::eventListSubjectColorCancelled();
    attributes.font = font;
    attributes.strikethrough = true;
    return ui::AttributedString(text, attributes);
}

// Adds up the same stack that layoutSubviews builds: top margin, start time, subject, location,
// then a bottom margin less the caption's descender. With a margin of 8, lines of 20, 20 and 14
// and a descender of -3 this gives 8 + 20 + 20 + 14 + 11 = 73. A change to the vertical layout has
// to be made in both places.
double measuredRowSum() {
    const double m = FontDynamicType::dynamicHeightMargin2();
    const ui::Font caption = FontUtils::helveticaNeueCaption1();
    return float(m + FontUtils::viewHeight(FontUtils::helveticaNeueLightHeadline()) +
                 FontUtils::viewHeight(FontUtils::helveticaNeueBody()) + FontUtils::viewHeight(caption) +
                 (m - caption.descender()));
}

// The row's lines in the fonts of the text size in use, measured again when the text size or the
// application's default font (which the fonts start from) changes: a list asks it of every row.
double rowSum() {
    // The measured sum with the two values it depends on; if either differs from the present one,
    // the sum is out of date.
    struct Kept {
        QString contentSize;
        QFont base;
        double sum = 0;
    };
    // One value shared by the cells of this class. It is read and replaced without a lock, which
    // relies on the main-thread rule.
    static std::optional<Kept> kept;
    const QString contentSize = ui::Application::sharedApplication().preferredContentSizeCategory();
    // A default-constructed QFont takes the application's default font, so comparing it with the
    // kept one shows a change of that font.
    const QFont base;
    if (!kept || kept->contentSize != contentSize || !(kept->base == base))
        kept = Kept{contentSize, base, measuredRowSum()};
    return kept->sum;
}

} // namespace

// Makes the subviews once for the life of the cell, without frames or label fonts: fonts come with
// configuring, positions with layoutSubviews. The two icons keep the size they are made with, as
// the layout reads their widths and just moves their centres.
CalendarItemCell::CalendarItemCell(ui::TableViewCellStyle style, const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectedBackgroundView(TableViewCellUtils::selectedCellBackgroundView());
    pendingIndicator_ = std::make_shared<ui::View>();
    pendingIndicator_->setBackgroundBrush(ColorUtils::eventResponsePendingPatternColor());
    pendingIndicator_->setHidden(true);
    startingTimeLabel_ = std::make_shared<ui::Label>();
    startingTimeLabel_->setBackgroundColor(Qt::transparent);
    startingTimeLabel_->setAccessibilityIdentifier(u"StartingTimeLabel"_s);
    subjectLabel_ = std::make_shared<ui::Label>();
    subjectLabel_->setBackgroundColor(Qt::transparent);
    subjectLabel_->setAccessibilityIdentifier(u"SubjectLabelIdentifier"_s);
    durationLabel_ = std::make_shared<ui::Label>();
    durationLabel_->setBackgroundColor(Qt::transparent);
    durationLabel_->setTextColor(ColorUtils::calendarItemCellDurationColor());
    durationLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    // Keeps the duration against the trailing edge in either direction. The direction is read when
    // the cell is made, not at a later layout.
    durationLabel_->setTextAlignment(DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Left
                                                                                : ui::TextAlignment::Right);
    durationLabel_->setAccessibilityIdentifier(u"DurationLabel"_s);
    locationLabel_ = std::make_shared<ui::Label>();
    locationLabel_->setTextColor(QColor(0x8E, 0x8E, 0x93));
    locationLabel_->setAccessibilityIdentifier(u"LocationLabelIdentifier"_s);
    privateIndicatorView_ = ImageViewUtils::privateImageView();
    AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(*privateIndicatorView_, QString(),
                                                                          AccessibilityTraitImage);
    privateIndicatorView_->setAccessibilityIdentifier(u"kPrivateMeetingIconIdentifier"_s);
    eventSourceIndicator_ = std::make_shared<ui::View>();
    attachmentIconView_ = ImageViewUtils::attachmentImageView();
    AccessibilityUtils::makeAccessibleWithAccessibilityLabelAndTraitsMask(*attachmentIconView_, QString(),
                                                                          AccessibilityTraitImage);
    attachmentIconView_->setAccessibilityIdentifier(u"kAttachmentIconIdentifier"_s);
    // The order is the drawing order: the pending pattern goes in first, so that the texts, the
    // bar and the icons are drawn over it.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             pendingIndicator_, startingTimeLabel_, subjectLabel_, durationLabel_, locationLabel_,
             privateIndicatorView_, eventSourceIndicator_, attachmentIconView_})
        contentView()->addSubview(view);
}

std::shared_ptr<CalendarItemCell> CalendarItemCell::dequeFromTableView(ui::TableView& table) {
    return TableViewCellUtils::dequeForTableView<CalendarItemCell>(
        table, QString::fromUtf16(kReuseIdentifier), ui::TableViewCellStyle::Default);
}

// The localized phrase can be wider than a time, so it may wrap at words and shrink to fit.
// configureWithCalendarItem undoes both settings before it picks the text for the next event. The
// duration is left alone: a timed event that ends up here still gets its length.
void CalendarItemCell::setStartingTimeToAllDay() {
    startingTimeLabel_->setText(fnd::localized(u"All Day"_s));
    startingTimeLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    startingTimeLabel_->setAdjustsFontSizeToFitWidth(true);
}

// A null item leaves the cell as it stands, with the contents of an earlier event if it had one.
// The fonts are set again on each use, so a reused cell follows a changed text size.
void CalendarItemCell::configureWithCalendarItem(const CalendarItemPtr& item, fnd::Date selectedDay,
                                                 const CalendarEventDrawing& drawing) {
    if (!item)
        return;
    startingTimeLabel_->setFont(FontUtils::helveticaNeueLightHeadline());
    subjectLabel_->setFont(FontUtils::helveticaNeueBody());
    durationLabel_->setFont(FontUtils::helveticaNeueCaption1());
    locationLabel_->setFont(FontUtils::helveticaNeueCaption1());
    // The sensitivity is compared as text; a value other than "2", an empty one included, hides
    // the icon.
    privateIndicatorView_->setHidden(item->sensitivity() != u"2");
    attachmentIconView_->setHidden(!drawing.attachmentsShown || item->attachments().empty());
    subjectLabel_->setText(fnd::isolatedOutsideText(subjectText(*item)));
    locationLabel_->setText(fnd::isolatedOutsideText(locationText(*item)));
    // Emptied first because the check further down takes an empty duration to mean that "Multi
    // Day" was not set. For an all-day event it stays empty.
    durationLabel_->setText(QString());
    startingTimeLabel_->setAdjustsFontSizeToFitWidth(false);
    startingTimeLabel_->setLineBreakMode(ui::LineBreakMode::CharWrap);
    if (item->isAllDayEventValue()) {
        setStartingTimeToAllDay();
    } else if (item->start() && item->end()) {
        const fnd::Date start = *item->start();
        const fnd::Date end = *item->end();
        // The beginnings of the two days can be missing; then the multi-day case below is passed
        // over.
        const auto startDay = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(start);
        const auto endDay = DateDovoAdditions::dateByMovingBeginningOfDayInLocalCalendar(end);
        // Whole dates are compared: an event running into the next month is not on "the same day"
        // of another month.
        if (DateDovoAdditions::representsSameDayAsDate(selectedDay, start)) {
            // The start day is tested before the multi-day case, so a long event shows its start
            // time and length on its first day. An event from 30 March 22:00 to 2 April 09:00
            // shows 22:00 on 30 March, and "Multi Day" with no start time on 31 March.
            startingTimeLabel_->setText(shortTime(start));
        } else if (startDay && endDay && *startDay < *endDay) {
            startingTimeLabel_->setText(QString());
            durationLabel_->setText(fnd::localized(u"Multi Day"_s));
        } else if (DateDovoAdditions::representsSameDayAsDate(selectedDay, end)) {
            startingTimeLabel_->setText(shortTime(end));
        } else {
            setStartingTimeToAllDay();
        }
        if (durationLabel_->text().isEmpty())
            durationLabel_->setText(
                calendarDigits(CalendarStrings::getDurationFromStartTimeAndEndTime(start, end)));
    }
    // Has to follow the plain texts set above, because for a cancelled meeting it puts
    // struck-through ones in their place.
    configureViewWithResponse(item->responseTypeValue(), *item);
    eventSourceIndicator_->setBackgroundColor(item->nativeCalendarAccount()
                                                  ? drawing.themes->currentTheme()->barColor()
                                                  : ColorUtils::AppPrimaryActionColor());
    setNeedsLayout();
}

// The order of the cases matters. An event without an exchange account takes the accepted colours
// whatever its other state, and a cancelled meeting is told before its answer is looked at.
// Answers 0 and 5 bring up the pending pattern; a value not listed, such as 4, gets the same
// colours without it. Called on its own, this changes colours and pattern but does not turn
// struck-through text back into plain text.
void CalendarItemCell::configureViewWithResponse(int responseType, const CalendarItem& item) {
    // A reused cell may still show the pattern of an earlier event; one branch below brings it
    // back.
    pendingIndicator_->setHidden(true);
    ColourSet colours;
    bool cancelled = false;
    if (!item.exchangeAccount()) {
        colours = acceptedColours();
    } else if (item.isCancelledMeeting()) {
        colours = cancelledColours();
        cancelled = true;
    } else if (responseType == 0 || responseType == 5) {
        colours = notRespondedColours();
        pendingIndicator_->setHidden(false);
    } else if (responseType == 1 || responseType == 3) {
        colours = acceptedColours();
    } else if (responseType == 2) {
        colours = tentativeColours();
    } else {
        colours = notRespondedColours();
    }
    subjectLabel_->setTextColor(colours.subject);
    locationLabel_->setTextColor(colours.location);
    startingTimeLabel_->setTextColor(colours.start);
    if (cancelled) {
        subjectLabel_->setAttributedText(struckThrough(subjectText(item), FontUtils::helveticaNeueBody()));
        locationLabel_->setAttributedText(
            struckThrough(locationText(item), FontUtils::helveticaNeueCaption1()));
    }
}

// The bare sum rounded up, with no minimum: a sum of 41.25 gives 42 here, but 44 from
// heightForCalendarItem.
double CalendarItemCell::height() {
    return std::ceil(float(rowSum()));
}

// The item plays no part, as rows share one height per text size. A sum of 73.5 gives 74, and one
// below the minimum gives 44.
double CalendarItemCell::heightForCalendarItem(const CalendarItem& /*item*/) {
    return std::max(44.0, double(std::ceil(float(rowSum()))));
}

// The base class runs first, as the content view's frame is then set again to the full row.
// Positions are worked out from left to right and mirrored at the end.
void CalendarItemCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    const double m = FontDynamicType::dynamicHeightMargin2();
    contentView()->setFrame(QRectF(0, 0, w, h));
    // Six points shorter than the row and then centred, which leaves 3 points free above and
    // below.
    eventSourceIndicator_->setFrame(QRectF(kBarX, 0, kBarWidth, h - 6));
    eventSourceIndicator_->setCenter(QPointF(eventSourceIndicator_->center().x(), h / 2));
    const double barRight = eventSourceIndicator_->frame().right();
    pendingIndicator_->setFrame(QRectF(barRight, 0, w - barRight, eventSourceIndicator_->frame().height()));
    pendingIndicator_->setCenter(QPointF(pendingIndicator_->center().x(), h / 2));

    const double x0 = barRight + 4;
    const ui::Font startFont = startingTimeLabel_->font();
    const QSizeF duration = StringUtils::textSizeConstrainedToSize(
        durationLabel_->text(), QSizeF(w - 32, 0), ui::LineBreakMode::CharWrap, ui::TextAlignment::Natural,
        durationLabel_->font().qfont());
    // The text column: 23 points are kept free on the left and 16 on the right. In a row 320 wide,
    // cw is 281; a duration 60 wide leaves t = 221 for the start time, so the duration runs from
    // 244 to 304.
    const double cw = w - (x0 + 16);
    const double t = cw - duration.width();
    const double startHeight = FontUtils::viewHeight(startFont);
    startingTimeLabel_->setFrame(QRectF(x0, m, t, startHeight));
    const double durationY = FontUtils::originYForMatchingBaseLineWithOriginFont(durationLabel_->font(),
                                                                                 QPointF(x0, m), startFont);
    durationLabel_->setFrame(QRectF(x0 + t, durationY, duration.width(), duration.height()));
    // The widths are counted for visible icons and are 0 for hidden ones. `p` is a full width,
    // taken off the subject's line; `a` is half a width, because the attachment icon is placed by
    // its centre.
    const double p = privateIndicatorView_->isHidden() ? 0 : privateIndicatorView_->frame().width();
    const double a = attachmentIconView_->isHidden() ? 0 : attachmentIconView_->frame().width() / 2;
    subjectLabel_->setFrame(
        QRectF(x0, m + startHeight, cw - p, FontUtils::viewHeight(subjectLabel_->font())));
    locationLabel_->setFrame(
        QRectF(x0, subjectLabel_->frame().bottom(), cw, FontUtils::viewHeight(locationLabel_->font())));
    const double subjectMiddle = subjectLabel_->frame().center().y();
    privateIndicatorView_->setCenter(QPointF(w - x0 - p / 2, subjectMiddle));
    // With no private icon, the attachment icon's right edge falls on the text column's right
    // edge, 304 in a row 320 wide.
    attachmentIconView_->setCenter(QPointF(w - 16 - a - p, subjectMiddle));
    // Has to come last, since frames above are derived from one another in left-to-right terms.
    // They are set afresh in each pass, so a second layout does not mirror mirrored frames.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        // The whole row mirrors, the colour bar and the response-pending stripe with it.
        for (ui::View* view :
             {eventSourceIndicator_.get(), pendingIndicator_.get(),
              static_cast<ui::View*>(startingTimeLabel_.get()), static_cast<ui::View*>(durationLabel_.get()),
              static_cast<ui::View*>(subjectLabel_.get()),
              static_cast<ui::View*>(privateIndicatorView_.get()),
              static_cast<ui::View*>(locationLabel_.get()),
              static_cast<ui::View*>(attachmentIconView_.get())})
            ViewRTLSupport::makeRTL(*view);
    }
}

// The bar's brush is read before the base class runs and put back after it, so that a selected row
// keeps its source colour whatever the base class does to the backgrounds. When the row is
// deselected nothing is put back.
void CalendarItemCell::setSelected(bool selected, bool animated) {
    const QBrush bar = eventSourceIndicator_->backgroundBrush();
    ui::TableViewCell::setSelected(selected, animated);
    if (selected)
        eventSourceIndicator_->setBackgroundBrush(bar);
}

// The same care as in setSelected, for the highlight while the row is pressed.
void CalendarItemCell::setHighlighted(bool highlighted, bool animated) {
    const QBrush bar = eventSourceIndicator_->backgroundBrush();
    ui::TableViewCell::setHighlighted(highlighted, animated);
    if (highlighted)
        eventSourceIndicator_->setBackgroundBrush(bar);
}
