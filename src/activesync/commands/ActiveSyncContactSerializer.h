// The contact properties of a Sync Add or Change: ActiveSyncContactSerializer writes one contact
// inside the command's ApplicationData element (Contacts page 1, Contacts2 page 12, AirSyncBase page
// 17), the same elements for every protocol version.
//
// The contact is handed over as an ActiveSyncContact value, filled from the stored contact on its
// store context's thread (ManagedObjectContact::activeSyncContact()); writing then needs no store.
// A picture whose base64 text would reach 49,152 characters is shrunk by halving its pixel size, up
// to 7 times (ContactImageScaling).
#pragma once

#include "activesync/wbxml/Serializer.h"
#include "platform/foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

// The fields of a contact the serializer writes. Strings are nil or empty when unset.
struct ActiveSyncContact {
    QString accountName;
    QString alias;
    QString assistantName;
    QString assistantPhoneNumber;
    QString business2PhoneNumber;
    QString businessAddressCity;
    QString businessAddressCountry;
    QString businessAddressPostalCode;
    QString businessAddressState;
    QString businessAddressStreet;
    QString businessFaxNumber;
    QString businessPhoneNumber;
    QString carPhoneNumber;
    QString companyMainPhone;
    QString companyName;
    QString customerId;
    QString department;
    QString email1Address;
    QString email2Address;
    QString email3Address;
    QString fileAs;
    QString firstName;
    QString governmentId;
    QString home2PhoneNumber;
    QString homeAddressCity;
    QString homeAddressCountry;
    QString homeAddressPostalCode;
    QString homeAddressState;
    QString homeAddressStreet;
    QString homeFaxNumber;
    QString homePhoneNumber;
    QString iMAddress;
    QString iMAddress2;
    QString iMAddress3;
    QString itemId;
    QString jobTitle;
    QString lastName;
    QString managerName;
    QString middleName;
    QString mMS;
    QString mobilePhoneNumber;
    QString nickName;
    QString notes;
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
    std::optional<fnd::Date> anniversary;
    std::optional<fnd::Date> birthday;
    std::optional<qint64> weightedRank;
    std::optional<qint64> notesType;
    QByteArray picture;
    // The names of the category and child records, in the stored sets' order.
    QStringList categories;
    QStringList children;
};

namespace ActiveSyncContactSerializer {

inline constexpr int kMaximumCategories = 300;
inline constexpr int kMaximumChildren = 300;
inline constexpr qsizetype kMaximumPictureBase64Length = 0xC000;
inline constexpr int kMaximumPictureHalvings = 7;

// Every property, in the order the server expects (strings only when non-empty, dates and numbers
// only when set; Picture and the AirSyncBase Body always).
void serializeApplicationDataElements(const ActiveSyncContact& contact, Serializer& serializer);
// The Categories block (nothing when there are none), at most 300 Category elements.
void serializeCategories(const ActiveSyncContact& contact, Serializer& serializer);
// The Children block (nothing when there are none), at most 300 Child elements.
void serializeChildren(const ActiveSyncContact& contact, Serializer& serializer);
// The base64 text written as the Picture: empty for no picture, or for one that 7 halvings do not
// bring under the limit (logged as a warning).
QString pictureText(const QByteArray& picture);

} // namespace ActiveSyncContactSerializer

// Picture data tests and halving.
namespace ContactImageScaling {

// Longer than 4 bytes and beginning FF D8 FF E0 (a JFIF JPEG).
bool isJPEGData(const QByteArray& data);
// Longer than 8 bytes with bytes 1 to 7 "PNG" CR LF SUB LF (byte 0 may hold any value).
bool isPNGData(const QByteArray& data);
// The image redrawn at `scale` (its width and height multiplied and truncated to whole pixels) with
// smooth interpolation, as PNG data; empty when the data is no image Qt can read (any format Qt's
// image readers know, JPEG recognised by FF D8 FF whatever follows) or the result would be empty.
QByteArray scaleContactImageDataToScale(const QByteArray& data, double scale);

} // namespace ContactImageScaling
