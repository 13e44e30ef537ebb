// Start-up analytics and the feature-flag client of the current user, with the clean-up and notice
// when the service turns features off that were on.
#include "app/shell/AppDelegate.h"
#include "calendar/NativeCalendarManager.h"
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/ApplicationAppId.h"
#include "management/features/FeatureManager.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "util/DeviceHardware.h"

using namespace Qt::StringLiterals;

namespace {

// The feature-flag service's mobile keys as delivered (the vendor's prefix, a hyphen, a UUID);
// a deployment sets its own under the user defaults named in AppDelegate.h.
constexpr auto kBuiltInProductionMobileKey = u"mob-9e1f7b3a-2d8c-4a6f-8c1e-5b7d3f9a2e40";
constexpr auto kBuiltInDevelopmentMobileKey = u"mob-2b8e6a1d-7c3f-4e9a-b5d2-8f4a0c6e1b97";
constexpr double kFeatureFlagConnectionTimeout = 30;
constexpr double kFeatureFlagRefreshInterval = 7200;

// The static is made on first use, so installing a factory does not depend on the order in which
// global objects are set up. It stays empty until a factory is set, and both the setter and the
// readers go through this reference.
AppDelegate::FeatureFlagClientFactory& featureFlagClientFactory() {
    static AppDelegate::FeatureFlagClientFactory factory;
    return factory;
}

// A stored empty string counts as not set: no value and "" both give the fallback, while any other
// text is used as it stands.
QString configuredKey(const char16_t* key, const char16_t* fallback) {
    const auto value = fnd::UserDefaults::standardUserDefaults().stringForKey(QString::fromUtf16(key));
    return value && !value->isEmpty() ? *value : QString::fromUtf16(fallback);
}

} // namespace

// ---- Start-up analytics ----

void AppDelegate::performAnalyticsOnAppInitializationWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    analytics->sendTekuMailSettingsCustomDimensions();
    // Without a context only the events that need accounts are left out; the settings events below
    // are still sent.
    if (context) {
        sendEASAnalyticsEventsForAllAccountsInContext(context);
        sendAnalyticsEventsForCurrentUserWithManagedObjectContext(context);
    }
    analytics->sendOmbrelSettingsRelatedEvents();
    analytics->sendContactsSortOrder(Settings::isContactsSortOrderFirstLast());
    analytics->sendContactsDisplayOrder(Settings::isContactsDisplayOrderFirstLast());
    analytics->sendActiveInputModes(fnd::Locale::preferredLanguages());
}

// Runs its work once and then remembers that in the user defaults. The result is true only when
// this call sent the events; false covers an earlier run, no accounts and no analytics instance.
bool AppDelegate::sendEASAnalyticsEventsForAllAccountsInContext(
    const store::ManagedObjectContextPtr& context) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QString::fromUtf16(kHasSentAnalyticsEventsOnUpgradeKey)))
        return false;
    bool sent = false;
    const auto accounts = TKExchangeAccount::allAccountsInManagedObjectContext(context);
    if (accounts && !accounts->empty()) {
        if (auto analytics = AnalyticsManager::globalInstance()) {
            analytics->sendAnalyticsEventsIndicatingEASDetails(
                TKExchangeAccount::analyticsEASDetailsForAccounts(*accounts));
            sent = true;
        }
    }
    // Set whatever the outcome above, so the step is tried once and not until it succeeds.
    defaults.setBoolForKey(true, QString::fromUtf16(kHasSentAnalyticsEventsOnUpgradeKey));
    return sent;
}

void AppDelegate::sendAnalyticsEventsForCurrentUserWithManagedObjectContext(
    const store::ManagedObjectContextPtr& context) {
    auto analytics = AnalyticsManager::globalInstance();
    const auto account =
        context ? TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context) : nullptr;
    if (!analytics || !account)
        return;
    // The dimensions of the account go in before the event, so that the event follows them; keep
    // this order.
    analytics->setCustomDimensions(account->customDimensions());
    // Any value but 0 counts as on: 0 sends false, 1 and 3 both send true.
    analytics->sendEmailNotificationEventForStatus(account->showEmailNotificationSettingsValue() != 0);
}

void AppDelegate::sendPreferredConfigurationAnalyticsParameters(const PreferredConfiguration& parameters) {
    auto analytics = AnalyticsManager::globalInstance();
    if (!analytics)
        return;
    // Other values than 0 and 1 stand for no reported choice and send nothing; the same holds for
    // credentials outside 0 to 2 below.
    if (parameters.requestedPreferredProvisioningMechanism == 1)
        analytics->sendPreferredConfigurationUseAutoDiscover();
    else if (parameters.requestedPreferredProvisioningMechanism == 0)
        analytics->sendPreferredConfigurationUseDirectToServer();
    switch (parameters.requestedPreferredProvisioningCredentials) {
    case 0:
        analytics->sendPreferredConfigurationUserNameZul();
        break;
    case 1:
        analytics->sendPreferredConfigurationUserNameUPN();
        break;
    case 2:
        analytics->sendPreferredConfigurationUserNameSAMAccountName();
        break;
    default:
        break;
    }
    for (const fnd::Error& error : parameters.errors) {
        // Error codes mean something only within their domain. Without this test a code 2 from
        // elsewhere would be reported as a missing UPN user name.
        if (error.domain() != QString::fromUtf16(kProvisioningParametersErrorDomain))
            continue;
        if (error.code() == 1)
            analytics->sendPreferredConfigurationFailedToObtainEmailAddressError();
        else if (error.code() == 2)
            analytics->sendPreferredConfigurationFailedToObtainUPNUserNameError();
        else if (error.code() == 3)
            analytics->sendPreferredConfigurationFailedToObtainSAMAccountNameError();
    }
}

// ---- Feature flags ----

void AppDelegate::setFeatureFlagClientFactory(FeatureFlagClientFactory factory) {
    // Takes effect at the next startLaunchDarklyInstanceForCurrentUser(); a client already handed
    // to a manager is not touched. An empty factory means no service.
    featureFlagClientFactory() = std::move(factory);
}

const AppDelegate::FeatureFlagClientFactory& AppDelegate::installedFeatureFlagClientFactory() {
    return featureFlagClientFactory();
}

// Returns the attributes and, when userKey is not null, also writes the key of the user there. An
// installation that is not managed gets fixed values for customer and user, so all such
// installations share one user key. On a managed one, an identifier missing from the shared
// information becomes an empty string.
QVariantMap AppDelegate::featureFlagUserAttributes(QString* userKey) {
    const QVariantMap shared = ZulManager::getSharedIdentifierInfo().value_or(QVariantMap());
    const bool managed = ZulManager::isAppManaged();
    QVariantMap attributes;
    attributes.insert(u"CustomerId"_s,
                      managed ? shared.value(QString::fromUtf16(mgmt::ZulStoreCustomerId)).toString()
                              : u"Tovrin"_s);
    // Only build target 1 is reported as AppStore; every other value gives Enterprise.
    attributes.insert(u"DeploymentType"_s,
                      FeatureManager::buildTarget() == 1 ? u"AppStore"_s : u"Enterprise"_s);
    attributes.insert(u"AppVersion"_s, fnd::Bundle::mainBundle().shortVersion());
    attributes.insert(u"OSVersion"_s, fnd::Device::systemVersion());
    attributes.insert(u"DeviceModel"_s, DeviceHardware::platform());
    if (userKey)
        *userKey =
            managed ? shared.value(QString::fromUtf16(mgmt::ZulStoreUserId)).toString() : u"UserKeys"_s;
    return attributes;
}

QString AppDelegate::launchDarklyMobileKeyForBuildEnvironmentType(const std::optional<QString>& environment) {
    // The comparison is exact and case-sensitive: "PRODUCTION" selects the production key, while
    // "Production", an empty text or no value selects the development key.
    if (environment && *environment == u"PRODUCTION")
        return configuredKey(kFeatureFlagProductionMobileKeyKey, kBuiltInProductionMobileKey);
    return configuredKey(kFeatureFlagDevelopmentMobileKeyKey, kBuiltInDevelopmentMobileKey);
}

void AppDelegate::startLaunchDarklyInstanceForCurrentUser() {
    const auto& factory = featureFlagClientFactory();
    // No factory and a factory that returns null are treated alike: the function ends before the
    // global manager is replaced.
    auto client = factory ? factory() : nullptr;
    if (!client) {
        TVN_LOG(TVNLOG_INFO,
                u"No feature-flag service is configured; the cached feature flags stay in force");
        return;
    }
    QString userKey;
    // Fills userKey as well, so it has to run before create() reads that variable.
    const QVariantMap attributes = featureFlagUserAttributes(&userKey);
    // Needs the delegate to be owned by a shared_ptr already; otherwise shared_from_this() throws.
    // The manager receives this one object under two interfaces.
    auto self = shared_from_this();
    auto manager = LaunchDarklyFeatureManager::create(
        launchDarklyMobileKeyForBuildEnvironmentType(QString::fromUtf16(kBuildEnvironment)),
        ApplicationAppId::appUniqueID(), userKey, attributes, kFeatureFlagConnectionTimeout,
        kFeatureFlagRefreshInterval,
        std::static_pointer_cast<LaunchDarklyDataProtectionEnabledProtocol>(self),
        std::static_pointer_cast<UserFeatureFlagsRefreshProtocol>(self), std::move(client));
    LaunchDarklyFeatureManager::setGlobalInstance(std::move(manager));
}

void AppDelegate::featureManagerDidRefreshFeatureFlagsForUserKey(LaunchDarklyFeatureManager&,
                                                                 const QString&) {
    // The client calls from its own queue; the clean-up shows screens and uses the main context.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Only a weak reference is queued: when the delegate has gone before the main queue gets to
    // it, nothing happens.
    fnd::DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock())
            self->performCleanupAndInformUserForFeaturesTurnedOffFromOn();
    });
}

// Works on the features that went from on to off and are not yet marked as handled, so an empty
// list ends it without a notice. One key gives an alert that names the feature; two or more give a
// general alert with a Details button. The clean-up then goes through every key.
void AppDelegate::performCleanupAndInformUserForFeaturesTurnedOffFromOn() {
    const QStringList keys = FeatureManager::featureFlagsTurnedOffFromOnAndToggleNotHandled();
    if (keys.isEmpty())
        return;
    QString title;
    QString message;
    std::shared_ptr<ui::AlertController> alert;
    if (keys.size() == 1) {
        // Both texts are put in by one arg() call, so a percent sign in the first is not taken for
        // a placeholder. "Calendar" and "Unavailable" give "Calendar Unavailable".
        title = u"%1 %2"_s.arg(fnd::localized(keys.first()), fnd::localized(u"Unavailable"_s));
        message = fnd::localized(u"This feature is unavailable while it undergoes maintenance."_s);
        alert =
            ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    } else {
        title = fnd::localized(u"Features Disabled"_s);
        message = fnd::localized(
            u"Some features were disabled after your last sign-on. Tap Details for a list of disabled features."_s);
        alert =
            ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        // The button is pressed after this function has returned, so the handler keeps its own
        // copy of the keys and only a weak reference to the delegate.
        alert->addAction(ui::AlertAction::actionWithTitle(
            fnd::localized(u"Details"_s), ui::AlertActionStyle::Default, [weak, keys](ui::AlertAction&) {
                if (auto self = weak.lock())
                    self->presentDisabledFeaturesViewController(keys);
            }));
    }
    alert->addAction(
        ui::AlertAction::actionWithTitle(fnd::localized(u"Close"_s), ui::AlertActionStyle::Cancel, {}));
    if (ui::ViewController* presenter = ApplicationUtils::rootPresentingViewController())
        presenter->presentViewController(alert, true);
    logUserAlert(title, message);

    // This part does not wait for the user: it stands outside the button handlers, so the marking
    // and the clean-up do not depend on which button is pressed.
    const auto manager = LaunchDarklyFeatureManager::featureManagerGlobalInstance();
    for (const QString& key : keys) {
        // Marks the key as handled, which is what keeps a later refresh from announcing the same
        // feature again.
        if (manager)
            manager->setFeatureFlagToggleHandledForFeatureKey(key);
        // The one feature here that leaves data behind to clear: its events are deleted in the
        // main context and have to be saved for the deletion to last.
        if (key == QString::fromUtf16(kPersonalCalendarOverlayFeatureKey)) {
            if (const auto context = StoreStack::sharedInstance()->managedObjectContext()) {
                NativeCalendarManager::sharedInstance().turnOffPersonalCalendarAndDeleteExistingEvents(
                    context);
                // A failed save is logged and the loop goes on, so the remaining keys are still
                // handled.
                if (const fnd::Status saved = context->save(); !saved)
                    TVN_LOG(TVNLOG_ERROR,
                            u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                            saved.error().userInfo(), saved.error().domain(),
                            static_cast<long>(saved.error().code()));
            }
        }
    }
}

void AppDelegate::presentDisabledFeaturesViewController(const QStringList& keys) {
    auto screen = std::make_shared<DisabledFeaturesViewController>(keys);
    // The screen is wrapped in a navigation controller so that its navigation item, with the Done
    // button, has a bar to appear in.
    auto navigation = std::make_shared<AppNavigationController>(screen);
    // The screen owns its navigation item and through it the button's handler. A strong reference
    // in the handler would close a cycle and keep the screen alive after it is dismissed.
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    screen->navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        fnd::localized(u"Done"_s), ui::BarButtonItemStyle::Done, [weakScreen](ui::BarButtonItem&) {
            // The dismissal is asked of the presenter, so the whole navigation controller goes,
            // not just the list inside it. Nothing happens when the screen has gone or is not
            // being presented.
            if (auto shown = weakScreen.lock())
                if (ui::ViewController* presenter = shown->presentingViewController())
                    presenter->dismissViewControllerAnimated(true);
        }));
    // With no presenter nothing is shown, and the screen and its navigation controller are
    // released when the function returns.
    if (ui::ViewController* presenter = ApplicationUtils::rootPresentingViewController())
        presenter->presentViewController(navigation, true);
}
