/*
 * Gives typed access to a handful of settings, each pair of functions tied to one key constant
 * from the header. Nothing is cached here: a getter asks the standard defaults on each call, so it
 * also sees a change made elsewhere under the same key. The date setters share one helper, while
 * the others store and synchronize on their own.
 */
#include "util/UserDefaultsTKUtils.h"

#include "platform/foundation/UserDefaults.h"

namespace UserDefaultsTKUtils {

namespace {

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

// The header keeps the keys as UTF-16 literals, while the defaults are asked with a QString.
QString key(const char16_t* name) {
    return QString::fromUtf16(name);
}

// Nothing is stored by removing the key, so the getter then reports no date instead of some
// placeholder.
void setDate(std::optional<fnd::Date> date, const char16_t* name) {
    if (date)
        defaults().setDateForKey(*date, key(name));
    else
        defaults().removeObjectForKey(key(name));
    // Runs after both branches, so a removal is forced to disk just as a new date is.
    defaults().synchronize();
}

} // namespace

std::optional<fnd::Date> migrateToAppStoreGuideEnabledDate() {
    return defaults().dateForKey(key(kMigrateToAppStoreGuideEnabledDateKey));
}

void setMigrateToAppStoreGuideEnabledDate(std::optional<fnd::Date> date) {
    setDate(date, kMigrateToAppStoreGuideEnabledDateKey);
}

std::optional<fnd::Date> lastMigrationGuideShownDate() {
    return defaults().dateForKey(key(kLastMigrationGuideShownDateKey));
}

void setLastMigrationGuideShownDate(std::optional<fnd::Date> date) {
    setDate(date, kLastMigrationGuideShownDateKey);
}

bool isEnablePersonalCalendarOverlayAlertShown() {
    return defaults().boolForKey(key(kEnablePersonalCalendarOverlayAlertShownKey));
}

void setEnablePersonalCalendarOverlayAlertShown(bool shown) {
    defaults().setBoolForKey(shown, key(kEnablePersonalCalendarOverlayAlertShownKey));
    defaults().synchronize();
}

bool isPersonalCalendarOverlayEnabled() {
    return defaults().boolForKey(key(kPersonalCalendarOverlayEnabledValueKey));
}

void setPersonalCalendarOverlayEnabled(bool enabled) {
    defaults().setBoolForKey(enabled, key(kPersonalCalendarOverlayEnabledValueKey));
    defaults().synchronize();
}

// Since a missing integer reads as 0, a stored 0 and a theme that was never chosen look the same
// to the caller.
qint64 personalCalendarThemeIdentifier() {
    return defaults().integerForKey(key(kPersonalCalendarThemeIdentifierKey));
}

void setPersonalCalendarThemeIdentifier(qint64 identifier) {
    defaults().setIntegerForKey(identifier, key(kPersonalCalendarThemeIdentifierKey));
    defaults().synchronize();
}

} // namespace UserDefaultsTKUtils
