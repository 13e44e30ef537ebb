// The crash reporter: crash reports kept in a store of their own ("com.TvnCrashReporting.sqlite" in
// the Documents folder) until the crash-collection service has accepted them.
//
// - All store work runs on one serial queue ("com.tovrin.mail.crashreportingQueue"), through one
//   private-queue context.
// - Before a report is stored, "TODO" on its "CrashReporter Key:" line becomes the installation
//   identifier, and with flag 1 the "Identifier:" line names the default bundle identifier.
// - While reports remain, a repeating timer (15 s) turns each into one CrashReportingOperation that
//   uploads it (TVNCrashUploader) and ends with one of the five upload outcomes: success and a
//   permanent error delete the report, a server error counts a retry (deleted after the fifth), a
//   network error or a cancellation keeps it. In low-power mode ticks upload nothing.
// - deleteCrashReportStore closes the store of every service on that file and removes the file with
//   its SQLite side files, so no report text stays behind and nothing old is replayed later.
#pragma once

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "telemetry/crashuploader/TvnCrashUploader.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Answers whether the management policy requires data protection.
class ZULPolicyProvider {
public:
    virtual ~ZULPolicyProvider() = default;
    virtual bool isDataPrototectionEnabled() const = 0;
};

namespace SecureDataProtectionManager {
fnd::FileProtection persistentStoreFileProtectionKeyWithZULPolicy(bool dataProtectionEnabled);
fnd::FileProtection defaultFileProtectionValueForFileCategoryWithZULPolicy(bool dataProtectionEnabled);
// Compares the file's protection class with the expected one; logs only.
void assertValidDataProtectionOnFileWithURL(const QString& path, bool dataProtectionEnabled);
} // namespace SecureDataProtectionManager

// A one-shot or repeating timer (disposition 1) whose block runs on a worker thread.
class CRTimer {
public:
    CRTimer(std::function<void()> block, double interval, quint64 disposition);
    ~CRTimer();
    // Starts the timer unless it is already pending.
    void start();
    void cancel();
    bool isPending() const;

private:
    std::function<void()> block_;
    double interval_;
    quint64 disposition_;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::shared_ptr<fnd::Timer> timer_;
};

class CrashReportingOperation : public fnd::Operation, public TVNCrashUploaderLibProtocol {
public:
    struct Fields {
        QString crashReportContent, crashedProcessName, crashUUID, bundleId, userAgent,
            uniqueAppInstallationIdentifier, tekuMailHockeyAppId, zulLibraryVersionInformation,
            zulToolkitVersionInformation, zulBuildJobName;
    };
    explicit CrashReportingOperation(Fields fields);

    const QString& crashUUID() const { return fields_.crashUUID; }
    TVNHockeyCrashUploadResponse completionStatus() const { return status_.load(); }

    void start() override;
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    void hockeyCrashUploaderDidRecieveUploadResponseForCrashUUID(TVNCrashUploader* uploader,
                                                                 TVNHockeyCrashUploadResponse response,
                                                                 const QString& crashUuid) override;

private:
    void startCrashReportUpload();
    void coreCompleteOperation();

    Fields fields_;
    std::shared_ptr<TVNCrashUploader> crashUploader_;
    std::atomic<TVNHockeyCrashUploadResponse> status_{TVNHockeyUploadSuccess};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> completed_{false};
};

class CrashReportingService : public std::enable_shared_from_this<CrashReportingService> {
public:
    struct Configuration {
        QString uniqueAppInstallationIdentifier;
        QString userAgent;
        QString appHockeyId;
        QString appBundleId;
        QString appDefaultBundleId;
        quint64 crashReporterFlags = 0;
        std::weak_ptr<ZULPolicyProvider> zulPolicyProvider;
        // Empty: Documents/"com.TvnCrashReporting.sqlite".
        QString persistentStorePath;
        // The timer's period.
        double timerInterval = 15;
    };

    // Opens the store (synchronously, on the service queue).
    static std::shared_ptr<CrashReportingService> create(Configuration configuration);
    ~CrashReportingService();

    static QString defaultPersistentStorePath();
    static QString stringForTVNHockeyCrashUploadResponse(quint64 response);
    static QString replaceCrashReporterKeyTODOWithCrashReportingUniqueId(const QString& uniqueId,
                                                                         const QString& crashReport);
    static QString removeAppBundleIdentifierWithDefaultIdentifier(const QString& crashReport,
                                                                  const QString& appDefaultBundleId);
    // Closes the store of every service on `path` (by default the store file's path) and removes the
    // file with its "-wal", "-shm" and "-journal" files. A missing file logs the removal error.
    static fnd::Status deleteCrashReportStore(const QString& path = {});

    // Stores a report asynchronously on the service queue.
    void createCrashReportRecord(const QString& crashUuid, const QString& crashContent,
                                 const QString& processName, const QString& libraryVersion,
                                 const QString& toolkitVersion, const QString& buildJobName,
                                 const QString& supportBundlePath = {});
    // Asynchronously: starts the timer when the store holds at least one report.
    void startCrashReportingService();
    // One tick (what the timer runs).
    void onCrashReportingTimerDidFire();

    const Configuration& configuration() const { return configuration_; }
    const QString& persistentStorePath() const { return storePath_; }
    fnd::OperationQueue& crashReportingOperationQueue() { return operationQueue_; }
    const fnd::DispatchQueuePtr& dispatchQueue() const { return dispatchQueue_; }
    bool isTimerPending() const;
    // What the store holds now: crash identifier -> retry count (read on the service queue).
    QVariantMap storedReports();
    // Waits until the work queued on the service queue so far has run.
    void drain();

private:
    explicit CrashReportingService(Configuration configuration);
    void openStore();
    void closeStore();
    void storeOnQueue(const QString& crashUuid, const QString& content, const QString& processName,
                      const QString& libraryVersion, const QString& toolkitVersion,
                      const QString& buildJobName, const QString& supportBundlePath);
    void startOnQueue();
    void tickOnQueue();
    void didCompleteOperation(const std::shared_ptr<CrashReportingOperation>& operation);
    void saveIfChanged();
    CRTimer& crashReportingTimer();
    bool isDataProtectionEnabled() const;

    Configuration configuration_;
    QString storePath_;
    fnd::DispatchQueuePtr dispatchQueue_;
    fnd::OperationQueue operationQueue_;
    store::PersistentStoreCoordinatorPtr coordinator_;
    store::ManagedObjectContextPtr context_;
    std::unique_ptr<CRTimer> timer_;
    mutable std::mutex timerMutex_;
};
