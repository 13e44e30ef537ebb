#include "telemetry/crashreporter/CrashReportingService.h"

#include "crashreporting/TvnCrashReportingModel.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "telemetry/crashreporter/CrashReport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

#define CR_LOG(level, format, ...)                                                                           \
    TVN_LOG_MODULE(kTvnModuleCrashReporter, level, format __VA_OPT__(, ) __VA_ARGS__)

const QStringList kCrashStoreSideSuffixes = {u"-wal"_s, u"-shm"_s, u"-journal"_s};

// The services alive in this process, so that wiping the store can close theirs first.
std::mutex& serviceRegistryMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<std::weak_ptr<CrashReportingService>>& serviceRegistry() {
    static auto* services = new std::vector<std::weak_ptr<CrashReportingService>>;
    return *services;
}

} // namespace

// ---- Data protection of the store ----

namespace SecureDataProtectionManager {

fnd::FileProtection persistentStoreFileProtectionKeyWithZULPolicy(bool dataProtectionEnabled) {
    return dataProtectionEnabled ? fnd::FileProtection::CompleteUnlessOpen
                                 : fnd::FileProtection::CompleteUntilFirstUserAuthentication;
}

fnd::FileProtection defaultFileProtectionValueForFileCategoryWithZULPolicy(bool dataProtectionEnabled) {
    const fnd::FileProtection protection =
        persistentStoreFileProtectionKeyWithZULPolicy(dataProtectionEnabled);
    if (dataProtectionEnabled)
        CR_LOG(TVNLOG_DETAIL, u"Data protection enabled - returning %@ for fileCategory = %@",
               fnd::fileProtectionName(protection), u"PersistentStore"_s);
    else
        CR_LOG(TVNLOG_DETAIL, u"Data protection not enabled - returning %@ for fileCategory = %@",
               fnd::fileProtectionName(protection), u"PersistentStore"_s);
    return protection;
}

void assertValidDataProtectionOnFileWithURL(const QString& path, bool dataProtectionEnabled) {
    const auto attributes = fnd::FileManager::attributesOfItem(path);
    if (!attributes) {
        CR_LOG(TVNLOG_ERROR, u"Failed to get attributes of item at URL %@", path);
        return;
    }
    const fnd::FileProtection expected = persistentStoreFileProtectionKeyWithZULPolicy(dataProtectionEnabled);
    const QString expectedName = fnd::fileProtectionName(expected);
    if (attributes->protection != expected)
        CR_LOG(TVNLOG_ERROR, u"Mismatched data protection key for item with URL %@, expected=%@, found=%@",
               path, expectedName, fnd::fileProtectionName(attributes->protection).value_or(u"(null)"_s));
    else
        CR_LOG(TVNLOG_DETAIL, u"Data protection for item with URL %@ matches expected value of %@", path,
               expectedName);
}

} // namespace SecureDataProtectionManager

// ---- CRTimer ----

CRTimer::CRTimer(std::function<void()> block, double interval, quint64 disposition)
    : block_(std::move(block))
    , interval_(interval)
    , disposition_(disposition) {}

CRTimer::~CRTimer() {
    cancel();
}

void CRTimer::start() {
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    if (timer_ && timer_->isValid())
        return;
    auto block = block_;
    timer_ = fnd::Timer::scheduled(
        interval_, disposition_ == 1, [block](fnd::Timer&) { block(); },
        fnd::DispatchQueue::global(fnd::DispatchQoS::Utility));
}

void CRTimer::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

bool CRTimer::isPending() const {
    std::lock_guard lock(mutex_);
    return timer_ && timer_->isValid();
}

// ---- One upload of one report ----

CrashReportingOperation::CrashReportingOperation(Fields fields)
    : fields_(std::move(fields)) {
    CR_LOG(TVNLOG_INFO, u"Crash report upload operation is initialised for crash report UUID:%@.",
           fields_.crashUUID);
}

void CrashReportingOperation::start() {
    if (isCancelled()) {
        status_ = TVNHockeyUploadOperationCancelled;
        coreCompleteOperation();
        return;
    }
    willChangeValueForKey(u"isExecuting");
    executing_ = true;
    didChangeValueForKey(u"isExecuting");
    startCrashReportUpload();
}

void CrashReportingOperation::startCrashReportUpload() {
    CR_LOG(TVNLOG_INFO, u"Crash report UUID:%@ upload operation is started.", fields_.crashUUID);
    auto self = std::static_pointer_cast<CrashReportingOperation>(shared_from_this());
    crashUploader_ = std::make_shared<TVNCrashUploader>(
        fields_.bundleId, fields_.uniqueAppInstallationIdentifier, fields_.userAgent,
        std::weak_ptr<TVNCrashUploaderLibProtocol>(self));
    const bool queued = crashUploader_->uploadCrashContent(
        fields_.crashReportContent, fields_.tekuMailHockeyAppId, fields_.crashUUID,
        fields_.crashedProcessName, fields_.zulLibraryVersionInformation,
        fields_.zulToolkitVersionInformation, fields_.zulBuildJobName);
    if (!queued) {
        CR_LOG(TVNLOG_ERROR, u"Crash report UUID:%@ upload failed due to invalid parameters.",
               fields_.crashUUID);
        status_ = TVNHockeyUploadFailedWithNetworkError;
        coreCompleteOperation();
    }
}

void CrashReportingOperation::hockeyCrashUploaderDidRecieveUploadResponseForCrashUUID(
    TVNCrashUploader*, TVNHockeyCrashUploadResponse response, const QString&) {
    status_ = response;
    coreCompleteOperation();
}

void CrashReportingOperation::coreCompleteOperation() {
    if (completed_.exchange(true))
        return;
    willChangeValueForKey(u"isExecuting");
    willChangeValueForKey(u"isFinished");
    executing_ = false;
    finished_ = true;
    didChangeValueForKey(u"isExecuting");
    didChangeValueForKey(u"isFinished");
}

// ---- The service ----

CrashReportingService::CrashReportingService(Configuration configuration)
    : configuration_(std::move(configuration))
    , storePath_(configuration_.persistentStorePath.isEmpty() ? defaultPersistentStorePath()
                                                              : configuration_.persistentStorePath)
    , dispatchQueue_(fnd::DispatchQueue::createSerial(u"com.tovrin.mail.crashreportingQueue"_s)) {}

std::shared_ptr<CrashReportingService> CrashReportingService::create(Configuration configuration) {
    std::shared_ptr<CrashReportingService> service(new CrashReportingService(std::move(configuration)));
    service->dispatchQueue_->sync([&] { service->openStore(); });
    std::lock_guard lock(serviceRegistryMutex());
    auto& registry = serviceRegistry();
    std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
    registry.push_back(service);
    return service;
}

CrashReportingService::~CrashReportingService() {
    if (timer_)
        timer_->cancel();
    operationQueue_.cancelAllOperations();
}

QString CrashReportingService::defaultPersistentStorePath() {
    return fnd::Paths::join(fnd::Paths::documentsDirectory(), u"com.TvnCrashReporting.sqlite"_s);
}

bool CrashReportingService::isDataProtectionEnabled() const {
    auto provider = configuration_.zulPolicyProvider.lock();
    return provider && provider->isDataPrototectionEnabled();
}

void CrashReportingService::openStore() {
    auto model = TvnCrashReportingManagedObjectModel();
    if (!model) {
        CR_LOG(TVNLOG_ERROR, u"The crash-report model cannot be built: %@",
               model.error().localizedDescription());
        return;
    }
    coordinator_ = store::PersistentStoreCoordinator::create(*model);
    store::StoreOptions options;
    options.pragmas = {{u"cache_size"_s, u"10000"_s}};
    options.migrateAutomatically = true;
    options.fileProtection =
        SecureDataProtectionManager::persistentStoreFileProtectionKeyWithZULPolicy(isDataProtectionEnabled());
    fnd::Status added = fnd::FileManager::createDirectory(QFileInfo(storePath_).absolutePath());
    if (added.ok())
        added = coordinator_->addPersistentStore(storePath_, options);
    if (added.ok()) {
        CR_LOG(TVNLOG_INFO, u"Successfully attached persistent store with url=%@.", storePath_);
        SecureDataProtectionManager::assertValidDataProtectionOnFileWithURL(storePath_,
                                                                            isDataProtectionEnabled());
    } else {
        const QVariant userInfo(added.error().userInfo());
        CR_LOG(TVNLOG_ERROR,
               u"Failed to addPersistentStore for url=%@ error.domain=%@ and error.code = %ld "
               u"error.userinfo:%@.",
               storePath_, added.error().domain(), added.error().code(), userInfo);
    }
    context_ = store::ManagedObjectContext::create(store::ConcurrencyType::PrivateQueue);
    context_->setPersistentStoreCoordinator(coordinator_);
}

void CrashReportingService::closeStore() {
    if (context_) {
        auto context = context_;
        context->performAndWait([&] { context->reset(); });
    }
    context_.reset();
    coordinator_.reset();
}

fnd::Status CrashReportingService::deleteCrashReportStore(const QString& givenPath) {
    const QString path = givenPath.isEmpty() ? defaultPersistentStorePath() : givenPath;
    std::vector<std::shared_ptr<CrashReportingService>> services;
    {
        std::lock_guard lock(serviceRegistryMutex());
        for (const auto& weak : serviceRegistry()) {
            if (auto service = weak.lock(); service && service->storePath_ == path)
                services.push_back(service);
        }
    }
    for (const auto& service : services)
        service->dispatchQueue_->sync([&] { service->closeStore(); });
    const fnd::Status removed = fnd::FileManager::removeItem(path);
    for (const QString& suffix : kCrashStoreSideSuffixes) {
        if (fnd::FileManager::fileExists(path + suffix))
            (void)fnd::FileManager::removeItem(path + suffix);
    }
    if (!removed.ok()) {
        const QVariant userInfo(removed.error().userInfo());
        CR_LOG(TVNLOG_WARNING,
               u"Error in removing store with error.domain=%@ and error.code=%ld error.userinfo:%@.",
               removed.error().domain(), removed.error().code(), userInfo);
    }
    // A service goes on with a fresh, empty store at the same place.
    for (const auto& service : services)
        service->dispatchQueue_->sync([&] { service->openStore(); });
    return removed;
}

QString CrashReportingService::stringForTVNHockeyCrashUploadResponse(quint64 response) {
    switch (response) {
    case TVNHockeyUploadSuccess:
        return u"TVNHockeyUploadSuccess"_s;
    case TVNHockeyUploadOperationCancelled:
        return u"TVNHockeyUploadOperationCancelled"_s;
    case TVNHockeyUploadFailedWithNetworkError:
        return u"TVNHockeyUploadFailedWithNetworkError"_s;
    case TVNHockeyUploadFailedWithServerError:
        return u"TVNHockeyUploadFailedWithServerError"_s;
    case TvnHockeyUploadFailedWithPermanentError:
        return u"TvnHockeyUploadFailedWithPermanentError"_s;
    default:
        return u"Unknown"_s;
    }
}

QString
CrashReportingService::replaceCrashReporterKeyTODOWithCrashReportingUniqueId(const QString& uniqueId,
                                                                             const QString& crashReport) {
    if (uniqueId.isEmpty())
        return crashReport;
    static const QRegularExpression keyLine(u"^[ \\t]*CrashReporter Key:[ \\t]*TODO[ \\t]*$"_s,
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression todo(u"TODO"_s, QRegularExpression::CaseInsensitiveOption);
    if (!keyLine.isValid() || !todo.isValid()) {
        CR_LOG(TVNLOG_ERROR,
               u"Error occured in creating crash reporter key RegEx. Error : error.domain=%@ and "
               u"error.code=%ld error.userinfo:%@.",
               u"NSCocoaErrorDomain"_s, 2048L, keyLine.errorString());
        return crashReport;
    }
    const auto match = keyLine.match(crashReport);
    if (!match.hasMatch())
        return crashReport;
    const QString replaced = match.captured(0);
    // Every "TODO" of the matched line, compared ignoring case, becomes the identifier (literally).
    QString rebuilt;
    qsizetype from = 0;
    auto it = todo.globalMatch(replaced);
    while (it.hasNext()) {
        const auto found = it.next();
        rebuilt += replaced.mid(from, found.capturedStart() - from) + uniqueId;
        from = found.capturedEnd();
    }
    rebuilt += replaced.mid(from);
    QString result = crashReport;
    result.replace(match.capturedStart(), match.capturedLength(), rebuilt);
    return result;
}

QString
CrashReportingService::removeAppBundleIdentifierWithDefaultIdentifier(const QString& crashReport,
                                                                      const QString& appDefaultBundleId) {
    static const QRegularExpression identifierLine(u"^Identifier:[ \\t]*[\\w.]+"_s,
                                                   QRegularExpression::MultilineOption);
    if (!identifierLine.isValid()) {
        CR_LOG(TVNLOG_ERROR,
               u"Error occured in creating identifier RegEx. Error : error.domain=%@ and "
               u"error.code=%ld error.userinfo:%@.",
               u"NSCocoaErrorDomain"_s, 2048L, identifierLine.errorString());
        return crashReport;
    }
    QString result;
    qsizetype from = 0;
    auto it = identifierLine.globalMatch(crashReport);
    while (it.hasNext()) {
        const auto found = it.next();
        result +=
            crashReport.mid(from, found.capturedStart() - from) + u"Identifier:      "_s + appDefaultBundleId;
        from = found.capturedEnd();
    }
    result += crashReport.mid(from);
    return result;
}

void CrashReportingService::createCrashReportRecord(const QString& crashUuid, const QString& crashContent,
                                                    const QString& processName, const QString& libraryVersion,
                                                    const QString& toolkitVersion,
                                                    const QString& buildJobName,
                                                    const QString& supportBundlePath) {
    auto self = shared_from_this();
    dispatchQueue_->async([=] {
        self->storeOnQueue(crashUuid, crashContent, processName, libraryVersion, toolkitVersion, buildJobName,
                           supportBundlePath);
    });
}

void CrashReportingService::saveIfChanged() {
    if (!context_ || !context_->hasChanges())
        return;
    if (auto saved = context_->save(); !saved.ok()) {
        const QVariant userInfo(saved.error().userInfo());
        CR_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
               userInfo, saved.error().domain(), saved.error().code());
    }
}

void CrashReportingService::storeOnQueue(const QString& crashUuid, const QString& content,
                                         const QString& processName, const QString& libraryVersion,
                                         const QString& toolkitVersion, const QString& buildJobName,
                                         const QString& supportBundlePath) {
    QString text = content;
    if (configuration_.crashReporterFlags == 1)
        text = removeAppBundleIdentifierWithDefaultIdentifier(text, configuration_.appDefaultBundleId);
    text = replaceCrashReporterKeyTODOWithCrashReportingUniqueId(
        configuration_.uniqueAppInstallationIdentifier, text);
    if (!context_)
        return;
    context_->performAndWait([&] {
        auto report =
            CrashReport::createCrashReportRecord(crashUuid, text, processName, supportBundlePath,
                                                 libraryVersion, toolkitVersion, buildJobName, context_);
        if (!report) {
            CR_LOG(TVNLOG_ERROR, u"Failed to create crash report managed object for crash UUID=%@.",
                   crashUuid);
            return;
        }
        saveIfChanged();
    });
}

void CrashReportingService::startCrashReportingService() {
    auto self = shared_from_this();
    dispatchQueue_->async([self] { self->startOnQueue(); });
}

CRTimer& CrashReportingService::crashReportingTimer() {
    std::lock_guard lock(timerMutex_);
    if (!timer_) {
        std::weak_ptr<CrashReportingService> weak = weak_from_this();
        timer_ = std::make_unique<CRTimer>(
            [weak] {
                if (auto service = weak.lock())
                    service->onCrashReportingTimerDidFire();
            },
            configuration_.timerInterval, 1);
        CR_LOG(TVNLOG_INFO, u"Crash reporting timer is initiliased successfully.");
    }
    return *timer_;
}

bool CrashReportingService::isTimerPending() const {
    std::lock_guard lock(timerMutex_);
    return timer_ && timer_->isPending();
}

void CrashReportingService::startOnQueue() {
    bool any = false;
    if (context_) {
        context_->performAndWait([&] {
            const auto reports = CrashReport::allCrashReportsInManagedObjectContext(context_);
            any = reports && !reports->empty();
        });
    }
    if (!any) {
        CR_LOG(TVNLOG_INFO, u"Crash reports are not present for process.");
        return;
    }
    crashReportingTimer().start();
}

void CrashReportingService::onCrashReportingTimerDidFire() {
    auto self = shared_from_this();
    dispatchQueue_->async([self] {
        if (fnd::Device::isLowPowerModeEnabled()) {
            CR_LOG(TVNLOG_WARNING, u"Crash reporting upload is not performed for device in low power mode.");
            return;
        }
        self->dispatchQueue_->async([self] { self->tickOnQueue(); });
    });
}

void CrashReportingService::tickOnQueue() {
    if (!context_)
        return;
    context_->performAndWait([&] {
        const auto reports = CrashReport::allCrashReportsInManagedObjectContext(context_);
        if (!reports)
            return;
        for (const auto& report : *reports) {
            const QString uuid = report->crashUUID();
            const auto running = operationQueue_.operations();
            const bool serviced =
                std::any_of(running.begin(), running.end(), [&](const fnd::OperationPtr& queued) {
                    auto operation = std::dynamic_pointer_cast<CrashReportingOperation>(queued);
                    return operation && operation->crashUUID() == uuid;
                });
            if (serviced) {
                CR_LOG(TVNLOG_INFO,
                       u"Not processing crash UUID:%@ as it's being already serviced by crash reporting "
                       u"operation "
                       u"queue.",
                       uuid);
                continue;
            }
            if (report->uploadRetryCountValue() > 4) {
                CR_LOG(TVNLOG_INFO, u"Crash UUID %@ is failed to upload.", uuid);
                context_->deleteObject(report);
                continue;
            }
            CrashReportingOperation::Fields fields{report->crashReportContent(),
                                                   report->crashedProcessName(),
                                                   uuid,
                                                   configuration_.appBundleId,
                                                   configuration_.userAgent,
                                                   configuration_.uniqueAppInstallationIdentifier,
                                                   configuration_.appHockeyId,
                                                   report->zulLibraryVersionInformation(),
                                                   report->zulToolkitVersionInformation(),
                                                   report->zulBuildJobName()};
            auto operation = std::make_shared<CrashReportingOperation>(std::move(fields));
            std::weak_ptr<CrashReportingService> weak = weak_from_this();
            CrashReportingOperation* raw = operation.get();
            operation->setCompletionBlock([weak, raw] {
                auto service = weak.lock();
                if (!service)
                    return;
                auto kept = std::static_pointer_cast<CrashReportingOperation>(raw->shared_from_this());
                service->dispatchQueue_->async([service, kept] {
                    if (kept->isCancelled())
                        CR_LOG(TVNLOG_INFO, u"Operation was cancelled.");
                    else
                        service->didCompleteOperation(kept);
                });
            });
            operationQueue_.addOperation(operation);
        }
        saveIfChanged();
    });
}

void CrashReportingService::didCompleteOperation(const std::shared_ptr<CrashReportingOperation>& operation) {
    if (!context_)
        return;
    context_->performAndWait([&] {
        const QString uuid = operation->crashUUID();
        auto report = CrashReport::findCrashReportWithCrashID(uuid, context_);
        if (!report) {
            CR_LOG(TVNLOG_WARNING, u"Crash report with UUID=%@ not found.", uuid);
        } else {
            const auto status = operation->completionStatus();
            CR_LOG(TVNLOG_INFO, u"TVNHockeyCrashUploadResponse=%@",
                   stringForTVNHockeyCrashUploadResponse(status));
            switch (status) {
            case TVNHockeyUploadSuccess:
                CR_LOG(TVNLOG_INFO, u"Crash report UUID: %@ is successfully uploaded.", uuid);
                context_->deleteObject(report);
                break;
            case TVNHockeyUploadOperationCancelled:
                CR_LOG(TVNLOG_ERROR, u"Crash report UUID: %@ upload failed due to operation cancellation.",
                       uuid);
                break;
            case TVNHockeyUploadFailedWithNetworkError:
                CR_LOG(TVNLOG_ERROR, u"Crash report UUID: %@ upload failed due to network error.", uuid);
                break;
            case TVNHockeyUploadFailedWithServerError: {
                const qint32 count = report->uploadRetryCountValue() + 1;
                report->setUploadRetryCountValue(count);
                if (count <= 5) {
                    CR_LOG(TVNLOG_ERROR, u"Crash report UUID: %@ upload failed due to unknown error.", uuid);
                } else {
                    CR_LOG(TVNLOG_ERROR, u"Crash report UUID: %@ upload retry count limit has been exceeded.",
                           uuid);
                    context_->deleteObject(report);
                }
                break;
            }
            case TvnHockeyUploadFailedWithPermanentError:
                CR_LOG(TVNLOG_INFO, u"Crash report UUID: %@ upload failed due to invalid hockey app account.",
                       uuid);
                context_->deleteObject(report);
                break;
            }
            saveIfChanged();
        }
        const auto remaining = CrashReport::allCrashReportsInManagedObjectContext(context_);
        if (remaining && remaining->empty()) {
            CR_LOG(TVNLOG_INFO, u"Stoping crash reporting service as all crash reports are processed.");
            crashReportingTimer().cancel();
        }
    });
}

QVariantMap CrashReportingService::storedReports() {
    QVariantMap result;
    dispatchQueue_->sync([&] {
        if (!context_)
            return;
        context_->performAndWait([&] {
            const auto reports = CrashReport::allCrashReportsInManagedObjectContext(context_);
            if (!reports)
                return;
            for (const auto& report : *reports)
                result.insert(report->crashUUID(), report->uploadRetryCountValue());
        });
    });
    return result;
}

void CrashReportingService::drain() {
    dispatchQueue_->sync([] {});
}
