// Background fetch: the logged-on account's auto-refresh folders synced within the time the system
// allows, a running foreground sync given way to, and one CSV line per call in the fetch log.
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/Eas.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogFileManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/StringFormat.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBackgroundFetchLogLimit = 102400;

QString formatFetchDate(fnd::Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale(u"en_US@calendar=gregorian"_s));
    formatter.setDateFormat(u"dd-MMM-yyyy HH:mm:ss:SSS (Z)"_s);
    return formatter.stringFromDate(date);
}

} // namespace

QString ASController::backgroundFetchLogFilePath() {
    return TvnLogFileManager::rootLogsDirectory() + u"/TvnLog_backgroundFetchSchedule.csv"_s;
}

std::shared_ptr<QFile> ASController::createOrOpenBackgroundFetchLogFile() {
    const QString path = backgroundFetchLogFilePath();
    (void)fnd::FileManager::createDirectory(QFileInfo(path).absolutePath());
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        TVN_LOG(TVNLOG_ERROR,
                u"Exception raised opening background fetch log file - background fetch logging will be "
                u"disabled. "
                u"Exception reason=%@",
                file->errorString());
        return nullptr;
    }
    (void)fnd::FileManager::makePrivate(path);
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(path, FileCategoryBackgroundSyncLogFile);
    if (file->size() > kBackgroundFetchLogLimit) {
        TVN_LOG(TVNLOG_INFO, u"Reopening background fetch log file for write instead of append");
        file->close();
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            return nullptr;
        DataProtectionManager::assertValidDataProtectionOnFileWithPath(path,
                                                                       FileCategoryBackgroundSyncLogFile);
        TVN_LOG(TVNLOG_INFO, u"Deleting background log file as it's too large");
    }
    return file;
}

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

void ASController::flushBackgroundFetchLog() {
    backgroundFetchLogQueue_->sync([] {});
}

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
    const double deadline = systemCallbackTimeAbsolute + Eas::defaultBackgroundFetchTimeQuantum();
    const QString workerName =
        mode == BackgroundModeTypePushNotification ? u"PushNotification"_s : u"BackgroundFetch"_s;
    TimedWorker::asyncPerformWorkForWorkerWithinTimeWorkerBlockWithCompletionBlock(
        workerName, fnd::Date::fromTimeIntervalSince1970(deadline),
        [this, accountId, systemCallbackTimeAbsolute](double remainingSeconds) -> BackgroundFetchResult {
            if (isAccountBeingSynced(accountId)) {
                TVN_LOG(TVNLOG_INFO,
                        u"Account already being synced in background fetch - not issuing another sync");
                incrementBackgroundFetchCountForAccount(accountId);
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(static_cast<qint64>(remainingSeconds * 1000)));
                return BackgroundFetchResultNewData;
            }
            return syncBackgroundFetchFoldersForAccountId(accountId, PingManagementCancel, SyncModeBackground,
                                                          systemCallbackTimeAbsolute);
        },
        [this, systemCallbackTimeDate, mode, completionHandler](BackgroundFetchResult result) {
            const fnd::Date completion = fnd::Date::now();
            backgroundFetchLogQueue_->async([this, systemCallbackTimeDate, completion, mode, result] {
                if (!backgroundFetchLogFileHandle_)
                    return;
                const QString line =
                    fnd::format(u"%@,%@,%@,%d,%@",
                                mode == BackgroundModeTypePushNotification ? u"Remote Notification"_s
                                                                           : u"BackgroundFetch"_s,
                                formatFetchDate(systemCallbackTimeDate), formatFetchDate(completion),
                                static_cast<int>(completion.timeIntervalSinceDate(systemCallbackTimeDate)),
                                resultStringForBackgroundFetchResult(result));
                TVN_LOG(TVNLOG_INFO, u"BackgroundFetch statistics - %@", line);
                if (backgroundFetchLogFileHandle_->write((line + u"\n"_s).toUtf8()) < 0)
                    TVN_LOG(TVNLOG_ERROR,
                            u"Caught exception writing to background fetch log file - ignoring. Exception "
                            u"reason is %@",
                            backgroundFetchLogFileHandle_->errorString());
                backgroundFetchLogFileHandle_->flush();
            });
            fnd::DispatchQueue::main()->async([completionHandler, result] {
                if (completionHandler)
                    completionHandler(result);
            });
        });
}
