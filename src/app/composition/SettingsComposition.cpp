// The settings side of the application's composition: the settings screen's hooks, the menus'
// panes and the sign-on screen's services.
#include "app/composition/CompositionParts.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellServices.h"
#include "management/features/FeatureManager.h"
#include "management_screens/DisabledFeaturesViewController.h"
#include "platform/foundation/Bundle.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/attachments/FileAttachmentStateManager.h"
#include "ui/calendar/CalendarInterface.h"
#include "ui/calendar/PersonalCalendarOverlaySettingsViewController.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactsInterface.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/home/MailPanes.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/security/SMimeCertificateDetailsViewController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/settings/SignOnServices.h"
#include "ui/support/SupportScreens.h"

using namespace Qt::StringLiterals;

namespace composition {

namespace {

// Gives the menus their calendar and settings panes. Calendar requests go to the shared calendar
// interface on every call, while the settings screen is made at the first request for its
// navigation and then kept, so later requests return the same screen with its state.
class ApplicationPanes : public MailPanes {
public:
    // The offline file manager is only stored here and passed on when the settings screen is made.
    // It may be null; the settings hooks then leave their purge action as the standard set has it.
    explicit ApplicationPanes(std::shared_ptr<FileAttachmentStateManager> offlineFiles)
        : offlineFiles_(std::move(offlineFiles)) {}
    std::shared_ptr<ui::ViewController> calendarNavigationController() override {
        return CalendarInterface::shared().calendarNavigationController();
    }
    void triggerCalendarSyncFromServer() override {
        CalendarInterface::shared().triggerCalendarSyncFromServer();
    }
    // The settings screen in its navigation, made once over the store's main context.
    std::shared_ptr<ui::ViewController> settingsNavigationController() override {
        // The navigation pointer is the mark that the screen has been made. The screen and its
        // navigation are set in the same branch, so a second call skips both and cannot pair an
        // old screen with a new navigation.
        if (!settingsNavigation_) {
            settings_ = std::make_shared<SettingsViewController>(
                StoreStack::sharedInstance()->managedObjectContext(), settingsScreens(offlineFiles_));
            // The navigation wraps the very instance kept in settings_, so updateSettings below
            // reaches the screen the user sees and not a copy.
            settingsNavigation_ = std::make_shared<AppNavigationController>(settings_);
        }
        return settingsNavigation_;
    }
    // Does not create the screen. Until settingsNavigationController has been called once this
    // returns null, and the caller has to allow for that.
    std::shared_ptr<ui::ViewController> settingsViewController() override { return settings_; }
    void updateSettings() override {
        // With no screen made yet there is nothing to refresh, and the call does nothing. The
        // screen is not built merely to be updated.
        if (settings_)
            settings_->updateSettings();
    }

private:
    std::shared_ptr<FileAttachmentStateManager> offlineFiles_;
    std::shared_ptr<SettingsViewController> settings_;
    std::shared_ptr<ui::ViewController> settingsNavigation_;
};

} // namespace

// Serves two kinds of change: true for the sort order, which makes the list update its sorting,
// false for the way names are displayed, which updates the table only. When there is no contact
// list the change needs no telling.
void tellContactListOfNameOrder(bool sortOrder) {
    if (const auto list = ContactsInterface::shared().contactFolderViewController()) {
        if (sortOrder)
            list->updateSortSettings();
        else
            list->updateTableViewDisplay();
    }
}

// Starts from the standard set and replaces single hooks, so those not named here keep their
// standard behaviour. Most hooks are closures that build their screen on request, so making this
// structure opens nothing.
SettingsScreens settingsScreens(std::shared_ptr<FileAttachmentStateManager> offlineFiles) {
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
    // Unlike the closures around it, this is a value worked out once, here. Later calls of the
    // compose screen use the style found when the settings hooks were made.
    screens.helpRequest.presentationStyle =
        NewMessageViewController::presentationStyleForNewMessageViewController();
    screens.contactsOrderChanged = &tellContactListOfNameOrder;
    screens.offlineFiles.allowed = &FileAttachmentStateManager::isOfflineDocumentAllowed;
    // The purge hook is set only when there is a manager to do the work. The closure holds the
    // manager strongly, so it lives at least as long as the settings screens that may call it.
    if (offlineFiles)
        screens.offlineFiles.purgeAll = [offlineFiles](std::function<void()> done) {
            offlineFiles->purgeAllOfflineFilesWithCompletionBlock(std::move(done));
        };
    screens.autoRefreshFolders = [](const std::shared_ptr<TKExchangeAccount>& account,
                                    bool backgroundRefreshOn) -> std::shared_ptr<ui::ViewController> {
        // The account's id is needed for the folder selector, so without an account there is no
        // screen and the caller receives null.
        if (!account)
            return nullptr;
        auto folders = std::make_shared<FolderSelectorViewController>(
            FolderSelectorViewController::AutoRefresh, account->accountId(), fnd::localized(u"Auto Refresh"));
        // Set before the selector is returned, so it already knows whether background refresh is
        // on when the caller shows it.
        folders->setIsAutoRefreshEnabled(backgroundRefreshOn);
        return folders;
    };
    screens.feedbackScreen =
        [](const std::shared_ptr<TKExchangeAccount>& account) -> std::shared_ptr<ui::ViewController> {
        return std::make_shared<FeedbackViewController>(account);
    };
    // The rows in this table share one signature that passes an account. The four set here ignore
    // it, so they work without an account as well.
    screens.pushed[SettingsRow::PersonalCalendar] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        return CalendarInterface::shared().personalCalendarOverlaySettings(false);
    };
    screens.pushed[SettingsRow::DisabledFeatures] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        // The list of features that were turned off is read each time the row is opened, so the
        // screen shows the flags as they are then and not as they were at composition.
        return std::make_shared<DisabledFeaturesViewController>(
            FeatureManager::featureFlagsTurnedOffFromOn());
    };
    screens.pushed[SettingsRow::LegalNotices] =
        [](const std::shared_ptr<TKExchangeAccount>&) -> std::shared_ptr<ui::ViewController> {
        auto legal = std::make_shared<LegalNoticesViewController>();
        // The title is put on the navigation item before the screen is returned, so the pushing
        // navigation finds it there.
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

// Returns the panes under their interface, which keeps the concrete class private to this source.
std::shared_ptr<MailPanes> makeApplicationPanes(std::shared_ptr<FileAttachmentStateManager> offlineFiles) {
    return std::make_shared<ApplicationPanes>(std::move(offlineFiles));
}

// The delegate is captured weakly, so the sign-on services do not prolong its life. If it is gone
// when sign-on asks for background fetch, the request is dropped.
SignOnServices signOnServices(const std::weak_ptr<AppDelegate>& delegate) {
    auto signOn = SignOnServices::standard();
    signOn.registerForBackgroundFetch = [delegate] {
        if (const auto shell = delegate.lock())
            shell->registerForBackgroundFetch();
    };
    // The shell's hook is read when sign-on needs it, so it may be installed after these services
    // are made. While it is empty, nothing is asked of the user.
    signOn.requestUserConsentForNotifications = [] {
        if (const auto& consent = ShellServices::shared().requestUserConsentForNotifications)
            consent();
    };
    // On the tablet the mail list shows the new account's Inbox.
    signOn.showInbox = [](const QString& inboxFolderId) {
        // Where the shell installs no such hook, the new account's folder id is ignored and the
        // screen stays as it is.
        if (const auto& show = ShellServices::shared().showInbox)
            show(inboxFolderId);
    };
    return signOn;
}

} // namespace composition
