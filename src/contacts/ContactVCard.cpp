/*
 * Turns parsed cards into contacts, contacts into .vcf attachments, and .vcf files into parsed
 * cards. On the way in, readCardsFromFile picks an encoding and hands the bytes to VCardParser; a
 * resulting card can then go to createWithVCard, which inserts a contact and fills it through
 * setContactPropertiesWithVCard. On the way out, fileAttachmentInManagedObjectContext writes the
 * generated text to disk first and creates the attachment row last, so that an earlier failure
 * leaves no row behind. Contacts and attachments are left unsaved in their context.
 */
#include "contacts/ContactVCard.h"

#include "contacts/ContactImages.h"
#include "contacts/ContactMatching.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/VCardGenerator.h"
#include "logging/TvnLog.h"
#include "mail/FileAttachment.h"
#include "mail/FileManagerAttachments.h"
#include "management/analytics/AnalyticsManager.h"
#include "management/bridge/ZulManager.h"
#include "management/dataprotection/DataProtectionManager.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/FileManager.h"
#include "store/Folder.h"
#include "store/TKExchangeAccount.h"
#include "util/LocaleUtils.h"
#include "util/TKHash.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>

using namespace Qt::StringLiterals;

namespace ContactVCard {

namespace {
// Strips only spaces and tabs, so line breaks at the ends survive, unlike with QString::trimmed. A
// null text stays null, which keeps a field missing from the card distinct from an empty one.
// Example: "\t Ann " has six characters; start stops at 2 and end at 5, so mid(2, 3) gives "Ann".
QString trimSpacesAndTabs(const QString& text) {
    if (text.isNull())
        return QString();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    // The bound `end > start` stops the scan on text made only of blanks, where start has already
    // reached the end.
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}
} // namespace

std::shared_ptr<ManagedObjectContact> createWithVCard(const VCardParser& card,
                                                      const std::shared_ptr<TKExchangeAccount>& account,
                                                      const QString& folderId) {
    if (!account)
        return nullptr;
    const auto context = account->managedObjectContext();
    auto contact = ManagedObjectContact::insertInManagedObjectContext(context);
    if (!contact)
        return nullptr;
    // The contact has no server id yet, so it gets a client id made from the folder id, and the
    // flag below marks it as not present on the server.
    contact->setItemId(ManagedObjectContact::generateClientID(folderId));
    contact->setServerContactExistsValue(false);
    contact->setExchangeAccount(account);
    // An empty folder id leaves the contact without a folder link; the contact is still created.
    if (!folderId.isEmpty())
        contact->setFolder(Folder::findExistingFolderWithId(folderId, account->accountId(), context));
    setContactPropertiesWithVCard(*contact, card);
    return contact;
}

// This overwrites and does not merge: on a contact that already has data, the listed fields are
// replaced, even by missing values.
void setContactPropertiesWithVCard(ManagedObjectContact& contact, const VCardParser& card) {
    contact.setAnniversary(card.anniversary);
    contact.setBirthday(card.birthday);
    // The email values are taken exactly as the card gives them; the other text fields below are
    // trimmed.
    for (const QString& key : {u"email1Address"_s, u"email2Address"_s, u"email3Address"_s})
        contact.setStringField(key, card.stringField(key));
    static const QStringList trimmed = {
        u"assistantName"_s,
        u"assistantPhoneNumber"_s,
        u"business2PhoneNumber"_s,
        u"businessPhoneNumber"_s,
        u"businessFaxNumber"_s,
        u"webPage"_s,
        u"department"_s,
        u"companyName"_s,
        u"firstName"_s,
        u"middleName"_s,
        u"lastName"_s,
        u"title"_s,
        u"suffix"_s,
        u"nickName"_s,
        u"spouse"_s,
        u"jobTitle"_s,
        u"yomiFirstName"_s,
        u"yomiLastName"_s,
        u"officeLocation"_s,
        u"managerName"_s,
        u"companyMainPhone"_s,
        u"homePhoneNumber"_s,
        u"home2PhoneNumber"_s,
        u"homeFaxNumber"_s,
        u"mobilePhoneNumber"_s,
        u"carPhoneNumber"_s,
        u"pagerNumber"_s,
        u"radioPhoneNumber"_s,
        u"iMAddress"_s,
        u"iMAddress2"_s,
        u"iMAddress3"_s,
    };
    for (const QString& key : trimmed)
        contact.setStringField(key, trimSpacesAndTabs(card.stringField(key)));
    for (int type : {ContactAddressTypeHome, ContactAddressTypeBusiness, ContactAddressTypeOther}) {
        for (const QString& key : ContactAddress::attributeNames(type))
            contact.setStringField(key, trimSpacesAndTabs(card.stringField(key)));
    }
    contact.setPictureReferenceWithData(card.picture);
    contact.setNotes(trimSpacesAndTabs(card.notes()));
    // The type is detected from the notes just stored, so this must follow setNotes. If nothing is
    // detected, the type is cleared, so none is left over from earlier notes.
    const auto notesType = ContactMatching::detectNotesType(contact.notes());
    contact.setNotesType(notesType ? std::optional<qint32>(*notesType) : std::nullopt);
    // This comes last because the name is built from the contact's own fields, which must already
    // hold the card's values.
    contact.setDisplayName(contact.constructDisplayName(QString()));
}

std::shared_ptr<FileAttachment>
fileAttachmentInManagedObjectContext(const ManagedObjectContact& contact,
                                     const store::ManagedObjectContextPtr& context) {
    // A fresh UUID names the file on disk, so two contacts with the same display name do not
    // collide. The readable name is given only to the attachment row.
    const QString baseName = fnd::createUuidString() + u".vcf"_s;
    QString absolutePath;
    const auto protection = DataProtectionManager::defaultFileProtectionValueForFileCategory(
        FileCategoryImageFromCameraOrCameraRoll);
    const QString relativePath =
        FileManagerAttachments::createMailAttachmentFileWithBaseName(baseName, &absolutePath, protection);
    // The same bytes are written and hashed, so the hash describes the content that was sent to
    // the file.
    const QByteArray data = VCardGenerator::vCardForContact(contact).toUtf8();
    if (relativePath.isNull() || !fnd::FileManager::writeData(absolutePath, data, protection)) {
        TVN_LOG(TVNLOG_ERROR, u"Failed to write insertedImage data to file path %@", absolutePath);
        return nullptr;
    }
    QString hash;
    // The hash is computed only in a shared devices installation. There it is required: if it
    // fails, the file just written is removed and no attachment is made.
    if (ZulManager::isSharedDevicesInstallation()) {
        hash = TKHash::sha256HashForData(data);
        if (hash.isEmpty()) {
            auto removed = fnd::FileManager::removeItem(absolutePath);
            if (!removed)
                TVN_LOG(TVNLOG_ERROR, u"removeItemAtPath failed with error.domain=%@ and error.code=%ld",
                        removed.error().domain(), static_cast<long>(removed.error().code()));
            return nullptr;
        }
    }
    // The size recorded in the attachment is read back from the disk, which also confirms that the
    // file exists.
    const QFileInfo info(absolutePath);
    if (!info.exists()) {
        TVN_LOG(TVNLOG_ERROR,
                u"attributesOfItemAtPath failed for path %@ with erorr.domain=%@ and error.code=%ld",
                absolutePath, u"NSCocoaErrorDomain"_s, 260L);
        return nullptr;
    }
    QByteArray thumbnail;
    // The thumbnail is optional: a missing or unreadable picture leaves it empty and the
    // attachment is still created.
    if (const QByteArray picture = contact.picture(); !picture.isEmpty()) {
        // The size is given in pixels: 28 points times the picture scale, so a scale of 2 would
        // give 56.
        const auto square = ContactImages::createThumbnailDataForImageDataWithSize(
            picture, static_cast<int>(28 * ContactImages::kPictureScale));
        if (square) {
            const QImage round = ContactImages::roundedImage(ContactImages::imageFromData(*square));
            QBuffer buffer(&thumbnail);
            // A failed save may already have put some bytes into the buffer, so they are thrown
            // away.
            if (!buffer.open(QIODevice::WriteOnly) || !round.save(&buffer, "JPEG", 100))
                thumbnail.clear();
        }
    }
    // A contact without a display name is sent as "Contact.vcf".
    const QString name = contact.displayName().isEmpty() ? u"Contact"_s : contact.displayName();
    auto attachment = FileAttachment::createWithRelativeFilePath(
        relativePath, name + u".vcf"_s, u"text/x-vcard"_s, info.size(), thumbnail, context);
    if (attachment && !hash.isEmpty())
        attachment->setSha256(hash);
    return attachment;
}

fnd::StringEncoding fallbackCodePage() {
    const auto encodings = LocaleUtils::stringEncodingArray();
    // The last entry of the language's encoding list is taken as its code page; an empty list
    // counts as UTF-8. UTF-8 is replaced too, since readCards asks for a fallback only after the
    // bytes failed to decode as UTF-8.
    const fnd::StringEncoding last = encodings.isEmpty() ? fnd::kUTF8StringEncoding : encodings.last();
    // DOS Latin 1 garbles the Windows files such cards come in; Windows-1252 reads them.
    if (last == fnd::kDOSLatin1StringEncoding || last == fnd::kUTF8StringEncoding)
        return fnd::kWindowsCP1252StringEncoding;
    return last;
}

namespace {

// The Unicode form a card file is written in when it is not UTF-8: UTF-16 or UTF-32 by its
// byte-order mark, else UTF-16 when its first character (a card begins with ASCII) has a zero
// byte on one side; nothing for a file of single bytes.
std::optional<fnd::StringEncoding> unicodeFormOf(const QByteArray& bytes) {
    // The four-byte marks must be tested before the two-byte ones: the UTF-32 little-endian mark
    // FF FE 00 00 begins with FF FE and would otherwise be taken for UTF-16.
    if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4)))
        return fnd::kUTF32LittleEndianStringEncoding;
    if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return fnd::kUTF32BigEndianStringEncoding;
    if (bytes.startsWith("\xFF\xFE"))
        return fnd::kUTF16LittleEndianStringEncoding;
    if (bytes.startsWith("\xFE\xFF"))
        return fnd::kUTF16BigEndianStringEncoding;
    // A leading "B" is 00 42 in big-endian and 42 00 in little-endian form. The size test protects
    // the indexing, and two zero bytes match neither rule.
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0')
        return fnd::kUTF16BigEndianStringEncoding;
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')
        return fnd::kUTF16LittleEndianStringEncoding;
    return std::nullopt;
}

// The cards of the file's bytes and the encoding they were read in (0 when the file could not
// be read).
fnd::Result<QList<std::shared_ptr<VCardParser>>> readCards(const QString& path, fnd::StringEncoding* used) {
    *used = 0;
    // A file over the reader's bound is refused before it is read.
    if (const QFileInfo info(path); info.isFile() && info.size() > VCardParser::kMaxInputBytes)
        return VCardParser::inputTooLargeError(info.size());
    auto bytes = fnd::FileManager::readData(path);
    if (!bytes)
        return bytes.error();
    auto utf8 = fnd::CharsetConverter::create(fnd::kUTF8StringEncoding);
    // Decoding serves only as a test here; its text is dropped and the parser gets the original
    // bytes. Plain ASCII files also take this path, as ASCII is valid UTF-8.
    if (utf8 && utf8->decode(*bytes)) {
        *used = fnd::kUTF8StringEncoding;
        return VCardParser::parseVCard(*bytes);
    }
    TVN_LOG(TVNLOG_WARNING, u"Read VCard String Using NSUTF8StringEncoding Failed");
    // A Unicode file other than UTF-8 is read whole as text; its values carry no code page.
    if (const auto form = unicodeFormOf(*bytes)) {
        // `*used` is set only after the text has been decoded, so both error returns below still
        // report 0.
        auto converter = fnd::CharsetConverter::create(*form);
        if (!converter)
            return converter.error();
        auto text = converter->decode(*bytes);
        if (!text) {
            TVN_LOG(TVNLOG_WARNING, u"Read VCard String Using %@ Failed", converter->name());
            return text.error();
        }
        // The byte-order mark is removed so that the text handed to the parser starts with the
        // card itself.
        if (text->startsWith(QChar(0xFEFF)))
            text->remove(0, 1);
        *used = *form;
        // The parser takes bytes, so the text is converted to UTF-8 and parsed in the same way as
        // a UTF-8 file.
        return VCardParser::parseVCard(text->toUtf8());
    }
    // Otherwise each value is read by its CHARSET, and values without one in the language's code page.
    *used = fallbackCodePage();
    // The encoding is stored before parsing, so it is reported even when the parser returns an
    // error.
    return VCardParser::parseVCard(*bytes, *used);
}

} // namespace

fnd::Result<QList<std::shared_ptr<VCardParser>>> readCardsFromFile(const QString& path,
                                                                   fnd::StringEncoding* usedEncoding) {
    // A local variable collects the encoding because the caller may pass no pointer, while
    // analytics needs the value either way.
    fnd::StringEncoding used = 0;
    auto cards = readCards(path, &used);
    if (usedEncoding)
        *usedEncoding = used;
    // This is sent for failed reads as well, with 0 if no encoding was settled on.
    if (const auto analytics = AnalyticsManager::globalInstance())
        analytics->sendVCardStringEncoding(used);
    return cards;
}

} // namespace ContactVCard
