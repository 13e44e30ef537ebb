// The settings screen's "Request Help via Email": the zipped log bundle as the attachment of a new
// mail with the device's description, opened in the compose screen without recipients.
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "mail/BodyItem.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "mail/MessageItem.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/NavigationController.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/AlertUtils.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

// Zips the logs on the global queue, because that is file work, and returns to the main queue for
// the part that uses the store context and presents screens.
void SettingsViewController::presentRequestHelpEmail() {
    // Held weakly, so closing the screen while the logs are being zipped lets it go; the finished
    // result is then dropped.
    std::weak_ptr<SettingsViewController> weak =
        std::static_pointer_cast<SettingsViewController>(shared_from_this());
    // Copied before leaving the calling thread, so that the worker does not reach into the
    // screen's members.
    const auto coreBodyText = screens_.helpRequest.coreBodyText;
    fnd::DispatchQueue::global()->async([weak, coreBodyText] {
        const QVariantMap info = TvnLogManager::createZippedLogFiles().value_or(QVariantMap());
        const QString path = info.value(u"tvnCompressedLogFolderPath"_s).toString();
        const QFileInfo file(path);
        // Stays 0 when the zip is missing. That does not end the request here: the second step
        // finds no stored file and tells the user.
        quint64 size = 0;
        if (!path.isEmpty() && file.exists())
            size = quint64(file.size());
        else
            TVN_LOG(TVNLOG_ERROR, u"attributesOfItemAtPath failed for path %@", path);
        // The hook runs on the global queue, not on the main one. Its text replaces every %@ in
        // the template, and a missing hook leaves that place empty.
        const QString body = fnd::localized(u"RequestHelpFromSupportMailBodyTemplate")
                                 .replace(u"%@"_s, coreBodyText ? coreBodyText() : QString());
        fnd::DispatchQueue::main()->async([weak, info, size, body] {
            if (const auto self = weak.lock())
                self->presentRequestHelpEmailWithLogInformation(info, size, body);
        });
    });
}

void SettingsViewController::presentRequestHelpEmailWithLogInformation(const QVariantMap& info, quint64 size,
                                                                       const QString& body) {
    // Looked up again on the main queue, since zipping takes time and the objects below need both
    // a context and an account.
    const auto a = account();
    if (!context_ || !a)
        return;
    auto message = MessageItem::insertInManagedObjectContext(context_);
    auto attachment = FileAttachment::insertInManagedObjectContext(context_);
    if (!message || !attachment)
        return;
    message->setExchangeAccount(a);
    message->setItemBody(BodyItem::createFromText(body, context_));
    message->setSubject(fnd::localized(u"Requesting help with Tovrin Teku Mail for iOS"));
    // This reference and the base name of the stored file further down are two separate UUIDs;
    // neither can be derived from the other.
    attachment->setFileReference(QUuid::createUuid().toString(QUuid::WithoutBraces));
    attachment->setPrefetchRequiredValue(false);
    attachment->setIsInline(false);
    attachment->setDisplayName(u"TekuMail_Logs.zip"_s);
    attachment->setMimeType(info.value(u"tvnCompressedLogFolderMimeType"_s).toString());
    // The file is already on the device, so it is marked as downloaded and, above, as needing no
    // prefetch.
    attachment->setDownloadDidCompleteSucessfullyValue(true);
    // The zip is moved, not copied, into the attachment store.
    const QString zip = info.value(u"tvnCompressedLogFolderPath"_s).toString();
    // An empty path skips the move and leaves `stored` empty, which is the sign of failure tested
    // below.
    const QString stored = zip.isEmpty()
                               ? QString()
                               : FileManagerAttachments::createMailAttachmentWithBaseName(
                                     QUuid::createUuid().toString(QUuid::WithoutBraces), zip,
                                     DataProtectionManager::defaultFileProtectionValueForFileCategory(
                                         FileCategoryOutgoingLogFile),
                                     nullptr);
    ui::NavigationController* navigation = navigationController();
    // The alert is shown just for a file that could not be stored. A missing navigation controller
    // or compose hook removes the two objects without a message.
    if (stored.isEmpty() || !navigation || !screens_.helpRequest.composeWithMessage) {
        // Nothing half-made is left for the next save to store.
        context_->deleteObject(attachment);
        context_->deleteObject(message);
        if (stored.isEmpty())
            AlertViewUtils::showAlertViewWithTitleMessage(
                fnd::localized(u"Request Help via Email"),
                fnd::localized(u"The log files could not be attached."));
        return;
    }
    attachment->setClientFilePath(stored);
    // The size columns are 32-bit signed, so larger values are capped before the cast. A zip of
    // 3,000,000,000 bytes is recorded as 2,147,483,647; a plain cast would give a negative size.
    attachment->setClientSizeValue(qint32(std::min<quint64>(size, quint64(INT32_MAX))));
    attachment->setEstimatedDataSizeValue(qint32(std::min<quint64>(size, quint64(INT32_MAX))));
    // Linked once the attachment has its path and sizes, so the compose screen receives a complete
    // message.
    message->addFileAttachmentsObject(attachment);
    auto compose = screens_.helpRequest.composeWithMessage(message, context_);
    if (!compose)
        return;
    auto wrapper = std::make_shared<AppNavigationController>(compose);
    // The presentation style comes from the composition, unlike presentInNavigation, which uses a
    // page sheet.
    wrapper->setModalPresentationStyle(screens_.helpRequest.presentationStyle);
    navigation->presentViewController(wrapper, true);
}
