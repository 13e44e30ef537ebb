// The calendar screen in its navigation controller over a real store, with the details screen and
// the editor of other areas played by recording stand-ins and the account controller by a recording
// one, driven with real Qt events offscreen: the day view's tiles and paging by swipes, the view
// switcher and the stored last view, Today, the add button, the status line of a failed sync,
// refreshes that wait while the screen is covered, the store's changes reaching the day and the
// agenda, the tablet's details panes, and the one-time offer of the device-calendar overlay.
#include "CalendarTestServices.h"
#include "CalendarUiTestSupport.h"
#include "ComposedTabletPanes.h"
#include "LogCapture.h"
#include "StoreWriteLock.h"
#include "app/shell/ShellServices.h"
#include "calendar/NativeCalendarAccount.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "ui/calendar/CalendarAgendaViewController.h"
#include "ui/calendar/CalendarDayGridView.h"
#include "ui/calendar/CalendarDayTileView.h"
#include "ui/calendar/CalendarDayTilesCollectionView.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/calendar/CalendarItemCell.h"
#include "ui/calendar/CalendarMonthViewController.h"
#include "ui/calendar/CalendarViewController.h"
#include "ui/calendar/CalendarWeekViewController.h"
#include "ui/calendar/OverlayNavigationView.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/SwitchView.h"
#include "util/DateDovoAdditions.h"

#include <QtCore/QThread>

namespace calendar_screen_test {

using namespace calendar_ui_test_support;

namespace {

class CalendarScreen : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        fnd::Locale::setCurrentForTesting(fnd::Locale(u"en_US"_s));
        UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(true);
        editor = std::make_shared<RecordingEditor>();
        sync = std::make_shared<RecordingSync>();
        // Each screen that shows details gets one of its own; `details` is the day view's.
        factories.eventDetails = [this](const CalendarItemPtr& item,
                                        EventDetailsScreen::DeletedCallback deleted) {
            auto made = std::make_shared<RecordingDetails>();
            made->reloadWithCalendarItem(item, std::move(deleted), false);
            if (item)
                details = made;
            allDetails.push_back(made);
            return made;
        };
        factories.eventEditor = [this] { return editor; };
    }
    void TearDown() override {
        navigation.reset();
        calendar.reset();
        uitest::ScreenFixture::TearDown();
        composed.reset();
        fnd::Locale::setCurrentForTesting(std::nullopt);
    }
    // The tablet as the application composes it over the store (see ComposedTabletPanes.h): the
    // menu column and the calendar (then `calendar`, in `navigation`) in the context beside its
    // event details, the real ones; for the tablet's looks (the cases that follow what the calendar
    // hands its details keep the recording details of open()).
    void openComposedTablet(CalendarContext context) {
        Settings::setLastSeenCalendarContext(context == CalendarContextAgenda ? u"Agenda"_s : u"Day"_s);
        composed = std::make_unique<uitest::ComposedTabletPanes>(store.context);
        composed->showCalendar(*window);
        calendar = uitest::ComposedTabletPanes::shownScreen<CalendarViewController>(*window);
        ASSERT_TRUE(calendar) << "the composed tablet shows no calendar";
        navigation = std::dynamic_pointer_cast<AppNavigationController>(
            calendar->navigationController() ? calendar->navigationController()->shared_from_this()
                                             : nullptr);
        ASSERT_TRUE(navigation);
        calendarServices = calendar_test_services::calendarServices(
            factories, sync, [this](bool locked) { locks.push_back(locked); });
        QCoreApplication::processEvents();
        window->layoutIfNeeded();
    }
    // The calendar screen of the store's account in its navigation controller as the window's root.
    void open(CalendarContext context = CalendarContextDay) {
        calendarServices = calendar_test_services::calendarServices(
            factories, sync, [this](bool locked) { locks.push_back(locked); });
        calendar =
            std::make_shared<CalendarViewController>(context, store.account->accountId(), calendarServices);
        navigation = std::make_shared<AppNavigationController>(calendar);
        show(navigation);
        QCoreApplication::processEvents();
        window->layoutIfNeeded();
    }
    CalendarDayGridView* dayGrid() {
        return calendar->dayViewController()
            ->tileCollectionViewController()
            ->tileCollectionView()
            ->nonAllDayEventsGridViews()
            .front()
            .get();
    }
    CalendarDayTileView* dayTile(const QString& subject) {
        for (const auto& tile : dayGrid()->presentedTiles())
            if (tile->calendarItem()->subject() == subject)
                return tile.get();
        return nullptr;
    }
    // The day scrolled so that 9:00 is at the top.
    void scrollToNine() {
        auto* collection =
            calendar->dayViewController()->tileCollectionViewController()->tileCollectionView().get();
        collection->nonAllDayEventsContainerScrollView()->setContentOffset(
            QPointF(0, 9 * 60 * collection->heightRepresentingAMinute()));
        window->layoutIfNeeded();
    }
    QStringList daySubjects() {
        QStringList subjects;
        for (const auto& tile : dayGrid()->presentedTiles())
            subjects << tile->calendarItem()->subject();
        return subjects;
    }
    void tapTitleAndChoose(const QString& row) { chooseView(*window, row); }

    CalendarStore store;
    std::shared_ptr<RecordingDetails> details;
    std::shared_ptr<RecordingEditor> editor;
    std::shared_ptr<RecordingSync> sync;
    CalendarScreenFactories factories;
    std::vector<std::shared_ptr<RecordingDetails>> allDetails;
    std::vector<bool> locks;
    std::shared_ptr<CalendarViewController> calendar;
    // The services the screen was last opened with.
    std::shared_ptr<CalendarServices> calendarServices;
    std::shared_ptr<AppNavigationController> navigation;
    std::unique_ptr<uitest::ComposedTabletPanes> composed;
};

} // namespace

TEST_F(CalendarScreen, DayViewShowsTheDaySwipesPageAndTodayComesBack) {
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    store.addEvent(u"Lunch"_s, localTime(0, 12), localTime(0, 13));
    store.addEvent(u"Tomorrow's review"_s, localTime(1, 15), localTime(1, 16));
    open(CalendarContextDay);
    EXPECT_EQ(calendar->selectedDate(), startOfDay(0));
    EXPECT_EQ(daySubjects(), (QStringList{u"Standup"_s, u"Lunch"_s}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sync->syncs().isEmpty(); })) << "a sync asked at load";

    // A left swipe on the day: the next day, revealed from the right.
    auto* collection =
        calendar->dayViewController()->tileCollectionViewController()->tileCollectionView().get();
    const QPointF middle = collection->convertPointToView(collection->bounds().center(), nullptr);
    {
        uitest::Finger finger(*window, middle + QPointF(120, 0));
        finger.moveTo(middle - QPointF(120, 0), 4, 16);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == startOfDay(1); }));
    EXPECT_EQ(daySubjects(), QStringList{u"Tomorrow's review"_s});
    fnd::DateFormatter title;
    title.setDateFormat(fnd::DateFormatter::dateFormatFromTemplate(u"EEE, MMM d"_s, fnd::Locale::current()));
    EXPECT_EQ(calendar->navigationItem().title(), title.stringFromDate(startOfDay(1)));
    // A right swipe: back.
    {
        uitest::Finger finger(*window, middle - QPointF(120, 0));
        finger.moveTo(middle + QPointF(120, 0), 4, 16);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == startOfDay(0); }));

    // Two days on, then Today.
    calendar->setSelectedDateWithTriggeringContext(localTime(2, 8), CalendarContextDay);
    const int before = sync->syncs().size();
    auto* today = find(*window, u"TodayButtonIdentifier"_s);
    ASSERT_TRUE(today);
    uitest::tap(*today);
    EXPECT_EQ(calendar->selectedDate(), startOfDay(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return sync->syncs().size() > before; })) << "Today also syncs";
    ASSERT_NO_FATAL_FAILURE(waitForTheReveal(*collection));
    saveScreenshot(u"calendar-day-phone"_s);
}

TEST_F(CalendarScreen, TheViewSwitcherSwitchesAndTheLastViewIsStored) {
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    open(CalendarContextDay);
    tapTitleAndChoose(u"Agenda"_s);
    EXPECT_EQ(calendar->currentCalendarContext(), CalendarContextAgenda);
    EXPECT_FALSE(calendar->agendaViewController()->view()->isHidden());
    EXPECT_TRUE(calendar->dayViewController()->view()->isHidden());
    EXPECT_EQ(Settings::lastSeenCalendarContext(), u"Agenda"_s);
    EXPECT_EQ(locks, (std::vector<bool>{true, false})) << "no screen switch while the switcher is up";
    // The agenda was pending: shown, it loaded its list and selected today's section.
    EXPECT_TRUE(calendar->agendaViewController()->dataLoaded());
    EXPECT_EQ(calendar->agendaViewController()->selectedIndexPath(), (ui::IndexPath{0, 0}));

    // A tap outside the rows closes the switcher without a change.
    auto* title = find<ui::Button>(*window, u"CalendarNavigationButtonIdentifier"_s);
    uitest::tap(*title);
    auto* overlay = find<OverlayNavigationView>(*window, u"CalendarViewSwitcher"_s);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->primaryTextOfNavigationLabels(),
              (QStringList{u"Day"_s, u"Week"_s, u"Month"_s, u"Agenda"_s}));
    uitest::tapAt(*window, QPointF(20, 40));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !find<OverlayNavigationView>(*window, u"CalendarViewSwitcher"_s); }));
    EXPECT_EQ(calendar->currentCalendarContext(), CalendarContextAgenda);

    tapTitleAndChoose(u"Month"_s);
    EXPECT_EQ(Settings::lastSeenCalendarContext(), u"Month"_s);
    EXPECT_FALSE(find(*window, u"CalendarMonthView"_s)->isHidden());
    tapTitleAndChoose(u"Day"_s);
    EXPECT_EQ(calendar->currentCalendarContext(), CalendarContextDay);
    EXPECT_EQ(Settings::lastSeenCalendarContext(), u"Day"_s);
}

TEST_F(CalendarScreen, TappingATilePushesTheDetailsAndAddOpensTheEditor) {
    const auto standup = store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    open(CalendarContextDay);
    CalendarDayTileView* tile =
        dayGrid()->eventTilePresentingCalendarItem(calendar->selectedDayCalendarItems().front());
    ASSERT_TRUE(tile);
    // Scrolled so that the tile is in sight (today scrolls to now).
    auto* scroll = calendar->dayViewController()
                       ->tileCollectionViewController()
                       ->tileCollectionView()
                       ->nonAllDayEventsContainerScrollView();
    scroll->setContentOffset(QPointF(0, tile->frame().y() - 40));
    window->layoutIfNeeded();
    uitest::tap(*tile);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == details.get(); }));
    ASSERT_FALSE(details->reloads.empty());
    EXPECT_EQ(details->reloads.back().item->objectID(), standup->objectID());
    EXPECT_FALSE(details->reloads.back().temporary);
    EXPECT_TRUE(details->reloads.back().hasDeletedCallback);
    navigation->popViewControllerAnimated(false);

    // Add: the editor in a page sheet, starting on the selected day at the current time of day.
    calendar->setSelectedDateWithTriggeringContext(localTime(3, 8), CalendarContextDay);
    auto* add = find(*window, u"AddMeetingButtonIdentifier"_s);
    ASSERT_TRUE(add);
    const fnd::Date before = fnd::Date::now();
    uitest::tap(*add);
    ASSERT_EQ(editor->starts.size(), 1u);
    const auto clock = CalendarSharedCalendar::sharedCalendar().components(
        fnd::CalendarUnit::Hour | fnd::CalendarUnit::Minute | fnd::CalendarUnit::Second,
        editor->starts.front());
    const auto now = CalendarSharedCalendar::sharedCalendar().components(
        fnd::CalendarUnit::Hour | fnd::CalendarUnit::Minute, before);
    EXPECT_TRUE(DateDovoAdditions::representsSameDayAsDate(editor->starts.front(), startOfDay(3)));
    EXPECT_EQ(clock.hour, now.hour);
    EXPECT_EQ(clock.second, 0);
    EXPECT_EQ(editor->navigationItem().title(), u"New Event"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    // Saving closes it.
    editor->saveButton()->notifySecondaryTargets();
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
}

TEST_F(CalendarScreen, AFailedSyncShowsInTheStatusLine) {
    sync->failWith(fnd::Error(u"ascontroller"_s, 12, {}));
    open(CalendarContextDay);
    const auto status = [&] {
        ui::Label* label =
            ToolbarController::uiLabelFromNavLabel(*calendar->calendarToolbarController()->statusLabel());
        return label ? label->text() : QString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return status() == u"Can't Sync Events"_s; }))
        << status().toStdString();
    // The next sync notices put the folder's state back.
    sync->failWith(std::nullopt);
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(NotificationDispatcher::kSyncStartedForFolders), nullptr,
        {{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), store.account->accountId()},
         {QString::fromUtf16(NotificationDispatcher::kFolderIdsKey),
          QStringList{store.calendar->folderId()}}});
    EXPECT_EQ(status(), u"Checking for Events..."_s);
}

TEST_F(CalendarScreen, StoreChangesReachTheViewsAndWaitWhileCovered) {
    open(CalendarContextDay);
    EXPECT_TRUE(daySubjects().isEmpty());
    // A sync's save, then its notice: the day view shows the new event.
    const auto notice = [&] {
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(NotificationDispatcher::kSyncLastWindowArrivedForFolders), nullptr,
            {{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), store.account->accountId()},
             {QString::fromUtf16(NotificationDispatcher::kFolderIdsKey),
              QStringList{store.calendar->folderId()}}});
    };
    store.addEvent(u"From the server"_s, localTime(0, 10), localTime(0, 11));
    notice();
    ASSERT_TRUE(testsupport::waitUntil([&] { return daySubjects() == QStringList{u"From the server"_s}; }));

    // Covered by another screen: the refresh waits, and runs once when the calendar shows again.
    auto cover = std::make_shared<ui::ViewController>();
    navigation->pushViewController(cover, false);
    store.addEvent(u"While away"_s, localTime(0, 14), localTime(0, 15));
    notice();
    QCoreApplication::processEvents();
    EXPECT_TRUE(calendar->isRefreshPendingOnSync());
    EXPECT_EQ(daySubjects(), QStringList{u"From the server"_s});
    navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calendar->isRefreshPendingOnSync(); }));
    EXPECT_EQ(daySubjects(), (QStringList{u"From the server"_s, u"While away"_s}));

    // "RefreshCalendarUI" from another thread: handled on the main queue.
    store.addEvent(u"Saved elsewhere"_s, localTime(0, 16), localTime(0, 17));
    QThread* poster = QThread::create([] {
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification));
    });
    poster->start();
    poster->wait();
    delete poster;
    ASSERT_TRUE(testsupport::waitUntil([&] { return daySubjects().size() == 3; }));
}

TEST_F(CalendarScreen, TheOverlayIsOfferedOnceAndEnableOpensItsSettings) {
    UserDefaultsTKUtils::setEnablePersonalCalendarOverlayAlertShown(false);
    open(CalendarContextDay);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<ui::AlertController*>(navigation->presentedViewController()) != nullptr;
    }));
    auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
    EXPECT_EQ(alert->title(), u"You can now view your personal calendar"_s);
    // Access not yet asked: the settings screen asks (here the question is answered at once).
    DeviceCalendars devices;
    devices.addCalendar(u"home"_s, u"Home"_s, u"family"_s, u"Family"_s);
    NativeCalendarManager::sharedInstance().eventStore().setAccessPrompt(
        [](std::function<void(bool)> answer) { answer(true); });
    auto* enable = find(*window, u"AlertAction:Enable"_s);
    ASSERT_TRUE(enable);
    uitest::tap(*enable);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return dynamic_cast<PersonalCalendarOverlaySettingsViewController*>(
                   navigation->topViewController()) != nullptr;
    }));
    EXPECT_TRUE(UserDefaultsTKUtils::isEnablePersonalCalendarOverlayAlertShown());
    ASSERT_TRUE(
        testsupport::waitUntil([] { return UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(); }));
    navigation->popViewControllerAnimated(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigation->presentedViewController(), nullptr) << "answered: not offered again";
}

TEST_F(CalendarScreen, TabletDayViewKeepsADetailsPane) {
    struct Case {
        QSizeF screen;
        double pane;
    };
    // Landscape 1024 points: 34 % (348.16, rounded up); portrait 768: half.
    const Case cases[] = {{QSizeF(1024, 768), 349}, {QSizeF(768, 1024), 384}};
    for (const Case& c : cases) {
        useLook({ui::UserInterfaceIdiom::Pad, false, false, c.screen});
        store.addEvent(u"Planning"_s, localTime(0, 9), localTime(0, 10));
        open(CalendarContextDay);
        const auto& day = calendar->dayViewController();
        ASSERT_TRUE(day->eventDetailsViewController());
        const QRectF pane = day->eventDetailsViewController()->navigationController()->view()->frame();
        EXPECT_EQ(pane.width(), c.pane) << c.screen.width();
        EXPECT_EQ(pane.right(), day->view()->bounds().width());
        EXPECT_EQ(day->view()->frame().y(), 44) << "the week view's top stays in sight";
        EXPECT_EQ(details->shownSubject(), u"Planning"_s) << "the day's first event shown";
        saveScreenshot(c.screen.width() > c.screen.height() ? u"calendar-day-tablet-landscape"_s
                                                            : u"calendar-day-tablet-portrait"_s);
        // A day without events: "No Events".
        calendar->setSelectedDateWithTriggeringContext(localTime(5, 9), CalendarContextNone);
        EXPECT_FALSE(day->noEventsViewiPad()->isHidden());
        EXPECT_TRUE(day->eventDetailsViewController()->navigationController()->view()->isHidden());
        navigation.reset();
        calendar.reset();
    }
}

TEST_F(CalendarScreen, TheOverlayShowsDeviceEventsInTheThemeAndTurningItOffHidesThem) {
    DeviceCalendars devices;
    devices.addCalendar(u"home"_s, u"Home"_s, u"family"_s, u"Family"_s);
    devices.addEvent(u"home"_s, u"family"_s, u"device-1"_s, u"Dentist"_s, localTime(0, 11), localTime(0, 12));
    DeviceCalendars::setAccess(u"authorized"_s);
    UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(true);
    store.addEvent(u"Standup"_s, localTime(0, 10), localTime(0, 12));
    open(CalendarContextDay);
    // The device calendar's .ics read at load and its copy shown beside the account's event.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dayTile(u"Dentist"_s) != nullptr; }, 10))
        << daySubjects().join(u", "_s).toStdString();
    EXPECT_TRUE(dayTile(u"Dentist"_s)->calendarItem()->nativeCalendarAccount());
    scrollToNine();
    const QImage shot = saveScreenshot(u"calendar-day-overlay-phone"_s);
    // Sampled inside the tiles, away from their text: the theme's colours for the copy, the
    // account's for the event.
    const auto theme = calendarServices->themes->currentTheme();
    const auto sample = [&](ui::View* part, double fromRight) {
        const QRectF box = part->bounds();
        return uitest::pixelAt(
            shot, part->convertPointToView(QPointF(box.right() - fromRight, box.bottom() - 4), nullptr));
    };
    CalendarDayTileView* device = dayTile(u"Dentist"_s);
    EXPECT_EQ(sample(device->contentView(), 6), theme->backgroundColor());
    // The bar is a point or two wide: some pixel across it has the theme's bar colour.
    const QRectF bar = device->entrySideBar()->convertRectToView(device->entrySideBar()->bounds(), nullptr);
    bool barDrawn = false;
    for (double x = bar.left() - 1; x <= bar.right() + 1; x += 0.5)
        barDrawn = barDrawn || uitest::pixelAt(shot, QPointF(x, bar.center().y())) == theme->barColor();
    EXPECT_TRUE(barDrawn) << "bar at " << bar.x() << " width " << bar.width();
    CalendarDayTileView* account = dayTile(u"Standup"_s);
    EXPECT_NE(sample(account->contentView(), 6), theme->backgroundColor());

    // Off with the settings screen's switch: the copies go, the account's event stays.
    auto settings = std::make_shared<PersonalCalendarOverlaySettingsViewController>(
        false, [this] { return calendar; }, calendarServices);
    navigation->pushViewController(settings, false);
    window->layoutIfNeeded();
    auto* cell = find<SwitchCell>(*window, u"ViewPersonalCalendarSwitchCell"_s);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->enabledSwitch()->isOn());
    uitest::tap(*cell->enabledSwitch());
    ASSERT_TRUE(
        testsupport::waitUntil([] { return !UserDefaultsTKUtils::isPersonalCalendarOverlayEnabled(); }));
    navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return daySubjects() == QStringList{u"Standup"_s}; }))
        << daySubjects().join(u", "_s).toStdString();
}

TEST_F(CalendarScreen, ScreenshotsOfTheDayTheAgendaAndTheOverlaySettings) {
    store.addEvent(u"Design review"_s, localTime(0, 10), localTime(0, 12));
    store.addEvent(u"Customer call"_s, localTime(0, 11), localTime(0, 13));
    store.addEvent(u"Late deploy"_s, localTime(0, 22), localTime(1, 2));
    store.addEvent(u"Holiday"_s, startOfDay(0), startOfDay(1), true);
    store.addEvent(u"Offsite"_s, localTime(1, 9), localTime(3, 17));
    DeviceCalendars devices;
    devices.addCalendar(u"home"_s, u"Home"_s, u"family"_s, u"Family"_s);
    DeviceCalendars::setAccess(u"authorized"_s);
    UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(true);
    struct Case {
        uitest::Look look;
        QString locale;
        QString name;
    };
    // The four looks in English (12-hour clock), then a 24-hour clock and Arabic digits.
    std::vector<Case> cases;
    for (const uitest::Look& look : uitest::kScreenLooks)
        cases.push_back({look, u"en_US"_s, look.name()});
    cases.push_back({uitest::kScreenLooks[0], u"en_GB"_s, u"phone-24-hour"_s});
    cases.push_back({uitest::kScreenLooks[2], u"ar_EG"_s, u"phone-rtl-arabic"_s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        useLook(c.look);
        fnd::Locale::setCurrentForTesting(fnd::Locale(c.locale));
        if (c.look.idiom == ui::UserInterfaceIdiom::Pad)
            // The tablet's shots show what a user sees: the composed application.
            ASSERT_NO_FATAL_FAILURE(openComposedTablet(CalendarContextDay));
        else
            open(CalendarContextDay);
        ASSERT_TRUE(testsupport::waitUntil([&] { return daySubjects().size() == 3; }));
        scrollToNine();
        // Each tile's colour bar sits at its leading edge, clear of its texts (right to left it
        // used to stay at the left).
        for (const auto& tile : dayGrid()->presentedTiles()) {
            SCOPED_TRACE(tile->calendarItem()->subject().toStdString());
            const QRectF bar = tile->entrySideBar()->frame();
            EXPECT_EQ(bar.center().x() > tile->contentView()->bounds().width() / 2, c.look.rightToLeft);
            for (ui::Label* label : {tile->subjectLabel(), tile->locationLabel()})
                EXPECT_FALSE(label->frame().intersects(bar)) << label->text().toStdString();
        }
        // The hour column stands at the days' leading side: right of them right to left, with
        // its tiles' columns mirrored too (the first at the right).
        auto* collection =
            calendar->dayViewController()->tileCollectionViewController()->tileCollectionView().get();
        const QRectF grid = dayGrid()->convertRectToView(dayGrid()->bounds(), nullptr);
        for (const size_t hour : {size_t(9), size_t(12)}) {
            DynamicTypeLabel* label = collection->timeTextLabel(hour);
            const QRectF shown = label->convertRectToView(label->bounds(), nullptr);
            EXPECT_EQ(shown.center().x() > grid.center().x(), c.look.rightToLeft) << hour;
        }
        CalendarDayTileView* review = dayTile(u"Design review"_s);
        CalendarDayTileView* call = dayTile(u"Customer call"_s);
        ASSERT_TRUE(review && call);
        EXPECT_EQ(review->frame().center().x() > call->frame().center().x(), c.look.rightToLeft)
            << "the first of two overlapping events takes the leading column";
        saveScreenshot(u"calendar-day-"_s + c.name);
        tapTitleAndChoose(u"Agenda"_s);
        if (HasFatalFailure())
            return;
        window->layoutIfNeeded();
        // The agenda opens at the day's header, above the day's first event.
        {
            ui::TableView* agenda = calendar->agendaViewController()->tableView();
            qsizetype first = -1;
            for (ui::TableViewCell* row : agenda->visibleCells())
                if (const auto path = agenda->indexPathForCell(row))
                    first = first < 0 ? path->section : std::min(first, path->section);
            ASSERT_GE(first, 0);
            EXPECT_GE(agenda->rectForHeaderInSection(first).top(), agenda->contentOffset().y() - 0.5)
                << "the first shown day's header is scrolled out of sight";
        }
        // The colour bar sits at the leading edge, and no text lies on it (right to left the
        // duration used to land on the bar that stayed at the left).
        size_t itemCells = 0;
        for (ui::TableViewCell* row : calendar->agendaViewController()->tableView()->visibleCells()) {
            auto* cell = dynamic_cast<CalendarItemCell*>(row);
            if (!cell || cell->subjectLabel()->text().isEmpty())
                continue;
            ++itemCells;
            const QRectF bar = cell->eventSourceIndicator()->frame();
            SCOPED_TRACE(cell->subjectLabel()->text().toStdString());
            EXPECT_EQ(bar.center().x() > cell->bounds().width() / 2, c.look.rightToLeft);
            for (ui::Label* label : {cell->startingTimeLabel(), cell->durationLabel(), cell->subjectLabel(),
                                     cell->locationLabel()})
                EXPECT_FALSE(label->frame().intersects(bar)) << label->text().toStdString();
        }
        EXPECT_GT(itemCells, 0u);
        saveScreenshot(u"calendar-agenda-"_s + c.name);
        auto settings = std::make_shared<PersonalCalendarOverlaySettingsViewController>(
            false, PersonalCalendarOverlaySettingsViewController::CalendarScreen{}, calendarServices);
        navigation->pushViewController(settings, false);
        window->layoutIfNeeded();
        saveScreenshot(u"calendar-overlay-settings-"_s + c.name);
        navigation.reset();
        calendar.reset();
        if (composed) {
            window->setRootViewController(std::make_shared<ui::ViewController>());
            composed.reset();
        }
        Settings::setLastSeenCalendarContext(u"Day"_s);
    }
}

TEST_F(CalendarScreen, TheShellReachesTheCalendarInItsLastViewAndAsksForDeviceCalendarsWithAnAlert) {
    const auto planning = store.addEvent(u"Planning"_s, localTime(0, 9), localTime(0, 10));
    const auto interface =
        std::make_shared<CalendarInterface>(calendar_test_services::calendarServices(factories), nullptr);
    auto& shared = *interface;
    Settings::setLastSeenCalendarContext(u"Agenda"_s);
    const auto made = shared.calendarNavigationController();
    ASSERT_TRUE(made);
    EXPECT_EQ(shared.calendarNavigationController(), made) << "made once";
    show(made);
    EXPECT_EQ(shared.calendarViewController()->currentCalendarContext(), CalendarContextAgenda);
    ShellServices services;
    composition::installCalendarShellServices(interface, services);
    ASSERT_TRUE(services.eventDetailsViewController);
    EXPECT_TRUE(services.eventDetailsViewController(planning));
    EXPECT_EQ(details->shown->objectID(), planning->objectID());
    ASSERT_TRUE(services.resetAppUI);
    services.resetAppUI();
    EXPECT_FALSE(shared.calendarViewController()) << "dropped on a user switch";

    // The device calendars' access: the application's alert, answered with a real tap, stored.
    DeviceCalendars devices;
    DeviceCalendars::setAccess(QString());
    CalendarInterface::installDeviceCalendarAccessPrompt(
        NativeCalendarManager::sharedInstance().eventStore());
    std::optional<bool> granted;
    NativeCalendarManager::sharedInstance().eventStore().requestAccessToEvents(
        [&](bool answer) { granted = answer; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return find(*window, u"AlertAction:Allow"_s) != nullptr; }));
    saveScreenshot(u"calendar-device-access-phone"_s);
    uitest::tap(*find(*window, u"AlertAction:Allow"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);
    EXPECT_EQ(NativeCalendarManager::sharedInstance().authorizationStatus(),
              NativeCalendarManager::AuthorizationStatus::Authorized);
}

TEST_F(CalendarScreen, TheTabletsDetailsPaneLeavesAnEventASyncDeleted) {
    useLook({ui::UserInterfaceIdiom::Pad, false, false, QSizeF(1024, 768)});
    const auto planning = store.addEvent(u"Planning"_s, localTime(0, 9), localTime(0, 10));
    const auto review = store.addEvent(u"Review"_s, localTime(0, 11), localTime(0, 12));
    open(CalendarContextDay);
    const auto& day = calendar->dayViewController();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->shownSubject(), u"Planning"_s);
    const auto deleteBySync = [&](const CalendarItemPtr& item) {
        store.context->deleteObject(item);
        ASSERT_TRUE(store.context->save());
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(NotificationDispatcher::kSyncLastWindowArrivedForFolders), nullptr,
            {{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), store.account->accountId()},
             {QString::fromUtf16(NotificationDispatcher::kFolderIdsKey),
              QStringList{store.calendar->folderId()}}});
    };
    // The shown event gone: the pane goes to the day's next one.
    deleteBySync(planning);
    ASSERT_TRUE(testsupport::waitUntil([&] { return details->shownSubject() == u"Review"_s; }))
        << details->shownSubject().toStdString();
    // The day's last one gone: "No Events" in place of the pane.
    deleteBySync(review);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !day->noEventsViewiPad()->isHidden(); }));
    EXPECT_TRUE(day->eventDetailsViewController()->navigationController()->view()->isHidden());
    saveScreenshot(u"calendar-day-tablet-no-events"_s);
}

// The tablet agenda's selection is its event, not its row: an event saved above it moves its row and
// the selection with it, and the selected event deleted hands the details on to the event now in
// the deleted row's place. In the composed application, beside the real event details.
TEST_F(CalendarScreen, TheTabletAgendaSelectionFollowsItsEventAcrossInsertsAndDeletes) {
    useLook({ui::UserInterfaceIdiom::Pad, false, false, QSizeF(1024, 768)});
    const auto review = store.addEvent(u"Review"_s, localTime(0, 11), localTime(0, 12));
    ASSERT_NO_FATAL_FAILURE(openComposedTablet(CalendarContextDay));
    tapTitleAndChoose(u"Agenda"_s);
    const auto& agenda = calendar->agendaViewController();
    const auto shown = [&] {
        const auto pane =
            std::dynamic_pointer_cast<EventDetailsViewController>(agenda->eventDetailsViewController());
        return pane && pane->calendarItem() ? pane->calendarItem()->subject() : QString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() == u"Review"_s; })) << shown().toStdString();
    EXPECT_EQ(agenda->selectedIndexPath(), (ui::IndexPath{0, 0}));
    // Saved above the selected event: its row moves down, and the selection stays on it.
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 10));
    ASSERT_TRUE(testsupport::waitUntil([&] { return agenda->tableView()->numberOfRowsInSection(0) == 2; }));
    EXPECT_EQ(agenda->selectedIndexPath(), (ui::IndexPath{0, 1}));
    EXPECT_EQ(shown(), u"Review"_s);
    // The selected event deleted: the event that takes its row's place (the last one) is shown.
    store.context->deleteObject(review);
    ASSERT_TRUE(store.context->save());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown() == u"Standup"_s; })) << shown().toStdString();
    EXPECT_EQ(agenda->selectedIndexPath(), (ui::IndexPath{0, 0}));
    saveScreenshot(u"calendar-agenda-tablet-selection-moved"_s);
}

} // namespace calendar_screen_test

namespace calendar_screen_test {

namespace {

fnd::Date firstOfMonth(int monthsFromNow) {
    fnd::Date first = *DateDovoAdditions::dateOnFirstDayOfMonthInLocalCalendar(fnd::Date::now());
    for (int i = 0; i < monthsFromNow; ++i)
        first = *DateDovoAdditions::dateOnFirstDayOfFollowingMonthInLocalCalendar(first);
    return first;
}

fnd::Date onDay(fnd::Date midnight, int hour, int minute = 0) {
    return midnight.addingTimeInterval(hour * 3600.0 + minute * 60.0);
}

class MonthScreen : public CalendarScreen {
protected:
    CalendarMonthViewController& month() {
        auto* controller = dynamic_cast<CalendarMonthViewController*>(calendar->monthViewController().get());
        EXPECT_TRUE(controller);
        return *controller;
    }
    CalendarMonthGridView& grid() { return *month().monthView()->gridView(); }
    CalendarMonthTileView* tile(fnd::Date date) { return grid().tileForDate(DovoDate::dateFromDate(date)); }
    // A quick vertical stroke over the grid's middle: up steps to the following month.
    void swipeGrid(bool up) {
        const QPointF middle = grid().convertPointToView(grid().bounds().center(), nullptr);
        const QPointF offset(0, up ? 90 : -90);
        uitest::Finger finger(*window, middle + offset);
        finger.moveTo(middle - offset, 4, 16);
    }
    void waitForTheSlide() {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !grid().isTransitioning(); }));
        window->layoutIfNeeded();
    }
    QStringList listSubjects() {
        QStringList out;
        for (const auto& item : month().listOfSelectedDayCalendarItems())
            out << item->subject();
        return out;
    }
};

} // namespace

TEST_F(MonthScreen, TapsSelectDaysSwipesStepMonthsAndTheSliderOpensTheList) {
    const fnd::Date first = firstOfMonth(0);
    const fnd::Date next = firstOfMonth(1);
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    store.addEvent(u"Kick-off"_s, onDay(first, 10), onDay(first, 11));
    store.addEvent(u"Next month's review"_s, onDay(next, 14), onDay(next, 15));
    open(CalendarContextMonth);
    EXPECT_EQ(month().monthViewStyle(), CalendarMonthViewStyleCompact);
    ASSERT_TRUE(tile(startOfDay(0)));
    EXPECT_TRUE(tile(startOfDay(0))->isToday());
    EXPECT_TRUE(tile(startOfDay(0))->isSelected());
    EXPECT_TRUE(tile(startOfDay(0))->isMarked());
    EXPECT_TRUE(tile(first)->isMarked());
    EXPECT_EQ(listSubjects(), QStringList{u"Standup"_s});

    // A real tap on the month's first day selects it and lists its event.
    uitest::tap(*tile(first));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == first; }));
    EXPECT_TRUE(tile(first)->isSelected());
    EXPECT_FALSE(tile(startOfDay(0))->isSelected());
    EXPECT_EQ(listSubjects(), QStringList{u"Kick-off"_s});
    // The list's row opens the details on the calendar's navigation stack.
    window->layoutIfNeeded();
    auto* table = month().eventListTableView();
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 0}));
    uitest::tap(*table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 2; }));
    EXPECT_EQ(details->shownSubject(), u"Kick-off"_s);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    // A swipe up: the following month from its first day, sliding in from below.
    swipeGrid(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == next; }));
    EXPECT_TRUE(grid().isTransitioning());
    ASSERT_NO_FATAL_FAILURE(waitForTheSlide());
    EXPECT_EQ(calendar->logic().baseDate(), next);
    ASSERT_TRUE(tile(next));
    EXPECT_TRUE(tile(next)->isMarked());
    EXPECT_TRUE(tile(next)->isSelected());
    EXPECT_EQ(listSubjects(), QStringList{u"Next month's review"_s});
    // A swipe down: back.
    swipeGrid(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == first; }));
    ASSERT_NO_FATAL_FAILURE(waitForTheSlide());
    EXPECT_EQ(calendar->logic().baseDate(), first);

    // A tap on a trailing day moves to its month; the grid slides and selects that day there.
    const auto& trailing = calendar->logic().daysInFirstWeekOfFollowingMonth();
    if (!trailing.empty()) {
        const fnd::Date day = *trailing.front().date();
        uitest::tap(*tile(day));
        ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == day; }));
        ASSERT_NO_FATAL_FAILURE(waitForTheSlide());
        EXPECT_EQ(calendar->logic().baseDate(), next);
        ASSERT_TRUE(grid().selectedDate());
        EXPECT_EQ(*grid().selectedDate(), DovoDate::dateFromDate(day));
        EXPECT_FALSE(grid().currentlySelectedTile()->belongsToAdjacentMonth());
        swipeGrid(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == first; }));
        ASSERT_NO_FATAL_FAILURE(waitForTheSlide());
    }

    // The handle: a tap on its grip (the part above the list's top) opens the list, leaving the
    // selected week under the header.
    CalendarMonthView& view = *month().monthView();
    const auto grip = [&] {
        window->layoutIfNeeded();
        ui::View& handle = *view.tableViewSlider();
        return handle.convertPointToView(QPointF(handle.bounds().center().x(), 10), nullptr);
    };
    ASSERT_EQ(uitest::widgetAt(*window, grip()), view.tableViewSlider());
    uitest::tapAt(*window, grip());
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.isSliderOpen(); }));
    window->layoutIfNeeded();
    const QRectF selected =
        grid().currentlySelectedTile()->convertRectToView(grid().currentlySelectedTile()->bounds(), &view);
    EXPECT_NEAR(selected.top(), view.weekDayLabelsView()->frame().bottom(), 0.5);
    EXPECT_NEAR(view.tableViewSlider()->frame().top(), selected.bottom(), 0.5);
    // Open in portrait, a swipe steps no month.
    swipeGrid(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->selectedDate(), first);
    saveScreenshot(u"calendar-month-phone-list-open"_s);
    // A quick downward drag of the handle closes the list.
    {
        const QPointF handle = grip();
        ASSERT_EQ(uitest::widgetAt(*window, handle), view.tableViewSlider());
        uitest::Finger finger(*window, handle);
        finger.moveTo(handle + QPointF(0, 60), 4, 16);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isSliderOpen(); }));

    // Today comes back to today's month and day.
    uitest::tap(*find(*window, u"TodayButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == startOfDay(0); }));
    ASSERT_NO_FATAL_FAILURE(waitForTheSlide());
    EXPECT_TRUE(tile(startOfDay(0))->isSelected());
}

TEST_F(MonthScreen, TurningThePhoneMovesTheListBesideTheGridAndKeepsTheTiles) {
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    open(CalendarContextMonth);
    ASSERT_TRUE(tile(startOfDay(0)));
    // Turned (the desktop window resized): compact landscape, the tiles made again with the month's
    // items, today selected.
    window->resize(667, 375);
    QCoreApplication::processEvents();
    window->layoutIfNeeded();
    EXPECT_EQ(month().monthViewStyle(), CalendarMonthViewStyleCompactLandscape);
    CalendarMonthView& view = *month().monthView();
    ASSERT_TRUE(tile(startOfDay(0)));
    EXPECT_TRUE(tile(startOfDay(0))->isMarked());
    EXPECT_TRUE(tile(startOfDay(0))->isSelected());
    EXPECT_TRUE(view.tableViewSlider()->isHidden());
    EXPECT_NEAR(view.eventListTableView()->frame().x(), view.bounds().width() / 2, 0.5);
    EXPECT_NEAR(grid().frame().width(), view.bounds().width() / 2, 0.5);
    EXPECT_EQ(listSubjects(), QStringList{u"Standup"_s});
    saveScreenshot(u"calendar-month-phone-turned-landscape"_s);
    // Back to portrait: the list below the grid again, with its handle.
    window->resize(375, 667);
    QCoreApplication::processEvents();
    window->layoutIfNeeded();
    EXPECT_EQ(month().monthViewStyle(), CalendarMonthViewStyleCompact);
    EXPECT_FALSE(view.tableViewSlider()->isHidden());
    EXPECT_GE(view.eventListTableView()->frame().y(), grid().frame().bottom());
    EXPECT_TRUE(tile(startOfDay(0))->isSelected());
}

TEST_F(MonthScreen, TheTabletShowsEntriesAndADayPopover) {
    useLook({ui::UserInterfaceIdiom::Pad, false, false});
    const fnd::Date first = firstOfMonth(0);
    const fnd::Date quiet = *DateDovoAdditions::dateByAddingDaysInLocalCalendar(first, 2);
    store.addEvent(u"Kick-off"_s, onDay(first, 10), onDay(first, 11));
    store.addEvent(u"Lunch"_s, onDay(first, 12), onDay(first, 13));
    open(CalendarContextMonth);
    EXPECT_EQ(month().monthViewStyle(), CalendarMonthViewStyleRegular);
    auto* pad = dynamic_cast<CalendarMonthTileViewiPad*>(tile(first));
    ASSERT_TRUE(pad);
    ASSERT_EQ(pad->eventEntries().size(), 2u);
    EXPECT_FALSE(pad->eventEntries()[0]->isHidden());
    EXPECT_EQ(pad->eventEntries()[0]->subjectLabel()->text(), u"Kick-off"_s);
    EXPECT_TRUE(month().monthView()->eventListTableView()->isHidden()) << "no list under the tablet's grid";

    // A day without events: selected, no popover.
    uitest::tap(*tile(quiet));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == quiet; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(month().eventsListPopoverNavigationController());
    // A day with events: the popover at the tile lists them; a row pushes the details inside it.
    uitest::tap(*tile(first));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return month().eventsListPopoverNavigationController() != nullptr; }));
    window->layoutIfNeeded();
    QCoreApplication::processEvents();
    EXPECT_EQ(listSubjects(), (QStringList{u"Kick-off"_s, u"Lunch"_s}));
    saveScreenshot(u"calendar-month-tablet-popover"_s);
    auto* popover = month().eventsListPopoverNavigationController();
    auto* table = month().eventListTableView();
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1}));
    uitest::tap(*table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return popover->viewControllers().size() == 2; }));
    EXPECT_EQ(month().eventDetailsViewController()->preferredContentSize(), QSizeF(320, 660));
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "pushed in the popover, not the calendar";
    calendar->dismissEventList();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !navigation->presentedViewController(); }));
    EXPECT_FALSE(month().eventsListPopoverNavigationController());
}

// The month's items are read as faults holding what the tiles and the day's list read (saved in
// another context, so the screen's context reads them itself): the tiles show them as whole items
// would, the selected day's items are read whole, and an item renamed and saved elsewhere shows
// its new name after the refresh.
TEST_F(MonthScreen, TheTilesShowTheHeldValuesAndTheSelectedDayIsReadWhole) {
    useLook({ui::UserInterfaceIdiom::Pad, false, false});
    const fnd::Date first = firstOfMonth(0);
    const fnd::Date third = *DateDovoAdditions::dateByAddingDaysInLocalCalendar(first, 2);
    const auto elsewhere = ManagedObjectContextUtils::createContext();
    const auto add = [&](const QString& subject, fnd::Date start, fnd::Date end, qint32 status) {
        auto item = CalendarItem::insertInManagedObjectContext(elsewhere);
        item->setItemId(u"elsewhere-"_s + subject);
        item->setUid(u"uid-"_s + subject);
        item->setSubject(subject);
        item->setLocation(u"Room "_s + subject);
        item->setStart(start);
        item->setEnd(end);
        item->setResponseType(1);
        item->setMeetingStatus(status);
        item->setExchangeAccount(
            std::static_pointer_cast<TKExchangeAccount>(elsewhere->objectWithID(store.account->objectID())));
        item->setFolder(
            std::static_pointer_cast<Folder>(elsewhere->objectWithID(store.calendar->objectID())));
    };
    add(u"Kick-off"_s, onDay(first, 10), onDay(first, 11), 0);
    add(u"Cancelled"_s, onDay(third, 9), onDay(third, 10), 5);
    add(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30), 0);
    add(u"Review"_s, localTime(0, 15), localTime(0, 16), 0);
    ASSERT_TRUE(elsewhere->save());
    open(CalendarContextMonth);
    const auto entries = [&](fnd::Date day) {
        QStringList out;
        if (auto* pad = dynamic_cast<CalendarMonthTileViewiPad*>(tile(day)))
            for (const auto& entry : pad->eventEntries())
                out << entry->subjectLabel()->text();
        return out;
    };
    EXPECT_EQ(entries(first).value(0), u"Kick-off"_s);
    EXPECT_TRUE(tile(third)->isMarked());
    ASSERT_FALSE(tile(third)->calendarItems().empty());
    EXPECT_TRUE(tile(third)->calendarItems().front()->meetingCancelled);
    EXPECT_EQ(tile(third)->calendarItems().front()->uid, u"uid-Cancelled"_s);
    EXPECT_EQ(listSubjects(), (QStringList{u"Standup"_s, u"Review"_s}));
    ASSERT_EQ(calendar->selectedDayCalendarItems().size(), 2u);
    for (const auto& item : calendar->selectedDayCalendarItems()) {
        EXPECT_FALSE(item->isFault());
        EXPECT_EQ(item->location(), u"Room "_s + item->subject());
    }
    int faults = 0;
    for (const auto& item : calendar->monthlyItems())
        faults += item->isFault() ? 1 : 0;
    EXPECT_GE(faults, 1) << "the days not selected are not read whole";

    // Renamed elsewhere: the refresh shows the new name.
    const auto kickOff = CalendarItem::findDisplayableCalendarItemsFromToDateAccountNativeCalendarAccounts(
        first, onDay(first, 23),
        std::static_pointer_cast<TKExchangeAccount>(elsewhere->objectWithID(store.account->objectID())),
        elsewhere, {});
    ASSERT_EQ(kickOff.size(), 1u);
    kickOff.front()->setSubject(u"Kick-off moved"_s);
    ASSERT_TRUE(elsewhere->save());
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(CalendarItem::kRefreshCalendarUINotification));
    ASSERT_TRUE(testsupport::waitUntil([&] { return entries(first).value(0) == u"Kick-off moved"_s; }))
        << entries(first).join(u", "_s).toStdString();
}

TEST_F(MonthScreen, Screenshots) {
    const fnd::Date first = firstOfMonth(0);
    store.addEvent(u"Design review"_s, localTime(0, 10), localTime(0, 12));
    store.addEvent(u"Holiday"_s, startOfDay(0), startOfDay(1), true);
    store.addEvent(u"Offsite"_s, onDay(first, 9),
                   onDay(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(first, 2), 17));
    struct Case {
        uitest::Look look;
        QString locale;
        QString name;
        bool busy = false;
        bool weekNumbers = true;
    };
    std::vector<Case> cases;
    for (const uitest::Look& look : uitest::kScreenLooks)
        cases.push_back({look, u"en_US"_s, look.name()});
    cases.push_back(
        {{ui::UserInterfaceIdiom::Phone, false, false, QSizeF(667, 375)}, u"en_US"_s, u"phone-landscape"_s});
    cases.push_back(
        {{ui::UserInterfaceIdiom::Pad, false, false, QSizeF(768, 1024)}, u"en_US"_s, u"tablet-portrait"_s});
    cases.push_back({{ui::UserInterfaceIdiom::Pad, true, false}, u"ar_EG"_s, u"tablet-rtl-arabic"_s});
    cases.push_back({uitest::kScreenLooks[2], u"ar_EG"_s, u"phone-rtl-arabic"_s});
    cases.push_back({uitest::kScreenLooks[1], u"en_US"_s, u"tablet-busy"_s, true});
    cases.push_back({uitest::kScreenLooks[0], u"de_DE"_s, u"phone-monday-no-week-numbers"_s, false, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        useLook(c.look);
        fnd::Locale::setCurrentForTesting(fnd::Locale(c.locale));
        // Arabic as the first language: Eastern Arabic digits in the badges and week numbers.
        const bool arabic = c.locale.startsWith(u"ar");
        if (arabic)
            qputenv("LANGUAGE", "ar");
        else
            qunsetenv("LANGUAGE");
        fnd::Locale::currentLocaleDidChange();
        Settings::setWeekNumberEnabled(c.weekNumbers);
        if (c.busy)
            for (int day = 0; day < 28; day += 3)
                for (int i = 0; i < 4 + day % 9; ++i)
                    store.addEvent(
                        u"Busy %1-%2"_s.arg(day).arg(i),
                        onDay(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(first, day), 8 + i),
                        onDay(*DateDovoAdditions::dateByAddingDaysInLocalCalendar(first, day), 9 + i));
        open(CalendarContextMonth);
        ASSERT_TRUE(tile(startOfDay(0)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return tile(startOfDay(0))->isMarked(); }));
        window->layoutIfNeeded();
        if (arabic)
            EXPECT_EQ(tile(first)->dateDayView()->dateDayLabel()->text(), u"\u0661"_s);
        if (c.look.rightToLeft) {
            // The first weekday at the right, its column's tiles there too.
            const auto& labels = month().monthView()->weekDayLabels();
            EXPECT_GT(labels[0]->frame().x(), labels[6]->frame().x());
            const auto& tiles = grid().frontMonthTilesCollectionView()->tiles();
            EXPECT_GT(tiles[0]->frame().x(), tiles[6]->frame().x());
        }
        if (month().monthView()->monthViewStyle() == CalendarMonthViewStyleCompact) {
            // The day list's date line shows whole under the handle: every point of it reaches the list.
            ui::TableView* list = month().eventListTableView();
            ui::View* dateLine = list->headerViewForSection(0);
            ASSERT_TRUE(dateLine);
            const QRectF line = dateLine->convertRectToView(dateLine->bounds(), nullptr);
            QStringList covered;
            for (double y = line.top() + 0.5; y < line.bottom(); y += 2)
                for (double x = line.left() + 0.5; x < line.right(); x += 4)
                    if (QWidget* hit = uitest::widgetAt(*window, QPointF(x, y));
                        hit && !list->isAncestorOf(hit))
                        covered << u"%1,%2 %3"_s.arg(x).arg(y).arg(
                            dynamic_cast<ui::View*>(hit)
                                ? dynamic_cast<ui::View*>(hit)->accessibilityIdentifier()
                                : hit->objectName());
            EXPECT_TRUE(covered.isEmpty()) << covered.mid(0, 5).join(u"; "_s).toStdString();
        }
        saveScreenshot(u"calendar-month-"_s + c.name);
        navigation.reset();
        calendar.reset();
        Settings::setLastSeenCalendarContext(u"Day"_s);
    }
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
    Settings::setWeekNumberEnabled(false);
}

namespace {

class WeekScreen : public CalendarScreen {
protected:
    WeekViewController& week() {
        auto* controller = dynamic_cast<WeekViewController*>(calendar->weekViewController().get());
        EXPECT_TRUE(controller);
        return *controller;
    }
    CalendarMultiDayViewController& days() { return *week().multiDayViewController(); }
    WeekCollectionViewController& strip() { return *days().collectionViewController(); }
    // Waits until the strip shows a page and its all-day height has reached the hour column.
    void waitForThePages() {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return !strip().visiblePages().empty();
        }));
        QThread::msleep(150); // the owner's deferred alignment (0.1 s) has to be due
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::processEvents();
            return days().allDayLabelViewHeight() == strip().currentAllDayViewHeight();
        }));
        window->layoutIfNeeded();
    }
    // The horizontal offset within the day it stands in (0 on a day boundary).
    double offsetIntoDay() {
        const double d = strip().widthOfDayColumnInCollectionView();
        const double r = std::fmod(strip().collectionView()->contentOffset().x(), d);
        return std::min(r, d - r);
    }
    // A drag of the strip by `days` day columns towards later days; slow and held still before the
    // release (no momentum), or a quick flick.
    void dragStrip(double days, bool flick) {
        ui::CollectionView& view = *strip().collectionView();
        const QPointF middle = view.convertPointToView(view.bounds().center(), nullptr);
        const QPointF by(days * strip().widthOfDayColumnInCollectionView(), 0);
        uitest::Finger finger(*window, middle + by / 2);
        if (flick) {
            finger.moveTo(middle - by / 2, 3, 8);
            return;
        }
        finger.moveTo(middle - by / 2, 16, 16);
        finger.hold(200);
    }
    void waitUntilSettledOn(fnd::Date day) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == day; }))
            << "selected " << calendar->selectedDate().timeIntervalSince1970();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !strip().collectionView()->isDecelerating() && offsetIntoDay() < 1; }));
        window->layoutIfNeeded();
    }
    // The hour column (and with it the days) scrolled so that 9:00 is at the top.
    void hoursScrollViewToNine() {
        days().hoursScrollView()->setContentOffset(QPointF(0, 9 * 60 * days().heightRepresentingAMinute()));
        QCoreApplication::processEvents();
        window->layoutIfNeeded();
    }
    CalendarDayTileView* weekTile(const QString& subject) {
        for (WeekCollectionViewCellContentView* page : strip().visiblePages())
            for (const auto& grid : page->nonAllDayEventsGridViews())
                for (const auto& tile : grid->presentedTiles())
                    if (tile->calendarItem()->subject() == subject)
                        return tile.get();
        return nullptr;
    }
};

} // namespace

TEST_F(WeekScreen, PagesSettleOnDayBoundariesAndTheHourColumnScrollsWithTheDays) {
    store.addEvent(u"Standup"_s, localTime(0, 9), localTime(0, 9, 30));
    store.addEvent(u"Planning"_s, localTime(2, 13), localTime(2, 14, 30));
    store.addEvent(u"Conference"_s, startOfDay(1), startOfDay(4), true);
    store.addEvent(u"Far away"_s, localTime(30, 10), localTime(30, 11));
    open(CalendarContextWeek);
    ASSERT_NO_FATAL_FAILURE(waitForThePages());
    EXPECT_FALSE(week().view()->isHidden());
    // The phone: four days a page from the selected day, today first.
    EXPECT_EQ(strip().numberOfWeekDays(), 4u);
    WeekCollectionViewCellContentView* first = strip().visiblePages().front();
    EXPECT_EQ(first->firstDateOfCell(), startOfDay(0));
    EXPECT_EQ(first->currentlyPresentedDates().size(), 4u);
    EXPECT_TRUE(strip().currentCollectionContainsToday());
    EXPECT_FALSE(days().currentTimeLabel()->isHidden());
    ASSERT_TRUE(weekTile(u"Standup"_s));
    ASSERT_TRUE(weekTile(u"Planning"_s));
    EXPECT_FALSE(weekTile(u"Far away"_s));
    // The all-day conference spans three columns from the second day; the row is one event high.
    ASSERT_EQ(first->allDayTiles().size(), 1u);
    EXPECT_NEAR(first->allDayTiles()[0]->frame().x(), first->widthForEachDayView(), 1);
    EXPECT_NEAR(first->allDayTiles()[0]->frame().width(), 3 * first->widthForEachDayView(), 1);
    EXPECT_DOUBLE_EQ(days().allDayLabelViewHeight(),
                     WeekCollectionViewCellContentView::singleAllDayEventHeight());
    EXPECT_FALSE(days().allDayLabelView()->isHidden());
    // The week number of the selected day.
    if (Settings::weekNumberEnabled())
        EXPECT_FALSE(days().weekNumberLabel()->text().isEmpty());

    // A drag by a day and a third, released still: one day further, the leftmost day selected.
    dragStrip(4.0 / 3, false);
    ASSERT_NO_FATAL_FAILURE(waitUntilSettledOn(startOfDay(1)));
    EXPECT_EQ(strip().firstVisibleDateOfCollection(), startOfDay(1));
    // By a day and two thirds: two days further.
    dragStrip(5.0 / 3, false);
    ASSERT_NO_FATAL_FAILURE(waitUntilSettledOn(startOfDay(3)));
    // Back by a day and two thirds, towards earlier days: the page to the left takes its dates from
    // its neighbour.
    dragStrip(-5.0 / 3, false);
    ASSERT_NO_FATAL_FAILURE(waitUntilSettledOn(startOfDay(1)));
    EXPECT_TRUE(weekTile(u"Planning"_s));

    // A quick flick glides on, then settles on a day boundary whose leftmost day is selected.
    const fnd::Date before = calendar->selectedDate();
    dragStrip(1.5, true);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return calendar->selectedDate() > before && !strip().collectionView()->isDecelerating() &&
               offsetIntoDay() < 1;
    }));
    EXPECT_EQ(strip().firstVisibleDateOfCollection(), calendar->selectedDate());
    // Dragged back before today: today is in no visible page, the bubble hides.
    for (int i = 0; i < 16 && calendar->selectedDate() >= startOfDay(-13); ++i) {
        const fnd::Date from = calendar->selectedDate();
        dragStrip(-3.4, false);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return calendar->selectedDate() < from && !strip().collectionView()->isDecelerating() &&
                   offsetIntoDay() < 1;
        }));
    }
    EXPECT_LT(calendar->selectedDate(), startOfDay(-13));
    EXPECT_FALSE(strip().currentCollectionContainsToday());
    ASSERT_TRUE(testsupport::waitUntil([&] { return days().currentTimeLabel()->isHidden(); }));

    // "Today" comes back to today's page.
    uitest::tap(*find(*window, u"TodayButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == startOfDay(0); }));
    ASSERT_NO_FATAL_FAILURE(waitForThePages());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return strip().visiblePages().front()->firstDateOfCell() == startOfDay(0);
    }));

    // The hour column dragged up: every visible page's timed area follows, and back.
    ui::ScrollView& hours = *days().hoursScrollView();
    // From 09:00: "Today" shows the current hour, which late in the day is already near the end of
    // the column, where a drag up has no room.
    hours.setContentOffset(QPointF(0, 9 * 60 * days().heightRepresentingAMinute()));
    window->layoutIfNeeded();
    const double startY = hours.contentOffset().y();
    {
        const QPointF middle = hours.convertPointToView(hours.bounds().center(), nullptr);
        uitest::Finger finger(*window, middle);
        finger.moveTo(middle - QPointF(0, 150), 10, 16);
        finger.hold(150);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hours.isDecelerating(); }));
    EXPECT_GT(hours.contentOffset().y(), startY + 50);
    for (WeekCollectionViewCellContentView* page : strip().visiblePages())
        EXPECT_DOUBLE_EQ(page->nonAllDayEventsScrollView()->contentOffset().y(), hours.contentOffset().y());
    // A page's timed area dragged down moves the hour column with it.
    ui::ScrollView& timed = *strip().visiblePages().front()->nonAllDayEventsScrollView();
    {
        const QPointF middle = timed.convertPointToView(timed.bounds().center(), nullptr);
        uitest::Finger finger(*window, middle);
        finger.moveTo(middle + QPointF(0, 100), 10, 16);
        finger.hold(150);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !timed.isDecelerating(); }));
    EXPECT_DOUBLE_EQ(hours.contentOffset().y(), timed.contentOffset().y());
    EXPECT_DOUBLE_EQ(strip().currentContentOffsetForCellContentNonAllDayScrollView().y(),
                     timed.contentOffset().y());

    // A tapped event opens its details, pushed on the calendar's stack; a tap on a day title in the
    // week context selects nothing.
    window->layoutIfNeeded();
    CalendarDayTileView* standup = weekTile(u"Standup"_s);
    ASSERT_TRUE(standup);
    hours.setContentOffset(QPointF(0, 8 * 60 * days().heightRepresentingAMinute()));
    QCoreApplication::processEvents();
    window->layoutIfNeeded();
    uitest::tap(*standup);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 2; }));
    EXPECT_EQ(details->shownSubject(), u"Standup"_s);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();
    uitest::tap(*strip().visiblePages().front()->weekDayTitleViews()[2]);
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->selectedDate(), startOfDay(0));
}

// Opened in the month, the screen makes no week pages; a day tapped in the month, then the week
// chosen in the view switcher: the week is made then and shows the chosen day's page with its event.
TEST_F(WeekScreen, TheWeekIsMadeWhenFirstShownAtTheDayChosenInTheMonth) {
    const QDate today = QDate::currentDate();
    const int days = today.day() > 14 ? -9 : 9; // a day of another week of this month
    const fnd::Date chosen = startOfDay(days);
    store.addEvent(u"Chosen day's review"_s, localTime(days, 10), localTime(days, 11));
    // The week pages in the window's tree (its classes are no Qt classes of their own).
    const auto weekPages = [&] {
        int pages = 0;
        for (QWidget* widget : window->findChildren<QWidget*>())
            pages += dynamic_cast<WeekCollectionViewCellContentView*>(widget) != nullptr;
        return pages;
    };
    open(CalendarContextMonth);
    auto* month = dynamic_cast<CalendarMonthViewController*>(calendar->monthViewController().get());
    ASSERT_TRUE(month);
    EXPECT_EQ(weekPages(), 0) << "no week pages behind the month";
    CalendarMonthTileView* tile = month->monthView()->gridView()->tileForDate(DovoDate::dateFromDate(chosen));
    ASSERT_TRUE(tile);
    uitest::tap(*tile);
    ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == chosen; }));
    EXPECT_EQ(weekPages(), 0);

    tapTitleAndChoose(u"Week"_s);
    EXPECT_EQ(calendar->currentCalendarContext(), CalendarContextWeek);
    ASSERT_NO_FATAL_FAILURE(waitForThePages());
    EXPECT_FALSE(week().view()->isHidden());
    EXPECT_TRUE(month->view()->isHidden());
    EXPECT_GT(weekPages(), 0);
    EXPECT_EQ(strip().visiblePages().front()->firstDateOfCell(), chosen);
    EXPECT_TRUE(weekTile(u"Chosen day's review"_s));
    EXPECT_EQ(calendar->selectedDate(), chosen);
}

TEST_F(WeekScreen, TheTabletShowsFiveWorkDaysBesideTheMonthAndTheMonthMovesTheDays) {
    useLook(uitest::kScreenLooks[1]);
    store.addEvent(u"Review"_s, localTime(0, 10), localTime(0, 11));
    open(CalendarContextWeek);
    ASSERT_NO_FATAL_FAILURE(waitForThePages());
    // Landscape: five days from the work week's start, two thirds of the width; the month beside.
    EXPECT_EQ(strip().numberOfWeekDays(), 5u);
    ASSERT_TRUE(week().monthViewNavigationControllerIPad());
    EXPECT_NEAR(days().view()->frame().width(), std::round(1024 * 0.66), 1);
    EXPECT_FALSE(week().monthViewNavigationControllerIPad()->view()->isHidden());
    const fnd::Date firstShown = *strip().visiblePages().front()->firstDateOfCell();
    EXPECT_LE(firstShown, startOfDay(0));
    EXPECT_GT(firstShown, startOfDay(-7));
    // A tapped event shows over the month pane.
    hoursScrollViewToNine();
    ASSERT_TRUE(weekTile(u"Review"_s));
    uitest::tap(*weekTile(u"Review"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return week().monthViewNavigationControllerIPad()->viewControllers().size() == 2; }));
    EXPECT_EQ(details->shownSubject(), u"Review"_s);
    week().monthViewNavigationControllerIPad()->popToRootViewControllerAnimated(false);
    days().closeEventDetails();
    window->layoutIfNeeded();
    // A day tapped in the month pane moves the days there.
    CalendarMonthViewController& month = *week().monthViewController();
    const fnd::Date target = *DateDovoAdditions::dateByAddingDaysInLocalCalendar(firstShown, 7);
    CalendarMonthTileView* monthTile =
        month.monthView()->gridView()->tileForDate(DovoDate::dateFromDate(target));
    if (monthTile) {
        uitest::tap(*monthTile);
        ASSERT_TRUE(testsupport::waitUntil([&] { return calendar->selectedDate() == target; }));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            // The page of the work week holding the day.
            return strip().collectionViewCellContentContainingDate(target) ==
                   (strip().visiblePages().empty() ? nullptr : strip().visiblePages().front());
        }));
    }
    // In the day context the week view stays under the day view, without its month pane.
    tapTitleAndChoose(u"Day"_s);
    EXPECT_FALSE(week().view()->isHidden());
    EXPECT_TRUE(week().monthViewNavigationControllerIPad()->view()->isHidden());
    tapTitleAndChoose(u"Month"_s);
    EXPECT_TRUE(week().view()->isHidden());
}

// The work week's first day changed in the settings while the week is open, then the tablet turned
// (the window resized) to portrait and back: the pages are made again each time at the selected day.
TEST_F(WeekScreen, AnotherWorkWeekStartAndATurnOfTheTabletRemakeThePagesAtTheSelectedDay) {
    // A work week may start on Sunday, Monday or Saturday (1 Sunday ... 7 Saturday): the new start is
    // one whose five days hold today, and the week opens with another start, so the change shows.
    const fnd::Date today = startOfDay(0);
    const int weekday = today.toQDateTime().toLocalTime().date().dayOfWeek() % 7 + 1;
    int newStart = 0;
    for (const int start : {1, 7, 2}) {
        if ((weekday - start + 7) % 7 <= 4) {
            newStart = start;
            break;
        }
    }
    ASSERT_NE(newStart, 0);
    const fnd::Date workWeekStart = startOfDay(-((weekday - newStart + 7) % 7));
    store.account->setCalendarWorkWeekStartsOnDayValue(newStart == 2 ? 1 : 2);
    ASSERT_TRUE(store.context->save());

    useLook(uitest::kScreenLooks[1]);
    open(CalendarContextWeek);
    ASSERT_NO_FATAL_FAILURE(waitForThePages());
    ASSERT_EQ(strip().numberOfWeekDays(), 5u);
    auto firstShown = [&] {
        window->layoutIfNeeded();
        const auto pages = strip().visiblePages();
        return pages.empty() ? std::optional<fnd::Date>() : pages.front()->firstDateOfCell();
    };
    store.account->setCalendarWorkWeekStartsOnDayValue(newStart);
    ASSERT_TRUE(store.context->save());
    fnd::NotificationCenter::defaultCenter().post(u"CalendarWorkWeekStartsOnSettingChanged"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstShown() == workWeekStart; }))
        << "first day shown: " << firstShown().value_or(fnd::Date()).toQDateTime().toString().toStdString();
    EXPECT_EQ(strip().numberOfWeekDays(), 5u);

    // Portrait (the screen turns, the window with it): three days from the selected day.
    ui::Screen::mainScreen().setBounds(QSizeF(768, 1024));
    window->resize(768, 1024);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstShown() && strip().numberOfWeekDays() == 3u; }));
    EXPECT_EQ(firstShown(), today);
    EXPECT_EQ(calendar->selectedDate(), today);
    saveScreenshot(u"calendar-week-tablet-turned-portrait"_s);

    // Back to landscape: five days from the work week's first day again.
    ui::Screen::mainScreen().setBounds(QSizeF(1024, 768));
    window->resize(1024, 768);
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return firstShown() && strip().numberOfWeekDays() == 5u; }));
    EXPECT_EQ(firstShown(), workWeekStart);
}

TEST_F(WeekScreen, Screenshots) {
    store.addEvent(u"Design review"_s, localTime(0, 10), localTime(0, 12));
    store.addEvent(u"Lunch"_s, localTime(1, 12), localTime(1, 13));
    store.addEvent(u"One-to-one"_s, localTime(1, 12, 30), localTime(1, 13, 30));
    store.addEvent(u"Holiday"_s, startOfDay(0), startOfDay(1), true);
    store.addEvent(u"Offsite"_s, startOfDay(1), startOfDay(3), true);
    struct Case {
        uitest::Look look;
        QString locale;
        QString name;
    };
    std::vector<Case> cases;
    for (const uitest::Look& look : uitest::kScreenLooks)
        cases.push_back({look, u"en_US"_s, look.name()});
    cases.push_back(
        {{ui::UserInterfaceIdiom::Phone, false, false, QSizeF(667, 375)}, u"en_US"_s, u"phone-landscape"_s});
    cases.push_back(
        {{ui::UserInterfaceIdiom::Pad, false, false, QSizeF(768, 1024)}, u"en_US"_s, u"tablet-portrait"_s});
    cases.push_back({{ui::UserInterfaceIdiom::Pad, true, false}, u"ar_EG"_s, u"tablet-rtl-arabic"_s});
    cases.push_back({uitest::kScreenLooks[2], u"ar_EG"_s, u"phone-rtl-arabic"_s});
    cases.push_back({{ui::UserInterfaceIdiom::Phone, true, false, QSizeF(667, 375)},
                     u"en_US"_s,
                     u"phone-landscape-rtl"_s});
    cases.push_back({{ui::UserInterfaceIdiom::Pad, true, false, QSizeF(768, 1024)},
                     u"ar_EG"_s,
                     u"tablet-portrait-rtl-arabic"_s});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        useLook(c.look);
        fnd::Locale::setCurrentForTesting(fnd::Locale(c.locale));
        const bool arabic = c.locale.startsWith(u"ar");
        if (arabic)
            qputenv("LANGUAGE", "ar");
        else
            qunsetenv("LANGUAGE");
        fnd::Locale::currentLocaleDidChange();
        Settings::setWeekNumberEnabled(true);
        open(CalendarContextWeek);
        ASSERT_NO_FATAL_FAILURE(waitForThePages());
        hoursScrollViewToNine();
        EXPECT_TRUE(weekTile(u"Design review"_s) || c.look.idiom == ui::UserInterfaceIdiom::Pad);
        if (c.look.rightToLeft) {
            // The first day at the right, the hour column beyond it.
            const auto& titles = strip().visiblePages().front()->weekDayTitleViews();
            EXPECT_GT(titles.front()->superview()->frame().x(), titles.back()->superview()->frame().x());
            EXPECT_GT(days().hoursScrollView()->frame().x(), strip().view()->frame().x());
        }
        saveScreenshot(u"calendar-week-"_s + c.name);
        navigation.reset();
        calendar.reset();
        Settings::setLastSeenCalendarContext(u"Day"_s);
    }
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
    Settings::setWeekNumberEnabled(false);
}

} // namespace calendar_screen_test

namespace calendar_overlay_save_test {

using namespace calendar_ui_test_support;

// The overlay's settings over a store whose saves give up after half a second under another
// process's write lock.
class OverlaySettingsSave : public uitest::ScreenFixture {
protected:
    // The titles of the device calendars the store holds as shown.
    static QStringList storedEnabledCalendars() {
        QStringList titles;
        for (const auto& calendar :
             NativeCalendarAccount::findAllEnabledNativeCalendarAccountsInManagedObjectContext(
                 ManagedObjectContextUtils::createContext()))
            titles << calendar->title();
        titles.sort();
        return titles;
    }

    CalendarStore store{500};
};

// A device calendar's row tapped while the store is locked: nothing is saved, the row shows what
// the store holds and an alert says so; once unlocked the same tap is saved.
TEST_F(OverlaySettingsSave, AFailedSaveKeepsTheStoredChoiceAndSaysSo) {
    DeviceCalendars devices;
    devices.addCalendar(u"home"_s, u"Home"_s, u"family"_s, u"Family"_s);
    devices.addCalendar(u"home"_s, u"Home"_s, u"work"_s, u"Work"_s);
    DeviceCalendars::setAccess(u"authorized"_s);
    UserDefaultsTKUtils::setPersonalCalendarOverlayEnabled(true);
    auto settings = std::make_shared<PersonalCalendarOverlaySettingsViewController>(
        false, PersonalCalendarOverlaySettingsViewController::CalendarScreen{},
        calendar_test_services::calendarServices());
    auto navigation = std::make_shared<AppNavigationController>(settings);
    show(navigation);
    window->layoutIfNeeded();
    const auto row = [&] { return find<ui::TableViewCell>(*window, u"NativeCalendar-Family"_s); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return row() != nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return storedEnabledCalendars() == (QStringList{u"Family"_s, u"Work"_s});
    }));
    EXPECT_EQ(row()->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
    {
        testsupport::StoreWriteLock lock(StoreStack::sharedInstance()->storePath());
        uitest::tap(*row());
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
    auto* alert = dynamic_cast<ui::AlertController*>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Cannot Save Changes"_s);
    window->layoutIfNeeded();
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->accessoryType(), ui::TableViewCellAccessoryType::Checkmark) << "what the store holds";
    EXPECT_EQ(storedEnabledCalendars(), (QStringList{u"Family"_s, u"Work"_s}));
    saveScreenshot(u"calendar-overlay-save-failed-phone"_s);
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Close"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    window->layoutIfNeeded();
    uitest::tap(*row());
    window->layoutIfNeeded();
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->accessoryType(), ui::TableViewCellAccessoryType::None);
    EXPECT_EQ(storedEnabledCalendars(), QStringList{u"Work"_s});
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
}

} // namespace calendar_overlay_save_test
