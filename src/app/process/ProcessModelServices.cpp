/*
 * Fills one ModelServices value and hands it back by value. Some services are bound at once, as
 * the address of a shared instance or as an object made here; others are stored as callables that
 * look the service up at each use, so they follow what is in place at that moment. The management
 * policies are stored as functions too, not as their answers. A caller may therefore get null from
 * several of the accessors and has to test the result.
 */
#include "app/process/ProcessModelServices.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/services/BackgroundMailServices.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/RemoteWorkCalls.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/NativeCalendarManager.h"
#include "ews/EWSController.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/features/FeatureManager.h"
#include "mime/EmailClassificationsManager.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/toolkit/ScreenSwitchLock.h"

// Each call makes its own meeting mail sender and switch lock, while the shared instances are the
// same for all callers. Two results would hold two different lock objects, so the composition has
// to pass one result around.
ModelServices processModelServices() {
    ModelServices model;
    // The stack is asked for at each call, so a context is found even when the stack appears after
    // this function has run. Without a stack the result is null.
    model.mainContext = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack ? stack->managedObjectContext() : nullptr;
    };
    model.createContext = [] { return ManagedObjectContextUtils::createContext(); };
    // False both when there is no stack and when the stack has no coordinator yet.
    model.storeOpen = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack && stack->havePersistentStoreCoordinator();
    };
    model.accountController = &ASController::sharedInstance();
    model.ews = &EWSController::sharedInstance();
    model.users = &TKUserManager::sharedInstance();
    // Kept as a lookup, unlike the two controllers above, whose instances are fetched while the
    // model is being filled.
    model.outbox = [] { return SendMailService::sharedInstance(); };
    model.outboxDownloads = [] { return OutboxAttachmentDownloads::shared(); };
    // The shared controller services are known here only by a more general type. The cast gives
    // null when none are installed or when they are of another kind, and the accessor then returns
    // null.
    model.attachmentDownloads = []() -> std::shared_ptr<AttachmentDownloadService> {
        const auto services = std::dynamic_pointer_cast<BackgroundMailServices>(ControllerServices::shared());
        return services ? services->attachmentDownloadService() : nullptr;
    };
    model.meetingResponses = [] { return MeetingResponseService::instance(); };
    model.meetingMails = std::make_shared<SendCalendarNotificationMails>();
    model.calendarMail = CalendarModelServices::mailModelServices();
    model.classifications = &EmailClassificationsManager::sharedInstance();
    model.settingsTransfer = [] { return SettingsExportImportManager::sharedInstance(); };
    model.deviceCalendars = &NativeCalendarManager::sharedInstance();
    model.clientChangePush = &ClientChangePushService::sharedInstance();
    model.pushRegistration = &PushRegistrationNotificationManager::sharedInstance();
    model.remoteWork = &RemoteWorkCalls::shared();
    model.mailNotifications = &MailNotificationManager::sharedInstance();
    model.calendarNotifications = &CalendarNotificationScheduler::sharedInstance();
    model.signInNotices = &AuthFailedNotificationHandler::sharedInstance();
    model.backgroundFetch = &fnd::BackgroundFetchScheduler::shared();

    // A reference into the model: the assignments below have to land in the value that is
    // returned, which a copy would not do.
    ManagementPolicies& policies = model.policies;
    // No call parentheses: the function itself is stored, so a policy that changes while the
    // application runs shows in the next read.
    policies.appManaged = &ZulManager::isAppManaged;
    policies.fileSharingLinks = &ZulManager::isOmbrelEnabled;
    policies.sharedDevice = &ZulManager::isSharedDevicesInstallation;
    policies.rightsManagement = &ZulManager::isIRMEnabled;
    policies.encryptionOptional = &ZulManager::isEncryptionOptional;
    policies.draftAutoSave = &ZulManager::enableDraftAutoSave;
    policies.pushNotifications = &ZulManager::isPushNotificationEnabled;
    policies.classificationMarkings = &EmailClassificationsManager::isEmailClassificationEnabled;
    policies.calendarWebAndAudioOptions = &ZulManager::calendarWebAndAudioOptionsPolicy;
    policies.calendarAttachments = &FeatureManager::isCalendarAttachmentsFeatureEnabled;
    policies.personalCalendarOverlay = &FeatureManager::dqp2621_PersonalCalendarOverlay;
    policies.buildTarget = &FeatureManager::buildTarget;
    policies.featuresTurnedOff = &FeatureManager::featureFlagsTurnedOffFromOn;

    // Stored as an accessor because the instance can be null, as the start-up analytics in
    // AppDelegate also allow for.
    model.analytics = &AnalyticsManager::globalInstance;
    model.switchLock = std::make_shared<ScreenSwitchLock>();
    return model;
}
