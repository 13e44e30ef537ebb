// Web analytics: the one process-wide sender of usage events, and the events of the areas that send
// them (account set-up, client throttling).
//
// Until analytics has been started the global instance is null, and every event sent through it
// is dropped (callers write `if (auto analytics = AnalyticsManager::globalInstance()) ...`). This
// build has no analytics client: the base class sends nothing and exists to be started, and
// replaced, by whoever reports the hits.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>

class AnalyticsManager {
public:
    virtual ~AnalyticsManager() = default;

    static std::shared_ptr<AnalyticsManager> globalInstance();
    static void setGlobalInstance(std::shared_ptr<AnalyticsManager> manager);

    // ---- Hits ----
    // One event when category and action are not empty; label and value may be absent.
    virtual void sendAnalyticsEventWithCategoryActionLabelValue(const QString& category,
                                                                const QString& action, const QString& label,
                                                                std::optional<qint64> value);
    // The same with the value 1.
    void sendAnalyticsEventWithCategoryActionLabel(const QString& category, const QString& action,
                                                   const QString& label);
    // Custom dimensions (index as text -> value) carried by every later hit.
    virtual void setCustomDimensions(const QVariantMap& dimensions);
    // The settings' custom dimensions of the logged-on account (sent at most once a day).
    virtual void sendTekuMailSettingsCustomDimensions();

    // ---- AnalyticsManager(FTU): account configuration ----
    void sendAccountConfigurationSucceededUsingEmailAddressEvent();
    void sendAccountConfigurationSucceededUsingServerAddressEvent();
    void sendAccountConfigurationFailedUsingEmailAddressWithDescription(const QString& description);
    void sendAccountConfigurationFailedUsingServerAddressWithDescription(const QString& description);
    void sendExchangeActiveSyncVersionEventWithVersion(const QString& text);
    // "EAS_<version>"; an empty version sends nothing.
    void registerEASVersionWithAnalyticsServer(const QString& version);
    void sendExchangeServerTypeEventWithType(const QString& serverType);
    // For each dictionary ("CustomDimensions", "EASVersion", "EASServerType"): its dimensions, its
    // protocol version and its server type.
    void sendAnalyticsEventsIndicatingEASDetails(const QVariantList& details);

    // ---- AnalyticsManager(ClientThrottling) ----
    // Category "ClientThrottlingCategory_Module" (action = module, label = reason) and category
    // "ClientThrottlingCategory_Reason" (action = reason, label = the seconds as text).
    void sendClientThrottledEventForModule(const QString& module, const QString& reason,
                                           double blockedForDuration);
};
