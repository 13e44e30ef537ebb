// Device, application and screen helpers: the device kind, system version tests, sizes that follow
// the orientation, the root and topmost controllers, bar heights, and the gates in front of the
// camera and the photo library (the management policy first, then the privacy permission; a refusal
// shows its alert and never calls the access block). Nothing is cached; main thread only.
//
// The desktop has no per-application privacy prompt: PrivacyPermissions answers "authorized" unless
// told otherwise (tests, or a shell that asks the user), and an undetermined permission is settled by
// its prompt handler, which answers later on the main queue.
#pragma once

#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"

#include <QtCore/QRectF>
#include <functional>

namespace DeviceUtils {
// Phone unless the idiom is the tablet's.
bool iPhone();
bool iPad();
// The system version read as a single-precision number ("9.3.5" gives 9.3).
float systemVersion();
bool isIos9();
bool isIos9OrLater();
bool isIos10OrLater();
ui::DeviceOrientation orientation();
// Width and height exchanged in the two landscape orientations.
QSizeF adjustSizeToCurrentLayoutOrientation(const QSizeF& size);
QRectF adjustRectToCurrentLayoutOrientation(const QRectF& rect);
QSizeF currentVisualSize();
QRectF currentVisualScreenRect();
QSizeF availableViewSize();
// Whether "tel://" URLs can be opened.
bool hasTelephonyCapabilities();
// Whether the meeting application's scheme can be opened.
bool hasParlaneInstalled();
// 1 (phone numbers) with telephony, else 0.
unsigned phoneDataDetectorTypeForDevice();
bool isSimulator();
// The device model without spaces.
QString safeDeviceModel();
} // namespace DeviceUtils

// Interface orientations as the status bar reports them.
enum InterfaceOrientation : int {
    InterfaceOrientationUnknown = 0,
    InterfaceOrientationPortrait = 1,
    InterfaceOrientationPortraitUpsideDown = 2,
    InterfaceOrientationLandscapeRight = 3,
    InterfaceOrientationLandscapeLeft = 4,
};

namespace ApplicationUtils {
// The height of a new navigation controller's bar (44 when none can be made).
double standardNavigationBarHeight();
// The smaller side of the status bar's frame (0 on the desktop, which has none).
double tkStandardStatusBarHeight();
// The view of the key window's root controller, or null.
ui::View* keyView();
// Portrait, or landscape left when the screen is wider than high.
int statusBarOrientation();
// 1 shifted left by the orientation (modulo 64).
unsigned long long statusBarOrientationMask(int orientation);
unsigned long long statusBarOrientationMask();
// The root controller of the application's first window, or null.
ui::ViewController* rootViewController();
// Sets the key window's root controller.
void setRootViewController(const std::shared_ptr<ui::ViewController>& controller);
// From the key window's root, the last controller of the presented chain.
ui::ViewController* rootPresentingViewController();
// The gates: the block runs (at once, or after a granting prompt) only when access is allowed.
void requestCameraRollAccessWithAccessBlock(const std::function<void()>& block);
void requestCameraAccessWithAccessBlock(const std::function<void()>& block);
} // namespace ApplicationUtils

// Privacy permission states.
enum PrivacyAuthorizationStatus : int {
    PrivacyAuthorizationNotDetermined = 0,
    PrivacyAuthorizationRestricted = 1,
    PrivacyAuthorizationDenied = 2,
    PrivacyAuthorizationAuthorized = 3,
};

// The permission stand-in: a status per resource and a prompt for an undetermined one.
class PrivacyPermissions {
public:
    // Asked for an undetermined permission; calls `answer` (granted or not) when the user decides.
    using Prompt = std::function<void(int resource, std::function<void(bool granted)> answer)>;

    static int authorizationStatus(int resource);
    static void setAuthorizationStatus(int resource, int status);
    static void setPrompt(Prompt prompt);
    static const Prompt& prompt();
    // Back to "authorized" for everything and no prompt.
    static void reset();
    // Runs the prompt (refusing when there is none); the answer is recorded as the new status.
    static void requestAccess(int resource, std::function<void(bool granted)> answer);
};

enum CameraAccessResult : int {
    CameraAccessResultGranted = 0,
    CameraAccessResultDenied = 1,
    CameraAccessResultDeniedByUser = 2,
};

namespace CaptureDeviceAuthProxy {
// Restricted or denied: 1 at once; authorized: 0 at once; undetermined: the prompt, then 0 or 2 on
// the main queue.
void requestAccessToCameraWithCompletionHandler(const std::function<void(int result)>& completion);
} // namespace CaptureDeviceAuthProxy

namespace ScreenUtils {
QRectF mainScreenBoundsForOrientation(int orientation);
double scale();
// The screen's height less 40 points.
double maxPopoverHeight();
// floor(scale x value) / scale, the floor taken in single precision.
double floorToScale(double value);
} // namespace ScreenUtils
