/*
 * Answers questions about the device, screen and windows from the platform objects, and guards the
 * camera and the photo library. A gate asks the management policy first, then the recorded privacy
 * status, and prompts only while that status is undetermined. The statuses and the prompt live in
 * one process-wide state shared by the gates, the setters and requestAccess(). A prompt's answer
 * is stored there before the caller hears of it, so the next request is settled without a prompt.
 */
#include "ui/toolkit/DeviceUtils.h"

#include "management/bridge/ZulManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/AlertUtils.h"

#include <cmath>
#include <map>

namespace {

struct PermissionState {
    std::map<int, int> statuses;
    PrivacyPermissions::Prompt prompt;
};

// Created on first use and shared by the static methods of PrivacyPermissions; there is no lock,
// so calls must stay on one thread.
PermissionState& permissionState() {
    static PermissionState state;
    return state;
}

bool urlOpens(const QString& text) {
    const auto url = fnd::Url::fromString(text);
    return url && ui::Application::sharedApplication().canOpenURL(*url);
}

} // namespace

namespace DeviceUtils {

bool iPhone() {
    return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad;
}
bool iPad() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

float systemVersion() {
    // As a C number reader does: the leading "major.minor" of "9.3.5".
    const QStringList parts = ui::Device::currentDevice().systemVersion().split(u'.');
    // "9.3.5" becomes "9.3" and a bare "10" stays "10". Text that is no number makes toFloat()
    // return 0, and the version tests below then answer false.
    const QString leading = parts.size() >= 2 ? parts[0] + u'.' + parts[1] : parts.value(0);
    return leading.toFloat();
}

bool isIos9() {
    return systemVersion() >= 9.0f && systemVersion() < 10.0f;
}
bool isIos9OrLater() {
    return systemVersion() >= 9.0f;
}
bool isIos10OrLater() {
    return systemVersion() >= 10.0f;
}

ui::DeviceOrientation orientation() {
    return ui::Device::currentDevice().orientation();
}

// Only the two landscape values swap the sides, 768 x 1024 becoming 1024 x 768; other orientations
// leave the size alone.
QSizeF adjustSizeToCurrentLayoutOrientation(const QSizeF& size) {
    const auto o = orientation();
    return o == ui::DeviceOrientation::LandscapeLeft || o == ui::DeviceOrientation::LandscapeRight
               ? size.transposed()
               : size;
}

QRectF adjustRectToCurrentLayoutOrientation(const QRectF& rect) {
    return QRectF(rect.topLeft(), adjustSizeToCurrentLayoutOrientation(rect.size()));
}

QSizeF currentVisualSize() {
    return adjustSizeToCurrentLayoutOrientation(ui::Screen::mainScreen().bounds().size());
}
QRectF currentVisualScreenRect() {
    return adjustRectToCurrentLayoutOrientation(ui::Screen::mainScreen().bounds());
}
QSizeF availableViewSize() {
    return currentVisualSize();
}
bool hasTelephonyCapabilities() {
    return urlOpens(QStringLiteral("tel://"));
}
bool hasParlaneInstalled() {
    return urlOpens(QStringLiteral("kvl-p2n-2://"));
}
unsigned phoneDataDetectorTypeForDevice() {
    return hasTelephonyCapabilities() ? 1 : 0;
}
bool isSimulator() {
    return false;
}
QString safeDeviceModel() {
    return ui::Device::currentDevice().model().remove(u' ');
}

} // namespace DeviceUtils

namespace ApplicationUtils {

double standardNavigationBarHeight() {
    auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    navigation->view();
    const double height = navigation->navigationBar()->frame().height();
    return height > 0 ? height : 44;
}

double tkStandardStatusBarHeight() {
    const QRectF frame = ui::Application::sharedApplication().statusBarFrame();
    // The bar's thickness is the smaller side whichever way the frame lies: 320 x 20 and 20 x 320
    // both give 20.
    return std::min(frame.width(), frame.height());
}

ui::View* keyView() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    return window && window->rootViewController() ? window->rootViewController()->view() : nullptr;
}

// Derived from the screen's shape, so a square screen counts as portrait, and the upside-down and
// landscape right values are not returned.
int statusBarOrientation() {
    const QSizeF size = ui::Screen::mainScreen().bounds().size();
    return size.width() > size.height() ? InterfaceOrientationLandscapeLeft : InterfaceOrientationPortrait;
}

unsigned long long statusBarOrientationMask(int orientation) {
    // The cast to unsigned keeps the shift within 0 to 63 even for a negative orientation, where %
    // on int could give a negative count. Portrait (1) gives 2, landscape left (4) gives 16.
    return 1ULL << (unsigned(orientation) % 64);
}
unsigned long long statusBarOrientationMask() {
    return statusBarOrientationMask(statusBarOrientation());
}

// Looks at the first window, whereas the setter below acts on the key window; with several windows
// the two can differ.
ui::ViewController* rootViewController() {
    const auto windows = ui::Application::sharedApplication().windows();
    return windows.empty() ? nullptr : windows.front()->rootViewController().get();
}

void setRootViewController(const std::shared_ptr<ui::ViewController>& controller) {
    if (ui::Window* window = ui::Application::sharedApplication().keyWindow())
        window->setRootViewController(controller);
}

ui::ViewController* rootPresentingViewController() {
    ui::Window* window = ui::Application::sharedApplication().keyWindow();
    ui::ViewController* controller = window ? window->rootViewController().get() : nullptr;
    while (controller && controller->presentedViewController())
        controller = controller->presentedViewController();
    return controller;
}

void requestCameraRollAccessWithAccessBlock(const std::function<void()>& block) {
    if (!ZulManager::canAccessCameraRoll()) {
        AlertViewUtils::showPhotosZULAccessDeniedError();
        return;
    }
    switch (PrivacyPermissions::authorizationStatus(PrivacyResourcePhotos)) {
    case PrivacyAuthorizationRestricted:
    case PrivacyAuthorizationDenied:
        AlertViewUtils::showPhotosPrivacyDeniedError();
        return;
    case PrivacyAuthorizationNotDetermined:
        // The block is captured by value because the answer comes after this function has
        // returned.
        PrivacyPermissions::requestAccess(PrivacyResourcePhotos, [block](bool granted) {
            if (!granted)
                AlertViewUtils::showPhotosPrivacyDeniedError();
            else if (block)
                block();
        });
        return;
    case PrivacyAuthorizationAuthorized:
        if (block)
            block();
        return;
    default:
        return;
    }
}

void requestCameraAccessWithAccessBlock(const std::function<void()>& block) {
    if (!ZulManager::canAccessCamera()) {
        AlertViewUtils::showCameraZULAccessDeniedError();
        return;
    }
    CaptureDeviceAuthProxy::requestAccessToCameraWithCompletionHandler([block](int result) {
        if (result == CameraAccessResultDenied || result == CameraAccessResultDeniedByUser)
            AlertViewUtils::showCameraPrivacyDeniedError();
        else if (result == CameraAccessResultGranted && block)
            block();
    });
}

} // namespace ApplicationUtils

int PrivacyPermissions::authorizationStatus(int resource) {
    const auto& statuses = permissionState().statuses;
    const auto found = statuses.find(resource);
    // A resource without an entry counts as authorized, so the gates reach the prompt only after a
    // status of "not determined" has been set.
    return found == statuses.end() ? PrivacyAuthorizationAuthorized : found->second;
}

void PrivacyPermissions::setAuthorizationStatus(int resource, int status) {
    permissionState().statuses[resource] = status;
}

void PrivacyPermissions::setPrompt(Prompt prompt) {
    permissionState().prompt = std::move(prompt);
}

const PrivacyPermissions::Prompt& PrivacyPermissions::prompt() {
    return permissionState().prompt;
}

void PrivacyPermissions::reset() {
    permissionState() = {};
}

// `answer` must be callable, as it is invoked without a check. Without a prompt the refusal is
// recorded as denied, so later gate checks refuse at once until the status is set again or reset.
void PrivacyPermissions::requestAccess(int resource, std::function<void(bool)> answer) {
    auto record = [resource, answer = std::move(answer)](bool granted) {
        // The status is stored before the answer is queued, so code run by the answer already sees
        // the new status.
        setAuthorizationStatus(resource,
                               granted ? PrivacyAuthorizationAuthorized : PrivacyAuthorizationDenied);
        fnd::DispatchQueue::main()->async([answer, granted] { answer(granted); });
    };
    // This takes a copy, so a prompt that replaces or resets the stored one does not destroy the
    // function while it runs.
    if (const auto prompt = permissionState().prompt)
        prompt(resource, record);
    else
        record(false);
}

namespace CaptureDeviceAuthProxy {

void requestAccessToCameraWithCompletionHandler(const std::function<void(int)>& completion) {
    switch (PrivacyPermissions::authorizationStatus(PrivacyResourceCamera)) {
    case PrivacyAuthorizationRestricted:
    case PrivacyAuthorizationDenied:
        completion(CameraAccessResultDenied);
        return;
    case PrivacyAuthorizationAuthorized:
        completion(CameraAccessResultGranted);
        return;
    case PrivacyAuthorizationNotDetermined:
        // A refusal gives 2 this time; it is also recorded as denied, so the next call takes the
        // branch above and gives 1.
        PrivacyPermissions::requestAccess(PrivacyResourceCamera, [completion](bool granted) {
            completion(granted ? CameraAccessResultGranted : CameraAccessResultDeniedByUser);
        });
        return;
    default:
        return;
    }
}

} // namespace CaptureDeviceAuthProxy

namespace ScreenUtils {

QRectF mainScreenBoundsForOrientation(int) {
    return ui::Screen::mainScreen().bounds();
}
double scale() {
    return ui::Screen::mainScreen().scale();
}
double maxPopoverHeight() {
    return mainScreenBoundsForOrientation(ApplicationUtils::statusBarOrientation()).height() - 40;
}
double floorToScale(double value) {
    const double s = scale();
    // With scale 2, 10.7 becomes 21.4, then 21, then 10.5. Narrowing to float first lifts a
    // product a hair below a whole number up to it, so 9.99999998 counts as 10.
    return double(std::floor(float(s * value))) / s;
}

} // namespace ScreenUtils
