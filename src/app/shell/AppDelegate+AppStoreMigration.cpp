// The guide that moves users of this build to the store build: shown in its own window above the
// application's windows, refreshed rather than shown twice, and held back for two minutes after the
// user closed it.
#include "app/shell/AppDelegate.h"
#include "calendar/CalendarUtils.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSurface.h"
#include "util/UserDefaultsTKUtils.h"

MigrationToAppStoreGuideVC::MigrationStatus AppDelegate::appStoreMigrationStatus(fnd::Date now) {
    const fnd::Date enabled = UserDefaultsTKUtils::migrateToAppStoreGuideEnabledDate().value_or(now);
    // Whole seconds: the stored date keeps none of its milliseconds.
    const auto elapsed = static_cast<qint64>(now.timeIntervalSinceDate(enabled));
    const double left = ZulManager::migrateToAppStoreGracePeriod() - static_cast<double>(elapsed);
    MigrationToAppStoreGuideVC::MigrationStatus status;
    status.gracePeriodOver = left <= 0;
    if (!status.gracePeriodOver)
        status.timeLeft = CalendarStrings::timeIntervalToStringWithInterval(left);
    return status;
}

void AppDelegate::showMigrateToAppStoreGuide() {
    if (!UserDefaultsTKUtils::migrateToAppStoreGuideEnabledDate()) {
        TVN_LOG(
            TVNLOG_INFO, u"Enabling AppStore migration guide. Grace period available is %@",
            CalendarStrings::timeIntervalToStringWithInterval(ZulManager::migrateToAppStoreGracePeriod()));
        UserDefaultsTKUtils::setMigrateToAppStoreGuideEnabledDate(fnd::Date::now());
    }
    if (migrationGuideWindow_) {
        TVN_LOG(TVNLOG_INFO, u"AppStore migration guide is already present to user, refreshing it.");
        if (auto guide = std::dynamic_pointer_cast<MigrationToAppStoreGuideVC>(
                migrationGuideWindow_->rootViewController()))
            guide->detectMigrationStatusAndUpdateView();
        return;
    }
    if (const auto last = UserDefaultsTKUtils::lastMigrationGuideShownDate();
        last && fnd::Date::now().timeIntervalSinceDate(*last) <= kMigrationGuideMinimumInterval)
        return;

    QRectF frame = ui::Screen::mainScreen().bounds();
    if (window_) {
        window_->endEditing(true);
        if (const auto root = window_->rootViewController())
            frame = root->view()->bounds();
    }
    switchLock_->setLocked(true);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto guide = std::make_shared<MigrationToAppStoreGuideVC>(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UserDefaultsTKUtils::setLastMigrationGuideShownDate(fnd::Date::now());
            self->switchLock_->setLocked(false);
            // The Close button's press is still being handled inside the guide's window: hide it now,
            // let it go on the next turn of the main loop.
            auto closed = std::move(self->migrationGuideWindow_);
            if (closed) {
                closed->hide();
                fnd::DispatchQueue::main()->async([closed]() mutable {
                    ui::WindowSurface::mainSurface().removeWindow(closed.get());
                    closed.reset();
                });
            }
            if (self->window_)
                self->window_->makeKeyAndVisible();
        },
        [] { return appStoreMigrationStatus(fnd::Date::now()); });
    migrationGuideWindow_ = std::make_shared<ui::Window>(frame);
    migrationGuideWindow_->setBackgroundColor(Qt::white);
    migrationGuideWindow_->setRootViewController(guide);
    ui::WindowSurface::mainSurface().addWindow(migrationGuideWindow_, ui::kWindowLevelAlert - 1);
    migrationGuideWindow_->makeKeyAndVisible();
}
