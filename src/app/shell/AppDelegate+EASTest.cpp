// The diagnostics tool's start-up: the test driver and the main screen first, the window only once
// the client-certificate probe has an answer (launch never stops on a network failure; it waits for
// the request to end).
#include "app/shell/AppDelegate.h"
#include "diagnostics/engine/EASPolicies.h"
#include "diagnostics/engine/EASTestAlerts.h"
#include "diagnostics/engine/EASTestManager.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/main/EASTestAddressProbe.h"
#include "diagnostics/ui/main/EASTestMainViewController.h"
#include "diagnostics/ui/main/EASTestManagerDriver.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "logging/TvnLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/DeviceUtils.h"

namespace {

// Built on the first call and then shared by reference for the life of the process, like the three
// lists below. initializePersistantStorage hands them over as the starting values of the stored
// lists, so a change here reaches new installations and not one that was seeded before.
const QStringList& seededAndroidDevices() {
    static const QStringList list{QStringLiteral("SAMSUNGGTN7100"), QStringLiteral("SAMSUNGGTN7000"),
                                  QStringLiteral("SAMSUNGGTN8000"), QStringLiteral("SAMSUNGGTI9300"),
                                  QStringLiteral("SAMSUNGGTI9100"), QStringLiteral("SAMSUNGGTP3100")};
    return list;
}

const QStringList& seededAndroidVersions() {
    static const QStringList list{QStringLiteral("Android 4.0"), QStringLiteral("Android 4.1"),
                                  QStringLiteral("Android 4.2"), QStringLiteral("Android 4.3"),
                                  QStringLiteral("Android 4.4")};
    return list;
}

const QStringList& seededIOSDevices() {
    static const QStringList list{QStringLiteral("iPad"), QStringLiteral("iPhone"), QStringLiteral("iPod"),
                                  QStringLiteral("iPod touch")};
    return list;
}

const QStringList& seededIOSVersions() {
    static const QStringList list{QStringLiteral("8.1"),   QStringLiteral("8.0"), QStringLiteral("7.1.2"),
                                  QStringLiteral("7.1.1"), QStringLiteral("7.1"), QStringLiteral("7.0")};
    return list;
}

} // namespace

// Seeds the defaults and sets the probe address before the test manager and the main screen are
// built, and leaves the window to the completion block. On return testManager_ and
// testViewController_ are set, while diagnosticsWindow_ may still be empty.
void AppDelegate::setupEASTest() {
    initializePersistantStorage();
    // Mail attachments an earlier run handed to the desktop's mail client are not needed any more.
    ui::MailComposeViewController::removeHandedOverAttachments();
    const std::optional<QString> probeAddress = fnd::UserDefaults::standardUserDefaults().stringForKey(
        QString::fromUtf16(kClientCertProbeAddressKey));
    // A key that is absent and one that holds just blanks both leave the probe address untouched;
    // a value such as " host " is passed on as "host".
    if (probeAddress && !probeAddress->trimmed().isEmpty())
        ClientCertDetect::setClientCertProbeAddress(probeAddress->trimmed());
    testManager_ = EASTestManager::create();
    testViewController_ = std::make_shared<EASTestMainViewController>(
        EASTestManagerDriver::create(testManager_), std::make_shared<ConnectivityAddressProbe>(),
        std::make_shared<ManagedScreenPolicies>());
    // The block may run after the delegate has gone, so it holds a weak pointer and then does
    // nothing. shared_from_this needs a delegate that a shared_ptr already owns; otherwise it
    // throws.
    std::weak_ptr<AppDelegate> weakSelf = shared_from_this();
    testViewController_->initialiseServerListsWithCompletionBlock([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The diagnostics tool's window is the application's main window, unless an entry started the
        // mail client while the probe ran: then the mail client's window stays in front.
        self->diagnosticsWindow_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        // enterMailClient compares window_ with diagnosticsWindow_ to see whether it has to let go
        // of the main window, so both must hold the same pointer here.
        if (!self->mailClientStarted_)
            self->window_ = self->diagnosticsWindow_;
        // On the iPad the background is a picture and the test screen goes into a sheet over it;
        // elsewhere the background is the test screen itself and the third call does nothing. The
        // window must exist before these calls, which read its frame and set its root.
        const auto background = self->setBackgroundViewControllerForRootVC(self->testViewController_);
        self->initialiseNavigationControllerWithBackgroundViewController(background);
        self->addPopOverForIPadWithBGViewController(background, self->testViewController_);
        EASTestAlerts::checkForMailComposePolicyOnViewController(
            self->diagnosticsWindow_->rootViewController().get(), {});
        // Behind the mail client's window, which an entry brought up meanwhile.
        if (self->mailClientStarted_ && self->window_) {
            // The qualified call reaches the top-level desktop widget that holds this window. It
            // is lowered after makeKeyAndVisible has shown it, or showing it would undo the step.
            self->diagnosticsWindow_->QWidget::window()->lower();
            self->bringMailClientToFront();
        }
        TVN_LOG(TVNLOG_INFO, u"Diagnostics window shown");
    });
}

// Runs on each diagnostics start but seeds once, guarded by kLaunchedOnceKey, so lists changed
// later are not overwritten. The defaults are fetched after the reset, so that the flag is read
// from the state the reset leaves.
void AppDelegate::initializePersistantStorage() {
    fnd::UserDefaults::resetStandardUserDefaults();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QString::fromUtf16(kLaunchedOnceKey)))
        return;
    EASTestStorageManager::persistAndroidDeviceList(seededAndroidDevices());
    EASTestStorageManager::persistAndroidVersionsList(seededAndroidVersions());
    EASTestStorageManager::persistiOSDeviceList(seededIOSDevices());
    EASTestStorageManager::persistiOSVersionsList(seededIOSVersions());
    // Written last: a run that ends halfway through the lists seeds all four again next time.
    defaults.setBoolForKey(true, QString::fromUtf16(kLaunchedOnceKey));
}

std::shared_ptr<ui::ViewController> AppDelegate::setBackgroundViewControllerForRootVC(
    const std::shared_ptr<ui::ViewController>& rootViewController) {
    if (!DeviceUtils::iPad())
        return rootViewController;
    auto background = std::make_shared<ui::ViewController>();
    auto imageView = EASTestExt::launchImageView();
    // setupEASTest makes the window first, so its frame is normally used; the screen's bounds
    // serve a call that comes before the window.
    imageView->setFrame(diagnosticsWindow_ ? diagnosticsWindow_->frame() : ui::Screen::mainScreen().bounds());
    imageView->setAccessibilityIdentifier(QStringLiteral("EASTestLaunchImage"));
    background->setView(imageView);
    return background;
}

// Needs diagnosticsWindow_ to be set. The root goes in before the window is shown, so it does not
// appear empty.
void AppDelegate::initialiseNavigationControllerWithBackgroundViewController(
    const std::shared_ptr<ui::ViewController>& backgroundViewController) {
    auto navigation = std::make_shared<ui::NavigationController>(backgroundViewController);
    navigation->navigationBar()->setBarTintColor(Qt::white);
    navigation->navigationBar()->setTranslucent(false);
    diagnosticsWindow_->setRootViewController(navigation);
    diagnosticsWindow_->makeKeyAndVisible();
}

void AppDelegate::addPopOverForIPadWithBGViewController(
    const std::shared_ptr<ui::ViewController>& background,
    const std::shared_ptr<ui::ViewController>& rootViewController) {
    // Must use the same test as setBackgroundViewControllerForRootVC. If the two differed, the
    // test screen would sit in two navigation controllers or in none.
    if (!DeviceUtils::iPad())
        return;
    auto sheet = std::make_shared<ui::NavigationController>(rootViewController);
    sheet->navigationBar()->setBarTintColor(Qt::white);
    sheet->navigationBar()->setTranslucent(false);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    background->presentViewController(sheet, true);
}
