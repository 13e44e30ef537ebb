// Starting analytics for the application, and the settings' custom dimensions of the logged-on account.
//
// startAnalytics makes the global AnalyticsManager (a StartedAnalyticsManager on a
// MeasurementProtocolClient) when both the remote switch of advanced analytics and the management
// policy allow it. The tracking identifiers are the user defaults "AnalyticsTrackingIdProduction"
// and "AnalyticsTrackingIdDevelopment" (by default the application's two properties).
#pragma once

#include "management/analytics/AnalyticsEventsManager.h"
#include "management/analytics/AnalyticsManager.h"

#include <optional>
#include <vector>

// The manager the application starts: it sends the settings' custom dimensions too.
class StartedAnalyticsManager : public AnalyticsManager {
public:
    using AnalyticsManager::AnalyticsManager;
    void sendTekuMailSettingsCustomDimensions() override;
};

namespace AnalyticsAppLaunch {

inline constexpr unsigned kDispatchIntervalSeconds = 180;
// The build environment this build passes.
inline constexpr auto kBuildEnvironment = u"@@@DEVELOPMENT@@@";

// True when analytics was started (and is now the global instance).
bool startAnalytics(const std::shared_ptr<AnalyticsClient>& client = nullptr);
// "PRODUCTION": the production tracking identifier; anything else the development one.
QString getGATrackerIdBasedOnBuildEnvironmentType(const QString& environment);

} // namespace AnalyticsAppLaunch

namespace AnalyticsTekuMailSettings {

inline constexpr double kRefreshTimeInterval = 86400;

// The settings list (indices 2 and 5 to 23) of the logged-on account; nullopt without one.
std::optional<std::vector<AnalyticsCustomDimensionKeyValue>> createSettingsCustomDimensions();
// Hands the list to an AnalyticsEventsManager with a one-day refresh interval, sending through
// `analytics`; without a logged-on account logs "Settings custom dimesion list is empty.".
void sendTekuMailSettingsCustomDimensions(const std::shared_ptr<AnalyticsManager>& analytics);
// 1 "Sunday", 2 "Monday", 7 "Saturday"; anything else is logged and answers "Monday".
QString weekDay(qint64 day);
// 0 "All" ... 5 "1 Month"; anything else a null text.
QString getSyncMailPeriodText(qint64 filter);

} // namespace AnalyticsTekuMailSettings
