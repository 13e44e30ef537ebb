#include "management/analytics/AnalyticsManager.h"

#include "logging/TvnLog.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

std::mutex& instanceMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<AnalyticsManager>& instanceSlot() {
    static auto* slot = new std::shared_ptr<AnalyticsManager>;
    return *slot;
}

const QString kCategoryAccountConfiguration = u"AccountConfiguration"_s;

} // namespace

std::shared_ptr<AnalyticsManager> AnalyticsManager::globalInstance() {
    std::lock_guard lock(instanceMutex());
    return instanceSlot();
}

void AnalyticsManager::setGlobalInstance(std::shared_ptr<AnalyticsManager> manager) {
    std::lock_guard lock(instanceMutex());
    instanceSlot() = std::move(manager);
}

void AnalyticsManager::sendAnalyticsEventWithCategoryActionLabelValue(const QString&, const QString&,
                                                                      const QString&, std::optional<qint64>) {
}

void AnalyticsManager::sendAnalyticsEventWithCategoryActionLabel(const QString& category,
                                                                 const QString& action,
                                                                 const QString& label) {
    sendAnalyticsEventWithCategoryActionLabelValue(category, action, label, 1);
}

void AnalyticsManager::setCustomDimensions(const QVariantMap&) {}

void AnalyticsManager::sendTekuMailSettingsCustomDimensions() {}

void AnalyticsManager::sendAccountConfigurationSucceededUsingEmailAddressEvent() {
    sendAnalyticsEventWithCategoryActionLabelValue(kCategoryAccountConfiguration,
                                                   u"AccountConfigurationSuccessUsingEmailAddressEvent"_s,
                                                   QString(), std::nullopt);
}

void AnalyticsManager::sendAccountConfigurationSucceededUsingServerAddressEvent() {
    sendAnalyticsEventWithCategoryActionLabelValue(kCategoryAccountConfiguration,
                                                   u"AccountConfigurationSuccessUsingServerAddressEvent"_s,
                                                   QString(), std::nullopt);
}

void AnalyticsManager::sendAccountConfigurationFailedUsingEmailAddressWithDescription(
    const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(
        kCategoryAccountConfiguration, u"AccountConfigurationFailureUsingEmailAddressEvent"_s, description);
}

void AnalyticsManager::sendAccountConfigurationFailedUsingServerAddressWithDescription(
    const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(
        kCategoryAccountConfiguration, u"AccountConfigurationFailureUsingServerAddressEvent"_s, description);
}

void AnalyticsManager::sendExchangeActiveSyncVersionEventWithVersion(const QString& text) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAccountConfiguration, u"ExchangeActiveSyncVersion"_s,
                                              text);
}

void AnalyticsManager::registerEASVersionWithAnalyticsServer(const QString& version) {
    if (version.isEmpty())
        return;
    sendExchangeActiveSyncVersionEventWithVersion(u"EAS_"_s + version);
}

void AnalyticsManager::sendExchangeServerTypeEventWithType(const QString& serverType) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAccountConfiguration,
                                              u"ExchangeActiveSyncServerType"_s, serverType);
}

void AnalyticsManager::sendAnalyticsEventsIndicatingEASDetails(const QVariantList& details) {
    for (const QVariant& entry : details) {
        const QVariantMap account = entry.toMap();
        setCustomDimensions(account.value(u"CustomDimensions"_s).toMap());
        registerEASVersionWithAnalyticsServer(account.value(u"EASVersion"_s).toString());
        sendExchangeServerTypeEventWithType(account.value(u"EASServerType"_s).toString());
    }
}

void AnalyticsManager::sendClientThrottledEventForModule(const QString& module, const QString& reason,
                                                         double blockedForDuration) {
    TVN_LOG(TVNLOG_INFO,
            u"Sending analytics for throttled event. Module - %@ Reason - %@ BlockedDuration - %f", module,
            reason, blockedForDuration);
    sendAnalyticsEventWithCategoryActionLabel(u"ClientThrottlingCategory_Module"_s, module, reason);
    sendAnalyticsEventWithCategoryActionLabel(u"ClientThrottlingCategory_Reason"_s, reason,
                                              QString::number(blockedForDuration));
}
