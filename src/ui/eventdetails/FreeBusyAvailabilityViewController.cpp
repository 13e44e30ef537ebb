/*
 * Lists start times at which a meeting's invitees could attend and hands the picked one back when
 * the screen closes. The slots come from the invitee data source and are split into two lists,
 * each with a count of how many are shown, while kinds_ maps table sections to them. Show More
 * first uncovers slots already held, then requests the next window, appends the reply to the data
 * source and computes both lists anew. A tap changes just selected_ and selectedKind_; onClose
 * writes the invitee statuses and then runs the callback.
 */
#include "ui/eventdetails/FreeBusyAvailabilityViewController.h"

#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "ui/eventdetails/FreeBusyController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ViewUtils.h"
#include "util/DateParser.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double kLookAhead = FreeBusyController::kLookAheadSeconds;

// Upper-cases the first character of each space-separated word and leaves the rest as it is. Two
// spaces in a row give an empty word, which has no first character to change, and the join puts
// both spaces back.
QString capitalizedWords(const QString& text) {
    QStringList words = text.split(u' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(u' ');
}

} // namespace

// ---------------------------------------------------------------- cell

FreeBusyAvailabilityCell::FreeBusyAvailabilityCell(ui::TableViewCellStyle, const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setSeparatorInset(ui::EdgeInsets{0, 16, 0, 0});
    const auto label = [this](const ui::Font& font) {
        auto l = std::make_shared<ui::Label>();
        l->setFont(font);
        l->setBackgroundColor(Qt::transparent);
        contentView()->addSubview(l);
        return l;
    };
    date_ = label(FontUtils::helveticaNeueLightHeadline());
    weekDay_ = label(FontUtils::helveticaNeueCaption3());
    weekDay_->setTextAlignment(ui::TextAlignment::Right);
    time_ = label(FontUtils::helveticaNeueBody());
    availability_ = label(FontUtils::helveticaNeueCaption4());
    date_->setAccessibilityIdentifier(u"FreeBusyAvailabilityDate"_s);
    time_->setAccessibilityIdentifier(u"FreeBusyAvailabilityTime"_s);
    availability_->setAccessibilityIdentifier(u"FreeBusyAvailabilityText"_s);
    ImageViewUtils::setImageToCheckImage(*imageView());
    updateViewAppearance(Normal);
}

// Fills a cell that may have been used for another row, so each text, the colours and the check
// mark are set again. The mark ends up hidden, so a caller that wants it must call
// showSelectionCheckMark afterwards.
void FreeBusyAvailabilityCell::configureCellWithStartTime(fnd::Date start, fnd::Date end,
                                                          const QString& availability, int style) {
    date_->setText(DateParser::dateToMonthDayString(start));
    time_->setText(u"%1 - %2"_s.arg(DateParser::dateToTimeString(start), DateParser::dateToTimeString(end)));
    weekDay_->setText(capitalizedWords(DateParser::stringForDistinguishedRepresentationOfDate(start)));
    availability_->setText(availability);
    updateViewAppearance(style);
    showSelectionCheckMark(false);
}

void FreeBusyAvailabilityCell::showSelectionCheckMark(bool show) {
    imageView()->setHidden(!show);
    setNeedsLayout();
}

// The image view's hidden flag is the one record of the checked state. The cast is there to reach
// imageView() from a const method; nothing is changed through it.
bool FreeBusyAvailabilityCell::isChecked() const {
    return !const_cast<FreeBusyAvailabilityCell*>(this)->imageView()->isHidden();
}

// Both branches set all four labels, because a reused cell still has the colours of its last row.
// A style other than Conflict or Normal leaves the colours as they were.
void FreeBusyAvailabilityCell::updateViewAppearance(int style) {
    if (style == Conflict) {
        for (auto* label : {date_.get(), weekDay_.get(), time_.get(), availability_.get()})
            label->setTextColor(ColorUtils::freeBusyInviteeConflictColor());
    } else if (style == Normal) {
        date_->setTextColor(ColorUtils::UIColorFromRGB(0x333333));
        weekDay_->setTextColor(ColorUtils::UIColorFromRGB(0x999999));
        time_->setTextColor(ColorUtils::UIColorFromRGB(0x666666));
        availability_->setTextColor(ColorUtils::UIColorFromRGB(0x999999));
    }
}

// Must agree with layoutSubviews: 8 above the date, 5 between date and time, 4 between time and
// availability, and 8 below, the two 8s being the 16 here. Changing a gap in one place only would
// clip the last line or leave it off balance.
double FreeBusyAvailabilityCell::heightForCell() {
    return std::ceil(FontUtils::helveticaNeueLightHeadline().lineHeight() + 16 + 5 +
                     FontUtils::helveticaNeueBody().lineHeight() + 4 +
                     FontUtils::helveticaNeueCaption4().lineHeight());
}

void FreeBusyAvailabilityCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double w = bounds().width();
    const double h = bounds().height();
    contentView()->setFrame(QRectF(0, 0, w, h));
    ui::ImageView* check = imageView();
    const QSizeF image = check->image().size();
    check->setFrame(QRectF(16, std::round((h - image.height()) / 2), image.width(), image.height()));
    // The text starts after the check image even when that is hidden, so it doesn't move when a
    // row is picked. With a 20 wide image in a 320 wide cell, x0 is 16 + 20 + 12 = 48 and the
    // lines below get 320 - 48 - 16 = 256.
    const double x0 = check->frame().right() + 12;
    const QSizeF unbounded(w, 1000);
    const QSizeF dateSize = date_->sizeThatFits(unbounded);
    const double weekDayWidth = std::ceil(weekDay_->sizeThatFits(unbounded).width());
    // Placed before the date, which gets the width left over. It takes the date's height so that
    // both share one line. A weekday 60 wide in a 320 wide cell starts at 244, leaving the date
    // 196 when x0 is 48.
    weekDay_->setFrame(QRectF(w - 16 - weekDayWidth, 8, weekDayWidth, std::ceil(dateSize.height())));
    date_->setFrame(
        QRectF(x0, 8, std::max(0.0, weekDay_->frame().left() - x0), std::ceil(dateSize.height())));
    const double textWidth = std::max(0.0, w - x0 - 16);
    time_->setFrame(QRectF(x0, date_->frame().bottom() + 5, textWidth,
                           std::ceil(time_->sizeThatFits(unbounded).height())));
    availability_->setFrame(QRectF(x0, time_->frame().bottom() + 4, textWidth,
                                   std::ceil(availability_->sizeThatFits(unbounded).height())));
    // Comes last because the frames above are worked out from left to right and read one another;
    // converting one earlier would put wrong edges into the next.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        for (ui::View* view : {static_cast<ui::View*>(check), static_cast<ui::View*>(date_.get()),
                               static_cast<ui::View*>(weekDay_.get()), static_cast<ui::View*>(time_.get()),
                               static_cast<ui::View*>(availability_.get())})
            ViewRTLSupport::makeRTL(*view);
}

// ---------------------------------------------------------------- screen

FreeBusyAvailabilityViewController::FreeBusyAvailabilityViewController(
    fnd::Date startTime, fnd::Date endTime, QString accountId,
    std::shared_ptr<FreeBusyInviteeDataSource> dataSource, MeetingTimeChangedCallback callback,
    FreeBusyServices services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , services_(std::move(services))
    , start_(startTime)
    , end_(endTime)
    , accountId_(std::move(accountId))
    , dataSource_(std::move(dataSource))
    , callback_(std::move(callback))
    , selected_(startTime)
    , lookAheadEnd_(startTime.addingTimeInterval(kLookAhead)) {}

// Cancels a request still running when the screen goes away. Its callbacks also test a weak
// pointer before they touch any member.
FreeBusyAvailabilityViewController::~FreeBusyAvailabilityViewController() {
    if (handle_)
        handle_->cancelOperation();
}

void FreeBusyAvailabilityViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(FreeBusyAvailabilityCell::heightForCell());
    navigationItem().setTitle(fnd::localized(u"Availability"_s));
    // The back button seen on this screen is taken from the item of the controller below it, so
    // the empty title has to be set there.
    if (auto* navigation = navigationController())
        if (auto* below = NavigationControllerUtils::nextToTopViewController(*navigation))
            below->navigationItem().setBackBarButtonItem(
                ui::BarButtonItem::withTitle(QString(), ui::BarButtonItemStyle::Plain, {}));
    table->setBackgroundColor(ColorUtils::UIColorFromRGB(0xEEEEEE));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setTableFooterView(std::make_shared<ui::View>(QRectF()));
    table->setAccessibilityIdentifier(u"FreeBusyAvailabilityTable"_s);
    // Has to run before the slots are computed, since those are read from the same data source.
    dataSource_->resetFreeBusyDataOnLaunch();
    updateAvailableTimeSlots();
    // The counts are capped by the list sizes, so they can be set only once the lists are filled.
    // With 2 slots held and a larger kFirstShown, 2 are shown.
    shownAll_ = std::min(all_.size(), kFirstShown);
    shownRequired_ = std::min(required_.size(), kFirstShown);
    rebuildSectionsLookUpTable();
}

void FreeBusyAvailabilityViewController::scaleDynamicType() {
    tableView()->setRowHeight(FreeBusyAvailabilityCell::heightForCell());
    tableView()->reloadData();
}

// Rebuilds both lists from the data source, taking a missing result as no slots. Times that suit
// everybody are left out of required_, so no time is offered under both headings: with 9:00 and
// 10:00 in all_ and 9:00, 9:30 and 10:00 returned for the required invitees, required_ holds just
// 9:30.
void FreeBusyAvailabilityViewController::updateAvailableTimeSlots() {
    all_ = dataSource_->availableTimeSlotsForAllRecipients(start_, end_).value_or(QList<fnd::Date>());
    required_.clear();
    for (const auto& slot :
         dataSource_->availableTimeSlotsForRequiredRecipients(start_, end_).value_or(QList<fnd::Date>()))
        if (!all_.contains(slot))
            required_.append(slot);
}

// Section numbers are positions in kinds_, not kinds. Without conflicts but with an optional
// invitee the table is AllAvailable, AllRequiredAvailable, so section 0 is AllAvailable; with
// conflicts, section 0 is SelectedSchedule. Code given an index path must therefore go through
// kinds_ first.
void FreeBusyAvailabilityViewController::rebuildSectionsLookUpTable() {
    kinds_.clear();
    if (dataSource_->inviteeAvailabilityConflictCount() > 0)
        kinds_.push_back(SelectedSchedule);
    kinds_.push_back(AllAvailable);
    if (!dataSource_->inviteesWithType(FreeBusyInviteeDataSource::Optional).isEmpty())
        kinds_.push_back(AllRequiredAvailable);
}

qsizetype FreeBusyAvailabilityViewController::numberOfSectionsInTableView(ui::TableView&) {
    return qsizetype(kinds_.size());
}

qsizetype FreeBusyAvailabilityViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section < 0 || section >= qsizetype(kinds_.size()))
        return 0;
    const int kind = kinds_[size_t(section)];
    // The extra row is Show More. It is there even when all held slots are shown, because later
    // windows can still be requested.
    return kind == SelectedSchedule ? 1 : shownOfKind(kind) + 1;
}

// With 3 slots shown, rows 0 to 2 are slots and row 3 is Show More. The cast is needed because
// shownOfKind hands out a changeable reference, which is only read here.
bool FreeBusyAvailabilityViewController::isShowMoreRow(const ui::IndexPath& p) const {
    const int kind = kinds_.at(size_t(p.section));
    return kind != SelectedSchedule &&
           p.row >= const_cast<FreeBusyAvailabilityViewController*>(this)->shownOfKind(kind);
}

std::optional<fnd::Date> FreeBusyAvailabilityViewController::startForRow(const ui::IndexPath& p) const {
    const int kind = kinds_.at(size_t(p.section));
    // This row stands for the meeting's time as the screen was opened, not for the present pick,
    // so it stays put when another slot is chosen.
    if (kind == SelectedSchedule)
        return start_;
    if (isShowMoreRow(p))
        return std::nullopt;
    return slotsOfKind(kind).value(p.row);
}

std::shared_ptr<ui::TableViewCell>
FreeBusyAvailabilityViewController::cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& p) {
    if (isShowMoreRow(p)) {
        auto cell = std::dynamic_pointer_cast<ProgressIndicatorCell>(
            table.dequeueReusableCellWithIdentifier(u"FreeBusyShowMoreCell"_s));
        if (!cell)
            cell = std::make_shared<ProgressIndicatorCell>(u"FreeBusyShowMoreCell"_s);
        cell->textLabel()->setText(fnd::localized(u"Show More..."_s));
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::AppPrimaryActionColor());
        cell->textLabel()->setTextAlignment(
            DeviceRTLSupport::layoutDirectionNeedRTL() ? ui::TextAlignment::Right : ui::TextAlignment::Left);
        cell->setAccessibilityIdentifier(u"FreeBusyShowMoreCell"_s);
        // Set on each pass, since a reused cell could otherwise keep the spinner of another
        // section.
        cell->showProgressIndicator(loadingMoreKind_ == kinds_.at(size_t(p.section)));
        return cell;
    }
    auto cell = TableViewCellUtils::dequeForTableView<FreeBusyAvailabilityCell>(
        table, u"FreeBusyAvailabilityCell"_s, ui::TableViewCellStyle::Default);
    const int kind = kinds_.at(size_t(p.section));
    const fnd::Date start = *startForRow(p);
    // Slots are start times only; each end comes from the meeting's own length. For a meeting from
    // 9:00 to 9:30, a slot at 11:00 reads 11:00 to 11:30.
    const double length = end_.timeIntervalSinceDate(start_);
    QString text;
    if (kind == SelectedSchedule)
        text = dataSource_->displayNameOfInviteesWithConflicts().join(u", "_s);
    else if (kind == AllAvailable)
        text = fnd::localized(u"Everyone can attend"_s);
    else
        text = fnd::localized(u"All required attendees can attend"_s);
    cell->configureCellWithStartTime(start, start.addingTimeInterval(length), text,
                                     kind == SelectedSchedule ? FreeBusyAvailabilityCell::Conflict
                                                              : FreeBusyAvailabilityCell::Normal);
    cell->setAccessibilityIdentifier(u"FreeBusyAvailabilityCell"_s);
    // Until the user picks a row, the first drawn row with the selected time claims the check mark
    // for its kind. One time can be in two sections: if only an optional invitee is busy at the
    // meeting's time, it can be both the selected schedule and a slot for the required attendees.
    // Comparing the kind as well keeps the mark to one of them.
    if (!selectedKind_ && start == selected_)
        selectedKind_ = kind;
    cell->showSelectionCheckMark(selectedKind_ == kind && start == selected_);
    return cell;
}

std::optional<double> FreeBusyAvailabilityViewController::heightForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& p) {
    return isShowMoreRow(p) ? FontDynamicType::defaultScaledRowHeight() : table.rowHeight();
}

std::optional<double> FreeBusyAvailabilityViewController::heightForHeaderInSection(ui::TableView&,
                                                                                   qsizetype) {
    return 32.0;
}

std::shared_ptr<ui::View> FreeBusyAvailabilityViewController::viewForHeaderInSection(ui::TableView& table,
                                                                                     qsizetype section) {
    // Indexed by kind, so the order must follow the values of the kind constants. The text is
    // localized before it is upper-cased, because the lookup needs the key as spelled here.
    static const char16_t* const titles[] = {u"Selected Schedule", u"All Available",
                                             u"All Required Available"};
    const int kind = kinds_.at(size_t(section));
    return std::make_shared<TableSectionHeader>(&table,
                                                fnd::localized(QString::fromUtf16(titles[kind])).toUpper());
}

void FreeBusyAvailabilityViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& p) {
    table.deselectRowAtIndexPath(p, false);
    const int kind = kinds_.at(size_t(p.section));
    if (!isShowMoreRow(p)) {
        selected_ = *startForRow(p);
        selectedKind_ = kind;
        // The whole table is reloaded because the old check mark may be in another section.
        table.reloadData();
        return;
    }
    // Set before the reload, which draws the spinner from it.
    loadingMoreKind_ = kind;
    table.reloadSections({p.section}, ui::TableViewRowAnimation::Automatic);
    // Equal numbers mean every held slot is already visible, so more can come only from a new
    // request. With 12 held and 5 shown, the next ones are uncovered without one.
    if (slotsOfKind(kind).size() == shownOfKind(kind))
        requestNextWeek(kind);
    else
        loadMoreAvailableSlotsForSection(kind);
}

// Shows up to kMoreShown further slots, capped at what is held: with 5 shown, 7 held and a
// kMoreShown above 2, the count becomes 7. It also ends the loading state, so after a request it
// must run once the lists have been updated.
void FreeBusyAvailabilityViewController::loadMoreAvailableSlotsForSection(int kind) {
    shownOfKind(kind) = std::min(shownOfKind(kind) + kMoreShown, slotsOfKind(kind).size());
    loadingMoreKind_.reset();
    tableView()->reloadData();
}

// Asks for the window of kLookAhead seconds right after the one held. A set handle_ means a
// request is running, and a second is refused: both would start at the same lookAheadEnd_ and the
// same stretch would be appended twice.
void FreeBusyAvailabilityViewController::requestNextWeek(int kind) {
    const QStringList addresses = dataSource_->emailAddressForInvitees();
    if (addresses.isEmpty() || handle_)
        return;
    const fnd::Date from = lookAheadEnd_;
    const fnd::Date to = from.addingTimeInterval(kLookAhead);
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Puts the Show More row back to rest and frees handle_ for another try. lookAheadEnd_ is left
    // alone, so the next tap asks for the same window again.
    const auto failed = [this, weak] {
        if (weak.expired())
            return;
        handle_.reset();
        loadingMoreKind_.reset();
        if (isViewLoaded())
            tableView()->reloadData();
    };
    fnd::Error error;
    handle_ = services_.requestAvailabilitySlots(
        [this, weak, to, kind](const QStringList&, const QMap<QString, QString>& slots) {
            if (weak.expired())
                return;
            handle_.reset();
            // Each text is brought to the end of the window held so far before the next one is
            // appended: a text the server gave shorter (or longer) would put every later slot on
            // another time.
            dataSource_->appendFreeBusyAfterSlots(
                slots, FreeBusyInviteeDataSource::slotsBetween(start_, lookAheadEnd_));
            // Moved only after the append, which needs the old end to know how long the held texts
            // should be. The slots are computed next, and the table grows last.
            lookAheadEnd_ = to;
            updateAvailableTimeSlots();
            if (isViewLoaded())
                loadMoreAvailableSlotsForSection(kind);
        },
        [failed](const QStringList&, const fnd::Error&) { failed(); }, accountId_, addresses, from, to,
        &error);
    // No handle means that the request did not start, so the loading state is ended here.
    if (!handle_)
        failed();
}

// Reports the pick once, however often it is called. The callback also runs when the time is
// unchanged, with two equal dates, so the receiver has to compare them.
void FreeBusyAvailabilityViewController::onClose() {
    if (closed_)
        return;
    closed_ = true;
    if (selected_ != start_ && selectedKind_) {
        const int kind = *selectedKind_;
        FreeBusyInviteeDataSource::Invitees people;
        if (kind == AllAvailable)
            people = dataSource_->allInvitees();
        else if (kind == AllRequiredAvailable) {
            // A slot from this section promises nothing about optional invitees, so their status
            // is left as it was. The organizer is appended separately and may be null.
            people = dataSource_->inviteesWithType(FreeBusyInviteeDataSource::Required);
            if (dataSource_->organizer())
                people.append(dataSource_->organizer());
        }
        for (const auto& person : people)
            person->inviteStatus = 4;
    }
    // Runs after the statuses are written, so the receiver already finds them updated in the data
    // source's invitees.
    if (callback_)
        callback_(start_, selected_);
}
