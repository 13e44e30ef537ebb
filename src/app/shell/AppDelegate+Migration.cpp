// The delegate's side of the store migration: a progress screen while it runs, then the start-up
// chain. While it runs, the delegate's entry points do nothing.
#include "app/migration/MigrationManager.h"
#include "app/shell/AppDelegate.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"

using namespace Qt::StringLiterals;

void AppDelegate::performDatabaseMigrationWithLaunchOptions(const QVariantMap& launchOptions) {
    showMigratingProgressIndicator();
    databaseUpgradeInProgress_ = true;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    MigrationManager::asyncMigrateDatabaseSchemaToCurrentVersionWithCompletionBlock(
        [weak, launchOptions] {
            auto self = weak.lock();
            if (!self)
                return;
            self->databaseUpgradeRequired_ = false;
            self->databaseUpgradeInProgress_ = false;
            StoreStack::sharedInstance()->setDatabaseUpgradeRequired(false);
            self->dismissMigratingProgressIndicator();
            self->performApplicationInitializationWithOptions(launchOptions);
        },
        // The store made anew has none of the old one's items: their notifications go.
        [shell = shell_] {
            if (shell->cancelAllLocalNotifications)
                shell->cancelAllLocalNotifications();
        });
}

void AppDelegate::showMigratingProgressIndicator() {
    auto window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window->setBackgroundColor(Qt::white);
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    setWindow(window);
    migrationWindow_ = window;

    const QRectF bounds = window->bounds();
    auto overlay = std::make_shared<ui::View>(bounds);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    spinner->setFrame(QRectF(bounds.center() - QPointF(20, 40), QSizeF(40, 40)));
    spinner->startAnimating();
    overlay->addSubview(spinner);
    auto label = std::make_shared<ui::Label>(QRectF(16, bounds.center().y() + 10, bounds.width() - 32, 44));
    const QString text = u"Updating your mail. This may take a few minutes..."_s;
    label->setText(fnd::Bundle::mainBundle().localizedString(text, text));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    overlay->addSubview(label);
    window->addSubview(overlay);
    progressHud_ = overlay;
}

void AppDelegate::dismissMigratingProgressIndicator() {
    if (progressHud_)
        progressHud_->removeFromSuperview();
    progressHud_.reset();
}
