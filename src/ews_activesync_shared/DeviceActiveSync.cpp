#include "ews_activesync_shared/DeviceActiveSync.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QFile>

namespace DeviceActiveSync {

QString safeDeviceModel() {
    QString model = fnd::Device::modelName();
    model.remove(QChar(u' '));
    return model;
}

namespace {

// The per-vendor identifier: a UUID derived from the machine id, the application's vendor and the
// installation's data root, so that one installation keeps one identifier while two installations
// on one machine (two users, two profiles) never present the same device to a server, where they
// would invalidate each other's sync state; a random one when the machine has no id.
QString identifierForVendor() {
    QFile file(QStringLiteral("/etc/machine-id"));
    QByteArray machineId;
    if (file.open(QIODevice::ReadOnly))
        machineId = file.readAll().trimmed();
    if (machineId.isEmpty())
        return fnd::createUuidString();
    const QString vendor = fnd::Bundle::mainBundle().bundleIdentifier().section(QChar(u'.'), 0, 1);
    const QByteArray seed = machineId + '/' + vendor.toUtf8() + '/' + fnd::Paths::dataRoot().toUtf8();
    const QByteArray digest = fnd::sha256(seed).left(16).toHex().toUpper();
    return QString::fromLatin1(digest.mid(0, 8) + '-' + digest.mid(8, 4) + '-' + digest.mid(12, 4) + '-' +
                               digest.mid(16, 4) + '-' + digest.mid(20, 12));
}

} // namespace

QString generateActiveSyncDeviceId() {
    return getActiveSyncSafeIdentifierForIdentifier(identifierForVendor());
}

QString getActiveSyncSafeIdentifierForIdentifier(const QString& identifier) {
    QString safe;
    for (const QChar c : identifier) {
        if (safe.size() == 32)
            break;
        if (c.isLetterOrNumber())
            safe.append(c);
    }
    return safe;
}

} // namespace DeviceActiveSync
