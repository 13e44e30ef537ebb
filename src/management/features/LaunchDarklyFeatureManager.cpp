/*
 * Joins a remote flag client to a local flag store, so that flags have a value before and between
 * contacts with the service. Creation starts the client and subscribes to its updates and to the
 * application becoming active. Each update runs on a serial queue: the flags are written to the
 * store, then the delegates and waiting refresh requests are answered, and the client goes offline
 * again. A flag read takes its fallback from the store and asks the client for the current value.
 * storeMutex_ covers store access, stateMutex_ the refresh date and delegate table, and where both
 * are needed storeMutex_ is taken first.
 */
#include "management/features/LaunchDarklyFeatureManager.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureFlagStore.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>

namespace {

// Guards the global pointer alone. The getter returns a copy of the shared_ptr, so a caller's
// manager stays alive even if another thread replaces the global one meanwhile.
std::mutex gGlobalMutex;
std::shared_ptr<LaunchDarklyFeatureManager> gGlobalInstance;

#define LD_LOG(level, format, ...)                                                                           \
    TVN_LOG_MODULE(kTvnModuleLaunchDarkly, level, format __VA_OPT__(, ) __VA_ARGS__)

// Save failures end here in the log, so reading or updating a flag carries on when its row could
// not be written.
void logSaveError(const fnd::Status& status) {
    if (status.ok())
        return;
    const QVariant userInfo(status.error().userInfo());
    LD_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
           userInfo, status.error().domain(), status.error().code());
}

} // namespace

// Reduces a flag value of any type to a bool: 2 gives true, 0 gives false, and a string is left to
// policyBoolValue. Null, lists, maps and other types give false.
bool featureFlagBooleanValueFromValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        // NaN compares unequal to 0.0 and would count as true without the second test.
        return value.toDouble() != 0.0 && !std::isnan(value.toDouble());
    case QMetaType::QString:
        return mgmt::detail::policyBoolValue(value.toString());
    default:
        return false;
    }
}

std::shared_ptr<LaunchDarklyFeatureManager> LaunchDarklyFeatureManager::create(
    const QString& mobileKey, const QString& uniqueDeviceIdentifier, const QString& userKey,
    const QVariantMap& customAttributes, double connectionTimeout, double refreshInterval,
    std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate,
    std::weak_ptr<UserFeatureFlagsRefreshProtocol> userFeatureFlagsRefreshDelegate,
    std::shared_ptr<FeatureFlagClient> client, std::shared_ptr<FeatureFlagStore> store) {
    // The mobile key is a credential of the service: only whether it was given is logged.
    const QString mobileKeyShown = mobileKey.isEmpty() ? QString() : QStringLiteral("***");
    LD_LOG(TVNLOG_INFO, u"MobileKey -%@, userKey - %@ -, uniqueDeviceIdentifier- %@", mobileKeyShown, userKey,
           uniqueDeviceIdentifier);
    // An empty key or identifier, a missing client or a failed start each give a null manager, so
    // callers must check the result.
    if (mobileKey.isEmpty() || userKey.isEmpty() || uniqueDeviceIdentifier.isEmpty()) {
        LD_LOG(TVNLOG_ERROR,
               u"Unable to initialize launchdarkly instance as mobileKey or userKey is of Zero length.");
        return nullptr;
    }
    if (!client) {
        LD_LOG(TVNLOG_ERROR, u"Unable to start Launch Darkly instance.");
        return nullptr;
    }

    auto manager = std::shared_ptr<LaunchDarklyFeatureManager>(new LaunchDarklyFeatureManager());
    manager->userKey_ = userKey;
    manager->refreshInterval_ = refreshInterval;
    manager->dataProtectionDelegate_ = std::move(dataProtectionDelegate);
    manager->userFeatureFlagsRefreshDelegate_ = std::move(userFeatureFlagsRefreshDelegate);
    manager->client_ = client;
    manager->store_ = std::move(store);
    // Being serial, this queue runs update deliveries and refresh timeouts one at a time, which
    // settles which of them answers a request.
    manager->refresh_->dispatchQueue =
        fnd::DispatchQueue::createSerial(QStringLiteral("com.tovrin.launchdarklyCoreDataOperationQueue"));

    FeatureFlagClient::Configuration configuration;
    configuration.mobileKey = mobileKey;
    // Fractions of a second are cut off, not rounded: 10.9 becomes 10.
    configuration.connectionTimeoutSeconds = static_cast<int>(std::trunc(connectionTimeout));
    FeatureFlagClient::User user;
    // The service knows the user by the device identifier, with userKey sent as the first name.
    // The rows in the store are kept under userKey instead.
    user.key = uniqueDeviceIdentifier;
    user.firstName = userKey;
    user.customAttributes = customAttributes;

    // The manager owns the client and the client holds the handler, so a strong pointer in the
    // handler would keep both alive forever. The notification block uses the same weak pointer.
    std::weak_ptr<LaunchDarklyFeatureManager> weak = manager;
    // Installed before start, so that an update arriving early finds a handler; it is taken off
    // again if the start fails.
    client->setUserDidUpdateHandler([weak] {
        if (auto strong = weak.lock())
            strong->userDidUpdate();
    });
    if (!client->start(configuration, user)) {
        client->setUserDidUpdateHandler({});
        LD_LOG(TVNLOG_ERROR, u"Unable to start Launch Darkly instance.");
        return nullptr;
    }
    client->flush();
    if (!manager->store_) {
        // The flag store on the object store, opened now so that the first flag has its row.
        auto flagStore = std::make_shared<LaunchDarklyFeatureFlagStore>(manager->dataProtectionDelegate_);
        (void)flagStore->managedObjectContext();
        manager->store_ = std::move(flagStore);
    }
    manager->appRestoredObserver_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), nullptr, nullptr,
        [weak](const fnd::Notification&) {
            if (auto strong = weak.lock())
                strong->appRestored();
        });
    return manager;
}

// The client is shared and can outlive the manager, for instance in a queued setOnline block, so
// its handler is removed here.
LaunchDarklyFeatureManager::~LaunchDarklyFeatureManager() {
    if (client_)
        client_->setUserDidUpdateHandler({});
}

void LaunchDarklyFeatureManager::setGlobalInstance(std::shared_ptr<LaunchDarklyFeatureManager> manager) {
    std::lock_guard lock(gGlobalMutex);
    gGlobalInstance = std::move(manager);
}

std::shared_ptr<LaunchDarklyFeatureManager> LaunchDarklyFeatureManager::featureManagerGlobalInstance() {
    std::lock_guard lock(gGlobalMutex);
    return gGlobalInstance;
}

fnd::Date LaunchDarklyFeatureManager::lastRefreshDate() const {
    std::lock_guard lock(stateMutex_);
    return lastRefreshDate_;
}

// The first request for a key stores the default as its row and returns it without asking the
// client. Later requests pass the stored status to the client as the fallback, so defaultValue no
// longer counts. With a default of true and no row, the first call returns true and the second
// calls boolVariation with true.
bool LaunchDarklyFeatureManager::featureFlagValueForKey(const QString& featureFlagKey, bool defaultValue) {
    std::optional<FeatureFlagRecord> row;
    {
        std::lock_guard lock(storeMutex_);
        row = store_->findFeatureFlag(featureFlagKey, userKey_, nullptr);
        if (!row) {
            logSaveError(store_->saveFeatureFlags(
                {FeatureFlagRecord::created(featureFlagKey, defaultValue, userKey_)}));
            return defaultValue;
        }
    }
    // Called after storeMutex_ is released, so the client does not run under the store's lock.
    return client_->boolVariation(featureFlagKey, row->featureFlagStatus);
}

void LaunchDarklyFeatureManager::refreshFeatureFlagsFromServerWithCompletionBlock(
    RefreshCompletion completion, double timeOut) {
    quint64 id = 0;
    {
        std::lock_guard lock(refresh_->mutex);
        if (!refresh_->pending.empty())
            LD_LOG(
                TVNLOG_INFO,
                u"A refresh of the feature flags is already outstanding; this request is answered with it");
        // The id lets a timeout find its own request, whichever others have been added or answered
        // in the meantime.
        id = refresh_->nextId++;
        refresh_->pending.push_back({id, std::move(completion)});
    }
    // The delayed block holds the shared refresh state and not the manager, so a waiting request
    // still gets its timeout answer after the manager is gone.
    std::shared_ptr<RefreshState> state = refresh_;
    fnd::DispatchQueue::global()->asyncAfter(
        timeOut, [state, id] { callRefreshFlagsCompletionBlockOnTimeOut(state, id); });
    std::shared_ptr<FeatureFlagClient> client = client_;
    // Sent to the global queue so that the caller does not wait for the client. It is sent for
    // each request, also when one is already outstanding.
    fnd::DispatchQueue::global()->async([client] { client->setOnline(true); });
}

void LaunchDarklyFeatureManager::callRefreshFlagsCompletionBlockOnTimeOut(
    const std::shared_ptr<RefreshState>& state, quint64 id) {
    // On the serial queue, as the delivery: whichever comes first takes the block.
    state->dispatchQueue->sync([&] {
        RefreshCompletion completion;
        {
            std::lock_guard lock(state->mutex);
            // Takes out only the request with this id; others stay pending for the next update or
            // their own timeout.
            for (auto it = state->pending.begin(); it != state->pending.end(); ++it) {
                if (it->id == id) {
                    completion = std::move(it->completion);
                    state->pending.erase(it);
                    break;
                }
            }
        }
        // Nothing is found when an update has already answered the request, which keeps a
        // completion from being called twice. The call itself comes after the mutex is released,
        // so a completion may start a new refresh.
        if (!completion)
            return;
        completion(fnd::Error::withDescription(
            QString::fromUtf16(kLaunchDarklyErrorDomain), 0,
            QStringLiteral("LaunchDarkly request to refresh feature flags has timed out.")));
    });
}

// The order matters: the rows are stored first, so a delegate or completion that reads a flag sees
// the new state.
void LaunchDarklyFeatureManager::userDidUpdate() {
    refresh_->dispatchQueue->sync([this] {
        {
            std::lock_guard lock(stateMutex_);
            lastRefreshDate_ = fnd::Date::now();
        }
        const QVariantMap flags = client_->allFlags();
        const QVariant shown(flags);
        LD_LOG(TVNLOG_INFO, u"FeatureFlag dictionary obtained from server is %@", shown);
        updateAndAddFeatureFlagsForFlagsDictionary(flags);
        if (auto delegate = userFeatureFlagsRefreshDelegate_.lock())
            delegate->featureManagerDidRefreshFeatureFlagsForUserKey(*this, userKey_);

        std::vector<PendingRefresh> answered;
        {
            std::lock_guard lock(refresh_->mutex);
            // Takes all waiting requests at once, so one update answers them together. A request
            // added after the swap waits for the next update or its timeout.
            answered.swap(refresh_->pending);
        }
        // No error means success; the timeout path passes an error instead.
        for (auto& pending : answered)
            pending.completion(std::nullopt);
        // The client stays online only until an update has been handled; a refresh request or a
        // return to the foreground brings it back.
        client_->setOnline(false);
    });
}

// Compares each received flag with its row and writes the differences in one save. Keys missing
// from the dictionary keep their rows unchanged.
void LaunchDarklyFeatureManager::updateAndAddFeatureFlagsForFlagsDictionary(const QVariantMap& flags) {
    struct Change {
        std::shared_ptr<FeatureFlagValueChangeDelegate> delegate;
        QString key;
        bool value;
    };
    // Gathered under the lock and delivered after it is released, because a delegate that reads a
    // flag would need storeMutex_, which this thread would still hold.
    std::vector<Change> changes;
    {
        std::lock_guard lock(storeMutex_);
        std::vector<FeatureFlagRecord> changed;
        for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
            const bool value = featureFlagBooleanValueFromValue(it.value());
            auto row = store_->findFeatureFlag(it.key(), userKey_, nullptr);
            // A key seen for the first time gets a row but is not a change: no switch-off date is
            // set and its delegate is not called.
            if (!row) {
                changed.push_back(FeatureFlagRecord::created(it.key(), value, userKey_));
                continue;
            }
            if (row->featureFlagStatus == value)
                continue;
            // The date marks a switch from on to off and is cleared on the way back. A row at true
            // that receives false gets the current time; when true arrives later the date is unset
            // again.
            if (row->featureFlagStatus && !value)
                row->featureFlagTurnedOffFromOn = fnd::Date::now();
            else
                row->featureFlagTurnedOffFromOn.reset();
            LD_LOG(TVNLOG_INFO, u"FeatureFlag value changed for featureFlag %@ to value %d", it.key(),
                   value ? 1 : 0);
            row->featureFlagStatus = value;
            // Every change clears the handled mark, so a flag that is switched off again counts as
            // not yet handled.
            row->featureFlagToggleHandled.reset();
            changed.push_back(*row);
            std::lock_guard stateLock(stateMutex_);
            if (auto found = featureFlagDelegateDictionary_.find(it.key());
                found != featureFlagDelegateDictionary_.end())
                changes.push_back({found->second, it.key(), value});
        }
        if (!changed.empty())
            logSaveError(store_->saveFeatureFlags(changed));
    }
    for (const auto& change : changes)
        change.delegate->featureManagerFeatureFlagWithKeyDidChangeToValue(*this, change.key, change.value);
}

// Refreshes when the application becomes active, unless the last update is too recent or low power
// mode is on. With an interval of 3600 and an update 600 seconds ago it is skipped. Only a
// received update moves the date, so an attempt without an answer does not delay the next one.
void LaunchDarklyFeatureManager::appRestored() {
    if (fnd::Date::now().timeIntervalSinceDate(lastRefreshDate()) < refreshInterval_) {
        LD_LOG(TVNLOG_INFO, u"Skipping the call to network for refreshing feature flags as refresh interval "
                            u"has not expired.");
        return;
    }
    if (fnd::Device::isLowPowerModeEnabled()) {
        LD_LOG(TVNLOG_INFO,
               u"Skipping the call to network for refreshing feature flags as low power mode is enabled.");
        return;
    }
    // No completion is registered here; the answer arrives through userDidUpdate alone.
    client_->setOnline(true);
    client_->flush();
}

// A flag without a row counts as handled, since there is no change to tell the user about.
bool LaunchDarklyFeatureManager::featureFlagToggleHandledValueForFeatureKey(const QString& featureFlagKey) {
    std::lock_guard lock(storeMutex_);
    const auto row = store_->findFeatureFlag(featureFlagKey, userKey_, nullptr);
    return !row || row->featureFlagToggleHandled.has_value();
}

// Stores the current time as the mark; without a row it does nothing and creates none.
void LaunchDarklyFeatureManager::setFeatureFlagToggleHandledForFeatureKey(const QString& featureFlagKey) {
    std::lock_guard lock(storeMutex_);
    auto row = store_->findFeatureFlag(featureFlagKey, userKey_, nullptr);
    if (!row)
        return;
    row->featureFlagToggleHandled = fnd::Date::now();
    logSaveError(store_->saveFeatureFlags({*row}));
}

// True only while the row has a switch-off date; a flag without a row gives false.
bool LaunchDarklyFeatureManager::featureFlagTurnedOffFromOnValueForFeatureKey(const QString& featureFlagKey) {
    std::lock_guard lock(storeMutex_);
    const auto row = store_->findFeatureFlag(featureFlagKey, userKey_, nullptr);
    return row && row->featureFlagTurnedOffFromOn.has_value();
}

// A failure is only logged, and the caller is not told.
void LaunchDarklyFeatureManager::deletePersistentStore() {
    std::lock_guard lock(storeMutex_);
    const auto removed = store_->deletePersistentStore();
    if (removed.ok())
        return;
    const fnd::Error& error = removed.error();
    const QVariant userInfo(error.userInfo());
    LD_LOG(TVNLOG_ERROR,
           u"Error while removing LauncDarkly store- %@ error.domain=%@, error.code=%ld, Error message=%@",
           error.localizedDescription(), error.domain(), error.code(), userInfo);
}

// Each key has one delegate, and setting another replaces it. The manager holds it strongly, so it
// lives at least until it is replaced or the manager goes.
void LaunchDarklyFeatureManager::setFeatureFlagValueChangeDelegate(
    std::shared_ptr<FeatureFlagValueChangeDelegate> delegate, const QString& featureFlagKey) {
    std::lock_guard lock(stateMutex_);
    featureFlagDelegateDictionary_[featureFlagKey] = std::move(delegate);
}

// False means either that the deletion failed, which is logged, or that no row matched.
bool LaunchDarklyFeatureManager::deleteFeatureFlagsWithFeatureKeys(const QStringList& featureFlagKeys) {
    std::lock_guard lock(storeMutex_);
    const auto deleted = store_->deleteFeatureFlags(featureFlagKeys, userKey_);
    if (!deleted.ok()) {
        logSaveError(fnd::Status(deleted.error()));
        return false;
    }
    return deleted.value() > 0;
}

// Returns the stored statuses without asking the client. A failed read gives an empty map, just as
// an empty store does.
QVariantMap LaunchDarklyFeatureManager::allFeatureFlagsAndValues() {
    std::lock_guard lock(storeMutex_);
    const auto rows = store_->allFeatureFlags(nullptr);
    QVariantMap values;
    if (rows) {
        for (const auto& row : *rows)
            values.insert(row.featureFlagKey, row.featureFlagStatus);
    }
    return values;
}
