// Shortcuts to the standard user defaults. The calls forward unchanged (the defaults write every
// change through on their own; nothing more is forced).
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

namespace UserDefaultsUtils {

fnd::UserDefaults& userDefaults();

void setBoolForKey(bool value, const QString& key);
bool boolForKey(const QString& key);
// A null QVariant removes the key.
void setObjectForKey(const QVariant& value, const QString& key);
QVariant objectForKey(const QString& key);
void removeObjectForKey(const QString& key);

} // namespace UserDefaultsUtils
