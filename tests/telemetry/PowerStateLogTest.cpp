// The power-state log against UPower and power-profiles-daemon as python3-dbusmock's templates
// play them, on a private bus that stands in for the system bus.
#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "logging/TvnLogFileManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "telemetry/powerstate/PowerSource.h"
#include "telemetry/powerstate/TKPowerStateLogger.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace PowerStateLogTest {

// A private bus with the two services; made once per process (the system bus connection of a
// process is made once).
class PowerServices {
public:
    // The object is never deleted. The constructor stores its error instead of throwing, because a
    // static whose initialisation throws is tried again on the next call; this way each later test
    // gets the same message at once.
    static PowerServices& shared() {
        static auto* services = new PowerServices;
        if (!services->error_.empty())
            throw testsupport::PeerError(services->error_);
        return *services;
    }

    void setDisplayDevice(quint32 state, double percentage) {
        QDBusInterface mock(u"org.freedesktop.UPower"_s, u"/org/freedesktop/UPower"_s,
                            u"org.freedesktop.DBus.Mock"_s, QDBusConnection::systemBus());
        // QtDBus derives the D-Bus signature from the C++ argument types, so the quint32, double
        // and qint64 spellings matter: a plain int in one of those places would not match the
        // mocked method.
        const QDBusMessage reply =
            mock.call(u"SetupDisplayDevice"_s, quint32(2), state, percentage, 10.0, 20.0, 1.0, qint64(600),
                      qint64(0), true, u"battery"_s, quint32(1));
        // Throwing here reports the refused call itself; ignored, it would surface much later as a
        // wait that runs out.
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw testsupport::PeerError("SetupDisplayDevice: " + reply.errorMessage().toStdString());
    }
    void setActiveProfile(const QString& profile) {
        QDBusInterface properties(u"net.hadess.PowerProfiles"_s, u"/net/hadess/PowerProfiles"_s,
                                  u"org.freedesktop.DBus.Properties"_s, QDBusConnection::systemBus());
        // The Set method takes its value as a D-Bus variant, so the string is wrapped in
        // QDBusVariant; a bare QString would be sent as a plain string and change the signature.
        const QDBusMessage reply =
            properties.call(u"Set"_s, u"net.hadess.PowerProfiles"_s, u"ActiveProfile"_s,
                            QVariant::fromValue(QDBusVariant(profile)));
        if (reply.type() == QDBusMessage::ErrorMessage)
            throw testsupport::PeerError("Set ActiveProfile: " + reply.errorMessage().toStdString());
    }

private:
    PowerServices() {
        try {
            bus_ = std::make_unique<testsupport::PrivateSessionBus>();
            const QString address = bus_->address();
            // Must come before the first use of QDBusConnection::systemBus(), since that
            // connection reads the address when it is made and is then kept.
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
            const QStringList environment = {u"DBUS_SYSTEM_BUS_ADDRESS="_s + address};
            for (const auto& [template_, name] :
                 {std::pair{u"upower"_s, u"org.freedesktop.UPower"_s},
                  std::pair{u"power_profiles_daemon"_s, u"net.hadess.PowerProfiles"_s}}) {
                auto mock = std::make_unique<testsupport::PeerProcess>(
                    u"dbusmock "_s + template_,
                    QStringList{u"/usr/bin/python3"_s, u"-m"_s, u"dbusmock"_s, u"--template"_s, template_},
                    directory_.filePath(template_ + u".log"_s), testsupport::PeerProcess::Mode::Child,
                    environment);
                // Copied into an ordinary variable because structured bindings cannot be captured
                // by a lambda before C++20.
                const QString service = name;
                // A running process is not enough: the mock is ready once its service name is
                // registered on the bus. The connection is checked first because interface() is
                // null on a connection that failed.
                mock->waitUntilReady([service]() -> std::optional<QString> {
                    auto bus = QDBusConnection::systemBus();
                    if (bus.isConnected() && bus.interface()->isServiceRegistered(service))
                        return service;
                    return std::nullopt;
                });
                mocks_.push_back(std::move(mock));
            }
        } catch (const testsupport::PeerError& e) {
            error_ = e.what();
        }
    }

    QTemporaryDir directory_;
    std::unique_ptr<testsupport::PrivateSessionBus> bus_;
    std::vector<std::unique_ptr<testsupport::PeerProcess>> mocks_;
    std::string error_;
};

// A file that cannot be opened counts as no lines, and skipping empty parts drops the empty piece
// after the final newline.
QStringList logLines() {
    QFile file(TKPowerStateLogger::powerStateLogFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

class PowerStateLogTest : public ::testing::Test {
protected:
    // The services live for the whole process, so each test first puts them back to a known start:
    // state 2 at 56.7 percent, with the balanced profile.
    void SetUp() override {
        services_ = &PowerServices::shared();
        services_->setDisplayDevice(2, 56.7);
        services_->setActiveProfile(u"balanced"_s);
    }
    // Monitoring is process-wide state and would otherwise carry over into the next test.
    void TearDown() override { PowerSource::stopMonitoring(); }
    PowerServices* services_ = nullptr;
};

TEST_F(PowerStateLogTest, EventsAndServiceChangesBecomeLinesWithTheServicesFacts) {
    auto logger = std::make_unique<TKPowerStateLogger>();
    ASSERT_TRUE(logger->isListening());
    fnd::NotificationCenter::defaultCenter().post(u"UIApplicationDidFinishLaunchingNotification"_s);
    // Entries are written asynchronously, so the file may be read only after this wait.
    logger->waitUntilWritten();
    // The line of an event; signals of the set-up may have added lines of their own before it.
    auto lineOf = [&](const QString& reason) -> QString {
        // The first match wins. The separators on both sides make the reason match as a whole
        // field, not as part of a longer one.
        for (const QString& line : logLines())
            if (line.contains(u", "_s + reason + u", "_s))
                return line;
        return {};
    };
    QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    // Splitting removed the newline, which the header text includes, so it is put back for the
    // comparison.
    EXPECT_EQ(lines[0] + u'\n', TKPowerStateLogger::columnHeadersForPowerStateLogFile());
    // The quoted date (which holds commas of its own), then five fields.
    const QString line = lineOf(u"UIApplicationDidFinishLaunching"_s);
    ASSERT_TRUE(line.startsWith(u'"'));
    // The search starts at 1 to pass the opening quote and stops at the closing quote with its
    // separator, three characters that mid() then skips. For "a, b", R, 57 the closing quote is at
    // 5, and the text from 8 on is R, 57.
    const qsizetype dateEnd = line.indexOf(u"\", "_s, 1);
    ASSERT_GT(dateEnd, 1) << line.toStdString();
    const QStringList fields = line.mid(dateEnd + 3).split(u", "_s);
    // The percentage 56.7 is logged rounded as 57, and state 2 appears as unplugged. NO is the
    // low-power field under the balanced profile.
    EXPECT_EQ(fields,
              (QStringList{u"UIApplicationDidFinishLaunching"_s, u"57"_s, u"UIDeviceBatteryStateUnplugged"_s,
                           u"NO"_s, u"UIBackgroundRefreshStatusAvailable"_s}));

    // The services' own changes arrive as signals.
    services_->setActiveProfile(u"power-saver"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        logger->waitUntilWritten();
        return lineOf(u"NSProcessInfoPowerStateDidChange"_s).contains(u"YES"_s);
    }));
    // Low power mode changes two fields at once: the flag becomes YES and background refresh is
    // reported as denied.
    EXPECT_TRUE(logLines().last().endsWith(
        u"NSProcessInfoPowerStateDidChange, 57, UIDeviceBatteryStateUnplugged, YES, UIBackgroundRefreshStatusDenied_LowPowerMode_On"_s))
        << logLines().last().toStdString();
    // One change of the device has to give two entries, one for the state and one for the level.
    // The profile is still power-saver, hence YES in the level line.
    services_->setDisplayDevice(4, 100);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        logger->waitUntilWritten();
        return logLines().join(u'\n').contains(
            u"UIDeviceBatteryStateDidChange, 100, UIDeviceBatteryStateFull"_s);
    }));
    EXPECT_TRUE(
        logLines().join(u'\n').contains(u"BatteryLevelDidChange, 100, UIDeviceBatteryStateFull, YES"_s));

    // A second "launch" appends.
    const auto before = logLines().size();
    // Dropping the logger and stopping the monitor imitates the end of a process, so the next
    // logger starts from the file alone.
    logger.reset();
    PowerSource::stopMonitoring();
    auto again = std::make_unique<TKPowerStateLogger>();
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification));
    again->waitUntilWritten();
    // Exactly one more line means that the existing content was kept and the header was not
    // written a second time.
    EXPECT_EQ(logLines().size(), before + 1);
    EXPECT_TRUE(logLines().last().contains(u", UIApplicationDidBecomeActive, "_s));
}

TEST_F(PowerStateLogTest, AnOversizedFileIsCutBackAtTheFirstEventOnly) {
    const QString path = TKPowerStateLogger::powerStateLogFilePath();
    // The second size lies exactly on the limit: a file of that size is still kept, and cutting
    // starts above it.
    for (const qint64 size : {qint64(200000), TKPowerStateLogger::kMaximumFileSize}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(fnd::FileManager::writeData(path, QByteArray(size, 'x')).ok());
        auto logger = std::make_unique<TKPowerStateLogger>();
        logger->logPowerStateEventWithReason(u"R"_s);
        logger->waitUntilWritten();
        const QStringList lines = logLines();
        if (size > TKPowerStateLogger::kMaximumFileSize) {
            // After the cut, the header and the new entry are all that remains.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].contains(u", R, "_s));
        } else {
            // The filler has no newline, so the file's first line still begins with it when
            // nothing was cut.
            EXPECT_TRUE(lines.front().startsWith(u"xxxx"_s));
            EXPECT_EQ(QFileInfo(path).size() > size, true);
        }
    }
}

// Values outside the known range are treated differently: a battery state such as 9 gives a null
// string, while a refresh state such as 7 is put into the text as "Unknown status-7".
TEST(PowerStateTexts, BatteryStatesAndBackgroundRefresh) {
    using O = TKWritePowerLogEntryOperation;
    EXPECT_EQ(O::powerStateStringFromBatteryState(0), u"UIDeviceBatteryStateUnknown"_s);
    EXPECT_EQ(O::powerStateStringFromBatteryState(3), u"UIDeviceBatteryStateFull"_s);
    EXPECT_TRUE(O::powerStateStringFromBatteryState(9).isNull());
    // Low power mode overrides the refresh state here: 2 is reported as denied once the flag is
    // true.
    EXPECT_EQ(O::backgroundAppRefreshStringForState(2, true),
              u"UIBackgroundRefreshStatusDenied_LowPowerMode_On"_s);
    EXPECT_EQ(O::backgroundAppRefreshStringForState(0, false), u"UIBackgroundRefreshStatusRestricted"_s);
    EXPECT_EQ(O::backgroundAppRefreshStringForState(7, false), u"Unknown status-7"_s);
}

} // namespace PowerStateLogTest
