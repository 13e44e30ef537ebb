// UIApplication(AppId): the installation identifier, one per installation (web-analytics client id,
// crash-report installation id, feature-flag device key).
#pragma once

#include <QtCore/QString>

namespace ApplicationAppId {
// Managed: the library's persistent device identifier (null when it has none); nothing is stored.
// Unmanaged: the upper-case UUID kept in the credential store, made and stored on first use; null
// when it can be neither read nor stored (the next call tries again).
QString appUniqueID();
} // namespace ApplicationAppId
