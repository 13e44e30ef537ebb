// The application delegate: the long-lived objects of the user interface.
//
// At launch the delegate does one thing: it hands over to the diagnostics tool's start-up
// (setupEASTest, AppDelegate+EASTest.cpp), which builds the window once the client-certificate
// probe has an answer, and reports success. The launch options are not read.
//
// The crash-reporting service is made on first use and kept; its store follows the management
// policy "requireDataProtection" through isDataPrototectionEnabled. Main thread only.
#pragma once

#include "telemetry/crashreporter/CrashReportingService.h"

#include <QtCore/QVariantMap>
#include <memory>

class EASTestMainViewController;
class EASTestManager;

namespace ui {
class ViewController;
class Window;
} // namespace ui

class AppDelegate : public ZULPolicyProvider, public std::enable_shared_from_this<AppDelegate> {
public:
    // The user-default keys of the crash-collection service's application identifiers (32 lower-case
    // hex digits each), one per build kind: the default serves the enterprise and debug builds.
    static constexpr auto kCrashCollectionAppIdKey = u"VesquorCrashCollectionAppId";
    static constexpr auto kCrashCollectionStoreAppIdKey = u"VesquorCrashCollectionStoreAppId";
    static constexpr auto kCrashCollectionStoreMainAppIdKey = u"VesquorCrashCollectionStoreMainAppId";
    // The bundle identifier that selects the last of them in the store build.
    static constexpr auto kStoreMainBundleIdentifier = u"com.tovrin.mail.ios";
    static constexpr auto kDefaultBundleIdentifier = u"com.tovrin.mail";
    // The user default naming the public address the client-certificate probe asks at launch (the
    // probe's own default when unset).
    static constexpr auto kClientCertProbeAddressKey = u"VesquorClientCertProbeAddress";
    // "Launched once" flag of the diagnostics tool's first-launch seeding (standard user defaults).
    static constexpr auto kLaunchedOnceKey = u"EASTestAppLaunchedOnce";

    AppDelegate();
    ~AppDelegate() override;

    // The process's delegate (set by the process entry; null before).
    static std::shared_ptr<AppDelegate> applicationDelegate();
    static void setApplicationDelegate(const std::shared_ptr<AppDelegate>& delegate);

    // Hands over to the diagnostics start-up; always true.
    bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions);

    bool isDataPrototectionEnabled() const override;
    std::shared_ptr<CrashReportingService> crashReportingService();

    std::shared_ptr<ui::Window> window() const { return window_; }
    void setWindow(const std::shared_ptr<ui::Window>& window) { window_ = window; }

    // ---- Diagnostics start-up (AppDelegate+EASTest.cpp) ----
    void setupEASTest();
    // Seeds the stored device and OS lists on the first launch.
    void initializePersistantStorage();
    // iPad: a plain controller showing the launch image; iPhone: the test screen itself.
    std::shared_ptr<ui::ViewController>
    setBackgroundViewControllerForRootVC(const std::shared_ptr<ui::ViewController>& rootViewController);
    void initialiseNavigationControllerWithBackgroundViewController(
        const std::shared_ptr<ui::ViewController>& backgroundViewController);
    // iPad: presents the test screen as a form sheet over the background; elsewhere nothing.
    void addPopOverForIPadWithBGViewController(const std::shared_ptr<ui::ViewController>& background,
                                               const std::shared_ptr<ui::ViewController>& rootViewController);

    // What the start-up made (null before).
    std::shared_ptr<EASTestManager> testManager() const { return testManager_; }
    std::shared_ptr<EASTestMainViewController> testViewController() const { return testViewController_; }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<CrashReportingService> crashReportingService_;
    std::shared_ptr<EASTestManager> testManager_;
    std::shared_ptr<EASTestMainViewController> testViewController_;
};
