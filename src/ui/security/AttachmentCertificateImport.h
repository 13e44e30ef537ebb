// Turning a PKCS #12 attachment into the user's own signing or encryption certificate, from the
// screen that shows the attachment: the user types the container's password (asked again after a
// wrong one), the certificate must belong to the account's address, its key usage decides its use
// (or the user chooses signing, encryption or a preview), and the user is offered to turn signing
// or encryption on. Alerts are presented from the screen, which is held weakly.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>

class FileAttachment;

namespace ui {
class ViewController;
}

class AttachmentCertificateImport {
public:
    explicit AttachmentCertificateImport(const std::shared_ptr<ui::ViewController>& presenter);

    void promptForCertPassword(const std::shared_ptr<FileAttachment>& certAttachment,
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
};
