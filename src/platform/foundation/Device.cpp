/*
 * Answers questions about the machine from kernel text files and a few system calls, and holds the
 * process-wide application state. Files under /sys and most under /proc are reached through
 * systemPath, so one root setting redirects them together; /proc/self/statm and the system calls
 * bypass it. A file that cannot be read becomes empty text, an empty optional or a skipped entry,
 * and the public methods turn that into their fallback value. NetworkSnapshot::current joins sysfs
 * folders, getifaddrs records and routing tables by interface name, and its query methods then
 * work on that copy alone. The root string is shared under a mutex, the application state and the
 * protected-data flag as atomics.
 */
#include "platform/foundation/Device.h"

#include "platform/foundation/NotificationCenter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fnd {

namespace {

std::mutex g_rootMutex;
QString g_systemRoot; // guarded by g_rootMutex

// Where the system file `path` ("/sys/...", "/proc/...") is read from.
QString systemPath(const QString& path) {
    // The result is built while the lock is held, so a caller keeps its own string even if the
    // root changes straight after. This is plain concatenation, so `path` must begin with a slash:
    // root "/tmp/r" and "/proc/meminfo" give "/tmp/r/proc/meminfo".
    std::lock_guard lock(g_rootMutex);
    return g_systemRoot.isEmpty() ? path : g_systemRoot + path;
}

// A file that cannot be opened and one that is empty both give an empty array; callers cannot tell
// them apart and treat both as no data.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString readTrimmed(const QString& path) {
    return QString::fromUtf8(readFile(path)).trimmed();
}

// Empty or non-numeric text fails the conversion, so a missing file gives nullopt while a real 0
// stays a value.
std::optional<qint64> readNumber(const QString& path) {
    bool ok = false;
    const qint64 value = readTrimmed(path).toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// The struct starts zeroed, so its fields read as empty strings if uname fails.
utsname unameInfo() {
    utsname info{};
    ::uname(&info);
    return info;
}

// ---- Routes ----

struct DefaultRoute {
    QString interface;
    quint64 metric = 0;
    int family = 0; // 4 or 6, IPv4 sorts first on equal metrics
};

constexpr unsigned kRouteUp = RTF_UP;
constexpr unsigned kRouteReject = RTF_REJECT;

// /proc/net/route: a header, then "Iface Destination Gateway Flags RefCnt Use Metric Mask ...",
// addresses and flags in hex, the metric in decimal.
void readIpv4DefaultRoutes(std::vector<DefaultRoute>& routes) {
    const QList<QByteArray> lines = readFile(systemPath(QStringLiteral("/proc/net/route"))).split('\n');
    // Starts at 1 to pass over the header line. The empty piece after the last newline has too few
    // fields and is dropped below.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 8)
            continue;
        bool flagsOk = false, metricOk = false, destOk = false, maskOk = false;
        const unsigned flags = fields[3].toUInt(&flagsOk, 16);
        const quint64 metric = fields[6].toULongLong(&metricOk, 10);
        const quint64 destination = fields[1].toULongLong(&destOk, 16);
        const quint64 mask = fields[7].toULongLong(&maskOk, 16);
        if (!flagsOk || !metricOk || !destOk || !maskOk || destination != 0 || mask != 0)
            continue;
        if ((flags & kRouteUp) && !(flags & kRouteReject))
            routes.push_back({QString::fromUtf8(fields[0]), metric, 4});
    }
}

// /proc/net/ipv6_route: "dest plen src splen nexthop metric refcnt use flags iface", all hex.
void readIpv6DefaultRoutes(std::vector<DefaultRoute>& routes) {
    const QList<QByteArray> lines = readFile(systemPath(QStringLiteral("/proc/net/ipv6_route"))).split('\n');
    // There is no header here, so the loop takes in the first line too.
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10)
            continue;
        bool flagsOk = false, metricOk = false;
        const unsigned flags = fields[8].toUInt(&flagsOk, 16);
        // The metric is hex in this table, unlike the IPv4 one: "00000400" is 1024. Reading it as
        // decimal would break the ordering between the two families.
        const quint64 metric = fields[5].toULongLong(&metricOk, 16);
        const bool isDefault = fields[0] == QByteArray(32, '0') && fields[1] == "00";
        if (!flagsOk || !metricOk || !isDefault)
            continue;
        if ((flags & kRouteUp) && !(flags & kRouteReject))
            routes.push_back({QString::fromUtf8(fields[9]), metric, 6});
    }
}

QStringList readDefaultRouteInterfaces() {
    std::vector<DefaultRoute> routes;
    readIpv4DefaultRoutes(routes);
    readIpv6DefaultRoutes(routes);
    // Routes with equal metric and family keep their table order because the sort is stable.
    // Duplicates are dropped only afterwards, so a name keeps the place of its best route: eth0 at
    // 100, wlan0 at 600 and eth0 over IPv6 at 1024 give eth0, wlan0.
    std::stable_sort(routes.begin(), routes.end(), [](const DefaultRoute& a, const DefaultRoute& b) {
        return a.metric != b.metric ? a.metric < b.metric : a.family < b.family;
    });
    QStringList names;
    for (const DefaultRoute& route : routes)
        if (!names.contains(route.interface))
            names.append(route.interface);
    return names;
}

// ---- Addresses ----

struct KernelAddresses {
    QStringList ipv4;
    bool hasAddress = false;
    bool up = false;
};

// getifaddrs returns one entry per address, so an interface can turn up several times; the map
// entry is created at the first and the later ones merge into it. An entry without an address
// still records whether the interface is up. On failure the map is empty.
QMap<QString, KernelAddresses> kernelAddresses() {
    QMap<QString, KernelAddresses> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return result;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        KernelAddresses& info = result[QString::fromUtf8(entry->ifa_name)];
        info.up = info.up || (entry->ifa_flags & IFF_UP);
        if (!entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
                info.ipv4.append(QString::fromLatin1(text));
            info.hasAddress = true;
        } else if (family == AF_INET6) {
            // IPv6 addresses are noted but not listed, so an interface with IPv6 alone has
            // hasAddress true and an empty ipv4 list.
            info.hasAddress = true;
        }
    }
    ::freeifaddrs(list);
    return result;
}

// ---- Application state ----

std::atomic<ApplicationState> g_applicationState{ApplicationState::Active};

void post(const char16_t* name) {
    NotificationCenter::defaultCenter().post(QString::fromUtf16(name));
}

} // namespace

// ---- NetworkSnapshot ---------------------------------------------------------------------------------

NetworkSnapshot NetworkSnapshot::current() {
    NetworkSnapshot snapshot;
    const QString netFolder = systemPath(QStringLiteral("/sys/class/net"));
    const QMap<QString, KernelAddresses> addresses = kernelAddresses();
    // The sysfs folders decide which interfaces exist; addresses and routes only add to them.
    // Sorting by name makes "first interface" in the queries below repeatable.
    const QStringList names = QDir(netFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        NetworkInterface interface;
        interface.name = name;
        const QString folder = netFolder + u'/' + name;
        bool ok = false;
        // The text looks like "0x1003", and base 16 accepts the prefix. Here bit 0x1 (up) is set
        // and bit 0x8 (loopback) is clear. If the file cannot be read, both flags stay false and
        // the interface counts as down.
        const uint flags = readTrimmed(folder + u"/flags").toUInt(&ok, 16);
        interface.up = ok && (flags & IFF_UP);
        interface.loopback = ok && (flags & IFF_LOOPBACK);
        interface.wireless =
            QFileInfo::exists(folder + u"/wireless") || QFileInfo::exists(folder + u"/phy80211");
        if (const auto found = addresses.constFind(name); found != addresses.cend()) {
            interface.ipv4Addresses = found->ipv4;
            interface.hasAddress = found->hasAddress;
        }
        snapshot.interfaces.push_back(std::move(interface));
    }
    snapshot.defaultRouteInterfaces = readDefaultRouteInterfaces();
    return snapshot;
}

// The pointer refers into `interfaces`, so it is valid only while this snapshot lives and the
// vector is unchanged.
const NetworkInterface* NetworkSnapshot::find(const QString& name) const {
    const auto it = std::find_if(interfaces.begin(), interfaces.end(),
                                 [&](const NetworkInterface& interface) { return interface.name == name; });
    return it == interfaces.end() ? nullptr : &*it;
}

std::optional<QString> NetworkSnapshot::internetInterface() const {
    for (const QString& name : defaultRouteInterfaces) {
        // The sources are read one after another, so a route may name an interface that has no
        // entry in the list; hence the null check.
        const NetworkInterface* interface = find(name);
        if (interface && interface->up && !interface->loopback && interface->hasAddress)
            return name;
    }
    return std::nullopt;
}

std::optional<QString> NetworkSnapshot::wifiInterfaceName() const {
    for (const NetworkInterface& interface : interfaces)
        if (interface.wireless)
            return interface.name;
    // Unlike internetInterface, this step does not ask for an address, so an interface still
    // waiting for one can be chosen.
    for (const QString& name : defaultRouteInterfaces) {
        const NetworkInterface* interface = find(name);
        if (interface && interface->up && !interface->loopback)
            return name;
    }
    for (const NetworkInterface& interface : interfaces)
        if (interface.up && !interface.loopback)
            return interface.name;
    return std::nullopt;
}

std::optional<QString> NetworkSnapshot::cellularInterfaceName() const {
    for (const NetworkInterface& interface : interfaces)
        if (interface.name.startsWith(u"wwan"))
            return interface.name;
    return std::nullopt;
}

// ---- Device ------------------------------------------------------------------------------------------

QString Device::machineCode() {
    static const QString code = QString::fromUtf8(unameInfo().machine);
    return code;
}

QString Device::systemName() {
    return QStringLiteral("Linux");
}

QString Device::systemVersion() {
    return QString::fromUtf8(unameInfo().release);
}

QString Device::hostName() {
    // One byte more than is passed to gethostname, and zeroed, so the text is terminated even when
    // a long name is cut off.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromUtf8(name);
}

QString Device::modelName() {
    const QString product = readTrimmed(systemPath(QStringLiteral("/sys/class/dmi/id/product_name")));
    return product.isEmpty() ? QStringLiteral("Linux") : product;
}

std::uint64_t Device::physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would turn into a huge unsigned number, so both values
    // are checked before the cast. 4194304 pages of 4096 bytes give 17179869184.
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

std::uint64_t Device::availableMemory() {
    // Lines such as "MemAvailable:   12345678 kB".
    std::optional<std::uint64_t> available, free;
    for (const QByteArray& line : readFile(systemPath(QStringLiteral("/proc/meminfo"))).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const std::uint64_t kib = fields[1].toULongLong(&ok);
        if (!ok)
            continue;
        if (fields[0] == "MemAvailable:")
            available = kib * 1024;
        else if (fields[0] == "MemFree:")
            free = kib * 1024;
    }
    // Optionals keep a reported 0 apart from a missing line: MemFree is used only when
    // MemAvailable was absent or unparsable.
    return available.value_or(free.value_or(0));
}

std::uint64_t Device::applicationMemory() {
    // "size resident shared ..." in pages.
    const QList<QByteArray> fields = readFile(QStringLiteral("/proc/self/statm")).simplified().split(' ');
    bool ok = false;
    // Splitting empty text still yields one field, so the size check covers an unreadable file;
    // `ok` then stays false and the result is 0. 2500 resident pages of 4096 bytes give 10240000.
    const std::uint64_t pages = fields.size() > 1 ? fields[1].toULongLong(&ok) : 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return ok && pageSize > 0 ? pages * std::uint64_t(pageSize) : 0;
}

QMap<QString, QStringList> Device::ipv4Addresses() {
    QMap<QString, QStringList> result;
    const QMap<QString, KernelAddresses> addresses = kernelAddresses();
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it)
        if (it->up && !it->ipv4.isEmpty())
            result.insert(it.key(), it->ipv4);
    return result;
}

std::optional<QString> Device::wifiInterfaceName() {
    // Each call takes a fresh snapshot. To get answers that agree with one another, take one
    // NetworkSnapshot and query that.
    return NetworkSnapshot::current().wifiInterfaceName();
}

std::optional<QString> Device::cellularInterfaceName() {
    return NetworkSnapshot::current().cellularInterfaceName();
}

namespace {

// The folder of the first system battery, or empty.
QString batteryFolder() {
    const QString folder = systemPath(QStringLiteral("/sys/class/power_supply"));
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString supply = folder + u'/' + name;
        // Peripherals such as a wireless mouse also report type "Battery" but have scope "Device".
        // A supply with no scope file reads as empty text and so counts as a system battery.
        if (readTrimmed(supply + u"/type") == u"Battery" && readTrimmed(supply + u"/scope") != u"Device")
            return supply;
    }
    return {};
}

} // namespace

float Device::batteryLevel() {
    const QString battery = batteryFolder();
    if (battery.isEmpty())
        return -1.0f;
    if (const auto capacity = readNumber(battery + u"/capacity"))
        return std::clamp(float(*capacity) / 100.0f, 0.0f, 1.0f);
    // Without a capacity file the charge is a ratio, and each pair keeps to one unit, energy or
    // charge: 41000000 of 50000000 gives 0.82. The test on the total prevents a division by zero.
    for (const auto& [now, full] :
         {std::pair(u"/energy_now", u"/energy_full"), std::pair(u"/charge_now", u"/charge_full")}) {
        const auto current = readNumber(battery + now);
        const auto total = readNumber(battery + full);
        if (current && total && *total > 0)
            return std::clamp(float(*current) / float(*total), 0.0f, 1.0f);
    }
    return -1.0f;
}

BatteryState Device::batteryState() {
    const QString battery = batteryFolder();
    if (battery.isEmpty())
        return BatteryState::Unknown;
    const QString status = readTrimmed(battery + u"/status");
    if (status == u"Charging")
        return BatteryState::Charging;
    if (status == u"Discharging")
        return BatteryState::Unplugged;
    if (status == u"Full" || status == u"Not charging")
        return BatteryState::Full;
    return BatteryState::Unknown;
}

bool Device::isLowPowerModeEnabled() {
    // Where the firmware offers no platform profile the text is empty, and the answer is false.
    return readTrimmed(systemPath(QStringLiteral("/sys/firmware/acpi/platform_profile"))) == u"low-power";
}

namespace {
std::atomic<bool> gProtectedDataAvailable{true};
} // namespace

bool Device::isProtectedDataAvailable() {
    return gProtectedDataAvailable.load();
}

void Device::setProtectedDataAvailable(bool available) {
    // Only the flag changes; no notification is posted.
    gProtectedDataAvailable.store(available);
}

ApplicationState Device::applicationState() {
    return g_applicationState.load();
}

void Device::setApplicationState(ApplicationState state) {
    // One step at a time towards `state`; the order of Active, Inactive, Background is the path.
    for (ApplicationState now = g_applicationState.load(); now != state; now = g_applicationState.load()) {
        // The state is read again on each pass, so every step starts from the state held at that
        // moment. From Active to Background this posts WillResignActive, stores Inactive, stores
        // Background, then posts DidEnterBackground. "Will" notifications go out before the store
        // and "Did" ones after it, so the order of the two lines in each branch matters to
        // observers that read applicationState.
        if (now == ApplicationState::Active) {
            post(kApplicationWillResignActiveNotification);
            g_applicationState = ApplicationState::Inactive;
        } else if (now == ApplicationState::Background) {
            post(kApplicationWillEnterForegroundNotification);
            g_applicationState = ApplicationState::Inactive;
        } else if (state == ApplicationState::Background) {
            g_applicationState = ApplicationState::Background;
            post(kApplicationDidEnterBackgroundNotification);
        } else {
            // Reached only from Inactive with Active as the target, since the other cases are
            // taken above and equality ends the loop.
            g_applicationState = ApplicationState::Active;
            post(kApplicationDidBecomeActiveNotification);
        }
    }
}

void Device::setSystemRootForTesting(const QString& root) {
    // Later systemPath calls see the new root; paths already built keep the old one.
    std::lock_guard lock(g_rootMutex);
    g_systemRoot = root;
}

} // namespace fnd
