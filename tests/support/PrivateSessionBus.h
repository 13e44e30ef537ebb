// A D-Bus daemon of a test's own: a session bus on a socket in a temporary folder, with a
// configuration of its own that activates no services (only the peers a test starts answer on it)
// and lets every client own any name and watch every message. Stopped when the object goes.
#pragma once

#include "PeerProcess.h"

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <memory>

namespace testsupport {

class PrivateSessionBus {
public:
    // Starts /usr/bin/dbus-daemon and waits until it has printed its address (it listens then); throws
    // PeerError when it does not come up.
    PrivateSessionBus();

    // Its address ("unix:path=...,guid=..."), for DBUS_SESSION_BUS_ADDRESS (or, standing in for the
    // system bus, DBUS_SYSTEM_BUS_ADDRESS).
    const QString& address() const { return address_; }
    // Whether `name` has an owner on the bus now (asked with dbus-send), for waiting until a peer holds
    // its name.
    bool nameHasOwner(const QString& name) const;
    // A path in the bus's temporary folder, for its peers' logs and records.
    QString filePath(const QString& name) const { return directory_.filePath(name); }

private:
    QTemporaryDir directory_;
    QString address_;
    std::unique_ptr<PeerProcess> daemon_;
};

} // namespace testsupport
