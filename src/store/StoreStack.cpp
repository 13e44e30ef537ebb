/*
 * Builds the local store in layers, first the model, then the coordinator with its file, then the
 * main context, and hands out contexts for work on it. Asking for a higher layer builds the
 * missing lower ones under one mutex, and a layer whose build failed is not kept, so the next
 * request tries again. Contexts from createContext() share the stack's coordinator, and a save
 * notification is matched by that coordinator before it is merged into the main context. The free
 * functions after the class work on a context the caller passes in and leave saving to the caller.
 */
#include "store/StoreStack.h"

#include "logging/TvnLog.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/store/StoreError.h"
#include "store/BrastelModel.h"
#include "store/StoreLog.h"
#include "util/FileManagerUtils.h"
#include "util/PerfTimer.h"

#include <QtCore/QDir>

namespace {

const QString kStoreFileName = QStringLiteral("Brastel.sqlite");

// A function-local static is constructed on first use, and thread-safely, so sharedInstance() also
// works when called from another file's static initialiser.
std::mutex& sharedStoreStackMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<StoreStack>& sharedStoreStack() {
    static std::shared_ptr<StoreStack> stack;
    return stack;
}

store::ManagedObjectContextPtr makeWorkerContext(store::ConcurrencyType type,
                                                 store::PersistentStoreCoordinatorPtr coordinator) {
    // No undo manager, the object's own values win per property, no cached row data: the
    // store's contexts behave so by construction.
    auto context = store::ManagedObjectContext::create(type);
    if (coordinator)
        context->setPersistentStoreCoordinator(std::move(coordinator));
    return context;
}

// Merges `notification` into `context` on the context's thread when it is a save of another
// context on the same coordinator.
void mergeIntoContext(const store::ManagedObjectContextPtr& context, const fnd::Notification& notification) {
    // The context's own save is skipped because it already holds those changes.
    if (!context || notification.object == context.get())
        return;
    const auto changes = store::saveChanges(notification);
    const auto coordinator = context->persistentStoreCoordinator();
    // Coordinators are compared by address, so two stacks over the same file still count as
    // different stores and do not merge into each other.
    if (!changes || !coordinator || changes->coordinator != coordinator.get())
        return;
    const auto merge = [context, changes] { context->mergeChanges(*changes); };
    switch (context->concurrencyType()) {
    case store::ConcurrencyType::PrivateQueue:
        context->performAndWait(merge);
        break;
    // Confinement is treated as the main thread, which fits the main context built by
    // managedObjectContext(). A context confined to some other thread must not be passed here,
    // since the merge would run on the wrong thread.
    case store::ConcurrencyType::MainQueue:
    case store::ConcurrencyType::Confinement:
        fnd::performOnMainThread(merge, true);
        break;
    }
}

} // namespace

// Callers share ownership, so one that still holds the pointer keeps its old stack alive after
// setSharedInstance() replaces it. After setSharedInstance(nullptr) the next call here makes a
// fresh stack.
std::shared_ptr<StoreStack> StoreStack::sharedInstance() {
    std::lock_guard lock(sharedStoreStackMutex());
    auto& slot = sharedStoreStack();
    if (!slot)
        slot = std::make_shared<StoreStack>();
    return slot;
}

void StoreStack::setSharedInstance(std::shared_ptr<StoreStack> stack) {
    std::lock_guard lock(sharedStoreStackMutex());
    sharedStoreStack() = std::move(stack);
}

StoreStack::StoreStack(QString documentsDirectory)
    : documentsDirectory_(std::move(documentsDirectory)) {
    if (documentsDirectory_.isEmpty())
        documentsDirectory_ = FileManagerUtils::applicationDocumentsDirectory().path();
}

StoreStack::~StoreStack() = default;

// Joins folder and file name with a separator: "/data/docs" gives "/data/docs/Brastel.sqlite".
// Nothing is checked on disk.
QString StoreStack::storePath() const {
    return QDir(documentsDirectory_).filePath(kStoreFileName);
}

// The caller must hold mutex_. Only a model that was built is stored in model_, so a failure is
// retried by the next call.
store::ManagedObjectModelPtr StoreStack::modelLocked() {
    if (!model_) {
        auto model = BrastelManagedObjectModel();
        if (!model) {
            TVN_LOG(TVNLOG_ERROR, u"Unable to load the store model with error.domain=%@ and error.code=%ld",
                    model.error().domain(), model.error().code());
            return nullptr;
        }
        model_ = *model;
    }
    return model_;
}

store::ManagedObjectModelPtr StoreStack::managedObjectModel() {
    std::lock_guard lock(mutex_);
    return modelLocked();
}

// The caller must hold mutex_ and store the result in coordinator_ itself. A missing model or a
// pending upgrade returns before the attach and leaves openError_ as it was.
store::PersistentStoreCoordinatorPtr StoreStack::buildCoordinatorLocked() {
    const QString path = storePath();
    TVN_LOG(TVNLOG_INFO, u"Initializing persistent store at URL=%@", path);
    auto model = modelLocked();
    if (!model)
        return nullptr;
    auto coordinator = store::PersistentStoreCoordinator::create(model);
    // The coordinator returned here has no store but is not null, so the getters keep it. Clearing
    // the flag later does not attach the file to it; the coordinator has to be replaced or given
    // its store.
    if (databaseUpgradeRequired_) {
        TVN_LOG(TVNLOG_INFO, u"Migration in progress, not adding persistent store");
        return coordinator;
    }
    TVN_LOG(TVNLOG_INFO, u"Created NSPersistentStoreCoordinator - migration is not required");
    fnd::Status status = fnd::FileManager::createDirectory(documentsDirectory_);
    // The attach runs only if the folder could be created. Either failure ends up in the same
    // status, so the branch below handles both and openError_ may hold a file system error.
    if (status)
        status = coordinator->addPersistentStore(
            path, PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions());
    if (!status) {
        TVN_LOG(TVNLOG_ERROR, u"The local store at %@ cannot be opened (%@); the file is kept as it is", path,
                PersistentStoreCoordinatorUtils::storeFailureReason(status.error()));
        TVN_LOG(TVNLOG_ERROR, u"%@ error.domain=%@, error.code=%ld, Error message=%@",
                QStringLiteral("addPersistentStoreWithType:configuration:URL:options failed"),
                status.error().domain(), status.error().code(), QVariant(status.error().userInfo()));
        openError_ = status.error();
        return nullptr;
    }
    openError_.reset();
    TVN_LOG(TVNLOG_INFO, u"Successfully attached persistent store");
    // Findings do not fail the build: the coordinator is still returned, and openError_ is already
    // empty at this point.
    if (const QStringList findings = coordinator->integrityFindings(); !findings.isEmpty())
        TVN_LOG(TVNLOG_ERROR,
                u"The local store at %@ failed its quick check; what can still be read is kept. SQLite "
                u"found: %@",
                path, findings.join(u"; "));
    DataProtectionManager::assertValidDataProtectionOnFileWithPath(path, FileCategoryPersistentStore);
    return coordinator;
}

std::optional<fnd::Error> StoreStack::storeOpenError() const {
    std::lock_guard lock(mutex_);
    return openError_;
}

QStringList StoreStack::storeIntegrityFindings() const {
    std::lock_guard lock(mutex_);
    return coordinator_ ? coordinator_->integrityFindings() : QStringList();
}

store::PersistentStoreCoordinatorPtr StoreStack::persistentStoreCoordinator() {
    std::lock_guard lock(mutex_);
    if (!coordinator_)
        coordinator_ = buildCoordinatorLocked();
    return coordinator_;
}

// The coordinator is built under the same lock, so threads arriving together get one coordinator
// and one main context. The context keeps the coordinator it was given here.
store::ManagedObjectContextPtr StoreStack::managedObjectContext() {
    std::lock_guard lock(mutex_);
    if (!mainContext_) {
        if (!coordinator_)
            coordinator_ = buildCoordinatorLocked();
        if (!coordinator_)
            return nullptr;
        mainContext_ = store::ManagedObjectContext::create(store::ConcurrencyType::Confinement);
        mainContext_->setPersistentStoreCoordinator(coordinator_);
    }
    return mainContext_;
}

bool StoreStack::havePersistentStoreCoordinator() const {
    std::lock_guard lock(mutex_);
    return coordinator_ != nullptr;
}

// Only the member is replaced: a main context that already exists stays on its old coordinator
// until setManagedObjectContext() replaces it. A null value makes the next getter that needs a
// coordinator build one.
void StoreStack::setPersistentStoreCoordinator(store::PersistentStoreCoordinatorPtr coordinator) {
    std::lock_guard lock(mutex_);
    coordinator_ = std::move(coordinator);
}

void StoreStack::setManagedObjectContext(store::ManagedObjectContextPtr context) {
    std::lock_guard lock(mutex_);
    mainContext_ = std::move(context);
}

// Affects only coordinators built afterwards, as an existing one was created with the earlier
// model.
void StoreStack::setManagedObjectModel(store::ManagedObjectModelPtr model) {
    std::lock_guard lock(mutex_);
    model_ = std::move(model);
}

bool StoreStack::databaseUpgradeRequired() const {
    std::lock_guard lock(mutex_);
    return databaseUpgradeRequired_;
}

// The flag is read only while a coordinator is being built, so it must be set before the first
// request for a coordinator or context.
void StoreStack::setDatabaseUpgradeRequired(bool required) {
    std::lock_guard lock(mutex_);
    databaseUpgradeRequired_ = required;
}

void StoreStack::mergeChangesIntoManagedObjectContextFromSaveNotification(
    const fnd::Notification& notification) {
    TVN_LOG(TVNLOG_DETAIL, u"mergeChangesIntoManagedObjectContextFromSaveNotification BEGINS...");
    store::ManagedObjectContextPtr main;
    {
        // The lock covers only the copy of the pointer. The merge waits for the main thread, which
        // may itself be waiting for mutex_ in a getter, so holding the lock across the merge could
        // deadlock both threads.
        std::lock_guard lock(mutex_);
        main = mainContext_;
    }
    mergeIntoContext(main, notification);
    TVN_LOG(TVNLOG_DETAIL, u"mergeChangesIntoManagedObjectContextFromSaveNotification ENDS");
}

void StoreStack::registerForSaveMerges() {
    // Builds the main context up front so that there is something to merge into. If that fails,
    // registration still goes ahead: each notification looks up mainContext_ anew, so a context
    // built later receives merges from then on.
    managedObjectContext();
    // The observer holds a plain pointer to the stack, so the registration must not outlive it.
    // Keeping the token in a member ties the two together, and assigning a new token replaces the
    // earlier registration.
    mergeRegistration_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(store::kContextDidSaveNotification), nullptr, nullptr,
        [this](const fnd::Notification& notification) {
            mergeChangesIntoManagedObjectContextFromSaveNotification(notification);
        });
}

void StoreStack::unregisterForSaveMerges() {
    mergeRegistration_.reset();
}

namespace PersistentStoreCoordinatorUtils {

QVariantMap pragmasDictionary() {
    return {{QStringLiteral("cache_size"), QStringLiteral("10000")}};
}

store::StoreOptions tekuMailPersistentStoreOptions() {
    store::StoreOptions options;
    const QVariantMap pragmas = pragmasDictionary();
    for (auto it = pragmas.begin(); it != pragmas.end(); ++it)
        options.pragmas.emplace_back(it.key(), it.value().toString());
    options.migrateAutomatically = true;
    options.fileProtection = DataProtectionManager::persistentStoreFileProtectionKey();
    return options;
}

QString storeFailureReason(const fnd::Error& error) {
    const auto underlying = error.underlyingError();
    // The underlying error is preferred only if it comes from SQLite and has a description. With
    // an empty one the outer error's text is used, so the log line does not lose its reason.
    if (underlying && underlying->domain() == QStringView(store::kSQLiteErrorDomain) &&
        !underlying->localizedDescription().isEmpty())
        return underlying->localizedDescription();
    return error.localizedDescription();
}

} // namespace PersistentStoreCoordinatorUtils

namespace ManagedObjectContextUtils {

store::ManagedObjectContextPtr createContext() {
    return createContextWithConcurrency(store::ConcurrencyType::Confinement);
}

store::ManagedObjectContextPtr
createContextWithPersistentStoreCoordinator(const store::PersistentStoreCoordinatorPtr& coordinator) {
    return makeWorkerContext(store::ConcurrencyType::Confinement, coordinator);
}

// May build the shared coordinator and so open the store file on the calling thread. If that
// fails, the result is a context without a coordinator, not null, so testing the pointer does not
// reveal the failure.
store::ManagedObjectContextPtr createContextWithConcurrency(store::ConcurrencyType type) {
    return makeWorkerContext(type, StoreStack::sharedInstance()->persistentStoreCoordinator());
}

void deleteAllEntitiesWithName(const store::ManagedObjectContextPtr& context, const QString& entityName) {
    if (!context)
        return;
    auto request = store::FetchRequest::withEntityName(entityName);
    // Without this the fetch would also return objects of derived entities, and the loop below
    // would delete them too.
    request.includesSubentities = false;
    auto objects = context->executeFetchRequest(request);
    if (!objects)
        return;
    for (const auto& object : *objects)
        context->deleteObject(object);
}

void refreshObjects(const store::ManagedObjectContextPtr& context,
                    const std::vector<store::ManagedObjectPtr>& objects, bool mergeChanges) {
    if (!context)
        return;
    for (const auto& object : objects)
        context->refreshObject(object, mergeChanges);
}

// Test the optional and not the number: a count of 0 is a success, while failure and a null
// context give nullopt.
std::optional<qint64> timedCountForFetchRequest(const store::ManagedObjectContextPtr& context,
                                                const store::FetchRequest& request, const QString& prefix,
                                                fnd::Error* error) {
    PerfTimer timer;
    timer.start();
    std::optional<qint64> count;
    fnd::Error failure;
    if (context) {
        auto result = context->countForFetchRequest(request);
        if (result)
            count = *result;
        else
            failure = result.error();
    } else {
        // A null context gets an error of its own, so the logging and the `error` output below
        // work the same way as for a failed count.
        failure = fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), store::kCoreDataError);
    }
    // The time is taken before any logging, so writing the log lines does not add to the reported
    // duration.
    timer.capture();
    if (!count)
        TVN_LOG(TVNLOG_ERROR, u"countForFetchRequest failed with error.domain=%@ and error.code=%ld",
                failure.domain(), failure.code());
    TVN_LOG(TVNLOG_DETAIL, u"%@ - fetchRequest took %u ms", prefix, timer.msElapsed());
    // Written on success too, where an empty error replaces whatever the variable held, so one
    // variable can serve several calls.
    if (error)
        *error = count ? fnd::Error() : failure;
    return count;
}

// Follows the same steps as timedCountForFetchRequest(). A fetch that matches nothing returns an
// empty vector, which is a success; only a failure or a null context gives nullopt.
std::optional<std::vector<store::ManagedObjectPtr>>
executeTimedFetchRequest(const store::ManagedObjectContextPtr& context, const store::FetchRequest& request,
                         const QString& prefix, fnd::Error* error) {
    PerfTimer timer;
    timer.start();
    std::optional<std::vector<store::ManagedObjectPtr>> objects;
    fnd::Error failure;
    if (context) {
        auto result = context->executeFetchRequest(request);
        if (result)
            objects = std::move(*result);
        else
            failure = result.error();
    } else {
        failure = fnd::Error(QString::fromUtf16(fnd::kCocoaErrorDomain), store::kCoreDataError);
    }
    timer.capture();
    if (!objects)
        StoreLog::logFetchFailure(failure);
    TVN_LOG(TVNLOG_DETAIL, u"%@ - fetchRequest took %u ms", prefix, timer.msElapsed());
    if (error)
        *error = objects ? fnd::Error() : failure;
    return objects;
}

// The result can be shorter than `ids`, so the two must not be paired by index: for A, B, C with B
// gone it holds A and C, and C is at index 1.
std::vector<store::ManagedObjectPtr> existingObjectsWithIds(const store::ManagedObjectContextPtr& context,
                                                            const std::vector<store::ManagedObjectID>& ids) {
    std::vector<store::ManagedObjectPtr> objects;
    if (!context)
        return objects;
    for (const auto& id : ids) {
        if (auto object = context->existingObjectWithID(id))
            objects.push_back(std::move(object));
    }
    return objects;
}

void mergeMainThreadSaveNotification(const store::ManagedObjectContextPtr& context,
                                     const fnd::Notification& notification) {
    mergeIntoContext(context, notification);
}

} // namespace ManagedObjectContextUtils

namespace ManagedObjectUtilities {

// The cheap checks come first, and the context is asked to find the object only when it is neither
// detached nor marked deleted.
bool isDeletedFromPersistentStore(const store::ManagedObjectPtr& object) {
    if (!object)
        return true;
    const auto context = object->managedObjectContext();
    if (!context || object->isDeleted())
        return true;
    return context->existingObjectWithID(object->objectID()) == nullptr;
}

// Looks only at the id and does not ask the store, so it cannot tell whether the row still exists;
// isDeletedFromPersistentStore() answers that. A null object gives false.
bool isPersisted(const store::ManagedObjectPtr& object) {
    return object && !object->objectID().isTemporaryID();
}

} // namespace ManagedObjectUtilities
