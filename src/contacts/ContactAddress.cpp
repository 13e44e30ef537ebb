/*
 * Converts between the flat address attributes of a contact or card and two value types, with
 * attributeNames as the one map from address type to attribute names. Reading and writing pick
 * names from that list by position, so its order is a contract between all the functions that use
 * it. ContactAddress keeps nil and empty text apart and compares exactly, while StreetAddress
 * trims its texts and treats nil and empty alike. An unknown type yields an empty list, which
 * makes reads return nothing and writes do nothing.
 */
#include "contacts/ContactAddress.h"

#include "contacts/ManagedObjectContact.h"
#include "util/LocaleUtils.h"
#include "util/StringUtils.h"

#include <QtCore/QHash>

// Callers index the result from 0 to 4 without looking at the names, so a reordering here would
// silently swap fields there. Type 1, for example, gives "businessAddressStreet" first and
// "businessAddressCountry" last.
QStringList ContactAddress::attributeNames(int addressType) {
    QString prefix;
    switch (addressType) {
    case ContactAddressTypeHome:
        prefix = QStringLiteral("home");
        break;
    case ContactAddressTypeBusiness:
        prefix = QStringLiteral("business");
        break;
    case ContactAddressTypeOther:
        prefix = QStringLiteral("other");
        break;
    default:
        // The empty list is the signal for an unknown type; callers test for it before they index.
        return {};
    }
    return {prefix + u"AddressStreet", prefix + u"AddressCity", prefix + u"AddressState",
            prefix + u"AddressPostalCode", prefix + u"AddressCountry"};
}

std::optional<ContactAddress>
ContactAddress::addressFromAddressSource(const ContactAddressSourceProtocol& source, int addressType) {
    const QStringList names = attributeNames(addressType);
    if (names.isEmpty())
        return std::nullopt;
    ContactAddress address;
    address.addressStreet = source.stringField(names[0]);
    address.addressCity = source.stringField(names[1]);
    address.addressState = source.stringField(names[2]);
    address.addressPostalCode = source.stringField(names[3]);
    address.addressCountry = source.stringField(names[4]);
    // One nil text rejects the whole address: a city with four nil texts gives nothing, while a
    // city with four empty texts gives an address.
    if (address.addressStreet.isNull() || address.addressCity.isNull() || address.addressState.isNull() ||
        address.addressPostalCode.isNull() || address.addressCountry.isNull())
        return std::nullopt;
    return address;
}

ContactAddress ContactAddress::emptyStringContactAddress() {
    // A literal "" is empty but not null. A default QString would be nil, which areStringsEqual
    // tells apart and addressFromAddressSource rejects.
    const QString empty = QStringLiteral("");
    return ContactAddress{empty, empty, empty, empty, empty};
}

void ContactAddress::setAddressInObject(ContactAddressSourceProtocol& object, int addressType) const {
    const QStringList names = attributeNames(addressType);
    if (names.isEmpty())
        return;
    object.setStringField(names[0], addressStreet);
    object.setStringField(names[1], addressCity);
    object.setStringField(names[2], addressState);
    object.setStringField(names[3], addressPostalCode);
    object.setStringField(names[4], addressCountry);
}

bool ContactAddress::areStringsEqual(const QString& a, const QString& b) {
    // Qt's == treats a null and an empty QString as equal, so nil has to be settled before the
    // comparison.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

bool ContactAddress::isEqualToContactAddress(const ContactAddress& other) const {
    return areStringsEqual(addressCity, other.addressCity) &&
           areStringsEqual(addressCountry, other.addressCountry) &&
           areStringsEqual(addressPostalCode, other.addressPostalCode) &&
           areStringsEqual(addressState, other.addressState) &&
           areStringsEqual(addressStreet, other.addressStreet);
}

// Built from the same five fields as isEqualToContactAddress, so equal addresses hash alike. XOR
// ignores order: swapping city and state gives the same hash, and equality must then tell the two
// apart.
size_t ContactAddress::hash() const {
    const auto h = [](const QString& s) -> size_t { return s.isNull() ? 0 : qHash(s); };
    return h(addressCity) ^ h(addressCountry) ^ h(addressPostalCode) ^ h(addressState) ^ h(addressStreet);
}

bool ContactAddress::hasAnyValue() const {
    return !addressStreet.isEmpty() || !addressCity.isEmpty() || !addressState.isEmpty() ||
           !addressPostalCode.isEmpty() || !addressCountry.isEmpty();
}

// Each helper adds a field with its separator, so an empty field mostly leaves no gap. In Western
// order "1 Main St", "Springfield", "IL", "62701", "USA" becomes three lines: the street,
// "Springfield IL 62701", then "USA".
QString ContactAddress::formatAddress() const {
    QString text;
    const auto line = [&text](const QString& field) {
        if (!field.isEmpty())
            text += field + u'\n';
    };
    const auto spaced = [&text](const QString& field) {
        if (!field.isEmpty())
            text += field + u' ';
    };
    const auto bare = [&text](const QString& field) {
        if (!field.isEmpty())
            text += field;
    };
    const auto ending = [&text](const QString& field) {
        // The newline goes in front of the field and only when text precedes it, so a country on
        // its own does not start with a blank line.
        const QString newline = text.isEmpty() ? QString() : QStringLiteral("\n");
        text += newline + field;
    };
    if (LocaleUtils::isAddressOrderJA()) {
        line(addressPostalCode);
        spaced(addressCountry);
        spaced(addressState);
        spaced(addressCity);
        bare(addressStreet);
    } else if (LocaleUtils::isAddressOrderZHKO()) {
        line(addressCountry);
        spaced(addressState);
        spaced(addressCity);
        bare(addressStreet);
        ending(addressPostalCode);
    } else {
        line(addressStreet);
        spaced(addressCity);
        spaced(addressState);
        bare(addressPostalCode);
        ending(addressCountry);
    }
    return text;
}

StreetAddress::StreetAddress(const ManagedObjectContact& contact, int addressType) {
    const QStringList names = ContactAddress::attributeNames(addressType);
    if (names.isEmpty())
        return;
    // Nil stays null and a blank text becomes empty; the tests below use isEmpty() and see no
    // difference.
    const auto trimmed = [&contact](const QString& key) {
        const QString value = contact.stringField(key);
        return value.isNull() ? QString() : value.trimmed();
    };
    streetName = trimmed(names[0]);
    city = trimmed(names[1]);
    state = trimmed(names[2]);
    postalCode = trimmed(names[3]);
    country = trimmed(names[4]);
}

bool StreetAddress::addressComponentMatchesOtherAddressComponent(const QString& a, const QString& b) {
    if (a.isEmpty() && b.isEmpty())
        return true;
    // A component missing on one side counts as a difference, so an address without its postal
    // code does not match the same address with one.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return StringUtils::isCaseInsensitiveEqualToString(a, b);
}

bool StreetAddress::looselyMatchesOtherAddress(const StreetAddress& other) const {
    return addressComponentMatchesOtherAddressComponent(streetName, other.streetName) &&
           addressComponentMatchesOtherAddressComponent(postalCode, other.postalCode) &&
           addressComponentMatchesOtherAddressComponent(city, other.city) &&
           addressComponentMatchesOtherAddressComponent(state, other.state) &&
           addressComponentMatchesOtherAddressComponent(country, other.country);
}

bool StreetAddress::isEmpty() const {
    return streetName.isEmpty() && city.isEmpty() && state.isEmpty() && postalCode.isEmpty() &&
           country.isEmpty();
}

// This address is the one to be filled and `other` the source. A single non-empty component here,
// such as a city, forbids the merge, so parts of two addresses are not mixed.
bool StreetAddress::canMergeOtherAddress(const StreetAddress& other) const {
    return isEmpty() && !other.isEmpty();
}

// Overwrites all five attributes, with null texts too, and does not look at what the contact
// holds; canMergeOtherAddress is the test to make beforehand.
void StreetAddress::mergeIntoContact(ManagedObjectContact& contact, int addressType) const {
    const QStringList names = ContactAddress::attributeNames(addressType);
    if (names.isEmpty())
        return;
    contact.setStringField(names[0], streetName);
    contact.setStringField(names[1], city);
    contact.setStringField(names[2], state);
    // Country is written before postal code, but the indexes 4 and 3 still follow the order of
    // attributeNames.
    contact.setStringField(names[4], country);
    contact.setStringField(names[3], postalCode);
}
