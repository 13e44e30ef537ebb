/*
 * Runs the account settings screen in two roles: signing on to a new Exchange account, and viewing
 * or changing an existing one. Two factory functions fill the members. ExchangeAccountRules then
 * picks the visible sections, and the table methods turn those into cells that are built on first
 * use. Edits flow from the text fields into the members and the Save button state, and a press of
 * the button checks them again. A first use goes on to AutoDiscover or direct validation, while an
 * existing account stores its new credentials and hands them to the services. The section list
 * must be rebuilt before the table reloads.
 */
#include "ui/settings/ExchangeAccountViewController.h"

#include "activesync/ascontroller/ASController.h"
#include "activesync/setup/AutoDiscoverProvisionController.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "store/TKExchangeAccount.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StatusViews.h"
#include "ui/toolkit/StringUtils+Measurement.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace {
constexpr double kAccountHeaderHeight = 16;
constexpr double kTitleLeftMargin = 16;
constexpr double kTitleFieldGap = 16;
} // namespace

// ------------------------------------------------------------------------------------------ rules

namespace ExchangeAccountRules {

// Filters the section kinds in enum order, so the result is also the on-screen order. An unmanaged
// first use that prompts for all parameters gets Address, Credentials, SyncPeriod and AcceptAll; a
// managed one loses AcceptAll. An existing account swaps SyncPeriod for Server, and shows Address
// and Credentials only if it has those values.
std::vector<ExchangeAccountSection> sections(const SectionInputs& in) {
    std::vector<ExchangeAccountSection> shown;
    // The bounds are the numeric values of the enum. A new section kind has to fall inside this
    // range, or it will not be shown.
    for (int kind = 0; kind <= 4; ++kind) {
        const auto section = static_cast<ExchangeAccountSection>(kind);
        // Prompting for the address leaves at most the kind with value 0, so the enum's first
        // value has a meaning here and its order must not be changed casually.
        if (kind >= 1 && in.mode == ExchangeViewControllerModePromptForAddress)
            continue;
        // On a managed app the policy decides about certificates, see
        // isAcceptAllCertificatesEnabled, so there is no switch to offer.
        if (section == ExchangeAccountSection::AcceptAll && in.managed)
            continue;
        if (section == ExchangeAccountSection::Server && in.firstUse)
            continue;
        // A first use needs the field even when it is empty, because the user has to type into it.
        // An existing account can't change its address here, so an empty one is left out.
        if (section == ExchangeAccountSection::Address && !in.firstUse && !in.hasPrimaryAddress)
            continue;
        if (section == ExchangeAccountSection::Credentials && !in.firstUse && !in.hasUsername)
            continue;
        if (section == ExchangeAccountSection::SyncPeriod && !in.firstUse)
            continue;
        shown.push_back(section);
    }
    return shown;
}

// The three credential rows are user name, password and domain. cellForRowAtIndexPath maps row
// numbers to cells in that order, so the two must change together.
qsizetype rowCount(ExchangeAccountSection section) {
    return section == ExchangeAccountSection::Credentials ? 3 : 1;
}

// Decides whether Save may be enabled. An existing account passes whatever the fields hold; the
// button handler does its own check for an empty user name or password.
bool textFieldsContainValidInput(bool firstUse, quint64 mode, const QString& address, const QString& username,
                                 const QString& password) {
    if (!firstUse)
        return true;
    if (StringUtils::trim(address).isEmpty())
        return false;
    if (mode == ExchangeViewControllerModePromptForAddress)
        return true;
    // The password is deliberately not trimmed: a user name of two blanks fails, but a password of
    // two blanks passes.
    return !StringUtils::trim(username).isEmpty() && !password.isEmpty();
}

// Chooses the starting mode from the supplied address. Managed with no address prompts for the
// address; managed with a bare host name probes for client certificates; managed with an @ in the
// address prompts for all parameters. An unmanaged app prompts for all parameters whatever the
// address is.
quint64 initialMode(bool managed, const QString& address) {
    if (!managed)
        return ExchangeViewControllerModePromptForAllParameters;
    if (address.isEmpty())
        return ExchangeViewControllerModePromptForAddress;
    return address.contains(u'@') ? ExchangeViewControllerModePromptForAllParameters
                                  : ExchangeViewControllerModeProbeForClientCerts;
}

} // namespace ExchangeAccountRules

// ------------------------------------------------------------------------------------ creation

ExchangeAccountViewController::ExchangeAccountViewController(const SignOnServices& services)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , services_(services) {}

ExchangeAccountViewController::~ExchangeAccountViewController() = default;

// Builds the first-use screen from supplied parameters. It starts no network work itself: it sets
// a flag, and viewDidAppear decides whether the values are enough to begin.
std::shared_ptr<ExchangeAccountViewController> ExchangeAccountViewController::createForProvisioning(
    std::shared_ptr<const ExchangeAccountViewControllerProvisioningParameters> parameters,
    const store::ManagedObjectContextPtr& context, CompletionCallback callback,
    const SignOnServices& services) {
    std::shared_ptr<ExchangeAccountViewController> screen(new ExchangeAccountViewController(services));
    screen->parameters_ = std::move(parameters);
    // Read through the member, because the parameter was moved from on the line before and is now
    // null.
    const auto& p = *screen->parameters_;
    screen->username_ = p.username();
    screen->zulUsername_ = p.zulUserName();
    screen->domain_ = p.domain();
    screen->address_ = p.address();
    screen->ewsHostName_ = p.ewsHostName();
    screen->context_ = context;
    screen->didCompleteProvisioningCallback_ = std::move(callback);
    screen->emailSyncFilter_ = p.emailSyncFilter().toLongLong();
    // Consumed once by viewDidAppear. The other factory does not set it, so opening an existing
    // account does not start provisioning by this route.
    screen->startDiscoveryOnViewDidAppear_ = true;
    const bool managed = ZulManager::isAppManaged();
    screen->mode_ = ExchangeAccountRules::initialMode(managed, screen->address_);
    // A managed app without an address drops the supplied password, so password_ stays empty
    // there. In the other cases the value is taken over and can take part in an automatic start.
    if (!managed || !screen->address_.isEmpty())
        screen->password_ = p.password();
    if (managed) {
        switch (screen->mode_) {
        case ExchangeViewControllerModeProbeForClientCerts:
            TVN_LOG(TVNLOG_INFO, u"Address was provided and it was not an email address - moving to "
                                 u"ExchangeViewControllerModeProbeForClientCerts");
            break;
        case ExchangeViewControllerModePromptForAllParameters:
            TVN_LOG(TVNLOG_INFO, u"Address was provided and it was an email address - moving to "
                                 u"ExchangeViewControllerModePromptForAllParameters");
            break;
        default:
            TVN_LOG(
                TVNLOG_INFO,
                u"No address information provided - moving to ExchangeViewControllerModePromptForAddress");
            break;
        }
    }
    return screen;
}

// Builds the screen for an account that is already stored. Here address_ holds the host name shown
// by the Server section, while the mail address is kept apart in primarySMTPAddress_ for the
// Address section.
std::shared_ptr<ExchangeAccountViewController>
ExchangeAccountViewController::createWithExchangeAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                         const SignOnServices& services) {
    std::shared_ptr<ExchangeAccountViewController> screen(new ExchangeAccountViewController(services));
    screen->accountId_ = account->accountId();
    screen->address_ = account->hostName();
    screen->primarySMTPAddress_ = account->primarySMTPAddress();
    screen->username_ = account->exchangeUsername();
    screen->domain_ = account->domain();
    screen->context_ = account->managedObjectContext();
    screen->acceptAllStored_ = account->acceptAllSslCertificatesValue();
    // A failed read does not stop the screen from opening. The password field is then empty, and
    // the user can type a new one.
    fnd::Error error;
    screen->password_ = SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(
        screen->accountId_, &error);
    // An empty password alone is not logged; the error code tells a failed read from a password
    // that is merely absent.
    if (screen->password_.isEmpty() && error.code() != 0)
        TVN_LOG(TVNLOG_ERROR,
                u"Failed to get password for exchange account with error.domain=%@ and error.code=%ld",
                error.domain(), error.code());
    screen->emailSyncFilter_ = account->emailSyncFilter().toLongLong();
    screen->navigationItem().setTitle(fnd::localized(u"Account"));
    screen->navigationItem().setBackBarButtonItem(BarButtonItemUtils::emptyBackButtonItem());
    return screen;
}

// --------------------------------------------------------------------------------------- cells

double ExchangeAccountViewController::titleWidth() {
    // Zero means not measured yet. The width is cached because each text field cell asks for it,
    // and dropCells sets it back to zero so that a changed font size is measured again.
    if (titleWidth_ == 0) {
        const QFont font = FontUtils::helveticaNeueCaption1().qfont();
        const QString addressTitle = fnd::localized(isFirstUse() ? u"Address(email or server)" : u"Email");
        // Takes the widest title of the whole form, not that of one cell, so the text fields line
        // up in one column. With titles 40, 55 and 130 wide, the fields of all three rows start
        // after 130.
        for (const QString& title :
             {addressTitle, fnd::localized(u"Domain"), fnd::localized(u"Username"),
              fnd::localized(u"Password"), fnd::localized(u"Address(email or server)")}) {
            const QSizeF size = StringUtils::textSizeConstrainedToSize(
                title, QSizeF(0, 0), ui::LineBreakMode::Clip, ui::TextAlignment::Left, font);
            titleWidth_ = std::max(titleWidth_, size.width());
        }
    }
    return titleWidth_;
}

// Builds the common form of a text field row; the accessors below adjust the keyboard, return key
// or secrecy afterwards. The text is copied in once, so a later change of the matching member does
// not show up until the cell is rebuilt or its text is set.
std::shared_ptr<TextFieldCell> ExchangeAccountViewController::allocTextFieldCell(const QString& title,
                                                                                 const QString& placeholder,
                                                                                 const QString& text,
                                                                                 const QString& identifier) {
    auto cell = std::make_shared<TextFieldCell>(ui::TableViewCellStyle::Default);
    ui::Label* label = cell->titleLabel();
    label->setText(title);
    label->setFont(FontUtils::helveticaNeueCaption1());
    label->setTextColor(ColorUtils::settingsCellTextLabelTextColor());
    ui::TextField* field = cell->textField();
    field->setKeyboardType(ui::KeyboardType::Default);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setReturnKeyType(ui::ReturnKeyType::Next);
    ui::TextAttributes placeholderLook;
    placeholderLook.foregroundColor = ColorUtils::accountSettingsTextFieldPlaceHolderTextColor();
    field->setAttributedPlaceholder(ui::AttributedString(placeholder, placeholderLook));
    field->setText(text);
    field->setFont(FontUtils::helveticaNeueCaption1());
    field->setTextColor(Qt::black);
    // The controller owns the cells, so the field gets a weak reference back; a strong one would
    // form a cycle that keeps both alive.
    field->setDelegate(weakAs<ui::TextFieldDelegate>());
    // The delegate call updates the members, while this action updates the Save button. Both are
    // needed for an edit to take full effect.
    field->addAction(ui::ControlEventEditingChanged,
                     ui::weakAction(this, &ExchangeAccountViewController::setSaveButtonEnabledValue));
    field->setAccessibilityIdentifier(identifier);
    cell->setTextFieldColumn(titleWidth() + cell->titleLabelLeftMargin());
    cell->setTitleLabelLeftMargin(kTitleLeftMargin);
    cell->setGapBetweenTitleLableAndTextField(kTitleFieldGap);
    return cell;
}

// Returns the address row, building it on first call. A first use edits address_, whereas an
// existing account shows primarySMTPAddress_ under the title Email.
TextFieldCell& ExchangeAccountViewController::addressCell() {
    if (!addressCell_) {
        addressCell_ =
            isFirstUse()
                ? allocTextFieldCell(fnd::localized(u"Address(email or server)"),
                                     fnd::localized(u"Email or mail server"), address_,
                                     QString::fromUtf16(kAddressFieldIdentifier))
                : allocTextFieldCell(fnd::localized(u"Email"), fnd::localized(u"Address(email or server)"),
                                     primarySMTPAddress_, QString::fromUtf16(kAddressFieldIdentifier));
        addressCell_->textField()->setKeyboardType(ui::KeyboardType::EmailAddress);
    }
    return *addressCell_;
}

TextFieldCell& ExchangeAccountViewController::usernameCell() {
    if (!usernameCell_) {
        // A first-use screen fills the user name only when the administrator allows it.
        const bool fill = !isFirstUse() || ZulManager::shouldAutoPopulateUsernameFieldOnFTU();
        // When filling is not allowed, the field starts blank but username_ keeps the supplied
        // value until the user types or Save reads the field.
        usernameCell_ =
            allocTextFieldCell(fnd::localized(u"Username"), fnd::localized(u"Required"),
                               fill ? username_ : QString(), QString::fromUtf16(kUsernameFieldIdentifier));
    }
    return *usernameCell_;
}

TextFieldCell& ExchangeAccountViewController::passwordCell() {
    if (!passwordCell_) {
        passwordCell_ = allocTextFieldCell(fnd::localized(u"Password"), fnd::localized(u"Required"),
                                           password_, QString::fromUtf16(kPasswordFieldIdentifier));
        passwordCell_->textField()->setSecureTextEntry(true);
    }
    return *passwordCell_;
}

TextFieldCell& ExchangeAccountViewController::domainCell() {
    if (!domainCell_) {
        domainCell_ = allocTextFieldCell(fnd::localized(u"Domain"), fnd::localized(u"Optional"), domain_,
                                         QString::fromUtf16(kDomainFieldIdentifier));
        // Domain is the last stop in the shouldReturn chain, so its key reads Done where the other
        // fields keep Next.
        domainCell_->textField()->setReturnKeyType(ui::ReturnKeyType::Done);
    }
    return *domainCell_;
}

TextFieldCell& ExchangeAccountViewController::serverCell() {
    if (!serverCell_) {
        serverCell_ = allocTextFieldCell(fnd::localized(u"Address(email or server)"),
                                         fnd::localized(u"Email or mail server"), address_,
                                         QString::fromUtf16(kServerFieldIdentifier));
        // The server of a managed app is shown for information: the row ignores touches and its
        // title is greyed.
        if (ZulManager::isAppManaged()) {
            serverCell_->setUserInteractionEnabled(false);
            serverCell_->titleLabel()->setEnabled(false);
        }
    }
    return *serverCell_;
}

// Shows the chosen period as text. The value itself lives in emailSyncFilter_, so whoever changes
// that must also set this label, as the picker callback does.
ui::TableViewCell& ExchangeAccountViewController::syncMailPeriodCell() {
    if (!syncMailPeriodCell_) {
        syncMailPeriodCell_ = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
        ui::Label* title = syncMailPeriodCell_->textLabel();
        title->setText(fnd::localized(u"Sync Mail Period"));
        title->setFont(FontUtils::helveticaNeueCaption1());
        title->setTextColor(ColorUtils::settingsSectionHeaderLabelTextColor());
        title->setAdjustsFontSizeToFitWidth(true);
        ui::Label* detail = syncMailPeriodCell_->detailTextLabel();
        detail->setText(MailPeriodViewController::getSyncMailPeriodText(emailSyncFilter_));
        detail->setFont(FontUtils::helveticaNeueBody());
        detail->setTextColor(ColorUtils::AppPrimaryActionColor());
        detail->setAdjustsFontSizeToFitWidth(true);
        syncMailPeriodCell_->setAccessibilityIdentifier(u"syncMailPeriodCell"_s);
    }
    return *syncMailPeriodCell_;
}

SwitchCell& ExchangeAccountViewController::acceptAllCertificatesCell() {
    if (!acceptAllCell_) {
        acceptAllCell_ = std::make_shared<SwitchCell>();
        ui::Label* title = acceptAllCell_->textLabel();
        title->setText(fnd::localized(u"Accept All Certificates"));
        title->setFont(FontUtils::helveticaNeueCaption1());
        title->setTextColor(ColorUtils::settingsSectionHeaderLabelTextColor());
        title->setAdjustsFontSizeToFitWidth(true);
        acceptAllCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        SwitchView& view = *acceptAllCell_->enabledSwitch();
        // A first use starts with the switch off; an existing account starts with its stored
        // choice.
        view.setOn(isFirstUse() ? false : acceptAllStored_);
        view.setAccessibilityIdentifier(QString::fromUtf16(kAcceptAllSwitchIdentifier));
        view.addAction(ui::ControlEventValueChanged,
                       ui::weakAction(this, [](ExchangeAccountViewController& self) {
                           TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", "onCertificateSwitchChanged");
                           // Changing the switch counts as an edit. For an existing account the
                           // validity rule passes, so one flip is enough to enable Save.
                           self.setSaveButtonEnabledValue();
                       }));
    }
    return *acceptAllCell_;
}

// Gives the setting in force. On a managed app the policy answers and no switch cell is built;
// otherwise the live switch answers, including a flip that has not been saved.
bool ExchangeAccountViewController::isAcceptAllCertificatesEnabled() {
    if (ZulManager::isAppManaged())
        return ZulManager::acceptAllSSLCertificates();
    return acceptAllCertificatesCell().enabledSwitch()->isOn();
}

// Creates the button once and hands out the same object afterwards, so enabling or disabling it
// here acts on the one placed in the navigation bar.
std::shared_ptr<ui::BarButtonItem> ExchangeAccountViewController::loginSaveBarBtnItem() {
    if (!loginSaveItem_) {
        loginSaveItem_ = ui::BarButtonItem::withTitle(
            fnd::localized(isFirstUse() ? u"Sign On" : u"Save"), ui::BarButtonItemStyle::Plain,
            ui::weakAction(this, &ExchangeAccountViewController::onLoginSaveButtonPressed));
        loginSaveItem_->setAccessibilityIdentifier(u"signOnSaveButton"_s);
    }
    return loginSaveItem_;
}

// Locks the fields the user may not change. The lock sits on the cells, so this has to run again
// whenever they are rebuilt. For an existing account the password stays editable; on first use the
// supplied parameters decide about address and domain.
void ExchangeAccountViewController::makeFieldsReadOnly() {
    if (!isFirstUse()) {
        addressCell().makeReadOnly();
        usernameCell().makeReadOnly();
        domainCell().makeReadOnly();
        return;
    }
    if (parameters_ && parameters_->addressFieldReadOnly())
        addressCell().makeReadOnly();
    if (parameters_ && parameters_->domainFieldReadOnly())
        domainCell().makeReadOnly();
}

// Forgets the cells so that the accessors build new ones with current fonts. Text that was typed
// goes with them, so callers must save it first, as scaleDynamicType does.
void ExchangeAccountViewController::dropCells() {
    addressCell_.reset();
    usernameCell_.reset();
    passwordCell_.reset();
    domainCell_.reset();
    serverCell_.reset();
    syncMailPeriodCell_.reset();
    acceptAllCell_.reset();
    titleWidth_ = 0;
}

// ------------------------------------------------------------------------------------ the view

void ExchangeAccountViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setSectionFooterHeight(0);
    navigationItem().setRightBarButtonItem(loginSaveBarBtnItem());
    if (!isFirstUse())
        navigationItem().setLeftBarButtonItem(BarButtonItemUtils::cancelButton(
            ui::weakAction(this, &ExchangeAccountViewController::onCancelButtonPressed)));
    makeFieldsReadOnly();
    // The section list is empty until this runs, and the table would then report no sections.
    rebuildSectionsLookUpTable();
    // Nothing has been edited yet. A field edit or a flip of the certificate switch runs
    // setSaveButtonEnabledValue, which can turn the button on.
    loginSaveBarBtnItem()->setEnabled(false);
    becomeActiveToken_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(fnd::kApplicationDidBecomeActiveNotification), nullptr, fnd::DispatchQueue::main(),
        ui::weakAction(this, &ExchangeAccountViewController::onApplicationDidBecomeActive));
}

// Starts provisioning without a tap when the supplied values allow it. The mode that prompts for
// the address starts nothing and waits for the user.
void ExchangeAccountViewController::viewDidAppear(bool animated) {
    ui::TableViewController::viewDidAppear(animated);
    if (!startDiscoveryOnViewDidAppear_)
        return;
    // Cleared before any start, so coming back from the period picker, which makes the view appear
    // again, does not launch a second run.
    startDiscoveryOnViewDidAppear_ = false;
    if (mode_ == ExchangeViewControllerModeProbeForClientCerts) {
        TVN_LOG(TVNLOG_INFO,
                u"Starting account provisioning based on the ExchangeAccountViewController appearing "
                u"and the mode being ExchangeViewControllerModeProbeForClientCerts - this means we'll "
                u"send an empty request initially to probe for client certificate authentication");
        // False means that no credentials are sent: the probe is to find out whether a client
        // certificate is enough.
        startAccountValidationPassingCredentials(false);
    } else if (mode_ == ExchangeViewControllerModePromptForAllParameters && !username_.isEmpty() &&
               !password_.isEmpty() && address_.contains(u'@')) {
        TVN_LOG(TVNLOG_INFO,
                u"Starting account provisioning using AutoDiscover based on the fact that we have an "
                u"email address and a username and a password");
        // Reached only with a user name, a password and an @ in the address. With a plain host
        // name and full credentials nothing starts, and the user has to press Sign On.
        startAutoDiscoveryPassingCredentials(true);
    }
}

// Rebuilds the cells for a new text size without losing input. The order matters: read the values,
// drop the cells, set the heights, write the values back, lock the fields, reload.
void ExchangeAccountViewController::scaleDynamicType() {
    if (!isViewLoaded())
        return;
    // The values come from the fields, not the members, because the two can differ: members are
    // trimmed, and an unsaved flip of the switch is held only by its cell. A new first-use switch
    // would otherwise fall back to off.
    const QString address = addressCell().textField()->text();
    const QString username = usernameCell().textField()->text();
    const QString password = passwordCell().textField()->text();
    const QString domain = domainCell().textField()->text();
    const QString server = serverCell().textField()->text();
    const QString period = syncMailPeriodCell().detailTextLabel()->text();
    const bool acceptAll = acceptAllCertificatesCell().enabledSwitch()->isOn();
    dropCells();
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    addressCell().textField()->setText(address);
    usernameCell().textField()->setText(username);
    passwordCell().textField()->setText(password);
    domainCell().textField()->setText(domain);
    serverCell().textField()->setText(server);
    syncMailPeriodCell().detailTextLabel()->setText(period);
    acceptAllCertificatesCell().enabledSwitch()->setOn(acceptAll);
    // The new cells start out editable, so the locks have to be applied again.
    makeFieldsReadOnly();
    if (progressHud_)
        progressHud_->setNeedsLayout();
    tableView()->reloadData();
}

// Switches the mode while the screen may already be showing. A managed first use that moves from
// prompting for the address to prompting for all parameters grows from at most one section to
// three.
void ExchangeAccountViewController::setExchangeViewControllerMode(quint64 mode) {
    mode_ = mode;
    // Must come before the reload, since the table methods answer from sections_.
    rebuildSectionsLookUpTable();
    if (isViewLoaded())
        tableView()->reloadData();
}

// Takes a snapshot of the conditions; sections_ does not follow later changes of the mode, address
// or user name by itself.
void ExchangeAccountViewController::rebuildSectionsLookUpTable() {
    ExchangeAccountRules::SectionInputs inputs;
    inputs.mode = mode_;
    inputs.managed = ZulManager::isAppManaged();
    inputs.firstUse = isFirstUse();
    inputs.hasPrimaryAddress = !primarySMTPAddress_.isEmpty();
    inputs.hasUsername = !username_.isEmpty();
    sections_ = ExchangeAccountRules::sections(inputs);
}

qsizetype ExchangeAccountViewController::numberOfSectionsInTableView(ui::TableView&) {
    return qsizetype(sections_.size());
}

qsizetype ExchangeAccountViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section < 0 || section >= qsizetype(sections_.size()))
        return 0;
    return ExchangeAccountRules::rowCount(sections_[size_t(section)]);
}

// Maps a table position to a cell through sections_, so the same section number can mean different
// rows in different modes. A section out of range yields a blank cell.
std::shared_ptr<ui::TableViewCell>
ExchangeAccountViewController::cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.section >= qsizetype(sections_.size()))
        return std::make_shared<ui::TableViewCell>();
    switch (sections_[size_t(indexPath.section)]) {
    case ExchangeAccountSection::Address:
        // Called for its side effect: it makes sure the cell exists before the shared pointer is
        // returned.
        addressCell();
        return addressCell_;
    case ExchangeAccountSection::Credentials:
        if (indexPath.row == 0) {
            usernameCell();
            return usernameCell_;
        }
        if (indexPath.row == 1) {
            passwordCell();
            return passwordCell_;
        }
        domainCell();
        return domainCell_;
    case ExchangeAccountSection::SyncPeriod:
        syncMailPeriodCell();
        return syncMailPeriodCell_;
    case ExchangeAccountSection::Server:
        serverCell();
        return serverCell_;
    case ExchangeAccountSection::AcceptAll:
        acceptAllCertificatesCell();
        return acceptAllCell_;
    }
    return std::make_shared<ui::TableViewCell>();
}

std::optional<double> ExchangeAccountViewController::heightForHeaderInSection(ui::TableView&, qsizetype) {
    return kAccountHeaderHeight;
}

void ExchangeAccountViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (!isFirstUse() || indexPath.section >= qsizetype(sections_.size()) ||
        sections_[size_t(indexPath.section)] != ExchangeAccountSection::SyncPeriod)
        return;
    // The picker keeps this callback, so it holds the controller weakly; if the screen is gone
    // when a period is chosen, the choice is ignored.
    std::weak_ptr<ExchangeAccountViewController> weak = sharedAs<ExchangeAccountViewController>();
    auto picker = std::make_shared<MailPeriodViewController>(
        // A first use has no account yet: the management policy alone limits the period.
        emailSyncFilter_, MailPeriodViewController::syncFilterLimitForAccount(nullptr),
        [weak](int filter) {
            if (auto self = weak.lock()) {
                self->emailSyncFilter_ = filter;
                self->syncMailPeriodCell().detailTextLabel()->setText(
                    MailPeriodViewController::getSyncMailPeriodText(filter));
            }
        },
        nullptr);
    picker->setTitle(syncMailPeriodCell().textLabel()->text());
    if (auto* navigation = navigationController())
        navigation->pushViewController(picker, true);
}

// ------------------------------------------------------------------------------------- editing

bool ExchangeAccountViewController::shouldChangeCharactersInRange(ui::TextField& field, fnd::Range range,
                                                                  const QString& replacement) {
    // The field still holds the old text at this point, so the result of the edit is worked out
    // first. Adding a blank to "ann" gives "ann ", which is stored trimmed as "ann" while the
    // field keeps the blank.
    const QString text = field.textByReplacing(range, replacement);
    // The test for an existing cell comes first, so a comparison never builds a cell. The password
    // branch stores the text untrimmed.
    if (usernameCell_ && &field == usernameCell_->textField())
        username_ = StringUtils::trim(text);
    else if (domainCell_ && &field == domainCell_->textField())
        domain_ = StringUtils::trim(text);
    else if (addressCell_ && &field == addressCell_->textField())
        address_ = StringUtils::trim(text);
    else if (passwordCell_ && &field == passwordCell_->textField())
        password_ = text;
    return true;
}

// Moves the focus from address to user name, password and domain, and closes the keyboard after
// the domain. The order follows the rows on a first-use screen.
bool ExchangeAccountViewController::shouldReturn(ui::TextField& field) {
    if (addressCell_ && &field == addressCell_->textField())
        usernameCell().textField()->becomeFirstResponder();
    else if (usernameCell_ && &field == usernameCell_->textField())
        passwordCell().textField()->becomeFirstResponder();
    else if (passwordCell_ && &field == passwordCell_->textField())
        domainCell().textField()->becomeFirstResponder();
    else if (domainCell_ && &field == domainCell_->textField())
        view()->endEditing(true);
    return false;
}

// Hands the live field texts to the shared rule. The accessors build any missing cell, so this
// also works while a row is not on screen.
bool ExchangeAccountViewController::textFieldsContainValidInput() {
    return ExchangeAccountRules::textFieldsContainValidInput(
        isFirstUse(), mode_, addressCell().textField()->text(), usernameCell().textField()->text(),
        passwordCell().textField()->text());
}

void ExchangeAccountViewController::setSaveButtonEnabledValue() {
    loginSaveBarBtnItem()->setEnabled(textFieldsContainValidInput());
}

// -------------------------------------------------------------------------------------- buttons

void ExchangeAccountViewController::onLoginSaveButtonPressed() {
    TVN_LOG(TVNLOG_DETAIL, u"%s BEGINS...", "onLoginSaveButtonPressed");
    // An existing account skips this check because its address can't be edited here.
    if (address_.isEmpty() && isFirstUse()) {
        AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Enter your email or server address"),
                                                      {});
        addressCell().textField()->becomeFirstResponder();
        return;
    }
    // While only the address is asked for, the credential rows are hidden, so their being empty
    // must not block the user.
    if (mode_ != ExchangeViewControllerModePromptForAddress) {
        if (username_.isEmpty()) {
            AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Enter your user name"), {});
            usernameCell().textField()->becomeFirstResponder();
            return;
        }
        if (password_.isEmpty()) {
            AlertViewUtils::showAlertViewWithTitleMessage(fnd::localized(u"Enter your password"), {});
            passwordCell().textField()->becomeFirstResponder();
            return;
        }
    }
    // Editing ends before the fields are read, and the members are then set again from the final
    // texts. From here on the members are what the services receive.
    view()->endEditing(true);
    address_ = StringUtils::trim(addressCell().textField()->text());
    username_ = StringUtils::trim(usernameCell().textField()->text());
    // The password is a secret exactly as typed: blanks at its ends are part of it.
    password_ = passwordCell().textField()->text();
    domain_ = StringUtils::trim(domainCell().textField()->text());

    if (!isFirstUse()) {
        fnd::Error error;
        // A failed write to the vault is logged and the update goes on, so the services still get
        // the new password.
        if (!SecureCredentialManager::setPasswordForExchangeAccountIntoAppVaultWithAccountId(
                accountId_, password_, &error))
            TVN_LOG(TVNLOG_ERROR,
                    u"Failed to set password with error.domain=%@, error.code=%ld, error.userInfo=%@",
                    error.domain(), error.code(), error.userInfo());
        // The service callbacks are optional, so each is tested before it is called.
        if (services_.changeCredentials)
            services_.changeCredentials(accountId_, username_, domain_, password_);
        // The EWS credentials are passed on only when push notifications are enabled; without that
        // callback they count as disabled.
        if (services_.isPushNotificationEnabled && services_.isPushNotificationEnabled() &&
            services_.changeEwsCredentials)
            services_.changeEwsCredentials(accountId_, username_, domain_, password_);
        // A managed app takes this setting from policy, so nothing is sent or stored for it.
        // Otherwise the services are told first, then the account record is updated; a failed save
        // is logged and the screen still closes.
        if (!ZulManager::isAppManaged()) {
            const bool acceptAll = isAcceptAllCertificatesEnabled();
            if (services_.setAcceptAllCertificates)
                services_.setAcceptAllCertificates(accountId_, acceptAll);
            if (services_.setEwsAcceptAllCertificates)
                services_.setEwsAcceptAllCertificates(accountId_, acceptAll);
            // The rule is the account's: stored, so the next start of the engines keeps it.
            if (auto account = TKExchangeAccount::findWithAccountId(accountId_, context_)) {
                account->setAcceptAllSslCertificatesValue(acceptAll);
                if (const auto saved = context_->save(); !saved)
                    TVN_LOG(TVNLOG_ERROR,
                            u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                            saved.error().userInfo(), saved.error().domain(), saved.error().code());
            }
        }
        if (auto* navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
        return;
    }

    // The match is on the user name alone, after trimming. The same name under another domain is
    // therefore refused too.
    if (TKExchangeAccount::accountExistsForUsername(username_, context_)) {
        AlertViewUtils::showAlertViewWithTitleMessageCancelButtonTitle(
            fnd::localized(u"Duplicate Account"),
            fnd::localized(u"This device already has an account with that user name."),
            fnd::localized(u"Close"));
        return;
    }
    // Without a reachability callback the network is taken to be available and provisioning goes
    // ahead.
    if (services_.isNetworkReachable && !services_.isNetworkReachable()) {
        AlertViewUtils::showNetworkUnavailableAlert();
        return;
    }
    // Disabled after the early returns, so a refused attempt leaves the button ready for another
    // try, while an attempt under way can't be started twice by tapping.
    loginSaveBarBtnItem()->setEnabled(false);
    // The form of the address picks the route: a mail address has to be resolved to a server by
    // AutoDiscover, whereas a host name is already the server and can be validated directly.
    if (StringUtils::isEmailAddress(address_)) {
        TVN_LOG(TVNLOG_INFO,
                u"Starting provisioning based on the user tapping the Login button. An email address has "
                u"been specified as the server address meaning that we'll use ActiveSync AutoDiscover");
        startAutoDiscoveryPassingCredentials(true);
    } else {
        TVN_LOG(TVNLOG_INFO,
                u"Starting provisioning based on the user tapping the Login button. An email address has "
                u"not been specified as the server address meaning that we'll directly validated "
                u"against the provided server address");
        startAccountValidationPassingCredentials(true);
    }
}

// Closes the screen without writing to the vault, the account or the services. Edits live in this
// controller's members and cells, so they are simply not passed on.
void ExchangeAccountViewController::onCancelButtonPressed() {
    if (auto* navigation = navigationController())
        navigation->dismissViewControllerAnimated(true);
}
