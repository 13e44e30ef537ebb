// The model services the application's composition and each area's builders are given: the store,
// the account controllers, the users, the outbox, push, the notification managers, the management
// policies, analytics and the screen switch lock. main() makes them once from the process's own
// (processModelServices(), src/app/process) and hands them to ApplicationComposition::compose(); a
// screen test starts from the same and puts fakes where its case records, then builds its struct
// through the area's real builder. Nothing of the composition reaches these services another way.
//
// The services a case may make anew between screens (the store, the outbox, the analytics of the
// logged-on account) are functions asked when used; the others are the process's objects, never
// null once made. Main thread only.
#pragma once

#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>

class AnalyticsManager;
class ASController;
class AttachmentDownloadService;
class AuthFailedNotificationHandler;
class CalendarNotificationMails;
class CalendarNotificationScheduler;
class ClientChangePushService;
class EmailClassificationsManager;
class EWSController;
class MailNotificationManager;
class MeetingResponseService;
class MessageCalendar;
class NativeCalendarManager;
class OutboxAttachmentDownloads;
class PushRegistrationNotificationManager;
class ScreenSwitchLock;
class SendMailService;
class SettingsExportImportManager;
class TKUserManager;
struct RemoteWorkCalls;
namespace fnd {
class BackgroundFetchScheduler;
}

// The installation's management policies and feature flags the screens follow, asked each time (a
// policy may change while the application runs).
struct ManagementPolicies {
    std::function<bool()> appManaged;
    std::function<bool()> fileSharingLinks;
    std::function<bool()> sharedDevice;
    std::function<bool()> rightsManagement;
    std::function<bool()> encryptionOptional;
    std::function<bool()> draftAutoSave;
    std::function<bool()> pushNotifications;
    std::function<bool()> classificationMarkings;
    // The calendar editor's web and audio conference options (ZulManager's policy values).
    std::function<int()> calendarWebAndAudioOptions;
    std::function<bool()> calendarAttachments;
    std::function<bool()> personalCalendarOverlay;
    // The build's target (1: the store build).
    std::function<int()> buildTarget;
    // The feature flags that were on and are off now.
    std::function<QStringList()> featuresTurnedOff;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13] = *this;
        list(u"appManaged", appManaged);
        list(u"fileSharingLinks", fileSharingLinks);
        list(u"sharedDevice", sharedDevice);
        list(u"rightsManagement", rightsManagement);
        list(u"encryptionOptional", encryptionOptional);
        list(u"draftAutoSave", draftAutoSave);
        list(u"pushNotifications", pushNotifications);
        list(u"classificationMarkings", classificationMarkings);
        list(u"calendarWebAndAudioOptions", calendarWebAndAudioOptions);
        list(u"calendarAttachments", calendarAttachments);
        list(u"personalCalendarOverlay", personalCalendarOverlay);
        list(u"buildTarget", buildTarget);
        list(u"featuresTurnedOff", featuresTurnedOff);
    }
};

struct ModelServices {
    // ---- The store ----
    // The open store's main context (none before the store is open), a new private context, and
    // whether the store is open.
    std::function<store::ManagedObjectContextPtr()> mainContext;
    std::function<store::ManagedObjectContextPtr()> createContext;
    std::function<bool()> storeOpen;

    // ---- Accounts and their engines ----
    ASController* accountController = nullptr;
    EWSController* ews = nullptr;
    TKUserManager* users = nullptr;

    // ---- Mail and meetings ----
    // The outbox's sending service of the moment.
    std::function<std::shared_ptr<SendMailService>()> outbox;
    // The attachment downloads of the outbox and of the background mail services (none before the
    // start-up chain started them).
    std::function<std::shared_ptr<OutboxAttachmentDownloads>()> outboxDownloads;
    std::function<std::shared_ptr<AttachmentDownloadService>()> attachmentDownloads;
    std::function<std::shared_ptr<MeetingResponseService>()> meetingResponses;
    // The organiser's meeting mails (queued in the outbox) and the mail model's calendar side.
    std::shared_ptr<CalendarNotificationMails> meetingMails;
    std::shared_ptr<MessageCalendar> calendarMail;
    EmailClassificationsManager* classifications = nullptr;
    // The settings export and import of the moment.
    std::function<std::shared_ptr<SettingsExportImportManager>()> settingsTransfer;
    NativeCalendarManager* deviceCalendars = nullptr;

    // ---- Push and notifications ----
    ClientChangePushService* clientChangePush = nullptr;
    PushRegistrationNotificationManager* pushRegistration = nullptr;
    // What the delegate's push and background-fetch entry points ask of push and the controller.
    RemoteWorkCalls* remoteWork = nullptr;
    MailNotificationManager* mailNotifications = nullptr;
    CalendarNotificationScheduler* calendarNotifications = nullptr;
    // The lock-screen notices of a failed sign-in.
    AuthFailedNotificationHandler* signInNotices = nullptr;
    fnd::BackgroundFetchScheduler* backgroundFetch = nullptr;

    // ---- Policies, analytics, the shell's switch ----
    ManagementPolicies policies;
    // The logged-on account's analytics (none while not allowed or not made yet).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;
    std::shared_ptr<ScreenSwitchLock> switchLock;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,
                                      _17, _18, _19, _20, _21, _22, _23, _24, _25] = *this;
        list(u"mainContext", mainContext);
        list(u"createContext", createContext);
        list(u"storeOpen", storeOpen);
        list(u"accountController", accountController);
        list(u"ews", ews);
        list(u"users", users);
        list(u"outbox", outbox);
        list(u"outboxDownloads", outboxDownloads);
        list(u"attachmentDownloads", attachmentDownloads);
        list(u"meetingResponses", meetingResponses);
        list(u"meetingMails", meetingMails);
        list(u"calendarMail", calendarMail);
        list(u"classifications", classifications);
        list(u"settingsTransfer", settingsTransfer);
        list(u"deviceCalendars", deviceCalendars);
        list(u"clientChangePush", clientChangePush);
        list(u"pushRegistration", pushRegistration);
        list(u"remoteWork", remoteWork);
        list(u"mailNotifications", mailNotifications);
        list(u"calendarNotifications", calendarNotifications);
        list(u"signInNotices", signInNotices);
        list(u"backgroundFetch", backgroundFetch);
        list(u"policies", policies);
        list(u"analytics", analytics);
        list(u"switchLock", switchLock);
    }
};
