/*
 * Builds the home menu's table, its header and footer, and keeps the three rows and the refresh
 * line current. Views and cells are made on first use and then kept, so the getters can be called
 * in any order, and sizeForSide can measure the footer buttons before the footer exists.
 * viewDidLoad sizes the view, sets the row height and then builds the header and footer from those
 * measures; viewWillAppear moves the event window, fetches and redraws. Later changes arrive
 * through weak actions, which call the small update methods. Selecting a row or pressing settings
 * asks the account's panes for a screen, puts it in the main window and hides the container's
 * menu.
 */
#include "ui/home/IPhoneHomeMenuViewController.h"

#include "calendar/CalendarItem.h"
#include "fetchcontrollers/calendar/CalendarFetchController.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakAction.h"
#include "store/Folder.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/home/MailPanes.h"
#include "ui/home/MenuSupport.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/DateDovoAdditions.h"
#include "util/DateParser.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The limit for the "All day tomorrow" wording in nextEventLine, compared with an interval in
// seconds.
constexpr double kDaySeconds = 86400;

// A localized format with two "%@" places filled in order.
QString fillFormat(QString format, const QString& first, const QString& second) {
    // A format without a place comes back unchanged, and one with a single place takes the first
    // text and drops the second.
    const qsizetype at = format.indexOf(u"%@"_s);
    if (at < 0)
        return format;
    format.replace(at, 2, first);
    // The search resumes behind the inserted text, so a "%@" inside the first value is not taken
    // for the second place. With "%@ to %@", "9:00" and "10:00", the search resumes at 4, finds
    // the place at 8 and gives "9:00 to 10:00".
    const qsizetype next = format.indexOf(u"%@"_s, at + first.size());
    if (next >= 0)
        format.replace(next, 2, second);
    return format;
}

// The advance of the text on one line, without wrapping; sizeForSide and syncLongestString need it
// before the label has a frame.
double textWidth(const QString& text, const ui::Font& font) {
    return QFontMetricsF(font.qfont()).horizontalAdvance(text);
}

} // namespace

// ---------------------------------------------------------------- cell

IPhoneHomeMenuTableViewCell::IPhoneHomeMenuTableViewCell(ui::TableViewCellStyle style,
                                                         const QString& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    textLabel()->setFont(FontUtils::helveticaNeueLightHeadline());
    textLabel()->setTextColor(ColorUtils::homeMenuRowTextColor());
    textLabel()->setAdjustsFontSizeToFitWidth(true);
    // The detail label depends on the cell style, so it may be null here; the calendar row is the
    // one made with the Subtitle style.
    if (ui::Label* detail = detailTextLabel()) {
        detail->setFont(FontUtils::helveticaNeueCaption3());
        detail->setTextColor(ColorUtils::homeMenuSettingsTextColor());
        detail->setAdjustsFontSizeToFitWidth(true);
    }
}

// Scales with the same headline font the constructor gives the text label, so the row grows along
// with its text.
double IPhoneHomeMenuTableViewCell::rowHeightForDefaultHeight(double height) {
    return FontDynamicType::scaleDefaultCellHeightForTypeCategoryDefaultCellHeight(
        FontUtils::helveticaNeueLightHeadline(), QString::fromUtf16(DynamicTypeHeadline), height);
}

// Made on the first call, so a mail row that has had no unread mail carries no accessory view;
// hasCountLabel tells the two states apart without creating the label.
const std::shared_ptr<ui::Label>& IPhoneHomeMenuTableViewCell::countLabel() {
    if (!countLabel_) {
        countLabel_ = std::make_shared<ui::Label>();
        countLabel_->setTextColor(ColorUtils::AppPrimaryActionColor());
        countLabel_->setFont(FontUtils::helveticaNeueHeadline2());
        countLabel_->setAccessibilityIdentifier(u"HomeMenuCountLabel"_s);
        // The accessory view only: moved into the content view it would be placed outside it.
        setAccessoryView(countLabel_);
    }
    return countLabel_;
}

// Zero clears a label that already exists but does not create one. The label is resized after each
// change, because its width follows the number of digits.
void IPhoneHomeMenuTableViewCell::showCountValue(quint64 count) {
    if (count > 0) {
        QString text = QString::number(count);
        // QString::number writes the digits 0 to 9 whatever the language, so Arabic needs this
        // extra step.
        if (LocaleUtils::isArabic())
            text = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(text);
        countLabel()->setText(text);
        countLabel_->sizeToFit();
    } else if (countLabel_) {
        countLabel_->setText(QString());
        countLabel_->sizeToFit();
    }
}

void IPhoneHomeMenuTableViewCell::showNextEventTime(const QString& text) {
    if (ui::Label* detail = detailTextLabel())
        detail->setText(text);
    // The new text needs another layout pass, in which layoutSubviews puts the label back at the
    // 16-point margin.
    setNeedsLayout();
}

// The base class places the labels first and this pass then moves them; in the other order the
// base layout could overwrite the margin. Only the left edge changes, so the width and vertical
// place from the base layout stay.
void IPhoneHomeMenuTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    for (ui::Label* label :
         {textLabel(), style() == ui::TableViewCellStyle::Subtitle ? detailTextLabel() : nullptr}) {
        if (!label)
            continue;
        QRectF frame = label->frame();
        frame.moveLeft(16);
        label->setFrame(frame);
        // Mirroring comes after the left-to-right frame is set, so the 16 points are written once
        // for both directions.
        if (DeviceRTLSupport::layoutDirectionNeedRTL())
            ViewRTLSupport::makeRTL(*label);
    }
}

// ---------------------------------------------------------------- menu

IPhoneHomeMenuViewController::IPhoneHomeMenuViewController(store::ManagedObjectContextPtr context,
                                                           HomeServices services)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , account_(std::move(context), std::move(services)) {}

IPhoneHomeMenuViewController::~IPhoneHomeMenuViewController() = default;

// Can be called repeatedly: it does nothing once the list exists, or while the Inbox id is still
// empty. Until it succeeds upcoming_ stays null, and the callers check for that.
void IPhoneHomeMenuViewController::ensureLists() {
    if (account_.inboxFolderId().isEmpty() || upcoming_)
        return;
    upcoming_ =
        FetchedListDataSource::withoutView([this](FetchResultsControllerAndDelegate::ItemsViewPtr view) {
            return std::make_unique<UpcomingEventsFetchController>(u"homeMenuUpcomingCache"_s,
                                                                   std::move(view), account_.account(),
                                                                   account_.managedObjectContext());
        });
    // The callback holds the menu weakly, so the list the menu owns does not keep the menu alive
    // in turn.
    upcoming_->setOnChange(
        ui::weakAction(this, [](IPhoneHomeMenuViewController& menu) { menu.updateCalendarCell(); }));
}

std::shared_ptr<homemenu::SpinningButton> IPhoneHomeMenuViewController::syncButton() {
    if (!syncButton_)
        syncButton_ =
            homemenu::makeSyncButton(ui::weakAction(this, &IPhoneHomeMenuViewController::onSyncButtonPressed),
                                     u"kSyncButtonIdentifier"_s);
    return syncButton_;
}

std::shared_ptr<ui::Button> IPhoneHomeMenuViewController::settingsButton() {
    if (!settingsButton_)
        settingsButton_ = homemenu::makeSettingsButton(
            ui::weakAction(this, &IPhoneHomeMenuViewController::onSettingsButtonPressed),
            u"kSettingsButtonIdentifier"_s);
    return settingsButton_;
}

std::shared_ptr<ui::Label> IPhoneHomeMenuViewController::syncUpdatedLabel() {
    if (!syncLabel_) {
        syncLabel_ = LabelUtils::labelWithFont(FontUtils::helveticaNeueFixed12(),
                                               ColorUtils::homeMenuSettingsTextColor());
        syncLabel_->setTextAlignment(ui::TextAlignment::Center);
        syncLabel_->setAccessibilityIdentifier(u"HomeMenuSyncUpdatedLabel"_s);
    }
    return syncLabel_;
}

std::shared_ptr<ui::ImageView> IPhoneHomeMenuViewController::tekuMailLogo() {
    if (!logo_) {
        logo_ = ImageViewUtils::tekuMailLogoImageView();
        logo_->sizeToFit();
        logo_->setAutoresizingMask(ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin);
        logo_->setAccessibilityIdentifier(u"HomeMenuLogo"_s);
    }
    return logo_;
}

// Gives the text the menu reserves width for. The result is kept after the first call, so the
// menu's width does not jump each time the label changes between checking and updated.
QString IPhoneHomeMenuViewController::syncLongestString() {
    if (syncLongest_.isEmpty()) {
        const ui::Font font = syncUpdatedLabel()->font();
        const QString checking = fnd::localized(u"Checking for Updates..."_s);
        // Stands in for a real date while the label has no text yet, which is the case until the
        // first updateSyncLabelTime or button press.
        const QString sample = u"%1 %2"_s.arg(fnd::localized(u"Updated"_s), u"00/00/00 00:00 AM"_s);
        const QString current = syncUpdatedLabel()->text().isEmpty() ? sample : syncUpdatedLabel()->text();
        syncLongest_ = textWidth(checking, font) > textWidth(current, font) ? checking : sample;
    }
    return syncLongest_;
}

// The side is ignored. With buttons 64 wide and a text of 150 the sum is 64 + 20 + 1 + 64 + 150 =
// 299; with a text of 100 it is 249 and is raised to 264.
QSizeF IPhoneHomeMenuViewController::sizeForSide(unsigned) {
    double width = syncButton()->frame().width() + 20 + 1 + settingsButton()->frame().width() +
                   textWidth(syncLongestString(), syncUpdatedLabel()->font());
    width = std::max(width, kMinimumWidth);
    // The maximum is applied last, so it wins even over kMinimumWidth; 0 means no limit was set. A
    // width of 299 under a maximum of 280 becomes 280.
    if (maxWidth_ > 0 && maxWidth_ < width)
        width = maxWidth_;
    return QSizeF(width, ui::Screen::mainScreen().bounds().height());
}

// The header takes the height that the rows and footer leave, so the content fills the view
// exactly and the table need not scroll. For a view 667 high with rows of 64 that is 667 - (192 +
// 64) = 411. The 3 must match numberOfRowsInSection, and the table's row height must be set before
// this is called.
QRectF IPhoneHomeMenuViewController::frameForTableViewHeader() {
    const double rowHeight = tableView()->rowHeight();
    return QRectF(0, 0, tableView()->frame().width(),
                  view()->frame().height() - (3 * rowHeight + kFooterHeight));
}

const std::shared_ptr<ui::View>& IPhoneHomeMenuViewController::viewForTableHeader() {
    if (!header_) {
        header_ = std::make_shared<ui::View>(frameForTableViewHeader());
        header_->setBackgroundColor(Qt::transparent);
        header_->setAccessibilityIdentifier(u"HomeMenuHeader"_s);
        header_->addSubview(tekuMailLogo());
        // Reads header_ for its measures, so it has to run after header_ is assigned; with a null
        // header_ it would work with a size of zero.
        layoutTableViewHeader();
    }
    return header_;
}

void IPhoneHomeMenuViewController::layoutTableViewHeader() {
    const auto& logo = tekuMailLogo();
    const double headerHeight = header_ ? header_->frame().height() : 0;
    const double headerWidth = header_ ? header_->frame().width() : 0;
    const QSizeF size = logo->frame().size();
    // Leaves 36 points under the logo: a header of 411 and a logo of 40 give y = 335. If the logo
    // would start above the top edge the gap is dropped: a header of 60 gives -16, so y becomes 20
    // and the logo sits on the lower edge.
    double y = headerHeight - (size.height() + 36);
    if (y < 0)
        y = headerHeight - size.height();
    // Right to left keeps the same 16-point margin, measured from the other edge: a header 264
    // wide and a logo 100 wide give x = 148.
    const double x = DeviceRTLSupport::layoutDirectionNeedRTL() ? headerWidth - 16 - size.width() : 16;
    logo->setFrame(QRectF(QPointF(x, y), size));
}

// The frames are worked out for left to right, in the order refresh button, label, separator,
// settings, and mirrored at the end. The view must already have its final width, since the
// settings button is placed from the right edge.
std::shared_ptr<ui::View> IPhoneHomeMenuViewController::makeFooter() {
    const double width = view()->frame().width();
    auto bar = std::make_shared<ui::View>(QRectF(0, 0, width, kFooterHeight));
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    bar->setBackgroundColor(ColorUtils::AppBackgroundColor());
    bar->setAccessibilityIdentifier(u"HomeMenuFooter"_s);
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    auto sync = syncButton();
    auto settings = settingsButton();
    auto label = syncUpdatedLabel();
    // One device pixel: at a scale of 2 this is 0.5 points.
    const double hairline = 1.0 / ui::Screen::mainScreen().scale();
    const QSizeF syncSize = sync->frame().size();
    const QSizeF settingsSize = settings->frame().size();
    sync->setFrame(QRectF(0, kFooterHeight - syncSize.height(), syncSize.width(), syncSize.height()));
    const QRectF settingsFrame(width - settingsSize.width(), kFooterHeight - settingsSize.height(),
                               settingsSize.width(), settingsSize.height());
    settings->setFrame(settingsFrame);
    // The label fills what lies between the refresh button and the separator. With a width of 264,
    // buttons 64 wide and a hairline of 0.5, it starts at 64 and is 199.5 - 64 = 135.5 wide.
    const double labelX = sync->frame().right();
    label->setFrame(
        QRectF(labelX, sync->frame().y(), settingsFrame.x() - hairline - labelX, settingsSize.height()));
    // The separator is as tall as the settings icon, not the button, and shares the button's
    // vertical centre.
    const double imageHeight = settings->imageForState(ui::ControlStateNormal).size().height();
    separator_ = std::make_shared<ui::View>(QRectF(
        settingsFrame.x() - hairline, settingsFrame.center().y() - imageHeight / 2, hairline, imageHeight));
    separator_->setBackgroundColor(ColorUtils::homeMenuSettingsBackgroundColor());
    // The flexible margins swap sides with the direction: after mirroring the refresh button
    // stands at the right edge, and a flexible left margin keeps it there when the bar grows.
    sync->setAutoresizingMask(rtl ? ui::AutoresizingFlexibleLeftMargin : ui::AutoresizingFlexibleRightMargin);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    separator_->setAutoresizingMask(rtl ? ui::AutoresizingFlexibleRightMargin
                                        : ui::AutoresizingFlexibleLeftMargin);
    settings->setAutoresizingMask(rtl ? ui::AutoresizingFlexibleRightMargin
                                      : ui::AutoresizingFlexibleLeftMargin);
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{sync, label, separator_, settings}) {
        bar->addSubview(view);
        if (rtl)
            ViewRTLSupport::makeRTL(*view);
    }
    return bar;
}

const std::shared_ptr<ui::View>& IPhoneHomeMenuViewController::viewForTableFooter() {
    if (!footer_)
        footer_ = makeFooter();
    return footer_;
}

void IPhoneHomeMenuViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    // Set here, not in the constructor: the weak action needs the menu's own shared pointer.
    account_.setOnUnreadChange(
        ui::weakAction(this, [](IPhoneHomeMenuViewController& menu) { menu.updateMailCell(); }));
    ui::View* v = view();
    // The width must be settled before the header and footer are requested below, because
    // makeFooter lays out its views from it.
    const QSizeF size = sizeForSide(0);
    v->setFrame(QRectF(v->frame().topLeft(), size));
    v->setAutoresizingMask(ui::AutoresizingNone);
    ui::TableView* table = tableView();
    // Has to come before viewForTableHeader, whose height subtracts three rows of this height.
    table->setRowHeight(IPhoneHomeMenuTableViewCell::rowHeightForDefaultHeight(kDefaultRowHeight));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDelegate(weakAs<ui::TableViewDelegate>());
    table->setDataSource(weakAs<ui::TableViewDataSource>());
    table->setTableHeaderView(viewForTableHeader());
    table->setTableFooterView(viewForTableFooter());
    table->setBackgroundColor(ColorUtils::AppBackgroundColor());
    table->setScrollEnabled(false);
    table->setBounces(false);
    table->setAccessibilityIdentifier(u"HomeMenuTable"_s);

    // The rows follow the lists; the sync notices only turn the refresh button and its line.
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The handlers change views, so every notice is delivered on the main queue.
    const auto main = fnd::DispatchQueue::main();
    for (const QString& name : homemenu::MenuAccount::syncNotifications())
        observations_.push_back(center.addObserverForName(
            name, nullptr, main,
            ui::weakAction(this, [](IPhoneHomeMenuViewController& menu) { menu.updateSyncLabelTime(); })));
    observations_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification), nullptr, main,
        ui::weakAction(this, &IPhoneHomeMenuViewController::stopSyncAnimation)));
    observations_.push_back(center.addObserverForName(
        QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification), nullptr, main,
        ui::weakAction(this, &IPhoneHomeMenuViewController::restartSyncAnimation)));
}

void IPhoneHomeMenuViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    // Tried again on each appearance, because the Inbox may have become known since the last one.
    ensureLists();
    // The coming day starts now: the window moves, the list fetches once.
    if (upcoming_) {
        const fnd::Date now = fnd::Date::now();
        // The cast relies on ensureLists, which creates the list as an
        // UpcomingEventsFetchController. The window is set before the fetch, so that one fetch
        // already uses the new limits.
        if (auto until = DateDovoAdditions::dateByAddingDaysInLocalCalendar(now, 1))
            static_cast<UpcomingEventsFetchController&>(upcoming_->list()).setWindow(now, *until);
        // A failed fetch is logged and goes no further; the rows are still updated below.
        if (const auto fetched = upcoming_->performFetch(); !fetched)
            TVN_LOG(TVNLOG_ERROR, u"The next events could not be fetched: %@",
                    fetched.error().localizedDescription());
    }
    updateTableViewCells();
}

// The menu owns its cells itself and hands out the same one each time, so the update methods can
// write to them directly.
std::shared_ptr<IPhoneHomeMenuTableViewCell> IPhoneHomeMenuViewController::mailCell() {
    if (!mailCell_) {
        mailCell_ = std::make_shared<IPhoneHomeMenuTableViewCell>(ui::TableViewCellStyle::Default, u"mail"_s);
        mailCell_->textLabel()->setText(fnd::localized(u"MAIL"_s));
        mailCell_->setAccessibilityIdentifier(u"GrabTabMailNavigationIdentifier"_s);
        // The cell must be stored in mailCell_ by now, since updateMailCell returns at once while
        // it is null. calendarCell follows the same order.
        updateMailCell();
    }
    return mailCell_;
}

std::shared_ptr<IPhoneHomeMenuTableViewCell> IPhoneHomeMenuViewController::calendarCell() {
    if (!calendarCell_) {
        calendarCell_ =
            std::make_shared<IPhoneHomeMenuTableViewCell>(ui::TableViewCellStyle::Subtitle, u"calendar"_s);
        calendarCell_->textLabel()->setText(fnd::localized(u"CALENDAR"_s));
        calendarCell_->setAccessibilityIdentifier(u"GrabTabCalendarNavigationIdentifier"_s);
        updateCalendarCell();
    }
    return calendarCell_;
}

std::shared_ptr<IPhoneHomeMenuTableViewCell> IPhoneHomeMenuViewController::contactsCell() {
    if (!contactsCell_) {
        contactsCell_ =
            std::make_shared<IPhoneHomeMenuTableViewCell>(ui::TableViewCellStyle::Default, u"contacts"_s);
        contactsCell_->textLabel()->setText(fnd::localized(u"CONTACTS"_s));
        contactsCell_->setAccessibilityIdentifier(u"GrabTabContactsNavigationIdentifier"_s);
    }
    return contactsCell_;
}

std::shared_ptr<ui::TableViewCell>
IPhoneHomeMenuViewController::cellForRowAtIndexPath(ui::TableView&, const fnd::IndexPath& path) {
    // The row numbers are shared with didSelectRowAtIndexPath, so a change of order has to be made
    // in both places.
    switch (path.row) {
    case 0:
        return mailCell();
    case 1:
        return calendarCell();
    case 2:
        return contactsCell();
    default:
        return nullptr;
    }
}

// Rows whose cells do not exist yet are skipped; they fill themselves when they are created.
void IPhoneHomeMenuViewController::updateTableViewCells() {
    updateCalendarCell();
    updateMailCell();
    updateSyncLabelTime();
}

void IPhoneHomeMenuViewController::updateMailCell() {
    if (!mailCell_)
        return;
    const qint64 count = account_.unreadCount();
    // A negative count is raised to 0 before the conversion; -1 as a quint64 would otherwise show
    // as 18446744073709551615.
    mailCell_->showCountValue(quint64(std::max<qint64>(count, 0)));
}

// Picks one of three wordings: all day, today with its times, or tomorrow with its times. An event
// without a start gives an empty line, just like no event.
QString IPhoneHomeMenuViewController::nextEventLine(const std::shared_ptr<CalendarItem>& event,
                                                    fnd::Date now) {
    if (!event || !event->start())
        return QString();
    const fnd::Date start = *event->start();
    const std::optional<fnd::Date> end = event->end();
    // All-day events get no times. At 15:00, one that starts at the next midnight is 32400 seconds
    // away, within the limit; one further off than a day falls through to the timed wordings.
    if (event->isAllDayEventValue() && start.timeIntervalSinceDate(now) <= kDaySeconds)
        return u"%1: %2"_s.arg(fnd::localized(u"Next event"_s), fnd::localized(u"All day tomorrow"_s));
    const QString startText = DateParser::dateToTimeString(start);
    const QString endText = DateParser::dateToTimeString(end);
    // A start on the current day reads like "Next event at 9:00 to 10:00". Any other day is
    // written like "Next event: Tomorrow 9:00 - 10:00", which relies on the event coming from the
    // one-day window.
    if (DateDovoAdditions::representsSameDayAsDate(start, now))
        return u"%1 %2"_s.arg(fnd::localized(u"Next event at"_s),
                              fillFormat(fnd::localized(u"%@ to %@"_s), startText, endText));
    return u"%1: %2 %3"_s.arg(fnd::localized(u"Next event"_s), fnd::localized(u"Tomorrow"_s),
                              fillFormat(fnd::localized(u"%@ - %@"_s), startText, endText));
}

// Reads the first event the list already holds and does not fetch, so it can serve as the list's
// change callback. Without a list the line is emptied.
void IPhoneHomeMenuViewController::updateCalendarCell() {
    if (!calendarCell_)
        return;
    ensureLists();
    const auto* upcoming =
        upcoming_ ? dynamic_cast<const UpcomingEventsFetchController*>(&upcoming_->list()) : nullptr;
    calendarCell_->showNextEventTime(upcoming ? nextEventLine(upcoming->firstEvent(), fnd::Date::now())
                                              : QString());
}

QString IPhoneHomeMenuViewController::updatedText(std::optional<fnd::Date> syncDate) {
    QString written;
    // Without a date the result is the word "Updated" and a trailing space.
    if (syncDate) {
        const QLocale locale;
        written = locale.toString(syncDate->toQDateTime().toLocalTime(), QLocale::ShortFormat);
        written.remove(u',');
    }
    return u"%1 %2"_s.arg(fnd::localized(u"Updated"_s), written);
}

// Takes the state from the account rather than from the notice that arrived, so one handler serves
// all the sync notices and the return to the foreground. While a sync runs the time of the last
// one is not shown.
void IPhoneHomeMenuViewController::updateSyncLabelTime() {
    if (account_.isSyncing()) {
        syncButton()->setRotating(true);
        syncUpdatedLabel()->setText(fnd::localized(u"Checking for Updates..."_s));
        return;
    }
    syncButton()->setRotating(false);
    const auto& inbox = account_.inbox();
    // Without an Inbox there is no date, and updatedText writes the word alone.
    syncUpdatedLabel()->setText(updatedText(inbox ? inbox->itemSyncDate() : std::nullopt));
}

void IPhoneHomeMenuViewController::onSyncButtonPressed() {
    // The button and label change before the sync is requested, so a notice sent during that call
    // has the last word instead of being overwritten here.
    syncButton()->setRotating(true);
    syncUpdatedLabel()->setText(fnd::localized(u"Checking for Updates..."_s));
    account_.syncAutoUpdateFolders();
}

// Stops the turning and leaves the label's text as it is.
void IPhoneHomeMenuViewController::stopSyncAnimation() {
    syncButton()->setRotating(false);
}

// The button turns again only if the account is still syncing; if the sync ended in the
// background, the label gets the new date instead.
void IPhoneHomeMenuViewController::restartSyncAnimation() {
    updateSyncLabelTime();
}

void IPhoneHomeMenuViewController::didSelectRowAtIndexPath(ui::TableView&, const fnd::IndexPath& path) {
    // The previous cell is deselected first, so choosing the same row twice still leaves it
    // selected.
    if (selected_)
        selected_->setSelected(false);
    // The cast holds because all three cells are made as IPhoneHomeMenuTableViewCell; a row out of
    // range gives null and leaves nothing selected.
    selected_ =
        std::static_pointer_cast<IPhoneHomeMenuTableViewCell>(cellForRowAtIndexPath(*tableView(), path));
    if (selected_)
        selected_->setSelected(true);
    const auto panes = account_.panes();
    // Without panes, or without a target below, the row stays selected and the menu stays open.
    if (!panes)
        return;
    // A phone shows mail and contacts in a navigation controller, other devices in a split view;
    // the calendar has the same screen on both.
    const bool phone = DeviceUtils::iPhone();
    std::shared_ptr<ui::ViewController> target;
    switch (path.row) {
    case 0:
        target = phone ? panes->messageFolderNavigationController() : panes->mailSplitViewController();
        break;
    case 1:
        panes->triggerCalendarSyncFromServer();
        target = panes->calendarNavigationController();
        break;
    case 2:
        target = phone ? panes->contactsNavigationController() : panes->contactsSplitViewController();
        break;
    default:
        break;
    }
    if (!target)
        return;
    account_.showInMainWindow(target);
    // The container is held weakly, so it may be gone or not yet set; the screen has been changed
    // by then in either case.
    if (auto container = container_.lock())
        container->hideMenu(true);
}

void IPhoneHomeMenuViewController::didDeselectRowAtIndexPath(ui::TableView&, const fnd::IndexPath&) {
    if (selected_)
        selected_->setSelected(false);
}

void IPhoneHomeMenuViewController::onSettingsButtonPressed() {
    if (selected_)
        selected_->setSelected(false);
    if (const auto panes = account_.panes()) {
        if (auto settings = panes->settingsNavigationController()) {
            account_.showInMainWindow(settings);
            auto* navigation = dynamic_cast<ui::NavigationController*>(settings.get());
            auto screen = panes->settingsViewController();
            // The settings are refreshed only while their first screen is the visible one, so a
            // page opened on top of it is left alone.
            if (navigation && screen && navigation->visibleViewController() == screen.get())
                panes->updateSettings();
        }
    }
    // Unlike a row choice, this closes the menu even when there are no panes or no settings
    // screen.
    if (auto container = container_.lock())
        container->hideMenu(true);
}

// Recomputes the width and keeps an open menu open and a hidden one hidden. Before the view is
// loaded there is nothing to adjust, as viewDidLoad sets the size itself.
void IPhoneHomeMenuViewController::adjustForParentResize() {
    if (!isViewLoaded())
        return;
    ui::View* v = view();
    const double width = sizeForSide(0).width();
    ui::View* parent = v->superview();
    const double parentWidth = parent ? parent->frame().width() : ui::Screen::mainScreen().bounds().width();
    const double parentHeight =
        parent ? parent->frame().height() : ui::Screen::mainScreen().bounds().height();
    double x = v->frame().x();
    // Right to left the menu sits at the right: with a parent 390 wide and a menu of 264, x is 126
    // when shown and 390, just past the edge, when hidden.
    if (DeviceRTLSupport::layoutDirectionNeedRTL()) {
        auto container = container_.lock();
        x = container && container->menuShown() ? parentWidth - width : parentWidth;
    } else if (x < 0) {
        // A hidden menu is moved out by its new width. If it grew from 264 to 300 and stayed at
        // -264, 36 points of it would show.
        x = -width;
    }
    v->setFrame(QRectF(x, v->frame().y(), width, parentHeight));
    if (header_) {
        // Must follow the view's new frame, from which the header's height is computed. The header
        // is then handed to the table again so that its changed height is taken up.
        header_->setFrame(frameForTableViewHeader());
        layoutTableViewHeader();
        tableView()->setTableHeaderView(header_);
    }
    tableView()->reloadData();
}

void IPhoneHomeMenuViewController::scaleDynamicType() {
    // The cells set their fonts when they are constructed, so a new text size needs new cells.
    // selected_ is dropped with them, as it would otherwise keep an old cell alive, and the
    // selection is lost.
    mailCell_.reset();
    calendarCell_.reset();
    contactsCell_.reset();
    selected_.reset();
    if (!isViewLoaded())
        return;
    // The row height goes first, since adjustForParentResize computes the header from it and then
    // reloads the table, which asks for the new cells.
    tableView()->setRowHeight(IPhoneHomeMenuTableViewCell::rowHeightForDefaultHeight(kDefaultRowHeight));
    adjustForParentResize();
}
