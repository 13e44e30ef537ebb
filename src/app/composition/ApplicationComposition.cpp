#include "app/composition/ApplicationComposition.h"

#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/SendCalendarNotificationMail.h"
#include "activesync/services/SendMailService.h"
#include "activesync/setup/DiagnosticsServices.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/openurl/PasteboardMessage.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/RemoteNotificationPayload.h"
#include "app/shell/RemoteWorkCalls.h"
#include "app/shell/ShellServices.h"
#include "app/shell/XdgUrlOpener.h"
#include "calendar/CalendarNotificationMails.h"
#include "calendar/NativeCalendarManager.h"
#include "contacts/ContactsServices.h"
#include "contacts/IOSAddressBook.h"
#include "diagnostics/engine/DiagnosticsServicesInstaller.h"
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "logging/TvnLog.h"
#include "mail/MailModelServices.h"
#include "mail/MessageSecurityServices.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/features/LaunchDarklyFeatureManager.h"
#include "net/http/HQHTTPRequest.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/HookListing.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "push/PushDiagnostics.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/erroralerts/ErrorAlertServices.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListShell.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/support/SupportServices.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/ScreenSwitchLock.h"
#include "ui/toolkit/ToolbarControllers.h"

using namespace Qt::StringLiterals;

namespace {

// The log's line on the default keychain when it keeps secrets in its file store for want of the
// Secret Service, said once, when the keychain is first used, and the line on a switch to the file
// store when the Secret Service does not store an item (the folder is no secret).
void logKeychainChoices() {
    sec::Keychain::whenDefaultKeychainChosen([](const sec::DefaultKeychainChoice& choice) {
        using Reason = sec::DefaultKeychainChoice::Reason;
        if (choice.reason == Reason::NoSessionBus)
            TVN_LOG(TVNLOG_INFO,
                    u"Keychain: no session bus, so no Secret Service; secrets are kept in the encrypted "
                    u"file store in %@",
                    choice.folder);
        else if (choice.reason == Reason::SecretServiceUnavailable)
            TVN_LOG(TVNLOG_INFO,
                    u"Keychain: the Secret Service is not available (%@); secrets are kept in the "
                    u"encrypted file store in %@",
                    choice.why, choice.folder);
        else if (choice.reason == Reason::FileStoreKept)
            TVN_LOG(TVNLOG_INFO,
                    u"Keychain: secrets are kept in the encrypted file store in %@, as chosen on %@ when the "
                    u"Secret Service did not store an item (%@); removing %@ goes back to the Secret "
                    u"Service, without the items kept in the file store",
                    choice.folder, choice.since, choice.why, choice.keptIn);
    });
    sec::Keychain::whenDefaultKeychainSwitched([](const sec::DefaultKeychainChoice& choice) {
        TVN_LOG(TVNLOG_WARNING,
                u"Keychain: the Secret Service did not store an item (%@); from now on secrets are kept in "
                u"the encrypted file store in %@, also at later starts (kept in %@)",
                choice.why, choice.folder, choice.keptIn);
    });
}

} // namespace

ApplicationComposition ApplicationComposition::compose(ModelServices model) {
    // 1. Process-wide services.
    // The keychain's choice of store, and a switch to its file store, are said in the log (the
    // keychain is first used by the launch).
    logKeychainChoices();
    // The mail model's S/MIME processing and rights-management licences, its calendar side (meeting
    // mails) and its contacts side (a sender read from the server is taught to the suggestions).
    installMessageSecurityServices();
    MailModelServices::setCalendar(model.calendarMail);
    // The organiser's meeting mails (the calendar model's, the event editor's) go out through the
    // outbox like any other message.
    CalendarNotificationMails::install(model.meetingMails);
    SendCalendarNotificationMail::setOutboxSubmission(
        [outbox = model.outbox](const store::ManagedObjectID& message) {
            outbox()->queueMessageForDeliveryWithMessageId(message);
        });
    ContactsServices::installMailModelServices();
    // A contact marked for upload (a VIP change) is pushed by the client-change push service.
    ContactsServices::setClientChangeHandler(
        [push = model.clientChangePush] { push->setRegisterClientChangeOccurred(true); });
    // The settings' display-dependent defaults follow the screens' idiom and size.
    Settings::setDisplayFactsProvider([] {
        return Settings::DisplayFacts{ui::Device::currentDevice().userInterfaceIdiom() ==
                                          ui::UserInterfaceIdiom::Pad,
                                      ui::Screen::mainScreen().bounds().size()};
    });
    // Only the application's counted indicator (MobileMail) drives the network-activity indicator.
    HQHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);
    XdgUrlOpener::install();
    // The diagnostics run's services: its progress overlay, the management provider its requests
    // ask, the push registration a server test goes on into with the push policies on, and its test
    // mail's way into the outbox.
    EASProgressOverlay::install();
    DiagnosticsServicesInstaller::install();
    PushDiagnostics::install();
    PushDiagnostics::installTestMailOutbox();
    // The shell's functions, filled in step 3; the parts below that hand work to them hold them.
    const auto shell = std::make_shared<ShellServices>();
    // The contact screens' services, the contacts and menus' interfaces (the calendar's event screens
    // open contact screens with them).
    composition::HomeParts home = composition::makeHome(model, shell);
    // The compose screens' services (the calendar's event screens, the settings screen and the areas'
    // entries open compose screens with them).
    const std::shared_ptr<ComposeServices> composing =
        composition::composeServices(model, home.contactScreens);
    const std::shared_ptr<const ComposeServices> compose = composing;
    // The message view's and the attachment screens' services (the settings screen's panes below
    // reach the offline files' manager), then compose's hooks into them (the cycle closed).
    const auto messageView = std::make_shared<composition::MessageViewParts>(
        composition::composeMessageView(model, shell, home.contactScreens, compose));
    composition::completeComposeServices(*composing, *messageView);
    const auto calendar = std::make_shared<const composition::CalendarParts>(composition::composeCalendar(
        model, home.contactScreens, home.mailInterface, compose, messageView->attachments));
    // The device calendars are read only after the user said yes, asked with the application's alert.
    CalendarInterface::installDeviceCalendarAccessPrompt(model.deviceCalendars->eventStore());

    // 2. The settings area's services, the menus' panes and the settings import's follow-ups.
    const std::shared_ptr<composition::SettingsArea> settingsArea = composition::composeSettingsArea(
        model, shell, calendar->interface, compose, messageView->offlineFiles);
    const std::shared_ptr<MailPanes> panes =
        composition::makeApplicationPanes(model, settingsArea->settings, calendar->interface, home.contacts);
    // An applied settings import reloads the settings screen (when it was made) and tells the contact
    // list of a new name order.
    model.settingsTransfer()->setImportFollowUps(
        {[weakPanes = std::weak_ptr<MailPanes>(panes)] {
             const auto shown = weakPanes.lock();
             if (const auto settings = shown ? std::dynamic_pointer_cast<SettingsViewController>(
                                                   shown->settingsViewController())
                                             : nullptr)
                 settings->forceReloadTableView();
         },
         composition::contactListNameOrder(shell)});

    // 3. The screen areas' shell services.
    composition::installHomeShellServices(home.mailInterface, *shell);
    // The mail list's services, built once, with the message, compose and attachments screens it
    // opens; its panes behind the menus and the hand-overs that open mail.
    const std::shared_ptr<const MailListScreens> mailList =
        composition::mailListScreens(model, home.contactScreens, compose, *messageView);
    // Expired offline files go at start and each time the application becomes active.
    messageView->offlineFiles->startPurgingExpiredOfflineAttachments();
    composition::installFileSharingShellServices(*shell);
    // The menus' interface shows the mail list's panes over the application's others: set here only.
    composition::installMailListShellServices(*shell, home.mailInterface, mailList, panes);
    composition::installMessageViewShellServices(*shell, messageView->messageView);
    composition::installCalendarShellServices(calendar->interface, *shell);
    composition::installMeetingScreens(*calendar, *messageView->messageView);
    composition::installContactsShellServices(home.contacts, *shell);
    composition::installComposeShellServices(*shell, compose);
    composition::composeNotificationsAndPush(model, *shell);
    shell->exportSettingsUsingPopulatedMessageItem =
        [transfer = model.settingsTransfer](const std::shared_ptr<MessageItem>& message,
                                            const std::optional<fnd::Url>& successReturnUrl) {
            transfer()->exportSettingsUsingPopulatedMessageItem(message, successReturnUrl);
        };

    // 4. The delegate (with the shell's functions, which it hands to the URL handler, and the switch
    // lock) and the hooks that reach it.
    auto delegate = std::make_shared<AppDelegate>(shell, model.switchLock);
    AppDelegate::setApplicationDelegate(delegate);
    // The first-use sign-on screen behind the shell's factory.
    composition::fillSignOnServices(model, shell, *settingsArea->signOn, delegate);
    AppDelegate::setSignOnScreenFactory(signOnScreenFactory(settingsArea->signOn));
    settingsArea->errorAlerts = composition::errorAlertServices(model);
    AppDelegate::setErrorAlertServices(*settingsArea->errorAlerts);
    // The management library's calls reach the delegate (registered with the library when the
    // application is managed).
    fnd::Error registration;
    if (!ZulManager::setAppCallbacks(delegate->managementCallbacks(), &registration))
        TVN_LOG(TVNLOG_ERROR, u"The management library did not take the application's callbacks: %@",
                registration.localizedDescription());
    return ApplicationComposition{std::move(model), shell,    delegate,        panes,    compose,
                                  settingsArea,     calendar, std::move(home), mailList, messageView};
}

void ApplicationComposition::handleRequest(const InstanceChannel::Request& request) {
    if (request.kind == InstanceChannel::Request::Kind::Action) {
        TVN_LOG(TVNLOG_INFO, u"Quick action %@ received", request.value);
        delegate->initializeUserState();
        delegate->enterMailClient();
        delegate->performActionForShortcutItem(request.value, {});
        return;
    }
    if (request.kind == InstanceChannel::Request::Kind::RemoteNotification) {
        fnd::Error error;
        const auto userInfo = RemoteNotificationPayload::userInfoFromJson(request.value.toUtf8(), &error);
        if (!userInfo) {
            TVN_LOG(TVNLOG_WARNING, u"A remote notification was refused: %@", error.localizedDescription());
            return;
        }
        delegate->didReceiveRemoteNotification(*userInfo, [](quint64 result) {
            TVN_LOG(TVNLOG_INFO, u"Remote notification handled with fetch result %ld",
                    static_cast<long>(result));
        });
        return;
    }
    std::optional<fnd::Url> url = fnd::Url::fromString(request.value);
    // A plain path names a file.
    if (request.value.startsWith(u'/'))
        url = fnd::Url::fromFilePath(request.value);
    if (!url) {
        TVN_LOG(TVNLOG_WARNING, u"A start asked to open something that is no URL; ignored");
        return;
    }
    delegate->initializeUserState();
    delegate->enterMailClient();
    delegate->openURL(*url, QString());
}

void ApplicationComposition::tearDown() {
    if (delegate)
        delegate->stopMailClient();
    ZulManager::setAppCallbacks({}, nullptr);
    SendCalendarNotificationMail::setOutboxSubmission(nullptr);
    CalendarNotificationMails::install(nullptr);
    // The start-up chain made the delegate the action sheets' event delegate.
    CustomActionSheet::setGlobalActionSheetEventDelegate(nullptr);
    if (model.settingsTransfer)
        model.settingsTransfer()->setImportFollowUps({});
    AppDelegate::setApplicationDelegate(nullptr);
    delegate.reset();
    shell.reset();
    panes.reset();
    composeServices.reset();
    settingsArea.reset();
    mailList.reset();
    messageView.reset();
    // Its windows are widgets: gone before the application object.
    if (calendar)
        calendar->interface->reset();
    calendar.reset();
    composition::releaseHome(home);
}

// ---- The hooks, for the test that names every one left empty ----

namespace {

using fnd::hooks::collect;

// Each struct lists its own hooks beside its definition (listHooks); one not built yet (or let go
// by tearDown()) is listed as its default-made self, every hook empty.
template <class T>
void collectBuilt(std::vector<fnd::hooks::Hook>& hooks, const QString& name, const T* built) {
    static const T none{};
    collect(hooks, name, built ? *built : none);
}

} // namespace

std::vector<ApplicationComposition::Hook> ApplicationComposition::hooks() const {
    std::vector<fnd::hooks::Hook> list;
    collect(list, u"ModelServices"_s, model);
    collectBuilt(list, u"ShellServices"_s, shell.get());
    collectBuilt(list, u"MessageViewServices"_s, messageView ? messageView->messageView.get() : nullptr);
    collectBuilt(list, u"AttachmentServices"_s, messageView ? messageView->attachments.get() : nullptr);
    collectBuilt(list, u"CalendarServices"_s, calendar ? calendar->services.get() : nullptr);
    collectBuilt(list, u"EventDetailsServices"_s, calendar ? calendar->eventDetails.get() : nullptr);
    collectBuilt(list, u"EventEditorServices"_s, calendar ? calendar->eventEditor.get() : nullptr);
    collectBuilt(list, u"EventMeetingJoinButtons::Options"_s,
                 calendar ? calendar->meetingJoin.get() : nullptr);
    collectBuilt(list, u"InvitationBlock::Services"_s, calendar ? calendar->invitationBlock.get() : nullptr);
    collectBuilt(list, u"ExternalMeetingsListViewController::Services"_s,
                 calendar ? calendar->conference.get() : nullptr);
    collectBuilt(list, u"ComposeServices"_s, composeServices.get());
    collectBuilt(list, u"MailListScreens"_s, mailList.get());
    collectBuilt(list, u"SettingsScreens"_s, settingsArea ? settingsArea->settings.get() : nullptr);
    collectBuilt(list, u"SupportServices"_s, settingsArea ? settingsArea->support.get() : nullptr);
    collectBuilt(list, u"SignOnServices"_s, settingsArea ? settingsArea->signOn.get() : nullptr);
    collectBuilt(list, u"ErrorAlertServices"_s, settingsArea ? settingsArea->errorAlerts.get() : nullptr);
    // The home menus' services, as the menus' interface hands them to its screens.
    const HomeServices menus = home.mailInterface ? home.mailInterface->screenServices() : HomeServices{};
    collect(list, u"HomeServices"_s, menus);
    collectBuilt(list, u"ContactScreenServices"_s, home.contactScreens.get());
    // What the delegate's push and background-fetch entry points and the client-change push ask of
    // the push registration and the account controller.
    if (model.remoteWork)
        collect(list, u"RemoteWorkCalls"_s, *model.remoteWork);
    if (model.clientChangePush)
        collect(list, u"ClientChangePushService::Dependencies"_s, model.clientChangePush->dependencies());

    // The static slots of the process: each filled by the composition, by the start-up chain, or
    // empty in this build for the reason the allow-list gives.
    const auto slot = [&list](const QString& name, bool filled) { list.push_back({name, filled}); };
    slot(u"AppDelegate.applicationDelegate"_s, AppDelegate::applicationDelegate() != nullptr);
    slot(u"AppDelegate.signOnScreenFactory"_s,
         static_cast<bool>(AppDelegate::installedSignOnScreenFactory()));
    collect(list, u"AppDelegate.errorAlertServices"_s, AppDelegate::installedErrorAlertServices());
    slot(u"AppDelegate.featureFlagClientFactory"_s,
         static_cast<bool>(AppDelegate::installedFeatureFlagClientFactory()));
    slot(u"AppPortraitNavigationController.willDisplayLockedViewControllerHandler"_s,
         static_cast<bool>(AppPortraitNavigationController::willDisplayLockedViewControllerHandler()));
    slot(u"Settings.displayFactsProvider"_s, Settings::hasDisplayFactsProvider());
    slot(u"UrlOpener.handlers"_s, fnd::UrlOpener::hasHandlers());
    const MailModelServices::Installed mailModel = MailModelServices::installed();
    slot(u"MailModelServices.rightsManagement"_s, mailModel.rightsManagement);
    slot(u"MailModelServices.sMime"_s, mailModel.sMime);
    slot(u"MailModelServices.calendar"_s, mailModel.calendar);
    slot(u"MailModelServices.vip"_s, mailModel.vip);
    slot(u"MailModelServices.outbox"_s, mailModel.outbox);
    slot(u"ContactsServices.clientChangeHandler"_s, ContactsServices::hasClientChangeHandler());
    slot(u"NativeCalendarManager.eventStore.accessPrompt"_s,
         model.deviceCalendars && model.deviceCalendars->eventStore().hasAccessPrompt());
    slot(u"IOSAddressBook.accessPrompt"_s, IOSAddressBook::hasAccessPrompt());
    slot(u"PrivacyPermissions.prompt"_s, static_cast<bool>(PrivacyPermissions::prompt()));
    slot(u"CustomActionSheet.globalActionSheetEventDelegate"_s,
         CustomActionSheet::globalActionSheetEventDelegate() != nullptr);
    collect(list, u"ZulManager.appCallbacks"_s, ZulManager::appCallbacks());
    slot(u"AuthFailedNotificationHandler.presenter"_s, AuthFailedNotificationHandler::presenter() != nullptr);
    slot(u"MailNotificationManager.pushRegistrationBusyQuery"_s,
         MailNotificationManager::hasPushRegistrationBusyQuery());
    slot(u"CalendarNotificationScheduler.timeZoneNameRecorder"_s,
         CalendarNotificationScheduler::hasTimeZoneNameRecorder());
    slot(u"HQHTTPRequest.defaultCache"_s, HQHTTPRequest::defaultCache() != nullptr);
    slot(u"HQHTTPRequest.managementProvider"_s, HQHTTPRequest::managementProvider() != nullptr);
    slot(u"HQHTTPRequest.credentialStorage"_s, HQHTTPRequest::credentialStorage() != nullptr);
    slot(u"HQHTTPRequest.exchangeTimeObserver"_s, static_cast<bool>(HQHTTPRequest::exchangeTimeObserver()));
    slot(u"TekuMailPasteboardMessageParser.managedPasteboardAccessor"_s,
         TekuMailPasteboardMessageParser::hasManagedPasteboardAccessor());
    slot(u"EASProgressIndicator.display"_s, EASProgressIndicator::display() != nullptr);
    slot(u"OmbrelManager.activeInstance"_s, OmbrelManager::activeInstance() != nullptr);
    slot(u"LaunchDarklyFeatureManager.globalInstance"_s,
         LaunchDarklyFeatureManager::featureManagerGlobalInstance() != nullptr);
    slot(u"AnalyticsManager.globalInstance"_s, model.analytics && model.analytics() != nullptr);
    // Slots with a default of their own, never empty: the store stack (made on first use) and the
    // rights-management templates' requester (the Settings command).

    std::vector<Hook> hooks;
    hooks.reserve(list.size());
    for (auto& hook : list)
        hooks.push_back({std::move(hook.name), hook.filled});
    return hooks;
}
