/*
 * Gives one identifier per installation from one of two sources, chosen afresh on each call: the
 * management library's identifier info when managed, else the credential store. The unmanaged path
 * reads first, and makes and stores a UUID only when the read gives nothing. One process-wide lock
 * covers the whole lookup, so these steps act as one.
 */
#include "management/dataprotection/ApplicationAppId.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/StringFormat.h"

#include <mutex>

namespace {
// Held from the read to the store; otherwise two threads that both find nothing could each store a
// UUID, and one would return a value already overwritten.
std::mutex gApplicationClassLock;
}

QString ApplicationAppId::appUniqueID() {
    std::lock_guard lock(gApplicationClassLock);
    if (ZulManager::isAppManaged()) {
        const auto info = ZulManager::getSharedIdentifierInfo();
        if (!info)
            return {};
        const QVariant value = info->value(QString::fromUtf16(mgmt::ZulPersistentDeviceId));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }
    fnd::Error readError;
    const QString stored = SecureCredentialManager::crashReportingAppInstanceIdWithError(&readError);
    if (!stored.isEmpty())
        return stored;
    const QVariant readInfo(readError.userInfo());
    // An absent item reads as an error too, so the first use in a new installation also logs this.
    TVN_LOG(TVNLOG_ERROR,
            u"Failed to fetch app UUID with error.domain=%@ and error.code=%ld error.userinfo=%@.",
            readError.domain(), readError.code(), readInfo);
    const QString made = fnd::createUuidString();
    fnd::Error writeError;
    if (!SecureCredentialManager::setCrashReportingAppInstanceIdWithAppUUID(made, &writeError)) {
        const QVariant writeInfo(writeError.userInfo());
        TVN_LOG(
            TVNLOG_ERROR, u"%@",
            fnd::format(
                u"Failed to save crash reporting app UUID. error.domain=%@, error.code=%ld, Error message=%@",
                writeError.domain(), writeError.code(), writeInfo));
        // The unsaved UUID is dropped, since handing it out would give a different identifier on
        // every call until a save succeeds.
        return {};
    }
    return made;
}
