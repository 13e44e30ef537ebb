// Turning a PKCS #12 attachment into the user's own signing or encryption certificate, from the
// screen that shows the attachment: the user types the container's password (asked again after a
// wrong one), the certificate must belong to the account's address, its key usage decides its use
// (or the user chooses signing, encryption or a preview), and the user is offered to turn signing
// or encryption on. Settings files go to the settings import it is given (none: such a file is not
// imported). Alerts are presented from the screen, which is held weakly.
#pragma once

#include "platform/foundation/IndexPath.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

class FileAttachment;
class TKExchangeAccount;

namespace ui {
class TableView;
class ViewController;
} // namespace ui

class AttachmentCertificateImport {
public:
    // The settings import: the file's data, the sender's address, the screen its confirmation is
    // presented from and the attachment's account.
    using SettingsImport = std::function<void(const QByteArray& data, const QString& senderAddress,
                                              const std::shared_ptr<ui::ViewController>& presenter,
                                              const std::shared_ptr<TKExchangeAccount>& account)>;

    AttachmentCertificateImport(const std::shared_ptr<ui::ViewController>& presenter,
                                SettingsImport importSettings);

    // A settings file opened from a mail: this application's file goes to the settings import with
    // the sender's address; the Android file is refused with its alert.
    void handleTekuSettingsImportUsingAttachment(const std::shared_ptr<FileAttachment>& attachment,
                                                 const QString& senderEmailAddress);
    void promptForCertPassword(const std::shared_ptr<FileAttachment>& certAttachment,
                               std::function<void()> openCertForPreviewHandler);
    // The same for the attachment's row of a table: on the tablet the choice between signing and
    // encryption points at that row from a popover.
    void promptForCertPasswordFromIndexPath(const fnd::IndexPath& indexPath, ui::TableView* tableView,
                                            const std::shared_ptr<FileAttachment>& certAttachment,
                                            std::function<void()> openCertForPreviewHandler);
    void presentCertImportOptions(const std::shared_ptr<FileAttachment>& fileAttachment,
                                  const QByteArray& certData, const QString& certPassword,
                                  std::function<void()> openCertForPreviewHandler);
    void showSuccessUXForCertImport(unsigned smimeOperation, bool certPurposeAutoDetected,
                                    const std::shared_ptr<FileAttachment>& fileAttachment);
    void showFirstTimeCertImportSuccessUX(bool certPurposeAutoDetected, unsigned smimeOperation,
                                          const std::shared_ptr<FileAttachment>& fileAttachment);
    void showCertImportSuccessUX(unsigned smimeOperation);

private:
    void present(const std::shared_ptr<ui::ViewController>& alert);
    void store(const std::shared_ptr<FileAttachment>& attachment, const QByteArray& data,
               const QString& password, unsigned operation);

    std::weak_ptr<ui::ViewController> presenter_;
    SettingsImport importSettings_;
    std::optional<fnd::IndexPath> anchorRow_;
    QPointer<ui::TableView> anchorTable_;
};
