/*
 * Decides at launch whether analytics runs, and turns the logged-on account's settings into
 * numbered name and value pairs for it. startAnalytics checks its two switches, builds a
 * StartedAnalyticsManager and makes it the global instance. That manager's override leads to
 * createSettingsCustomDimensions, which reads the account from a context of its own and the
 * remaining values from Settings. The list then goes to an AnalyticsEventsManager, which is given
 * the analytics instance to send through.
 */
#include "telemetry/analytics/AnalyticsStartup.h"

#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/ApplicationAppId.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "telemetry/analytics/MeasurementProtocolClient.h"

using namespace Qt::StringLiterals;

namespace {

// A missing default and an empty one both give the fallback, so a user default can replace a
// tracking identifier but cannot blank it.
QString trackingIdSetting(const QString& key, const QString& fallback) {
    const auto value = fnd::UserDefaults::standardUserDefaults().stringForKey(key);
    return value && !value->isEmpty() ? *value : fallback;
}

QString yesNo(bool value) {
    return value ? u"YES"_s : u"NO"_s;
}

// Every settings dimension is built here, so all of them carry the same transmission type, 0.
AnalyticsCustomDimensionKeyValue dimension(const QString& name, const QString& value, quint64 index) {
    return AnalyticsCustomDimensionKeyValue::withNameValueIndexTransmissionType(name, value, index, 0);
}

} // namespace

// Sends through the global instance rather than through this object, so the manager has to be
// installed with setGlobalInstance before this is called, as startAnalytics does.
void StartedAnalyticsManager::sendTekuMailSettingsCustomDimensions() {
    AnalyticsTekuMailSettings::sendTekuMailSettingsCustomDimensions(AnalyticsManager::globalInstance());
}

namespace AnalyticsAppLaunch {

QString getGATrackerIdBasedOnBuildEnvironmentType(const QString& environment) {
    // The comparison is exact: "production" in lower case gets the development identifier.
    if (environment == u"PRODUCTION"_s)
        return trackingIdSetting(u"AnalyticsTrackingIdProduction"_s, u"UA-31975062-17"_s);
    return trackingIdSetting(u"AnalyticsTrackingIdDevelopment"_s, u"UA-31975062-3"_s);
}

bool startAnalytics(const std::shared_ptr<AnalyticsClient>& client) {
    // Both switches are read before anything is created. When either is off, no client or queue is
    // made and the global instance stays as it was.
    if (!FeatureManager::dqp986_AdvancedAnalytics() || !ZulManager::isGoogleAnalyticsEnabled())
        return false;
    // A client handed in is used as it is; only a null one is replaced by the client that queues
    // on disk.
    std::shared_ptr<AnalyticsClient> used = client;
    if (!used)
        used = MeasurementProtocolClient::create();
    auto manager = std::make_shared<StartedAnalyticsManager>(
        used, kDispatchIntervalSeconds, ApplicationAppId::appUniqueID(),
        getGATrackerIdBasedOnBuildEnvironmentType(QString::fromUtf16(kBuildEnvironment)));
    AnalyticsManager::setGlobalInstance(manager);
    return true;
}

} // namespace AnalyticsAppLaunch

namespace AnalyticsTekuMailSettings {

QString weekDay(qint64 day) {
    switch (day) {
    case 1:
        return u"Sunday"_s;
    case 2:
        return u"Monday"_s;
    case 7:
        return u"Saturday"_s;
    default:
        TVN_LOG(TVNLOG_ERROR, u"Invalid work week starts day %ld received. Restoring the index to Monday",
                day);
        return u"Monday"_s;
    }
}

QString getSyncMailPeriodText(qint64 filter) {
    static const QStringList texts = {u"All"_s,    u"1 Day"_s,   u"3 Days"_s,
                                      u"1 Week"_s, u"2 Weeks"_s, u"1 Month"_s};
    // Guards the index into texts: 3 gives "1 Week", while -1 and 6 give a null text.
    if (filter < 0 || filter >= texts.size())
        return {};
    return texts.at(filter);
}

std::optional<std::vector<AnalyticsCustomDimensionKeyValue>> createSettingsCustomDimensions() {
    // The account is looked up in a context created for this call, and the account values below
    // are read through it.
    auto context = ManagedObjectContextUtils::createContext();
    auto account = TKExchangeAccount::currentLoggedOnAccountUsingManagedObjectContext(context);
    if (!account)
        return std::nullopt;
    std::vector<AnalyticsCustomDimensionKeyValue> items;
    // An unset value counts as 0 and sends "YES" at index 5 with "Notification All" at 6; a stored
    // 2 sends "NO" with "Notifications Off". The last argument is the dimension's own index and
    // not its place in the list, which is why the sound can follow with index 2.
    const qint32 mail = account->showEmailNotificationSettings().value_or(0);
    items.push_back(dimension(u"Mail Notifications"_s, yesNo(mail != 2), 5));
    items.push_back(dimension(u"Mail Notifications Type"_s,
                              mail == 0   ? u"Notification All"_s
                              : mail == 1 ? u"Notifications VIP Only"_s
                                          : u"Notifications Off"_s,
                              6));
    const QString sound = account->emailNotificationSoundName();
    items.push_back(dimension(u"Mail Notifications Sound"_s, sound.isEmpty() ? u"None"_s : sound, 2));
    items.push_back(dimension(u"Calendar Notifications"_s,
                              yesNo(account->showCalendarNotificationSettings().value_or(0) != 2), 8));
    items.push_back(
        dimension(u"Calendar Notifications Sound"_s, account->calendarNotificationSoundName(), 9));
    items.push_back(dimension(u"AutoRefresh"_s, yesNo(account->autoRefresh().value_or(false)), 10));
    items.push_back(dimension(u"Ask Before Delete"_s, yesNo(Settings::getPromptForDelete()), 11));
    items.push_back(dimension(u"Organise By Conversation"_s, yesNo(Settings::OrganizeByThread()), 12));
    items.push_back(
        dimension(u"Load Attachments On WiFi"_s, yesNo(Settings::autoDownloadAttachmentsOnWifi()), 13));
    items.push_back(dimension(u"Show Pictures"_s, yesNo(Settings::autoLoadInlineImages()), 14));
    bool numeric = false;
    // The filter is stored as text. "2" is sent as "3 Days"; text that is not a number, or a
    // number outside the table, is sent as an empty value, so the dimension stays in the list
    // either way.
    const qint64 filter = account->emailSyncFilter().toLongLong(&numeric);
    items.push_back(
        dimension(u"Sync Mail Period"_s, numeric ? getSyncMailPeriodText(filter) : QString(), 15));
    items.push_back(dimension(u"Check Spelling"_s,
                              yesNo(account->isContinuousSpellCheckingEnabled().value_or(false)), 16));
    items.push_back(dimension(u"S/Mime"_s, yesNo(account->smimeEnabled().value_or(false)), 17));
    items.push_back(
        dimension(u"Signature Configured"_s, yesNo(account->appendSignature().value_or(false)), 18));
    items.push_back(dimension(u"Week Number"_s, yesNo(Settings::weekNumberEnabled()), 19));
    // An unset day counts as 2 and is sent as "Monday" without the error that weekDay logs for a
    // day it does not know.
    items.push_back(
        dimension(u"Work Week Starts On"_s, weekDay(account->calendarWorkWeekStartsOnDay().value_or(2)), 20));
    items.push_back(dimension(u"Contacts Sort Order"_s,
                              Settings::isContactsSortOrderFirstLast() ? u"First_Last"_s : u"Last_First"_s,
                              21));
    items.push_back(dimension(u"Contacts Display Order"_s,
                              Settings::isContactsDisplayOrderFirstLast() ? u"First_Last"_s : u"Last_First"_s,
                              22));
    items.push_back(dimension(u"Sync With Local Contacts"_s, yesNo(Settings::autoSyncToLocalContacts()), 23));
    return items;
}

void sendTekuMailSettingsCustomDimensions(const std::shared_ptr<AnalyticsManager>& analytics) {
    const auto items = createSettingsCustomDimensions();
    // With an account the list has entries, so this branch is taken when nobody is logged on.
    if (!items || items->empty()) {
        TVN_LOG(TVNLOG_ERROR, u"Settings custom dimesion list is empty.");
        return;
    }
    AnalyticsEventsManager manager(kRefreshTimeInterval);
    manager.processAndSendAnalyticsEventsForAnalyticsCustomDimesionsWithAnalyticsInstance(*items, analytics);
}

} // namespace AnalyticsTekuMailSettings
