// Remote feature flags for one user: the service's values through a FeatureFlagClient, with the
// last known value of every flag kept in a FeatureFlagStore.
//
// - featureFlagValueForKey answers from the client with the stored value as fallback; the first
//   question for a key stores the caller's default.
// - A delivery from the service updates the rows (remembering when a flag went from on to off),
//   tells the refresh delegate, answers every pending refresh request and puts the client offline.
// - refreshFeatureFlagsFromServerWithCompletionBlock calls its block exactly once: with no error
//   after the next delivery, or with the time-out error; a request made while another is pending
//   waits for the same delivery (with its own time-out).
// - On return to the foreground the service is asked again once refreshInterval has passed.
//
// The mobile key is never logged. Every member may be called from any thread.
#pragma once

#include "management/features/FeatureFlagStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ObserverToken.h"
#include "platform/foundation/Url.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class LaunchDarklyFeatureManager;

inline constexpr auto kLaunchDarklyErrorDomain = u"com.tovrin.launchdarklyErrorDomain";

class LaunchDarklyDataProtectionEnabledProtocol {
public:
    virtual ~LaunchDarklyDataProtectionEnabledProtocol() = default;
    virtual bool isDataPrototectionEnabled() = 0;
};

class UserFeatureFlagsRefreshProtocol {
public:
    virtual ~UserFeatureFlagsRefreshProtocol() = default;
    virtual void featureManagerDidRefreshFeatureFlagsForUserKey(LaunchDarklyFeatureManager& manager,
                                                                const QString& userKey) = 0;
};

class FeatureFlagValueChangeDelegate {
public:
    virtual ~FeatureFlagValueChangeDelegate() = default;
    virtual void featureManagerFeatureFlagWithKeyDidChangeToValue(LaunchDarklyFeatureManager& manager,
                                                                  const QString& featureFlagKey,
                                                                  bool value) = 0;
};

class LaunchDarklyFeatureManager : public std::enable_shared_from_this<LaunchDarklyFeatureManager> {
public:
    using RefreshCompletion = std::function<void(const std::optional<fnd::Error>& error)>;

    // The manager, or null (logged) when a key is empty or the client refuses to start. The
    // connection time-out is truncated to whole seconds. Without a store the manager keeps its flags
    // in a LaunchDarklyFeatureFlagStore at persistentStorePath(), protected as the data-protection
    // delegate says.
    static std::shared_ptr<LaunchDarklyFeatureManager>
    create(const QString& mobileKey, const QString& uniqueDeviceIdentifier, const QString& userKey,
           const QVariantMap& customAttributes, double connectionTimeout, double refreshInterval,
           std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate,
           std::weak_ptr<UserFeatureFlagsRefreshProtocol> userFeatureFlagsRefreshDelegate,
           std::shared_ptr<FeatureFlagClient> client, std::shared_ptr<FeatureFlagStore> store = nullptr);
    ~LaunchDarklyFeatureManager();

    static void setGlobalInstance(std::shared_ptr<LaunchDarklyFeatureManager> manager);
    static std::shared_ptr<LaunchDarklyFeatureManager> featureManagerGlobalInstance();

    bool featureFlagValueForKey(const QString& featureFlagKey, bool defaultValue);
    void refreshFeatureFlagsFromServerWithCompletionBlock(RefreshCompletion completion, double timeOut);
    // YES when the user's row has a toggle-handled date, and when there is no row.
    bool featureFlagToggleHandledValueForFeatureKey(const QString& featureFlagKey);
    void setFeatureFlagToggleHandledForFeatureKey(const QString& featureFlagKey);
    // YES when the user's row has a turned-off date.
    bool featureFlagTurnedOffFromOnValueForFeatureKey(const QString& featureFlagKey);
    void deletePersistentStore();
    void setFeatureFlagValueChangeDelegate(std::shared_ptr<FeatureFlagValueChangeDelegate> delegate,
                                           const QString& featureFlagKey);
    // YES only when rows were deleted and saved.
    bool deleteFeatureFlagsWithFeatureKeys(const QStringList& featureFlagKeys);
    // Key -> status of every row of every user.
    QVariantMap allFeatureFlagsAndValues();

    // The client's delivery of the user's flags.
    void userDidUpdate();
    // Return to the foreground.
    void appRestored();

    // ---- The flag store's settings (LaunchDarklyFeatureManager+ManagedObject.cpp) ----
    // Documents/"com.tovrin.launchdarkly.sqlite".
    static QString persistentStorePath();
    // {"cache_size": "10000"}.
    static QVariantMap pragmasDictionary();
    // The store's options: "NSSQLitePragmasOption" (the pragmas),
    // "NSMigratePersistentStoresAutomaticallyOption" and "NSInferMappingModelAutomaticallyOption" (YES),
    // "NSPersistentStoreFileProtectionKey" (the class's name).
    static QVariantMap persistentStoreOptionsWithZULPolicy(bool dataProtectionEnabled);
    static fnd::FileProtection persistentStoreFileProtectionKeyWithZULPolicy(bool dataProtectionEnabled);
    static fnd::FileProtection
    defaultFileProtectionValueForFileCategoryWithZULPolicy(bool dataProtectionEnabled);
    // Compares the file's class with the one the policy asks for and logs the outcome.
    static void assertValidDataProtectionOnFileWithURL(const fnd::Url& url, bool dataProtectionEnabled);
    // What the data-protection delegate says (NO without one).
    bool isDataProtectionEnabled() const;

    const QString& userKey() const { return userKey_; }
    fnd::Date lastRefreshDate() const;
    double refreshInterval() const { return refreshInterval_; }

private:
    struct PendingRefresh {
        quint64 id = 0;
        RefreshCompletion completion;
    };
    // Shared with the scheduled time-outs, which outlive the manager if they must.
    struct RefreshState {
        // "com.tovrin.launchdarklyCoreDataOperationQueue": deliveries and time-outs run on it.
        fnd::DispatchQueuePtr dispatchQueue;
        std::mutex mutex;
        quint64 nextId = 1;
        std::vector<PendingRefresh> pending;
    };

    LaunchDarklyFeatureManager() = default;
    void updateAndAddFeatureFlagsForFlagsDictionary(const QVariantMap& flags);
    static void callRefreshFlagsCompletionBlockOnTimeOut(const std::shared_ptr<RefreshState>& state,
                                                         quint64 id);

    QString userKey_;
    double refreshInterval_ = 0;
    std::weak_ptr<LaunchDarklyDataProtectionEnabledProtocol> dataProtectionDelegate_;
    std::weak_ptr<UserFeatureFlagsRefreshProtocol> userFeatureFlagsRefreshDelegate_;
    std::shared_ptr<FeatureFlagClient> client_;
    std::shared_ptr<FeatureFlagStore> store_;
    std::recursive_mutex storeMutex_;
    mutable std::mutex stateMutex_;
    fnd::Date lastRefreshDate_ = fnd::Date::distantPast();
    std::map<QString, std::shared_ptr<FeatureFlagValueChangeDelegate>> featureFlagDelegateDictionary_;
    std::shared_ptr<RefreshState> refresh_ = std::make_shared<RefreshState>();
    fnd::ObserverToken appRestoredObserver_;
};

// A value delivered by the service, read as a flag: NO for a null or a value without a boolean
// reading, else its boolean reading.
bool featureFlagBooleanValueFromValue(const QVariant& value);
