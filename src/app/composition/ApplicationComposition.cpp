#include "app/composition/ApplicationComposition.h"

#include "activesync/services/ClientChangePushService.h"
#include "app/composition/CompositionParts.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/RemoteNotificationPayload.h"
#include "app/shell/ShellServices.h"
#include "app/shell/XdgUrlOpener.h"
#include "calendar/CalendarNotificationMails.h"
#include "contacts/ContactsServices.h"
#include "logging/TvnLog.h"
#include "mail/MessageSecurityServices.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/security/Keychain.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/erroralerts/ErrorAlertServices.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListShell.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/messageview/MessageViewShellServices.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/support/SupportServices.h"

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

std::shared_ptr<store::ManagedObjectContext> composition::storeMainContext() {
    const auto stack = StoreStack::sharedInstance();
    return stack ? stack->managedObjectContext() : nullptr;
}

ApplicationComposition ApplicationComposition::compose() {
    // 1. Process-wide services.
    // The keychain's choice of store, and a switch to its file store, are said in the log (the
    // keychain is first used by the launch).
    logKeychainChoices();
    // The mail model's S/MIME processing and rights-management licences, its calendar side (meeting
    // mails) and its contacts side (a sender read from the server is taught to the suggestions).
    installMessageSecurityServices();
    CalendarModelServices::installMailModelServices();
    ContactsServices::installMailModelServices();
    // A contact marked for upload (a VIP change) is pushed by the client-change push service.
    ContactsServices::setClientChangeHandler(
        [] { ClientChangePushService::sharedInstance().setRegisterClientChangeOccurred(true); });
    // The settings' display-dependent defaults follow the screens' idiom and size.
    Settings::setDisplayFactsProvider([] {
        return Settings::DisplayFacts{ui::Device::currentDevice().userInterfaceIdiom() ==
                                          ui::UserInterfaceIdiom::Pad,
                                      ui::Screen::mainScreen().bounds().size()};
    });
    // Only the application's counted indicator (MobileMail) drives the network-activity indicator.
    HQHTTPRequest::setShouldUpdateNetworkActivityIndicator(false);
    XdgUrlOpener::install();
    // The contact screens' services, the contacts and menus' interfaces (the calendar's event screens
    // open contact screens with them).
    composition::HomeParts home = composition::makeHome(ShellServices::shared());
    // The compose screens' services (the calendar's event screens, the settings screen and the areas'
    // entries open compose screens with them).
    const std::shared_ptr<ComposeServices> composing = composition::composeServices(home.contactScreens);
    const std::shared_ptr<const ComposeServices> compose = composing;
    // The message view's and the attachment screens' services (the settings screen's panes below
    // reach the offline files' manager), then compose's hooks into them (the cycle closed).
    const auto messageView = std::make_shared<composition::MessageViewParts>(
        composition::composeMessageView(home.contactScreens, compose));
    composition::completeComposeServices(*composing, *messageView);
    const auto calendar = std::make_shared<const composition::CalendarParts>(composition::composeCalendar(
        home.contactScreens, home.mailInterface, compose, messageView->attachments));

    // 2. The settings area's services, the menus' panes and the settings import's follow-ups.
    const std::shared_ptr<composition::SettingsArea> settingsArea =
        composition::composeSettingsArea(calendar->interface, compose, messageView->offlineFiles);
    const std::shared_ptr<MailPanes> panes =
        composition::makeApplicationPanes(settingsArea->settings, calendar->interface, home.contacts);
    // An applied settings import reloads the settings screen (when it was made) and tells the contact
    // list of a new name order.
    SettingsExportImportManager::sharedInstance()->setImportFollowUps(
        {[weakPanes = std::weak_ptr<MailPanes>(panes)] {
             const auto shown = weakPanes.lock();
             if (const auto settings = shown ? std::dynamic_pointer_cast<SettingsViewController>(
                                                   shown->settingsViewController())
                                             : nullptr)
                 settings->forceReloadTableView();
         },
         &composition::tellContactListOfNameOrder});

    // 3. The screen areas' shell services.
    home.mailInterface->installShellServices(ShellServices::shared());
    // The mail list's services, built once, with the message, compose and attachments screens it
    // opens; its panes behind the menus and the hand-overs that open mail.
    const std::shared_ptr<const MailListScreens> mailList =
        composition::mailListScreens(home.contactScreens, compose, *messageView);
    // Expired offline files go at start and each time the application becomes active.
    messageView->offlineFiles->startPurgingExpiredOfflineAttachments();
    OmbrelManager::install(ShellServices::shared());
    // The menus' interface shows the mail list's panes over the application's others: set here only.
    installMailListScreens(ShellServices::shared(), *home.mailInterface, mailList, panes);
    MessageViewShellServices::install(ShellServices::shared(), messageView->messageView);
    composition::installCalendarShellServices(*calendar, ShellServices::shared());
    composition::installMeetingScreens(*calendar, *messageView->messageView);
    home.contacts->installShellServices(ShellServices::shared());
    compose::installShellServices(ShellServices::shared(), compose);
    composition::composeNotificationsAndPush(ShellServices::shared());
    ShellServices::shared().exportSettingsUsingPopulatedMessageItem =
        [](const std::shared_ptr<MessageItem>& message, const std::optional<fnd::Url>& successReturnUrl) {
            SettingsExportImportManager::sharedInstance()->exportSettingsUsingPopulatedMessageItem(
                message, successReturnUrl);
        };

    // 4. The delegate and the hooks that reach it.
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setApplicationDelegate(delegate);
    // The first-use sign-on screen behind the shell's factory.
    composition::fillSignOnServices(*settingsArea->signOn, delegate);
    AppDelegate::setSignOnScreenFactory(signOnScreenFactory(settingsArea->signOn));
    settingsArea->errorAlerts = composition::errorAlertServices();
    AppDelegate::setErrorAlertServices(*settingsArea->errorAlerts);
    *calendar->shell = delegate;
    return ApplicationComposition{delegate, panes,           compose,  settingsArea,
                                  calendar, std::move(home), mailList, messageView};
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
    SettingsExportImportManager::sharedInstance()->setImportFollowUps({});
    AppDelegate::setApplicationDelegate(nullptr);
    delegate.reset();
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

// Function and pointer members alike: filled when they test true.
struct HookList {
    std::vector<ApplicationComposition::Hook> hooks;
    template <class Member> void add(const QString& name, const Member& member) {
        hooks.push_back({name, static_cast<bool>(member)});
    }
};

// Every member of the shell's services is a function: a member added there and not listed below
// fails here.
static_assert(sizeof(ShellServices) == 40 * sizeof(std::function<void()>),
              "ShellServices changed: list its members in ApplicationComposition::hooks()");

} // namespace

std::vector<ApplicationComposition::Hook> ApplicationComposition::hooks() const {
    HookList list;
    const ShellServices& shell = ShellServices::shared();
    list.add(u"ShellServices.cancelAllLocalNotifications"_s, shell.cancelAllLocalNotifications);
    list.add(u"ShellServices.cancelAllCurrentMailNotifications"_s, shell.cancelAllCurrentMailNotifications);
    list.add(u"ShellServices.setBadgeNumber"_s, shell.setBadgeNumber);
    list.add(u"ShellServices.unregisterForRemoteNotifications"_s, shell.unregisterForRemoteNotifications);
    list.add(u"ShellServices.scheduleAllCalendarNotificationsForAccount"_s,
             shell.scheduleAllCalendarNotificationsForAccount);
    list.add(u"ShellServices.requestUserConsentForNotifications"_s, shell.requestUserConsentForNotifications);
    list.add(u"ShellServices.handleLocalNotification"_s, shell.handleLocalNotification);
    list.add(u"ShellServices.isPushNotificationEnabled"_s, shell.isPushNotificationEnabled);
    list.add(u"ShellServices.pushNotificationParametersString"_s, shell.pushNotificationParametersString);
    list.add(u"ShellServices.performDevicePushSubscription"_s, shell.performDevicePushSubscription);
    list.add(u"ShellServices.unSubscribeForAccount"_s, shell.unSubscribeForAccount);
    list.add(u"ShellServices.messageFolderNavigationController"_s, shell.messageFolderNavigationController);
    list.add(u"ShellServices.calendarNavigationController"_s, shell.calendarNavigationController);
    list.add(u"ShellServices.containerViewController"_s, shell.containerViewController);
    list.add(u"ShellServices.setMainWindow"_s, shell.setMainWindow);
    list.add(u"ShellServices.hideSlideOutMenu"_s, shell.hideSlideOutMenu);
    list.add(u"ShellServices.showMenuWindow"_s, shell.showMenuWindow);
    list.add(u"ShellServices.showInbox"_s, shell.showInbox);
    list.add(u"ShellServices.showCalendar"_s, shell.showCalendar);
    list.add(u"ShellServices.resetAppUI"_s, shell.resetAppUI);
    list.add(u"ShellServices.contactsNavigationController"_s, shell.contactsNavigationController);
    list.add(u"ShellServices.contactsSplitViewController"_s, shell.contactsSplitViewController);
    list.add(u"ShellServices.updateContactSortSettings"_s, shell.updateContactSortSettings);
    list.add(u"ShellServices.updateContactTableViewDisplay"_s, shell.updateContactTableViewDisplay);
    list.add(u"ShellServices.dismissTriageViewWithCompletion"_s, shell.dismissTriageViewWithCompletion);
    list.add(u"ShellServices.presentNewMessage"_s, shell.presentNewMessage);
    list.add(u"ShellServices.presentComposeMessage"_s, shell.presentComposeMessage);
    list.add(u"ShellServices.presentReplyAllToMessage"_s, shell.presentReplyAllToMessage);
    list.add(u"ShellServices.presentMessageWithContacts"_s, shell.presentMessageWithContacts);
    list.add(u"ShellServices.presentSelectMessage"_s, shell.presentSelectMessage);
    list.add(u"ShellServices.exportSettingsUsingPopulatedMessageItem"_s,
             shell.exportSettingsUsingPopulatedMessageItem);
    list.add(u"ShellServices.invokeOmbrelDelegateForUrl"_s, shell.invokeOmbrelDelegateForUrl);
    list.add(u"ShellServices.showAlert"_s, shell.showAlert);
    list.add(u"ShellServices.showMailInContainer"_s, shell.showMailInContainer);
    list.add(u"ShellServices.selectMessageInContainer"_s, shell.selectMessageInContainer);
    list.add(u"ShellServices.messageViewController"_s, shell.messageViewController);
    list.add(u"ShellServices.replyViewController"_s, shell.replyViewController);
    list.add(u"ShellServices.eventDetailsViewController"_s, shell.eventDetailsViewController);
    list.add(u"ShellServices.displayCalendarItemInContainer"_s, shell.displayCalendarItemInContainer);
    list.add(u"ShellServices.dismissEventList"_s, shell.dismissEventList);
    static const MessageViewServices none;
    const MessageViewServices& messageView = this->messageView ? *this->messageView->messageView : none;
    list.add(u"MessageViewServices.composeNewMessage"_s, messageView.composeNewMessage);
    list.add(u"MessageViewServices.composeReply"_s, messageView.composeReply);
    list.add(u"MessageViewServices.composeReplyAll"_s, messageView.composeReplyAll);
    list.add(u"MessageViewServices.composeForward"_s, messageView.composeForward);
    list.add(u"MessageViewServices.composeWithMessage"_s, messageView.composeWithMessage);
    list.add(u"MessageViewServices.chooseMoveTargetFolder"_s, messageView.chooseMoveTargetFolder);
    list.add(u"MessageViewServices.showMoveRefusedByOutbox"_s, messageView.showMoveRefusedByOutbox);
    list.add(u"MessageViewServices.showDeleteRefusedByOutbox"_s, messageView.showDeleteRefusedByOutbox);
    list.add(u"MessageViewServices.contactScreen"_s, messageView.contactScreen);
    list.add(u"MessageViewServices.attachmentTable"_s, messageView.attachmentTable);
    list.add(u"MessageViewServices.meetingBlock"_s, messageView.meetingBlock);
    list.add(u"MessageViewServices.calendarFileScreen"_s, messageView.calendarFileScreen);
    list.add(u"MessageViewServices.changes"_s, messageView.changes);
    list.add(u"MessageViewServices.accountController"_s, messageView.accountController);
    static const AttachmentServices noAttachments;
    const AttachmentServices& attachments =
        this->messageView && this->messageView->attachments ? *this->messageView->attachments : noAttachments;
    list.add(u"AttachmentServices.mainContext"_s, attachments.mainContext);
    list.add(u"AttachmentServices.loggedOnAccountId"_s, attachments.loggedOnAccountId);
    list.add(u"AttachmentServices.downloads"_s, attachments.downloads);
    list.add(u"AttachmentServices.changes"_s, attachments.changes);
    list.add(u"AttachmentServices.previews.isSharedDevicesInstallation"_s,
             attachments.previews.isSharedDevicesInstallation);
    list.add(u"AttachmentServices.previews.attachmentActions"_s, attachments.previews.attachmentActions);
    list.add(u"AttachmentServices.messageScreen"_s, attachments.messageScreen);
    list.add(u"AttachmentServices.composeWithAttachments"_s, attachments.composeWithAttachments);
    list.add(u"AttachmentServices.replyAllWithAttachments"_s, attachments.replyAllWithAttachments);
    list.add(u"AttachmentServices.selectMessage"_s, attachments.selectMessage);
    list.add(u"AttachmentServices.importSettings"_s, attachments.importSettings);
    list.add(u"AttachmentServices.mailListModel"_s, attachments.mailListModel);
    list.add(u"AttachmentServices.contactScreen"_s, attachments.contactScreen);
    // The calendar's services (the week and month views' factories are for other views than the
    // calendar's own; the application has none).
    if (calendar && calendar->services) {
        const CalendarServices& cal = *calendar->services;
        list.add(u"CalendarServices.mainContext"_s, cal.mainContext);
        list.add(u"CalendarServices.createContext"_s, cal.createContext);
        list.add(u"CalendarServices.loggedOnAccountId"_s, cal.loggedOnAccountId);
        list.add(u"CalendarServices.writer.saveEvent"_s, cal.writer.saveEvent);
        list.add(u"CalendarServices.writer.deleteEvent"_s, cal.writer.deleteEvent);
        list.add(u"CalendarServices.writer.saveChanges"_s, cal.writer.saveChanges);
        list.add(u"CalendarServices.sync"_s, cal.sync);
        list.add(u"CalendarServices.deviceCalendars"_s, cal.deviceCalendars);
        list.add(u"CalendarServices.themes"_s, cal.themes);
        list.add(u"CalendarServices.switchLock"_s, cal.switchLock);
        list.add(u"CalendarServices.analytics"_s, cal.analytics);
        list.add(u"CalendarServices.overlayFeatureEnabled"_s, cal.overlayFeatureEnabled);
        list.add(u"CalendarServices.attachmentsShown"_s, cal.attachmentsShown);
        list.add(u"CalendarServices.screens.eventDetails"_s, cal.screens.eventDetails);
        list.add(u"CalendarServices.screens.eventEditor"_s, cal.screens.eventEditor);
        if (calendar->eventDetails) {
            const EventDetailsServices& details = *calendar->eventDetails;
            list.add(u"EventDetailsServices.composeMessage"_s, details.composeMessage);
            list.add(u"EventDetailsServices.composeForward"_s, details.composeForward);
            list.add(u"EventDetailsServices.contactScreen"_s, details.contactScreen);
            list.add(u"EventDetailsServices.editEvent"_s, details.editEvent);
            list.add(u"EventDetailsServices.attachmentTable"_s, details.attachmentTable);
            list.add(u"EventDetailsServices.attachedMailScreen"_s, details.attachedMailScreen);
            list.add(u"EventDetailsServices.responses.composeResponse"_s, details.responses.composeResponse);
        }
    } else {
        list.add(u"CalendarServices"_s, false);
    }
    const ComposeServices composeHooks = composeServices ? *composeServices : ComposeServices{};
    list.add(u"ComposeServices.mainContext"_s, composeHooks.mainContext);
    list.add(u"ComposeServices.queueForDelivery"_s, composeHooks.queueForDelivery);
    list.add(u"ComposeServices.downloadAttachment"_s, composeHooks.downloadAttachment);
    list.add(u"ComposeServices.classifications"_s, composeHooks.classifications);
    list.add(u"ComposeServices.draftWriter.write"_s, composeHooks.draftWriter.write);
    list.add(u"ComposeServices.draftWriter.rewrite"_s, composeHooks.draftWriter.rewrite);
    list.add(u"ComposeServices.directory"_s, composeHooks.directory);
    list.add(u"ComposeServices.hasOwnEncryptionCertificate"_s, composeHooks.hasOwnEncryptionCertificate);
    list.add(u"ComposeServices.policies.fileSharingLinks"_s, composeHooks.policies.fileSharingLinks);
    list.add(u"ComposeServices.policies.sharedDevice"_s, composeHooks.policies.sharedDevice);
    list.add(u"ComposeServices.policies.rightsManagement"_s, composeHooks.policies.rightsManagement);
    list.add(u"ComposeServices.policies.encryptionOptional"_s, composeHooks.policies.encryptionOptional);
    list.add(u"ComposeServices.policies.draftAutoSave"_s, composeHooks.policies.draftAutoSave);
    list.add(u"ComposeServices.policies.classificationMarkings"_s,
             composeHooks.policies.classificationMarkings);
    list.add(u"ComposeServices.send"_s, composeHooks.send);
    list.add(u"ComposeServices.drafts.promptForSaveDraft"_s, composeHooks.drafts.promptForSaveDraft);
    list.add(u"ComposeServices.drafts.promptForDeletingCancelMeetingDraft"_s,
             composeHooks.drafts.promptForDeletingCancelMeetingDraft);
    list.add(u"ComposeServices.drafts.outboxActionSheet"_s, composeHooks.drafts.outboxActionSheet);
    list.add(u"ComposeServices.drafts.autoSaveTimerDidFire"_s, composeHooks.drafts.autoSaveTimerDidFire);
    list.add(u"ComposeServices.drafts.saveDraftNow"_s, composeHooks.drafts.saveDraftNow);
    list.add(u"ComposeServices.attachments.view"_s, composeHooks.attachments.view);
    list.add(u"ComposeServices.attachments.height"_s, composeHooks.attachments.height);
    list.add(u"ComposeServices.addAttachment"_s, composeHooks.addAttachment);
    list.add(u"ComposeServices.imagePicker"_s, composeHooks.imagePicker);
    list.add(u"ComposeServices.attachmentPreview"_s, composeHooks.attachmentPreview);
    list.add(u"ComposeServices.attachedMailScreen"_s, composeHooks.attachedMailScreen);
    list.add(u"ComposeServices.mailAttachmentsChooser"_s, composeHooks.mailAttachmentsChooser);
    list.add(u"ComposeServices.fileSharingLinks"_s, composeHooks.fileSharingLinks);
    list.add(u"ComposeServices.directoryPicker"_s, composeHooks.directoryPicker);
    // The mail list's services as compose() built them (all empty before, or after tearDown()).
    const MailListScreens built = mailList ? *mailList : MailListScreens{};
    list.add(u"MailListScreens.mainContext"_s, built.mainContext);
    list.add(u"MailListScreens.loggedOnAccountId"_s, built.loggedOnAccountId);
    list.add(u"MailListScreens.folderSync"_s, built.folderSync);
    list.add(u"MailListScreens.mailboxSearch"_s, built.mailboxSearch);
    list.add(u"MailListScreens.outbox"_s, built.outbox);
    list.add(u"MailListScreens.changes"_s, built.changes);
    list.add(u"MailListScreens.syncFolderList"_s, built.syncFolderList);
    list.add(u"MailListScreens.syncAutoRefreshFolders"_s, built.syncAutoRefreshFolders);
    list.add(u"MailListScreens.messageScreen"_s, built.messageScreen);
    list.add(u"MailListScreens.composeScreen"_s, built.composeScreen);
    list.add(u"MailListScreens.triageScreen"_s, built.triageScreen);
    list.add(u"MailListScreens.messagePane"_s, built.messagePane);
    list.add(u"MailListScreens.showAttachments"_s, built.showAttachments);
    list.add(u"MailListScreens.vipContactStrip"_s, built.vipContactStrip);
    const SettingsScreens settings =
        settingsArea && settingsArea->settings ? *settingsArea->settings : SettingsScreens();
    list.add(u"SettingsScreens.loggedOnAccountId"_s, settings.loggedOnAccountId);
    list.add(u"SettingsScreens.switches.stored"_s, settings.switches.stored);
    list.add(u"SettingsScreens.switches.change"_s, settings.switches.change);
    list.add(u"SettingsScreens.exportSettings"_s, settings.exportSettings);
    list.add(u"SettingsScreens.analytics"_s, settings.analytics);
    list.add(u"SettingsScreens.accountScreen"_s, settings.accountScreen);
    list.add(u"SettingsScreens.syncAutoUpdateFolders"_s, settings.syncAutoUpdateFolders);
    list.add(u"SettingsScreens.notifications.tonePlayer"_s, settings.notifications.tonePlayer);
    list.add(u"SettingsScreens.notifications.scheduleCalendarNotifications"_s,
             settings.notifications.scheduleCalendarNotifications);
    list.add(u"SettingsScreens.notifications.cancelCalendarNotifications"_s,
             settings.notifications.cancelCalendarNotifications);
    list.add(u"SettingsScreens.notifications.analytics"_s, settings.notifications.analytics);
    list.add(u"SettingsScreens.requestOutOfOffice"_s, settings.requestOutOfOffice);
    list.add(u"SettingsScreens.outOfOfficeScreen"_s, settings.outOfOfficeScreen);
    list.add(u"SettingsScreens.helpRequest.coreBodyText"_s, settings.helpRequest.coreBodyText);
    list.add(u"SettingsScreens.helpRequest.composeWithMessage"_s, settings.helpRequest.composeWithMessage);
    list.add(u"SettingsScreens.certificateDetailsScreen"_s, settings.certificateDetailsScreen);
    list.add(u"SettingsScreens.contactsOrderChanged"_s, settings.contactsOrderChanged);
    list.add(u"SettingsScreens.offlineFiles.allowed"_s, settings.offlineFiles.allowed);
    list.add(u"SettingsScreens.offlineFiles.purgeAll"_s, settings.offlineFiles.purgeAll);
    list.add(u"SettingsScreens.autoRefreshFolders"_s, settings.autoRefreshFolders);
    list.add(u"SettingsScreens.backgroundRefreshAvailable"_s, settings.backgroundRefreshAvailable);
    list.add(u"SettingsScreens.feedbackScreen"_s, settings.feedbackScreen);
    const SupportServices support =
        settingsArea && settingsArea->support ? *settingsArea->support : SupportServices();
    list.add(u"SupportServices.sendFeedback"_s, support.sendFeedback);
    list.add(u"SupportServices.analytics"_s, support.analytics);
    // The settings rows whose screens come from the map (the table makes the others itself).
    for (const SettingsRow row : SettingsRows::rowsWithPushedScreens()) {
        const auto made = settings.pushed.find(row);
        list.add(u"SettingsScreens.pushed["_s + SettingsRows::titleForRow(row) + u']',
                 made != settings.pushed.end() && made->second);
    }
    const SignOnServices signOn =
        settingsArea && settingsArea->signOn ? *settingsArea->signOn : SignOnServices();
    list.add(u"SignOnServices.mainContext"_s, signOn.mainContext);
    list.add(u"SignOnServices.isNetworkReachable"_s, signOn.isNetworkReachable);
    list.add(u"SignOnServices.changeCredentials"_s, signOn.changeCredentials);
    list.add(u"SignOnServices.setAcceptAllCertificates"_s, signOn.setAcceptAllCertificates);
    list.add(u"SignOnServices.isPushNotificationEnabled"_s, signOn.isPushNotificationEnabled);
    list.add(u"SignOnServices.changeEwsCredentials"_s, signOn.changeEwsCredentials);
    list.add(u"SignOnServices.setEwsAcceptAllCertificates"_s, signOn.setEwsAcceptAllCertificates);
    list.add(u"SignOnServices.startFirstDownload"_s, signOn.startFirstDownload);
    list.add(u"SignOnServices.startMailServices"_s, signOn.startMailServices);
    list.add(u"SignOnServices.requestUserConsentForNotifications"_s,
             signOn.requestUserConsentForNotifications);
    list.add(u"SignOnServices.showInbox"_s, signOn.showInbox);
    list.add(u"SignOnServices.registerForBackgroundFetch"_s, signOn.registerForBackgroundFetch);
    const ErrorAlertServices errorAlerts =
        settingsArea && settingsArea->errorAlerts ? *settingsArea->errorAlerts : ErrorAlertServices();
    list.add(u"ErrorAlertServices.mainContext"_s, errorAlerts.mainContext);
    list.add(u"ErrorAlertServices.accountController"_s, errorAlerts.accountController);
    list.add(u"ErrorAlertServices.changeEwsCredentials"_s, errorAlerts.changeEwsCredentials);
    list.add(u"ErrorAlertServices.notices"_s, errorAlerts.notices);
    // The home menus' services, as the menus' interface hands them to its screens.
    const HomeServices menus = home.mailInterface ? home.mailInterface->screenServices() : HomeServices{};
    list.add(u"HomeServices.panes"_s, menus.panes);
    list.add(u"HomeServices.showInMainWindow"_s, menus.showInMainWindow);
    list.add(u"HomeServices.loggedOnAccountId"_s, menus.loggedOnAccountId);
    list.add(u"HomeServices.syncAutoUpdateFolders"_s, menus.syncAutoUpdateFolders);
    list.add(u"HomeServices.isAccountBeingSynced"_s, menus.isAccountBeingSynced);
    // The contact screens' services, as every contact screen gets them.
    const ContactScreenServices contacts =
        home.contactScreens ? *home.contactScreens : ContactScreenServices{};
    list.add(u"ContactScreenServices.policies"_s, contacts.policies);
    list.add(u"ContactScreenServices.directory"_s, contacts.directory);
    list.add(u"ContactScreenServices.composer"_s, contacts.composer);
    list.add(u"ContactScreenServices.imagePicker"_s, contacts.imagePicker);
    list.add(u"ContactScreenServices.shareSheet.savePanel"_s, contacts.shareSheet.savePanel);
    list.add(u"ContactScreenServices.registerClientChange"_s, contacts.registerClientChange);
    list.add(u"ContactScreenServices.loggedOnAccountId"_s, contacts.loggedOnAccountId);
    list.add(u"ContactScreenServices.mainContext"_s, contacts.mainContext);
    list.add(u"ContactScreenServices.folderSync"_s, contacts.folderSync);
    return list.hooks;
}
