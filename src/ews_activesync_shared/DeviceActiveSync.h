// The ActiveSync additions to the device object: the device id and the model name the engines and
// their User-Agent present to servers.
#pragma once

#include <QtCore/QString>

namespace DeviceActiveSync {

// The platform's model name with every space (U+0020) removed.
QString safeDeviceModel();
// A device id: the 32 hexadecimal digits of this device's per-vendor identifier.
QString generateActiveSyncDeviceId();
// Only letters and digits, at most the first 32 of them.
QString getActiveSyncSafeIdentifierForIdentifier(const QString& identifier);

} // namespace DeviceActiveSync
