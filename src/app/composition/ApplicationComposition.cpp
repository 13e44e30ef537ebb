#include "app/composition/ApplicationComposition.h"

#include "activesync/services/ClientChangePushService.h"
#include "app/shell/AppDelegate+RegisterForNotifications.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/RemoteNotificationPayload.h"
#include "app/shell/ShellServices.h"
#include "app/shell/XdgUrlOpener.h"
#include "calendar/CalendarNotificationMails.h"
#include "contacts/ContactsServices.h"
#include "logging/TvnLog.h"
#include "mail/MessageSecurityServices.h"
#include "management/features/FeatureManager.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "net/http/HQHTTPRequest.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "notifications/mail/MailNotificationManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "push/PushRegistrationNotificationManager.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/AttachmentComposeEntries.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/attachments/OmbrelManager.h"
#include "ui/attachments/PreviewAttachmentActions.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/compose/ComposeEntries.h"
#include "ui/compose/ComposeServices.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/eventdetails/EditCalendarItemViewController.h"
#include "ui/eventdetails/EventDetailsViewController.h"
#include "ui/eventdetails/InvitationBlock.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListShell.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/messageview/MessageViewListScreens.h"
#include "ui/messageview/MessageViewServices.h"
#include "ui/messageview/MessageViewShellServices.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/support/SupportScreens.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/vipstrip/VIPContactBarViewController.h"

using namespace Qt::StringLiterals;

namespace {
// The contact list refetched for a new sort order (`sortOrder`), else redrawn for a new display order.
void tellContactListOfNameOrder(bool sortOrder) {
    if (const auto list = ContactsInterface::shared().contactFolderViewController()) {
        if (sortOrder)
            list->updateSortSettings();
        else
            list->updateTableViewDisplay();
    }
}

// The settings screen's hooks: the standard screens and the other areas the rows reach.
SettingsScreens settingsScreens() {
    auto screens = SettingsScreens::standard();
    screens.helpRequest.coreBodyText = SettingsFeedback::getCoreFeedbackMailBodyText;
    screens.certificateDetailsScreen =
        [](std::shared_ptr<CertificateWrapper> certificate) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<SMimeCertificateDetailsViewController>(std::move(certificate));
    };
    screens.helpRequest.composeWithMessage =
        [](const std::shared_ptr<MessageItem>& message,
           const store::ManagedObjectContextPtr& context) -> std::shared_ptr<ui::ViewController> {
        return NewMessageViewController::createForComposeWithMessage(message, context);
    };
    screens.helpRequest.presentationStyle =
        NewMessageViewController::presentationStyleForNewMessageViewController();
    screens.contactsOrderChanged = &tellContactListOfNameOrder;
    screens.offlineFiles.allowed = &FileAttachmentStateManager::isOfflineDocumentAllowed;
    screens.offlineFiles.purgeAll = [](std::function<void()> done) {
        FileAttachmentStateManager::sharedInstance().purgeAllOfflineFilesWithCompletionBlock(std::move(done));
    };
    screens.autoRefreshFolders = [](const std::shared_ptr<TKExchangeAccount>& account,
                                    bool backgroundRefreshOn) -> std::shared_ptr<ui::ViewController> {
        if (!account)
            return nullptr;
        auto folders = std::make_shared<FolderSelectorViewController>(
            FolderSelectorViewController::AutoRefresh, account->accountId(), fnd::localized(u"Auto Refresh"));
        folders->setIsAutoRefreshEnabled(backgroundRefreshOn);
        return folders;
    };
    screens.feedbackScreen =
        [](const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<FeedbackViewController>(account);
    };
    screens.pushed[SettingsRow::PersonalCalendar] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        return CalendarInterface::shared().personalCalendarOverlaySettings(false);
    };
    screens.pushed[SettingsRow::DisabledFeatures] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<DisabledFeaturesViewController>(
            FeatureManager::featureFlagsTurnedOffFromOn());
    };
    screens.pushed[SettingsRow::LegalNotices] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        auto legal = std::make_shared<LegalNoticesViewController>();
        legal->navigationItem().setTitle(fnd::localized(u"Legal Notices"));
        return legal;
    };
    screens.pushed[SettingsRow::PrivacyPolicy] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        auto privacy = std::make_shared<PrivacyPolicyViewController>();
        privacy->navigationItem().setTitle(fnd::localized(u"Privacy Policy"));
        return privacy;
    };
    return screens;
}

// The screens of the menus' panes that the application has.
class ApplicationPanes : public MailPanes {
public:
    std::shared_ptr<ui::ViewController> calendarNavigationController() override {
        return CalendarInterface::shared().calendarNavigationController();
    }
    void triggerCalendarSyncFromServer() override {
        CalendarInterface::shared().triggerCalendarSyncFromServer();
    }
    // The settings screen in its navigation, made once over the store's main context.
    std::shared_ptr<ui::ViewController> settingsNavigationController() override {
        if (!settingsNavigation_) {
            settings_ = std::make_shared<SettingsViewController>(
                StoreStack::sharedInstance()->managedObjectContext(), settingsScreens());
            settingsNavigation_ = std::make_shared<AppNavigationController>(settings_);
        }
        return settingsNavigation_;
    }
    std::shared_ptr<ui::ViewController> settingsViewController() override { return settings_; }
    void updateSettings() override {
        if (settings_)
            settings_->updateSettings();
    }

private:
    std::shared_ptr<SettingsViewController> settings_;
    std::shared_ptr<ui::ViewController> settingsNavigation_;
};

// The message screen's hooks into the mail list and the contacts: Move's target is the mail list's
// folder chooser, and a tapped sender or recipient opens the contact screen for the address (its
// certificate, the account's directory completion), whose Save and Cancel hand back to the message
// screen.
void installMessageViewScreens(MessageViewServices& services) {
    services.chooseMoveTargetFolder = [](ui::ViewController& presenter, const QString& accountId,
                                         const QString& highlightedFolderId,
                                         std::function<void(const std::optional<QString>&)> chosen) {
        FolderSelectorViewController::presentMoveTargetChooser(
            presenter, accountId, fnd::localized(u"Move Message"_s), highlightedFolderId, std::move(chosen));
    };
    services.contactScreen = [](const QString& emailAddress, const QString& displayName,
                                const std::shared_ptr<CertificateInfo>& certificate, const QString& accountId,
                                std::function<void()> saved,
                                std::function<void()> cancelled) -> std::shared_ptr<ui::ViewController> {
        auto contact = std::make_shared<ContactViewController>();
        contact->setCertificateInfo(certificate);
        const auto handBack = [](std::function<void()> done) {
            return [done = std::move(done)](MultiActionBarButtonItem&) {
                if (done)
                    done();
            };
        };
        contact->saveButton().addSecondaryTarget(contact, u"popContactViewControllerAndUpdateHeader"_s,
                                                 handBack(std::move(saved)));
        contact->cancelButton().addSecondaryTarget(contact, u"popContactViewController"_s,
                                                   handBack(std::move(cancelled)));
        contact->setContactWithDisplayName(displayName, emailAddress, accountId);
        return contact;
    };
}

// The mail list's hooks: the message, compose and attachments screens it opens, the VIP strip.
MailListScreens mailListScreens() {
    MailListScreens screens;
    MessageViewListScreens::install(screens);
    compose::installMailListComposeScreen(screens);
    FileAttachmentTableViewController::install(screens);
    screens.vipContactStrip = VIPContactBarViewController::makerForMailList(nullptr);
    return screens;
}

// The shell's hooks for notifications, push and alerts, over the notification centre, the mail
// and calendar notification managers and the push registration manager.
void composeNotificationsAndPush(ShellServices& services) {
    services.cancelAllLocalNotifications = [] {
        auto& center = notify::UserNotificationCenter::current();
        center.removeAllPendingNotificationRequests();
        center.removeAllDeliveredNotifications();
    };
    services.cancelAllCurrentMailNotifications = [] {
        MailNotificationManager::sharedInstance().cancelAllCurrentMailNotifications();
    };
    services.setBadgeNumber = [](qint64 number) {
        notify::UserNotificationCenter::setApplicationIconBadgeNumber(number);
    };
    services.scheduleAllCalendarNotificationsForAccount = [](const QString& accountId) {
        const auto context = StoreStack::sharedInstance()->managedObjectContext();
        if (const auto account = context ? TKExchangeAccount::findWithAccountId(accountId, context) : nullptr)
            CalendarNotificationScheduler::sharedInstance().scheduleAllCalendarNotificationsForAccount(
                account, true);
    };
    services.requestUserConsentForNotifications =
        &AppDelegateRegisterForNotifications::requestUserConsentForNotifications;
    services.isPushNotificationEnabled = &PushRegistrationNotificationManager::isPushNotificationEnabled;
    services.pushNotificationParametersString =
        &PushRegistrationNotificationManager::pushNotificationParametersString;
    // The listener token is found by the subscription itself (none is handed over at start-up).
    services.performDevicePushSubscription = [](const QString& accountId, const QString& sessionId) {
        PushRegistrationNotificationManager::sharedInstance().performDevicePushSubscriptionWithAccountId(
            accountId, sessionId, QString());
    };
    services.unSubscribeForAccount = [](const QString& accountId, const QString& sessionId) {
        PushRegistrationNotificationManager::sharedInstance().unSubscribeForAccountId(accountId, sessionId);
    };
    services.showAlert = [](const QString& title, const QString& message) {
        AlertViewUtils::showAlertViewWithTitleMessage(title, message);
    };
}

// The compose screen's hooks that other areas fill: the attachments area's entries (a tapped
// attachment's preview, the chooser of earlier attachments, the file-sharing links) and the contacts
// area's company directory behind each recipient row's add button (the directory of the logged-on
// account, which is the account the compose screen writes from).
void installComposeServices(ComposeServices& services) {
    AttachmentComposeEntries::install(services);
    services.directoryPicker =
        [](const QString& superTitle, const QString&,
           ComposeServices::PickedRecipient picked) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<GALContactsViewController>(std::move(picked), superTitle);
    };
}

// The sign-on screen's hooks: the standard ones, and those that reach the delegate and the shell.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate) {
    auto signOn = SignOnServices::standard();
    signOn.registerForBackgroundFetch = [delegate] {
        if (const auto shell = delegate.lock())
            shell->registerForBackgroundFetch();
    };
    signOn.requestUserConsentForNotifications = [] {
        if (const auto& consent = ShellServices::shared().requestUserConsentForNotifications)
            consent();
    };
    // On the tablet the mail list shows the new account's Inbox.
    signOn.showInbox = [](const QString& inboxFolderId) {
        if (const auto& show = ShellServices::shared().showInbox)
            show(inboxFolderId);
    };
    return signOn;
}

} // namespace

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

    // 2. The menus' panes and the settings import's follow-ups.
    const auto panes = std::make_shared<ApplicationPanes>();
    MailInterface::shared().setPanes(panes);
    // An applied settings import reloads the settings screen (when it was made) and tells the contact
    // list of a new name order.
    SettingsExportImportManager::sharedInstance()->setImportFollowUps(
        {[weakPanes = std::weak_ptr<ApplicationPanes>(panes)] {
             const auto shown = weakPanes.lock();
             if (const auto settings = shown ? std::dynamic_pointer_cast<SettingsViewController>(
                                                   shown->settingsViewController())
                                             : nullptr)
                 settings->forceReloadTableView();
         },
         &tellContactListOfNameOrder});

    // 3. The screen areas' shell services.
    MailInterface::shared().installShellServices(ShellServices::shared());
    // The mail list behind the mail panes and the hand-overs that open mail, with the message and
    // compose screens it opens, the attachments browser of its Attachments row and of compose.
    compose::installMessageViewServices(MessageViewServices::shared());
    installMessageViewScreens(MessageViewServices::shared());
    MessageAttachmentTable::install();
    PreviewAttachmentActions::install();
    installComposeServices(ComposeServices::shared());
    // Expired offline files go at start and each time the application becomes active.
    FileAttachmentStateManager::sharedInstance().startPurgingExpiredOfflineAttachments();
    OmbrelManager::install(ShellServices::shared());
    installMailListScreens(ShellServices::shared(), mailListScreens());
    MessageViewShellServices::install(ShellServices::shared());
    CalendarInterface::shared().installShellServices(ShellServices::shared());
    EventDetailsInstallation::install();
    EventEditorInstallation::install();
    InvitationBlock::install();
    CalendarInterface::installDeviceCalendarAccessPrompt();
    ContactsInterface::shared().installShellServices(ShellServices::shared());
    compose::installShellServices(ShellServices::shared());
    composeNotificationsAndPush(ShellServices::shared());
    ShellServices::shared().exportSettingsUsingPopulatedMessageItem =
        [](const std::shared_ptr<MessageItem>& message, const std::optional<fnd::Url>& successReturnUrl) {
            SettingsExportImportManager::sharedInstance()->exportSettingsUsingPopulatedMessageItem(
                message, successReturnUrl);
        };

    // 4. The delegate and the hooks that reach it.
    auto delegate = std::make_shared<AppDelegate>();
    AppDelegate::setApplicationDelegate(delegate);
    // The first-use sign-on screen behind the shell's factory.
    AppDelegate::setSignOnScreenFactory(signOnScreenFactory(signOnServices(delegate)));
    CalendarInterface::shared().setSwitchLock([weak = std::weak_ptr<AppDelegate>(delegate)](bool locked) {
        if (const auto shell = weak.lock())
            shell->setPreventSwitchBetweenNavigationControllers(locked);
    });
    return ApplicationComposition{delegate, panes};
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
    const MessageViewServices messageView = MessageViewServices::standard();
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
    list.add(u"ComposeServices.mailAttachmentsChooser"_s, composeServices.mailAttachmentsChooser);
    list.add(u"ComposeServices.fileSharingLinks"_s, composeServices.fileSharingLinks);
    list.add(u"ComposeServices.directoryPicker"_s, composeServices.directoryPicker);
    const MailListScreens mailList = mailListScreens();
    list.add(u"MailListScreens.messageScreen"_s, mailList.messageScreen);
    list.add(u"MailListScreens.composeScreen"_s, mailList.composeScreen);
    list.add(u"MailListScreens.triageScreen"_s, mailList.triageScreen);
    list.add(u"MailListScreens.messagePane"_s, mailList.messagePane);
    list.add(u"MailListScreens.showAttachments"_s, mailList.showAttachments);
    list.add(u"MailListScreens.vipContactStrip"_s, mailList.vipContactStrip);
    const SettingsScreens settings = settingsScreens();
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
    const SignOnServices signOn = signOnServices(delegate);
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
