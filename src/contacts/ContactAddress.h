// Postal addresses of contacts. A contact (and a card read from vCard) keeps its three addresses as
// fifteen flat texts; ContactAddress is one of them as a structured value, StreetAddress a trimmed copy
// with the loose tests the contact merge uses. Address types: 0 home, 1 business, 2 other.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class ManagedObjectContact;

// Anything that holds a contact's fields by their attribute names ("homeAddressCity", "firstName",
// ...): the stored contact and the vCard reader's card. A null text is nil.
class ContactAddressSourceProtocol {
public:
    virtual ~ContactAddressSourceProtocol() = default;
    virtual QString stringField(const QString& key) const = 0;
    virtual void setStringField(const QString& key, const QString& value) = 0;
};

enum ContactAddressType : int {
    ContactAddressTypeHome = 0,
    ContactAddressTypeBusiness = 1,
    ContactAddressTypeOther = 2
};

class ContactAddress {
public:
    QString addressStreet;
    QString addressCity;
    QString addressState;
    QString addressPostalCode;
    QString addressCountry;

    // The five flat attribute names of a type, in the order street, city, state, postal code,
    // country; empty for an unknown type.
    static QStringList attributeNames(int addressType);

    // The address of that type when all five texts are non-nil (an empty text counts as present).
    static std::optional<ContactAddress> addressFromAddressSource(const ContactAddressSourceProtocol& source,
                                                                  int addressType);
    static std::optional<ContactAddress>
    businessAddressFromAddressSource(const ContactAddressSourceProtocol& source) {
        return addressFromAddressSource(source, ContactAddressTypeBusiness);
    }
    static std::optional<ContactAddress>
    homeAddressFromAddressSource(const ContactAddressSourceProtocol& source) {
        return addressFromAddressSource(source, ContactAddressTypeHome);
    }
    static std::optional<ContactAddress>
    otherAddressFromAddressSource(const ContactAddressSourceProtocol& source) {
        return addressFromAddressSource(source, ContactAddressTypeOther);
    }
    static ContactAddress emptyStringContactAddress();

    // Writes the five texts (nil ones too) into the object's attributes of that type.
    void setAddressInObject(ContactAddressSourceProtocol& object, int addressType) const;
    void setBusinessAddressInObject(ContactAddressSourceProtocol& object) const {
        setAddressInObject(object, ContactAddressTypeBusiness);
    }
    void setHomeAddressInObject(ContactAddressSourceProtocol& object) const {
        setAddressInObject(object, ContactAddressTypeHome);
    }
    void setOtherAddressInObject(ContactAddressSourceProtocol& object) const {
        setAddressInObject(object, ContactAddressTypeOther);
    }

    // Nil equals only nil; an empty text is not nil.
    static bool areStringsEqual(const QString& a, const QString& b);
    bool isEqualToContactAddress(const ContactAddress& other) const;
    bool operator==(const ContactAddress& other) const { return isEqualToContactAddress(other); }
    size_t hash() const;
    // Whether any of the five texts is non-empty.
    bool hasAnyValue() const;

    // Multi-line display text in the order of the device language (Japanese; Chinese and Korean;
    // Western).
    QString formatAddress() const;
};

class StreetAddress {
public:
    StreetAddress() = default;
    StreetAddress(const ManagedObjectContact& contact, int addressType);

    QString streetName;
    QString city;
    QString state;
    QString postalCode;
    QString country;

    // Both empty, or equal ignoring case.
    static bool addressComponentMatchesOtherAddressComponent(const QString& a, const QString& b);
    bool looselyMatchesOtherAddress(const StreetAddress& other) const;
    bool canMergeOtherAddress(const StreetAddress& other) const;
    void mergeIntoContact(ManagedObjectContact& contact, int addressType) const;
    bool isEmpty() const;
};
