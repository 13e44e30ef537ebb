// The events of the areas that report usage, one group per area.
#include "logging/TvnLog.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "util/StringEncodingName.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCategoryMail = u"Mail"_s;
const QString kCategoryCalendar = u"Calendar"_s;
const QString kCategoryAttachmentUser = u"AttachmentDownloadUserRequest"_s;
const QString kCategoryAttachmentPrefetch = u"AttachmentDownloadPrefetch"_s;
const QString kCategoryAccountConfiguration = u"AccountConfiguration"_s;
const QString kCategorySettings = u"Settings"_s;
const QString kCategoryOmbrel = u"OmbrelEventsCategory"_s;
const QString kCategoryPreferredEnrollment = u"PreferredEnrollmentCategory"_s;
const QString kCategoryGlobalization = u"GSBaseInfoCollectionCategory"_s;

QString orderText(bool firstLast) {
    return firstLast ? u"First_Last"_s : u"Last_First"_s;
}

} // namespace

// ---- Mail ----

void AnalyticsManager::sendMailTransmissionStartedEvent() {
    sendPlainEvent(kCategoryMail, u"MailTransmissionStarted"_s);
}
void AnalyticsManager::sendMailTranmissionSuccessEvent() {
    sendPlainEvent(kCategoryMail, u"MailTransmissionSuccess"_s);
}
void AnalyticsManager::sendMailTransmissionFailureEventWithDescription(const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryMail, u"MailTransmissionFailure"_s, description);
}
void AnalyticsManager::sendMailReadEvent() {
    sendPlainEvent(kCategoryMail, u"MailRead"_s);
}

// ---- CrashReporting, Calendar, Sync ----

void AnalyticsManager::sendAnalyticsEventForCrashWithUUID(const QString& crashUuid) {
    sendAnalyticsEventWithCategoryActionLabel(u"CrashReporting"_s, u"CrashReportGeneration"_s, crashUuid);
}
void AnalyticsManager::sendCalendarItemCreatedEvent() {
    sendPlainEvent(kCategoryCalendar, u"CalendarItemCreated"_s);
}
void AnalyticsManager::sendCalendarItemEditedEvent() {
    sendPlainEvent(kCategoryCalendar, u"CalendarItemEdited"_s);
}
void AnalyticsManager::sendSyncFailureEventWithDescription(const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(u"Sync"_s, u"SyncFailure"_s, description);
}

// ---- Attachments ----

void AnalyticsManager::sendAttachmentDownloadUserSuccessEvent() {
    sendPlainEvent(kCategoryAttachmentUser, u"AttachmentDownloadSuccess"_s);
}
void AnalyticsManager::sendAttachmentDownloadUserFailureEventWithDescription(const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAttachmentUser, u"AttachmentDownloadFailure"_s,
                                              description);
}
void AnalyticsManager::sendCalendarAttachmentDownloadUserSuccessEvent() {
    sendPlainEvent(kCategoryAttachmentUser, u"CalendarAttachmentDownloadSuccess"_s);
}
void AnalyticsManager::sendCalendarAttachmentDownloadUserFailureEventWithDescription(
    const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAttachmentUser, u"CalendarAttachmentDownloadFailure"_s,
                                              description);
}
void AnalyticsManager::sendAttachmentDownloadPrefetchSuccessEvent() {
    sendPlainEvent(kCategoryAttachmentPrefetch, u"AttachmentDownloadSuccess"_s);
}
void AnalyticsManager::sendAttachmentDownloadPrefetchFailureEventWithDescription(const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAttachmentPrefetch, u"AttachmentDownloadFailure"_s,
                                              description);
}
void AnalyticsManager::sendCalendarAttachmentDownloadPrefetchSuccessEvent() {
    sendPlainEvent(kCategoryAttachmentPrefetch, u"CalendarAttachmentDownloadSuccess"_s);
}
void AnalyticsManager::sendCalendarAttachmentDownloadPrefetchFailureEventWithDescription(
    const QString& description) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryAttachmentPrefetch,
                                              u"CalendarAttachmentDownloadFailure"_s, description);
}

// ---- FTU: account configuration ----

void AnalyticsManager::sendAccountConfigurationSucceededUsingEmailAddressEvent() {
    sendPlainEvent(kCategoryAccountConfiguration, u"AccountConfigurationSuccessUsingEmailAddressEvent"_s);
}
void AnalyticsManager::sendAccountConfigurationSucceededUsingServerAddressEvent() {
    sendPlainEvent(kCategoryAccountConfiguration, u"AccountConfigurationSuccessUsingServerAddressEvent"_s);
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

// ---- Settings ----

void AnalyticsManager::sendSettingsMailLockScreenNotificationEnabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingMailLockScreenNotificationEnabledEvent"_s);
}
void AnalyticsManager::sendSettingsMailLockScreenNotificationDisabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingMailLockScreenNotificationDisabledEvent"_s);
}
void AnalyticsManager::sendEmailNotificationEventForStatus(bool enabled) {
    if (enabled)
        sendSettingsMailLockScreenNotificationEnabledEvent();
    else
        sendSettingsMailLockScreenNotificationDisabledEvent();
}
void AnalyticsManager::sendSettingMailSendFeedbackEvent() {
    sendPlainEvent(kCategorySettings, u"SettingMailSendFeedbackEvent"_s);
}
void AnalyticsManager::sendMailSettingsExportEvent() {
    sendPlainEvent(kCategorySettings, u"SettingsExportingTekuMailSettingsEvent"_s);
}
void AnalyticsManager::sendSettingMailOutofOfficeEnabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingMailOutOfOfficeEnabledEvent"_s);
}
void AnalyticsManager::sendSettingMailOutofOfficeDisabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingMailOutOfOfficeDisabledEvent"_s);
}
void AnalyticsManager::sendSettingMailOutofOfficeEventWithStatus(bool enabled) {
    if (enabled)
        sendSettingMailOutofOfficeEnabledEvent();
    else
        sendSettingMailOutofOfficeDisabledEvent();
}
void AnalyticsManager::sendPersonalCalendarEnabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingsPersonalCalendarTurnedOn"_s);
}
void AnalyticsManager::sendPersonalCalendarDisabledEvent() {
    sendPlainEvent(kCategorySettings, u"SettingsPersonalCalendarTurnedOff"_s);
}
void AnalyticsManager::sendPersonalCalendarAccessUserAcceptedInTekuMail() {
    sendPlainEvent(kCategorySettings, u"SettingsPersonalCalendarAccessUserAcceptedInTekuMail"_s);
}
void AnalyticsManager::sendPersonalCalendarAccessUserDeniedInTekuMail() {
    sendPlainEvent(kCategorySettings, u"SettingsPersonalCalendarAccessUserDeniedInTekuMail"_s);
}
void AnalyticsManager::sendPersonalCalendarAccessUserDeniedInDeviceSettings() {
    sendPlainEvent(kCategorySettings, u"SettingsPersonalCalendarAccessUserDeniedInDeviceSettings"_s);
}

// ---- Ombrel ----

void AnalyticsManager::sendOmbrelEnabledEvent() {
    sendPlainEvent(kCategoryOmbrel, u"OmbrelEnabledEvent"_s);
}
void AnalyticsManager::sendOmbrelDisabledEvent() {
    sendPlainEvent(kCategoryOmbrel, u"OmbrelDisabledEvent"_s);
}
void AnalyticsManager::sendOmbrelSettingsRelatedEvents() {
    if (ZulManager::isOmbrelEnabled())
        sendOmbrelEnabledEvent();
    else
        sendOmbrelDisabledEvent();
}

// ---- PreferredEnrollmentConfiguration ----

void AnalyticsManager::sendPreferredConfigurationUseDirectToServer() {
    sendPlainEvent(kCategoryPreferredEnrollment,
                   u"PreferredEnrollmentConfigurationMechanismDirectToServer"_s);
}
void AnalyticsManager::sendPreferredConfigurationUseAutoDiscover() {
    sendPlainEvent(kCategoryPreferredEnrollment, u"PreferredEnrollmentConfigurationMechanismAutoDiscover"_s);
}
void AnalyticsManager::sendPreferredConfigurationUserNameZul() {
    sendPlainEvent(kCategoryPreferredEnrollment, u"PreferredEnrollmentCategoryUserNameZul"_s);
}
void AnalyticsManager::sendPreferredConfigurationUserNameUPN() {
    sendPlainEvent(kCategoryPreferredEnrollment, u"PreferredEnrollmentCategoryUserNameUPN"_s);
}
void AnalyticsManager::sendPreferredConfigurationUserNameSAMAccountName() {
    sendPlainEvent(kCategoryPreferredEnrollment, u"PreferredEnrollmentCategoryUserNameSamAccountName"_s);
}
void AnalyticsManager::sendPreferredConfigurationFailedToObtainEmailAddressError() {
    sendPlainEvent(kCategoryPreferredEnrollment,
                   u"PreferredEnrollmentCategoryFailedToReadEmailAddressError"_s);
}
void AnalyticsManager::sendPreferredConfigurationFailedToObtainUPNUserNameError() {
    sendPlainEvent(kCategoryPreferredEnrollment, u"PreferredEnrollmentCategoryFailedToReadUPNNameError"_s);
}
void AnalyticsManager::sendPreferredConfigurationFailedToObtainSAMAccountNameError() {
    sendPlainEvent(kCategoryPreferredEnrollment,
                   u"PreferredEnrollmentCategoryFailedToReadSamAccountNameError"_s);
}

// ---- Globalization ----

void AnalyticsManager::sendContactsSortOrder(bool firstLast) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization, u"SortOrderGSCollectionEvent"_s,
                                              orderText(firstLast));
}
void AnalyticsManager::sendContactsDisplayOrder(bool firstLast) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization, u"DisplayOrderGSCollectionEvent"_s,
                                              orderText(firstLast));
}
void AnalyticsManager::sendActiveInputModes(const QStringList& primaryLanguages) {
    QString label;
    for (const QString& language : primaryLanguages)
        label += language + u'\n';
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization, u"ActiveInputModesGSCollectionEvent"_s,
                                              label);
}
void AnalyticsManager::sendEMLStringEncodingWithEncodingName(const QString& name) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization, u"EMLStringEncodingGSCollectionEvent"_s,
                                              name);
}
void AnalyticsManager::sendEMLStringEncoding(quint64 encoding) {
    sendEMLStringEncodingWithEncodingName(StringEncodingName::encodingNameWithStringEncoding(encoding));
}
void AnalyticsManager::sendVCardStringEncodingWithEncodingName(const QString& name) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization,
                                              u"VCardtringEncodingGSCollectionEvent"_s, name);
}
void AnalyticsManager::sendVCardStringEncoding(quint64 encoding) {
    sendVCardStringEncodingWithEncodingName(StringEncodingName::encodingNameWithStringEncoding(encoding));
}
void AnalyticsManager::sendZIPStringEncodingWithEncodingName(const QString& name) {
    sendAnalyticsEventWithCategoryActionLabel(kCategoryGlobalization, u"ZIPStringEncodingGSCollectionEvent"_s,
                                              name);
}
void AnalyticsManager::sendZIPStringEncoding(quint64 encoding) {
    sendZIPStringEncodingWithEncodingName(StringEncodingName::encodingNameWithStringEncoding(encoding));
}

// ---- ClientThrottling ----

void AnalyticsManager::sendClientThrottledEventForModule(const QString& module, const QString& reason,
                                                         double blockedForDuration) {
    TVN_LOG(TVNLOG_INFO,
            u"Sending analytics for throttled event. Module - %@ Reason - %@ BlockedDuration - %f", module,
            reason, blockedForDuration);
    sendAnalyticsEventWithCategoryActionLabel(u"ClientThrottlingCategory_Module"_s, module, reason);
    sendAnalyticsEventWithCategoryActionLabel(u"ClientThrottlingCategory_Reason"_s, reason,
                                              QString::number(blockedForDuration));
}
