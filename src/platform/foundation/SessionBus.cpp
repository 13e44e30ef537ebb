#include "platform/foundation/SessionBus.h"

#include <QtCore/QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd::SessionBus {

bool addressKnown() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address != kDisabledAddress;
    // libdbus takes this socket only when it is one and belongs to the user; anything else there
    // would still have it launch a bus.
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (runtimeDir.isEmpty())
        return false;
    struct stat status = {};
    const QByteArray path = runtimeDir + "/bus";
    return ::stat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

bool disableAutoLaunch() {
    if (addressKnown())
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray(kDisabledAddress));
    return true;
}

} // namespace fnd::SessionBus
