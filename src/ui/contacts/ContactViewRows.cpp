/*
 * Maps the section and row positions of the contact table to the attributes of one contact, in
 * both directions. Static row tables give each field row its attribute, label and identifier, and
 * the reading and writing methods find them through the same lookup, so a row shows and stores the
 * same attribute. Values leave as variants, maps for the header and the addresses, and come back
 * through setRowValue in the same shapes. The answers to what exists depend on the shared editing
 * flag: in view mode a row needs text, in edit mode a text that is not null is enough.
 */
#include "ui/contacts/ContactViewRows.h"

#include "contacts/ContactAddress.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "smime/CertificateInfo.h"
#include "ui/contacts/ContactScreenSupport.h"
#include "util/DateCategory.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <array>

using namespace Qt::StringLiterals;
namespace S = ContactSections;
namespace H = ContactHeaderKeys;
namespace A = ContactAddressKeys;

namespace {

// One text or date row: the contact attribute, the label's key and the field's identifier.
struct FieldRow {
    // The attribute name handed to the contact's stringField and setStringField; the two date rows
    // have one too, but their values go through the birthday and anniversary accessors.
    const char16_t* key;
    // Passed through localization before it is shown; null for a row without a label.
    const char16_t* label;
    const char16_t* identifier;
};

// The position in the table is the row number: row 5 is business2PhoneNumber with the label Work
// 2. numberOfRowsInSection repeats the size as a literal, so adding or removing an entry here
// needs the same change there; otherwise the new row is out of range or the last row has no field.
const std::array<FieldRow, 12> kPhoneRows{{
    {u"mobilePhoneNumber", u"Mobile", u"kMobilePhoneNumberTextFieldIdentifier"},
    {u"businessPhoneNumber", u"Work", u"kBusinessPhoneNumberTextFieldIdentifier"},
    {u"homePhoneNumber", u"Home", u"kHomePhoneNumberTextFieldIdentifier"},
    {u"homeFaxNumber", u"Fax", u"kHomeFaxNumberTextFieldIdentifier"},
    {u"pagerNumber", u"Pager", u"kPagerNumberTextFieldIdentifier"},
    {u"business2PhoneNumber", u"Work 2", u"kBusiness2PhoneNumberTextFieldIdentifier"},
    {u"assistantPhoneNumber", u"Assistant", u"kAssistantPhoneNumberTextFieldIdentifier"},
    {u"companyMainPhone", u"Company", u"kCompanyMainPhoneTextFieldIdentifier"},
    {u"home2PhoneNumber", u"Home 2", u"kHome2PhoneNumberTextFieldIdentifier"},
    {u"radioPhoneNumber", u"Radio", u"kRadioPhoneNumberTextFieldIdentifier"},
    {u"carPhoneNumber", u"Car", u"kCarPhoneNumberTextFieldIdentifier"},
    {u"businessFaxNumber", u"WorkFax", u"kBusinessFaxNumberTextFieldIdentifier"},
}};
const std::array<FieldRow, 7> kInternetRows{{
    {u"email1Address", u"Work Email", u"kEmail1AddressTextFieldIdentifier"},
    {u"email2Address", u"Home Email", u"kEmail2AddressTextFieldIdentifier"},
    {u"email3Address", u"Email", u"kEmail3AddressTextFieldIdentifier"},
    {u"iMAddress", u"IM Address 1", u"kIMAddressTextFieldIdentifier"},
    {u"iMAddress2", u"IM Address 2", u"kIMAddress2TextFieldIdentifier"},
    {u"iMAddress3", u"IM Address 3", u"kIMAddress3TextFieldIdentifier"},
    {u"webPage", u"Web page", u"kWebPageTextFieldIdentifier"},
}};
// This row is read and shown but not written: setRowValue returns without a change for the alias
// section.
const std::array<FieldRow, 1> kAliasRows{{{u"alias", u"Alias", u"kContactsAliasTextFieldIdentifier"}}};
const std::array<FieldRow, 2> kCompanyRows{{
    {u"assistantName", u"Assistant", u"kAssistantNameTextFieldIdentifier"},
    {u"managerName", u"Manager", u"kManagerNameTextFieldIdentifier"},
}};
const std::array<FieldRow, 6> kPersonalRows{{
    {u"middleName", u"Middle Name", u"kMiddleNameTextFieldIdentifier"},
    {u"nickName", u"Nickname", u"kNickNameTextFieldIdentifier"},
    {u"spouse", u"Spouse", u"kSpouseTextFieldIdentifier"},
    {u"accountName", u"Account", u"kAccountNameTextFieldIdentifier"},
    {u"customerId", u"Custom", u"kCustomerIdTextFieldIdentifier"},
    {u"governmentId", u"Government", u"kGovernmentIdTextFieldIdentifier"},
}};
// The order is repeated in fieldDate and setRowValue, which take row 0 as the birthday and row 1
// as the anniversary. Swapping entries here alone would put the wrong label on each date.
const std::array<FieldRow, 2> kDateRows{{
    {u"birthday", u"Birthday", u"kContactDateBirthdayCellIdentifier"},
    {u"anniversary", u"Anniversary", u"kContactDateAnniversaryCellIdentifier"},
}};
const std::array<FieldRow, 1> kNotesRows{{{u"notes", nullptr, u"kContactNotesTextViewIdentifier"}}};

// The address rows: work, home, other, as contact address types.
constexpr std::array<int, 3> kAddressTypes{ContactAddressTypeBusiness, ContactAddressTypeHome,
                                           ContactAddressTypeOther};
// Runs parallel to kAddressTypes: the same index must mean the same address, because the labels
// come from here and the attributes from the type.
const std::array<const char16_t*, 3> kAddressLabels{u"Work", u"Home", u"Other"};
// Kept apart from the labels although the words are equal: these become part of accessibility
// identifiers and are not localized, so the identifiers stay the same in every language.
const std::array<const char16_t*, 3> kAddressIdentifierNames{u"Work", u"Home", u"Other"};

// The rows of a field section, or none.
std::optional<std::vector<FieldRow>> fieldRows(qsizetype section) {
    // The tables are arrays of different sizes and so of different types; copying them into
    // vectors gives the cases one return type.
    const auto rows = [](const auto& table) { return std::vector<FieldRow>(table.begin(), table.end()); };
    switch (section) {
    case S::Phone:
        return rows(kPhoneRows);
    case S::Internet:
        return rows(kInternetRows);
    case S::Alias:
        return rows(kAliasRows);
    case S::Company:
        return rows(kCompanyRows);
    case S::Personal:
        return rows(kPersonalRows);
    case S::Dates:
        return rows(kDateRows);
    case S::Notes:
        return rows(kNotesRows);
    default:
        return std::nullopt;
    }
}

// Finds the table entry of a position, or null when the section has no field table or the row is
// outside it. The tables are built once, on the first call, and are not changed afterwards, so the
// returned pointer stays valid and callers need not copy or free it.
const FieldRow* fieldRow(const fnd::IndexPath& indexPath) {
    static const std::array<std::vector<FieldRow>, S::Count> tables = [] {
        std::array<std::vector<FieldRow>, S::Count> all;
        // Sections without fields, such as the header and the addresses, get an empty vector, so
        // the row check below rejects any row of theirs without a special case.
        for (qsizetype s = 0; s < S::Count; ++s)
            all[size_t(s)] = fieldRows(s).value_or(std::vector<FieldRow>());
        return all;
    }();
    if (indexPath.section < 0 || indexPath.section >= S::Count)
        return nullptr;
    const auto& rows = tables[size_t(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= qsizetype(rows.size()))
        return nullptr;
    return &rows[size_t(indexPath.row)];
}

bool hasText(const QString& text) {
    return !text.isEmpty();
}

// Turns both a null and an empty text into nil. nilOr below turns just a null text into nil and
// passes an empty one on, which matters where a cleared field must stay distinct from one that was
// never set.
QVariant textOrNil(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant nilOr(const QString& text) {
    return text.isNull() ? QVariant() : QVariant(text);
}

// The map value as a text; invalid (nil) gives a null text.
QString textOf(const QVariant& value) {
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Gives empty data for a null image and when opening or encoding fails, so callers need one
// isEmpty check. The buffer has to be open before save writes into it, hence the order of the
// conditions.
QByteArray pngData(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QByteArray();
    return data;
}

} // namespace

QStringList ContactAddressKeys::all() {
    // This order is a contract: addressDictionary and setAddressValue pair these keys by index
    // with ContactAddress::attributeNames, and the accessibility identifiers pair them with their
    // own list of parts.
    return {QString::fromUtf16(A::contactAddressStreet), QString::fromUtf16(A::contactAddressCity),
            QString::fromUtf16(A::contactAddressState), QString::fromUtf16(A::contactAddressPostalCode),
            QString::fromUtf16(A::contactAddressCountry)};
}

ContactViewRows::ContactViewRows() = default;

qsizetype ContactViewRows::numberOfRowsInSection(qsizetype section) {
    // The counts depend neither on the contact nor on the mode; empty rows are counted too, and
    // rowHasValue tells them apart. An unknown section has 0 rows, so the range checks in the
    // other methods reject a bad section together with a bad row.
    switch (section) {
    case S::Header:
    case S::Certificate:
    case S::Alias:
    case S::Notes:
    case S::FaceTime:
        return 1;
    case S::Phone:
        return 12;
    case S::Internet:
        return 7;
    case S::Address:
        return 3;
    case S::Company:
    case S::Dates:
        return 2;
    case S::Personal:
        return 6;
    default:
        return 0;
    }
}

QString ContactViewRows::fieldKey(const fnd::IndexPath& indexPath) {
    const FieldRow* row = fieldRow(indexPath);
    return row ? QString::fromUtf16(row->key) : QString();
}

QString ContactViewRows::fieldText(const fnd::IndexPath& indexPath) const {
    const QString key = fieldKey(indexPath);
    // Date rows do have a key in the table, but their values are dates and not texts, so they are
    // left to fieldDate.
    if (!contact_ || key.isEmpty() || indexPath.section == S::Dates)
        return QString();
    return contact_->stringField(key);
}

std::optional<fnd::Date> ContactViewRows::fieldDate(qsizetype row) const {
    if (!contact_)
        return std::nullopt;
    if (row == 0)
        return contact_->birthday();
    if (row == 1)
        return contact_->anniversary();
    return std::nullopt;
}

// ---------------------------------------------------------------- values

QVariant ContactViewRows::valueForIndexPath(const fnd::IndexPath& indexPath) const {
    if (!contact_ || indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return QVariant();
    switch (indexPath.section) {
    case S::Header:
        return headerDictionary();
    case S::Certificate:
        return fnd::localized(u"View Certificate");
    case S::Address:
        return addressDictionary(indexPath.row);
    // A date leaves as display text, not as a date; setRowValue accepts that text back because
    // both directions use the same formatter.
    case S::Dates: {
        const auto date = fieldDate(indexPath.row);
        return date ? QVariant(textForStoredDate(*date)) : QVariant();
    }
    case S::FaceTime:
        return QVariant();
    default:
        break;
    }
    const QString text = fieldText(indexPath);
    // An email row shows the address taken out of the stored text, so its value can differ from
    // what fieldText returns for the same row.
    if (ContactScreenSupport::isEmailRow(indexPath))
        return textOrNil(ManagedObjectContact::getEmailFromCompoundEmail(text));
    return textOrNil(text);
}

// Every key is inserted even when its value is nil. That matters on the way back, where
// setHeaderValue reads a present nil as "clear this" and a missing key as "leave it alone".
// Without a contact the map is empty, which would therefore change nothing.
QVariantMap ContactViewRows::headerDictionary() const {
    QVariantMap header;
    if (!contact_)
        return header;
    const ManagedObjectContact& c = *contact_;
    header.insert(QString::fromUtf16(H::contactDisplayName), nilOr(c.displayName()));
    header.insert(QString::fromUtf16(H::contactFirstName), nilOr(c.firstName()));
    header.insert(QString::fromUtf16(H::contactLastName), nilOr(c.lastName()));
    header.insert(QString::fromUtf16(H::contactJobTitle), nilOr(c.jobTitle()));
    header.insert(QString::fromUtf16(H::contactOffice), nilOr(c.officeLocation()));
    header.insert(QString::fromUtf16(H::contactDepartment), nilOr(c.department()));
    header.insert(QString::fromUtf16(H::contactCompany), nilOr(c.companyName()));
    const QByteArray picture = c.picture();
    header.insert(QString::fromUtf16(H::contactPictureData),
                  picture.isEmpty() ? QVariant() : QVariant(picture));
    header.insert(QString::fromUtf16(H::contactPersisted), c.persisted());
    header.insert(QString::fromUtf16(H::addVipMode), context_.addVipMode);
    header.insert(QString::fromUtf16(H::contactHasVipContact), c.vipContact() ? 1 : 0);
    header.insert(QString::fromUtf16(H::contactHasEmailAddress), c.hasEmailAddresses());
    QVariant thumbnail;
    // Edit mode passes on the stored thumbnail bytes, since this map can come back through
    // setHeaderValue and be stored. View mode encodes the image the contact offers for display as
    // PNG instead.
    if (editing_) {
        if (const QByteArray stored = c.thumbnail(); !stored.isEmpty())
            thumbnail = stored;
    } else if (const QByteArray shown = pngData(c.thumbnailImage()); !shown.isEmpty()) {
        thumbnail = shown;
    }
    header.insert(QString::fromUtf16(H::contactThumbnailData), thumbnail);
    return header;
}

QVariantMap ContactViewRows::addressDictionary(qsizetype row) const {
    QVariantMap address;
    if (!contact_ || row < 0 || row >= qsizetype(kAddressTypes.size()))
        return address;
    const QStringList names = ContactAddress::attributeNames(kAddressTypes[size_t(row)]);
    const QStringList keys = A::all();
    // Pairs key and attribute by index and stops at the shorter list. A null part becomes nil,
    // while an empty part stays an empty text.
    for (qsizetype i = 0; i < keys.size() && i < names.size(); ++i)
        address.insert(keys[i], nilOr(contact_->stringField(names[i])));
    return address;
}

QString ContactViewRows::labelForIndexPath(const fnd::IndexPath& indexPath) const {
    // This check also protects the index into kAddressLabels below, which has as many entries as
    // the address section has rows.
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return QString();
    switch (indexPath.section) {
    case S::Certificate:
        if (!certificateInfo_)
            return QString();
        return certificateInfo_->isCertTrusted() ? fnd::localized(u"The sender has a trusted certificate")
                                                 : certificateInfo_->errorStringForSigningCertError();
    case S::Address:
        return fnd::localized(kAddressLabels[size_t(indexPath.row)]);
    case S::FaceTime:
        return fnd::localized(u"FaceTime");
    default:
        break;
    }
    const FieldRow* row = fieldRow(indexPath);
    // Ends as a null text for the header, which has no table entry, and for the notes, whose label
    // is null.
    return row && row->label ? fnd::localized(row->label) : QString();
}

QString ContactViewRows::titleForHeaderInSection(qsizetype section) {
    // Indexed by section number, so the order must follow ContactSections. The header has a null
    // entry and gets no title.
    static const std::array<const char16_t*, S::Count> titles{
        nullptr,         u"SIGNING",  u"PHONE", u"INTERNET", u"ALIAS",   u"ADDRESS",
        u"COMPANY INFO", u"PERSONAL", u"DATES", u"NOTES",    u"FACETIME"};
    if (section < 0 || section >= S::Count || !titles[size_t(section)])
        return QString();
    return fnd::localized(titles[size_t(section)]);
}

// The sections with a text here are the same seven that firstEmptyRowForSection accepts; a section
// added to one needs adding to the other, or its add button finds no row to reveal.
QString ContactViewRows::titleForFooterInSection(qsizetype section) {
    switch (section) {
    case S::Phone:
        return fnd::localized(u"Add Phone");
    case S::Internet:
        return fnd::localized(u"Add Internet");
    case S::Address:
        return fnd::localized(u"Add Address");
    case S::Company:
        return fnd::localized(u"Add Company");
    case S::Personal:
        return fnd::localized(u"Add Personal");
    case S::Dates:
        return fnd::localized(u"Add Date");
    case S::Notes:
        return fnd::localized(u"Add Note");
    default:
        return QString();
    }
}

QVariant ContactViewRows::blankDataForSection(qsizetype section) {
    if (section == S::Dates) {
        // Today as a stored birthday: 00:00 UTC of the local calendar day. The moment itself would
        // read as tomorrow from noon UTC on (a stored day is the nearest UTC midnight).
        const QDateTime today(QDate::currentDate(), QTime(0, 0), Qt::UTC);
        // Wrapped as a date and not as text, so that setRowValue takes it over directly without
        // parsing.
        return QVariant::fromValue(fnd::Date::fromQDateTime(today));
    }
    // Holds all five keys, because setAddressValue clears the attribute of any key it does not
    // find.
    if (section == S::Address) {
        QVariantMap address;
        for (const QString& key : A::all())
            address.insert(key, u""_s);
        return address;
    }
    return u""_s;
}

// ---------------------------------------------------------------- existence

bool ContactViewRows::hasDataForAddress(qsizetype row) const {
    if (!contact_ || row < 0 || row >= qsizetype(kAddressTypes.size()))
        return false;
    const QStringList names = ContactAddress::attributeNames(kAddressTypes[size_t(row)]);
    for (const QString& name : names) {
        const QString part = contact_->stringField(name);
        // In edit mode one part that is not null keeps the address in place, so a row just added
        // or just emptied does not vanish while the user works on it. In view mode at least one
        // part must have characters.
        if (editing_ ? !part.isNull() : hasText(part))
            return true;
    }
    return false;
}

bool ContactViewRows::hasDataForFaceTime() const {
    if (!contact_)
        return false;
    const ManagedObjectContact& c = *contact_;
    // Five phone numbers and the three email addresses count here. A contact with nothing but a
    // fax, pager, car, radio, assistant or company number therefore gets no FaceTime section.
    for (const QString& text :
         {c.mobilePhoneNumber(), c.businessPhoneNumber(), c.business2PhoneNumber(), c.homePhoneNumber(),
          c.home2PhoneNumber(), c.email1Address(), c.email2Address(), c.email3Address()})
        if (hasText(text))
            return true;
    return false;
}

bool ContactViewRows::displayHasDataForSection(qsizetype section) const {
    if (!contact_)
        return false;
    const auto anyText = [this](qsizetype s) {
        for (qsizetype r = 0; r < numberOfRowsInSection(s); ++r)
            if (hasText(fieldText({s, r})))
                return true;
        return false;
    };
    switch (section) {
    case S::Header:
        return true;
    case S::Certificate:
        // Depends on the certificate handed to the screen and not on the contact's fields.
        return certificateInfo_ != nullptr;
    case S::Phone:
    case S::Internet:
    case S::Company:
    case S::Personal:
        return anyText(section);
    case S::Alias:
        // Tests for null and not for empty, unlike the other text sections: an alias that is empty
        // but set still shows its section.
        return !contact_->alias().isNull();
    case S::Address:
        return hasDataForAddress(0) || hasDataForAddress(1) || hasDataForAddress(2);
    case S::Dates:
        return contact_->birthday().has_value() || contact_->anniversary().has_value();
    case S::Notes:
        // Notes of blanks and line breaks alone do not show the section. rowHasValue does not
        // trim, so for such notes it still reports a value.
        return hasText(contact_->notes().trimmed());
    case S::FaceTime:
        // The policy callback may be unset, which counts as not allowed; it has to be tested
        // before the call, as calling an empty std::function throws.
        return context_.faceTimeAllowed && context_.faceTimeAllowed() && hasDataForFaceTime();
    default:
        return false;
    }
}

bool ContactViewRows::hasDataForSection(qsizetype section) const {
    if (!editing_)
        return displayHasDataForSection(section);
    // Edit mode: the signing, alias and FaceTime sections do not exist.
    switch (section) {
    case S::Header:
    case S::Phone:
    case S::Internet:
    case S::Address:
    case S::Company:
    case S::Personal:
    case S::Dates:
    case S::Notes:
        // Editable sections exist whether or not they hold data, because their add buttons are the
        // way to fill an empty one.
        return contact_ != nullptr;
    default:
        return false;
    }
}

bool ContactViewRows::editHasEmptyRowInSection(qsizetype section) const {
    if (!contact_)
        return false;
    switch (section) {
    case S::Address:
        // Each address counts as one row, so one filled part is enough to make that row taken.
        return !(hasDataForAddress(0) && hasDataForAddress(1) && hasDataForAddress(2));
    case S::Phone:
    case S::Internet:
    case S::Company:
    case S::Personal:
    case S::Dates:
    case S::Notes:
        for (qsizetype r = 0; r < numberOfRowsInSection(section); ++r)
            if (!rowHasValue({section, r}))
                return true;
        return false;
    default:
        return false;
    }
}

bool ContactViewRows::hasEmptyRowInSection(qsizetype section) const {
    // The two modes answer different questions: edit mode tells whether a row is still free to
    // add, view mode whether the section has any data to show.
    return editing_ ? editHasEmptyRowInSection(section) : displayHasDataForSection(section);
}

// In view mode sections 0 to 9 give 2 even when they are empty; FaceTime is the one section whose
// answer depends on the contact's data and the policy. In edit mode FaceTime gives 0.
int ContactViewRows::sectionType(qsizetype section) const {
    if (editing_)
        return (section >= 0 && section <= 9) || section == 11 ? 2 : 0;
    if (section >= 0 && section <= 9)
        return 2;
    if (section == S::FaceTime)
        return displayHasDataForSection(S::FaceTime) ? 1 : 0;
    return 0;
}

bool ContactViewRows::rowHasValue(const fnd::IndexPath& indexPath) const {
    if (!contact_ || indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return false;
    switch (indexPath.section) {
    case S::Address:
        return hasDataForAddress(indexPath.row);
    case S::Dates:
        return fieldDate(indexPath.row).has_value();
    // These rows have no value of their own to edit. Callers must not read this false as "free to
    // fill": firstEmptyRowForSection and editHasEmptyRowInSection sort these sections out
    // beforehand.
    case S::Header:
    case S::Certificate:
    case S::FaceTime:
        return false;
    default: {
        const QString text = fieldText(indexPath);
        // The same rule as for addresses: a field emptied to a text that is not null remains a row
        // in edit mode and is gone in view mode.
        return editing_ ? !text.isNull() : hasText(text);
    }
    }
}

std::optional<qsizetype> ContactViewRows::firstEmptyRowForSection(qsizetype section) const {
    switch (section) {
    case S::Phone:
    case S::Internet:
    case S::Address:
    case S::Company:
    case S::Personal:
    case S::Dates:
    case S::Notes:
        break;
    default:
        return std::nullopt;
    }
    // Takes the lowest free row in table order. With Mobile (row 0) and Home (row 2) filled, the
    // phone section gives row 1, Work; with all twelve filled it gives nothing.
    for (qsizetype r = 0; r < numberOfRowsInSection(section); ++r)
        if (!rowHasValue({section, r}))
            return r;
    return std::nullopt;
}

std::vector<fnd::IndexPath> ContactViewRows::labelChoicesForIndexPath(const fnd::IndexPath& indexPath) const {
    // The tapped row goes first and is included even though it normally has a value, so the
    // current label can be offered as a choice.
    std::vector<fnd::IndexPath> choices{indexPath};
    // Relies on the numeric order of the sections: everything from Phone to Dates passes. The
    // alias section lies in between, but has a single row and so yields just the tapped one.
    if (indexPath.section < S::Phone || indexPath.section > S::Dates)
        return choices;
    for (qsizetype r = 0; r < numberOfRowsInSection(indexPath.section); ++r) {
        const fnd::IndexPath other{indexPath.section, r};
        // Rows with a value are left out, so that moving a value to a chosen label does not
        // overwrite another one. With phone rows 0, 1 and 2 filled and row 0 tapped, the choices
        // are row 0 and then rows 3 to 11.
        if (r != indexPath.row && !rowHasValue(other))
            choices.push_back(other);
    }
    return choices;
}

// ---------------------------------------------------------------- writing back

void ContactViewRows::setRowValue(const QVariant& value, const fnd::IndexPath& indexPath) {
    // Checks the contact and the row for setHeaderValue and setAddressValue as well, which use
    // both without a check of their own. A position out of range is ignored silently.
    if (!contact_ || indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section))
        return;
    switch (indexPath.section) {
    case S::Header:
        // A value that is not a map becomes an empty one. For the header that changes nothing, but
        // for an address below it clears all the parts.
        setHeaderValue(value.toMap());
        return;
    case S::Certificate:
    case S::Alias:
    case S::FaceTime:
        return;
    case S::Address:
        setAddressValue(value.toMap(), indexPath.row);
        return;
    case S::Dates: {
        std::optional<fnd::Date> date;
        // Accepts a date or a text in the formatter's pattern; nil or an empty text leaves the
        // date unset and so clears the attribute. The exact type test keeps a text on the parsing
        // path even if a conversion from text to date is registered.
        if (value.canConvert<fnd::Date>() && value.userType() == qMetaTypeId<fnd::Date>())
            date = value.value<fnd::Date>();
        else if (const QString text = textOf(value); !text.isEmpty())
            date = dateFormatter()->dateFromString(text);
        if (indexPath.row == 0)
            contact_->setBirthday(date);
        else
            contact_->setAnniversary(date);
        return;
    }
    default:
        // Nil is stored as a null text and an empty text as an empty one, which keeps the
        // difference that rowHasValue uses in edit mode.
        contact_->setStringField(fieldKey(indexPath), textOf(value));
        return;
    }
}

void ContactViewRows::setHeaderValue(const QVariantMap& header) {
    ManagedObjectContact& c = *contact_;
    // Separates three cases: a missing key gives no value and the setter is skipped, a nil entry
    // gives a null text that clears the field, and anything else is stored. A caller can thus pass
    // just the fields it changed.
    const auto text = [&header](const char16_t* key) -> std::optional<QString> {
        const auto it = header.constFind(QString::fromUtf16(key));
        if (it == header.constEnd())
            return std::nullopt;
        return textOf(it.value());
    };
    if (const auto v = text(H::contactDisplayName))
        c.setDisplayName(*v);
    if (const auto v = text(H::contactFirstName))
        c.setFirstName(*v);
    if (const auto v = text(H::contactLastName))
        c.setLastName(*v);
    if (const auto v = text(H::contactJobTitle))
        c.setJobTitle(*v);
    if (const auto v = text(H::contactOffice))
        c.setOfficeLocation(*v);
    if (const auto v = text(H::contactDepartment))
        c.setDepartment(*v);
    if (const auto v = text(H::contactCompany))
        c.setCompanyName(*v);
    const QString pictureKey = QString::fromUtf16(H::contactPictureData);
    const QString thumbnailKey = QString::fromUtf16(H::contactThumbnailData);
    const QByteArray picture = header.value(pictureKey).toByteArray();
    const QByteArray thumbnail = header.value(thumbnailKey).toByteArray();
    // When both images are there they are set in one call and the separate setters are skipped.
    // Otherwise each is handled alone, and a key that is present without data passes empty bytes
    // to its setter.
    if (!picture.isEmpty() && !thumbnail.isEmpty()) {
        c.setPictureData(picture, thumbnail);
        return;
    }
    if (header.contains(pictureKey))
        c.setPicture(picture);
    if (header.contains(thumbnailKey))
        c.setThumbnail(thumbnail);
}

void ContactViewRows::setAddressValue(const QVariantMap& address, qsizetype row) {
    const QStringList names = ContactAddress::attributeNames(kAddressTypes[size_t(row)]);
    const QStringList keys = A::all();
    // Unlike the header, a missing key is not skipped: it reads as nil and sets its attribute to a
    // null text. A caller that changes the city alone must still pass the other four parts.
    for (qsizetype i = 0; i < keys.size() && i < names.size(); ++i)
        contact_->setStringField(names[i], textOf(address.value(keys[i])));
}

// ---------------------------------------------------------------- dates

const std::shared_ptr<fnd::DateFormatter>& ContactViewRows::dateFormatter() const {
    // Created on first use and then kept, so the pattern stays that of the locale at that moment.
    // Printing and parsing share this object; a different pattern for one of them would break
    // reading back a displayed date.
    if (!dateFormatter_) {
        dateFormatter_ = std::make_shared<fnd::DateFormatter>();
        QString pattern = fnd::DateFormatter::dateFormatFromTemplate(u"MMM d yyyy"_s, fnd::Locale::current());
        // Drops the comma after the day where the locale has one: "MMM d, yyyy" becomes "MMM d
        // yyyy", so a date reads Mar 5 2020.
        pattern.replace(u"d,"_s, u"d"_s);
        dateFormatter_->setDateFormat(pattern);
        // Stored days are midnights in UTC. In the device's zone, 00:00 UTC on March 5 would print
        // as March 4 anywhere west of Greenwich.
        dateFormatter_->setTimeZone(fnd::TimeZone::gmt());
    }
    return dateFormatter_;
}

QString ContactViewRows::textForStoredDate(fnd::Date stored) const {
    // The stored moment is first brought to its calendar day, as it need not be exactly midnight
    // UTC; formatting it directly could show the neighbouring day. Without a day the text is null.
    const auto day = DateCategory::dateFromActiveSyncBirthdayDate(stored);
    return day ? dateFormatter()->stringFromDate(*day) : QString();
}

// ---------------------------------------------------------------- identifiers

QString ContactViewRows::accessibilityIdentifierForIndexPath(const fnd::IndexPath& indexPath) {
    // The certificate row has no table entry, so its identifier is given here. The header, address
    // and FaceTime rows end with a null text; addresses have one identifier per part in the method
    // below.
    if (indexPath.section == S::Certificate && indexPath.row == 0)
        return u"kContactsCertificateTextFieldIdentifier"_s;
    const FieldRow* row = fieldRow(indexPath);
    return row ? QString::fromUtf16(row->identifier) : QString();
}

QVariantMap ContactViewRows::accessibilityIdentifiersForAddressRow(qsizetype row) {
    QVariantMap identifiers;
    if (row < 0 || row >= qsizetype(kAddressIdentifierNames.size()))
        return identifiers;
    const QString kind = QString::fromUtf16(kAddressIdentifierNames[size_t(row)]);
    // Must keep the order and the length of ContactAddressKeys::all, since the loop is bounded by
    // the keys and indexes this list with the same number. Row 1 with PostalCode gives
    // kContactHomeAddressPostalCodeTextFieldIdentifier.
    const QStringList parts = {u"Street"_s, u"City"_s, u"State"_s, u"PostalCode"_s, u"Country"_s};
    const QStringList keys = A::all();
    for (qsizetype i = 0; i < keys.size(); ++i)
        identifiers.insert(keys[i], u"kContact%1Address%2TextFieldIdentifier"_s.arg(kind, parts[i]));
    return identifiers;
}
