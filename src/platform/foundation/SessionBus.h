// The desktop session's message bus (D-Bus), and the rule that the application never has one
// launched for it.
//
// Without a known bus address, the first D-Bus user of the process (Qt's platform theme and
// accessibility bridge, the Secret Service client, the desktop-notifications connection, the web
// engine's processes) would have libdbus or GLib start `dbus-launch --autolaunch` on an X11 display,
// and with it a `dbus-daemon --session` that outlives the application. The application goes without
// a bus instead: at its start, before anything touches D-Bus, disableAutoLaunch() sets
// DBUS_SESSION_BUS_ADDRESS to kDisabledAddress, a transport no D-Bus library knows, so every
// connection fails at once and nothing is launched. The programs it starts inherit the setting.
#pragma once

namespace fnd::SessionBus {

// The address that stands for "no bus, and none to be launched".
inline constexpr char kDisabledAddress[] = "disabled:";

// Whether a session bus is there to connect to: DBUS_SESSION_BUS_ADDRESS is neither empty (D-Bus
// takes an empty address as unset) nor kDisabledAddress, or $XDG_RUNTIME_DIR/bus is a socket of this
// user (where D-Bus looks when no address is set).
bool addressKnown();

// With no address known, sets DBUS_SESSION_BUS_ADDRESS to kDisabledAddress and returns true (also
// when it already was, as in a program this application started); otherwise changes nothing and
// returns false. It changes the environment: called before other threads start.
bool disableAutoLaunch();

} // namespace fnd::SessionBus
