// Contacts and vCard files: a new device contact from a card read by the vCard reader, a contact as a
// vCard mail attachment, and a .vcf file read into cards.
#pragma once

#include "contacts/VCardParser.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QString>
#include <memory>

class FileAttachment;
class ManagedObjectContact;
class TKExchangeAccount;

namespace ContactVCard {

// A new contact in the account's context (a client id in the folder, not on the server), filled
// from the card; unsaved.
std::shared_ptr<ManagedObjectContact> createWithVCard(const VCardParser& card,
                                                      const std::shared_ptr<TKExchangeAccount>& account,
                                                      const QString& folderId);
// Every field of the contact from the card (a field the card lacks becomes nil); the display name is
// composed from the fields.
void setContactPropertiesWithVCard(ManagedObjectContact& contact, const VCardParser& card);

// The contact's vCard as a new attachment in the attachment store, "<display name>.vcf", of type
// "text/x-vcard", with a round 28-point thumbnail of its picture; null (logged) when a step fails.
std::shared_ptr<FileAttachment>
fileAttachmentInManagedObjectContext(const ManagedObjectContact& contact,
                                     const store::ManagedObjectContextPtr& context);

// The cards of a .vcf file, the one reader of card files. A UTF-8 file is read as it is; a UTF-16 or
// UTF-32 one (by its byte-order mark, or UTF-16 by the zero bytes of its first character) is read
// whole in that form; otherwise each value is decoded by its CHARSET, and values without one by the
// code page of the device language (Windows-1252 for the languages whose code page is DOS Latin 1).
// The encoding used goes to `usedEncoding` and to analytics (sendVCardStringEncoding): UTF-8, the
// Unicode form, or that code page; 0 when the file could not be read. A file over the vCard
// reader's bounds is an error of kVCardErrorDomain (one larger than VCardParser::kMaxInputBytes is
// not read at all).
fnd::Result<QList<std::shared_ptr<VCardParser>>>
readCardsFromFile(const QString& path, fnd::StringEncoding* usedEncoding = nullptr);
// The code page values without CHARSET fall back to.
fnd::StringEncoding fallbackCodePage();

} // namespace ContactVCard
