// The power-state log: a CSV file in the logs folder ("TvnLog_PowerStateLog.csv") with one line per
// change of application state, battery or power mode, written when the management policy
// "enablePowerStateLogging" allows it.
//
// Each line: the date (the locale's medium date and time styles) in double quotes, the reason, the
// battery level in percent (rounded; -100 when unknown), the battery state, "YES" or "NO" for the
// low-power mode and the background-refresh text. The file is cut back to its header at the first
// event of a process when it is larger than 131,072 bytes. Lines are written one at a time on the
// logger's own queue, in the order of the events.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/OperationQueue.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <memory>
#include <mutex>
#include <vector>

class TKWritePowerLogEntryOperation : public fnd::Operation {
public:
    TKWritePowerLogEntryOperation(const QString& reason, std::shared_ptr<fnd::DateFormatter> formatter,
                                  std::shared_ptr<QFile> file);
    static QString powerStateStringFromBatteryState(qint64 state);
    static QString backgroundAppRefreshStringForState(qint64 status, bool lowPowerModeEnabled);
    // The line of a snapshot.
    QString line() const;

protected:
    void main() override;

private:
    bool lowPowerMode_ = false;
    float batteryLevel_ = -100;
    std::shared_ptr<QFile> logFileHandle_;
    std::shared_ptr<fnd::DateFormatter> dateFormatter_;
    QString reason_;
    qint64 batteryState_ = 0;
    fnd::Date powerSnapshotDate_;
    QString backgroundAppRefreshStatus_;
};

class TKPowerStateLogger {
public:
    static constexpr qint64 kMaximumFileSize = 131072;
    static const QString kFileNameSuffix;

    // The shared instance (made on first use).
    static TKPowerStateLogger& sharedInstance();
    static void startSharedInstance();
    // A logger of its own (tests); it listens when the policy allows.
    TKPowerStateLogger();
    ~TKPowerStateLogger();

    static QString columnHeadersForPowerStateLogFile();
    // Makes the file when missing, or anew when larger than `maximumFileSize`; true when it made one.
    static bool manageLogFileAtPath(const QString& path, qint64 maximumFileSize, const QString& header,
                                    fnd::FileProtection protection);
    static bool createIntermediateDirectoriesAndTargetFileForAbsoluteFilePath(const QString& path,
                                                                              const QString& header,
                                                                              fnd::FileProtection protection);
    static QString powerStateLogFilePath();

    bool isListening() const { return !observers_.empty(); }
    void logPowerStateEventWithReason(const QString& reason);
    // Waits until the lines queued so far are written.
    void waitUntilWritten();

private:
    std::unique_ptr<fnd::OperationQueue> operationQueue_;
    std::mutex mutex_;
    std::shared_ptr<QFile> logFileHandle_;
    std::shared_ptr<fnd::DateFormatter> logFileDateFormatter_;
    std::vector<fnd::ObserverToken> observers_;
};
