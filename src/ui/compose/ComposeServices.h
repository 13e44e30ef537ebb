// What the compose screen asks of services and screens of other areas, passed to its factories.
// standard() fills what exists: the directory over the account controller, the account's own
// encryption certificate from the certificate store, Send's hand-off to the outbox service
// (OutboxHandOff), the screen's own drafts (DraftWriter). The other entries are filled by the areas that
// build them; while one is empty the screen does the least it can:
//
// - send: Send's checks and the hand-off to the outbox (the outgoing message, the certificates of
//   the recipients the rows found); standard() gives SendChecks' over OutboxHandOff's.
// - drafts: what Cancel offers (save, delete) and the autosave's tick and background save;
//   standard() gives the screen's own. Without it Cancel closes the screen at once and the ticks
//   do nothing.
// - attachments: the attachment list of the header (a view and its height for the screen's
//   attachments). Without it there is no such row.
// - addAttachment: the sheet behind the attachment button (photos, earlier attachments). Without it
//   the button does nothing. standard() gives ComposeMedia's sheet of picture sources over
//   imagePicker (the desktop's picker unless one is installed).
// - attachmentPreview: opens a tapped, downloaded attachment of the list from the screen (the
//   attachments area's contact screen for a card, pushed; its document preview, pushed on the phone
//   and presented with a Done button on the tablet) and answers the screen shown; null when it showed
//   none, having told the user why (the cannot-open alert). Without it such a tap does nothing.
//   (Attached mails open in the message screen of attachedMailScreen.)
// - attachedMailScreen: the message screen of a mail read from an attached file (deleted from its
//   context when the screen goes), pushed by the list; null: nothing opens.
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

#include "platform/store/ManagedObjectContext.h"
#include "ui/compose/RecipientDirectory.h"
#include "util/EasRecipient.h"

#include <functional>
#include <memory>
#include <vector>

class FileAttachment;
class MessageItem;
class NewMessageViewController;
class TKExchangeAccount;
namespace media {
class ImagePicker;
}
namespace ui {
class View;
class ViewController;
} // namespace ui

struct ComposeServices {
    std::shared_ptr<RecipientDirectory> directory;
    // Whether the account has a certificate of its own to encrypt with.
    std::function<bool(const TKExchangeAccount& account)> hasOwnEncryptionCertificate;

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
    } drafts;

    struct AttachmentList {
        // The list's view for the screen (made once) and its height now.
        std::function<std::shared_ptr<ui::View>(NewMessageViewController& screen)> view;
        std::function<double(NewMessageViewController& screen)> height;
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

    // What the areas installed (empty entries for the areas not there).
    static ComposeServices& shared();
    // A copy of shared() with the directory and the certificate check filled in where nothing is
    // installed.
    static ComposeServices standard();
};
