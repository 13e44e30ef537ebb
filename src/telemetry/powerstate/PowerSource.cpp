/*
 * Reads battery charge, charging state and the low-power profile over D-Bus, and falls back to
 * fnd::Device when a property can't be had. The getters ask the service afresh on each call and
 * cache nothing. Monitoring is separate: a single receiver object, shared by start and stop, turns
 * PropertiesChanged signals into notifications that carry no values, so observers call the getters
 * again for the current state.
 */
#include "telemetry/powerstate/PowerSource.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

using namespace Qt::StringLiterals;

namespace {

const QString kUPowerService = u"org.freedesktop.UPower"_s;
const QString kDisplayDevicePath = u"/org/freedesktop/UPower/devices/DisplayDevice"_s;
const QString kUPowerDeviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString kProfilesService = u"net.hadess.PowerProfiles"_s;
const QString kProfilesPath = u"/net/hadess/PowerProfiles"_s;
const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

// Fetches one property with the standard Get method and blocks the calling thread for the answer.
// No bus, an error reply and a reply of another type all come back as nullopt, which the getters
// take as the cue for their fallback.
std::optional<QVariant> property(const QString& service, const QString& path, const QString& interface,
                                 const QString& name) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusInterface properties(service, path, kPropertiesInterface, bus);
    // The limit is in milliseconds and holds per call, so batteryLevel(), which makes two, can
    // wait about twice as long.
    properties.setTimeout(2000);
    const QDBusReply<QDBusVariant> reply = properties.call(u"Get"_s, interface, name);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().variant();
}

class PowerSignalReceiver : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // The map holds the properties that changed. A signal with both Percentage and State posts two
    // notifications, the level first.
    void deviceChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        auto& center = fnd::NotificationCenter::defaultCenter();
        if (changed.contains(u"Percentage"_s))
            center.post(QString::fromUtf16(PowerSource::kBatteryLevelDidChangeNotification));
        if (changed.contains(u"State"_s))
            center.post(QString::fromUtf16(PowerSource::kBatteryStateDidChangeNotification));
    }
    void profilesChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        if (changed.contains(u"ActiveProfile"_s))
            fnd::NotificationCenter::defaultCenter().post(
                QString::fromUtf16(PowerSource::kPowerStateDidChangeNotification));
    }
};

// Returns the pointer by reference so that start and stop can assign it; null means monitoring is
// off.
PowerSignalReceiver*& receiver() {
    static PowerSignalReceiver* instance = nullptr;
    return instance;
}

} // namespace

namespace PowerSource {

float batteryLevel() {
    const auto present = property(kUPowerService, kDisplayDevicePath, kUPowerDeviceInterface, u"IsPresent"_s);
    const auto percentage =
        property(kUPowerService, kDisplayDevicePath, kUPowerDeviceInterface, u"Percentage"_s);
    // Both answers are needed. A percentage of 57 gives 0.57, while an absent battery gives -1
    // whatever percentage came with it.
    if (percentage && present) {
        if (!present->toBool())
            return -1.0f;
        return static_cast<float>(percentage->toDouble() / 100.0);
    }
    return fnd::Device::batteryLevel();
}

fnd::BatteryState batteryState() {
    const auto state = property(kUPowerService, kDisplayDevicePath, kUPowerDeviceInterface, u"State"_s);
    if (!state)
        return fnd::Device::batteryState();
    // UPower: 1 charging, 2 discharging, 3 empty, 4 fully charged, 5 pending charge, 6 pending discharge.
    switch (state->toUInt()) {
    case 1:
    case 5:
        return fnd::BatteryState::Charging;
    case 2:
    case 3:
    case 6:
        return fnd::BatteryState::Unplugged;
    case 4:
        return fnd::BatteryState::Full;
    // A value that doesn't convert to a number becomes 0 in toUInt() and ends here too.
    default:
        return fnd::BatteryState::Unknown;
    }
}

bool isLowPowerModeEnabled() {
    const auto profile = property(kProfilesService, kProfilesPath, kProfilesService, u"ActiveProfile"_s);
    // A profile that was read settles the question: "balanced" gives false without asking
    // fnd::Device.
    if (profile)
        return profile->toString() == u"power-saver"_s;
    return fnd::Device::isLowPowerModeEnabled();
}

void startMonitoring() {
    if (receiver())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    // No receiver is made without a bus, so a later call can try again.
    if (!bus.isConnected())
        return;
    receiver() = new PowerSignalReceiver;
    // The slot is named by text and looked up at run time, so its name and argument types must
    // match the declaration; a mismatch still compiles.
    bus.connect(kUPowerService, kDisplayDevicePath, kPropertiesInterface, u"PropertiesChanged"_s, receiver(),
                SLOT(deviceChanged(QString, QVariantMap, QStringList)));
    bus.connect(kProfilesService, kProfilesPath, kPropertiesInterface, u"PropertiesChanged"_s, receiver(),
                SLOT(profilesChanged(QString, QVariantMap, QStringList)));
}

void stopMonitoring() {
    if (!receiver())
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    bus.disconnect(kUPowerService, kDisplayDevicePath, kPropertiesInterface, u"PropertiesChanged"_s,
                   receiver(), SLOT(deviceChanged(QString, QVariantMap, QStringList)));
    bus.disconnect(kProfilesService, kProfilesPath, kPropertiesInterface, u"PropertiesChanged"_s, receiver(),
                   SLOT(profilesChanged(QString, QVariantMap, QStringList)));
    delete receiver();
    receiver() = nullptr;
}

} // namespace PowerSource

#include "PowerSource.moc"
