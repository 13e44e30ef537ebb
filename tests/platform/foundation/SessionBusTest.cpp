// Whether a session bus is known, and the rule that none is launched when none is.
#include "platform/foundation/SessionBus.h"

#include "PeerProcess.h"
#include "PrivateSessionBus.h"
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

// A bus that hangs (tests/support/hanging_bus.py) on a socket in `folder`, running until the object
// goes.
class HangingBus {
public:
    HangingBus(const QString& folder, const QString& mode)
        : path_(folder + u"/"_s + mode + u".sock"_s)
        , log_(folder + u"/"_s + mode + u".log"_s)
        , process_(u"hanging bus"_s,
                   {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_HANGING_BUS_SCRIPT), path_, mode}, log_) {
        process_.waitUntilReady([&]() -> std::optional<QString> {
            const auto text = testsupport::readTrimmed(log_);
            return text && text->contains(u"ready"_s) ? text : std::nullopt;
        });
    }
    QByteArray address() const { return "unix:path=" + QFile::encodeName(path_); }

private:
    QString path_;
    QString log_;
    testsupport::PeerProcess process_;
};

// The probe connects, logs in and waits for Hello's reply within its deadline: a real bus answers
// (also when an entry before it fails); one that never finishes the login exchange, one that logs in
// and never answers, and a socket nobody listens at do not, each saying so; an address of a kind
// it cannot probe is left as answering.
TEST(SessionBus, TheProbeTellsABusThatAnswersFromOneThatHangs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testsupport::PrivateSessionBus real;
    const HangingBus noLogin(dir.path(), u"no-login"_s);
    const HangingBus noAnswer(dir.path(), u"no-answer"_s);
    const QByteArray nobody = "unix:path=" + QFile::encodeName(dir.filePath(u"nobody.sock"_s));
    struct Case {
        const char* what;
        QByteArray address;
        int deadlineMs;
        bool answered;
        QString why; // a part of the reason
    };
    const Case cases[] = {
        {"a real bus", real.address().toUtf8(), fnd::SessionBus::kProbeDeadlineMs, true, {}},
        {"a failing entry, then a real bus",
         nobody + ";" + real.address().toUtf8(),
         fnd::SessionBus::kProbeDeadlineMs,
         true,
         {}},
        {"no login exchange", noLogin.address(), 300, false,
         u"did not finish the login exchange within 300 ms"_s},
        {"logged in, no answer", noAnswer.address(), 300, false,
         u"logged in but did not answer within 300 ms"_s},
        {"nobody listens", nobody, 300, false,
         u"connecting to "_s + dir.filePath(u"nobody.sock"_s) + u" failed"_s},
        {"a kind it cannot probe", "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", 300, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fnd::SessionBus::ProbeResult probed = fnd::SessionBus::probe(c.address, c.deadlineMs);
        EXPECT_EQ(probed.answered, c.answered) << probed.why.toStdString();
        EXPECT_TRUE(probed.why.contains(c.why)) << probed.why.toStdString();
        EXPECT_EQ(probed.why.isEmpty(), c.answered);
    }
}

// At start a bus that does not answer the probe is disabled for the run, as a missing one is; one
// that answers is kept, and without one none is launched.
TEST(SessionBus, ABusThatHangsAtStartIsTakenAsNone) {
    const testsupport::ScopedEnvironment saved({"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"});
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const testsupport::PrivateSessionBus real;
    const HangingBus noLogin(dir.path(), u"no-login"_s);
    const HangingBus noAnswer(dir.path(), u"no-answer"_s);
    using State = fnd::SessionBus::StartupBus::State;
    struct Case {
        const char* what;
        std::optional<QByteArray> address;
        State state;
    };
    const Case cases[] = {
        {"a real bus", real.address().toUtf8(), State::Answered},
        {"no login exchange", noLogin.address(), State::Disabled},
        {"logged in, no answer", noAnswer.address(), State::Disabled},
        {"none", std::nullopt, State::NoBus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.address)
            qputenv("DBUS_SESSION_BUS_ADDRESS", *c.address);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const fnd::SessionBus::StartupBus settled = fnd::SessionBus::settleAtStart();
        EXPECT_EQ(settled.state, c.state) << settled.why.toStdString();
        EXPECT_EQ(settled.address, c.state == State::NoBus ? QByteArray() : *c.address);
        EXPECT_EQ(settled.why.isEmpty(), c.state != State::Disabled) << settled.why.toStdString();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                  c.state == State::Answered ? *c.address : QByteArray(fnd::SessionBus::kDisabledAddress));
        EXPECT_EQ(fnd::SessionBus::addressKnown(), c.state == State::Answered);
    }
}

} // namespace

} // namespace session_bus_test
