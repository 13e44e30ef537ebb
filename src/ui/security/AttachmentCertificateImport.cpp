/*
 * Imports a settings file or an S/MIME certificate that arrived as a mail attachment. A settings
 * file goes to the callback given at construction. A certificate goes through a password prompt
 * and a check against the account's address; the check's result leads to a failure alert, a new
 * prompt, direct storing, or a sheet where the user picks the purpose. Operation numbers run
 * through all the steps: 1 is signing, 2 is encryption, 3 is both. The presenter is held weakly,
 * and the alert actions work on copies of this object, so a prompt still answers after the
 * original has gone.
 */
#include "ui/security/AttachmentCertificateImport.h"

#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "smime/CertificateWrapper.h"
#include "smime/SMimeCertsManager.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DeviceUtils.h"

namespace {

// The literal is itself the lookup key, so rewording one at a call site also changes which
// translation is looked up.
QString importText(const char* key) {
    return fnd::localized(QString::fromUtf8(key));
}

// Makes a new action at each call, so no two alerts share one.
std::shared_ptr<ui::AlertAction> closeAction() {
    return ui::AlertAction::actionWithTitle(importText("Close"), ui::AlertActionStyle::Cancel);
}

} // namespace

AttachmentCertificateImport::AttachmentCertificateImport(const std::shared_ptr<ui::ViewController>& presenter,
                                                         SettingsImport importSettings)
    : presenter_(presenter)
    , importSettings_(std::move(importSettings)) {}

// Does nothing without an attachment or once the presenter has gone. The file type is checked
// before the callback, so an unsupported file gets its alert even where no settings import is
// available.
void AttachmentCertificateImport::handleTekuSettingsImportUsingAttachment(
    const std::shared_ptr<FileAttachment>& attachment, const QString& senderEmailAddress) {
    const auto presenter = presenter_.lock();
    if (!attachment || !presenter)
        return;
    if (!attachment->hasIOSTekuSettingFileExtension()) {
        TVN_LOG(TVNLOG_WARNING, u"Rejecting attempt to import android tekusettings file");
        ViewControllerAlertController::presentCannotOpenAndroidSettingsAttachmentAlertController(*presenter);
        return;
    }
    if (!importSettings_) {
        TVN_LOG(TVNLOG_WARNING, u"No settings import here: the settings file is not imported");
        return;
    }
    // The callback receives the raw file, the sender's address, the presenter and the attachment's
    // account; the outcome is left to it.
    importSettings_(attachment->getFileData(), senderEmailAddress, presenter, attachment->exchangeAccount());
}

// Common exit for the alerts: when the presenter has gone, nothing is logged or shown.
void AttachmentCertificateImport::present(const std::shared_ptr<ui::ViewController>& alert) {
    const auto presenter = presenter_.lock();
    if (!presenter)
        return;
    // The cast gives null for a screen that is not an alert, which is then presented without this
    // log entry.
    if (const auto* shown = dynamic_cast<ui::AlertController*>(alert.get()))
        TVN_LOG(TVNLOG_INFO, u"%@: %@", shown->title(), shown->message());
    presenter->presentViewController(alert, true);
}

// Expects a single purpose, 1 or 2, as operation; a certificate fit for both is stored only after
// the user has chosen. The attachment must not be null, while a missing account gives an empty
// address.
void AttachmentCertificateImport::store(const std::shared_ptr<FileAttachment>& attachment,
                                        const QByteArray& data, const QString& password, unsigned operation) {
    const auto account = attachment->exchangeAccount();
    SMimeCertsManager::setCertData(data, operation, account ? account->primarySMTPAddress() : QString(),
                                   password, attachment->displayName());
}

// Checking and storing happen in the OK action, after this method has returned. The preview
// handler is only carried along for the purpose sheet, and through each repeated prompt.
void AttachmentCertificateImport::promptForCertPassword(const std::shared_ptr<FileAttachment>& certAttachment,
                                                        std::function<void()> openCertForPreviewHandler) {
    TVN_LOG(TVNLOG_INFO, u"Prompting for cert password as part of Email based cert import process. ");
    auto alert = ui::AlertController::alertControllerWithTitle(importText("Certificate password"),
                                                               importText("Enter certificate password"),
                                                               ui::AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](ui::TextField& field) {
        field.setPlaceholder(importText("Password"));
        field.setSecureTextEntry(true);
    });
    // The alert owns its action, so a strong reference inside the action would keep the alert
    // alive for good.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    // Copied by value, together with the popover anchor, so anything the action needs must be set
    // on this object before this line.
    auto self = *this;
    alert->addAction(ui::AlertAction::actionWithTitle(
        importText("OK"), ui::AlertActionStyle::Default,
        [self, weakAlert, certAttachment, openCertForPreviewHandler](ui::AlertAction&) mutable {
            const auto shown = weakAlert.lock();
            // When the alert or its field is no longer there, the check runs with an empty
            // password.
            const QString password =
                shown && !shown->textFields().empty() ? shown->textFields().front()->text() : QString();
            // Read once, so the bytes that pass the check are the same ones that are stored.
            const QByteArray data = certAttachment->getFileData();
            const auto account = certAttachment->exchangeAccount();
            unsigned operations = 0;
            const int result = SMimeUtils::verifyCertForImport(
                data, password, account ? account->primarySMTPAddress() : QString(), &operations);
            // The two failure results are tested before the operations, which matter only when
            // neither applies.
            if (result == 2) {
                auto failed = ui::AlertController::alertControllerWithTitle(
                    importText("Certificate Import Failed"),
                    importText(
                        "The email address specified by the certificate does not match your email address. "
                        "Please contact your admin."),
                    ui::AlertControllerStyle::Alert);
                failed->addAction(closeAction());
                self.present(failed);
                TVN_LOG(TVNLOG_INFO, u"Certificate imported failed due to Email mismatch.");
            } else if (result == 1) {
                TVN_LOG(TVNLOG_INFO, u"Certificate imported failed due to password mismatch.");
                // A wrong password opens a fresh prompt with the same attachment and handler, as
                // often as needed until the user cancels.
                self.promptForCertPassword(certAttachment, openCertForPreviewHandler);
            } else if (operations == 1 || operations == 2) {
                // Exactly one purpose fits, so the user is not asked; the true passed next makes a
                // first-time alert name the purpose that was found.
                self.store(certAttachment, data, password, operations);
                self.showSuccessUXForCertImport(operations, true, certAttachment);
                TVN_LOG(TVNLOG_INFO, u"Certificate Auto - imported successfully for SMIME operation - %lu",
                        static_cast<quint64>(operations));
            } else if (operations == 3) {
                // Both purposes fit (1 + 2 = 3), so nothing is stored until the user picks one in
                // the sheet.
                self.presentCertImportOptions(certAttachment, data, password, openCertForPreviewHandler);
            }
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(importText("Cancel"), ui::AlertActionStyle::Cancel));
    present(alert);
}

// The row and table are recorded first because the prompt copies this object; set afterwards, they
// would be missing from the copy that later shows the sheet.
void AttachmentCertificateImport::promptForCertPasswordFromIndexPath(
    const fnd::IndexPath& indexPath, ui::TableView* tableView,
    const std::shared_ptr<FileAttachment>& certAttachment, std::function<void()> openCertForPreviewHandler) {
    anchorRow_ = indexPath;
    anchorTable_ = tableView;
    promptForCertPassword(certAttachment, std::move(openCertForPreviewHandler));
}

// Offers signing, encryption or opening the certificate. The checked data and password are
// captured by the storing actions, so the user does not enter the password again.
void AttachmentCertificateImport::presentCertImportOptions(
    const std::shared_ptr<FileAttachment>& fileAttachment, const QByteArray& certData,
    const QString& certPassword, std::function<void()> openCertForPreviewHandler) {
    const auto presenter = presenter_.lock();
    if (!presenter)
        return;
    auto sheet = std::make_shared<CustomActionSheet>();
    auto self = *this;
    // Each pass captures its own operation value, so the first button stores for signing and the
    // second for encryption.
    for (const unsigned operation : {1u, 2u}) {
        sheet->addAction(CustomActionSheetAction::actionWithTitle(
            importText(operation == 1 ? "CertImportSigningMessage" : "CertImportEncryptionMessage"),
            CustomActionSheetAction::StyleDefault,
            [self, fileAttachment, certData, certPassword, operation](CustomActionSheetAction&) mutable {
                self.store(fileAttachment, certData, certPassword, operation);
                // The user chose the purpose, so it is passed as not auto-detected and the
                // first-time alert leaves out the sentence about identifying it.
                self.showSuccessUXForCertImport(operation, false, fileAttachment);
                TVN_LOG(TVNLOG_INFO, u"Certificate imported successfully for SMIME operation - %lu",
                        static_cast<quint64>(operation));
            }));
    }
    sheet->addAction(CustomActionSheetAction::actionWithTitle(
        importText("CertImportOpenCert"), CustomActionSheetAction::StyleDefault,
        [openCertForPreviewHandler](CustomActionSheetAction&) {
            if (openCertForPreviewHandler)
                openCertForPreviewHandler();
        }));
    // A popover needs a row to point at, and its table must still be in a window; otherwise, and
    // on the phone, the sheet is shown over a whole view.
    if (!DeviceUtils::iPhone() && anchorRow_ && anchorTable_ && anchorTable_->window()) {
        sheet->showFromIndexPath(*anchorRow_, *anchorTable_, ui::PopoverArrowDirectionAny, true);
        return;
    }
    // The navigation controller's view is preferred as host; a presenter outside any navigation
    // controller uses its own.
    ui::ViewController* host = presenter->navigationController();
    sheet->showInView(host ? *host->view() : *presenter->view());
}

// Chooses the alert by the account's present setting: if the operation is already on, a
// confirmation is enough; if not, or without an account, the alert with the turn-on button is
// shown.
void AttachmentCertificateImport::showSuccessUXForCertImport(
    unsigned smimeOperation, bool certPurposeAutoDetected,
    const std::shared_ptr<FileAttachment>& fileAttachment) {
    const auto account = fileAttachment->exchangeAccount();
    if (account && account->isSMimeOperationEnabled(static_cast<int>(smimeOperation)))
        showCertImportSuccessUX(smimeOperation);
    else
        showFirstTimeCertImportSuccessUX(certPurposeAutoDetected, smimeOperation, fileAttachment);
}

// Expects operation 1 or 2: the texts test for 2 and treat any other value as signing.
void AttachmentCertificateImport::showFirstTimeCertImportSuccessUX(
    bool certPurposeAutoDetected, unsigned smimeOperation,
    const std::shared_ptr<FileAttachment>& fileAttachment) {
    QString message;
    if (certPurposeAutoDetected)
        message =
            importText(smimeOperation == 2 ? "Teku Mail has identified this as an encryption certificate."
                                           : "Teku Mail has identified this as a signing certificate.");
    auto alert = ui::AlertController::alertControllerWithTitle(importText("Certificate Imported"), message,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(closeAction());
    const auto account = fileAttachment->exchangeAccount();
    // The action holds the account itself rather than this object, so it does not depend on the
    // importer or the presenter still being there.
    alert->addAction(ui::AlertAction::actionWithTitle(
        importText(smimeOperation == 2 ? "Turn on Encryption" : "Turn on Signing"),
        ui::AlertActionStyle::Default, [account, smimeOperation](ui::AlertAction&) {
            if (!account)
                return;
            // S/MIME as a whole is switched on along with the one operation; the other operation's
            // setting keeps its value.
            account->setSmimeEnabledValue(true);
            if (smimeOperation == 2)
                account->setSmimeEncryptMessagesValue(true);
            else
                account->setSmimeSignMessagesValue(true);
            // Saves the account's context, so other unsaved changes in that context are written
            // along with the settings.
            StoreLog::saveContext(account->managedObjectContext());
        }));
    present(alert);
}

// Used when the operation is already on, so it only confirms and offers Close.
void AttachmentCertificateImport::showCertImportSuccessUX(unsigned smimeOperation) {
    QString message;
    if (smimeOperation == 1)
        message = importText("Your messages will now be signed securely.");
    else if (smimeOperation == 2)
        message = importText("Your messages will now be encrypted.");
    else if (smimeOperation == 3)
        message = importText("Your messages will now be signed and encrypted.");
    auto alert = ui::AlertController::alertControllerWithTitle(importText("Certificate Imported"), message,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(closeAction());
    present(alert);
}
