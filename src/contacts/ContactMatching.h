// Finding contacts that share an e-mail address or a telephone number with another contact or card,
// and the small facts the vCard code needs of a contact (the kind of its notes, its picture's type).
//
// The e-mail attributes of a contact are email1Address to email3Address; its telephone attributes the
// twelve *PhoneNumber/*FaxNumber/companyMainPhone texts (ContactMatching::phoneNumberAttributes()).
#pragma once

#include "platform/store/Predicate.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>
#include <vector>

class ContactAddressSourceProtocol;
class ManagedObjectContact;
class ManagedObjectContactSearchResult;
class TKExchangeAccount;

namespace ContactMatching {

QStringList emailAddressAttributes();
QStringList phoneNumberAttributes();

// Any e-mail attribute containing "<bare address>" ignoring case, or an instant-messaging address
// equal to the bare address ignoring case; nothing for an empty address.
std::optional<store::Predicate> predicateToMatchSimpleEmail(const QString& address);
std::optional<store::Predicate> predicateToMatchEmails(const QStringList& addresses);
// Any telephone attribute equal to the number; nothing for an empty number.
std::optional<store::Predicate> predicateToMatchPhoneNumber(const QString& number);
std::optional<store::Predicate> predicateToMatchPhoneNumbers(const QStringList& numbers);
// For each address given (nil ones left out): any of the three e-mail attributes contains it,
// ignoring case. The first is reduced to its bare address; nothing when all are nil.
std::optional<store::Predicate> predicateToMatchOnSimpleEmail(const QString& email1, const QString& email2,
                                                              const QString& email3);
// The same for three stored (compound) addresses, each reduced to its bare address.
std::optional<store::Predicate> predicateToMatchOnCompoundEmail(const QString& email1, const QString& email2,
                                                                const QString& email3);

// The account's contacts (directory results included) sharing an address or number with the object.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
findContactsMatchingObject(const ContactAddressSourceProtocol& object,
                           const std::shared_ptr<TKExchangeAccount>& account);
// The directory results sharing an address with the contact.
std::optional<std::vector<std::shared_ptr<ManagedObjectContactSearchResult>>>
findMatchingContactsSearch(const ManagedObjectContact& contact);

// 2 (HTML) for "<html>...<body>...</body>...</html>", 1 for other text, nothing for no text.
std::optional<int> detectNotesType(const QString& notes);
// From the picture's first byte: "image/gif", "image/tiff", "image/png", "image/jpeg"; null otherwise.
QString pictureType(const QByteArray& picture);

} // namespace ContactMatching
