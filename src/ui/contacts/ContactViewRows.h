// The rows of the contact screen without a window: which field of the contact each table position
// stands for, the value and label a row shows, the section titles and the captions of the add
// buttons, which sections and rows exist in view mode and in edit mode, the row an "Add" button
// reveals, the value an added row starts with, writing an edited value back into the contact, the
// rows the label chooser offers, and the accessibility identifiers of the rows' fields.
//
// The table has eleven sections of fixed row counts once a contact is set (none without one):
//   0 header (one dictionary of names, picture and state), 1 signing certificate, 2 phone (12),
//   3 internet (e-mail 1-3, instant-messaging 1-3, web page), 4 alias, 5 address (work, home,
//   other), 6 company (assistant, manager), 7 personal (6), 8 dates (birthday, anniversary),
//   9 notes, 10 FaceTime.
// A row without a value stays in the table; the screen gives it height 0.
//
// Values are QVariants: texts as QString, a missing value as an invalid QVariant. The header and
// address rows carry QVariantMaps keyed by the constants below, a missing part as an invalid
// QVariant (a key that is absent leaves its field alone when written back).
//
// In view mode a text counts when it has characters; in edit mode a field counts when it is set at
// all, the empty text included (an added row starts empty so that it shows). Dates are shown and
// read in UTC with the locale's "MMM d yyyy", a stored birthday moved to the calendar day it
// stands for. Main thread only (the contact's context's thread).
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/IndexPath.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CertificateInfo;
class ManagedObjectContact;

namespace ContactSections {
enum : int {
    Header = 0,
    Certificate = 1,
    Phone = 2,
    Internet = 3,
    Alias = 4,
    Address = 5,
    Company = 6,
    Personal = 7,
    Dates = 8,
    Notes = 9,
    FaceTime = 10,
    Count = 11,
};
} // namespace ContactSections

// Keys of the header dictionary.
namespace ContactHeaderKeys {
inline constexpr auto contactDisplayName = u"contactDisplayName";
inline constexpr auto contactFirstName = u"contactFirstName";
inline constexpr auto contactLastName = u"contactLastName";
inline constexpr auto contactJobTitle = u"contactJobTitle";
inline constexpr auto contactOffice = u"contactOffice";
inline constexpr auto contactDepartment = u"contactDepartment";
inline constexpr auto contactCompany = u"contactCompany";
inline constexpr auto contactPictureData = u"contactPictureData";
inline constexpr auto contactThumbnailData = u"contactThumbnailData";
inline constexpr auto contactPersisted = u"contactPersisted";
inline constexpr auto addVipMode = u"addVipMode";
inline constexpr auto contactHasVipContact = u"contactHasVipContact";
inline constexpr auto contactHasEmailAddress = u"contactHasEmailAddress";
} // namespace ContactHeaderKeys

// Keys of the address dictionary (and of the address cell's fields).
namespace ContactAddressKeys {
inline constexpr auto contactAddressStreet = u"contactAddressStreet";
inline constexpr auto contactAddressCity = u"contactAddressCity";
inline constexpr auto contactAddressState = u"contactAddressState";
inline constexpr auto contactAddressPostalCode = u"contactAddressPostalCode";
inline constexpr auto contactAddressCountry = u"contactAddressCountry";
// The five in the order street, city, state, postal code, country.
QStringList all();
} // namespace ContactAddressKeys

class ContactViewRows {
public:
    // Section 0: whether the screen picks a VIP. The screen answers the FaceTime policies when
    // asked (they are read anew each time).
    struct Context {
        bool addVipMode = false;
        std::function<bool()> faceTimeAllowed; // video or audio
    };

    ContactViewRows();

    const std::shared_ptr<ManagedObjectContact>& contact() const { return contact_; }
    void setContact(std::shared_ptr<ManagedObjectContact> contact) { contact_ = std::move(contact); }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { editing_ = editing; }
    const std::shared_ptr<CertificateInfo>& certificateInfo() const { return certificateInfo_; }
    void setCertificateInfo(std::shared_ptr<CertificateInfo> info) { certificateInfo_ = std::move(info); }
    Context& context() { return context_; }

    static qsizetype numberOfSections(bool hasContact) { return hasContact ? ContactSections::Count : 0; }
    static qsizetype numberOfRowsInSection(qsizetype section);

    // ---- Fields
    // The contact attribute of a text or date row (sections 2, 3, 4, 6, 7, 8, 9); empty otherwise.
    static QString fieldKey(const fnd::IndexPath& indexPath);
    // The stored text of a text row as it is (null: nil): what row heights go by.
    QString fieldText(const fnd::IndexPath& indexPath) const;
    std::optional<fnd::Date> fieldDate(qsizetype row) const;

    // ---- Values, labels, titles
    QVariant valueForIndexPath(const fnd::IndexPath& indexPath) const;
    QVariantMap headerDictionary() const;
    QVariantMap addressDictionary(qsizetype row) const;
    // Localised; empty for rows and sections without one.
    QString labelForIndexPath(const fnd::IndexPath& indexPath) const;
    static QString titleForHeaderInSection(qsizetype section);
    static QString titleForFooterInSection(qsizetype section);
    // The value an added row starts with: the empty text, an address of five empty texts, or today
    // (its calendar day) for a date.
    static QVariant blankDataForSection(qsizetype section);

    // ---- Which sections and rows exist (following the mode)
    bool hasDataForSection(qsizetype section) const;
    bool hasEmptyRowInSection(qsizetype section) const;
    // 2 a property section, 1 the FaceTime section when shown, 0 a section not shown.
    int sectionType(qsizetype section) const;
    bool hasDataForAddress(qsizetype row) const;
    // Any of mobile, work, work 2, home and home 2 phones or the three e-mail addresses.
    bool hasDataForFaceTime() const;
    // Whether the row holds a value in the current mode (what decides a height above 0).
    bool rowHasValue(const fnd::IndexPath& indexPath) const;
    // The first row of the section without a value (edit mode), in row order; none when every row
    // has one or for sections without an add button.
    std::optional<qsizetype> firstEmptyRowForSection(qsizetype section) const;
    // The label chooser's rows for a tapped row: the tapped row first, then every other row of its
    // section that has no value, in row order (sections 2 to 8).
    std::vector<fnd::IndexPath> labelChoicesForIndexPath(const fnd::IndexPath& indexPath) const;

    // ---- Writing back
    // Sections 1, 4 and 10 are read-only.
    void setRowValue(const QVariant& value, const fnd::IndexPath& indexPath);

    // ---- Dates
    // "MMM d yyyy" of the locale ("d," becomes "d"), in UTC.
    const std::shared_ptr<fnd::DateFormatter>& dateFormatter() const;
    // The text a stored birthday or anniversary shows: its calendar day, formatted.
    QString textForStoredDate(fnd::Date stored) const;

    // ---- Accessibility identifiers of the rows' fields (empty: none)
    static QString accessibilityIdentifierForIndexPath(const fnd::IndexPath& indexPath);
    // Section 5: the five fields' identifiers by address key; empty for other rows.
    static QVariantMap accessibilityIdentifiersForAddressRow(qsizetype row);

private:
    bool displayHasDataForSection(qsizetype section) const;
    bool editHasEmptyRowInSection(qsizetype section) const;
    void setHeaderValue(const QVariantMap& header);
    void setAddressValue(const QVariantMap& address, qsizetype row);

    std::shared_ptr<ManagedObjectContact> contact_;
    std::shared_ptr<CertificateInfo> certificateInfo_;
    Context context_;
    mutable std::shared_ptr<fnd::DateFormatter> dateFormatter_;
    bool editing_ = false;
};
