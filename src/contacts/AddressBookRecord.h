// One person record of the device address book as the export fills it: single values, labelled
// multi-values and an image, written as one vCard 3.0 (vdir storage, see IOSAddressBook).
//
// Labels are the address book's: the standard ones ("_$!<Home>!$_", "_$!<Work>!$_", "_$!<Mobile>!$_",
// ...) become TYPE parameters where vCard has a word for them; every other label is written as a
// grouped X-ABLabel line beside its value.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <optional>

namespace ABLabel {
inline const QString kHome = QStringLiteral("_$!<Home>!$_");
inline const QString kWork = QStringLiteral("_$!<Work>!$_");
inline const QString kOther = QStringLiteral("_$!<Other>!$_");
inline const QString kMobile = QStringLiteral("_$!<Mobile>!$_");
inline const QString kHomeFax = QStringLiteral("_$!<HomeFAX>!$_");
inline const QString kWorkFax = QStringLiteral("_$!<WorkFAX>!$_");
inline const QString kPager = QStringLiteral("_$!<Pager>!$_");
inline const QString kAnniversary = QStringLiteral("_$!<Anniversary>!$_");
inline const QString kHomePage = QStringLiteral("_$!<HomePage>!$_");
inline const QString kManager = QStringLiteral("_$!<Manager>!$_");
inline const QString kAssistant = QStringLiteral("_$!<Assistant>!$_");
inline const QString kChild = QStringLiteral("_$!<Child>!$_");
} // namespace ABLabel

// The single-value properties.
enum class ABProperty {
    FirstName,
    LastName,
    MiddleName,
    Prefix,
    Suffix,
    Nickname,
    FirstNamePhonetic,
    LastNamePhonetic,
    Organization,
    JobTitle,
    Department,
    Note,
};

// The multi-value properties.
enum class ABMultiProperty { Email, Phone, Address, Date, InstantMessage, Url, RelatedNames };

// Keys of the address and instant-message dictionaries.
namespace ABKey {
inline const QString kStreet = QStringLiteral("Street");
inline const QString kCity = QStringLiteral("City");
inline const QString kState = QStringLiteral("State");
inline const QString kZIP = QStringLiteral("ZIP");
inline const QString kCountry = QStringLiteral("Country");
inline const QString kService = QStringLiteral("service");
inline const QString kUsername = QStringLiteral("username");
} // namespace ABKey

struct AddressBookRecord {
    struct Entry {
        QString label;
        QVariant value; // QString, QDate or QVariantMap by property
        bool operator==(const Entry& other) const { return label == other.label && value == other.value; }
    };

    qint32 recordId = 0; // 0 until the record is added
    QString uid;
    QMap<ABProperty, QString> values;
    std::optional<QDate> birthday;
    QMap<ABMultiProperty, QList<Entry>> multiValues;
    QByteArray imageData;

    QString value(ABProperty property) const { return values.value(property); }
    void setValue(ABProperty property, const QString& text) { values.insert(property, text); }
    QList<Entry> multiValue(ABMultiProperty property) const { return multiValues.value(property); }
    void setMultiValue(ABMultiProperty property, const QList<Entry>& entries) {
        multiValues.insert(property, entries);
    }

    // The card (CR LF lines folded at 75 octets).
    QByteArray toVCard() const;
    // The record id a stored card carries; nothing when it has none.
    static std::optional<qint32> recordIdOfVCard(const QByteArray& card);
};
