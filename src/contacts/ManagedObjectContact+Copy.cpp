// Copying contacts; categories, children and pictures of a contact.
#include "contacts/ContactImages.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ContactsNameUtils.h"
#include "contacts/ManagedObjectContact.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

// The names, addresses, phone numbers and e-mail addresses both copies take.
void ManagedObjectContact::copyNameAddressAndPhoneFieldsFromContact(const ManagedObjectContact& other) {
    // Several setters below, such as setFirstName and setEmail1Address, recompose the display name
    // as they store a value, so it changes repeatedly while this runs. Both callers therefore set
    // the display name afterwards.
    setBusiness2PhoneNumber(other.business2PhoneNumber());
    setBusinessAddressCity(other.businessAddressCity());
    setBusinessPhoneNumber(other.businessPhoneNumber());
    setWebPage(other.webPage());
    setBusinessAddressCountry(other.businessAddressCountry());
    setDepartment(other.department());
    setEmail1Address(other.email1Address());
    setEmail2Address(other.email2Address());
    setEmail3Address(other.email3Address());
    setBusinessFaxNumber(other.businessFaxNumber());
    setFileAs(other.fileAs());
    setAlias(other.alias());
    setWeightedRank(other.weightedRank());
    setFirstName(other.firstName());
    setMiddleName(other.middleName());
    setHomeAddressCity(other.homeAddressCity());
    setHomeAddressCountry(other.homeAddressCountry());
    setHomeFaxNumber(other.homeFaxNumber());
    setHomePhoneNumber(other.homePhoneNumber());
    setHome2PhoneNumber(other.home2PhoneNumber());
    setHomeAddressPostalCode(other.homeAddressPostalCode());
    setHomeAddressState(other.homeAddressState());
    setHomeAddressStreet(other.homeAddressStreet());
    setMobilePhoneNumber(other.mobilePhoneNumber());
    setSuffix(other.suffix());
    setCompanyName(other.companyName());
    setOtherAddressCity(other.otherAddressCity());
    setOtherAddressCountry(other.otherAddressCountry());
    setCarPhoneNumber(other.carPhoneNumber());
    setOtherAddressPostalCode(other.otherAddressPostalCode());
    setOtherAddressState(other.otherAddressState());
    setOtherAddressStreet(other.otherAddressStreet());
    setPagerNumber(other.pagerNumber());
    setTitle(other.title());
    setBusinessAddressPostalCode(other.businessAddressPostalCode());
    setLastName(other.lastName());
    setSpouse(other.spouse());
    setBusinessAddressState(other.businessAddressState());
    setBusinessAddressStreet(other.businessAddressStreet());
    setJobTitle(other.jobTitle());
    setYomiFirstName(other.yomiFirstName());
    setYomiLastName(other.yomiLastName());
    setYomiCompanyName(other.yomiCompanyName());
    setOfficeLocation(other.officeLocation());
    setRadioPhoneNumber(other.radioPhoneNumber());
}

// The source must be a different contact: old categories and children are taken off before other's
// names are read, so copying a contact onto itself would lose them. The display name is copied as
// stored.
void ManagedObjectContact::setContactPropertiesFromContact(const ManagedObjectContact& other) {
    setAnniversary(other.anniversary());
    setAssistantName(other.assistantName());
    setAssistantPhoneNumber(other.assistantPhoneNumber());
    setBirthday(other.birthday());
    copyNameAddressAndPhoneFieldsFromContact(other);
    // picture() returns a null array when there is no picture row; setPicture then gets an empty
    // array that isn't null.
    setPicture(other.picture().isNull() ? QByteArray("") : QByteArray(other.picture()));
    // The old rows are unlinked without a deleteObject call, in contrast to
    // removeCategoryWithName.
    for (const auto& category : categories())
        removeCategoriesObject(category);
    copyCategoriesSetFromContact(other);
    for (const auto& child : children())
        removeChildrenObject(child);
    copyChildrenSetFromContact(other);
    setCustomerId(other.customerId());
    setGovernmentId(other.governmentId());
    setIMAddress(other.iMAddress());
    setIMAddress2(other.iMAddress2());
    setIMAddress3(other.iMAddress3());
    setManagerName(other.managerName());
    setCompanyMainPhone(other.companyMainPhone());
    setAccountName(other.accountName());
    setNickName(other.nickName());
    setMMS(other.mMS());
    setNotes(other.notes());
    setNotesType(other.notesType());
    // This has to follow setNickName, the IM address setters and the shared field copy, since each
    // of them recomposes the display name and would overwrite the copied one.
    setDisplayName(other.displayName());
    // The keys are built from the first, last, company and yomi names, so those must already be
    // copied.
    configureSortNames();
}

// Unlike setContactPropertiesFromContact, this takes the thumbnail along with the picture, works
// the display name out from other's fields through ContactsNameUtils, and carries over
// serverContactExists. The source must again be a different contact, and the display name must
// again follow the recomposing setters.
void ManagedObjectContact::setActiveSyncPropertiesFromContact(const ManagedObjectContact& other) {
    setAnniversary(other.anniversary());
    setAssistantName(other.assistantName());
    setAssistantPhoneNumber(other.assistantPhoneNumber());
    setBirthday(other.birthday());
    copyNameAddressAndPhoneFieldsFromContact(other);
    copyPictureDataFromContact(other);
    for (const auto& category : categories())
        removeCategoriesObject(category);
    copyCategoriesSetFromContact(other);
    for (const auto& child : children())
        removeChildrenObject(child);
    copyChildrenSetFromContact(other);
    setCustomerId(other.customerId());
    setGovernmentId(other.governmentId());
    setIMAddress(other.iMAddress());
    setIMAddress2(other.iMAddress2());
    setIMAddress3(other.iMAddress3());
    setManagerName(other.managerName());
    setCompanyMainPhone(other.companyMainPhone());
    setAccountName(other.accountName());
    setNickName(other.nickName());
    setMMS(other.mMS());
    setNotes(other.notes());
    setNotesType(other.notesType());
    setDisplayName(ContactsNameUtils(other).contactDisplayName());
    setServerContactExists(other.serverContactExists());
}

// Passing names rather than row objects means the rows are requested for this contact's own
// context, and other's rows marked deleted are left out.
void ManagedObjectContact::copyCategoriesSetFromContact(const ManagedObjectContact& other) {
    setCategoriesWithStringArray(other.categoryNames());
}

void ManagedObjectContact::copyChildrenSetFromContact(const ManagedObjectContact& other) {
    setChildrenWithStringArray(other.childNames());
}

// The thumbnail is copied as it stands, not rendered again. The picture bytes go through
// insertWithData with this contact's context instead of pointing at other's row; empty data makes
// no row.
void ManagedObjectContact::copyPictureDataFromContact(const ManagedObjectContact& other) {
    setThumbnail(other.thumbnail());
    const QByteArray data = other.picture();
    if (!data.isEmpty())
        setPictureReference(ManagedObjectContactPicture::insertWithData(data, managedObjectContext()));
}

// The rows are collected first and handed over in one setCategories call. Duplicates aren't
// filtered: a list with two equal names asks for a row twice.
void ManagedObjectContact::setCategoriesWithStringArray(const QStringList& names) {
    std::vector<std::shared_ptr<ManagedObjectContactCategory>> rows;
    const auto context = managedObjectContext();
    for (const QString& name : names) {
        // A name that yields no row is skipped, because categoryNames calls into each row without
        // a null check. The children below are handled the same way.
        if (auto row = ManagedObjectContactCategory::createWithCategoryName(name, context))
            rows.push_back(row);
    }
    setCategories(rows);
}

void ManagedObjectContact::setChildrenWithStringArray(const QStringList& names) {
    std::vector<std::shared_ptr<ManagedObjectContactChild>> rows;
    const auto context = managedObjectContext();
    for (const QString& name : names) {
        if (auto row = ManagedObjectContactChild::createWithName(name, context))
            rows.push_back(row);
    }
    setChildren(rows);
}

// Rows marked deleted are passed over, so neither hasCategoryNamed nor a copy made from this
// contact sees them.
QStringList ManagedObjectContact::categoryNames() const {
    QStringList names;
    for (const auto& row : categories()) {
        if (!row->isDeleted())
            names << row->category();
    }
    return names;
}

QStringList ManagedObjectContact::childNames() const {
    QStringList names;
    for (const auto& row : children()) {
        if (!row->isDeleted())
            names << row->name();
    }
    return names;
}

// The match is exact and case-sensitive: with a category Work, asking for work gives false.
bool ManagedObjectContact::hasCategoryNamed(const QString& name) const {
    return categoryNames().contains(name);
}

// Takes off each row with this name, not just the first. A row is unlinked before it is deleted; a
// contact without a context gets the unlinking alone.
void ManagedObjectContact::removeCategoryWithName(const QString& name) {
    const auto context = managedObjectContext();
    for (const auto& row : categories()) {
        if (row->category() == name) {
            removeCategoriesObject(row);
            if (context)
                context->deleteObject(row);
        }
    }
}

QByteArray ManagedObjectContact::picture() const {
    const auto row = pictureReference();
    return row ? row->data() : QByteArray();
}

// Empty data clears the thumbnail and the reference together. Otherwise the thumbnail is made from
// the data; if that fails it is stored empty while the picture is still kept, and thumbnailImage
// falls back to the initials.
void ManagedObjectContact::setPictureReferenceWithData(const QByteArray& data) {
    if (data.isEmpty()) {
        setThumbnail(QByteArray());
        setPictureReference(nullptr);
        return;
    }
    setThumbnail(ContactImages::createThumbnailDataForImageDataWithSize(data, ContactImages::kThumbnailSize)
                     .value_or(QByteArray()));
    setPictureReference(ManagedObjectContactPicture::insertWithData(data, managedObjectContext()));
}

// Both arrays are required: a picture with an empty thumbnail changes nothing. To clear a picture,
// call setPictureReferenceWithData with empty data.
void ManagedObjectContact::setPictureData(const QByteArray& pictureData, const QByteArray& thumbnailData) {
    if (pictureData.isEmpty() || thumbnailData.isEmpty())
        return;
    const auto context = managedObjectContext();
    // The old row must be fetched before the reference moves to the new one, or it could no longer
    // be reached for deletion.
    if (const auto old = pictureReference(); old && context)
        context->deleteObject(old);
    setThumbnail(thumbnailData);
    setPictureReference(ManagedObjectContactPicture::insertWithData(pictureData, context));
}

QImage ManagedObjectContact::defaultThumbnail() {
    return ContactImages::defaultProfileImage();
}

// Tries the stored thumbnail, then the initials, then the default picture. A thumbnail that can't
// be decoded counts as missing. Initials that fail the Latin check get the default picture here,
// whereas initialsThumbnail draws them.
QImage ManagedObjectContact::thumbnailImage() const {
    if (!thumbnail().isEmpty()) {
        const QImage image = ContactImages::imageFromData(thumbnail());
        if (!image.isNull())
            return ContactImages::roundedImage(image);
    }
    const QString letters = initials();
    if (!letters.isEmpty() && StringUtils::onlyLatinCharacters(letters))
        return ContactImages::thumbNailImageForInitials(letters, ContactImages::kThumbnailSize);
    return defaultThumbnail();
}

QImage ManagedObjectContact::initialsThumbnail() const {
    const QString letters = initials();
    if (letters.isEmpty())
        return defaultThumbnail();
    return ContactImages::thumbNailImageForInitials(letters, ContactImages::kThumbnailSize);
}

// A null object gives nullopt, while an object without addresses gives an empty set, so callers
// can tell the two apart.
std::optional<QSet<QString>>
ManagedObjectContact::allEmailAddressesValuesForObject(const ContactAddressSourceProtocol* object) {
    if (!object)
        return std::nullopt;
    QSet<QString> values;
    for (const QString& key : {u"email1Address"_s, u"email2Address"_s, u"email3Address"_s}) {
        const QString value = object->stringField(key);
        // Only null is left out, so two equal addresses and one empty string give a set of two
        // values.
        if (!value.isNull())
            values.insert(value);
    }
    return values;
}

// Values are compared as written: 555 0100 and 5550100 stay two entries. A null object gives
// nullopt, as with the e-mail addresses.
std::optional<QSet<QString>>
ManagedObjectContact::allPhoneNumberValuesForObject(const ContactAddressSourceProtocol* object) {
    if (!object)
        return std::nullopt;
    QSet<QString> values;
    for (const QString& key : {u"assistantPhoneNumber"_s, u"business2PhoneNumber"_s, u"businessFaxNumber"_s,
                               u"businessPhoneNumber"_s, u"carPhoneNumber"_s, u"companyMainPhone"_s,
                               u"home2PhoneNumber"_s, u"homeFaxNumber"_s, u"homePhoneNumber"_s,
                               u"mobilePhoneNumber"_s, u"pagerNumber"_s, u"radioPhoneNumber"_s}) {
        const QString value = object->stringField(key);
        if (!value.isNull())
            values.insert(value);
    }
    return values;
}
