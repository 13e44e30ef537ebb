/*
 * Appends a CSV line about the power situation when an application, battery or power-mode
 * notification arrives. The logger's observers pass a reason to logPowerStateEventWithReason(),
 * which opens the file and formatter on first need and then queues an operation. That operation
 * takes its snapshot while it is constructed and writes it later on a serial queue. The queue
 * pointer doubles as the on/off switch: when policy forbids logging it stays null, and the methods
 * that use it do nothing. The mutex guards the lazily made file and formatter, not the writing.
 */
#include "telemetry/powerstate/TKPowerStateLogger.h"

#include "logging/FileManagerLogging.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "telemetry/powerstate/PowerSource.h"

#include <QtCore/QFileInfo>
#include <cmath>

using namespace Qt::StringLiterals;

const QString TKPowerStateLogger::kFileNameSuffix = u"PowerStateLog.csv"_s;

namespace {

// The application's background refresh: a desktop session always allows it.
constexpr qint64 kBackgroundRefreshAvailable = 2;

// The creation of the file and its opening for append both take their protection from here, so the
// two agree.
fnd::FileProtection powerLogProtection() {
    return DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryPowerStateLogFile)
        .value_or(fnd::FileManager::kDefaultProtection);
}

// Notification -> reason written.
const std::vector<std::pair<QString, QString>>& observedReasons() {
    // The first string is the notification to observe, the second the text for the Reason column.
    // The reason can't be had by cutting off the ending: UIDeviceBatteryLevelDidChangeNotification
    // is written as BatteryLevelDidChange. The constructor observes the whole list, so a new pair
    // here is enough to log another notification.
    static const std::vector<std::pair<QString, QString>> reasons = {
        {u"UIApplicationDidFinishLaunchingNotification"_s, u"UIApplicationDidFinishLaunching"_s},
        {QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), u"UIApplicationDidBecomeActive"_s},
        {QString::fromUtf16(fnd::kApplicationWillEnterForegroundNotification),
         u"UIApplicationWillEnterForeground"_s},
        {QString::fromUtf16(fnd::kApplicationDidEnterBackgroundNotification),
         u"UIApplicationDidEnterBackground"_s},
        {u"UIApplicationBackgroundRefreshStatusDidChangeNotification"_s,
         u"UIApplicationBackgroundRefreshStatusDidChange"_s},
        {QString::fromUtf16(PowerSource::kPowerStateDidChangeNotification),
         u"NSProcessInfoPowerStateDidChange"_s},
        {QString::fromUtf16(PowerSource::kBatteryLevelDidChangeNotification), u"BatteryLevelDidChange"_s},
        {QString::fromUtf16(PowerSource::kBatteryStateDidChangeNotification),
         u"UIDeviceBatteryStateDidChange"_s},
    };
    return reasons;
}

} // namespace

// ---- One line ----

TKWritePowerLogEntryOperation::TKWritePowerLogEntryOperation(const QString& reason,
                                                             std::shared_ptr<fnd::DateFormatter> formatter,
                                                             std::shared_ptr<QFile> file)
    : logFileHandle_(std::move(file))
    , dateFormatter_(std::move(formatter))
    , reason_(reason) {
    // The readings are taken here, on the thread that reports the event, and not in main(). A line
    // that waits in the queue therefore still shows the state at the time of its event. The
    // PowerSource calls may block on D-Bus.
    powerSnapshotDate_ = fnd::Date::now();
    batteryState_ = static_cast<qint64>(PowerSource::batteryState());
    // The fraction becomes a percentage: 0.57 gives 57, and the unknown value -1 gives -100.
    batteryLevel_ = PowerSource::batteryLevel() * 100.0f;
    lowPowerMode_ = PowerSource::isLowPowerModeEnabled();
    backgroundAppRefreshStatus_ =
        backgroundAppRefreshStringForState(kBackgroundRefreshAvailable, lowPowerMode_);
}

QString TKWritePowerLogEntryOperation::powerStateStringFromBatteryState(qint64 state) {
    switch (state) {
    case 0:
        return u"UIDeviceBatteryStateUnknown"_s;
    case 1:
        return u"UIDeviceBatteryStateUnplugged"_s;
    case 2:
        return u"UIDeviceBatteryStateCharging"_s;
    case 3:
        return u"UIDeviceBatteryStateFull"_s;
    default:
        // line() tests for this null string and prints (null) in the column.
        return {};
    }
}

QString TKWritePowerLogEntryOperation::backgroundAppRefreshStringForState(qint64 status,
                                                                          bool lowPowerModeEnabled) {
    switch (status) {
    case 0:
        return u"UIBackgroundRefreshStatusRestricted"_s;
    case 1:
        return u"UIBackgroundRefreshStatusDenied"_s;
    case 2:
        return lowPowerModeEnabled ? u"UIBackgroundRefreshStatusDenied_LowPowerMode_On"_s
                                   : u"UIBackgroundRefreshStatusAvailable"_s;
    default:
        // An unlisted number stays readable in the log: 7 gives "Unknown status-7".
        return u"Unknown status-%1"_s.arg(status);
    }
}

QString TKWritePowerLogEntryOperation::line() const {
    const QString state = powerStateStringFromBatteryState(batteryState_);
    // All six values go into one arg() call, which fills the placeholders in a single pass, so a
    // percent sign and digit inside a reason isn't taken for a placeholder. The quotes keep a date
    // with a comma in one column. The order must match columnHeadersForPowerStateLogFile(); after
    // the date a row may read: BatteryLevelDidChange, 57, UIDeviceBatteryStateUnplugged, NO,
    // UIBackgroundRefreshStatusAvailable.
    return u"\"%1\", %2, %3, %4, %5, %6\n"_s.arg(
        dateFormatter_ ? dateFormatter_->stringFromDate(powerSnapshotDate_) : QString(), reason_,
        QString::number(std::lround(batteryLevel_)), state.isNull() ? u"(null)"_s : state,
        lowPowerMode_ ? u"YES"_s : u"NO"_s, backgroundAppRefreshStatus_);
}

void TKWritePowerLogEntryOperation::main() {
    const QByteArray data = line().toUtf8();
    if (data.isEmpty()) {
        TVN_LOG(TVNLOG_ERROR, u"logFileRowData was nil!");
        return;
    }
    // A missing file, a short write and a failed flush end in the same log entry, and the line
    // isn't tried again. Flushing per line means that rows don't sit in QFile's buffer until the
    // next event.
    if (!logFileHandle_ || logFileHandle_->write(data) != data.size() || !logFileHandle_->flush())
        TVN_LOG(TVNLOG_ERROR,
                u"Caught exception writing power log data to file with exception.reason=%@, "
                u"exception.userInfo=%@",
                logFileHandle_ ? logFileHandle_->errorString() : u"no file"_s, u"(null)"_s);
}

// ---- The logger ----

TKPowerStateLogger& TKPowerStateLogger::sharedInstance() {
    // Never deleted, so the destructor doesn't run for this instance at process exit.
    static auto* logger = new TKPowerStateLogger;
    return *logger;
}

void TKPowerStateLogger::startSharedInstance() {
    (void)sharedInstance();
}

// The policy is read once, here. If it is off, the queue stays null and nothing is observed, so a
// later policy change has no effect on this instance.
TKPowerStateLogger::TKPowerStateLogger() {
    if (!ZulManager::enablePowerStateLogging())
        return;
    operationQueue_ = std::make_unique<fnd::OperationQueue>(u"com.tovrin.mail.powerStateLogQueue"_s);
    // One operation at a time keeps the lines whole and in queue order. The operations share one
    // QFile and one formatter and take no lock while they write.
    operationQueue_->setMaxConcurrentOperationCount(1);
    PowerSource::startMonitoring();
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& [name, reason] : observedReasons()) {
        const QString written = reason;
        observers_.push_back(
            center.addObserverForName(name, nullptr, nullptr, [this, written](const fnd::Notification&) {
                logPowerStateEventWithReason(written);
            }));
    }
}

TKPowerStateLogger::~TKPowerStateLogger() {
    // The observers' lambdas hold a plain this, so they are dropped before the wait and before the
    // other members go.
    observers_.clear();
    if (operationQueue_)
        operationQueue_->waitUntilAllOperationsAreFinished();
}

QString TKPowerStateLogger::columnHeadersForPowerStateLogFile() {
    return u"Date, Reason, Battery Level, Battery State, Low Power Mode, Background App Refresh State\n"_s;
}

QString TKPowerStateLogger::powerStateLogFilePath() {
    return FileManagerLogging::absoluteFilePathForLogFileWithFileNameSuffix(kFileNameSuffix, QString(),
                                                                            nullptr);
}

// Makes the folder first, since the file can't be written without it, then writes the header row
// as the file's content. False means that one of the two steps failed.
bool TKPowerStateLogger::createIntermediateDirectoriesAndTargetFileForAbsoluteFilePath(
    const QString& path, const QString& header, fnd::FileProtection protection) {
    const QString folder = QFileInfo(path).absolutePath();
    if (auto made = fnd::FileManager::createDirectory(folder, true); !made.ok()) {
        const QVariant userInfo(made.error().userInfo());
        TVN_LOG(
            TVNLOG_ERROR,
            u"Failed to create directory at path %@ with error.domain=%@, error.code=%ld, error.userInfo=%@",
            folder, made.error().domain(), made.error().code(), userInfo);
        return false;
    }
    return fnd::FileManager::writeData(path, header.toUtf8(), protection).ok();
}

// An existing file within the limit gives false, as do a failed query, removal or creation, so
// false alone doesn't mean an error.
bool TKPowerStateLogger::manageLogFileAtPath(const QString& path, qint64 maximumFileSize,
                                             const QString& header, fnd::FileProtection protection) {
    if (!fnd::FileManager::fileExists(path)) {
        TVN_LOG(TVNLOG_INFO, u"File at path %@ does not exist, creating file now", path);
        return createIntermediateDirectoriesAndTargetFileForAbsoluteFilePath(path, header, protection);
    }
    const auto attributes = fnd::FileManager::attributesOfItem(path);
    if (!attributes) {
        const QVariant userInfo(attributes.error().userInfo());
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to query attributes of file at path %@ with error.domain=%@, error.code=%ld, "
                u"error.userInfo=%@",
                path, attributes.error().domain(), attributes.error().code(), userInfo);
        return false;
    }
    // The limit itself is allowed: with 131072, a file of 131072 bytes stays and one of 131073 is
    // replaced by a file with just the header. The old lines are dropped, not moved elsewhere.
    if (attributes->size > maximumFileSize) {
        TVN_LOG(TVNLOG_INFO,
                u"Removing file at path %@ as its current size of %lu exceeds its maximum size of %lu", path,
                static_cast<unsigned long>(attributes->size), static_cast<unsigned long>(maximumFileSize));
        if (auto removed = fnd::FileManager::removeItem(path); !removed.ok()) {
            const QVariant userInfo(removed.error().userInfo());
            TVN_LOG(
                TVNLOG_ERROR,
                u"Failed to remove file at path %@ with error.domain=%@, error.code=%ld, error.userInfo=%@",
                path, removed.error().domain(), removed.error().code(), userInfo);
            return false;
        }
        return createIntermediateDirectoriesAndTargetFileForAbsoluteFilePath(path, header, protection);
    }
    return false;
}

void TKPowerStateLogger::logPowerStateEventWithReason(const QString& reason) {
    if (!operationQueue_)
        return;
    std::shared_ptr<QFile> file;
    std::shared_ptr<fnd::DateFormatter> formatter;
    {
        std::lock_guard lock(mutex_);
        // A failed open leaves the handle null, so the next event tries again. Once the file is
        // open, its size isn't checked any more by this logger.
        if (!logFileHandle_) {
            const QString path = powerStateLogFilePath();
            if (!path.isEmpty()) {
                // Must come before the open, because it may remove the file and a handle opened
                // earlier would still belong to the removed one.
                manageLogFileAtPath(path, kMaximumFileSize, columnHeadersForPowerStateLogFile(),
                                    powerLogProtection());
                logFileHandle_ = FileManagerLogging::fileHandleAppendingDataToTovrinLogFileWithFileNameSuffix(
                    kFileNameSuffix, powerLogProtection(), nullptr);
            }
            if (!logFileHandle_)
                TVN_LOG(TVNLOG_ERROR, u"Failed to open log file during initialization of TKPowerStateLogger");
            if (logFileHandle_ && !logFileDateFormatter_) {
                logFileDateFormatter_ = std::make_shared<fnd::DateFormatter>();
                logFileDateFormatter_->setTimeStyle(fnd::DateFormatter::Style::Medium);
                logFileDateFormatter_->setDateStyle(fnd::DateFormatter::Style::Medium);
            }
        }
        // Copies taken under the lock let the operation share ownership of both objects, and let
        // its construction, with the D-Bus reads, happen outside the lock.
        file = logFileHandle_;
        formatter = logFileDateFormatter_;
    }
    if (!file || !formatter) {
        TVN_LOG(TVNLOG_WARNING,
                u"Not logging event with reason %@ due to logFileHandle or formatter not being ready",
                reason);
        return;
    }
    operationQueue_->addOperation(std::make_shared<TKWritePowerLogEntryOperation>(reason, formatter, file));
}

void TKPowerStateLogger::waitUntilWritten() {
    if (operationQueue_)
        operationQueue_->waitUntilAllOperationsAreFinished();
}
