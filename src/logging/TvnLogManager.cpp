/*
 * Decides which logger receives the process's log calls, starts it on first use and passes on the
 * calls its settings let through. A call loads the shared logger from an atomic pointer without
 * locking; if there is none, the start reads the settings from the user defaults and takes the
 * management library's logger or, failing that, a TvnLogManager. Starts and replacements run under
 * one recursive mutex, and each replacement also republishes the level gate. TvnLogManager keeps
 * the settings, stores changes in the user defaults and hands lines to its wrapper. Helpers for
 * mode texts and URL masking stand apart from this path.
 */
#include "logging/TvnLogManager.h"

#include "logging/TvnLog.h"
#include "logging/TvnLogFilter.h"
#include "logging/TvnWrapperLogger.h"
#include "logging/framework/LogFramework.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QFile>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

// Open until a logger is set, because no level is known before that. Afterwards it holds the level
// of the application's own logger, or 0 while that logger is disabled.
std::atomic<int> gTvnLogLevelGate{kTvnLogLevelGateOpen};

namespace {

// The shared logger and the start-up state. Every log call reads the logger, so the hot path loads
// one atomic raw pointer; the objects themselves are kept alive for the rest of the process (a
// replaced logger may still be in use by a call that loaded it a moment before). Starts are
// serialised so that two first calls make one logger.
std::atomic<TvnLoggerObject*> gSharedLogger{nullptr};
// Recursive because the locked functions call each other: a start calls setSharedLogger, which
// calls refreshLevelGate, and each takes the lock. A plain mutex would block its own thread there.
std::recursive_mutex gStartMutex;
// The owning counterpart of the raw pointer, read and changed under gStartMutex. Change both
// through setSharedLogger so that they name the same object.
std::shared_ptr<TvnLoggerObject> gSharedLoggerRef;
// Entries are not removed, not even by TVNLOG_resetForTesting, which keeps a raw pointer loaded
// earlier valid.
std::vector<std::shared_ptr<TvnLoggerObject>> gKeptLoggers;

// Publishes the level gate of the shared logger (see gTvnLogLevelGate): after the logger changes and
// after a change of the application's logger's level or state. Serialised with the starts, so that
// the last one to run publishes the state of the moment.
void refreshLevelGate() {
    std::lock_guard lock(gStartMutex);
    int gate = kTvnLogLevelGateOpen;
    // The cast fails for no logger and for the management library's logger, and the gate stays
    // open in both cases: the first has no level yet, and level changes of the second are not
    // followed here. acceptingLogger then does the filtering.
    if (const auto* own = dynamic_cast<const TvnLogManager*>(gSharedLogger.load(std::memory_order_acquire)))
        gate = own->isEnabled() ? own->logLevel() : 0;
    // Relaxed order is enough, since the gate is a single number and no other data is read on the
    // strength of it.
    gTvnLogLevelGate.store(gate, std::memory_order_relaxed);
}

void setSharedLogger(const std::shared_ptr<TvnLoggerObject>& logger) {
    std::lock_guard lock(gStartMutex);
    // Setting the same logger twice keeps one entry, and null, which means "no logger", is not
    // kept.
    if (logger && std::find(gKeptLoggers.begin(), gKeptLoggers.end(), logger) == gKeptLoggers.end())
        gKeptLoggers.push_back(logger);
    gSharedLoggerRef = logger;
    // The release store pairs with the acquire loads, so a thread that sees the pointer also sees
    // the finished object. It follows the keeping above, so no thread can load a logger that is
    // not yet held.
    gSharedLogger.store(logger.get(), std::memory_order_release);
    // Must follow the store, because the gate is worked out from the pointer just published.
    refreshLevelGate();
}
// The folder given at the latest start that chose one; it has meaning only while gLogsPathGiven is
// true. Both are used under gStartMutex.
QString gCurrentLogsDirectory;
bool gLogsPathGiven = false;
std::shared_ptr<TvnLogManager> gOnceInstance;
// Tells whether the one-time instance was made, apart from whether it is the shared logger now: a
// later start may have replaced it.
bool gOnceCreated = false;

// Relative to the main bundle's folder; managementLibraryPath makes the full path.
constexpr const char* kLibraryRelativePath = "RezoraZovov.bundle/RezoraZovov.dylib";
constexpr const char* kLoggerInstanceFunction = "TvnWrapperGetLoggerInstance";

fnd::UserDefaults& defaults() {
    return fnd::UserDefaults::standardUserDefaults();
}

QString pointerText(const void* p) {
    return fnd::format(u"%p", p);
}

// The management library's logger object seen through the logger-object operations.
class TvnWrapperLoggerObject : public TvnLoggerObject {
public:
    explicit TvnWrapperLoggerObject(const TvnWrapperLoggerInstance* instance)
        : instance_(instance) {}

    bool isEnabled() const override {
        // Entries of the library's function table may be null. Without this one the logger counts
        // as disabled and receives no lines.
        return instance_->isEnabled && instance_->isEnabled(instance_->context);
    }
    int logLevel() const override {
        // Without the function the level is 0, which lets nothing through, since call levels begin
        // at 1.
        return instance_->logLevel ? instance_->logLevel(instance_->context) : 0;
    }
    void logMessageFromModule(const QString& module, int level, const char* file, const char* function,
                              unsigned line, QStringView format,
                              std::initializer_list<fnd::FormatArg> args) override {
        if (!instance_->logMessage || module.isNull() || format.isNull())
            return;
        // Named variables keep the UTF-8 buffers alive during the call below; the pointers handed
        // to the library end with this method.
        const QByteArray moduleUtf8 = module.toUtf8();
        // The format is applied here, so the library receives finished text and needs to know
        // nothing of the argument types.
        const QByteArray text = fnd::formatArgs(format, args).toUtf8();
        instance_->logMessage(instance_->context, moduleUtf8.constData(), level, file, function, line,
                              text.constData());
    }
    // The table's functions take int, so the flag is passed as 1 or 0.
    void setEnabled(bool enabled) override { call(instance_->setEnabled, enabled ? 1 : 0); }
    void setLoggingMode(int mode) override { call(instance_->setLoggingMode, mode); }
    void setLogLevel(int level) override { call(instance_->setLogLevel, level); }
    void setMaxLogFileCount(int count) override { call(instance_->setMaxLogFileCount, count); }
    void setMaxLogFileSizeInMB(int size) override { call(instance_->setMaxLogFileSizeInMB, size); }
    void setLoggerType(int type) override { call(instance_->setLoggerType, type); }

private:
    void call(void (*fn)(void*, int), int value) {
        // A setting that the library has no function for is silently ignored.
        if (fn)
            fn(instance_->context, value);
    }
    // Not owned and not freed here. It is non-null, as getWrapperLoggerInstance checks that first,
    // and the library behind it is not closed.
    const TvnWrapperLoggerInstance* instance_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The entry point

namespace {
// The logger when a call at `level` and `kind` is written, else null.
TvnLoggerObject* acceptingLogger(int level, int kind) {
    // The usual way through costs one atomic load and no lock; the mutex comes in only when a
    // start is needed.
    TvnLoggerObject* logger = gSharedLogger.load(std::memory_order_acquire);
    if (!logger) {
        // The first log call of the process starts the logger with the default folder. The pointer
        // is loaded again afterwards because a start can end without a logger, for instance while
        // user preferences are unavailable. That line is dropped, and the next call tries again.
        TvnLogManager::TvnLoggerInitialize();
        logger = gSharedLogger.load(std::memory_order_acquire);
        if (!logger)
            return nullptr;
    }
    if (!logger->isEnabled())
        return nullptr;
    if (level < 1)
        return nullptr;
    // Calls of the library kind stop at level 5, however high the logger's level is set.
    if (kind == kTvnLogKindLibrary && level >= 6)
        return nullptr;
    // At logger level 4, calls of level 1 to 4 pass and 5 does not.
    if (logger->logLevel() < level)
        return nullptr;
    return logger;
}
} // namespace

bool TVNLOG_wouldLog(int level, int kind) {
    // Asks the same function as the logging calls, so the answers can't drift apart. Asking may
    // itself start the logger.
    return acceptingLogger(level, kind) != nullptr;
}

void TVNLOG_logMessageWithArgList(const QString& module, int level, int kind, const char* file,
                                  const char* function, unsigned line, QStringView format,
                                  std::initializer_list<fnd::FormatArg> args) {
    // Tested before the filter, so a call without module or format does not start the logger.
    // isNull is meant: an empty but non-null text goes on.
    if (module.isNull() || format.isNull())
        return;
    if (TvnLoggerObject* logger = acceptingLogger(level, kind))
        logger->logMessageFromModule(module, level, file, function, line, format, args);
}

void TVNLOG_logLiteralFormatWithArgList(const QString& module, int level, int kind, const char* file,
                                        const char* function, unsigned line, QStringView literalFormat,
                                        std::initializer_list<fnd::FormatArg> args) {
    if (module.isNull() || literalFormat.isNull())
        return;
    // Same filter as above, but another method of the logger, so that the text reaches it marked
    // as a literal format.
    if (TvnLoggerObject* logger = acceptingLogger(level, kind))
        logger->logMessageWithLiteralFormat(module, level, file, function, line, literalFormat, args);
}

std::optional<QVariantMap> TVNLOG_compressLogs() {
    return TvnLogManager::createZippedLogFilesAtPath(QString());
}

void TVNLOG_flush() {
    logfw::LogFramework::shared().flush();
}

void TVNLOG_resetForTesting() {
    std::lock_guard lock(gStartMutex);
    // Loggers already published stay in gKeptLoggers, so a call still running on another thread
    // keeps a valid object. Settings in the user defaults are not reset.
    setSharedLogger(nullptr);
    gCurrentLogsDirectory.clear();
    gLogsPathGiven = false;
    gOnceInstance.reset();
    // Lets the next start build a new one-time instance, possibly for another folder.
    gOnceCreated = false;
    // Flushed before the loggers are removed, so that waiting lines still reach them.
    logfw::LogFramework::shared().flush();
    logfw::LogFramework::shared().removeAllLoggers();
}

// ---------------------------------------------------------------------------------------------
// Start-up

std::shared_ptr<TvnLoggerObject> TvnLogManager::sharedLogger() {
    std::lock_guard lock(gStartMutex);
    // Returns the present logger without starting one, so the result may be null.
    return gSharedLoggerRef;
}

bool TvnLogManager::isUserDefaultsAvailableForLogsPath(const QString& path) {
    // A given path, the case of an extension, is taken as available without asking the device;
    // only starts without a path wait for protected data.
    if (!path.isEmpty()) {
        logfw::consoleLog(fnd::format(
            u"TVNLogger : Exception case where we are logging for an extension to the path %@", path));
        return true;
    }
    return fnd::Device::isProtectedDataAvailable();
}

// One handle for the whole process, shared with the management bridge: opened with immediate
// binding on first success and kept open; a failed open is not remembered, so the library is found
// once it has appeared.
void* TvnLogManager::GetLibraryHandle() {
    static std::atomic<void*> handle{nullptr};
    static std::mutex openMutex;
    if (void* open = handle.load(std::memory_order_acquire))
        return open;
    std::lock_guard lock(openMutex);
    // Looked at again under the lock, as another thread may have opened the library while this one
    // waited.
    if (void* open = handle.load(std::memory_order_acquire))
        return open;
    const QString path = managementLibraryPath();
    if (!fnd::FileManager::fileExists(path))
        return nullptr;
    // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a later log call,
    // and RTLD_LOCAL keeps the library's symbols from serving other libraries.
    void* opened = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // After a failure this stores null, the same as the initial state, so the next call tries
    // again.
    handle.store(opened, std::memory_order_release);
    return opened;
}

QString TvnLogManager::managementLibraryPath() {
    return fnd::Paths::join(fnd::Bundle::mainBundle().bundlePath(),
                            QString::fromLatin1(kLibraryRelativePath));
}

// Each missing step, be it library, function or instance, gives null, and the start then falls
// back to the application's own logger. Every successful call makes a new wrapper object around
// the pointer it is given.
std::shared_ptr<TvnLoggerObject> TvnLogManager::getWrapperLoggerInstance() {
    void* handle = GetLibraryHandle();
    if (!handle)
        return nullptr;
    auto function =
        reinterpret_cast<TvnWrapperGetLoggerInstanceFunction>(::dlsym(handle, kLoggerInstanceFunction));
    if (!function)
        return nullptr;
    const TvnWrapperLoggerInstance* instance = function();
    logfw::consoleLog(fnd::format(u"TVNLogger : Fetched dylib handler %@",
                                  instance ? pointerText(instance) : QStringLiteral("(null)")));
    if (!instance)
        return nullptr;
    return std::make_shared<TvnWrapperLoggerObject>(instance);
}

std::shared_ptr<TvnLoggerObject> TvnLogManager::sharedInstanceWithLogsDirectory(const QString& path) {
    std::lock_guard lock(gStartMutex);
    // The path counts on the first call alone; later calls ignore it.
    if (!gOnceCreated) {
        // Set before the instance is built, so that a nested call on the same thread, which the
        // recursive mutex lets in, does not build a second one.
        gOnceCreated = true;
        if (!path.isEmpty())
            logfw::consoleLog(fnd::format(u"TVNLogger : Initialising tvnDiagLogger shared instance for the "
                                          u"first time for logs directory %@..",
                                          path));
        gOnceInstance = std::make_shared<TvnLogManager>(path);
        setSharedLogger(gOnceInstance);
    }
    // The shared logger of the moment, which need not be the one-time instance: it may be the
    // management library's or one made for another folder.
    return gSharedLoggerRef;
}

std::shared_ptr<TvnLoggerObject> TvnLogManager::sharedInstance() {
    return sharedInstanceWithLogsDirectory(QString());
}

std::shared_ptr<TvnLoggerObject> TvnLogManager::createLoggerInstanceWithLogsDirectory(const QString& path) {
    return sharedInstanceWithLogsDirectory(path);
}

void TvnLogManager::TvnLoggerInitialize() {
    TvnLoggerInitializeWithLogsPath(QString());
}

void TvnLogManager::TvnLoggerInitializeWithLogsPath(const QString& path) {
    // Held for the whole start, so settings, path and logger change together and a second starter
    // finds the finished result.
    std::lock_guard lock(gStartMutex);
    // Returns before anything is read or changed, so a later call can do the complete start.
    if (!isUserDefaultsAvailableForLogsPath(path)) {
        logfw::consoleLog(QStringLiteral(
            "TVNLogger : User preferences are not yet available. Returning from Logger initializer.."));
        return;
    }
    logfw::consoleLog(QStringLiteral("TVNLogger : User preferences are available. Initialising Logger.."));
    defaults().reload();

    // Only a different path after an earlier one drops the logger, so that the code below makes a
    // new one. With the same path or none the present logger stays and just has its settings
    // applied again.
    if (!path.isEmpty() && gLogsPathGiven && path != gCurrentLogsDirectory) {
        logfw::consoleLog(QStringLiteral(
            "Initialise called not for the first time, maybe the user wants to change the logs path"));
        setSharedLogger(nullptr);
    }

    // Used when nothing has been stored: level 4, mode 3 (file 1 plus console 2), files of 2 MB
    // and at most 5 of them.
    int level = 4, mode = 3, size = 2, count = 5;
    bool enabled = true;
    // The flag tells stored settings apart from absent ones, so a stored level of 0 or a stored
    // "disabled" is respected.
    if (defaults().boolForKey(kTvnLoggerInitialized)) {
        level = static_cast<int>(defaults().integerForKey(kTvnLoggerDictKeyLogLevel));
        mode = static_cast<int>(defaults().integerForKey(kTvnLoggerDictKeyMode));
        size = static_cast<int>(defaults().integerForKey(kTvnLoggerDictKeyMaxFileSize));
        count = static_cast<int>(defaults().integerForKey(kTvnLoggerDictKeyMaxFileCount));
        enabled = defaults().boolForKey(kTvnLoggerDictKeyLogEnabled);
    } else {
        logfw::consoleLog(
            QStringLiteral("TVNLogger : User defaults were not available. Using standard defaults .."));
        defaults().setIntegerForKey(level, kTvnLoggerDictKeyLogLevel);
        defaults().setIntegerForKey(mode, kTvnLoggerDictKeyMode);
        defaults().setIntegerForKey(size, kTvnLoggerDictKeyMaxFileSize);
        defaults().setIntegerForKey(count, kTvnLoggerDictKeyMaxFileCount);
        defaults().setBoolForKey(enabled, kTvnLoggerDictKeyLogEnabled);
        // Written after the values, so the flag stands for a full set of settings.
        defaults().setBoolForKey(true, kTvnLoggerInitialized);
    }

    std::shared_ptr<TvnLoggerObject> logger = gSharedLoggerRef;
    if (!logger) {
        // The management library's logger has precedence; the application's own is made only when
        // there is none.
        logger = getWrapperLoggerInstance();
        if (logger) {
            setSharedLogger(logger);
        } else {
            logfw::consoleLog(
                QStringLiteral("TVNLogger : Couldn't fetch Rezorazovov.dylib instance, perhaps initialising "
                               "for the first time or a non wrapped App .."));
            if (path.isEmpty()) {
                // Without a path the one-time instance is used, which logs below Documents.
                logger = sharedInstanceWithLogsDirectory(QString());
            } else if (!gLogsPathGiven) {
                // The first path is recorded and goes to the one-time instance. If that was
                // already made without a path, the call just returns the present shared logger.
                gCurrentLogsDirectory = path;
                gLogsPathGiven = true;
                logger = sharedInstanceWithLogsDirectory(path);
            } else if (path == gCurrentLogsDirectory) {
                logger = sharedInstanceWithLogsDirectory(path);
            } else {
                gCurrentLogsDirectory = path;
                // A changed path needs an object of its own, because
                // sharedInstanceWithLogsDirectory would not build a second instance.
                logger = std::make_shared<TvnLogManager>(path);
                setSharedLogger(logger);
            }
        }
        if (!logger) {
            logfw::consoleLog(
                QStringLiteral("TVNLogger : *** ERROR *** Error initializing Tovrin Diagnostics logger."));
            return;
        }
    }

    // Applied to a new and to an existing logger alike. TvnLogManager skips values it already has:
    // a fresh one with the standard settings changes only its mode, from the constructor's 1 to 3.
    logger->setEnabled(enabled);
    logger->setLoggingMode(mode);
    logger->setLogLevel(level);
    logger->setMaxLogFileCount(count);
    logger->setMaxLogFileSizeInMB(size);
    logger->setLoggerType(1);

    if (path.isEmpty()) {
        logfw::consoleLog(QStringLiteral(
            "TVNLogger : Log path is nil, hence using default documents directory for logging purposes."));
    } else {
        bool isDirectory = false;
        // Affects the console message alone; the logger is already set and stays so whatever is
        // found at the path.
        if (fnd::FileManager::fileExists(path, &isDirectory) && isDirectory)
            logfw::consoleLog(
                fnd::format(u"TVNLogger : Logger successfully initialised for logging to logpath %@", path));
        else
            logfw::consoleLog(fnd::format(u"TVNLogger : Could not open TovrinLogs folder at path %@", path));
    }
}

// ---------------------------------------------------------------------------------------------
// Mode texts and thread numbers

QString TvnLogManager::defaultLogTargetString() {
    return logTargetStringFromMode(defaultLogMode());
}

// Finds the words anywhere and in any case: "File, CONSOLE" gives 1 | 2 = 3. A null text, or one
// naming neither, gives 1, so the result always has a target.
int TvnLogManager::logTargetFromString(const QString& text) {
    if (text.isNull())
        return 1;
    int mode = 0;
    if (text.contains(QStringLiteral("file"), Qt::CaseInsensitive))
        mode |= 1;
    if (text.contains(QStringLiteral("console"), Qt::CaseInsensitive))
        mode |= 2;
    return mode == 0 ? 1 : mode;
}

QString TvnLogManager::logTargetStringFromMode(int mode) {
    const char* file = "file";
    const char* console = "console";
    const char* remote = "remote";
    // The mode is a sum of bits: file 1, console 2 and remote 4, so 6 is "console,remote". 0 gives
    // a null text without complaint, and a value outside 0 to 7 is logged as an error.
    switch (mode) {
    case 0:
        return QString();
    case 1:
        return QString::fromLatin1(file);
    case 2:
        return QString::fromLatin1(console);
    case 4:
        return QString::fromLatin1(remote);
    case 3:
        return fnd::format(u"%s,%s", file, console);
    case 5:
        return fnd::format(u"%s,%s", file, remote);
    case 6:
        return fnd::format(u"%s,%s", console, remote);
    case 7:
        return fnd::format(u"%s,%s,%s", file, console, remote);
    default:
        TVN_LOG(TVNLOG_ERROR, u"%s: Invalid mode:%d", "+[TvnLogManager logTargetStringFromMode:]", mode);
        return QString();
    }
}

QString TvnLogManager::currentThreadNum() {
    // The kernel's number of the thread, the one that system tools show, not the pthread handle.
    // It is called through syscall, so no C library wrapper is needed.
    return QString::number(static_cast<qlonglong>(::syscall(SYS_gettid)));
}

// ---------------------------------------------------------------------------------------------
// URL masking

namespace {
const QString kMask = QStringLiteral("***");
}

// Names stay and values are masked: the parameters a=1&b=2 become a and b with *** each. A URL
// without parameters comes back as it was given, without being rebuilt.
std::optional<QString> TvnLogManager::obfuscateQueryParamsForUrl(const QString& url) {
    const std::optional<fnd::Url> parsed = fnd::Url::fromString(url);
    if (!parsed)
        return std::nullopt;
    fnd::UrlComponents components(*parsed);
    std::optional<std::vector<fnd::UrlQueryItem>> items = components.queryItems();
    if (!items || items->empty())
        return url;
    for (fnd::UrlQueryItem& item : *items)
        item.value = kMask;
    // The items are a copy, so the masked ones must be put back before the URL is built.
    components.setQueryItems(items);
    return components.string();
}

std::optional<QString> TvnLogManager::obfuscateCredentialsForUrl(const QString& url) {
    const bool addScheme = !url.contains(QStringLiteral("://"));
    const QString text = addScheme ? QStringLiteral("http://") + url : url;
    std::optional<fnd::UrlComponents> components = fnd::UrlComponents::fromString(text);
    if (!components)
        return std::nullopt;
    // Set only when present, as otherwise a URL without credentials would gain some. User and
    // password are tested apart, since a URL may hold a user alone.
    if (components->percentEncodedUser())
        components->setUser(kMask);
    if (components->percentEncodedPassword())
        components->setPassword(kMask);
    std::optional<QString> rebuilt = components->string();
    if (!rebuilt)
        return std::nullopt;
    if (addScheme) {
        const QString rest = rebuilt->mid(7);
        if (!fnd::Url::fromString(rest))
            return std::nullopt;
        return rest;
    }
    return rebuilt;
}

// Masks the parameter values first and then the credentials in that result, so both steps show in
// the returned text. No URL gives no result.
std::optional<QString> TvnLogManager::obfuscateQueriesInUrl(const std::optional<QString>& url) {
    if (!url)
        return std::nullopt;
    const std::optional<QString> queriesMasked = obfuscateQueryParamsForUrl(*url);
    if (!queriesMasked)
        return *url;
    return obfuscateCredentialsForUrl(*queriesMasked).value_or(*queriesMasked);
}

// ---------------------------------------------------------------------------------------------
// The logger object

TvnLogManager::TvnLogManager(const QString& logsDirectory)
    : TvnLogManager(QStringLiteral("Diagnostics"), QString(), logsDirectory) {}

// The defaults of a logger that was given only names and a folder: level 4, mode 1 (file),
// enabled, 2 MB, 5 files, type 1.
TvnLogManager::TvnLogManager(const QString& loggerName, const QString& appName, const QString& logDirectory)
    : TvnLogManager(loggerName, appName, 4, 1, true, 2, 5, 1, logDirectory) {}

TvnLogManager::TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode,
                             bool enabled, int maxLogFileSizeInMB, int maxLogFileCount)
    : TvnLogManager(loggerName, appName, logLevel, mode, enabled, maxLogFileSizeInMB, maxLogFileCount, 1,
                    QString()) {}

TvnLogManager::TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode,
                             bool enabled, int maxLogFileSizeInMB, int maxLogFileCount,
                             const QString& logDirectory)
    : TvnLogManager(loggerName, appName, logLevel, mode, enabled, maxLogFileSizeInMB, maxLogFileCount, 1,
                    logDirectory) {}

// The other constructors end here. The values are taken as given, without the limits of the
// setters, and nothing is written to the user defaults.
TvnLogManager::TvnLogManager(const QString& loggerName, const QString& appName, int logLevel, int mode,
                             bool enabled, int maxLogFileSizeInMB, int maxLogFileCount, int loggerType,
                             const QString& loggerDirectoryPath)
    : enabled_(enabled)
    , maxLogFileCount_(maxLogFileCount)
    , maxLogFileSizeInMB_(maxLogFileSizeInMB)
    , loggingMode_(mode)
    , logLevel_(logLevel)
    , loggerType_(loggerType) {
    // Only a null name is replaced; an empty but non-null one is passed on.
    const QString name = loggerName.isNull() ? QStringLiteral("DefaultLogger") : loggerName;
    wrapper_ = std::make_shared<TvnLoggerWrapper>(name, appName, loggerType, loggerDirectoryPath);
    // The wrapper is told directly, because this class's own setters would see unchanged values
    // and return early.
    wrapper_->setEnabled(enabled_);
    wrapper_->setLogLevel(logLevel_);
    wrapper_->setMaxLogFileCount(maxLogFileCount_);
    wrapper_->setMaxLogFileSizeInMB(maxLogFileSizeInMB_);
    wrapper_->setLoggingMode(loggingMode_);
}

void TvnLogManager::storeInteger(const QString& key, int value) {
    defaults().setIntegerForKey(value, key);
}

void TvnLogManager::setLogLevel(int level) {
    // Compared before limiting, so a repeated 20 passes the test each time and sets and stores 15
    // again.
    if (level == logLevel_)
        return;
    // 0 is allowed and lets no call through.
    logLevel_ = std::clamp(level, 0, 15);
    // After the new value is in place, since the gate is read back from the shared logger. For a
    // manager that is not the shared one the gate does not change.
    refreshLevelGate();
    storeInteger(kTvnLoggerDictKeyLogLevel, logLevel_);
}

void TvnLogManager::setMaxLogFileCount(int count) {
    if (count == maxLogFileCount_ || !wrapper_)
        return;
    // A count of 12 becomes 8. The limited value, not the requested one, goes to the wrapper and
    // into the user defaults, so the next start reads a value within range.
    maxLogFileCount_ = std::clamp(count, 0, 8);
    wrapper_->setMaxLogFileCount(maxLogFileCount_);
    storeInteger(kTvnLoggerDictKeyMaxFileCount, maxLogFileCount_);
}

void TvnLogManager::setMaxLogFileSizeInMB(int sizeInMB) {
    if (sizeInMB == maxLogFileSizeInMB_ || !wrapper_)
        return;
    // Limited to 0 to 5, so a request for 10 MB is kept and stored as 5.
    maxLogFileSizeInMB_ = std::clamp(sizeInMB, 0, 5);
    wrapper_->setMaxLogFileSizeInMB(maxLogFileSizeInMB_);
    storeInteger(kTvnLoggerDictKeyMaxFileSize, maxLogFileSizeInMB_);
}

void TvnLogManager::setLoggingMode(int mode) {
    // At least one of the three target bits must be set. Modes 0 and 8 are ignored and the present
    // mode stays; to stop logging, use setEnabled.
    if ((mode & 7) == 0 || mode == loggingMode_ || !wrapper_)
        return;
    loggingMode_ = mode;
    wrapper_->setLoggingMode(mode);
    storeInteger(kTvnLoggerDictKeyMode, mode);
}

void TvnLogManager::setEnabled(bool enabled) {
    if (enabled == enabled_ || !wrapper_)
        return;
    enabled_ = enabled;
    // Follows the change of enabled_, from which the gate is worked out: 0 when disabled, and the
    // logger's level again when enabled.
    refreshLevelGate();
    wrapper_->setEnabled(enabled);
    defaults().setBoolForKey(enabled, kTvnLoggerDictKeyLogEnabled);
}

void TvnLogManager::logMessageFromModule(const QString& module, int level, const char* file,
                                         const char* function, unsigned line, QStringView format,
                                         std::initializer_list<fnd::FormatArg> args) {
    // Repeated here because the method can be called on a logger directly, without the entry
    // functions. It does not test level or state itself; for calls from those functions
    // acceptingLogger has done so.
    if (module.isNull() || format.isNull())
        return;
    wrapper_->logMessageFromModule(module, level, file, function, line, format, args);
}

void TvnLogManager::logMessageWithLiteralFormat(const QString& module, int level, const char* file,
                                                const char* function, unsigned line, QStringView format,
                                                std::initializer_list<fnd::FormatArg> args) {
    if (module.isNull() || format.isNull())
        return;
    // Kept apart from logMessageFromModule down into the wrapper, so that the wrapper can tell a
    // literal format from one built at run time.
    wrapper_->logMessageWithLiteralFormat(module, level, file, function, line, format, args);
}

void TvnLogManager::rollCurrentLogFile() {
    // The wrapper owns the work with log files; this class holds no file state of its own.
    wrapper_->rollCurrentLogFile();
}
