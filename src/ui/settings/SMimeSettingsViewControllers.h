// The twin screens of S/MIME signing and encryption for an account: a switch for the operation
// (stored on the account and saved at once, then the creator's callback) and the certificate the
// operation uses (the first the certificate store holds for it), with its details behind an
// information button (the details screen comes from the certificate screens' area through
// DetailsMaker). Without a certificate the switch cannot be changed and "No valid
// certificates found" is shown; the certificate section shows while the operation is on.
// Main thread only.
#pragma once

#include "platform/ui/TableViewController.h"
#include "smime/SMimeCertsManager.h"

#include <functional>
#include <memory>

class CertificateWrapper;
class RotatablePopoverController;
class SwitchCell;
class TKExchangeAccount;

class SMimeOperationSettingsVC : public ui::TableViewController {
public:
    static constexpr auto kCertificateCellIdentifier = u"SMimeSigningCertificateIdentifier";
    // The certificate section's header height.
    static constexpr double kCertificateHeaderHeight = 32;

    struct Kind {
        unsigned smimeOperation; // 1 signing, 2 encryption
        const char16_t* title;
        const char16_t* switchText;
    };
    // The details screen of a certificate (its wrapper null when the container cannot be read).
    using DetailsMaker =
        std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<CertificateWrapper>)>;

    const SMimeCertificates& certsArray() const { return certsArray_; }
    SwitchCell& switchCell();
    // Shows the details of the certificate of the row (pushed on the phone, a popover on the tablet).
    void showCertificateDetails(const ui::IndexPath& indexPath);

    void viewDidLoad() override;
    void scaleDynamicType() override;
    qsizetype numberOfSectionsInTableView(ui::TableView& tableView) override;
    qsizetype numberOfRowsInSection(ui::TableView& tableView, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, qsizetype section) override;
    void accessoryButtonTappedForRowWithIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;

protected:
    SMimeOperationSettingsVC(Kind kind, std::shared_ptr<TKExchangeAccount> account,
                             std::function<void()> changed, DetailsMaker details);

private:
    bool operationOn() const;
    void onSwitchChanged(bool on);
    // Rows may be deleted only on the encryption screen while multiple certificates are allowed.
    bool canDeleteCertificates() const;

    Kind kind_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::function<void()> changed_;
    DetailsMaker details_;
    SMimeCertificates certsArray_;
    std::shared_ptr<SwitchCell> switchCell_;
    std::shared_ptr<ui::TableViewCell> noCertsCell_;
    std::shared_ptr<RotatablePopoverController> certDetailsPopover_;
};

class SMimeSigningSettingsVC : public SMimeOperationSettingsVC {
public:
    SMimeSigningSettingsVC(std::shared_ptr<TKExchangeAccount> account, std::function<void()> onChanged,
                           DetailsMaker details = {});
};

class SMimeEncryptionSettingsVC : public SMimeOperationSettingsVC {
public:
    SMimeEncryptionSettingsVC(std::shared_ptr<TKExchangeAccount> account, std::function<void()> onChanged,
                              DetailsMaker details = {});
};
