// The compose screen's entries that the attachments area fills:
//
// - The preview of a tapped, downloaded attachment of the compose screen's list (an attached mail
//   the list opens itself): a contact card (.vcf, .vcard) opens the contact screen of its first card,
//   pushed on the compose navigation ("Can't Preview Contact" when the file holds none); an
//   attachment that may be previewed opens the preview the factory chooses for it, pushed on the
//   phone, presented full screen with a Done button on the tablet (an archive's split preview with
//   its Done button on its first screen); one that may not ("Attachment preview not allowed.") and
//   one the factory refuses (an archive whose digest does not match on a shared-device install) show
//   the cannot-open alert.
// - "From Mail Attachments": the attachments browser in picker mode, answering with the files chosen,
//   or none on Cancel.
// - "Attach from Ombrel": the round trip to the file-sharing application, answering with the HTML of
//   the links it returned, names and links escaped.
//
// - The message screen of an attached mail the list read (attachedMailScreen).
//
// Each comes from the attachment screens' services given to install(). Main thread only.
#pragma once

#include <memory>

class FileAttachment;
struct AttachmentServices;
struct DocumentPreviewServices;
class NewMessageViewController;
struct ComposeServices;
namespace ui {
class ViewController;
}

namespace AttachmentComposeEntries {

void install(ComposeServices& services, std::shared_ptr<const AttachmentServices> attachments);

// Opens the attachment from the compose screen as described above, its preview made with the
// services' previews, a card's contact screen with their contact screen; the screen shown, or null
// when none was (the user was told why).
std::shared_ptr<ui::ViewController> openAttachment(NewMessageViewController& screen,
                                                   const std::shared_ptr<FileAttachment>& attachment,
                                                   const AttachmentServices& services);

} // namespace AttachmentComposeEntries
