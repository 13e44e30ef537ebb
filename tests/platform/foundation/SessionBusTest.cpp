// Whether a session bus is known, and the rule that none is launched when none is.
#include "platform/foundation/SessionBus.h"

#include "ScopedEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace session_bus_test {

using namespace Qt::StringLiterals;

namespace {

// A listening-free Unix socket bound at `path` (what a bus leaves in the runtime folder), closed with
// the object.
class BoundSocket {
public:
    explicit BoundSocket(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min(sizeof address.sun_path - 1, size_t(name.size())));
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(SessionBus, AKnownAddressIsKeptAndNoneIsDisabled) {
    const testsupport::ScopedEnvironment saved({"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString withSocket = dir.filePath(u"with-socket"_s);
    const QString withFile = dir.filePath(u"with-file"_s);
    const QString empty = dir.filePath(u"empty"_s);
    for (const QString& folder : {withSocket, withFile, empty})
        ASSERT_TRUE(QDir().mkpath(folder));
    const BoundSocket socket(withSocket + u"/bus"_s);
    ASSERT_TRUE(socket.bound());
    QFile file(withFile + u"/bus"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* what;
        std::optional<QByteArray> address; // DBUS_SESSION_BUS_ADDRESS (nothing: unset)
        std::optional<QString> runtimeDir; // XDG_RUNTIME_DIR (nothing: unset)
        bool known;
    };
    const Case cases[] = {
        {"an address", "unix:path=/run/user/1000/bus", empty, true},
        {"an address, no runtime folder", "unix:abstract=/tmp/dbus-x", std::nullopt, true},
        {"no address, the runtime folder's socket", std::nullopt, withSocket, true},
        {"an empty address counts as none", "", withSocket, true},
        {"no address, no runtime folder", std::nullopt, std::nullopt, false},
        {"no address, an empty runtime folder", std::nullopt, empty, false},
        {"no address, a file that is no socket", std::nullopt, withFile, false},
        {"an empty address, an empty runtime folder", "", empty, false},
        {"disabled already", "disabled:", withSocket, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto set = [&] {
            if (c.address)
                qputenv("DBUS_SESSION_BUS_ADDRESS", *c.address);
            else
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            if (c.runtimeDir)
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtimeDir));
            else
                qunsetenv("XDG_RUNTIME_DIR");
        };
        set();
        EXPECT_EQ(fnd::SessionBus::addressKnown(), c.known);
        EXPECT_EQ(fnd::SessionBus::disableAutoLaunch(), !c.known);
        if (c.known) {
            // Left as it was.
            EXPECT_EQ(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), c.address.has_value());
            if (c.address)
                EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), *c.address);
        } else {
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(fnd::SessionBus::kDisabledAddress));
            EXPECT_FALSE(fnd::SessionBus::addressKnown());
            // Asked again (a program this one started): still without a bus.
            EXPECT_TRUE(fnd::SessionBus::disableAutoLaunch());
            EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray(fnd::SessionBus::kDisabledAddress));
        }
    }
}

} // namespace

} // namespace session_bus_test
