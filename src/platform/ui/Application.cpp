/*
 * Keeps the state shared by the whole application: its windows and key window, the network
 * activity count, the layout direction and the preferred text size. Windows are held weakly, so
 * their owners decide how long they live. Changes of key window and text size are stored first and
 * then announced through the notification center, so observers that ask back get the new value.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"

#include <QtGui/QGuiApplication>

namespace ui {

namespace {
bool isKnownCategory(const QString& category) {
    static const QStringList known = {
        QString::fromUtf16(kContentSizeCategoryExtraSmall),
        QString::fromUtf16(kContentSizeCategorySmall),
        QString::fromUtf16(kContentSizeCategoryMedium),
        QString::fromUtf16(kContentSizeCategoryLarge),
        QString::fromUtf16(kContentSizeCategoryExtraLarge),
        QString::fromUtf16(kContentSizeCategoryExtraExtraLarge),
        QString::fromUtf16(kContentSizeCategoryExtraExtraExtraLarge),
        QString::fromUtf16(kContentSizeCategoryAccessibilityMedium),
        QString::fromUtf16(kContentSizeCategoryAccessibilityLarge),
        QString::fromUtf16(kContentSizeCategoryAccessibilityExtraLarge),
        QString::fromUtf16(kContentSizeCategoryAccessibilityExtraExtraLarge),
        QString::fromUtf16(kContentSizeCategoryAccessibilityExtraExtraExtraLarge),
    };
    return known.contains(category);
}
} // namespace

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

// The pointer does not keep the window alive, and is null once the window is destroyed or when
// none was set.
Window* Application::keyWindow() const {
    return keyWindow_.lock().get();
}

// Expired entries are skipped here but stay in the list until `windowWillClose` sweeps them.
std::vector<Window*> Application::windows() const {
    std::vector<Window*> result;
    for (const auto& weak : windows_)
        if (auto window = weak.lock())
            result.push_back(window.get());
    return result;
}

// The comparison has to come before the assignment. Making the same window key again posts
// nothing, and neither does passing null, which clears the key window.
void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    const bool changed = keyWindow_.lock() != window;
    keyWindow_ = window;
    const bool known = std::any_of(windows_.begin(), windows_.end(),
                                   [&](const auto& weak) { return weak.lock() == window; });
    if (!known)
        windows_.push_back(window);
    if (changed && window)
        fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(kWindowDidBecomeKeyNotification),
                                                      window.get());
}

// Also drops entries whose window is already destroyed, since those can no longer be matched by
// pointer.
void Application::windowWillClose(Window* window) {
    std::erase_if(windows_, [&](const auto& weak) {
        auto locked = weak.lock();
        return !locked || locked.get() == window;
    });
}

bool Application::canOpenURL(const fnd::Url& url) const {
    return fnd::UrlOpener::canOpenUrl(url);
}

// The completion runs before this returns, with the result of the opener.
void Application::openURL(const fnd::Url& url, const std::function<void(bool)>& completion) {
    const bool opened = fnd::UrlOpener::openUrl(url);
    if (completion)
        completion(opened);
}

void Application::pushNetworkActivity() {
    ++networkActivity_;
    updateIndicator();
}

// Never goes below zero, even with pops on several threads. If two threads pop a count of 1, one
// exchange succeeds; the other fails, reloads `current` as 0 and leaves the loop.
void Application::popNetworkActivity() {
    int current = networkActivity_.load();
    while (current > 0 && !networkActivity_.compare_exchange_weak(current, current - 1)) {
    }
    updateIndicator();
}

void Application::updateIndicator() {
    // The count is read when the block runs, not when it is queued, so a late block still sets the
    // indicator from the current count.
    fnd::dispatchMainAsyncSafe([this] { indicatorVisible_ = networkActivity_.load() > 0; });
}

void Application::endEditing() {
    if (Window* window = keyWindow())
        window->endEditing(true);
}

LayoutDirection Application::userInterfaceLayoutDirection() const {
    // Any Qt direction other than right to left is reported as left to right.
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? LayoutDirection::RightToLeft
                                                                 : LayoutDirection::LeftToRight;
}

void Application::setUserInterfaceLayoutDirection(LayoutDirection direction) {
    QGuiApplication::setLayoutDirection(direction == LayoutDirection::RightToLeft ? Qt::RightToLeft
                                                                                  : Qt::LeftToRight);
}

// A missing or unknown stored value falls back to Large.
QString Application::preferredContentSizeCategory() const {
    const auto stored = fnd::UserDefaults::standardUserDefaults().stringForKey(
        QString::fromUtf16(kPreferredContentSizeCategoryDefaultsKey));
    if (stored && isKnownCategory(*stored))
        return *stored;
    return QString::fromUtf16(kContentSizeCategoryLarge);
}

void Application::setPreferredContentSizeCategory(const QString& category) {
    // Unknown categories are ignored. Asking for the current one, including Large when nothing is
    // stored, neither writes nor notifies.
    if (!isKnownCategory(category) || category == preferredContentSizeCategory())
        return;
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        category, QString::fromUtf16(kPreferredContentSizeCategoryDefaultsKey));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kContentSizeCategoryDidChangeNotification), nullptr,
        {{QString::fromUtf16(kContentSizeCategoryNewValueKey), category}});
}

} // namespace ui
