// The application object: its windows and key window, its state, URL opening, the network-activity
// indicator, the layout direction and the preferred text size (content-size category).
//
// - URLs are opened through fnd::UrlOpener, whose handlers the application shell installs and tests
//   replace.
// - The network-activity indicator is counted: pushNetworkActivity/popNetworkActivity may be called
//   from any thread; the indicator shows while the count is above 0 and its flag changes on the
//   main queue.
// - The desktop has no system text-size setting: the content-size category is an application
//   setting, kept in the standard user defaults under "VesquorPreferredContentSizeCategory". Changing
//   it posts kContentSizeCategoryDidChangeNotification on the default centre (no sender, the new
//   value under kContentSizeCategoryNewValueKey).
//
// Main thread only unless said otherwise.
#pragma once

#include "platform/foundation/Device.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Geometry.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Window;

inline constexpr auto kContentSizeCategoryDidChangeNotification =
    u"UIContentSizeCategoryDidChangeNotification";
inline constexpr auto kContentSizeCategoryNewValueKey = u"UIContentSizeCategoryNewValueKey";

// The twelve content sizes, smallest first.
inline constexpr auto kContentSizeCategoryExtraSmall = u"UIContentSizeCategoryExtraSmall";
inline constexpr auto kContentSizeCategorySmall = u"UIContentSizeCategorySmall";
inline constexpr auto kContentSizeCategoryMedium = u"UIContentSizeCategoryMedium";
inline constexpr auto kContentSizeCategoryLarge = u"UIContentSizeCategoryLarge";
inline constexpr auto kContentSizeCategoryExtraLarge = u"UIContentSizeCategoryExtraLarge";
inline constexpr auto kContentSizeCategoryExtraExtraLarge = u"UIContentSizeCategoryExtraExtraLarge";
inline constexpr auto kContentSizeCategoryExtraExtraExtraLarge = u"UIContentSizeCategoryExtraExtraExtraLarge";
inline constexpr auto kContentSizeCategoryAccessibilityMedium = u"UIContentSizeCategoryAccessibilityMedium";
inline constexpr auto kContentSizeCategoryAccessibilityLarge = u"UIContentSizeCategoryAccessibilityLarge";
inline constexpr auto kContentSizeCategoryAccessibilityExtraLarge =
    u"UIContentSizeCategoryAccessibilityExtraLarge";
inline constexpr auto kContentSizeCategoryAccessibilityExtraExtraLarge =
    u"UIContentSizeCategoryAccessibilityExtraExtraLarge";
inline constexpr auto kContentSizeCategoryAccessibilityExtraExtraExtraLarge =
    u"UIContentSizeCategoryAccessibilityExtraExtraExtraLarge";

inline constexpr auto kPreferredContentSizeCategoryDefaultsKey = u"VesquorPreferredContentSizeCategory";

class Application {
public:
    static Application& sharedApplication();

    Window* keyWindow() const;
    std::vector<Window*> windows() const;

    fnd::ApplicationState applicationState() const { return fnd::Device::applicationState(); }

    bool canOpenURL(const fnd::Url& url) const;
    // Hands the URL over; the completion (if any) gets whether it was.
    void openURL(const fnd::Url& url, const std::function<void(bool)>& completion = {});

    void pushNetworkActivity();
    void popNetworkActivity();
    int networkActivityCount() const { return networkActivity_.load(); }
    bool isNetworkActivityIndicatorVisible() const { return indicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible) { indicatorVisible_ = visible; }

    // Makes the key window's first responder resign (ends all editing).
    void endEditing();

    LayoutDirection userInterfaceLayoutDirection() const;
    bool isRightToLeft() const { return userInterfaceLayoutDirection() == LayoutDirection::RightToLeft; }
    void setUserInterfaceLayoutDirection(LayoutDirection direction);

    // The current content-size category (kContentSizeCategoryLarge when unset or unknown).
    QString preferredContentSizeCategory() const;
    void setPreferredContentSizeCategory(const QString& category);

    // The status bar's frame: empty on the desktop, which has none.
    QRectF statusBarFrame() const { return {}; }

    // Called by windows.
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void windowWillClose(Window* window);

private:
    Application() = default;
    void updateIndicator();

    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::atomic<int> networkActivity_{0};
    bool indicatorVisible_ = false;
};

} // namespace ui
