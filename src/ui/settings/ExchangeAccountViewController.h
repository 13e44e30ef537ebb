// The account sign-on screen: a grouped table of the address, user name, password, domain and server
// fields, the sync-period row and the accept-all-certificates switch, with "Sign On" (first use) or
// "Save" (an existing account) in the navigation bar.
//
// First use (createForProvisioning): the fields start from the provisioning parameters; the mode
// says what is asked (everything; a server address probed for a client certificate first; only the
// address). "Sign On" starts a set-up run (AutoDiscoverProvisionController) from an e-mail address
// (autodiscovery) or a server address, shows the progress overlay and turns every status into a
// label, an alert, a retry, a mode change, the primary-address chooser or the completion: the first
// download, the screen dismissed, the mail services started, the creator told the account id.
//
// An existing account (createWithExchangeAccount): "Save" stores the password in the vault, gives
// the engines the new credentials, stores the certificate rule on the account and dismisses; nothing
// is sent to the server.
//
// The password is kept exactly as typed. A 451 redirect is followed at once only to https with the
// certificate verified (or to a host the user already allowed); any other target is asked about
// first. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "ui/settings/SignOnServices.h"

#include <QtCore/QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AutoDiscoverProvisionController;
class ExchangeAccountViewControllerProvisioningParameters;
class StatusView;
class SwitchCell;
class TKExchangeAccount;
class TextFieldCell;
namespace ui {
class AlertView;
class BarButtonItem;
} // namespace ui

enum ExchangeViewControllerMode : quint64 {
    ExchangeViewControllerModePromptForAllParameters = 0,
    ExchangeViewControllerModeProbeForClientCerts = 1,
    ExchangeViewControllerModePromptForAddress = 2,
};

enum class ExchangeAccountSection { Address = 0, Credentials = 1, SyncPeriod = 2, Server = 3, AcceptAll = 4 };

// The screen's rules without a window: the sections shown, the button rule, the first mode.
namespace ExchangeAccountRules {
struct SectionInputs {
    quint64 mode = ExchangeViewControllerModePromptForAllParameters;
    bool managed = false;
    bool firstUse = true;
    bool hasPrimaryAddress = false;
    bool hasUsername = false;
};
std::vector<ExchangeAccountSection> sections(const SectionInputs& inputs);
qsizetype rowCount(ExchangeAccountSection section);
// The "Sign On" rule: an address (trimmed), and unless only the address is asked, a user name
// (trimmed) and a password (as typed). Always true for an existing account.
bool textFieldsContainValidInput(bool firstUse, quint64 mode, const QString& address, const QString& username,
                                 const QString& password);
quint64 initialMode(bool managed, const QString& address);
} // namespace ExchangeAccountRules

class ExchangeAccountViewController : public ui::TableViewController, public ui::TextFieldDelegate {
public:
    using CompletionCallback = std::function<void(const QString& accountId)>;

    static std::shared_ptr<ExchangeAccountViewController> createForProvisioning(
        std::shared_ptr<const ExchangeAccountViewControllerProvisioningParameters> parameters,
        const store::ManagedObjectContextPtr& context, CompletionCallback callback,
        const SignOnServices& services);
    static std::shared_ptr<ExchangeAccountViewController>
    createWithExchangeAccount(const std::shared_ptr<TKExchangeAccount>& account,
                              const SignOnServices& services);
    ~ExchangeAccountViewController() override;

    // Accessibility identifiers of the fields and the switch.
    static constexpr auto kAddressFieldIdentifier = u"serverOrEmailFieldIdentifier";
    static constexpr auto kUsernameFieldIdentifier = u"usernameFieldIdentifier";
    static constexpr auto kPasswordFieldIdentifier = u"passwordFieldIdentifier";
    static constexpr auto kDomainFieldIdentifier = u"domainFieldIdentifier";
    static constexpr auto kServerFieldIdentifier = u"serverFieldIdentifier";
    static constexpr auto kAcceptAllSwitchIdentifier = u"acceptAllCertificateSwitchIdentifier";
    static constexpr auto kProgressIdentifier = u"signOnProgress";

    const QString& accountId() const { return accountId_; }
    bool isFirstUse() const { return accountId_.isEmpty(); }
    const QString& address() const { return address_; }
    const QString& username() const { return username_; }
    const QString& domain() const { return domain_; }
    const QString& password() const { return password_; }
    qint64 emailSyncFilterIntValue() const { return emailSyncFilter_; }
    quint64 exchangeViewControllerMode() const { return mode_; }
    void setExchangeViewControllerMode(quint64 mode);
    quint64 lastProvisionStatus() const { return lastProvisionStatus_; }
    const std::vector<ExchangeAccountSection>& sections() const { return sections_; }
    bool isAcceptAllCertificatesEnabled();
    std::shared_ptr<AutoDiscoverProvisionController> autoDiscoverProvisionController() const {
        return controller_;
    }
    StatusView* progressHud() const { return progressHud_.get(); }

    std::shared_ptr<ui::BarButtonItem> loginSaveBarBtnItem();
    TextFieldCell& addressCell();
    TextFieldCell& usernameCell();
    TextFieldCell& passwordCell();
    TextFieldCell& domainCell();
    TextFieldCell& serverCell();
    ui::TableViewCell& syncMailPeriodCell();
    SwitchCell& acceptAllCertificatesCell();

    void onLoginSaveButtonPressed();
    void onCancelButtonPressed();
    void onApplicationDidBecomeActive();

    // ---- Runs and their statuses (ExchangeAccountViewController+Provisioning.cpp) ----
    void startAutoDiscoveryPassingCredentials(bool useCredentials);
    void startAccountValidationPassingCredentials(bool useCredentials);
    void coreStartValidationWithServerAddress(const QString& serverAddress, bool useCredentials);
    void handleProvisionStatus(quint64 status);
    void showProgressIndicator();
    void setProgressIndicatorText(const QString& text);
    void dismissProgressIndicator();
    void didCompleteProvisioningSuccessfully();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    bool shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                       const QString& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

private:
    explicit ExchangeAccountViewController(const SignOnServices& services);
    void rebuildSectionsLookUpTable();
    void setSaveButtonEnabledValue();
    bool textFieldsContainValidInput();
    void makeFieldsReadOnly();
    double titleWidth();
    std::shared_ptr<TextFieldCell> allocTextFieldCell(const QString& title, const QString& placeholder,
                                                      const QString& text, const QString& identifier);
    void dropCells();
    void startRun(std::shared_ptr<AutoDiscoverProvisionController> controller);
    void showNetworkErrorWithTryAgainAndCancelOptionsForProvisionStatus(quint64 status);
    void showProvisionFailedGenericErrorWithTryAgainAndCancelOptions();
    void showTryAgainDialog(const QString& title, const QString& message);
    void tryAgainDialogClicked(qsizetype buttonIndex);
    void handleAuthenticationFailure();
    void handleRedirect();
    void presentEmailDisambiguationViewController();
    void askToFollow(const QString& host, std::function<void(bool allowed)> decision);
    QString managementUserNameForRun() const;

    SignOnServices services_;
    std::shared_ptr<const ExchangeAccountViewControllerProvisioningParameters> parameters_;
    store::ManagedObjectContextPtr context_;
    CompletionCallback didCompleteProvisioningCallback_;
    QString accountId_;
    QString primarySMTPAddress_;
    QString zulUsername_;
    QString address_, username_, domain_, password_;
    QString ewsHostName_;
    qint64 emailSyncFilter_ = 2;
    qint64 calendarSyncFilter_ = 7;
    bool acceptAllStored_ = false;
    quint64 mode_ = ExchangeViewControllerModePromptForAllParameters;
    bool startDiscoveryOnViewDidAppear_ = false;
    quint64 lastProvisionStatus_ = 0;
    double titleWidth_ = 0;
    std::vector<ExchangeAccountSection> sections_;
    std::shared_ptr<ui::BarButtonItem> loginSaveItem_;
    std::shared_ptr<TextFieldCell> addressCell_, usernameCell_, passwordCell_, domainCell_, serverCell_;
    std::shared_ptr<ui::TableViewCell> syncMailPeriodCell_;
    std::shared_ptr<SwitchCell> acceptAllCell_;
    std::shared_ptr<StatusView> progressHud_;
    std::shared_ptr<AutoDiscoverProvisionController> controller_;
    // Hosts the user allowed the credentials to go to (lower case).
    QSet<QString> allowedHosts_;
    fnd::ObserverToken statusToken_;
    fnd::ObserverToken becomeActiveToken_;
};
