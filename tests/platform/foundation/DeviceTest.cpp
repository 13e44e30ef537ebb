/*
 * Checks device facts two ways: against a fake /sys and /proc tree built in a temporary folder,
 * and against the machine the tests run on. The fake-tree tests write small kernel-style files,
 * call the static queries, then change files and ask again, so they also pin down which source
 * wins when several are present. The root override and the application state are process-wide, so
 * the fixtures put them back after each test. Interface selection is also checked on hand-built
 * snapshots without files. The last part records notifications while the application state moves,
 * along with the state that observers see at that moment.
 */
#include "platform/foundation/Device.h"

#include "TestSupport.h"
#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSysInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace device_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

// A fake /sys and /proc that Device reads instead of the real ones.
class FakeSystem : public testing::Test {
protected:
    // The folder is checked before it becomes the root, so a failed temporary folder stops the
    // test instead of redirecting Device to a bad path.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        Device::setSystemRootForTesting(root_.path());
    }
    // The override outlives the fixture object, and the DeviceNetwork and DeviceFacts tests in the
    // same process expect to read the real system.
    void TearDown() override { Device::setSystemRootForTesting({}); }

    // The path is appended to the root as it stands, so it must begin with a slash. Parent folders
    // are created on demand, and Truncate replaces earlier content, which lets a test rewrite one
    // file between checks. A failing ASSERT leaves this helper but not the calling test.
    void write(const QString& path, const QByteArray& content) {
        const QString full = root_.path() + path;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void makeDir(const QString& path) { ASSERT_TRUE(QDir().mkpath(root_.path() + path)); }
    // Takes a folder, not a single file, and deletes its whole subtree. This is how a test makes
    // an interface vanish.
    void remove(const QString& path) { QDir(root_.path() + path).removeRecursively(); }

    // The flags are the text of the sysfs file, such as "0x1003", without the newline, which is
    // added here. An interface is marked wireless by the mere presence of a wireless folder; that
    // folder stays empty.
    void addInterface(const QString& name, const QByteArray& flags, bool wireless = false) {
        write(u"/sys/class/net/"_s + name + u"/flags"_s, flags + '\n');
        if (wireless)
            makeDir(u"/sys/class/net/"_s + name + u"/wireless"_s);
    }

    // Built with the fixture, so each test starts with an empty tree of its own. Qt replaces the
    // XXXXXX with a unique suffix and deletes the folder when the member is destroyed.
    QTemporaryDir root_{QDir(testsupport::dataRoot()).filePath(u"sys-XXXXXX"_s)};
};

// Column line at the top of the IPv4 route table. Written by itself it makes a table that exists
// but holds no routes.
const QByteArray kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The flags are positional bools, so their order matters: up, hasAddress, wireless, loopback.
NetworkInterface interface(const QString& name, bool up, bool hasAddress, bool wireless = false,
                           bool loopback = false) {
    NetworkInterface result;
    result.name = name;
    result.up = up;
    result.hasAddress = hasAddress;
    result.wireless = wireless;
    result.loopback = loopback;
    return result;
}

} // namespace

// ---- Network interfaces ------------------------------------------------------------------------------

TEST(DeviceNetworkSnapshot, ChoosesTheInternetWifiAndCellularInterfaces) {
    // The routes list the interfaces of default routes, best one first. An expected nullopt means
    // that no interface qualifies for that role.
    struct Case {
        const char* what;
        std::vector<NetworkInterface> interfaces;
        QStringList routes;
        std::optional<QString> internet, wifi, cellular;
    };
    const auto lo = interface(u"lo"_s, true, true, false, true);
    const std::vector<Case> cases = {
        {"wired desktop",
         {interface(u"enp3s0"_s, true, true), lo},
         {u"enp3s0"_s},
         u"enp3s0"_s,
         u"enp3s0"_s,
         std::nullopt},
        {"laptop on Wi-Fi with a cable plugged in but unused",
         {interface(u"enp0s31f6"_s, true, true), lo, interface(u"wlp2s0"_s, true, true, true)},
         {u"wlp2s0"_s},
         u"wlp2s0"_s,
         u"wlp2s0"_s,
         std::nullopt},
        {"Wi-Fi down: still the Wi-Fi interface",
         {interface(u"eth0"_s, true, true), interface(u"wlan0"_s, false, false, true)},
         {u"eth0"_s},
         u"eth0"_s,
         u"wlan0"_s,
         std::nullopt},
        {"on a modem",
         {interface(u"wlan0"_s, true, false, true), interface(u"wwan0"_s, true, true)},
         {u"wwan0"_s},
         u"wwan0"_s,
         u"wlan0"_s,
         u"wwan0"_s},
        {"lowest-metric route on an interface without address: the next one",
         {interface(u"tun0"_s, true, false), interface(u"eth0"_s, true, true)},
         {u"tun0"_s, u"eth0"_s},
         u"eth0"_s,
         u"tun0"_s,
         std::nullopt},
        {"route on a down interface",
         {interface(u"eth0"_s, false, true), interface(u"eth1"_s, true, true)},
         {u"eth0"_s},
         std::nullopt,
         u"eth1"_s,
         std::nullopt},
        {"route on loopback only",
         {lo, interface(u"eth0"_s, true, true)},
         {u"lo"_s},
         std::nullopt,
         u"eth0"_s,
         std::nullopt},
        {"route on an interface that is gone", {lo}, {u"ppp0"_s}, std::nullopt, std::nullopt, std::nullopt},
        {"no routes, no interfaces", {}, {}, std::nullopt, std::nullopt, std::nullopt},
        {"cellular interface without a link",
         {interface(u"eth0"_s, true, true), interface(u"wwan1"_s, false, false)},
         {u"eth0"_s},
         u"eth0"_s,
         u"eth0"_s,
         u"wwan1"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkSnapshot snapshot;
        snapshot.interfaces = c.interfaces;
        // NetworkSnapshot::current() delivers interfaces sorted by name, as the kernel table test
        // expects, so the hand-built lists get the same order. It matters where the first suitable
        // interface is taken.
        std::sort(snapshot.interfaces.begin(), snapshot.interfaces.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        // Not sorted: the order of the routes is their priority.
        snapshot.defaultRouteInterfaces = c.routes;
        EXPECT_EQ(snapshot.internetInterface(), c.internet);
        EXPECT_EQ(snapshot.wifiInterfaceName(), c.wifi);
        EXPECT_EQ(snapshot.cellularInterfaceName(), c.cellular);
    }
}

using DeviceSystemFiles = FakeSystem;

TEST_F(DeviceSystemFiles, ReadsInterfacesAndDefaultRoutesFromTheKernelTables) {
    // The lowest bit means up, which is the difference between 0x1003 on eth0 and 0x1002 on eth1.
    // The 0x8 within lo's 0x9 marks loopback.
    addInterface(u"lo"_s, "0x9");
    addInterface(u"eth0"_s, "0x1003");
    addInterface(u"eth1"_s, "0x1002"); // down
    addInterface(u"wlan0"_s, "0x1003", true);
    addInterface(u"wwan0"_s, "0x1091");
    // Flags that cannot be parsed must not drop the interface: it stays in the list and counts as
    // down.
    addInterface(u"odd0"_s, "garbage");
    // Both eth1 rows have metric 0, so accepting either of them would put eth1 at the front of the
    // result. The last row has too few columns and must be skipped without spoiling the others.
    write(u"/proc/net/route"_s,
          kRouteHeader +
              // a subnet route, not a default one
              "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
              // default routes: metrics 600, 100 and a reject route and a route that is not up
              "wlan0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
              "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
              "eth1\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
              "eth1\t00000000\t00000000\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
              "short line\n");
    // Metrics are hexadecimal here but decimal in the IPv4 table. Reading 00000400 as 400 would
    // rank wwan0 ahead of wlan0 with its 600; as 1024 it comes after.
    write(u"/proc/net/ipv6_route"_s,
          // the kernel's reject default route on lo, a default route on wwan0 (metric 0x400 = 1024),
          // a second one on eth0 and a non-default route
          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
          "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
          "fe800000000000000000000000000001 00000400 00000002 00000000 00000003    wwan0\n"
          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
          "fe800000000000000000000000000001 00000064 00000002 00000000 00000003     eth0\n"
          "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
          "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n");

    const NetworkSnapshot snapshot = NetworkSnapshot::current();
    QStringList names;
    for (const auto& i : snapshot.interfaces)
        names << i.name;
    // Sorted by name, not in the order of creation above, where lo came first.
    EXPECT_EQ(names, (QStringList{u"eth0"_s, u"eth1"_s, u"lo"_s, u"odd0"_s, u"wlan0"_s, u"wwan0"_s}));
    EXPECT_TRUE(snapshot.find(u"eth0"_s)->up);
    EXPECT_FALSE(snapshot.find(u"eth1"_s)->up);
    EXPECT_TRUE(snapshot.find(u"lo"_s)->loopback);
    EXPECT_FALSE(snapshot.find(u"odd0"_s)->up);
    EXPECT_TRUE(snapshot.find(u"wlan0"_s)->wireless);
    EXPECT_FALSE(snapshot.find(u"eth0"_s)->wireless);
    // An unknown name gives a null pointer, so a caller has to check before using the result.
    EXPECT_EQ(snapshot.find(u"nope"_s), nullptr);

    // eth0 (IPv4 100, IPv6 100), wlan0 (600), wwan0 (1024); reject and down routes left out.
    EXPECT_EQ(snapshot.defaultRouteInterfaces, (QStringList{u"eth0"_s, u"wlan0"_s, u"wwan0"_s}));
    // The static queries take no snapshot and look at the files again on each call, which is why
    // the edits below show at once without a refresh.
    EXPECT_EQ(Device::wifiInterfaceName(), u"wlan0"_s);
    EXPECT_EQ(Device::cellularInterfaceName(), u"wwan0"_s);

    // Without wireless interfaces the default route's interface plays Wi-Fi.
    remove(u"/sys/class/net/wlan0"_s);
    EXPECT_EQ(Device::wifiInterfaceName(), u"eth0"_s);
    // Without routes, the first interface that is up and not loopback.
    write(u"/proc/net/route"_s, kRouteHeader);
    // An empty table is valid input and means no routes.
    write(u"/proc/net/ipv6_route"_s, "");
    EXPECT_EQ(Device::wifiInterfaceName(), u"eth0"_s);
    remove(u"/sys/class/net/eth0"_s);
    // With eth0 gone, eth1 and odd0 are down and lo is loopback, which leaves wwan0 although it is
    // a cellular interface.
    EXPECT_EQ(Device::wifiInterfaceName(), u"wwan0"_s);
    remove(u"/sys/class/net/wwan0"_s);
    // The interfaces still present are eth1, lo and odd0, and none of them is both up and not
    // loopback.
    EXPECT_EQ(Device::wifiInterfaceName(), std::nullopt);
    EXPECT_EQ(Device::cellularInterfaceName(), std::nullopt);
}

// The root is an empty folder here, so a missing file or folder has to read as an empty result
// rather than an error.
TEST_F(DeviceSystemFiles, MissingTablesGiveNoInterfacesAndNoRoutes) {
    const NetworkSnapshot snapshot = NetworkSnapshot::current();
    EXPECT_TRUE(snapshot.interfaces.empty());
    EXPECT_TRUE(snapshot.defaultRouteInterfaces.isEmpty());
    EXPECT_EQ(snapshot.internetInterface(), std::nullopt);
}

// Runs without the fake root, so the expectations hold for whatever interfaces the machine has,
// even none.
TEST(DeviceNetwork, Ipv4AddressesOfTheRealInterfaces) {
    const auto addresses = Device::ipv4Addresses();
    const QRegularExpression dotted(u"^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"_s);
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        // An interface without an IPv4 address must be absent from the map rather than present
        // with an empty list.
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        for (const QString& address : it.value())
            EXPECT_TRUE(dotted.match(address).hasMatch()) << address.toStdString();
    }
    // The machine may have no configured loopback, so it is checked just when listed.
    if (addresses.contains(u"lo"_s)) {
        EXPECT_TRUE(addresses.value(u"lo"_s).contains(u"127.0.0.1"_s));
    }
    // Every interface listed is up in the kernel's table, with the same addresses.
    const NetworkSnapshot snapshot = NetworkSnapshot::current();
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        const NetworkInterface* found = snapshot.find(it.key());
        // Fatal, because the next lines dereference the pointer.
        ASSERT_NE(found, nullptr) << it.key().toStdString();
        EXPECT_TRUE(found->up);
        EXPECT_EQ(found->ipv4Addresses, it.value());
    }
}

// ---- Battery, memory, model ----------------------------------------------------------------------------

TEST_F(DeviceSystemFiles, BatteryLevelAndStateFromThePowerSupplies) {
    // With no power supplies at all, the level is -1, not 0, so that it can't be mistaken for an
    // empty battery.
    EXPECT_EQ(Device::batteryLevel(), -1.0f);
    EXPECT_EQ(Device::batteryState(), BatteryState::Unknown);

    // A mains supply and a mouse's battery are not the system battery.
    write(u"/sys/class/power_supply/AC/type"_s, "Mains\n");
    write(u"/sys/class/power_supply/AC/online"_s, "1\n");
    // This one has type Battery and a readable capacity of 5; the Device scope is what rules it
    // out. If it counted, the level would be 0.05.
    write(u"/sys/class/power_supply/hidpp_battery_0/type"_s, "Battery\n");
    write(u"/sys/class/power_supply/hidpp_battery_0/scope"_s, "Device\n");
    write(u"/sys/class/power_supply/hidpp_battery_0/capacity"_s, "5\n");
    write(u"/sys/class/power_supply/hidpp_battery_0/status"_s, "Discharging\n");
    EXPECT_EQ(Device::batteryLevel(), -1.0f);
    EXPECT_EQ(Device::batteryState(), BatteryState::Unknown);

    // BAT1 is written before BAT0 and has a capacity, yet the checks below follow BAT0. While BAT0
    // has no charge data the level stays -1 and does not fall through to BAT1's 10 percent.
    write(u"/sys/class/power_supply/BAT1/type"_s, "Battery\n");
    write(u"/sys/class/power_supply/BAT1/capacity"_s, "10\n");
    write(u"/sys/class/power_supply/BAT0/type"_s, "Battery\n");
    // "Not charging" counts as Full, while an unrecognised or blank status gives Unknown.
    const std::vector<std::pair<QByteArray, BatteryState>> states = {
        {"Charging", BatteryState::Charging}, {"Discharging", BatteryState::Unplugged},
        {"Full", BatteryState::Full},         {"Not charging", BatteryState::Full},
        {"Unknown", BatteryState::Unknown},   {"", BatteryState::Unknown},
    };
    for (const auto& [status, expected] : states) {
        write(u"/sys/class/power_supply/BAT0/status"_s, status + '\n');
        EXPECT_EQ(Device::batteryState(), expected) << status.constData();
    }
    // BAT0 comes first; its charge from capacity, else energy, else charge counters.
    EXPECT_EQ(Device::batteryLevel(), -1.0f);
    // 1500000 / 3000000 gives 0.5. The files added next show the priority, since the older ones
    // stay in place.
    write(u"/sys/class/power_supply/BAT0/charge_now"_s, "1500000\n");
    write(u"/sys/class/power_supply/BAT0/charge_full"_s, "3000000\n");
    EXPECT_FLOAT_EQ(Device::batteryLevel(), 0.5f);
    // 30000000 / 40000000 gives 0.75, which now wins over the 0.5 from the charge counters.
    write(u"/sys/class/power_supply/BAT0/energy_now"_s, "30000000\n");
    write(u"/sys/class/power_supply/BAT0/energy_full"_s, "40000000\n");
    EXPECT_FLOAT_EQ(Device::batteryLevel(), 0.75f);
    write(u"/sys/class/power_supply/BAT0/capacity"_s, "87\n");
    EXPECT_FLOAT_EQ(Device::batteryLevel(), 0.87f);
    // A capacity above 100 is capped, so the level never leaves the range up to 1.
    write(u"/sys/class/power_supply/BAT0/capacity"_s, "120\n"); // miscalibrated
    EXPECT_FLOAT_EQ(Device::batteryLevel(), 1.0f);
    // A capacity that is no number is treated as missing, so the level returns to the energy
    // ratio.
    write(u"/sys/class/power_supply/BAT0/capacity"_s, "n/a\n");
    EXPECT_FLOAT_EQ(Device::batteryLevel(), 0.75f);
}

TEST_F(DeviceSystemFiles, AvailableMemoryAndModelName) {
    EXPECT_EQ(Device::availableMemory(), 0u);
    // Without a MemAvailable line, MemFree stands in. The table counts in kB and the result in
    // bytes: 100000 * 1024 = 102400000.
    write(u"/proc/meminfo"_s, "MemTotal:       16000000 kB\nMemFree:          100000 kB\n");
    EXPECT_EQ(Device::availableMemory(), 100000ull * 1024);
    write(u"/proc/meminfo"_s,
          "MemTotal:       16000000 kB\nMemFree:          100000 kB\nMemAvailable:    8000000 kB\n");
    // The product, 8192000000, does not fit in 32 bits, hence the ull literal.
    EXPECT_EQ(Device::availableMemory(), 8000000ull * 1024);

    EXPECT_EQ(Device::modelName(), u"Linux"_s);
    // A name of nothing but white space counts as no name, so the fallback stays.
    write(u"/sys/class/dmi/id/product_name"_s, "  \n");
    EXPECT_EQ(Device::modelName(), u"Linux"_s);
    // Spaces at the ends are trimmed while those between the words are kept.
    write(u"/sys/class/dmi/id/product_name"_s, " ThinkPad X1 Carbon Gen 9 \n");
    EXPECT_EQ(Device::modelName(), u"ThinkPad X1 Carbon Gen 9"_s);
}

// Exact values are compared where Qt offers the same fact; memory figures change from run to run,
// so they get bounds.
TEST(DeviceFacts, SystemAndMemoryOfThisMachine) {
    EXPECT_FALSE(Device::machineCode().isEmpty());
    EXPECT_EQ(Device::systemName(), u"Linux"_s);
    EXPECT_EQ(Device::systemVersion(), QSysInfo::kernelVersion());
    EXPECT_EQ(Device::hostName(), QSysInfo::machineHostName());
    const auto physical = Device::physicalMemory();
    EXPECT_GT(physical, 0u);
    EXPECT_GT(Device::availableMemory(), 0u);
    EXPECT_LE(Device::availableMemory(), physical);
    EXPECT_GT(Device::applicationMemory(), 0u);
    EXPECT_LT(Device::applicationMemory(), physical);
}

// ---- Application state ---------------------------------------------------------------------------------

class DeviceApplicationState : public testing::Test {
protected:
    // The state is read inside the observer, which shows whether a notice is posted before or
    // after the state changes.
    struct Seen {
        QString name;
        ApplicationState stateDuringNotice;
        bool operator==(const Seen&) const = default;
    };

    // Observers are registered with neither an object nor a queue. The test compares seen_
    // straight after setApplicationState without running a loop, so the notices must arrive before
    // that call returns.
    void SetUp() override {
        for (const char16_t* name :
             {kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
              kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification}) {
            tokens_.push_back(NotificationCenter::defaultCenter().addObserverForName(
                QString::fromUtf16(name), nullptr, nullptr, [this](const Notification& n) {
                    seen_.push_back({n.name, Device::applicationState()});
                }));
        }
    }
    // The observers capture this, so their tokens go before the fixture does, and before the reset
    // to Active, which is itself a state change. The reset matters because the test begins by
    // expecting Active.
    void TearDown() override {
        tokens_.clear();
        Device::setApplicationState(ApplicationState::Active);
    }

    std::vector<ObserverToken> tokens_;
    std::vector<Seen> seen_;
};

TEST_F(DeviceApplicationState, MovesStepByStepAndPostsEachStep) {
    using S = ApplicationState;
    // The "will" notices are seen with the old state and the "did" notices with the new one:
    // resign still sees Active, and foreground still sees Background.
    const Seen resign{u"UIApplicationWillResignActiveNotification"_s, S::Active};
    const Seen background{u"UIApplicationDidEnterBackgroundNotification"_s, S::Background};
    const Seen foreground{u"UIApplicationWillEnterForegroundNotification"_s, S::Background};
    const Seen active{u"UIApplicationDidBecomeActiveNotification"_s, S::Active};
    struct Step {
        S to;
        std::vector<Seen> expected;
    };
    EXPECT_EQ(Device::applicationState(), S::Active);
    // The steps form a chain, each starting where the previous one ended, so they can't be
    // reordered freely. Active to Background passes through Inactive and posts two notices,
    // Inactive to Background posts one, and setting the current state again posts none.
    const std::vector<Step> steps = {
        {S::Active, {}},
        {S::Background, {resign, background}},
        {S::Background, {}},
        {S::Active, {foreground, active}},
        {S::Inactive, {resign}},
        {S::Background, {background}},
        {S::Inactive, {foreground}},
        {S::Active, {active}},
    };
    for (const auto& step : steps) {
        // Cleared before the change, so the comparison covers this step's notices and their order.
        seen_.clear();
        Device::setApplicationState(step.to);
        EXPECT_EQ(Device::applicationState(), step.to);
        EXPECT_EQ(seen_, step.expected) << "to " << int(step.to);
    }
}

} // namespace device_test
