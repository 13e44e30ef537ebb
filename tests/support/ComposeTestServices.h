#pragma once
// The compose screens' services for the tests of one screen's own rules: the real model objects (the
// store's main context, the outbox service and attachment downloads installed at the moment, the
// classification markings, the directory over the account controller, the certificate store) and
// the compose area's own hooks (compose::installOwnHooks), with no other area's screens. A test
// puts a recording fake in the hook whose rule it checks, and the other areas' screens it needs.
// Flows from one screen to another are tested through the real composition instead.
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/OutboxAttachmentDownloads.h"
#include "activesync/services/SendMailService.h"
#include "management/bridge/ZulManager.h"
#include "mime/EmailClassificationsManager.h"
#include "platform/media/ImagePicker.h"
#include "smime/SMimeCertsManager.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/compose/ComposeServices.h"

#include <memory>

namespace composetest {

inline ComposeServices realModelServices() {
    ComposeServices services;
    services.mainContext = [] {
        const auto stack = StoreStack::sharedInstance();
        return stack ? stack->managedObjectContext() : nullptr;
    };
    services.queueForDelivery = [](ComposeServices::OutboxDelivery delivery) {
        const auto outbox = SendMailService::sharedInstance();
        if (!delivery.searchResultLongId.isEmpty())
            outbox->queueMessageForDeliveryWithMessageId(
                delivery.message, delivery.searchResultLongId, delivery.messageType, delivery.smimeOperations,
                delivery.recipientCertificates, 1, std::move(delivery.saved));
        else
            outbox->queueMessageForDeliveryWithMessageId(
                delivery.message, delivery.previousItemId, delivery.previousFolderId,
                delivery.meetingInstanceId, delivery.messageType, delivery.smimeOperations,
                delivery.recipientCertificates, 1, std::move(delivery.saved));
    };
    services.downloadAttachment =
        [](const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
           std::function<void()> success, std::function<void(const fnd::Error& error)> failure,
           std::function<void()> cancelled, fnd::Error* error) {
            return OutboxAttachmentDownloads::shared()->downloadAttachment(
                accountId, attachment, std::move(success), std::move(failure), std::move(cancelled), error);
        };
    services.classifications = &EmailClassificationsManager::sharedInstance();
    services.directory = RecipientDirectory::overAccountController(ASController::sharedInstance());
    services.hasOwnEncryptionCertificate = [](const TKExchangeAccount& account) {
        return SMimeCertsManager::certPresentForEncryptionOperationForAccountEmail(
            account.primarySMTPAddress());
    };
    services.imagePicker = media::ImagePicker::desktop();
    services.policies.fileSharingLinks = &ZulManager::isOmbrelEnabled;
    services.policies.sharedDevice = &ZulManager::isSharedDevicesInstallation;
    services.policies.rightsManagement = &ZulManager::isIRMEnabled;
    services.policies.encryptionOptional = &ZulManager::isEncryptionOptional;
    services.policies.draftAutoSave = &ZulManager::enableDraftAutoSave;
    services.policies.classificationMarkings = &EmailClassificationsManager::isEmailClassificationEnabled;
    compose::installOwnHooks(services);
    return services;
}

inline std::shared_ptr<const ComposeServices> realModelServicesShared() {
    return std::make_shared<const ComposeServices>(realModelServices());
}

} // namespace composetest
