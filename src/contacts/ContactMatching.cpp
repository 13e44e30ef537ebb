/*
 * Turns addresses and numbers into store predicates joined by "or", and runs them as fetches for
 * contacts or directory results. A builder with nothing to look for returns nullopt, and the
 * finders pass that on instead of fetching without a criterion. From a finder, nullopt therefore
 * means no criterion, no account or context, or a failed fetch, while an empty vector means that
 * nothing matched. The last two functions classify notes and pictures from their content alone.
 */
#include "contacts/ContactMatching.h"

#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "platform/foundation/RegularExpression.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace ContactMatching {

namespace {
// Returns nullopt for no parts, so that an empty search cannot be mistaken for a predicate that
// matches everything.
std::optional<Predicate> orAll(const std::vector<Predicate>& parts) {
    if (parts.empty())
        return std::nullopt;
    Predicate result = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        result = result || parts[i];
    return result;
}
} // namespace

QStringList emailAddressAttributes() {
    return {u"email1Address"_s, u"email2Address"_s, u"email3Address"_s};
}

QStringList phoneNumberAttributes() {
    return {u"assistantPhoneNumber"_s, u"business2PhoneNumber"_s, u"businessFaxNumber"_s,
            u"businessPhoneNumber"_s,  u"carPhoneNumber"_s,       u"companyMainPhone"_s,
            u"home2PhoneNumber"_s,     u"homeFaxNumber"_s,        u"homePhoneNumber"_s,
            u"mobilePhoneNumber"_s,    u"pagerNumber"_s,          u"radioPhoneNumber"_s};
}

std::optional<Predicate> predicateToMatchSimpleEmail(const QString& address) {
    if (address.isEmpty())
        return std::nullopt;
    const QString bare = ManagedObjectContact::getEmailFromCompoundEmail(address);
    const QString bracketed = u"<%1>"_s.arg(bare);
    std::vector<Predicate> parts;
    for (const QString& attribute : emailAddressAttributes())
        parts.push_back(key(attribute).contains(bracketed, kCaseInsensitive));
    // Equality ignoring case: the address is no pattern ("*" and "?" in it are plain characters).
    for (const QString& attribute : {u"iMAddress"_s, u"iMAddress2"_s, u"iMAddress3"_s})
        parts.push_back(key(attribute).equals(bare, kCaseInsensitive));
    return orAll(parts);
}

std::optional<Predicate> predicateToMatchEmails(const QStringList& addresses) {
    std::vector<Predicate> parts;
    for (const QString& address : addresses) {
        // Empty addresses yield no predicate and drop out; a list of nothing but empty ones gives
        // nullopt.
        if (auto p = predicateToMatchSimpleEmail(address))
            parts.push_back(*p);
    }
    return orAll(parts);
}

std::optional<Predicate> predicateToMatchPhoneNumber(const QString& number) {
    if (number.isEmpty())
        return std::nullopt;
    std::vector<Predicate> parts;
    for (const QString& attribute : phoneNumberAttributes())
        parts.push_back(key(attribute) == number);
    return orAll(parts);
}

std::optional<Predicate> predicateToMatchPhoneNumbers(const QStringList& numbers) {
    std::vector<Predicate> parts;
    for (const QString& number : numbers) {
        if (auto p = predicateToMatchPhoneNumber(number))
            parts.push_back(*p);
    }
    return orAll(parts);
}

std::optional<Predicate> predicateToMatchOnSimpleEmail(const QString& email1, const QString& email2,
                                                       const QString& email3) {
    std::vector<Predicate> parts;
    // Only the first address is reduced here, so the second and third must already be bare to
    // match a stored address whose name is written differently.
    const QStringList given = {email1.isNull() ? QString()
                                               : ManagedObjectContact::getEmailFromCompoundEmail(email1),
                               email2, email3};
    for (const QString& address : given) {
        if (address.isNull())
            continue;
        parts.push_back(key(u"email1Address"_s).contains(address, kCaseInsensitive) ||
                        key(u"email2Address"_s).contains(address, kCaseInsensitive) ||
                        key(u"email3Address"_s).contains(address, kCaseInsensitive));
    }
    return orAll(parts);
}

std::optional<Predicate> predicateToMatchOnCompoundEmail(const QString& email1, const QString& email2,
                                                         const QString& email3) {
    const auto bare = [](const QString& text) {
        // Nil must stay nil, because predicateToMatchOnSimpleEmail leaves out null addresses only.
        return text.isNull() ? QString() : ManagedObjectContact::getEmailFromCompoundEmail(text);
    };
    return predicateToMatchOnSimpleEmail(bare(email1), bare(email2), bare(email3));
}

std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
findContactsMatchingObject(const ContactAddressSourceProtocol& object,
                           const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    const auto emails = ManagedObjectContact::allEmailAddressesValuesForObject(&object);
    const auto phones = ManagedObjectContact::allPhoneNumberValuesForObject(&object);
    const auto e =
        emails ? predicateToMatchEmails(QStringList(emails->begin(), emails->end())) : std::nullopt;
    const auto p =
        phones ? predicateToMatchPhoneNumbers(QStringList(phones->begin(), phones->end())) : std::nullopt;
    // Either kind of match is enough: a contact sharing only a phone number is found even when the
    // object also has e-mail addresses.
    std::optional<Predicate> d;
    if (e && p)
        d = *e || *p;
    else if (e)
        d = e;
    else if (p)
        d = p;
    // An object with neither address nor number stops here; the account condition alone would
    // select all of the account's contacts.
    if (!d)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(ManagedObjectContact::entityName());
    // The alternatives are already one predicate, so the account condition applies to all of them
    // and not just to the last.
    request.predicate = *d && key(_ManagedObjectContactRelationships::exchangeAccount) == account;
    auto rows = account->managedObjectContext()->fetch<ManagedObjectContact>(request);
    if (!rows)
        return std::nullopt;
    return std::move(*rows);
}

std::optional<std::vector<std::shared_ptr<ManagedObjectContactSearchResult>>>
findMatchingContactsSearch(const ManagedObjectContact& contact) {
    const auto predicate = predicateToMatchOnCompoundEmail(contact.email1Address(), contact.email2Address(),
                                                           contact.email3Address());
    // The search runs in the contact's own context, so a contact that has none gives nullopt. The
    // request below carries no account condition, unlike the one in findContactsMatchingObject.
    const auto context = contact.managedObjectContext();
    if (!predicate || !context)
        return std::nullopt;
    auto request = FetchRequest::withEntityName(ManagedObjectContactSearchResult::entityName());
    request.includesSubentities = false;
    request.predicate = *predicate;
    auto rows = context->fetch<ManagedObjectContactSearchResult>(request);
    if (!rows)
        return std::nullopt;
    return std::move(*rows);
}

std::optional<int> detectNotesType(const QString& notes) {
    if (notes.isEmpty())
        return std::nullopt;
    fnd::RegularExpression::Options options;
    options.caseInsensitive = true;
    // Lets ".*" cross line breaks, so HTML notes spread over several lines are recognised.
    options.dotMatchesLineSeparators = true;
    // Compiled once, on the first call with text, and reused. The tags must appear without
    // attributes: "<html><body>Hi</body></html>" gives 2, but a body tag with a style gives 1.
    static const auto expression =
        fnd::RegularExpression::create(u"<html>.*<body>.*</body>.*</html>"_s, options);
    if (expression && expression->firstMatch(notes))
        return 2;
    return 1;
}

QString pictureType(const QByteArray& picture) {
    if (picture.isEmpty())
        return QString();
    // Where char is signed, 0x89 and 0xFF would be negative and miss their cases without the cast.
    // Only this one byte is examined, so a result does not prove that the data is a readable
    // picture.
    switch (static_cast<uchar>(picture.at(0))) {
    case 0x47:
        return u"image/gif"_s;
    case 0x49:
    case 0x4D:
        return u"image/tiff"_s;
    case 0x89:
        return u"image/png"_s;
    case 0xFF:
        return u"image/jpeg"_s;
    default:
        return QString();
    }
}

} // namespace ContactMatching
