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
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "store/Settings.h"
#include "ui/attachments/AttachmentServices.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/MailListShell.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/messageview/MessageViewShellServices.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"

using namespace Qt::StringLiterals;

ApplicationComposition ApplicationComposition::compose() {
    // 1. Process-wide services.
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

    // The message view's and the attachment screens' services (the settings screen's panes below
    // reach the offline files' manager).
    const auto messageView =
        std::make_shared<composition::MessageViewParts>(composition::composeMessageView());

    // 2. The menus' panes and the settings import's follow-ups.
    const std::shared_ptr<MailPanes> panes = composition::makeApplicationPanes(messageView->offlineFiles);
    MailInterface::shared().setPanes(panes);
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
    MailInterface::shared().installShellServices(ShellServices::shared());
    // The mail list behind the mail panes and the hand-overs that open mail, with the message and
    // compose screens it opens, the attachments browser of its Attachments row and of compose.
    composition::installComposeServices(ComposeServices::shared(), *messageView);
    // Expired offline files go at start and each time the application becomes active.
    messageView->offlineFiles->startPurgingExpiredOfflineAttachments();
    OmbrelManager::install(ShellServices::shared());
    installMailListScreens(ShellServices::shared(), composition::mailListScreens(*messageView));
    MessageViewShellServices::install(ShellServices::shared(), messageView->messageView);
    CalendarInterface::shared().installShellServices(ShellServices::shared());
    EventDetailsInstallation::install(messageView->attachments);
    EventEditorInstallation::install();
    CalendarInterface::installDeviceCalendarAccessPrompt();
    ContactsInterface::shared().installShellServices(ShellServices::shared());
    compose::installShellServices(ShellServices::shared());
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
    AppDelegate::setSignOnScreenFactory(signOnScreenFactory(composition::signOnServices(delegate)));
    CalendarInterface::shared().setSwitchLock([weak = std::weak_ptr<AppDelegate>(delegate)](bool locked) {
        if (const auto shell = weak.lock())
            shell->setPreventSwitchBetweenNavigationControllers(locked);
    });
    return ApplicationComposition{delegate, panes, messageView};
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
    messageView.reset();
    // Its windows are widgets: gone before the application object.
    CalendarInterface::shared().reset();
    ContactsInterface::shared().reset();
    MailInterface::shared().reset();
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
    const ComposeServices composeServices = ComposeServices::standard();
    list.add(u"ComposeServices.directory"_s, composeServices.directory);
    list.add(u"ComposeServices.hasOwnEncryptionCertificate"_s, composeServices.hasOwnEncryptionCertificate);
    list.add(u"ComposeServices.send"_s, composeServices.send);
    list.add(u"ComposeServices.drafts.promptForSaveDraft"_s, composeServices.drafts.promptForSaveDraft);
    list.add(u"ComposeServices.drafts.promptForDeletingCancelMeetingDraft"_s,
             composeServices.drafts.promptForDeletingCancelMeetingDraft);
    list.add(u"ComposeServices.drafts.outboxActionSheet"_s, composeServices.drafts.outboxActionSheet);
    list.add(u"ComposeServices.drafts.autoSaveTimerDidFire"_s, composeServices.drafts.autoSaveTimerDidFire);
    list.add(u"ComposeServices.drafts.saveDraftNow"_s, composeServices.drafts.saveDraftNow);
    list.add(u"ComposeServices.attachments.view"_s, composeServices.attachments.view);
    list.add(u"ComposeServices.attachments.height"_s, composeServices.attachments.height);
    list.add(u"ComposeServices.addAttachment"_s, composeServices.addAttachment);
    list.add(u"ComposeServices.imagePicker"_s, composeServices.imagePicker);
    list.add(u"ComposeServices.attachmentPreview"_s, composeServices.attachmentPreview);
    list.add(u"ComposeServices.attachedMailScreen"_s, composeServices.attachedMailScreen);
    list.add(u"ComposeServices.mailAttachmentsChooser"_s, composeServices.mailAttachmentsChooser);
    list.add(u"ComposeServices.fileSharingLinks"_s, composeServices.fileSharingLinks);
    list.add(u"ComposeServices.directoryPicker"_s, composeServices.directoryPicker);
    const MailListScreens mailList =
        this->messageView ? composition::mailListScreens(*this->messageView) : MailListScreens{};
    list.add(u"MailListScreens.messageScreen"_s, mailList.messageScreen);
    list.add(u"MailListScreens.composeScreen"_s, mailList.composeScreen);
    list.add(u"MailListScreens.triageScreen"_s, mailList.triageScreen);
    list.add(u"MailListScreens.messagePane"_s, mailList.messagePane);
    list.add(u"MailListScreens.showAttachments"_s, mailList.showAttachments);
    list.add(u"MailListScreens.vipContactStrip"_s, mailList.vipContactStrip);
    const SettingsScreens settings =
        composition::settingsScreens(this->messageView ? this->messageView->offlineFiles : nullptr);
    list.add(u"SettingsScreens.accountScreen"_s, settings.accountScreen);
    list.add(u"SettingsScreens.syncAutoUpdateFolders"_s, settings.syncAutoUpdateFolders);
    list.add(u"SettingsScreens.notifications.tonePlayer"_s, settings.notifications.tonePlayer);
    list.add(u"SettingsScreens.notifications.scheduleCalendarNotifications"_s,
             settings.notifications.scheduleCalendarNotifications);
    list.add(u"SettingsScreens.notifications.cancelCalendarNotifications"_s,
             settings.notifications.cancelCalendarNotifications);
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
    // The settings rows whose screens come from the map (the table makes the others itself).
    for (const SettingsRow row : SettingsRows::rowsWithPushedScreens()) {
        const auto made = settings.pushed.find(row);
        list.add(u"SettingsScreens.pushed["_s + SettingsRows::titleForRow(row) + u']',
                 made != settings.pushed.end() && made->second);
    }
    const SignOnServices signOn = composition::signOnServices(delegate);
    list.add(u"SignOnServices.isNetworkReachable"_s, signOn.isNetworkReachable);
    list.add(u"SignOnServices.isPushNotificationEnabled"_s, signOn.isPushNotificationEnabled);
    list.add(u"SignOnServices.changeEwsCredentials"_s, signOn.changeEwsCredentials);
    list.add(u"SignOnServices.setEwsAcceptAllCertificates"_s, signOn.setEwsAcceptAllCertificates);
    list.add(u"SignOnServices.startFirstDownload"_s, signOn.startFirstDownload);
    list.add(u"SignOnServices.startMailServices"_s, signOn.startMailServices);
    list.add(u"SignOnServices.requestUserConsentForNotifications"_s,
             signOn.requestUserConsentForNotifications);
    list.add(u"SignOnServices.showInbox"_s, signOn.showInbox);
    list.add(u"SignOnServices.registerForBackgroundFetch"_s, signOn.registerForBackgroundFetch);
    return list.hooks;
}
