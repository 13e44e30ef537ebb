/*
 * Runs the S/MIME signing and encryption screens from one shared controller; the two subclasses
 * differ only in the Kind they pass. The certificate list is filled once in the constructor and
 * afterwards shrinks only in commitEditingStyle. Section count, rows and the enabled state of the
 * switch are worked out from that list and from the account's flags at each reload. A flipped
 * switch goes to the account, then to the save of its context, then to the callback and last to a
 * reload. Whoever changes the list or the flag elsewhere must reload the table too.
 */
#include "ui/settings/SMimeSettingsViewControllers.h"

#include "logging/TvnLog.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakAction.h"
#include "smime/CertificateWrapper.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/DeviceUtils.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageViewUtils.h"
#include "ui/toolkit/Popovers.h"
#include "ui/toolkit/SectionHeaders.h"
#include "ui/toolkit/SettingsCells.h"
#include "ui/toolkit/TableUtils.h"
#include "ui/toolkit/ViewUtils.h"

using namespace Qt::StringLiterals;

// The body reads kind_ and account_ because the account parameter has already been moved from.
// With no account, no lookup result, an empty result or a null first entry the list stays empty.
// Whatever it holds is therefore non-null, and the row code dereferences it without a check.
SMimeOperationSettingsVC::SMimeOperationSettingsVC(Kind kind, std::shared_ptr<TKExchangeAccount> account,
                                                   std::function<void()> changed, DetailsMaker details)
    : ui::TableViewController(ui::TableViewStyle::Grouped)
    , kind_(kind)
    , account_(std::move(account))
    , changed_(std::move(changed))
    , details_(std::move(details)) {
    // Only the first certificate is listed: the one sending uses.
    if (account_)
        if (const auto certs = SMimeCertsManager::getCertsForSMimeOperation(kind_.smimeOperation,
                                                                            account_->primarySMTPAddress());
            certs && !certs->empty() && certs->front())
            certsArray_.push_back(certs->front());
}

// Operation 1 selects the signing flag for reading and writing, and it keeps
// canDeleteCertificates() false, so this screen offers no row deletion.
SMimeSigningSettingsVC::SMimeSigningSettingsVC(std::shared_ptr<TKExchangeAccount> account,
                                               std::function<void()> onChanged, DetailsMaker details)
    : SMimeOperationSettingsVC({1, u"Signing", u"Signing"}, std::move(account), std::move(onChanged),
                               std::move(details)) {}

// Operation 2 selects the encryption flag and is the one value for which canDeleteCertificates()
// can be true.
SMimeEncryptionSettingsVC::SMimeEncryptionSettingsVC(std::shared_ptr<TKExchangeAccount> account,
                                                     std::function<void()> onChanged, DetailsMaker details)
    : SMimeOperationSettingsVC({2, u"Encryption", u"Encrypt by default"}, std::move(account),
                               std::move(onChanged), std::move(details)) {}

// Reads the flag from the account at each call, so a reload follows a change at once. An operation
// other than 1 is treated as encryption, as in onSwitchChanged.
bool SMimeOperationSettingsVC::operationOn() const {
    if (!account_)
        return false;
    return kind_.smimeOperation == 1 ? account_->smimeSignMessagesValue()
                                     : account_->smimeEncryptMessagesValue();
}

bool SMimeOperationSettingsVC::canDeleteCertificates() const {
    return kind_.smimeOperation == 2 && FeatureManager::dqp4609_multiCertImport();
}

// Builds the cell on first use and keeps it, so operationOn() sets the switch only at that moment;
// later the switch holds its own position. The enabled state is set again at each call, which is
// how a reload after a deletion disables the switch.
SwitchCell& SMimeOperationSettingsVC::switchCell() {
    if (!switchCell_) {
        switchCell_ = SwitchCell::settingsSwitchCellWithText(
            fnd::localized(kind_.switchText), operationOn(),
            ui::weakAction(this, [](SMimeOperationSettingsVC& self, SwitchView& view) {
                self.onSwitchChanged(view.isOn());
            }));
        switchCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        switchCell_->enabledSwitch()->setAccessibilityIdentifier(u"settingsSwitch:"_s +
                                                                 fnd::localized(kind_.switchText));
    }
    // Without a certificate the setting cannot change (one already on stays shown on).
    switchCell_->enabledSwitch()->setEnabled(!certsArray_.empty());
    return *switchCell_;
}

// The flag is set before the save and the callback, so changed_ already reads the new value from
// the account. A failed save is logged, and the callback and the reload still follow.
void SMimeOperationSettingsVC::onSwitchChanged(bool on) {
    if (!account_)
        return;
    if (kind_.smimeOperation == 1)
        account_->setSmimeSignMessagesValue(on);
    else
        account_->setSmimeEncryptMessagesValue(on);
    if (const auto context = account_->managedObjectContext())
        if (const auto saved = context->save(); !saved)
            TVN_LOG(TVNLOG_ERROR,
                    u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
                    saved.error().userInfo(), saved.error().domain(), saved.error().code());
    if (changed_)
        changed_();
    // The section count depends on the flag: with one certificate, turning the switch on goes from
    // 1 section to 2, and turning it off goes back to 1.
    tableView()->reloadData();
}

void SMimeOperationSettingsVC::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    ui::TableView* table = tableView();
    table->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    table->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    table->setSectionFooterHeight(0);
    table->setBackgroundColor(ColorUtils::settingsViewControllerBackgroundColor());
    table->setBackgroundView(nullptr);
    TableViewUtils::setEnableCellLayoutMarginsForReadableWidth(*table, false);
    setTitle(fnd::localized(kind_.title));
}

// Heights are stored in the table as numbers, so they must be fetched again before the reload lays
// the rows out.
void SMimeOperationSettingsVC::scaleDynamicType() {
    tableView()->setRowHeight(FontDynamicType::defaultScaledRowHeight());
    tableView()->setSectionHeaderHeight(TableSectionHeader::heightForStandardHeader());
    tableView()->reloadData();
}

// With a certificate, on gives 2 sections and off gives 1. Without one the answer is 2 even when
// off, because section 1 then carries the row that says so.
qsizetype SMimeOperationSettingsVC::numberOfSectionsInTableView(ui::TableView&) {
    return operationOn() || certsArray_.empty() ? 2 : 1;
}

qsizetype SMimeOperationSettingsVC::numberOfRowsInSection(ui::TableView&, qsizetype section) {
    if (section == 0)
        return 1;
    // An empty list still counts one row, the placeholder that cellForRowAtIndexPath returns; the
    // two methods must agree on this.
    if (section == 1)
        return certsArray_.empty() ? 1 : qsizetype(certsArray_.size());
    TVN_LOG(TVNLOG_ERROR, u"Invalid value for section in SMimeSettingVC");
    return 0;
}

std::shared_ptr<ui::TableViewCell>
SMimeOperationSettingsVC::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        // Called for its effect: it creates the cell if needed and refreshes the enabled state
        // before the shared pointer is returned.
        switchCell();
        return switchCell_;
    }
    if (indexPath.section != 1) {
        TVN_LOG(TVNLOG_ERROR, u"Invalid value for section in SMimeSettingVC");
        return std::make_shared<ui::TableViewCell>();
    }
    if (certsArray_.empty()) {
        if (!noCertsCell_) {
            noCertsCell_ = TableViewCellStyleFactories::settingsCellWithTextDetailText(
                fnd::localized(u"No valid certificates found"), QString());
            noCertsCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        }
        return noCertsCell_;
    }
    const QString identifier = QString::fromUtf16(kCertificateCellIdentifier);
    auto cell =
        std::dynamic_pointer_cast<ui::TableViewCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    // What is the same for every certificate row is set once, on creation. A reused cell only gets
    // a new name below.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->textLabel()->setFont(FontUtils::helveticaNeueBody());
        cell->textLabel()->setTextColor(ColorUtils::settingsCellTextLabelTextColor());
        cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
        // The button finds its row when tapped, so a reused cell reports the row it shows then.
        std::weak_ptr<ui::TableViewCell> weakCell = cell;
        // The cell holds this button as its accessory view, so capturing the cell strongly in the
        // action would make a cycle and neither would be freed.
        auto info = ButtonUtils::informationButtonWithTarget(
            ui::weakAction(this, [weakCell](SMimeOperationSettingsVC& self) {
                const auto shown = weakCell.lock();
                if (!shown)
                    return;
                if (const auto path = self.tableView()->indexPathForCell(shown.get()))
                    self.accessoryButtonTappedForRowWithIndexPath(*self.tableView(), *path);
            }));
        QRectF frame(QPointF(), info->sizeThatFits({}));
        UIGuidelines::adjustRectForTouchMinimums(frame);
        info->setFrame(frame);
        cell->setAccessoryView(info);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        ImageViewUtils::setImageToCheckImage(*cell->imageView());
    }
    // A row outside the list is moved to the nearest entry: with one certificate, row 3 becomes 0.
    // The early return for an empty list matters here, since std::clamp with an upper bound of -1
    // below 0 is undefined.
    const auto& certificate =
        certsArray_[size_t(std::clamp<qsizetype>(indexPath.row, 0, certsArray_.size() - 1))];
    cell->textLabel()->setText(certificate->certificateName);
    return cell;
}

std::optional<double> SMimeOperationSettingsVC::heightForHeaderInSection(ui::TableView&, qsizetype section) {
    return section == 1 ? kCertificateHeaderHeight : 0.0;
}

void SMimeOperationSettingsVC::accessoryButtonTappedForRowWithIndexPath(ui::TableView&,
                                                                        const ui::IndexPath& indexPath) {
    showCertificateDetails(indexPath);
}

// Also callable from outside, hence the full range check. No DetailsMaker, or one that returns
// null, ends the call with nothing shown.
void SMimeOperationSettingsVC::showCertificateDetails(const ui::IndexPath& indexPath) {
    if (indexPath.section != 1 || indexPath.row < 0 || indexPath.row >= qsizetype(certsArray_.size()))
        return;
    const auto& certificate = certsArray_[size_t(indexPath.row)];
    if (!details_)
        return;
    auto details = details_(SMimeUtils::certificateWrapperFromImportedCertificateData(
        certificate->certificateData, certificate->password));
    if (!details)
        return;
    if (DeviceUtils::iPhone()) {
        if (ui::NavigationController* navigation = navigationController())
            navigation->pushViewController(details, true);
        return;
    }
    ui::TableViewCell* cell = tableView()->cellForRowAtIndexPath(indexPath);
    if (!cell)
        return;
    // The member keeps the popover alive after this call, and a later one replaces it. For a row
    // 600 wide and 44 high the anchor is a 1 by 1 rectangle at (300, 44) in the cell's
    // coordinates.
    certDetailsPopover_ = std::make_shared<RotatablePopoverController>(details);
    // The bottom centre of the row.
    certDetailsPopover_->presentFromRect(QRectF(cell->bounds().width() / 2, cell->bounds().height(), 1, 1),
                                         *cell, ui::PopoverArrowDirectionAny, true);
}

ui::TableViewCellEditingStyle
SMimeOperationSettingsVC::editingStyleForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    // The placeholder row is in section 1 too, so the empty list has to be excluded explicitly.
    return indexPath.section == 1 && canDeleteCertificates() && !certsArray_.empty()
               ? ui::TableViewCellEditingStyle::Delete
               : ui::TableViewCellEditingStyle::None;
}

void SMimeOperationSettingsVC::commitEditingStyle(ui::TableView& tableView,
                                                  ui::TableViewCellEditingStyle style,
                                                  const ui::IndexPath& indexPath) {
    // Checks everything again instead of relying on editingStyleForRowAtIndexPath. With an empty
    // list row 0 fails the range check, so the placeholder cannot be deleted.
    if (style != ui::TableViewCellEditingStyle::Delete || !canDeleteCertificates() || !account_ ||
        indexPath.section != 1 || indexPath.row < 0 || indexPath.row >= qsizetype(certsArray_.size()))
        return;
    // Must come before the erase, which removes the very entry passed here.
    SMimeCertsManager::deleteCert(certsArray_[size_t(indexPath.row)], kind_.smimeOperation,
                                  account_->primarySMTPAddress());
    certsArray_.erase(certsArray_.begin() + indexPath.row);
    // The whole table again, so the no-certificates row and the switch follow the list.
    tableView.reloadData();
}
