// The settings side of the application's composition: the settings screen's hooks, the menus'
// panes and the sign-on screen's services.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/ClientChangePushService.h"
#include "activesync/services/MeetingResponseService.h"
#include "activesync/services/SendMailService.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/composition/areas/ModelServices.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "ews/EWSController.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "notifications/calendar/CalendarNotificationScheduler.h"
#include "platform/foundation/BackgroundFetchScheduler.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Reachability.h"
#include "platform/media/TonePlayer.h"
#include "store/Settings.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/erroralerts/AuthFailedNotificationHandler.h"
#include "ui/erroralerts/ErrorAlertServices.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/OutOfOfficeViewController.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/support/SupportScreens.h"
#include "ui/support/SupportServices.h"

using namespace Qt::StringLiterals;

namespace composition {

namespace {

// Gives the menus their panes from three sources: calendar and contacts screens are asked of
// interfaces owned elsewhere, while the settings screen is made here on first request and kept. A
// calendar or contacts pane can therefore turn null during the object's life, but the settings
// pane, once made, stays the same object.
class ApplicationPanes : public MailPanes {
public:
    // Stores the context function without calling it, so the panes can be made before the store is
    // open. settingsScreens must not be null, because it is dereferenced when the settings screen
    // is made.
    ApplicationPanes(std::function<store::ManagedObjectContextPtr()> mainContext,
                     std::shared_ptr<const SettingsScreens> settingsScreens,
                     std::weak_ptr<CalendarInterface> calendar, std::weak_ptr<ContactsInterface> contacts)
        : mainContext_(std::move(mainContext))
        , settingsScreens_(std::move(settingsScreens))
        , calendar_(std::move(calendar))
        , contacts_(std::move(contacts)) {}

    std::shared_ptr<ui::ViewController> calendarNavigationController() override {
        // The locked pointer keeps the interface alive for the length of the call. It is null both
        // when the calendar has been destroyed and when an empty pointer was given at
        // construction, and the caller then gets a null pane.
        const auto calendar = calendar_.lock();
        return calendar ? calendar->calendarNavigationController() : nullptr;
    }
    void triggerCalendarSyncFromServer() override {
        // Without a calendar the request is dropped; it is not kept for a calendar made later.
        if (const auto calendar = calendar_.lock())
            calendar->triggerCalendarSyncFromServer();
    }
    // The settings screen in its navigation, made once over the store's main context.
    std::shared_ptr<ui::ViewController> settingsNavigationController() override {
        // The navigation pointer serves as the "already made" mark. The first call asks
        // mainContext_ once and builds both objects; a second call returns the same navigation and
        // does not ask for the context again.
        if (!settingsNavigation_) {
            // The screen comes first because the navigation is built around it, and it is also
            // kept separately so that updateSettings() can reach it without going through the
            // navigation.
            settings_ = std::make_shared<SettingsViewController>(mainContext_(), *settingsScreens_);
            settingsNavigation_ = std::make_shared<AppNavigationController>(settings_);
        }
        return settingsNavigation_;
    }
    std::shared_ptr<ui::ViewController> contactsSplitViewController() override {
        const auto contacts = contacts_.lock();
        return contacts ? contacts->contactsSplitViewController() : nullptr;
    }
    std::shared_ptr<ui::ViewController> contactsNavigationController() override {
        const auto contacts = contacts_.lock();
        return contacts ? contacts->contactsNavigationController() : nullptr;
    }
    // Does not make the screen: the result is null until settingsNavigationController() has been
    // called once.
    std::shared_ptr<ui::ViewController> settingsViewController() override { return settings_; }
    void updateSettings() override {
        // Before the screen exists there is nothing to refresh, so an early call does nothing.
        if (settings_)
            settings_->updateSettings();
    }

private:
    std::function<store::ManagedObjectContextPtr()> mainContext_;
    std::shared_ptr<const SettingsScreens> settingsScreens_;
    // Weak, so these panes do not prolong the life of the calendar or contacts areas; their owner
    // must hold them for as long as the panes should work.
    std::weak_ptr<CalendarInterface> calendar_;
    std::weak_ptr<ContactsInterface> contacts_;
    // Kept under its concrete type because updateSettings() is called on it, while the navigation
    // is only handed out and needs no more than the base type.
    std::shared_ptr<SettingsViewController> settings_;
    std::shared_ptr<ui::ViewController> settingsNavigation_;
};

} // namespace

// Turns the settings screen's single "contacts order changed" signal into one of two shell hooks.
// With sortOrder true the sort hook runs; with false, the one for how names are displayed.
std::function<void(bool sortOrder)> contactListNameOrder(const std::shared_ptr<const ShellServices>& shell) {
    // Holding the shell weakly lets the returned function outlive it. Once the shell is gone, a
    // call returns without effect.
    return [weak = std::weak_ptr<const ShellServices>(shell)](bool sortOrder) {
        const auto shown = weak.lock();
        if (!shown)
            return;
        // Binds to the chosen hook inside the shell's struct; `shown` keeps that struct alive
        // until the hook has returned.
        const auto& update =
            sortOrder ? shown->updateContactSortSettings : shown->updateContactTableViewDisplay;
        // A shell may leave either hook unset, and calling an empty std::function would throw
        // std::bad_function_call.
        if (update)
            update();
    };
}

namespace {

// The settings screen's struct over the process's model services: the logged-on account, the
// switches over the store, the account controller, the calendar scheduler, the application's
// background fetch, and the other areas' screens (the feedback screen with `support`). The Account
// row's sign-on screen gets `signOn`, which is filled later in compose() (it needs the delegate):
// the row's factory captures it, and a screen made copies it as it is then. `calendar` (held weakly;
// none: no overlay settings) makes the device-calendar overlay's settings, `compose` the help
// request's compose screen, `offlineFiles` the removal of every offline file.
std::shared_ptr<const SettingsScreens>
settingsScreens(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell,
                std::shared_ptr<const SignOnServices> signOn, std::shared_ptr<const SupportServices> support,
                const std::shared_ptr<CalendarInterface>& calendar,
                const std::shared_ptr<const ComposeServices>& compose,
                std::shared_ptr<FileAttachmentStateManager> offlineFiles) {
    // Filled as a plain local and frozen into a shared const object at the end. `model` is only
    // borrowed for this call, so the hooks below capture copies of its pointers and functions, not
    // a reference to it.
    SettingsScreens screens;
    // Looks up the id on each call, so a screen sees a change of logged-on account the next time
    // it asks.
    screens.loggedOnAccountId = [users = model.users] { return users->loggedOnAccountId(); };
    screens.switches = settingsSwitchesOverTheStore();
    screens.analytics = model.analytics;
    // Captures the function and not its result, so each export goes to the manager current at that
    // moment. The function must return a manager, as the result is used without a test.
    screens.exportSettings = [transfer =
                                  model.settingsTransfer](const std::shared_ptr<TKExchangeAccount>& account) {
        transfer()->exportTekuMailSettingsForAccount(account);
    };
    // Captures the shared pointer and dereferences it only when the row is opened. Copying the
    // struct here instead would freeze it while its hooks are still empty.
    screens.accountScreen =
        [signOn](const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        return ExchangeAccountViewController::createWithExchangeAccount(account, *signOn);
    };
    screens.syncAutoUpdateFolders = [controller = model.accountController](const QString& accountId) {
        controller->asyncSyncAutoUpdateFoldersForAccount(accountId);
    };
    screens.notifications.tonePlayer = media::TonePlayer::desktop();
    screens.notifications.scheduleCalendarNotifications =
        [scheduler = model.calendarNotifications](const std::shared_ptr<TKExchangeAccount>& account) {
            scheduler->scheduleAllCalendarNotificationsForAccount(account, true);
        };
    screens.notifications.cancelCalendarNotifications = [scheduler = model.calendarNotifications] {
        scheduler->cancelAllCalendarNotifications();
    };
    screens.notifications.analytics = model.analytics;
    // This platform's background refresh is the application's own fetch timer.
    screens.backgroundRefreshAvailable = [fetch = model.backgroundFetch] { return fetch->isRunning(); };
    screens.outOfOfficeScreen =
        [controller = model.accountController](
            const QString& accountId, const OutOfOfficeWrapper& settings,
            SettingsScreens::OutOfOfficeSaved saved) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<OutOfOfficeViewController>(accountId, settings, std::move(saved),
                                                           *controller);
    };
    // Passes everything straight through: the callbacks are moved on to the controller, and its
    // immediate result and `error` go back to whoever asked.
    screens.requestOutOfOffice = [controller =
                                      model.accountController](ASController::SettingsCallback success,
                                                               ASController::SettingsFailureCallback failure,
                                                               const QString& accountId, fnd::Error* error) {
        return controller->requestAsyncOutOfOffice(std::move(success), std::move(failure), accountId, error);
    };
    screens.helpRequest.coreBodyText = SettingsFeedback::getCoreFeedbackMailBodyText;
    screens.certificateDetailsScreen =
        [](std::shared_ptr<CertificateWrapper> certificate) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<SMimeCertificateDetailsViewController>(std::move(certificate));
    };
    // Without compose services this hook stays empty, so code that uses it has to test it before
    // the call.
    if (compose)
        screens.helpRequest.composeWithMessage =
            [compose](const std::shared_ptr<MessageItem>& message,
                      const store::ManagedObjectContextPtr& context) -> std::shared_ptr<ui::ViewController> {
            return NewMessageViewController::createForComposeWithMessage(message, context, *compose);
        };
    // Unlike the hooks around it, this is a value worked out once, when the settings are composed.
    screens.helpRequest.presentationStyle =
        NewMessageViewController::presentationStyleForNewMessageViewController();
    screens.contactsOrderChanged = contactListNameOrder(shell);
    // Set even when there is no offline file manager, so `allowed` can be present while `purgeAll`
    // is empty.
    screens.offlineFiles.allowed = &FileAttachmentStateManager::isOfflineDocumentAllowed;
    // The hook shares ownership of the manager, which therefore lives at least as long as these
    // settings screens.
    if (offlineFiles)
        screens.offlineFiles.purgeAll = [offlineFiles](std::function<void()> done) {
            offlineFiles->purgeAllOfflineFilesWithCompletionBlock(std::move(done));
        };
    // The capture's initialiser runs now, while `model` is still valid, and not at each opening.
    // All folder selectors made by this hook share that one MailListScreens, as do copies of the
    // hook.
    screens.autoRefreshFolders = [mailList =
                                      std::make_shared<const MailListScreens>(mailListModelServices(model))](
                                     const std::shared_ptr<TKExchangeAccount>& account,
                                     bool backgroundRefreshOn) -> std::shared_ptr<ui::ViewController> {
        // Checked first because the account's id is read just below; with no account there is no
        // screen.
        if (!account)
            return nullptr;
        auto folders = std::make_shared<FolderSelectorViewController>(
            FolderSelectorViewController::AutoRefresh, account->accountId(), fnd::localized(u"Auto Refresh"),
            *mailList);
        // Set before the selector is returned, so it already knows the background refresh state
        // when it is shown.
        folders->setIsAutoRefreshEnabled(backgroundRefreshOn);
        return folders;
    };
    screens.feedbackScreen =
        [support](const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<FeedbackViewController>(account, *support);
    };
    // The entries in `pushed` share one signature, so each takes an account even where, as here,
    // it is ignored. The calendar is looked up at opening time, and the row gets null when it is
    // gone.
    screens.pushed[SettingsRow::PersonalCalendar] =
        [weak = std::weak_ptr<CalendarInterface>(calendar)](
            const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        const auto interface = weak.lock();
        return interface ? interface->personalCalendarOverlaySettings(false) : nullptr;
    };
    // Asks for the flags at each opening, so the list shows what is turned off then and not at
    // composition.
    screens.pushed[SettingsRow::DisabledFeatures] =
        [turnedOff = model.policies.featuresTurnedOff](
            const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<DisabledFeaturesViewController>(turnedOff());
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
    // From here the struct itself is const. Later changes can come only through objects its hooks
    // point to, such as the sign-on services.
    return std::make_shared<const SettingsScreens>(std::move(screens));
}

} // namespace

// Builds the settings area in dependency order: first the sign-on and support services, then the
// screens whose hooks capture both. The sign-on struct leaves here empty and is meant for
// fillSignOnServices().
std::shared_ptr<SettingsArea> composeSettingsArea(const ModelServices& model,
                                                  const std::shared_ptr<const ShellServices>& shell,
                                                  const std::shared_ptr<CalendarInterface>& calendar,
                                                  const std::shared_ptr<const ComposeServices>& compose,
                                                  std::shared_ptr<FileAttachmentStateManager> offlineFiles) {
    auto area = std::make_shared<SettingsArea>();
    // The settings screens capture this very object, so it must later be filled in place. Putting
    // a new pointer into area->signOn would leave the Account row on the empty one.
    area->signOn = std::make_shared<SignOnServices>();
    auto support = std::make_shared<SupportServices>();
    // Fetches the outbox for each feedback mail and hands back the sending function's own result.
    support->sendFeedback = [outbox = model.outbox](const store::ManagedObjectID& account,
                                                    const QString& text) {
        return sendFeedbackMailThroughOutbox(*outbox(), account, text);
    };
    support->analytics = model.analytics;
    area->support = support;
    area->settings = settingsScreens(model, shell, area->signOn, area->support, calendar, compose,
                                     std::move(offlineFiles));
    return area;
}

// Takes shared pointers but keeps only weak ones to the calendar and contacts, so the caller must
// go on owning both.
std::shared_ptr<MailPanes> makeApplicationPanes(const ModelServices& model,
                                                std::shared_ptr<const SettingsScreens> settingsScreens,
                                                const std::shared_ptr<CalendarInterface>& calendar,
                                                const std::shared_ptr<ContactsInterface>& contacts) {
    return std::make_shared<ApplicationPanes>(model.mainContext, std::move(settingsScreens), calendar,
                                              contacts);
}

// Writes the hooks into an existing struct, so holders of a pointer to it see them at once. It has
// to run before the first sign-on screen is made, since that screen takes the hooks as they are
// then.
void fillSignOnServices(const ModelServices& model, const std::shared_ptr<const ShellServices>& shell,
                        SignOnServices& signOn, const std::weak_ptr<AppDelegate>& delegate) {
    const std::weak_ptr<const ShellServices> weakShell = shell;
    signOn.mainContext = model.mainContext;
    signOn.isNetworkReachable = [] { return fnd::Reachability::forInternetConnection()->isReachable(); };
    signOn.isPushNotificationEnabled = model.policies.pushNotifications;
    // Reaches the account controller only; the EWS engine has its own hook below, so a change
    // meant for both needs both calls.
    signOn.changeCredentials =
        [controller = model.accountController](const QString& accountId, const QString& username,
                                               const QString& domain, const QString& password) {
            controller->changeCredentialsForEngineWithAccountId(accountId, username, domain, password);
        };
    signOn.setAcceptAllCertificates = [controller = model.accountController](const QString& accountId,
                                                                             bool acceptAll) {
        (void)controller->setAcceptAllSSLCertificatesForAccountId(accountId, acceptAll, nullptr);
    };
    signOn.changeEwsCredentials = [ews = model.ews](const QString& accountId, const QString& username,
                                                    const QString& domain, const QString& password) {
        ews->changeCredentialsForEngineWithAccountId(accountId, username, domain, password);
    };
    signOn.setEwsAcceptAllCertificates = [ews = model.ews](const QString& accountId, bool acceptAll) {
        (void)ews->setAcceptAllSSLCertificatesForAccountId(accountId, acceptAll, nullptr);
    };
    signOn.startFirstDownload = [controller = model.accountController](const QString& accountId) {
        // An empty id names no account, so nothing is queued for it.
        if (accountId.isEmpty())
            return;
        // The block may run after this hook has returned, so it holds its own copies of the
        // controller pointer and the id. The controller itself must outlive the queued work.
        fnd::DispatchQueue::global()->async(
            [controller, accountId] { SignOnServices::firstDownload(*controller, accountId); });
    };
    // The push service is a fixed object, but the outbox and meeting responses are fetched when
    // the hook runs, so the instances started are those current at sign-on.
    signOn.startMailServices = [push = model.clientChangePush, outbox = model.outbox,
                                responses = model.meetingResponses] {
        push->startClientChangePushService();
        outbox()->startSendMailProcessing();
        responses()->startMeetingResponsePushProcessing();
        Settings::writeSettingsToLogFile();
    };
    // Inside this hook `shell` is the locked application delegate and hides the function's
    // parameter of the same name, which is the shell's services.
    signOn.registerForBackgroundFetch = [delegate] {
        if (const auto shell = delegate.lock())
            shell->registerForBackgroundFetch();
    };
    // Two things may be missing, the shell and its hook. The shell is tested first because the
    // hook is read through it.
    signOn.requestUserConsentForNotifications = [weakShell] {
        if (const auto shown = weakShell.lock(); shown && shown->requestUserConsentForNotifications)
            shown->requestUserConsentForNotifications();
    };
    // On the tablet the mail list shows the new account's Inbox.
    signOn.showInbox = [weakShell](const QString& inboxFolderId) {
        if (const auto shown = weakShell.lock(); shown && shown->showInbox)
            shown->showInbox(inboxFolderId);
    };
}

// Bundles what the error alerts need into a shared const struct. The controller and the notices
// are passed as plain pointers, so the struct does not own them and they must outlive it.
std::shared_ptr<const ErrorAlertServices> errorAlertServices(const ModelServices& model) {
    ErrorAlertServices services;
    services.mainContext = model.mainContext;
    services.accountController = model.accountController;
    // Calls the same EWS method as the sign-on screen's hook, so a password corrected from an
    // alert takes the same path as one entered there.
    services.changeEwsCredentials = [ews = model.ews](const QString& accountId, const QString& username,
                                                      const QString& domain, const QString& password) {
        ews->changeCredentialsForEngineWithAccountId(accountId, username, domain, password);
    };
    services.notices = model.signInNotices;
    return std::make_shared<const ErrorAlertServices>(std::move(services));
}

} // namespace composition
