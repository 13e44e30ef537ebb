/*
 * Forwards each call to the standard defaults without a cache or a key prefix, so a value set here
 * is visible to other code that reads the same key there, and keys must not clash.
 */
#include "util/UserDefaultsUtils.h"

namespace UserDefaultsUtils {

fnd::UserDefaults& userDefaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

void setBoolForKey(bool value, const QString& key) {
    userDefaults().setBoolForKey(value, key);
}

bool boolForKey(const QString& key) {
    return userDefaults().boolForKey(key);
}

void setObjectForKey(const QVariant& value, const QString& key) {
    userDefaults().setObjectForKey(value, key);
}

QVariant objectForKey(const QString& key) {
    return userDefaults().objectForKey(key);
}

void removeObjectForKey(const QString& key) {
    userDefaults().removeObjectForKey(key);
}

} // namespace UserDefaultsUtils
