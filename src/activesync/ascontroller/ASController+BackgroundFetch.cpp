// Background fetch: the logged-on account's auto-refresh folders synced within the time the system
// allows, a running foreground sync given way to, and one CSV line per call in the fetch log.
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/Eas.h"
#include "logging/FileManagerLogging.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace {

// Runs a background fetch against a deadline and records how it ended. TimedWorker gets two
// blocks: the first does the sync and yields a result, the second passes that result to the log
// queue and to the main queue separately. The log file handle is shared state that is replaced,
// tested and written only in blocks on `backgroundFetchLogQueue_`. While no handle is open the
// fetch still runs and reports its result, but no line is logged. This limit is compared with the
// file's size in bytes, and only when the file is opened.
constexpr qint64 kBackgroundFetchLogLimit = 102400;
// The file's name in the logs folder is "TvnLog_" and this.
const QString kBackgroundFetchLogSuffix = QStringLiteral("backgroundFetchSchedule.csv");

// The fixed locale and calendar keep month names and years the same whatever the user's settings.
// The pattern has no comma, which would split the value into two CSV columns.
QString formatFetchDate(fnd::Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale(u"en_US@calendar=gregorian"_s));
    formatter.setDateFormat(u"dd-MMM-yyyy HH:mm:ss:SSS (Z)"_s);
    return formatter.stringFromDate(date);
}

} // namespace

QString ASController::backgroundFetchLogFilePath() {
    return TvnLogFileManager::rootLogsDirectory() + u"/TvnLog_"_s + kBackgroundFetchLogSuffix;
}

std::shared_ptr<QFile> ASController::createOrOpenBackgroundFetchLogFile() {
    // Made (and kept) with the protection class of its category, which the check below expects: a
    // file opened without one would be reported as a mismatch at every start.
    const std::optional<fnd::FileProtection> protection =
        DataProtectionManager::defaultFileProtectionValueForFileCategory(FileCategoryBackgroundSyncLogFile);
    // Worked out once and used for both ways of opening, so the file has the same protection
    // whether it is appended to or started over.
    const fnd::FileProtection wanted = protection.value_or(fnd::FileManager::kDefaultProtection);
    QString path;
    std::shared_ptr<QFile> file =
        FileManagerLogging::fileHandleAppendingDataToTovrinLogFileWithFileNameSuffix(
            kBackgroundFetchLogSuffix, wanted, &path);
    if (!file) {
        TVN_LOG(TVNLOG_ERROR,
                u"Exception raised opening background fetch log file - background fetch logging will be "
                u"disabled. "
                u"Exception reason=%@",
                u"the file %@ could not be opened for appending"_s.arg(backgroundFetchLogFilePath()));
        return nullptr;
    }
    (void)fnd::FileManager::makePrivate(path); // one an earlier version left open to others
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(path, FileCategoryBackgroundSyncLogFile);
    // A file of exactly 102400 bytes is still appended to; one of 102401 is started over. The old
    // handle is closed first, so the two are not open on the file together. Between openings the
    // file may grow past the limit.
    if (file->size() > kBackgroundFetchLogLimit) {
        TVN_LOG(TVNLOG_INFO, u"Reopening background fetch log file for write instead of append");
        file->close();
        file = FileManagerLogging::logFileHandleForAccessMode(0, QString(), kBackgroundFetchLogSuffix, wanted,
                                                              &path);
        if (!file)
            return nullptr;
        DataProtectionManager::assertValidDataProtectionOnFileWithPath(path,
                                                                       FileCategoryBackgroundSyncLogFile);
        TVN_LOG(TVNLOG_INFO, u"Deleting background log file as it's too large");
    }
    return file;
}

// Takes a plain number instead of the enum, so that a value outside the three known ones is still
// logged with its number.
QString ASController::resultStringForBackgroundFetchResult(quint64 result) {
    switch (result) {
    case BackgroundFetchResultNewData:
        return u"UIBackgroundFetchResultNewData"_s;
    case BackgroundFetchResultNoData:
        return u"UIBackgroundFetchResultNoData"_s;
    case BackgroundFetchResultFailed:
        return u"UIBackgroundFetchResultFailed"_s;
    default:
        return fnd::format(u"Unknown - value=%lu", static_cast<unsigned long>(result));
    }
}

// Waits for an empty block, so lines queued earlier have been written on return, as long as the
// queue runs its blocks in order.
void ASController::flushBackgroundFetchLog() {
    backgroundFetchLogQueue_->sync([] {});
}

// The swap is made on the log queue because the write block uses the handle there. If opening
// fails the handle becomes null, and logging stops until a later reopen succeeds.
void ASController::reopenBackgroundFetchLog() {
    backgroundFetchLogQueue_->sync(
        [this] { backgroundFetchLogFileHandle_ = createOrOpenBackgroundFetchLogFile(); });
}

void ASController::incrementBackgroundFetchCountForAccount(const QString& accountId) {
    if (const auto account = accountWithId(accountId))
        account->incrementBackgroundFetchCallbackCount();
}

void ASController::asyncPerformBackgroundFetchForAccount(
    const QString& accountId, fnd::Date systemCallbackTimeDate, double systemCallbackTimeAbsolute,
    BackgroundModeType mode, std::function<void(BackgroundFetchResult)> completionHandler) {
    // Counted from the system's callback and not from now, so time already lost is not given back.
    // With a quantum of 25 seconds, say, a callback at 1000 gives 1025; work starting at 1003 has
    // 22 seconds left. The absolute time must be in seconds since 1970, as the conversion below
    // reads it that way.
    const double deadline = systemCallbackTimeAbsolute + Eas::defaultBackgroundFetchTimeQuantum();
    const QString workerName =
        mode == BackgroundModeTypePushNotification ? u"PushNotification"_s : u"BackgroundFetch"_s;
    TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
        workerName, fnd::Date::fromTimeIntervalSince1970(deadline),
        [this, accountId, systemCallbackTimeAbsolute](double remainingSeconds) -> BackgroundFetchResult {
            // The running sync is left to do the work. The worker waits out its remaining time
            // because returning at once would report the fetch as finished while that sync may
            // still be going on. New data is then reported without looking at what the other sync
            // brought.
            if (isAccountBeingSynced(accountId)) {
                TVN_LOG(TVNLOG_INFO,
                        u"Account already being synced in background fetch - not issuing another sync");
                incrementBackgroundFetchCountForAccount(accountId);
                fnd::sleepUnlessWorkersStop(remainingSeconds); // cut short when the process ends
                return BackgroundFetchResultNewData;
            }
            return syncBackgroundFetchFoldersForAccountId(accountId, PingManagementCancel, SyncModeBackground,
                                                          systemCallbackTimeAbsolute);
        },
        [this, systemCallbackTimeDate, mode, completionHandler](BackgroundFetchResult result) {
            // Taken before queueing, so a wait on the log queue does not lengthen the logged
            // duration.
            const fnd::Date completion = fnd::Date::now();
            backgroundFetchLogQueue_->async([this, systemCallbackTimeDate, completion, mode, result] {
                if (!backgroundFetchLogFileHandle_)
                    return;
                // The columns are trigger, callback time, completion time, duration and result.
                // The cast cuts the duration to whole seconds: 12.9 is logged as 12.
                const QString line =
                    fnd::format(u"%@,%@,%@,%d,%@",
                                mode == BackgroundModeTypePushNotification ? u"Remote Notification"_s
                                                                           : u"BackgroundFetch"_s,
                                formatFetchDate(systemCallbackTimeDate), formatFetchDate(completion),
                                static_cast<int>(completion.timeIntervalSinceDate(systemCallbackTimeDate)),
                                resultStringForBackgroundFetchResult(result));
                TVN_LOG(TVNLOG_INFO, u"BackgroundFetch statistics - %@", line);
                // A failed write costs only this line; the result is reported to the caller
                // regardless.
                if (backgroundFetchLogFileHandle_->write((line + u"\n"_s).toUtf8()) < 0)
                    TVN_LOG(TVNLOG_ERROR,
                            u"Caught exception writing to background fetch log file - ignoring. Exception "
                            u"reason is %@",
                            backgroundFetchLogFileHandle_->errorString());
                // Empties Qt's buffer after each line, so a process ended soon afterwards does not
                // take the line with it.
                backgroundFetchLogFileHandle_->flush();
            });
            // Does not wait for the log block, so the handler may run before the line is in the
            // file; flushBackgroundFetchLog is the way to wait for it.
            fnd::DispatchQueue::main()->async([completionHandler, result] {
                if (completionHandler)
                    completionHandler(result);
            });
        });
}
