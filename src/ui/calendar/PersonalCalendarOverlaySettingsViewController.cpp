/*
 * Drives the settings table for the personal calendar overlay: a switch, a colour chooser and one
 * section per device calendar source. rows_ holds a snapshot of the enabled flag and the sources,
 * and answers the table's questions about sections, rows and footer heights. User actions write to
 * the user defaults, the theme store or the managed object context, update the snapshot where rows
 * change and then have the calendar screen refreshed on the main queue. Turning the overlay on
 * passes through the calendar permission first; a refusal puts the switch back to off.
 */
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"

#include "calendar/NativeCalendarManager.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WeakAction.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/SwitchView.h"
#include "util/UserDefaultsTKUtils.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kCalendarRowIdentifier = u"PersonalCalendarOverlayNativeCalendarAccountIdentifier";
constexpr double kSwatchSide = 24;
constexpr double kFirstSwatchX = 32;

QColor footerTextColor() {
    return ColorUtils::UIColorFromRGB(0x333333);
}

void sendAnalytics(const CalendarServices& services, void (AnalyticsManager::*event)()) {
    if (const auto analytics = services.analytics ? services.analytics() : nullptr)
        ((*analytics).*event)();
}

} // namespace

// ---------------------------------------------------------------- rows

void PersonalCalendarOverlaySettingsRows::update(bool overlayEnabled, std::vector<SourcePtr> sources) {
    // Flag and sources are replaced together, so the table's answers come from one snapshot. The
    // vector is taken by value, which lets reload() hand the current sources back in.
    overlayEnabled_ = overlayEnabled;
    sources_ = std::move(sources);
}

// The switch section is there even with the overlay off. With it on, the theme section and one
// section per source follow: three sources give 2 + 3 = 5.
qsizetype PersonalCalendarOverlaySettingsRows::numberOfSections() const {
    return overlayEnabled_ ? 2 + qsizetype(sources_.size()) : 1;
}

PersonalCalendarOverlaySettingsRows::Section
PersonalCalendarOverlaySettingsRows::kindOfSection(qsizetype section) const {
    // The kind depends on the number alone, not on whether the section is shown now: 0 is the
    // switch, 1 the theme, and 2 and up are sources. Callers check the enabled flag or a null
    // source where that matters.
    if (section <= 0)
        return Section::Switch;
    return section == 1 ? Section::Theme : Section::Source;
}

PersonalCalendarOverlaySettingsRows::SourcePtr
PersonalCalendarOverlaySettingsRows::sourceForSection(qsizetype section) const {
    // Sources start at section 2, so section 3 is sources_[1]. The switch and theme sections give
    // a negative index and, like a section past the end or a disabled overlay, yield null.
    const qsizetype index = section - 2;
    return overlayEnabled_ && index >= 0 && index < qsizetype(sources_.size()) ? sources_[size_t(index)]
                                                                               : nullptr;
}

PersonalCalendarOverlaySettingsRows::SourcePtr
PersonalCalendarOverlaySettingsRows::sourceWithObjectID(const store::ManagedObjectID& id) const {
    const auto found = std::find_if(sources_.begin(), sources_.end(), [&](const SourcePtr& source) {
        return source && source->objectID() == id;
    });
    return found != sources_.end() ? *found : nullptr;
}

std::vector<std::shared_ptr<NativeCalendarAccount>>
PersonalCalendarOverlaySettingsRows::calendarsOfSource(const SourcePtr& source) {
    return source ? source->calendars() : std::vector<std::shared_ptr<NativeCalendarAccount>>{};
}

qsizetype PersonalCalendarOverlaySettingsRows::numberOfRowsInSection(qsizetype section) const {
    switch (kindOfSection(section)) {
    case Section::Switch:
    case Section::Theme:
        return 1;
    case Section::Source:
        break;
    }
    const auto source = sourceForSection(section);
    if (!source)
        return 0;
    // One row for the source's own switch, plus its calendars while the source is enabled: three
    // calendars give 4 rows, or 1 when the source is off.
    return 1 + (source->enabled() ? qsizetype(calendarsOfSource(source).size()) : 0);
}

std::shared_ptr<NativeCalendarAccount>
PersonalCalendarOverlaySettingsRows::calendarAtIndexPath(qsizetype section, qsizetype row) const {
    const auto calendars = calendarsOfSource(sourceForSection(section));
    // Row 0 is the source's switch, so row 1 maps to calendars[0]. Row 0, rows past the end and
    // sections without a source give null, which is how didSelectRowAtIndexPath tells that a
    // tapped row is not a calendar.
    return row >= 1 && row <= qsizetype(calendars.size()) ? calendars[size_t(row - 1)] : nullptr;
}

double PersonalCalendarOverlaySettingsRows::footerHeightForSection(qsizetype section) const {
    switch (kindOfSection(section)) {
    case Section::Switch:
        // The switch's footer explains what turning on does, so it takes up space only while the
        // overlay is off.
        return overlayEnabled_ ? 0 : kFooterHeight;
    case Section::Theme:
        return kFooterHeight;
    case Section::Source:
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------- swatches

CheckMarkView::CheckMarkView(const PersonalCalendarThemePtr& theme)
    : ui::ImageView(
          ui::Image::imageNamed(PersonalCalendarTheme::checkMarkViewBackgrountAssetNameForThemeIdentifier(
              theme->themeIdentifier()))) {
    if (image().isNull()) {
        // No swatch artwork: the theme's colour as a disc of the swatch's size.
        setFrame(QRectF(0, 0, kSwatchSide, kSwatchSide));
        setBackgroundColor(theme->barColor());
        setCornerRadius(kSwatchSide / 2);
    } else {
        setFrame(QRectF(QPointF(), image().size()));
    }
    setAccessibilityIdentifier(
        PersonalCalendarTheme::checkMarkViewBackgrountAssetNameForThemeIdentifier(theme->themeIdentifier()));
}

// Made hidden on first use. If the artwork is missing, setIsChecked supplies a drawn tick and its
// size.
ui::ImageView* CheckMarkView::tickMarkView() {
    if (!tickMarkView_) {
        tickMarkView_ = std::make_shared<ui::ImageView>(ui::Image::imageNamed(u"ico_m_check_white"_s));
        tickMarkView_->setFrame(QRectF(QPointF(), tickMarkView_->image().size()));
        tickMarkView_->setHidden(true);
        addSubview(tickMarkView_);
    }
    return tickMarkView_.get();
}

void CheckMarkView::setIsChecked(bool checked) {
    checked_ = checked;
    ui::ImageView* tick = tickMarkView();
    tick->setHidden(!checked);
    if (tick->image().isNull()) {
        // No tick artwork: a white tick drawn in place.
        tick->setFrame(QRectF(0, 0, 12, 10));
        tick->setImage([] {
            // 24 by 20 pixels at a pixel ratio of 2 make 12 by 10 points, the frame set above. The
            // painter works in points, so the path's coordinates stay inside 12 by 10.
            QImage drawn(24, 20, QImage::Format_ARGB32_Premultiplied);
            drawn.setDevicePixelRatio(2);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath path(QPointF(1.5, 5));
            path.lineTo(4.5, 8.5);
            path.lineTo(10.5, 1.5);
            painter.drawPath(path);
            return ui::Image(drawn, 2);
        }());
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void CheckMarkView::layoutSubviews() {
    // Uses the member and not the getter, so a layout pass does not create the tick.
    if (tickMarkView_)
        tickMarkView_->setCenter(bounds().center());
}

PersonalCalendarThemeColorChooserCell::PersonalCalendarThemeColorChooserCell(
    std::vector<PersonalCalendarThemePtr> themes,
    std::weak_ptr<PersonalCalendarThemeSelectionDelegate> delegate,
    const PersonalCalendarThemePtr& currentSelectedTheme)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, QString::fromUtf16(kReuseIdentifier))
    , themes_(std::move(themes))
    , delegate_(std::move(delegate)) {
    setBackgroundColor(Qt::white);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    for (size_t i = 0; i < themes_.size(); ++i) {
        auto swatch = std::make_shared<CheckMarkView>(themes_[i]);
        // Compares pointers, so a swatch is ticked only if the current theme is the very object in
        // the list; an equal theme in another object would leave the swatches unticked.
        swatch->setIsChecked(themes_[i] == currentSelectedTheme);
        swatch->setUserInteractionEnabled(true);
        // The tag carries the swatch's place in themes_ to onCheckMarkViewTapped: the third swatch
        // has kFirstSwatchTag + 2, which is turned back into index 2.
        swatch->setTag(kFirstSwatchTag + int(i));
        // The swatch and its recognizer belong to this cell: the cell outlives them.
        CheckMarkView* raw = swatch.get();
        ui::TapGestureRecognizer::attach(
            *swatch, [this, raw](ui::TapGestureRecognizer&) { onCheckMarkViewTapped(*raw); });
        contentView()->addSubview(swatch);
        themeColorViews_.push_back(swatch);
    }
}

void PersonalCalendarThemeColorChooserCell::onCheckMarkViewTapped(CheckMarkView& tapped) {
    // The ticks move here, before the delegate hears of the choice, so one swatch at a time is
    // ticked without a table reload.
    for (const auto& swatch : themeColorViews_)
        swatch->setIsChecked(swatch.get() == &tapped);
    const int index = tapped.tag() - kFirstSwatchTag;
    const auto delegate = delegate_.lock();
    if (delegate && index >= 0 && index < int(themes_.size()))
        delegate->onThemeSelected(themes_[size_t(index)]);
}

// Spreads the swatches between two margins of 32 (the 64). Six in a width of 320 leave 320 - (6 *
// 24 + 64) = 112 for five gaps, 22.4 each, so the last swatch ends at 288. At 768 the gap would be
// 112 and is capped at 100, which leaves more room on the right. A single swatch has no gap, and
// returning early for it avoids a division by zero.
double PersonalCalendarThemeColorChooserCell::gapForContentWidth(double width, qsizetype swatches) {
    if (swatches < 2)
        return 0;
    return std::min(100.0, (width - (double(swatches) * kSwatchSide + 64)) / double(swatches - 1));
}

void PersonalCalendarThemeColorChooserCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const QRectF content = contentView()->bounds();
    const double gap = gapForContentWidth(content.width(), qsizetype(themeColorViews_.size()));
    double x = kFirstSwatchX;
    for (const auto& swatch : themeColorViews_) {
        const QSizeF size = swatch->frame().size();
        swatch->setFrame(QRectF(x, (content.height() - size.height()) / 2, size.width(), size.height()));
        x += size.width() + gap;
    }
}

// ---------------------------------------------------------------- screen

PersonalCalendarOverlaySettingsViewController::PersonalCalendarOverlaySettingsViewController(
    bool switchOnPersonalCalendarOverlayWhenViewAppears, CalendarScreen calendarScreen,
    std::shared_ptr<const CalendarServices> services)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , switchOnWhenAppears_(switchOnPersonalCalendarOverlayWhenViewAppears)
    , calendarScreen_(std::move(calendarScreen))
    , services_(std::move(services)) {}

const store::ManagedObjectContextPtr& PersonalCalendarOverlaySettingsViewController::managedObjectContext() {
    // The context is created on first use and kept, since rows_ holds sources fetched from it. If
    // createContext returns null, the next call tries again; callers have to check for null.
    if (!context_)
        context_ = services_->createContext();
    return context_;
}

void PersonalCalendarOverlaySettingsViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    tableView()->setBackgroundColor(ColorUtils::UIColorFromRGB(0xEEEEEE));
    tableView()->setBackgroundView(nullptr);
    tableView()->setCellLayoutMarginsFollowReadableWidth(false);
    tableView()->setAccessibilityIdentifier(u"PersonalCalendarOverlaySettingsTable"_s);
    setTitle(fnd::localized(u"Personal Calendar"_s));
    navigationItem().setTitle(title());
    // The snapshot starts without sources. refreshNativeCalendars fills it when the overlay is on,
    // or leaves it so if there is no context or no device calendars.
    rows_.update(UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(), {});
    if (UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled())
        refreshNativeCalendars();
}

void PersonalCalendarOverlaySettingsViewController::viewWillAppear(bool animated) {
    ui::TableViewController::viewWillAppear(animated);
    if (switchOnWhenAppears_) {
        // The switch is shown on before the access check, which stores the setting if access is
        // granted and puts the switch back if it is not.
        personalCalendarSwitchCell()->enabledSwitch()->setOn(true);
        onPersonalCalendarSwitchedOn();
    }
}

void PersonalCalendarOverlaySettingsViewController::scaleDynamicType() {
    // The cached cells and footers were built for the old text size, so they are dropped and the
    // reload builds them again. Their state is read back from the user defaults and the theme
    // store.
    switchCell_.reset();
    themeChooserCell_.reset();
    themeChooserFooterView_.reset();
    turnOnNativeCalendarView_.reset();
    tableView()->reloadData();
}

void PersonalCalendarOverlaySettingsViewController::reload() {
    // Takes the enabled flag from the user defaults again but keeps the sources already read. A
    // changed setting has to be stored before this call, or the table shows the old one.
    rows_.update(UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(), rows_.sources());
    if (isViewLoaded())
        tableView()->reloadData();
}

// ---- cells

SwitchCell* PersonalCalendarOverlaySettingsViewController::personalCalendarSwitchCell() {
    // Kept as one instance and not dequeued, because savePersonalCalendarEnabledValue changes its
    // switch directly. The action holds the screen weakly, so the cell does not keep its owner
    // alive.
    if (!switchCell_) {
        switchCell_ = SwitchCell::settingsSwitchCellWithText(
            fnd::localized(u"View Personal Calendar"_s),
            UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(),
            ui::weakAction(this,
                           [](PersonalCalendarOverlaySettingsViewController& screen, SwitchView& control) {
                               screen.onPersonalCalendarSwitchToggled(control.isOn());
                           }));
        switchCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        switchCell_->setAccessibilityIdentifier(u"ViewPersonalCalendarSwitchCell"_s);
    }
    return switchCell_.get();
}

PersonalCalendarThemeColorChooserCell* PersonalCalendarOverlaySettingsViewController::themeChooserCell() {
    if (!themeChooserCell_) {
        const auto& themes = *services_->themes;
        themeChooserCell_ = std::make_shared<PersonalCalendarThemeColorChooserCell>(
            themes.availableThemes(), weakAs<PersonalCalendarThemeSelectionDelegate>(),
            themes.currentTheme());
    }
    return themeChooserCell_.get();
}

DynamicTypeLabel*
PersonalCalendarOverlaySettingsViewController::footerLabel(std::shared_ptr<DynamicTypeLabel>& slot,
                                                           const QString& text) {
    // Text and font are set once, when the slot is empty; to build the label again the slot has to
    // be reset, as scaleDynamicType does.
    if (!slot) {
        slot = std::make_shared<DynamicTypeLabel>();
        slot->setTextColor(footerTextColor());
        slot->setTypeCategory(QString::fromUtf16(DynamicTypeCaption3));
        slot->setFont(FontUtils::helveticaNeueCaption3());
        slot->setTextAlignment(ui::TextAlignment::Center);
        slot->setNumberOfLines(0);
        slot->setText(text);
    }
    return slot.get();
}

qsizetype
PersonalCalendarOverlaySettingsViewController::numberOfSectionsInTableView(ui::TableView& /*table*/) {
    return rows_.numberOfSections();
}

qsizetype PersonalCalendarOverlaySettingsViewController::numberOfRowsInSection(ui::TableView& /*table*/,
                                                                               qsizetype section) {
    return rows_.numberOfRowsInSection(section);
}

std::shared_ptr<ui::TableViewCell>
PersonalCalendarOverlaySettingsViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                     const ui::IndexPath& indexPath) {
    using Section = PersonalCalendarOverlaySettingsRows::Section;
    switch (rows_.kindOfSection(indexPath.section)) {
    case Section::Switch:
        return std::static_pointer_cast<ui::TableViewCell>(personalCalendarSwitchCell()->sharedView());
    case Section::Theme:
        return std::static_pointer_cast<ui::TableViewCell>(themeChooserCell()->sharedView());
    case Section::Source:
        break;
    }
    const auto source = rows_.sourceForSection(indexPath.section);
    if (indexPath.row == 0) {
        // The switch names its source, not its section: the sources may be read again meanwhile.
        const std::optional<store::ManagedObjectID> id =
            source ? std::optional(source->objectID()) : std::nullopt;
        // Built anew and not dequeued: the action captures the id of one source, and a reused cell
        // would still act on the previous one.
        auto cell = SwitchCell::settingsSwitchCellWithText(
            source ? source->title() : QString(), source && source->enabled(),
            ui::weakAction(this,
                           [id](PersonalCalendarOverlaySettingsViewController& screen, SwitchView& control) {
                               if (id)
                                   screen.onNativeCalendarSourceToggled(*id, control.isOn());
                           }));
        cell->textLabel()->setTextColor(ColorUtils::UIColorFromRGB(0x333333));
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->setAccessibilityIdentifier(u"NativeCalendarSource-"_s + (source ? source->title() : QString()));
        return cell;
    }
    const QString identifier = QString::fromUtf16(kCalendarRowIdentifier);
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    const auto calendar = rows_.calendarAtIndexPath(indexPath.section, indexPath.row);
    // A reused cell still carries the previous calendar, so text, checkmark and identifier are set
    // on each pass, also when there is no calendar.
    cell->textLabel()->setText(calendar ? calendar->title() : QString());
    cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
    cell->textLabel()->setTextColor(ColorUtils::UIColorFromRGB(0x999999));
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->setAccessoryType(calendar && calendar->enabledValue() ? ui::TableViewCellAccessoryType::Checkmark
                                                                : ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
    cell->setAccessibilityIdentifier(u"NativeCalendar-"_s + (calendar ? calendar->title() : QString()));
    return cell;
}

std::optional<double>
PersonalCalendarOverlaySettingsViewController::heightForRowAtIndexPath(ui::TableView& /*table*/,
                                                                       const ui::IndexPath& indexPath) {
    if (rows_.kindOfSection(indexPath.section) == PersonalCalendarOverlaySettingsRows::Section::Theme)
        return PersonalCalendarOverlaySettingsRows::kThemeRowHeight;
    return FontDynamicType::defaultScaledRowHeight();
}

std::optional<double>
PersonalCalendarOverlaySettingsViewController::heightForHeaderInSection(ui::TableView& /*table*/,
                                                                        qsizetype /*section*/) {
    return PersonalCalendarOverlaySettingsRows::kSectionHeaderHeight;
}

std::optional<double>
PersonalCalendarOverlaySettingsViewController::heightForFooterInSection(ui::TableView& table,
                                                                        qsizetype section) {
    const double height = rows_.footerHeightForSection(section);
    // The label is asked for only when the footer has a height, so a hidden footer creates none.
    // Before the table has a width there is nothing to wrap against, and the plain height is
    // returned.
    DynamicTypeLabel* label = height > 0 ? footerLabelForSection(section) : nullptr;
    if (!label || table.bounds().width() <= 0)
        return height;
    // The footer's text wraps at the table's width and grows the footer past its height when larger
    // text needs more lines than it holds.
    constexpr double kTextMargin = 8;
    const double text =
        label->sizeThatFits(QSizeF(table.bounds().width(), std::numeric_limits<double>::max())).height();
    // Text 40.3 high needs 41 + 16 = 57, which wins over a smaller standard height, while short
    // text leaves the standard height as it is.
    return std::max(height, std::ceil(text) + 2 * kTextMargin);
}

DynamicTypeLabel* PersonalCalendarOverlaySettingsViewController::footerLabelForSection(qsizetype section) {
    using Section = PersonalCalendarOverlaySettingsRows::Section;
    // The section kind stays Switch when the overlay is on, so the flag is tested too; the hint
    // about turning on is then left out.
    if (rows_.kindOfSection(section) == Section::Switch && !rows_.overlayEnabled())
        return footerLabel(turnOnNativeCalendarView_,
                           fnd::localized(u"Turn on to view events from your Calendar app. Your personal "
                                          u"calendar isn't public; only you can see them."_s));
    if (rows_.kindOfSection(section) == Section::Theme)
        return footerLabel(themeChooserFooterView_,
                           fnd::localized(u"Choose a color for all the events from accounts selected."_s));
    return nullptr;
}

std::shared_ptr<ui::View>
PersonalCalendarOverlaySettingsViewController::viewForFooterInSection(ui::TableView& /*table*/,
                                                                      qsizetype section) {
    DynamicTypeLabel* label = footerLabelForSection(section);
    return label ? label->sharedView() : nullptr;
}

// ---- the overlay switch

void PersonalCalendarOverlaySettingsViewController::savePersonalCalendarEnabledValue(bool enabled) {
    // Brings the control and the stored setting to the same value, each written only if it
    // differs. After a user's tap the control already agrees; after a refusal this is what moves
    // the switch back to off.
    SwitchView* control = personalCalendarSwitchCell()->enabledSwitch().get();
    if (control->isOn() != enabled)
        control->setOn(enabled);
    if (UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled() != enabled)
        UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(enabled);
}

void PersonalCalendarOverlaySettingsViewController::onPersonalCalendarSwitchToggled(bool on) {
    savePersonalCalendarEnabledValue(on);
    if (on) {
        sendAnalytics(*services_, &AnalyticsManager::sendPersonalCalendarEnabledEvent);
        onPersonalCalendarSwitchedOn();
        return;
    }
    sendAnalytics(*services_, &AnalyticsManager::sendPersonalCalendarDisabledEvent);
    // The setting is already off, so this collapses the table to the switch alone. The stored
    // sources are deleted in a later turn of the main queue, after the table has been told to drop
    // their rows.
    reload();
    fnd::DispatchQueue::main()->async(
        ui::weakAction(this, &PersonalCalendarOverlaySettingsViewController::
                                 deleteNativeEventsAndRefreshCalendarOnPersonalCalendarDisabled));
}

void PersonalCalendarOverlaySettingsViewController::onPersonalCalendarSwitchedOn() {
    using Status = NativeCalendarManager::AuthorizationStatus;
    // The stored setting may already be on here, since a toggle saves it before the access check.
    // Paths that end without access therefore have to store off again.
    if (!services_->deviceCalendars) {
        // No device calendars to show.
        savePersonalCalendarEnabledValue(false);
        reload();
        return;
    }
    auto& store = services_->deviceCalendars->eventStore();
    switch (store.authorizationStatusForEvents()) {
    case Status::NotDetermined: {
        // Captured weakly because the user may leave the screen before answering; the answer is
        // then dropped.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        store.requestAccessToEvents([weak](bool granted) {
            // The answer may come on any thread.
            fnd::DispatchQueue::main()->async([weak, granted] {
                if (const auto self =
                        std::static_pointer_cast<PersonalCalendarOverlaySettingsViewController>(weak.lock()))
                    self->onCalendarRequestAccessCompletionWithGrantStatus(granted);
            });
        });
        return;
    }
    case Status::Restricted:
    case Status::Denied:
        turnOffNativeCalendarAndShowNativeCalendarAccessDeniedError();
        return;
    case Status::Authorized:
        accessGrantedForCalendar();
        return;
    }
}

void PersonalCalendarOverlaySettingsViewController::onCalendarRequestAccessCompletionWithGrantStatus(
    bool granted) {
    // Called with the answer to a request, so these events count user decisions and not openings
    // with access already granted.
    sendAnalytics(*services_, granted ? &AnalyticsManager::sendPersonalCalendarAccessUserAcceptedInTekuMail
                                      : &AnalyticsManager::sendPersonalCalendarAccessUserDeniedInTekuMail);
    if (granted)
        accessGrantedForCalendar();
    else
        turnOffNativeCalendarAndShowNativeCalendarAccessDeniedError();
}

void PersonalCalendarOverlaySettingsViewController::
    turnOffNativeCalendarAndShowNativeCalendarAccessDeniedError() {
    // Stored first because reload() reads it: the source and theme sections vanish and the
    // switch's footer returns before the alert is shown.
    savePersonalCalendarEnabledValue(false);
    reload();
    AlertViewUtils::showPersonalCalendarPrivacyDeniedError();
}

void PersonalCalendarOverlaySettingsViewController::accessGrantedForCalendar() {
    // Must come before refreshNativeCalendars and reload, which both read the stored setting to
    // decide which sections exist.
    savePersonalCalendarEnabledValue(true);
    refreshNativeCalendars();
    reload();
    asyncRefreshCalendar();
}

void PersonalCalendarOverlaySettingsViewController::refreshNativeCalendars() {
    const auto& context = managedObjectContext();
    if (!context || !services_->deviceCalendars)
        return;
    // The order matters: the sources are refreshed in the context, saved, and then read back for
    // the rows. A failed fetch shows as an empty list and not as an error.
    services_->deviceCalendars->refreshNativeCalendarSourcesWithManagedObjectContext(context);
    saveContext(context);
    rows_.update(
        UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(),
        NativeCalendarAccountSource::findAllNativeCalendarSourcesInManagedObjectContext(context).value_or(
            std::vector<PersonalCalendarOverlaySettingsRows::SourcePtr>{}));
}

void PersonalCalendarOverlaySettingsViewController::
    deleteNativeEventsAndRefreshCalendarOnPersonalCalendarDisabled() {
    const auto& context = managedObjectContext();
    // The rows are emptied below even when there is nothing to delete from. The calendar refresh
    // is queued after the deletion, so the calendar screen is refreshed when the sources have been
    // dealt with.
    if (context && services_->deviceCalendars) {
        services_->deviceCalendars->deleteAllNativeCalendarSourcesInManagedObjectContext(context);
        saveContext(context);
    }
    rows_.update(false, {});
    asyncRefreshCalendar();
}

bool PersonalCalendarOverlaySettingsViewController::saveContext(
    const store::ManagedObjectContextPtr& context) {
    // A null context counts as not saved but shows no alert; a failed save reloads the table and
    // shows one.
    if (!context)
        return false;
    const fnd::Status saved = services_->writer.saveChanges(context);
    if (saved)
        return true;
    // The writer rolled the change back: the screen shows what is stored, and says why.
    TVN_LOG(TVNLOG_ERROR, u"The personal calendar settings could not be saved: %@ (%@ %ld)",
            saved.error().localizedDescription(), saved.error().domain(),
            static_cast<long>(saved.error().code()));
    reload();
    const QString title = fnd::localized(u"Cannot Save Changes"_s);
    const QString message =
        fnd::localized(u"Your personal calendar settings could not be saved. Try again later."_s);
    logUserAlert(title, message);
    ViewControllerAlertController::presentAlertFromViewController(
        *this, AlertControllerUtils::alertControllerWithCloseActionFromTitle(title, message));
    return false;
}

// ---- sources, calendars and themes

void PersonalCalendarOverlaySettingsViewController::onNativeCalendarSourceToggled(
    const store::ManagedObjectID& id, bool on) {
    // Looked up in the current snapshot; a switch whose source is no longer listed has no effect.
    const auto source = rows_.sourceWithObjectID(id);
    if (!source)
        return;
    if (on)
        source->enableCalendars();
    else
        source->disableCalendars();
    // Saved before the reload, so that a failed change is already rolled back when the rows are
    // drawn again.
    saveContext(source->managedObjectContext());
    reload();
    asyncRefreshCalendar();
}

void PersonalCalendarOverlaySettingsViewController::didSelectRowAtIndexPath(ui::TableView& table,
                                                                            const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    // Taps on switch and theme rows arrive here too; they have no calendar, and the tap only
    // clears the selection.
    const auto calendar = rows_.calendarAtIndexPath(indexPath.section, indexPath.row);
    if (!calendar)
        return;
    calendar->setEnabledValue(!calendar->enabledValue());
    saveContext(calendar->managedObjectContext());
    reload();
    asyncRefreshCalendar();
}

void PersonalCalendarOverlaySettingsViewController::onThemeSelected(const PersonalCalendarThemePtr& theme) {
    if (!theme)
        return;
    // The theme store holds the theme in use, the user defaults its identifier, written only when
    // it changes. The table is not reloaded because the chooser cell has already moved its tick.
    services_->themes->setCurrentTheme(theme);
    if (UserDefaultsTKUtils::personalCalendarThemeIdentifier() != qint64(theme->themeIdentifier()))
        UserDefaultsTKUtils::setPersonalCalendarThemeIdentifier(qint64(theme->themeIdentifier()));
    asyncRefreshCalendar();
}

void PersonalCalendarOverlaySettingsViewController::asyncRefreshCalendar() {
    // The function is copied into the block so that the refresh does not depend on this screen
    // still being there when it runs. With no function, no calendar screen or one whose view is
    // not loaded, there is nothing to refresh.
    const CalendarScreen calendarScreen = calendarScreen_;
    fnd::DispatchQueue::main()->async([calendarScreen] {
        const auto calendar = calendarScreen ? calendarScreen() : nullptr;
        if (calendar && calendar->isViewLoaded())
            calendar->refreshCalendarOnPersonalCalendarSettingsChanged();
    });
}
