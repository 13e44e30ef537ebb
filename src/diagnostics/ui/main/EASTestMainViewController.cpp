// The screen itself: creation, sections and cells, the client identity and repeat-count rows, Reset
// and the enabled states of Reset and Diagnose.
#include "diagnostics/ui/main/EASTestMainViewController.h"

#include "diagnostics/engine/AppSingleton.h"
#include "diagnostics/engine/EASTestStorageManager.h"
#include "diagnostics/ui/EASTestBarButtonItems.h"
#include "diagnostics/ui/EASTestLook.h"
#include "diagnostics/ui/EASTestTableExt.h"
#include "diagnostics/ui/main/EASTestDriver.h"
#include "diagnostics/ui/main/EASTestScreenPolicies.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/StringUtils+Measurement.h"

namespace {

constexpr double kResetButtonWidth = 250;
constexpr auto kAcceptAllCellIdentifier = u"EASTestAcceptAllCell";
constexpr auto kClientModeCellIdentifier = u"EASTestClientModeCell";
constexpr auto kClientDetailsCellIdentifier = u"EASTestClientDetailsCell";
constexpr auto kRepeatCountCellIdentifier = u"EASTestRepeatCountCell";
constexpr auto kResetCellIdentifier = u"EASTestResetCell";

// A queued cell of the identifier, else a new one made by `make` (which sets what never changes).
template <typename Make>
std::shared_ptr<ui::TableViewCell> dequeueCell(ui::TableView& table, const char16_t* identifier, Make make) {
    if (auto cell = table.dequeueReusableCellWithIdentifier(QString::fromUtf16(identifier)))
        return cell;
    return make(QString::fromUtf16(identifier));
}
constexpr double kRowHeight = 44;

} // namespace

EASTestMainViewController::EASTestMainViewController(std::shared_ptr<EASTestDriver> testManager,
                                                     std::shared_ptr<EASTestAddressProbe> probe,
                                                     std::shared_ptr<const EASTestScreenPolicies> policies)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , testManager_(std::move(testManager))
    , probe_(std::move(probe))
    , policies_(std::move(policies)) {
    testManager_->setComputedUserAgent(testManager_->userAgentString());
    // The managed logon name and mail domain, where set, replace what the driver loaded from the
    // keychain; unset (an unmanaged install) they leave it.
    testManager_->setUsername(EASTestStorageManager::credentialPreferringPolicy(
        testManager_->username(), policies_->loggedInUserName()));
    initialUserName_ = testManager_->username();
    testManager_->setDomain(EASTestStorageManager::credentialPreferringPolicy(testManager_->domain(),
                                                                              policies_->exchangeDomain()));
    initialDomain_ = testManager_->domain();
}

EASTestMainViewController::~EASTestMainViewController() = default;

void EASTestMainViewController::initialiseServerListsWithCompletionBlock(std::function<void()> completion) {
    std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
    ClientCertDetect::resetClientCertTestWithCompletionBlock([weakSelf, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->rows_.setInitialAddresses(self->policies_->exchangeServers());
        self->disableAllResets();
        if (self->isViewLoaded())
            self->tableView()->reloadData();
        if (completion)
            completion();
    });
}

QStringList EASTestMainViewController::servers() const {
    return rows_.addresses() << QString::fromUtf16(kEmptyCellMarker);
}

QStringList EASTestMainViewController::initialServerList() const {
    return QStringList(rows_.initialAddresses()) << QString::fromUtf16(kEmptyCellMarker);
}

EASTestMainViewController::ProbeState EASTestMainViewController::probeStateAtRow(qsizetype row) const {
    return rows_.stateAtIndex(row);
}

bool EASTestMainViewController::isPendingAtRow(qsizetype row) const {
    const std::optional<quint64> id = rows_.idAtIndex(row);
    return id && rows_.isPending(*id);
}

std::optional<qsizetype> EASTestMainViewController::infoOpenedForRow() const {
    return rows_.infoIndex();
}

EASTestMainViewController::ResultsByRow EASTestMainViewController::serverTestsPassed() const {
    return rows_.passedByIndex();
}

EASTestMainViewController::ResultsByRow EASTestMainViewController::serverTestsFailed() const {
    return rows_.failedByIndex();
}

std::optional<qsizetype> EASTestMainViewController::currentServerUnderTest() const {
    return rows_.underTestIndex();
}

// ---- Controls ----

ui::BarButtonItem& EASTestMainViewController::diagnoseButtonItem() {
    if (!diagnoseButtonItem_) {
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        diagnoseButtonItem_ = EASTestExt::tvnCreateBarButtonItemWithTitle(
            fnd::localized(u"Diagnose"), ui::BarButtonItemStyle::Plain, [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->onTriggeringAllServerTest();
            });
        diagnoseButtonItem_->setAccessibilityIdentifier(QString::fromUtf16(kDiagnoseIdentifier));
        if (const auto view = diagnoseButtonItem_->customView())
            view->setAccessibilityIdentifier(QString::fromUtf16(kDiagnoseIdentifier));
    }
    return *diagnoseButtonItem_;
}

ui::Button& EASTestMainViewController::resetButton() {
    if (!resetButton_) {
        resetButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        resetButton_->setAccessibilityIdentifier(QString::fromUtf16(kResetIdentifier));
        resetButton_->setTitle(fnd::localized(u"Reset"));
        resetButton_->setTitleColor(EASTestExt::resetTitleColor());
        resetButton_->setTitleColor(EASTestExt::resetTitleFadedColor(), ui::ControlStateHighlighted);
        resetButton_->setTitleColor(EASTestExt::resetTitleFadedColor(), ui::ControlStateDisabled);
        resetButton_->setBackgroundColor(Qt::transparent);
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        resetButton_->addAction(ui::ControlEventTouchUpInside, [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->onReset();
        });
        resetButton_->sizeToFit();
    }
    return *resetButton_;
}

ui::Switch& EASTestMainViewController::acceptAllCertificateSwitch() {
    if (!acceptAllCertificateSwitch_) {
        acceptAllCertificateSwitch_ = std::make_shared<ui::Switch>();
        acceptAllCertificateSwitch_->setAccessibilityIdentifier(
            QString::fromUtf16(kAcceptAllSwitchIdentifier));
        std::weak_ptr<EASTestMainViewController> weakSelf = sharedAs<EASTestMainViewController>();
        acceptAllCertificateSwitch_->addAction(ui::ControlEventValueChanged, [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock())
                self->onToggilingCertSwitch();
        });
    }
    acceptAllCertificateSwitch_->setOn(testManager_->acceptAllCertificates());
    return *acceptAllCertificateSwitch_;
}

double EASTestMainViewController::labelColumnWidth() {
    if (cellTextFieldColumnWidth_ == 0) {
        const QFont font = EASTestExt::easTestTableViewCellFont().qfont();
        for (const char16_t* key : {u"EASTestDomain", u"EASTestUsername", u"EASTestPassword"}) {
            const QSizeF size = StringUtils::textSizeConstrainedToSize(
                fnd::localized(key), QSizeF(0, 0), ui::LineBreakMode::Clip, ui::TextAlignment::Left, font);
            cellTextFieldColumnWidth_ = std::max(cellTextFieldColumnWidth_, size.width());
        }
    }
    return cellTextFieldColumnWidth_ + 10;
}

std::shared_ptr<TextFieldCell> EASTestMainViewController::allocTextFieldCell(const QString& title,
                                                                             const QString& text,
                                                                             const QString& placeholder) {
    auto cell = EASTestExt::allocTextFieldCellWithTitle(title, placeholder, text,
                                                        EASTestExt::easTestTableViewCellFont(),
                                                        labelColumnWidth(), weakAs<ui::TextFieldDelegate>());
    ui::TextAttributes attributes;
    attributes.font = EASTestExt::easTestTableViewCellClientSettingsPlaceholderFont();
    attributes.foregroundColor = EASTestExt::accountSettingsTextFieldPlaceHolderTextColor();
    const ui::AttributedString attributed(placeholder, attributes);
    cell->textField()->setAttributedPlaceholder(attributed);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

TextFieldCell& EASTestMainViewController::usernameCell() {
    if (!usernameCell_) {
        usernameCell_ = allocTextFieldCell(fnd::localized(u"EASTestUsername"), testManager_->username(),
                                           fnd::localized(policies_->isClientCertAuthentication()
                                                              ? u"EASTestOptionalEntry"
                                                              : u"EASTestRequiredEntry"));
        usernameCell_->textField()->setAccessibilityIdentifier(QStringLiteral("EASTestUsername"));
    }
    return *usernameCell_;
}

TextFieldCell& EASTestMainViewController::domainCell() {
    if (!domainCell_) {
        domainCell_ = allocTextFieldCell(fnd::localized(u"EASTestDomain"), testManager_->domain(),
                                         fnd::localized(u"(Optional for Domino server)"));
        domainCell_->textField()->setAccessibilityIdentifier(QStringLiteral("EASTestDomain"));
    }
    return *domainCell_;
}

TextFieldCell& EASTestMainViewController::passwordCell() {
    if (!passwordCell_) {
        passwordCell_ = allocTextFieldCell(fnd::localized(u"EASTestPassword"), testManager_->password(),
                                           fnd::localized(policies_->isClientCertAuthentication()
                                                              ? u"EASTestOptionalEntry"
                                                              : u"EASTestRequiredEntry"));
        passwordCell_->textField()->setSecureTextEntry(true);
        passwordCell_->textField()->setAccessibilityIdentifier(QStringLiteral("EASTestPassword"));
    }
    return *passwordCell_;
}

TextFieldCell& EASTestMainViewController::userAgentCell() {
    if (!userAgentCell_) {
        const QString label = fnd::localized(u"EASTestUserAgent");
        userAgentCell_ = allocTextFieldCell(label, testManager_->computedUserAgent(), label);
        userAgentCell_->textField()->setAccessibilityIdentifier(QStringLiteral("EASTestUserAgent"));
    }
    return *userAgentCell_;
}

// ---- View and table ----

void EASTestMainViewController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    setTitle(fnd::localized(u"EAS Test"));
    diagnoseButtonItem();
    navigationItem().setRightBarButtonItem(diagnoseButtonItem_);
    if (ui::NavigationController* navigation = navigationController())
        EASTestExt::addThinHairLineView(*navigation->navigationBar());
    for (const EASTestServerRows::Row& row : std::vector<EASTestServerRows::Row>(rows_.rows()))
        checkConnectivityAtRow(rows_.indexOfId(row.id));
    changeReset();
    changeDiagnosis();
}

qsizetype EASTestMainViewController::numberOfSectionsInTableView(ui::TableView&) {
    return SectionCount;
}

qsizetype EASTestMainViewController::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    switch (section) {
    case ServerSection:
        return rows_.tableRowCount();
    case CredentialsSection:
    case ClientInfoSection:
        return 3;
    case AcceptAllCertificatesSection:
    case RepeatCountSection:
    case ResetSection:
        return 1;
    default:
        return 0;
    }
}

QString EASTestMainViewController::titleForHeaderInSection(ui::TableView&, qsizetype section) {
    switch (section) {
    case ServerSection:
        return fnd::localized(u"SERVERS");
    case CredentialsSection:
        return fnd::localized(u"CREDENTIAL");
    case ClientInfoSection:
        return fnd::localized(u"CLIENT OS");
    default:
        return {};
    }
}

std::shared_ptr<ui::TableViewCell>
EASTestMainViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    switch (indexPath.section) {
    case ServerSection:
        return serverCellAtTableRow(tableView, indexPath.row);
    case CredentialsSection:
        return cellForCredentialsSectionAtRow(indexPath.row);
    case AcceptAllCertificatesSection:
        return cellForAcceptAllCertificatesSectionAtRow();
    case ClientInfoSection:
        return cellForClientInfoSectionAtRow(indexPath.row);
    case RepeatCountSection:
        return cellForRepeatCountSectionAtRow();
    case ResetSection:
        return cellForResetSectionAtRow();
    default:
        return nullptr;
    }
}

std::optional<double> EASTestMainViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                         const ui::IndexPath& indexPath) {
    if (indexPath.section == ServerSection && rows_.isInfoTableRow(indexPath.row))
        return infoRowHeight();
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::cellForCredentialsSectionAtRow(qsizetype row) {
    TextFieldCell* cell = nullptr;
    switch (row) {
    case 0:
        cell = &usernameCell();
        cell->textField()->setText(testManager_->username());
        return usernameCell_;
    case 1:
        cell = &domainCell();
        cell->textField()->setText(testManager_->domain());
        return domainCell_;
    case 2:
        cell = &passwordCell();
        cell->textField()->setText(testManager_->password());
        return passwordCell_;
    default:
        return nullptr;
    }
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::cellForAcceptAllCertificatesSectionAtRow() {
    auto cell = dequeueCell(*tableView(), kAcceptAllCellIdentifier, [](const QString& identifier) {
        auto made = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, identifier);
        made->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
        made->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return made;
    });
    cell->textLabel()->setText(fnd::localized(u"EASTestAcceptAllCertificates"));
    acceptAllCertificateSwitch();
    cell->setAccessoryView(acceptAllCertificateSwitch_);
    return cell;
}

QString EASTestMainViewController::clientSettingsModeTitle() const {
    return fnd::localized(testManager_->clientSettings().clientSelectionMode == 0 ? u"EASClientModeAutoDetect"
                                                                                  : u"EASClientModeCustom");
}

QString EASTestMainViewController::clientSettingsDetails() const {
    const EASTestSettings settings = testManager_->clientSettings();
    QString os, version, deviceType;
    if (settings.clientSelectionMode == 0) {
        os = EASTestSettings::defaultOS();
        version = EASTestSettings::defaultVersion();
        deviceType = EASTestSettings::defaultDeviceType();
    } else {
        const quint64 platform = settings.clientPlatformType;
        os = platform != 0 ? QStringLiteral("Android") : QStringLiteral("iOS");
        const auto at = [](const QStringList& list, qint64 index) {
            return index >= 0 && index < list.size() ? list.at(index) : QString();
        };
        version = platform != 0 ? at(settings.androidVersionsList, settings.currentAndroidVersionIndex)
                                : at(settings.iOSVersionsList, settings.currentiOSVersionIndex);
        if (platform == 0)
            deviceType = at(settings.iOSDeviceList, settings.currentiOSDeviceIndex);
        else if (platform == 1)
            deviceType = at(settings.androidDeviceList, settings.currentAndroidDeviceIndex);
    }
    return QStringLiteral("%1 / %2 / %3").arg(os, version, deviceType);
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::cellForClientInfoSectionAtRow(qsizetype row) {
    if (row == 2) {
        userAgentCell();
        userAgentCell_->textField()->setText(testManager_->computedUserAgent());
        return userAgentCell_;
    }
    if (row == 0) {
        auto cell = dequeueCell(*tableView(), kClientModeCellIdentifier, [](const QString& identifier) {
            auto made = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
            made->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
            made->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            made->setSelectionStyle(ui::TableViewCellSelectionStyle::Default);
            return made;
        });
        cell->textLabel()->setText(clientSettingsModeTitle());
        return cell;
    }
    auto cell = dequeueCell(*tableView(), kClientDetailsCellIdentifier, [](const QString& identifier) {
        auto made = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        made->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
        made->textLabel()->setTextColor(EASTestExt::clientDetailsTextColor());
        made->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return made;
    });
    cell->textLabel()->setText(clientSettingsDetails());
    return cell;
}

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::cellForRepeatCountSectionAtRow() {
    auto cell = dequeueCell(*tableView(), kRepeatCountCellIdentifier, [](const QString& identifier) {
        auto made = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, identifier);
        made->textLabel()->setFont(EASTestExt::easTestTableViewCellFont());
        made->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        made->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
        return made;
    });
    cell->textLabel()->setText(fnd::localized(u"Repeat Count"));
    cell->detailTextLabel()->setText(QString::number(currentRepeatCount_));
    return cell;
}

namespace {

// The Reset row: the button centred, as high as the row and 250 points wide.
class ResetButtonCell : public ui::TableViewCell {
public:
    ResetButtonCell(std::shared_ptr<ui::Button> button, const QString& identifier)
        : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier)
        , button_(std::move(button)) {
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        contentView()->addSubview(button_);
    }
    void layoutSubviews() override {
        ui::TableViewCell::layoutSubviews();
        const QRectF bounds = contentView()->bounds();
        button_->setFrame(
            QRectF(bounds.center().x() - kResetButtonWidth / 2, 0, kResetButtonWidth, bounds.height()));
    }

private:
    std::shared_ptr<ui::Button> button_;
};

} // namespace

std::shared_ptr<ui::TableViewCell> EASTestMainViewController::cellForResetSectionAtRow() {
    resetButton();
    return dequeueCell(*tableView(), kResetCellIdentifier, [this](const QString& identifier) {
        return std::make_shared<ResetButtonCell>(resetButton_, identifier);
    });
}

void EASTestMainViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                        const ui::IndexPath& indexPath) {
    if (indexPath.section == ServerSection && rows_.isInfoTableRow(indexPath.row)) {
        tableView.deselectRowAtIndexPath(indexPath, true);
        return;
    }
    handleChangedIndices();
    if (indexPath.section == ClientInfoSection)
        userSelectedClientPlatform(indexPath.row);
    else if (indexPath.section == RepeatCountSection)
        showRepeatCountScreen();
}

void EASTestMainViewController::userSelectedClientPlatform(qsizetype row) {
    if (row != 0)
        return;
    const EASTestSettings settings = testManager_->clientSettings();
    if (auto screen = makeClientOSSelectionScreen(settings))
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(screen, true);
}

void EASTestMainViewController::showRepeatCountScreen() {
    if (auto screen = makeRepeatCountScreen())
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(screen, true);
}

void EASTestMainViewController::repeatCountChosen(qint64 count) {
    currentRepeatCount_ = count;
    // The cell lays its labels out again for the new text (a wider count would be cut off).
    if (ui::TableViewCell* cell = tableView()->cellForRowAtIndexPath(ui::IndexPath{RepeatCountSection, 0})) {
        cell->detailTextLabel()->setText(QString::number(count));
        cell->setNeedsLayout();
    }
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EASTestMainViewController::clientOSSelectionDidFinishWithSettings(const EASTestSettings& settings) {
    EASTestSettings updated = testManager_->clientSettings();
    updated.clientSelectionMode = settings.clientSelectionMode;
    if (settings.clientSelectionMode == 1) {
        updated.clientPlatformType = settings.clientPlatformType;
        if (settings.clientPlatformType == 0) {
            updated.iOSDeviceList = settings.iOSDeviceList;
            updated.currentiOSDeviceIndex = settings.currentiOSDeviceIndex;
            updated.iOSVersionsList = settings.iOSVersionsList;
            updated.currentiOSVersionIndex = settings.currentiOSVersionIndex;
        } else if (settings.clientPlatformType == 1) {
            updated.androidDeviceList = settings.androidDeviceList;
            updated.currentAndroidDeviceIndex = settings.currentAndroidDeviceIndex;
            updated.androidVersionsList = settings.androidVersionsList;
            updated.currentAndroidVersionIndex = settings.currentAndroidVersionIndex;
        }
    }
    testManager_->setClientSettings(updated);
    testManager_->setComputedUserAgent(testManager_->userAgentString());
    updateClientInfoSection();
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EASTestMainViewController::updateClientInfoSection() {
    ui::TableView* table = tableView();
    if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(ui::IndexPath{ClientInfoSection, 0})) {
        cell->textLabel()->setText(clientSettingsModeTitle());
        cell->setNeedsLayout();
    }
    if (ui::TableViewCell* cell = table->cellForRowAtIndexPath(ui::IndexPath{ClientInfoSection, 1})) {
        cell->textLabel()->setText(clientSettingsDetails());
        cell->setNeedsLayout();
    }
    if (userAgentCell_)
        userAgentCell_->textField()->setText(testManager_->computedUserAgent());
}

// ---- Reset and the enabled states ----

void EASTestMainViewController::onToggilingCertSwitch() {
    testManager_->setAcceptAllCertificates(acceptAllCertificateSwitch_->isOn());
    changeReset();
}

void EASTestMainViewController::onReset() {
    // Probes still in flight belong to rows that are gone: their completions no longer count.
    rows_.resetToInitial();
    infoHeights_.clear();
    persistServers();
    testManager_->setUsername(initialUserName_);
    testManager_->setDomain(initialDomain_);
    testManager_->setPassword(QString());
    usernameCell().textField()->setText(initialUserName_);
    domainCell().textField()->setText(initialDomain_);
    passwordCell().textField()->setText(QString());
    saveCredentials();
    currentRepeatCount_ = 1;
    EASTestSettings automatic = testManager_->clientSettings();
    automatic.clientSelectionMode = 0;
    testManager_->setClientSettings(automatic);
    testManager_->setAcceptAllCertificates(policies_->acceptAllSSLCertificates());
    testManager_->setComputedUserAgent(testManager_->userAgentString());
    disableAllResets();
    diagnoseEnable_ = true;
    changeReset();
    changeDiagnosis();
    tableView()->reloadData();
}

void EASTestMainViewController::disableAllResets() {
    rows_.clearChanges();
    enableCredentialReset_ = false;
    testManager_->setAcceptAllCertificates(policies_->acceptAllSSLCertificates());
}

bool EASTestMainViewController::isResetEnabled() const {
    return rows_.isChanged() || enableCredentialReset_ ||
           testManager_->acceptAllCertificates() != policies_->acceptAllSSLCertificates();
}

void EASTestMainViewController::changeReset() {
    resetButton().setEnabled(isResetEnabled());
}

bool EASTestMainViewController::isDiagnoseEnabled() const {
    return diagnoseEnable_ && rows_.isIdle();
}

void EASTestMainViewController::changeDiagnoseUsingProperty() {
    if (isDiagnoseEnabled())
        EASTestExt::enableDiagnosticButton(diagnoseButtonItem());
    else
        EASTestExt::disableDiagnosticButton(diagnoseButtonItem());
}

void EASTestMainViewController::changeDiagnosis() {
    if (rows_.isEmpty() || !isCredentialsQualified())
        diagnoseEnable_ = false;
    changeDiagnoseUsingProperty();
}

bool EASTestMainViewController::isCredentialsQualifiedForUserName(const QString& userName,
                                                                  const QString& password,
                                                                  const QString& domain) const {
    if (policies_->isClientCertAuthentication())
        return true;
    return !userName.trimmed().isEmpty() && !password.trimmed().isEmpty() && !domain.trimmed().isEmpty();
}

bool EASTestMainViewController::isCredentialsQualified() {
    return isCredentialsQualifiedForUserName(usernameCell().textField()->text(),
                                             passwordCell().textField()->text(),
                                             domainCell().textField()->text());
}

// A credential or user-agent field changed: the credential test with the new text, and Reset when a
// credential differs from its initial value (the user name exactly, the domain ignoring case, any
// password).
void EASTestMainViewController::credentialEdited(ui::TextField& field, const QString& newText) {
    QString userName = usernameCell().textField()->text().trimmed();
    QString domain = domainCell().textField()->text().trimmed();
    QString password = passwordCell().textField()->text().trimmed();
    if (&field == usernameCell().textField())
        userName = newText;
    else if (&field == domainCell().textField())
        domain = newText;
    else if (&field == passwordCell().textField())
        password = newText;
    else {
        diagnoseEnable_ = true;
        return;
    }
    diagnoseEnable_ = isCredentialsQualifiedForUserName(userName, password, domain) && !rows_.isEmpty();
    enableCredentialReset_ = userName != initialUserName_ ||
                             domain.compare(initialDomain_, Qt::CaseInsensitive) != 0 || !password.isEmpty();
    changeReset();
}
