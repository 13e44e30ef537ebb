// The sign-on screen's set-up runs: starting them, the progress overlay, every status, the try-again
// dialogs, the redirect, the primary-address chooser and the completion of a successful sign-on.
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/PrimaryEmailAddressesViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/StatusViews.h"

using namespace Qt::StringLiterals;

namespace {
constexpr int kTryAgainDialogTag = 1;

void alert(const char16_t* title, const char16_t* message) {
    AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(title), fnd::localized(message));
}
} // namespace

QString ExchangeAccountViewController::managementUserNameForRun() const {
    return zulUsername_.isEmpty() ? username_ : zulUsername_;
}

void ExchangeAccountViewController::startAutoDiscoveryPassingCredentials(bool useCredentials) {
    TVN_LOG(TVNLOG_INFO, u"Starting AutoDiscover processing");
    startRun(AutoDiscoverProvisionController::createWithEmailAddress(
        address_, username_, domain_, useCredentials, password_, managementUserNameForRun(), ewsHostName_,
        QString::number(emailSyncFilter_), QString::number(calendarSyncFilter_),
        isAcceptAllCertificatesEnabled()));
}

void ExchangeAccountViewController::startAccountValidationPassingCredentials(bool useCredentials) {
    coreStartValidationWithServerAddress(address_, useCredentials);
}

void ExchangeAccountViewController::coreStartValidationWithServerAddress(const QString& serverAddress,
                                                                         bool useCredentials) {
    TVN_LOG(TVNLOG_INFO, u"Starting account validation processing");
    startRun(AutoDiscoverProvisionController::createWithActiveSyncHostUrlString(
        serverAddress, ewsHostName_, username_, domain_, password_, managementUserNameForRun(),
        useCredentials, QString::number(emailSyncFilter_), QString::number(calendarSyncFilter_),
        isAcceptAllCertificatesEnabled()));
}

void ExchangeAccountViewController::startRun(std::shared_ptr<AutoDiscoverProvisionController> controller) {
    // Only the newest run is observed.
    statusToken_ = {};
    lastProvisionStatus_ = 0;
    controller_ = std::move(controller);
    std::weak_ptr<ExchangeAccountViewController> weak = sharedAs<ExchangeAccountViewController>();
    controller_->setHostConfirmation([weak](const QString& host, std::function<void(bool)> decision) {
        fnd::DispatchQueue::main()->async([weak, host, decision = std::move(decision)] {
            auto self = weak.lock();
            if (!self) {
                decision(false);
                return;
            }
            // A host the user allowed is not asked about again when the redirect then names it.
            self->askToFollow(host, [weak, host, decision](bool allowed) {
                if (auto screen = weak.lock(); screen && allowed)
                    screen->allowedHosts_.insert(host.toLower());
                decision(allowed);
            });
        });
    });
    std::weak_ptr<AutoDiscoverProvisionController> observed = controller_;
    statusToken_ = controller_->addProvisioningStatusObserver([weak, observed](quint64 status) {
        auto run = observed.lock();
        fnd::DispatchQueue::main()->async([weak, run, status] {
            auto self = weak.lock();
            if (self && run && self->controller_ == run)
                self->handleProvisionStatus(status);
        });
    });
    showProgressIndicator();
    controller_->beginValidation();
}

// ------------------------------------------------------------------------------------- overlay

void ExchangeAccountViewController::showProgressIndicator() {
    if (progressHud_)
        return;
    // Over the whole window: the overlay's blurred picture is of the window, and a sheet's screen
    // stays covered with what lies around it.
    ui::NavigationController* navigation = navigationController();
    ui::View* host = view()->window();
    if (!host)
        host = navigation ? navigation->view() : view();
    progressHud_ = std::make_shared<StatusView>(host->bounds());
    progressHud_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    progressHud_->setAccessibilityIdentifier(QString::fromUtf16(kProgressIdentifier));
    host->addSubview(progressHud_);
    progressHud_->showBusyWithProgressText({});
}

void ExchangeAccountViewController::setProgressIndicatorText(const QString& text) {
    if (progressHud_ && progressHud_->progressLabel())
        progressHud_->progressLabel()->setText(text);
}

void ExchangeAccountViewController::dismissProgressIndicator() {
    if (!progressHud_)
        return;
    progressHud_->removeFromSuperview();
    progressHud_.reset();
}

// ------------------------------------------------------------------------------------- statuses

void ExchangeAccountViewController::handleProvisionStatus(quint64 status) {
    lastProvisionStatus_ = status;
    TVN_LOG(TVNLOG_INFO, u"ProvisionStatus = %@",
            AutoDiscoverProvisionController::stringForProvisionStatus(status));
    const auto enable = [this] { loginSaveBarBtnItem()->setEnabled(true); };
    const auto dismissAlertEnable = [&](const char16_t* title, const char16_t* message) {
        dismissProgressIndicator();
        alert(title, message);
        enable();
    };
    const bool probing = mode_ == ExchangeViewControllerModeProbeForClientCerts;
    switch (status) {
    case ProvisionStatusSuccess:
        dismissProgressIndicator();
        didCompleteProvisioningSuccessfully();
        break;
    case ProvisionStatusAutoDiscoverStarted:
        setProgressIndicatorText(fnd::localized(u"Discovering..."));
        break;
    case ProvisionStatusActiveSync16SupportRequestSent:
    case ProvisionStatusInitialHttpOptionsSent:
    case ProvisionStatusProbeFolderSyncSent:
    case ProvisionStatusInitialProvisionRequestSent:
    case ProvisionStatusAcknowledgeProvisionPolicySent:
    case ProvisionStatusQueryUserAndRightsInformationSent:
        setProgressIndicatorText(fnd::localized(u"Verifying..."));
        break;
    case ProvisionStatusDownloadingFolders:
        setProgressIndicatorText(fnd::localized(u"Downloading folders..."));
        break;
    case ProvisionStatusAutoDiscoverFailedAuthError:
    case ProvisionStatusFailedAuthError:
        handleAuthenticationFailure();
        break;
    case ProvisionStatusAutoDiscoverFailedGeneric:
        dismissAlertEnable(u"Teku Mail",
                           u"Your account could not be created. Check your email address and try again.");
        break;
    case ProvisionStatusNoNetworkError:
    case ProvisionStatusFailedConnectionError:
    case ProvisionStatusFailedNetworkTimeout:
        dismissProgressIndicator();
        if (probing) {
            TVN_LOG(TVNLOG_ERROR, u"Showing network error with try again option as we are in immediate mode");
            showNetworkErrorWithTryAgainAndCancelOptionsForProvisionStatus(status);
            break;
        }
        if (status == ProvisionStatusNoNetworkError)
            AlertViewUtils::showNetworkUnavailableAlert();
        else if (status == ProvisionStatusFailedConnectionError)
            AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
                fnd::localized(u"Connection Error"),
                fnd::localized(
                    u"Teku Mail couldn't reach the server.\nTry entering the server address again. If "
                    u"you still have trouble, contact your IT administrator."),
                fnd::localized(u"Close"));
        else
            AlertViewUtils::showNetworkTimeoutAlert();
        enable();
        break;
    case ProvisionStatusFailedGeneric:
    case ProvisionStatusFailedSavingKeychain:
        dismissProgressIndicator();
        if (probing) {
            TVN_LOG(
                TVNLOG_ERROR,
                u"Showing provision status failed error with try again option as we are in immediate mode");
            showProvisionFailedGenericErrorWithTryAgainAndCancelOptions();
            break;
        }
        alert(u"Teku Mail", u"Access to your company network is not currently available.");
        enable();
        break;
    case ProvisionStatusFailedUntrustedCertificateError:
        dismissAlertEnable(u"Untrusted SSL Certificate",
                           u"Teku Mail cannot safely connect to the server. The server is not trusted.");
        break;
    case ProvisionStatusFailedSSLNegotiationError:
        dismissAlertEnable(
            u"Secure Connection Failed",
            u"Teku Mail could not connect safely to the server. Contact your IT administrator for help.");
        break;
    case ProvisionStatusFailedAccessDenied:
        dismissProgressIndicator();
        if (mode_ == ExchangeViewControllerModePromptForAllParameters) {
            alert(u"Account Not Created", u"Your account cannot be created at this time.\nAccess to the "
                                          u"Microsoft Exchange Server was denied.");
        } else {
            TVN_LOG(TVNLOG_INFO, u"Received a 403 when we're in immediate mode - moving to normal mode");
            setExchangeViewControllerMode(ExchangeViewControllerModePromptForAllParameters);
        }
        enable();
        break;
    case ProvisionStatusFailedInvalidClientCertificateError:
        dismissAlertEnable(u"Invalid Certificate", u"You need a valid certificate to use this app.");
        setExchangeViewControllerMode(ExchangeViewControllerModePromptForAllParameters);
        break;
    case ProvisionStatusFailedClientCertificateFlippedToTekuHomeError:
        dismissProgressIndicator();
        break;
    case ProvisionStatusFailedFolderDownload:
        dismissAlertEnable(
            u"Teku Mail",
            u"Your mail could not be downloaded at this time. Please try again in a few minutes.");
        break;
    case ProvisionStatusFailedWithRedirect:
        handleRedirect();
        break;
    case ProvisionStatusFailedServerVersionNotSupported:
        dismissAlertEnable(
            u"Account Not Created",
            u"Your account cannot be created at this time. This version of your Mail Server is not "
            u"supported.");
        break;
    case ProvisionStatusFailedTooManyPartnerships:
        dismissAlertEnable(
            u"Too Many Devices",
            u"You have too many devices paired with Outlook.\nPlease remove unused devices and try again.");
        break;
    case ProvisionStatusFailedUserAccountDisabled:
        dismissAlertEnable(u"Account Disabled", u"Your account is disabled.");
        break;
    case ProvisionStatusFailedUserAccountDisabledForActiveSync:
        dismissAlertEnable(u"Sync Not Permitted",
                           u"Your account doesn't have permission to sync with Outlook.");
        break;
    case ProvisionStatusFailedDeviceQuarantined:
    case ProvisionStatusFailedLegacyDevice:
        dismissAlertEnable(u"Sync Not Permitted",
                           u"Your device doesn't have permission to sync with Outlook.");
        break;
    case ProvisionStatusFailedInvalidHostName:
        dismissAlertEnable(u"Teku Mail", u"Check the server address and try again.");
        break;
    case ProvisionStatusFailedSMIMECertificatesMissing:
        dismissAlertEnable(u"S/MIME Error", u"No signing or encryption certificates detected.  Import the "
                                            u"certificates and sign on to Teku Mail again.");
        break;
    case ProvisionStatusFailedIRMDisabled:
        dismissAlertEnable(u"Can't Configure Teku Mail",
                           u"Information Rights Management needs to be enabled on the Exchange Server.");
        break;
    case ProvisionStatusEmailDisambiguationRequired:
        dismissProgressIndicator();
        presentEmailDisambiguationViewController();
        break;
    case ProvisionStatusFailedServerNotSpeakingTls:
    case ProvisionStatusFailedRedirectNotConfirmed:
    case ProvisionStatusFailedReplyTooLarge:
    case ProvisionStatusFailedTimeLimitExceeded:
        // The set-up's own failures beyond the classic table end the run as a generic failure does:
        // left alone, the overlay would stay up over a run that has ended.
        dismissAlertEnable(u"Teku Mail", u"Access to your company network is not currently available.");
        break;
    case ProvisionStatusFailedStoreUnavailable:
        dismissAlertEnable(u"Teku Mail",
                           u"The account could not be created: the local store cannot be opened. "
                           u"The store file was kept as it is.");
        break;
    default:
        break;
    }
}

void ExchangeAccountViewController::handleAuthenticationFailure() {
    switch (mode_) {
    case ExchangeViewControllerModePromptForAllParameters:
        TVN_LOG(TVNLOG_ERROR,
                u"Authentication failed when we're in ExchangeViewControllerModePromptForAllParameters "
                u"mode - showing auth failed prompt");
        dismissProgressIndicator();
        loginSaveBarBtnItem()->setEnabled(true);
        alert(u"Sign On", u"Please verify your credentials\nand try again.");
        break;
    case ExchangeViewControllerModeProbeForClientCerts:
        setExchangeViewControllerMode(ExchangeViewControllerModePromptForAllParameters);
        if (!password_.isEmpty() && !username_.isEmpty() && !address_.isEmpty() && !address_.contains(u'@')) {
            TVN_LOG(TVNLOG_ERROR,
                    u"Authentication failed in mode ExchangeViewControllerModeProbeForClientCerts - "
                    u"Attempting to provision based on a username, password and server address being "
                    u"provided");
            startAccountValidationPassingCredentials(true);
        } else {
            TVN_LOG(TVNLOG_ERROR,
                    u"Authentication failed in mode ExchangeViewControllerModeProbeForClientCerts - "
                    u"Sufficient information has not been provided to attempt a retry using credentials");
            dismissProgressIndicator();
            loginSaveBarBtnItem()->setEnabled(true);
        }
        break;
    default:
        TVN_LOG(TVNLOG_INFO, u"Authentication failed - enabling the login button");
        dismissProgressIndicator();
        loginSaveBarBtnItem()->setEnabled(true);
        setExchangeViewControllerMode(ExchangeViewControllerModePromptForAllParameters);
        break;
    }
}

void ExchangeAccountViewController::handleRedirect() {
    const auto parser = controller_ ? controller_->redirectedServerNameParser() : nullptr;
    dismissProgressIndicator();
    if (!parser) {
        loginSaveBarBtnItem()->setEnabled(true);
        return;
    }
    const QString target = parser->urlString();
    TVN_LOG(TVNLOG_INFO, u"ProvisionStatusRedirected - Teku Mail was redirected to %@", target);
    // The credentials follow at once only to a server whose certificate is verified.
    const bool verified =
        parser->scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && !isAcceptAllCertificatesEnabled();
    if (verified || allowedHosts_.contains(parser->hostname().toLower())) {
        coreStartValidationWithServerAddress(target, true);
        return;
    }
    askToFollow(parser->hostname(),
                ui::weakAction(this, [target](ExchangeAccountViewController& self, bool allowed) {
                    if (allowed)
                        self.coreStartValidationWithServerAddress(target, true);
                    else
                        self.loginSaveBarBtnItem()->setEnabled(true);
                }));
}

void ExchangeAccountViewController::askToFollow(const QString& host,
                                                std::function<void(bool allowed)> decision) {
    auto dialog = std::make_shared<ui::AlertView>(
        fnd::localized(u"Server Redirect"),
        fnd::localized(
            u"The server sends your sign-on to %1, which cannot be verified. Send your user name and "
            u"password there?")
            .arg(host),
        fnd::localized(u"Cancel"), QStringList{fnd::localized(u"Continue")});
    // Answered once however the question goes away (a dismissal in code counts as Cancel).
    dialog->didDismissWithButtonIndex = [decision](ui::AlertView&, qsizetype index) { decision(index == 1); };
    logUserAlert(dialog->title(), dialog->message());
    dialog->show();
}

// ------------------------------------------------------------------------------- try-again dialogs

void ExchangeAccountViewController::showNetworkErrorWithTryAgainAndCancelOptionsForProvisionStatus(
    quint64 status) {
    if (status == ProvisionStatusFailedNetworkTimeout)
        showTryAgainDialog(
            fnd::localized(u"Teku Mail"),
            fnd::localized(u"The connection to the server timed out. Please try again in a few minutes."));
    else
        showTryAgainDialog(
            fnd::localized(u"Connection Error"),
            fnd::localized(u"Teku Mail couldn't reach the server.\nTry entering the server address "
                           u"again. If you still have trouble, contact your IT administrator."));
}

void ExchangeAccountViewController::showProvisionFailedGenericErrorWithTryAgainAndCancelOptions() {
    showTryAgainDialog(fnd::localized(u"Your Company Network Is Not Currently Available"), {});
}

void ExchangeAccountViewController::showTryAgainDialog(const QString& title, const QString& message) {
    auto dialog = std::make_shared<ui::AlertView>(title, message, fnd::localized(u"Cancel"),
                                                  QStringList{fnd::localized(u"Try Again")});
    dialog->setTag(kTryAgainDialogTag);
    dialog->clickedButtonAtIndex =
        ui::weakAction(this, [](ExchangeAccountViewController& self, ui::AlertView& view, qsizetype index) {
            if (view.tag() == kTryAgainDialogTag)
                self.tryAgainDialogClicked(index);
        });
    logUserAlert(title, message);
    dialog->show();
}

void ExchangeAccountViewController::tryAgainDialogClicked(qsizetype buttonIndex) {
    if (buttonIndex == 1) {
        TVN_LOG(TVNLOG_INFO, u"Try Again selected - starting account validation again");
        startAccountValidationPassingCredentials(mode_ != ExchangeViewControllerModeProbeForClientCerts);
    } else if (buttonIndex == 0) {
        setExchangeViewControllerMode(ExchangeViewControllerModePromptForAllParameters);
    }
}

void ExchangeAccountViewController::onApplicationDidBecomeActive() {
    if (lastProvisionStatus_ != ProvisionStatusFailedClientCertificateFlippedToTekuHomeError)
        return;
    TVN_LOG(TVNLOG_INFO,
            u"Starting account provisioning based on application becoming active and last provision "
            u"status being ProvisionStatusFailedClientCertificateFlippedToTekuHomeError - this means that "
            u"we were waiting for a flip back to TekuMail after flipping to TekuHome for a client "
            u"certificate");
    startAccountValidationPassingCredentials(false);
}

// ------------------------------------------------------------------------------ primary address

void ExchangeAccountViewController::presentEmailDisambiguationViewController() {
    ui::NavigationController* navigation = navigationController();
    if (!navigation || !controller_)
        return;
    std::weak_ptr<ExchangeAccountViewController> weak = sharedAs<ExchangeAccountViewController>();
    auto run = controller_;
    auto chooser = std::make_shared<PrimaryEmailAddressesViewController>(
        run->disambiguationEmailAddresses(), [weak, run](const QString& address) {
            auto self = weak.lock();
            ui::NavigationController* presenter = self ? self->navigationController() : nullptr;
            if (!presenter)
                return;
            presenter->dismissViewControllerAnimated(true, [weak, run, address] {
                if (auto screen = weak.lock())
                    screen->showProgressIndicator();
                run->didSelectPrimarySMTPAddress(address);
            });
        });
    auto wrapper = std::make_shared<AppNavigationController>(chooser);
    wrapper->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
    navigation->presentViewController(wrapper, true);
}

// ---------------------------------------------------------------------------------- completion

void ExchangeAccountViewController::didCompleteProvisioningSuccessfully() {
    const QString accountId = controller_ ? controller_->accountId() : QString();
    if (services_.startFirstDownload)
        services_.startFirstDownload(accountId);
    auto self = sharedAs<ExchangeAccountViewController>();
    auto finish = [self, accountId] {
        if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad &&
            self->services_.showInbox)
            if (const auto inbox = Folder::inboxForAccountId(accountId, self->context_))
                self->services_.showInbox(inbox->folderId());
        if (self->services_.registerForBackgroundFetch)
            self->services_.registerForBackgroundFetch();
        if (self->services_.startMailServices)
            self->services_.startMailServices();
        if (self->services_.requestUserConsentForNotifications)
            self->services_.requestUserConsentForNotifications();
        if (auto account = TKExchangeAccount::findWithAccountId(accountId, self->context_)) {
            account->setPostUpgradeBrandingChangeAlertShownValue(true);
            if (const auto saved = self->context_->save(); !saved)
                TVN_LOG(TVNLOG_ERROR,
                        u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                        saved.error().userInfo(), saved.error().domain(), saved.error().code());
        }
        if (self->didCompleteProvisioningCallback_)
            self->didCompleteProvisioningCallback_(accountId);
    };
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true, finish);
    else
        finish();
}
