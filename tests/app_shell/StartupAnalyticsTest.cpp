// The feature-flag user of an unmanaged installation, the mobile keys as settings, and the
// once-per-upgrade account-details analytics.
#include "ShellFixture.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace startup_analytics_test {

using namespace Qt::StringLiterals;

TEST(StartupFlags, UnmanagedUserAndMobileKeys) {
    QString userKey;
    const QVariantMap attributes = AppDelegate::featureFlagUserAttributes(&userKey);
    EXPECT_EQ(userKey, u"UserKeys"_s);
    EXPECT_EQ(attributes.value(u"CustomerId"_s).toString(), u"Tovrin"_s);
    EXPECT_EQ(attributes.value(u"DeploymentType"_s).toString(), u"Enterprise"_s);
    EXPECT_FALSE(attributes.value(u"AppVersion"_s).toString().isEmpty());

    const QString development = AppDelegate::launchDarklyMobileKeyForBuildEnvironmentType(
        QString::fromUtf16(AppDelegate::kBuildEnvironment));
    EXPECT_EQ(development, AppDelegate::launchDarklyMobileKeyForBuildEnvironmentType(std::nullopt));
    EXPECT_TRUE(development.endsWith(u"2b8e6a1d-7c3f-4e9a-b5d2-8f4a0c6e1b97"_s));
    EXPECT_TRUE(AppDelegate::launchDarklyMobileKeyForBuildEnvironmentType(u"PRODUCTION"_s)
                    .endsWith(u"9e1f7b3a-2d8c-4a6f-8c1e-5b7d3f9a2e40"_s));
    // A deployment's own key replaces the built-in one.
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        u"mob-own"_s, QString::fromUtf16(AppDelegate::kFeatureFlagProductionMobileKeyKey));
    EXPECT_EQ(AppDelegate::launchDarklyMobileKeyForBuildEnvironmentType(u"PRODUCTION"_s), u"mob-own"_s);
}

using StartupAnalytics = shell_fixture::ShellFixture;

// A fresh install with no account marks the upgrade analytics done; an account made later is never
// reported by this path.
TEST_F(StartupAnalytics, AccountDetailsOncePerUpgrade) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const QString key = QString::fromUtf16(AppDelegate::kHasSentAnalyticsEventsOnUpgradeKey);
    const auto context = stack_->managedObjectContext();
    EXPECT_FALSE(AppDelegate::sendEASAnalyticsEventsForAllAccountsInContext(context));
    EXPECT_TRUE(defaults.boolForKey(key));
    makeAccount();
    EXPECT_FALSE(AppDelegate::sendEASAnalyticsEventsForAllAccountsInContext(context));
}

} // namespace startup_analytics_test

namespace startup_analytics_test {

using namespace Qt::StringLiterals;

// The start-up failure screen: the alert offers Retry and Close; Retry with a store attached runs
// the initialisation again (here to the sign-on path of a device without accounts), and the
// observers registered by a repeated run stay one of each.
TEST_F(StartupAnalytics, RetryOfTheStartUpFailureRunsTheChainAgain) {
    auto delegate = std::make_shared<AppDelegate>(shell_);
    delegate->showUnableToStartFatalError();
    ASSERT_TRUE(delegate->fatalErrorViewController());
    auto* presented = delegate->fatalErrorViewController()->presentedViewController();
    auto* alert = dynamic_cast<ui::AlertController*>(presented);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Can't Open Teku Mail"_s);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), u"Retry"_s);
    EXPECT_EQ(alert->actions()[1]->style(), ui::AlertActionStyle::Destructive);

    ASSERT_TRUE(stack_->persistentStoreCoordinator());
    const auto retry = alert->actions()[0];
    retry->handler()(*retry);
    ASSERT_TRUE(delegate->window());
    EXPECT_NE(delegate->window()->rootViewController(), delegate->fatalErrorViewController());
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults().boolForKey(
        QString::fromUtf16(AppDelegate::kHasRescheduledNotificationsKey)));

    // The time-zone observer is registered once however often the chain runs.
    delegate->performCoreAppInitializationWithOptions({});
    int changes = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(AppDelegate::kApplicationTimeZoneChangedNotification), nullptr, nullptr,
        [&](const fnd::Notification&) { ++changes; });
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kSystemTimeZoneDidChangeNotification));
    EXPECT_EQ(changes, 1);
    delegate->removeObservers();
}

} // namespace startup_analytics_test
