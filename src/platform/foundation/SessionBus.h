// The desktop session's message bus (D-Bus), and the rules that the application never has one
// launched for it and never waits on one that hangs.
//
// Without a known bus address, the first D-Bus user of the process (Qt's platform theme and
// accessibility bridge, the Secret Service client, the desktop-notifications connection, the web
// engine's processes) would have libdbus or GLib start `dbus-launch --autolaunch` on an X11 display,
// and with it a `dbus-daemon --session` that outlives the application. The application goes without
// a bus instead: at its start, before anything touches D-Bus, disableAutoLaunch() sets
// DBUS_SESSION_BUS_ADDRESS to kDisabledAddress, a transport no D-Bus library knows, so every
// connection fails at once and nothing is launched. The programs it starts inherit the setting.
//
// A bus that is known but hangs (it never finishes the login exchange, or never answers once logged
// in) would hold every library that connects to it: GLib's g_bus_get_sync waits without a bound, Qt
// and libdbus 25 s per call. settleAtStart() probes the bus once, on a worker, within
// kProbeDeadlineMs: it connects, logs in (EXTERNAL) and waits for the reply to Hello. A bus that does
// not answer in time is disabled for the whole run as a missing one is.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace fnd::SessionBus {

// The address that stands for "no bus, and none to be launched".
inline constexpr char kDisabledAddress[] = "disabled:";

// How long the probe at start may take, connection, login and Hello together.
inline constexpr int kProbeDeadlineMs = 3000;

// Whether a session bus is there to connect to: DBUS_SESSION_BUS_ADDRESS is neither empty (D-Bus
// takes an empty address as unset) nor kDisabledAddress, or $XDG_RUNTIME_DIR/bus is a socket of this
// user (where D-Bus looks when no address is set).
bool addressKnown();

// The address a D-Bus client connects to: DBUS_SESSION_BUS_ADDRESS, else "unix:path=" and the
// runtime folder's socket; empty when none is known.
QByteArray address();

// With no address known, sets DBUS_SESSION_BUS_ADDRESS to kDisabledAddress and returns true (also
// when it already was, as in a program this application started); otherwise changes nothing and
// returns false. It changes the environment: called before other threads start.
bool disableAutoLaunch();

struct ProbeResult {
    bool answered = false;
    // Why it did not answer (empty when it did), in words: "it did not finish the login exchange
    // within 3000 ms", "connecting to /run/user/1000/bus failed: Connection refused".
    QString why;
};

// Connects to the bus at `address` (D-Bus's syntax: entries separated by ";", each tried in turn;
// "unix:path=", "unix:abstract=" and "tcp:" with a numeric or local host are probed), logs in and
// waits for the reply to Hello, all within `deadlineMs`. A bus that answers the login exchange but
// refuses this login (a TCP bus that wants a cookie) answers; an address with no entry of those
// kinds is taken as answering, since it cannot be probed.
ProbeResult probe(const QByteArray& address, int deadlineMs);

struct StartupBus {
    enum class State {
        Answered, // the bus answered the probe: it is used
        NoBus,    // none is known: disabled, none is launched
        Disabled, // the bus did not answer the probe in time: disabled for the run
    };
    State state = State::NoBus;
    QByteArray address; // the bus that was probed (Answered, Disabled)
    QString why;        // for Disabled: what the probe said
};

// At start, before anything touches D-Bus and before other threads start (it changes the
// environment): disableAutoLaunch(), and with a bus known, probe() it on a worker for at most
// kProbeDeadlineMs; one that did not answer is disabled as a missing one is.
StartupBus settleAtStart();

} // namespace fnd::SessionBus
