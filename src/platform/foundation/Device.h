// Facts about the machine, the system, the network interfaces and the application's state.
//
// Every fact is read when asked for (the machine code once per process), from the kernel and these
// files: /sys/class/net, /sys/class/power_supply, /sys/class/dmi/id/product_name, /proc/net/route,
// /proc/net/ipv6_route and /proc/meminfo. `setSystemRootForTesting` makes those files come from
// below another folder; interface addresses always come from the kernel (getifaddrs).
//
// The application code asks for the interfaces of a phone: "en0" (Wi-Fi) and "pdp_ip0" (cellular).
// `wifiInterfaceName()` and `cellularInterfaceName()` name the interfaces of this machine that play
// those parts.
//
// All members may be called from any thread; setApplicationState belongs to the main thread.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace fnd {

// Posted on the default notification centre (with no sender) as the application state changes; see
// Device::setApplicationState for the order.
inline constexpr auto kApplicationWillResignActiveNotification = u"UIApplicationWillResignActiveNotification";
inline constexpr auto kApplicationDidEnterBackgroundNotification =
    u"UIApplicationDidEnterBackgroundNotification";
inline constexpr auto kApplicationWillEnterForegroundNotification =
    u"UIApplicationWillEnterForegroundNotification";
inline constexpr auto kApplicationDidBecomeActiveNotification = u"UIApplicationDidBecomeActiveNotification";

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

enum class BatteryState { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };

struct NetworkInterface {
    QString name;
    bool up = false;
    bool loopback = false;
    bool wireless = false;
    QStringList ipv4Addresses; // dotted, in the kernel's order
    bool hasAddress = false;   // any IPv4 or IPv6 address
};

// The network interfaces and default routes at one moment, and what they mean for the application.
struct NetworkSnapshot {
    std::vector<NetworkInterface> interfaces; // every interface in /sys/class/net, by name
    // Interfaces with a default route that is up and not a reject route (IPv4 and IPv6), lowest
    // metric first (IPv4 first on equal metrics), each named once.
    QStringList defaultRouteInterfaces;

    static NetworkSnapshot current();

    const NetworkInterface* find(const QString& name) const;
    // The interface traffic to the internet leaves by: the first default-route interface that is up,
    // not loopback and has an address.
    std::optional<QString> internetInterface() const;
    // The Wi-Fi stand-in: the first wireless interface (up or not); else the first default-route
    // interface that is up and not loopback; else the first non-loopback interface that is up.
    std::optional<QString> wifiInterfaceName() const;
    // The cellular stand-in: the first interface named "wwan...", if any.
    std::optional<QString> cellularInterfaceName() const;
};

class Device {
public:
    // The machine's hardware name (`uname -m`, "x86_64"), read once per process.
    static QString machineCode();
    // "Linux".
    static QString systemName();
    // The kernel release (`uname -r`, "6.1.0-13-amd64"): present on every distribution and
    // numeric first, so versions can be compared.
    static QString systemVersion();
    // The machine's host name (the user-given name of the device).
    static QString hostName();
    // The DMI product name when readable and not blank, else "Linux".
    static QString modelName();

    // Bytes of RAM in all; bytes available to new work without swapping (MemAvailable, else
    // MemFree; 0 when unreadable); bytes of RAM this process occupies (resident set; 0 when
    // unreadable).
    static std::uint64_t physicalMemory();
    static std::uint64_t availableMemory();
    static std::uint64_t applicationMemory();

    // Interface name -> its IPv4 addresses, dotted, over every interface that is up and has one
    // (loopback included).
    static QMap<QString, QStringList> ipv4Addresses();
    // NetworkSnapshot::current() answers.
    static std::optional<QString> wifiInterfaceName();
    static std::optional<QString> cellularInterfaceName();

    // The first system battery of /sys/class/power_supply (type "Battery", not a peripheral's):
    // its charge from 0.0 to 1.0, or -1.0 when there is no battery or it tells no charge; its state:
    // "Charging" -> Charging, "Discharging" -> Unplugged, "Full" and "Not charging" (plugged in and
    // held) -> Full, anything else or no battery -> Unknown.
    static float batteryLevel();
    static BatteryState batteryState();
    // The power-saving mode: the firmware's platform profile (/sys/firmware/acpi/platform_profile,
    // set by the session's power profile) is "low-power".
    static bool isLowPowerModeEnabled();

    // The application's state, Active until told otherwise.
    static ApplicationState applicationState();
    // Moves the state one step at a time along Active <-> Inactive <-> Background, posting on the
    // poster's thread, for each step:
    //   Active -> Inactive:      WillResignActive, then the state changes;
    //   Inactive -> Background:  the state changes, then DidEnterBackground;
    //   Background -> Inactive:  WillEnterForeground, then the state changes;
    //   Inactive -> Active:      the state changes, then DidBecomeActive.
    // Setting the current state posts nothing. Called by the application shell (and tests).
    static void setApplicationState(ApplicationState state);

    // Whether the application's protected data can be read (on a phone: the device is unlocked).
    // A desktop session always can; the application shell and tests may say otherwise.
    static bool isProtectedDataAvailable();
    // Whether this runs on a device simulator: a build of this system never does.
    static bool isSimulator() { return false; }
    static void setProtectedDataAvailable(bool available);

    // Reads the files named above from below `root` ("/sys/..." becomes root + "/sys/..."); an
    // empty root restores the real files.
    static void setSystemRootForTesting(const QString& root);
};

} // namespace fnd
