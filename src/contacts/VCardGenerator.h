// The vCard writer: one stored contact as one vCard 2.1 card (CR LF lines), and a temporary .vcf file
// holding it. Properties come in a fixed order, each only when the contact has a value; values with a
// non-ASCII character or a line feed are quoted-printable (UTF-8), others escaped; the photo line
// (the thumbnail, base64) is folded at 74 characters.
//
// E-mail addresses are written bare (the stored "\"Name\" <address>" form is no address to other
// readers); an address is written when any of its parts is set.
#pragma once

#include "contacts/ContactAddress.h"
#include "platform/foundation/Date.h"

#include <QtCore/QString>
#include <optional>

class ManagedObjectContact;

namespace VCardGenerator {

QString vCardForContact(const ManagedObjectContact& contact);
// Writes the card to a new file (an unguessable name ending in ".vcf") in the temporary folder and
// returns its path; null when it could not be written.
QString tempVCardFileForContact(const ManagedObjectContact& contact);
// The same in `folder` (which must exist): an owner-only file with the vCard attachments' protection.
QString vCardFileForContactInFolder(const ManagedObjectContact& contact, const QString& folder);

// Line builders; each gives "" when there is nothing to write.
QString simpleElement(const QString& nameWithParameters, const QString& value);
QString nameElement(const QString& surName, const QString& givenName, const QString& additionalNames,
                    const QString& prefixes, const QString& suffixes);
QString orgElement(const QString& companyName, const QString& department);
QString photoElement(const QString& pictureType, const QByteArray& pictureData);
QString addressFromContactAddress(const std::optional<ContactAddress>& address, const QString& label);
QString quotedPrintableStringFromString(const QString& value);
QString escapeValue(const QString& value);
// Folds a line of 75 characters or more: after its first 74, then every 73 more, "\r\n ".
QString splitElementIntoMultiLineElement(const QString& line);
QString serializeDate(fnd::Date date);
QString serializeDateTime(fnd::Date date);

} // namespace VCardGenerator
