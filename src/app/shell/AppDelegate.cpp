/*
 * Holds the process-wide delegate pointer, the launch callback and the lazily built
 * crash-reporting service. The process entry stores the delegate through the static setter, and
 * other code fetches it from there. The crash service is configured from the build target, the
 * bundle identifier and the user defaults, and receives this object as its policy provider.
 */
#include "app/shell/AppDelegate.h"

#include "ews_activesync_shared/UserAgent.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/ApplicationAppId.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

namespace {

// The static is created on the first call and returned by reference, so the setter can replace the
// shared pointer in place. It owns the delegate until another pointer, or null, is assigned.
std::shared_ptr<AppDelegate>& sharedDelegate() {
    static std::shared_ptr<AppDelegate> delegate;
    return delegate;
}

// The crash-collection identifiers of a deployment that sets none of its own.
constexpr auto kDefaultCrashAppId = u"5f0c8f2e6b3a4d1c9e7a2b4c6d8e0f12";
constexpr auto kDefaultStoreCrashAppId = u"a3c1e5f7092b4d6f8e1a3c5e7f9b0d24";
constexpr auto kDefaultStoreMainCrashAppId = u"7d9f1b3e5a7c4e2f6b8d0a2c4e6f8a36";
// FeatureManager's build target of the store build.
constexpr int kStoreBuildTarget = 1;

QString configuredAppId(const char16_t* key, const char16_t* fallback) {
    // An empty stored string counts as unset, so the fallback applies to it as well as to a
    // missing key.
    const std::optional<QString> value =
        fnd::UserDefaults::standardUserDefaults().stringForKey(QString::fromUtf16(key));
    return value && !value->isEmpty() ? *value : QString::fromUtf16(fallback);
}

} // namespace

// Null arguments are replaced here, so shell_ and switchLock_ are never null after construction
// and the header's accessors dereference the lock unchecked.
AppDelegate::AppDelegate(std::shared_ptr<const ShellServices> shell,
                         std::shared_ptr<ScreenSwitchLock> switchLock)
    : shell_(shell ? std::move(shell) : std::make_shared<const ShellServices>())
    , switchLock_(switchLock ? std::move(switchLock) : std::make_shared<ScreenSwitchLock>()) {}
AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::applicationDelegate() {
    return sharedDelegate();
}

void AppDelegate::setApplicationDelegate(const std::shared_ptr<AppDelegate>& delegate) {
    sharedDelegate() = delegate;
}

bool AppDelegate::didFinishLaunchingWithOptions(const QVariantMap& /*launchOptions*/) {
    setupEASTest();
    return true;
}

// Nothing is cached here: each call asks the manager again.
bool AppDelegate::isDataPrototectionEnabled() const {
    return ZulManager::isDataProtectionRequired();
}

// The identifiers are read only while the service is built; a user default changed later has no
// effect on the kept instance.
std::shared_ptr<CrashReportingService> AppDelegate::crashReportingService() {
    if (crashReportingService_)
        return crashReportingService_;
    const QString bundleId = fnd::Bundle::mainBundle().bundleIdentifier();
    const bool storeBuild = FeatureManager::buildTarget() == kStoreBuildTarget;
    QString appId = configuredAppId(kCrashCollectionAppIdKey, kDefaultCrashAppId);
    // A store build with bundle identifier com.tovrin.mail.ios takes the store-main key; with any
    // other identifier it takes the plain store key.
    if (storeBuild) {
        appId = bundleId == QString::fromUtf16(kStoreMainBundleIdentifier)
                    ? configuredAppId(kCrashCollectionStoreMainAppIdKey, kDefaultStoreMainCrashAppId)
                    : configuredAppId(kCrashCollectionStoreAppIdKey, kDefaultStoreCrashAppId);
    }
    CrashReportingService::Configuration configuration;
    configuration.uniqueAppInstallationIdentifier = ApplicationAppId::appUniqueID();
    configuration.userAgent = UserAgent::userAgentForMicrosoftExchange();
    configuration.appHockeyId = appId;
    configuration.appBundleId = bundleId;
    configuration.appDefaultBundleId = QString::fromUtf16(kDefaultBundleIdentifier);
    configuration.crashReporterFlags = storeBuild ? 0 : 1;
    // shared_from_this needs a delegate already owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr, so this method cannot run from the constructor.
    configuration.zulPolicyProvider = std::static_pointer_cast<ZULPolicyProvider>(shared_from_this());
    crashReportingService_ = CrashReportingService::create(std::move(configuration));
    // The user agent is read back from the service because the local configuration was moved from
    // above.
    TvnLogManager::addStringToSupportBundle(crashReportingService_->configuration().userAgent,
                                            QStringLiteral("UserAgent_CrashReportingService"));
    return crashReportingService_;
}
