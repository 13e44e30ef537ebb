// The Contacts page (1) and the Contacts2 page (12): a contact item of a Sync or Search reply.
// Both are code-page parsers: each parseElement() call reads one element and replaces the value read
// before; Categories and Children containers append to their lists (two containers in one item
// append to the same list). The three e-mail addresses and the first, middle and last names are read
// with every newline removed (a value the server folded arrives as one line); other texts are kept as
// sent. Dates use the text-date format "yyyy-MM-dd'T'HH:mm:ss.SSS'Z'" (GMT); text in another format
// gives nil, as does a Picture that is not valid base64; a WeightedRank with non-digits fails the
// reply with ParserException. The protocol 2.5 body elements and CompressedRTF are skipped.
#pragma once

#include "activesync/elements/ElementParser.h"

#include <QtCore/QStringList>

class ContactsParser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    std::optional<fnd::Date> anniversary;
    QString assistantName;
    QString assistantPhoneNumber;
    std::optional<fnd::Date> birthday;
    QString business2PhoneNumber;
    QString businessAddressCity;
    QString businessAddressCountry;
    QString businessAddressPostalCode;
    QString businessAddressState;
    QString businessAddressStreet;
    QString businessFaxNumber;
    QString businessPhoneNumber;
    QString carPhoneNumber;
    QString companyName;
    QString department;
    QString email1Address;
    QString email2Address;
    QString email3Address;
    QString fileAs;
    QString firstName;
    QString home2PhoneNumber;
    QString homeAddressCity;
    QString homeAddressCountry;
    QString homeAddressPostalCode;
    QString homeAddressState;
    QString homeAddressStreet;
    QString homeFaxNumber;
    QString homePhoneNumber;
    QString jobTitle;
    QString lastName;
    QString middleName;
    QString mobilePhoneNumber;
    QString officeLocation;
    QString otherAddressCity;
    QString otherAddressCountry;
    QString otherAddressPostalCode;
    QString otherAddressState;
    QString otherAddressStreet;
    QString pagerNumber;
    QString radioPhoneNumber;
    QString spouse;
    QString suffix;
    QString title;
    QString webPage;
    QString yomiCompanyName;
    QString yomiFirstName;
    QString yomiLastName;
    QByteArray picture;
    QString alias;
    std::optional<qint64> weightedRank;
    QStringList categories;
    QStringList children;
};

class Contacts2Parser : public ElementParser {
public:
    using ElementParser::ElementParser;
    void parseElement(qint64 tag) override;

    QString customerId;
    QString governmentId;
    QString iMAddress;
    QString iMAddress2;
    QString iMAddress3;
    QString managerName;
    QString companyMainPhone;
    QString accountName;
    QString nickName;
    QString mMS;
};
