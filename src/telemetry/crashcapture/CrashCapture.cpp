/*
 * Records a fatal signal in a raw file and turns such files into readable crash reports in a later
 * run. install() prepares everything the handler needs: an open file, the header text and an
 * alternate stack. The handler then only appends numbers, frame addresses and the process's memory
 * map. pendingReports parses those records and resolves the addresses against the recorded map,
 * and reportPendingCrashes hands the texts to the service and clears the records. The record's
 * text layout is a contract between crashHandler and reportFromRecord, so the two must change
 * together.
 */
#include "telemetry/crashcapture/CrashCapture.h"

#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "telemetry/crashreporter/CrashReportingService.h"
#include "telemetry/crashuploader/TvnCrashUploader.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCapturedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// A longer header is cut to this size by install().
constexpr std::size_t kHeaderCapacity = 8192;
// Bounds the record when the stack is very deep, as after endless recursion.
constexpr int kMaxFrames = 128;

// State the handler reads; written once by install() before the handler is set.
int gRecordFd = -1;
// Static storage, filled in advance, so the handler copies finished bytes and formats no paths.
char gHeader[kHeaderCapacity];
std::size_t gHeaderLength = 0;
volatile sig_atomic_t gHandling = 0;

// Continues after a partial write and gives up on an error, since the handler has nobody to report
// it to.
void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Formats by hand because printf is not allowed in a signal handler. The width is fixed at 16
// digits, highest first: 0x1f becomes "0x000000000000001f" and a line feed.
void writeHex(int fd, unsigned long long value) {
    char buffer[19];
    buffer[0] = '0';
    buffer[1] = 'x';
    for (int i = 0; i < 16; ++i)
        buffer[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 0xf];
    buffer[18] = '\n';
    writeAll(fd, buffer, sizeof buffer);
}

void writeDecimal(int fd, long long value) {
    char buffer[24];
    int at = sizeof buffer;
    buffer[--at] = '\n';
    const bool negative = value < 0;
    // Negating as unsigned also works for the smallest long long, whose magnitude has no positive
    // counterpart.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    // Digits are filled in from the end of the buffer backwards. The loop runs at least once, so 0
    // is written as "0"; -11 stores 1, 1 and then the sign.
    do {
        buffer[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        buffer[--at] = '-';
    writeAll(fd, buffer + at, sizeof buffer - at);
}

// May interrupt the program anywhere, even inside malloc with its lock held. It therefore works
// with system calls, stack buffers and the prepared header, and uses no heap, stdio or Qt;
// anything added here has to keep to that.
void crashHandler(int signal, siginfo_t* info, void* context) {
    // If writing the record itself raises another captured signal, the second entry skips to the
    // default action instead of starting a new record inside the first.
    if (gHandling == 0 && gRecordFd >= 0) {
        gHandling = 1;
        const int fd = gRecordFd;
        writeAll(fd, gHeader, gHeaderLength);
        writeText(fd, "time ");
        writeDecimal(fd, static_cast<long long>(::time(nullptr)));
        writeText(fd, "signal ");
        writeDecimal(fd, signal);
        writeText(fd, "code ");
        writeDecimal(fd, info ? info->si_code : 0);
        writeText(fd, "address ");
        writeHex(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0);
        // Unwinding starts at the interrupted code (the context the kernel saved), not in the handler.
        unw_cursor_t cursor;
        if (context &&
            unw_init_local2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) == 0) {
            int frames = 0;
            do {
                unw_word_t ip = 0;
                // An address of 0 marks the end of the stack, or a context that cannot be unwound.
                if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
                    break;
                writeText(fd, "frame ");
                writeHex(fd, ip);
            } while (++frames < kMaxFrames && unw_step(&cursor) > 0);
        }
        // The map comes last because it is copied raw with no end mark: the reader takes
        // everything after this line as the map. It is needed because the load addresses are lost
        // with the process.
        writeText(fd, "maps\n");
        const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        if (maps >= 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(maps, buffer, sizeof buffer)) > 0)
                writeAll(fd, buffer, static_cast<std::size_t>(got));
            ::close(maps);
        }
        ::fsync(fd);
    }
    // SA_RESETHAND has put the default action back: the signal ends the process as it would have.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

QString signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return u"SIGSEGV"_s;
    case SIGBUS:
        return u"SIGBUS"_s;
    case SIGILL:
        return u"SIGILL"_s;
    case SIGFPE:
        return u"SIGFPE"_s;
    case SIGABRT:
        return u"SIGABRT"_s;
    default:
        return u"SIG"_s + QString::number(signal);
    }
}

QString demangled(const char* name) {
    if (!name)
        return {};
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a mangled C++ name, such as "main", fails to demangle and is returned
    // unchanged.
    QString result = QString::fromUtf8(status == 0 && text ? text : name);
    std::free(text);
    return result;
}

QString hex(quint64 value, int width = 16) {
    return u"0x"_s + QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0'));
}

// The file the handler writes into. The name must match the "crash*.raw" pattern of
// pendingReports, as do the names install() gives to earlier records.
const QString kRecordName = u"crash.raw"_s;

} // namespace

namespace CrashCapture {

QString defaultDirectory() {
    return fnd::Paths::join(fnd::Paths::cachesDirectory(), u"CrashCapture"_s);
}

// The handlers are set last, when the file, the stack and the header are ready, because a signal
// may arrive right after the first sigaction. A false result leaves the signal actions and the
// current record descriptor as they were.
bool install(const QString& directory) {
    if (!fnd::FileManager::createDirectory(directory).ok()) {
        std::fprintf(stderr, "Crash capture: the folder %s cannot be made\n", qPrintable(directory));
        return false;
    }
    const QString record = QDir(directory).filePath(kRecordName);
    // An earlier record not yet reported is kept under a name of its own.
    if (QFileInfo(record).size() > 0) {
        const QString aside =
            QDir(directory).filePath(u"crash-%1.raw"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        QFile::rename(record, aside);
    }
    // Opened ahead of the crash, so the handler needs only a descriptor. O_TRUNC empties the file,
    // which is why an earlier record has to be renamed first; mode 0600 limits access to the
    // owner.
    const int fd =
        ::open(QFile::encodeName(record).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "Crash capture: %s cannot be opened\n", qPrintable(record));
        return false;
    }
    // Static because the kernel keeps using this memory after install() returns. After a stack
    // overflow the normal stack has no room left for the handler.
    static std::vector<char> alternateStack(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::close(fd);
        std::fprintf(stderr, "Crash capture: no alternate signal stack\n");
        return false;
    }
    const QByteArray exe = QFile::encodeName(QFileInfo(u"/proc/self/exe"_s).symLinkTarget());
    const QByteArray header = "pid " + QByteArray::number(::getpid()) + "\nexe " + exe + "\nname " +
                              QFileInfo(QString::fromLocal8Bit(exe)).fileName().toUtf8() + "\n";
    gHeaderLength = std::min<std::size_t>(header.size(), kHeaderCapacity);
    std::memcpy(gHeader, header.constData(), gHeaderLength);
    // On a repeated install the previous descriptor is replaced, so it does not leak.
    if (gRecordFd >= 0)
        ::close(gRecordFd);
    gRecordFd = fd;
    for (const int signal : kCapturedSignals) {
        struct sigaction action {};
        action.sa_sigaction = crashHandler;
        // SA_SIGINFO supplies the fault address and the saved context, SA_ONSTACK selects the
        // alternate stack, and SA_RESETHAND restores the default action on entry.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

// Works from the crashed process's map, not from this process's own modules. It returns one frame
// per address in the same order; whatever cannot be resolved stays empty, down to a frame with
// only its address.
std::vector<Frame> symbolise(const std::vector<quint64>& addresses, const QByteArray& maps) {
    std::vector<Frame> frames;
    static char* debuginfoPath = nullptr;
    const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                      &debuginfoPath};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        // fmemopen takes a writable buffer, so the const input is copied.
        QByteArray copy = maps;
        FILE* file = ::fmemopen(copy.data(), static_cast<std::size_t>(copy.size()), "r");
        if (file) {
            dwfl_report_begin(dwfl);
            dwfl_linux_proc_maps_report(dwfl, file);
            dwfl_report_end(dwfl, nullptr, nullptr);
            std::fclose(file);
        }
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        Frame frame;
        frame.address = addresses[i];
        // Frame 0 is the interrupted instruction itself. The others are return addresses, which
        // point just past the call and may already belong to the next source line or function, so
        // they are looked up one byte earlier: 0x1005 is searched as 0x1004.
        const Dwarf_Addr lookup = i == 0 ? addresses[i] : addresses[i] - 1;
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, lookup) : nullptr;
        if (module) {
            Dwarf_Addr start = 0;
            const char* name =
                dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
            frame.module = QString::fromUtf8(name ? name : "");
            frame.moduleBase = start;
            GElf_Off offset = 0;
            GElf_Sym symbol;
            const char* symbolName =
                dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
            if (symbolName) {
                frame.symbol = demangled(symbolName);
                // Adds the byte back, so the offset fits the real address: for 0x1005 in a
                // function at 0x1000, 4 + 1 gives 5.
                frame.symbolOffset = offset + (lookup != addresses[i] ? 1 : 0);
            }
            if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
                int lineNumber = 0;
                const char* source = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
                frame.sourceFile = QString::fromUtf8(source ? source : "");
                frame.sourceLine = lineNumber;
            }
        }
        frames.push_back(frame);
    }
    if (dwfl)
        dwfl_end(dwfl);
    return frames;
}

namespace {

std::optional<PendingReport> reportFromRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // Splits the record at the marker, which is 6 bytes long with both line feeds. A record cut
    // off before the map still gives a report, with addresses but no symbols.
    const qsizetype mapsAt = data.indexOf("\nmaps\n");
    const QByteArray head = mapsAt >= 0 ? data.left(mapsAt) : data;
    const QByteArray maps = mapsAt >= 0 ? data.mid(mapsAt + 6) : QByteArray();
    QString exe, name;
    qint64 pid = 0, time = 0;
    int signal = 0;
    quint64 address = 0;
    std::vector<quint64> addresses;
    for (const QByteArray& line : head.split('\n')) {
        // Splits at the first space only, so an executable path containing spaces stays whole.
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1);
        if (key == "pid")
            pid = value.toLongLong();
        else if (key == "exe")
            exe = QString::fromUtf8(value);
        else if (key == "name")
            name = QString::fromUtf8(value);
        else if (key == "time")
            time = value.toLongLong();
        else if (key == "signal")
            signal = value.toInt();
        else if (key == "address")
            address = value.toULongLong(nullptr, 16);
        else if (key == "frame")
            addresses.push_back(value.toULongLong(nullptr, 16));
    }
    if (signal == 0)
        return std::nullopt; // a record the process never wrote into
    const std::vector<Frame> frames = symbolise(addresses, maps);
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    PendingReport report;
    // Made anew at each reading, so reading the same record twice gives two identifiers. The crash
    // event and the service record must take theirs from the same PendingReport.
    report.crashUuid = fnd::createUuidString();
    report.processName = name.isEmpty() ? bundle.displayName() : name;
    report.recordPath = path;
    const QString when = QDateTime::fromSecsSinceEpoch(time).toString(u"yyyy-MM-dd HH:mm:ss.zzz t"_s);
    QString text;
    text += u"Incident Identifier: "_s + report.crashUuid + u'\n';
    text += u"CrashReporter Key:   TODO\n"_s;
    text += u"Hardware Model:      "_s + fnd::Device::modelName() + u'\n';
    text += u"Process:             "_s + report.processName + u" ["_s + QString::number(pid) + u"]\n"_s;
    text += u"Path:                "_s + exe + u'\n';
    text += u"Identifier:          "_s + bundle.bundleIdentifier() + u'\n';
    text += u"Version:             "_s + bundle.shortVersion() + u" ("_s + bundle.buildNumber() + u")\n"_s;
    text += u"Date/Time:           "_s + when + u'\n';
    text +=
        u"OS Version:          Linux "_s + TvnCrashUploaderHockeyUtility::getCurrentOSVersionString() + u'\n';
    text += u"Report Version:      104\n\n"_s;
    text += u"Exception Type:  "_s + signalName(signal) + u'\n';
    text += u"Exception Codes: "_s + hex(address) + u'\n';
    // The handler records only the stack of the thread it ran on, which is listed here as thread
    // 0.
    text += u"Crashed Thread:  0\n\n"_s;
    text += u"Thread 0 Crashed:\n"_s;
    QStringList images;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        const QString module = frame.module.isEmpty() ? u"???"_s : QFileInfo(frame.module).fileName();
        QString line = QStringLiteral("%1").arg(i, -4) + QStringLiteral("%1").arg(module, -30) + u' ' +
                       hex(frame.address);
        // Without a symbol the line gives the module base and the decimal distance from it, so the
        // address can still be resolved later: 0x1234 in a module at 0x1000 ends in "+ 564".
        if (!frame.symbol.isEmpty())
            line += u' ' + frame.symbol + u" + "_s + QString::number(frame.symbolOffset);
        else
            line +=
                u' ' + hex(frame.moduleBase) + u" + "_s + QString::number(frame.address - frame.moduleBase);
        if (!frame.sourceFile.isEmpty())
            line += u" ("_s + QFileInfo(frame.sourceFile).fileName() + u':' +
                    QString::number(frame.sourceLine) + u')';
        text += line + u'\n';
        if (!frame.module.isEmpty()) {
            const QString image = hex(frame.moduleBase) + u' ' + module + u' ' + frame.module;
            // Several frames usually share a module, which is listed once.
            if (!images.contains(image))
                images << image;
        }
    }
    text += u"\nBinary Images:\n"_s + images.join(u'\n') + u'\n';
    report.text = text;
    return report;
}

} // namespace

std::vector<PendingReport> pendingReports(const QString& directory) {
    std::vector<PendingReport> reports;
    const QDir folder(directory);
    // Matches both the current record and those set aside, so pending crashes are found whether or
    // not install() has already run.
    const QStringList names = folder.entryList({u"crash*.raw"_s}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // The record this process writes into holds nothing until it crashes.
        if (auto report = reportFromRecord(path))
            reports.push_back(std::move(*report));
    }
    return reports;
}

int reportPendingCrashes(const std::shared_ptr<CrashReportingService>& service, const QString& directory) {
    int handed = 0;
    for (const auto& report : pendingReports(directory)) {
        // Without a service or the policy's permission nothing is handed over, yet the record is
        // still cleared below and is not offered again.
        if (service && ZulManager::allowCrashReporting()) {
            if (auto analytics = AnalyticsManager::globalInstance())
                analytics->sendAnalyticsEventForCrashWithUUID(report.crashUuid);
            service->createCrashReportRecord(report.crashUuid, report.text, report.processName, QString(),
                                             QString(), QString());
            service->startCrashReportingService();
            ++handed;
        }
        // The current record is emptied, not deleted, because the handler may hold it open: after
        // a delete, a crash would be written to a file without a name. Clearing comes after the
        // hand-over, so a process that ends in between leaves the record for the next run.
        if (QFileInfo(report.recordPath).fileName() == kRecordName)
            QFile::resize(report.recordPath, 0);
        else
            QFile::remove(report.recordPath);
    }
    return handed;
}

} // namespace CrashCapture
