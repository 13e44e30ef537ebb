// Where the power-state facts come from: UPower's display device ("Percentage", "State") and
// power-profiles-daemon ("ActiveProfile" "power-saver" is the low-power mode) on the system bus,
// else the files fnd::Device reads. While started, their PropertiesChanged signals are posted on
// the default notification centre as "BatteryLevelDidChange", "UIDeviceBatteryStateDidChange" and
// "NSProcessInfoPowerStateDidChange" (on the main thread).
#pragma once

#include "platform/foundation/Device.h"

#include <memory>

class QObject;

namespace PowerSource {

inline constexpr auto kBatteryLevelDidChangeNotification = u"UIDeviceBatteryLevelDidChangeNotification";
inline constexpr auto kBatteryStateDidChangeNotification = u"UIDeviceBatteryStateDidChangeNotification";
inline constexpr auto kPowerStateDidChangeNotification = u"NSProcessInfoPowerStateDidChangeNotification";

// 0.0 to 1.0, or -1.0 when unknown.
float batteryLevel();
fnd::BatteryState batteryState();
bool isLowPowerModeEnabled();

// Starts listening to the services' changes (idempotent); call on the main thread.
void startMonitoring();
void stopMonitoring();

} // namespace PowerSource
