// Web analytics: the one process-wide sender of usage events, and the events of the areas that send
// them (mail, calendar, attachments, account set-up, settings, globalization, client throttling...).
//
// Until analytics has been started the global instance is null, and every event sent through it
// is dropped (callers write `if (auto analytics = AnalyticsManager::globalInstance()) ...`).
//
// A manager made with the default constructor has no tracker: it builds nothing and sends nothing
// (tests subclass it to record what the areas send). A manager made with an analytics client
// (AnalyticsClient, the Measurement Protocol client of src/telemetry in the application) configures
// it as the start-up asks (dispatch interval, no uncaught-exception reports, no client logging),
// creates the tracker of its tracking identifier, sets the client id ("&cid") and anonymous IP
// ("&aip" = "1") on it, and from then on turns each call into one hit handed to the tracker:
//   event        t=event, ec, ea, el (when given), ev (when given)
//   screen view  t=screenview, cd (the screen name), cd<N> (dimensions of this hit only)
// Dimensions set with setCustomDimensions stay on the tracker ("&cd<N>") for every later hit.
#pragma once

#include "platform/foundation/ObserverToken.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <memory>
#include <optional>
#include <vector>

class AnalyticsCustomDimensionKeyValue;

// The tracker of one tracking identifier: fields set on it go with every later hit.
class AnalyticsTracker {
public:
    virtual ~AnalyticsTracker() = default;
    // A field for every later hit ("&cid", "&aip", "&cd3"; the leading "&" is part of the name).
    virtual void set(const QString& field, const QString& value) = 0;
    // One hit: parameter name (without "&") -> value.
    virtual void send(const QMap<QString, QString>& hit) = 0;
};

// The analytics client: batches the trackers' hits and dispatches them.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    virtual void setTrackUncaughtExceptions(bool track) = 0;
    virtual void setDispatchInterval(double seconds) = 0;
    virtual void setLoggingEnabled(bool enabled) = 0;
    // The tracker of `trackingId`, which becomes the client's default tracker.
    virtual std::shared_ptr<AnalyticsTracker> trackerWithTrackingId(const QString& trackingId) = 0;
};

class AnalyticsManager {
public:
    // No tracker: every send does nothing.
    AnalyticsManager() = default;
    // initAnalyticsLibraryWithDispatchInterval:clientId:gaTrackerId: on `client`.
    AnalyticsManager(std::shared_ptr<AnalyticsClient> client, unsigned dispatchIntervalSeconds,
                     const QString& clientId, const QString& gaTrackerId);
    virtual ~AnalyticsManager();
    AnalyticsManager(const AnalyticsManager&) = delete;
    AnalyticsManager& operator=(const AnalyticsManager&) = delete;

    static std::shared_ptr<AnalyticsManager> globalInstance();
    static void setGlobalInstance(std::shared_ptr<AnalyticsManager> manager);

    const QString& gaTrackerId() const { return gaTrackerId_; }
    std::shared_ptr<AnalyticsTracker> tracker() const { return tracker_; }

    // ---- Hits ----
    // One event when category and action are not empty; label and value may be absent.
    virtual void sendAnalyticsEventWithCategoryActionLabelValue(const QString& category,
                                                                const QString& action, const QString& label,
                                                                std::optional<qint64> value);
    // The same with the value 1.
    void sendAnalyticsEventWithCategoryActionLabel(const QString& category, const QString& action,
                                                   const QString& label);
    // A screen view; an empty name sends nothing.
    virtual void didEnterScreenWithName(const QString& name);
    // Custom dimensions (index as text or number -> value) set on the tracker for every later hit,
    // then the event "LibraryEventsCategory"/"gaLibraryDidRegisterCustomDimensions" carrying them.
    // An empty map sends nothing.
    virtual void setCustomDimensions(const QVariantMap& dimensions);
    // One screen view named after the application carrying each item's value at its index (this
    // hit only). An empty list sends nothing.
    virtual void
    sendAnalyticsEventWithCustomDimensions(const std::vector<AnalyticsCustomDimensionKeyValue>& items);
    // The settings' custom dimensions of the logged-on account (sent at most once a day); the
    // manager the application starts (src/telemetry) sends them, this one does nothing.
    virtual void sendTekuMailSettingsCustomDimensions();
    // Observes the application's will-enter-foreground and did-finish-launching notifications
    // ("AppLifeCycleEventsCategory", "AppWillEnterForeground" / "AppDidFinishLaunching").
    void registerForAppLifeCycleEvents();

    // ---- Mail ----
    void sendMailTransmissionStartedEvent();
    void sendMailTranmissionSuccessEvent();
    void sendMailTransmissionFailureEventWithDescription(const QString& description);
    void sendMailReadEvent();
    // ---- CrashReporting ----
    void sendAnalyticsEventForCrashWithUUID(const QString& crashUuid);
    // ---- Calendar ----
    void sendCalendarItemCreatedEvent();
    void sendCalendarItemEditedEvent();
    // ---- Sync ----
    void sendSyncFailureEventWithDescription(const QString& description);
    // ---- Attachments ----
    void sendAttachmentDownloadUserSuccessEvent();
    void sendAttachmentDownloadUserFailureEventWithDescription(const QString& description);
    void sendCalendarAttachmentDownloadUserSuccessEvent();
    void sendCalendarAttachmentDownloadUserFailureEventWithDescription(const QString& description);
    void sendAttachmentDownloadPrefetchSuccessEvent();
    void sendAttachmentDownloadPrefetchFailureEventWithDescription(const QString& description);
    void sendCalendarAttachmentDownloadPrefetchSuccessEvent();
    void sendCalendarAttachmentDownloadPrefetchFailureEventWithDescription(const QString& description);

    // ---- FTU: account configuration ----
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

    // ---- Settings ----
    void sendSettingsMailLockScreenNotificationEnabledEvent();
    void sendSettingsMailLockScreenNotificationDisabledEvent();
    void sendEmailNotificationEventForStatus(bool enabled);
    void sendSettingMailSendFeedbackEvent();
    void sendMailSettingsExportEvent();
    void sendSettingMailOutofOfficeEnabledEvent();
    void sendSettingMailOutofOfficeDisabledEvent();
    void sendSettingMailOutofOfficeEventWithStatus(bool enabled);
    void sendPersonalCalendarEnabledEvent();
    void sendPersonalCalendarDisabledEvent();
    void sendPersonalCalendarAccessUserAcceptedInTekuMail();
    void sendPersonalCalendarAccessUserDeniedInTekuMail();
    void sendPersonalCalendarAccessUserDeniedInDeviceSettings();

    // ---- Ombrel (the file-sharing application) ----
    void sendOmbrelEnabledEvent();
    void sendOmbrelDisabledEvent();
    // The enabled event when the policy allows the file-sharing application, else the disabled one.
    void sendOmbrelSettingsRelatedEvents();

    // ---- PreferredEnrollmentConfiguration ----
    void sendPreferredConfigurationUseDirectToServer();
    void sendPreferredConfigurationUseAutoDiscover();
    void sendPreferredConfigurationUserNameZul();
    void sendPreferredConfigurationUserNameUPN();
    void sendPreferredConfigurationUserNameSAMAccountName();
    void sendPreferredConfigurationFailedToObtainEmailAddressError();
    void sendPreferredConfigurationFailedToObtainUPNUserNameError();
    void sendPreferredConfigurationFailedToObtainSAMAccountNameError();

    // ---- Globalization ----
    // "First_Last" when `firstLast`, else "Last_First".
    void sendContactsSortOrder(bool firstLast);
    void sendContactsDisplayOrder(bool firstLast);
    // The primary language of each active input mode, each followed by a line feed.
    void sendActiveInputModes(const QStringList& primaryLanguages);
    void sendEMLStringEncodingWithEncodingName(const QString& name);
    void sendEMLStringEncoding(quint64 encoding);
    void sendVCardStringEncodingWithEncodingName(const QString& name);
    void sendVCardStringEncoding(quint64 encoding);
    void sendZIPStringEncodingWithEncodingName(const QString& name);
    void sendZIPStringEncoding(quint64 encoding);

    // ---- ClientThrottling ----
    // Category "ClientThrottlingCategory_Module" (action = module, label = reason) and category
    // "ClientThrottlingCategory_Reason" (action = reason, label = the seconds as text).
    void sendClientThrottledEventForModule(const QString& module, const QString& reason,
                                           double blockedForDuration);

private:
    void sendPlainEvent(const QString& category, const QString& action);

    QString gaTrackerId_;
    std::shared_ptr<AnalyticsClient> client_;
    std::shared_ptr<AnalyticsTracker> tracker_;
    fnd::ObserverToken willEnterForegroundObserver_;
    fnd::ObserverToken didFinishLaunchingObserver_;
};
