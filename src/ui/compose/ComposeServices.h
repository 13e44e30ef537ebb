// What the compose screens need of the rest of the application, given to each screen's factory and
// handed on to the screens it opens of its own area. The composition builds it once
// (composition::composeServices()); a test builds its own, with fakes where it checks a rule.
//
// The model services the screens call:
// - mainContext: the store's main context, for the screens the shell opens and for mail links.
// - queueForDelivery: the outbox, to which Send hands the outgoing message once saved
//   (OutboxHandOff): the message, the item it answers or forwards, its message type, the S/MIME
//   operations and the recipients' certificates; `saved` is told whether the outbox stored its
//   item.
// - downloadAttachment: the outbox's download of an attachment not on the device yet (the
//   attachment list's rows).
// - classifications: the installation's classification markings (the classification row and its
//   chooser); the process owns it.
// - draftWriter: where the screen's drafts are written (DraftWriter): a manual save, or a first
//   autosave, as a draft (the draft written, null when the store refused it); a later autosave
//   into the autosave draft (whether the store took it). The screen says when a manual save failed.
// - directory: the company directory behind the rows' suggestions and the certificate lookups.
// - hasOwnEncryptionCertificate: whether the account has a certificate of its own to encrypt with.
// - policies: the installation's management policies the screens follow, asked each time (an empty
//   one does not hold): the file-sharing app's links, a shared-device installation (pictures carry
//   their digest; a pasted picture without one is refused), rights-management templates, sending
//   unencrypted when encryption is optional, the draft autosave, classification markings.
//
// What the screen hands its user's intents to, and what it asks of other areas. While one is empty
// the screen does the least it can:
//
// - send: Send's checks and the hand-off to the outbox (the outgoing message, the certificates of
//   the recipients the rows found); compose::installOwnHooks gives SendChecks' over
//   OutboxHandOff's.
// - drafts: what Cancel offers (save, delete) and the autosave's tick and background save;
//   compose::installOwnHooks gives the screen's own. Without it Cancel closes the screen at once
//   and the ticks do nothing.
// - attachments: the attachment list of the header (a view and its height for the screen's
//   attachments). Without it there is no such row.
// - addAttachment: the sheet behind the attachment button (photos, earlier attachments). Without it
//   the button does nothing. compose::installOwnHooks gives ComposeMedia's sheet of picture
//   sources over imagePicker.
// - attachmentPreview: opens a tapped, downloaded attachment of the list from the screen (the
//   attachments area's contact screen for a card, pushed; its document preview, pushed on the phone
//   and presented with a Done button on the tablet) and answers the screen shown; null when it showed
//   none, having told the user why (the cannot-open alert). Without it such a tap does nothing.
// - attachedMailScreen: the message screen (the message view area) of a mail attached to the
//   message, pushed over the compose screen; the mail is deleted when that screen closes. Without
//   it such a tap does nothing.
// - mailAttachmentsChooser: the attachments area's chooser of files from earlier mail, behind the
//   attachment button's "From Mail Attachments": a screen to present that answers once with the
//   chosen attachments (none when cancelled). Without it the sheet does not offer the entry.
// - fileSharingLinks: the file-sharing app's attach request behind "Attach from Ombrel" (shown when
//   the policy allows it): answers later with the HTML of the links the app returned (empty for
//   none), which goes into the body where the caret was. Without it the sheet does not offer the
//   entry.
// - directoryPicker: the company directory screen of a row's add button (the contacts area): a
//   screen to present that answers with the person picked. Without it the add button is not shown.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "ui/compose/ComposeType.h"
#include "ui/compose/DraftWriter.h"
#include "ui/compose/RecipientDirectory.h"
#include "util/EasRecipient.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

class ASController;
class EmailClassificationsManager;
class FileAttachment;
class MessageItem;
class NewMessageViewController;
class OutboxAttachmentDownload;
class RightsManagementLicense;
class TKExchangeAccount;
namespace media {
class ImagePicker;
}
namespace ui {
class View;
class ViewController;
} // namespace ui

struct ComposeServices {
    std::function<store::ManagedObjectContextPtr()> mainContext;
    struct OutboxDelivery {
        store::ManagedObjectID message;
        // A search result answered or forwarded: its long id; else the item's and its folder's ids
        // and, for a forwarded occurrence, the occurrence.
        QString searchResultLongId;
        QString previousItemId, previousFolderId, meetingInstanceId;
        qint32 messageType = 0;
        qint32 smimeOperations = 0;
        QMap<QString, QList<QByteArray>> recipientCertificates;
        std::function<void(bool saved, const fnd::Error& error)> saved;
    };
    std::function<void(OutboxDelivery delivery)> queueForDelivery;
    // Starts one download; exactly one of the three callbacks runs later, on any thread. Null with
    // `error` set when the download cannot start.
    std::function<std::shared_ptr<OutboxAttachmentDownload>(
        const QString& accountId, const std::shared_ptr<FileAttachment>& attachment,
        std::function<void()> success, std::function<void(const fnd::Error& error)> failure,
        std::function<void()> cancelled, fnd::Error* error)>
        downloadAttachment;
    EmailClassificationsManager* classifications = nullptr;
    // The account controller that downloads the parts of the prior message a reply or forward shows
    // (none: they are shown as far as they are stored).
    ASController* accountController = nullptr;
    struct DraftWriting {
        struct Draft {
            std::shared_ptr<MessageItem> source;
            std::shared_ptr<TKExchangeAccount> account;
            store::ManagedObjectContextPtr context;
            DraftWriter::Content content;
            QString originalMessageId;
            ComposeType messageType = ComposeType::NewMessage;
            unsigned draftType = DraftWriter::DraftTypeManual;
        };
        std::function<std::shared_ptr<MessageItem>(const Draft& draft)> write;
        std::function<bool(const std::shared_ptr<MessageItem>& draft, const DraftWriter::Content& content,
                           const std::shared_ptr<RightsManagementLicense>& license,
                           const store::ManagedObjectContextPtr& context)>
            rewrite;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2] = *this;
            list(u"write", write);
            list(u"rewrite", rewrite);
        }
    } draftWriter;
    std::shared_ptr<RecipientDirectory> directory;
    std::function<bool(const TKExchangeAccount& account)> hasOwnEncryptionCertificate;
    struct Policies {
        std::function<bool()> fileSharingLinks;
        std::function<bool()> sharedDevice;
        std::function<bool()> rightsManagement;
        std::function<bool()> encryptionOptional;
        std::function<bool()> draftAutoSave;
        std::function<bool()> classificationMarkings;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6] = *this;
            list(u"fileSharingLinks", fileSharingLinks);
            list(u"sharedDevice", sharedDevice);
            list(u"rightsManagement", rightsManagement);
            list(u"encryptionOptional", encryptionOptional);
            list(u"draftAutoSave", draftAutoSave);
            list(u"classificationMarkings", classificationMarkings);
        }
    } policies;

    std::function<void(NewMessageViewController& screen)> send;

    struct Drafts {
        // Cancel was pressed on a message that is neither a meeting cancellation nor in the Outbox
        // (the save-draft prompt); on a meeting cancellation mail; on an outbox item.
        std::function<void(NewMessageViewController& screen)> promptForSaveDraft;
        std::function<void(NewMessageViewController& screen)> promptForDeletingCancelMeetingDraft;
        std::function<void(NewMessageViewController& screen)> outboxActionSheet;
        // The autosave timer fired (main thread); the application went to the background.
        std::function<void(NewMessageViewController& screen)> autoSaveTimerDidFire;
        std::function<void(NewMessageViewController& screen)> saveDraftNow;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2, _3, _4, _5] = *this;
            list(u"promptForSaveDraft", promptForSaveDraft);
            list(u"promptForDeletingCancelMeetingDraft", promptForDeletingCancelMeetingDraft);
            list(u"outboxActionSheet", outboxActionSheet);
            list(u"autoSaveTimerDidFire", autoSaveTimerDidFire);
            list(u"saveDraftNow", saveDraftNow);
        }
    } drafts;

    struct AttachmentList {
        // The list's view for the screen (made once) and its height now.
        std::function<std::shared_ptr<ui::View>(NewMessageViewController& screen)> view;
        std::function<double(NewMessageViewController& screen)> height;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2] = *this;
            list(u"view", view);
            list(u"height", height);
        }
    } attachments;

    std::function<void(NewMessageViewController& screen, ui::View& sender)> addAttachment;
    std::shared_ptr<media::ImagePicker> imagePicker;

    std::function<std::shared_ptr<ui::ViewController>(NewMessageViewController& screen,
                                                      const std::shared_ptr<FileAttachment>& attachment)>
        attachmentPreview;
    std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<MessageItem>& message,
                                                      const store::ManagedObjectContextPtr& context,
                                                      const std::shared_ptr<TKExchangeAccount>& account)>
        attachedMailScreen;
    using ChosenAttachments = std::function<void(const std::vector<std::shared_ptr<FileAttachment>>& chosen)>;
    std::function<std::shared_ptr<ui::ViewController>(const QString& accountId, ChosenAttachments chosen)>
        mailAttachmentsChooser;
    std::function<void(NewMessageViewController& screen,
                       std::function<void(const QString& linksHtml)> returned)>
        fileSharingLinks;

    using PickedRecipient = std::function<void(const EasRecipient& recipient)>;
    std::function<std::shared_ptr<ui::ViewController>(const QString& superTitle, const QString& accountId,
                                                      PickedRecipient picked)>
        directoryPicker;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16,
                                      _17, _18, _19] = *this;
        list(u"mainContext", mainContext);
        list(u"queueForDelivery", queueForDelivery);
        list(u"downloadAttachment", downloadAttachment);
        list(u"classifications", classifications);
        list(u"accountController", accountController);
        list(u"draftWriter", draftWriter);
        list(u"directory", directory);
        list(u"hasOwnEncryptionCertificate", hasOwnEncryptionCertificate);
        list(u"policies", policies);
        list(u"send", send);
        list(u"drafts", drafts);
        list(u"attachments", attachments);
        list(u"addAttachment", addAttachment);
        list(u"imagePicker", imagePicker);
        list(u"attachmentPreview", attachmentPreview);
        list(u"attachedMailScreen", attachedMailScreen);
        list(u"mailAttachmentsChooser", mailAttachmentsChooser);
        list(u"fileSharingLinks", fileSharingLinks);
        list(u"directoryPicker", directoryPicker);
    }
};

namespace compose {

// Whether the policy holds (an empty one does not).
inline bool holds(const std::function<bool()>& policy) {
    return policy && policy();
}

// Fills the hooks the compose area answers itself, where they are empty: send (SendChecks over
// OutboxHandOff), the drafts (the screen's own sheets and autosave), the attachment list
// (ComposeAttachmentList) and the attachment button's sheet (ComposeMedia).
void installOwnHooks(ComposeServices& services);

} // namespace compose
