// Contacts from ActiveSync data and directory results, and the fetches sync and the screens use.
#include "activesync/commands/SearchResponse.h"
#include "activesync/elements/ContactsParser.h"
#include "activesync/elements/ItemContainer.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/TKExchangeAccount.h"

using namespace store;
using namespace Qt::StringLiterals;

namespace {

// A null string stays null, and other text loses the whitespace at both ends but keeps it inside:
// "  Ann  Lee " becomes "Ann  Lee".
QString trimmedValue(const QString& text) {
    return text.isNull() ? QString() : text.trimmed();
}

using A = _ManagedObjectContactAttributes;
using R = _ManagedObjectContactRelationships;

// Common base of the fetches in this file. Subentities are left out, so a predicate matches only
// rows of the contact entity itself. No order and no limit are set here; a caller that wants a
// single row sets fetchLimit on the result.
FetchRequest contactsRequest(const Predicate& predicate) {
    auto request = FetchRequest::withEntityName(ManagedObjectContact::entityName());
    request.predicate = predicate;
    request.includesSubentities = false;
    return request;
}

} // namespace

// Replaces rather than merges: every field below is written on each call, and a field the data
// lacks is cleared. Any of the three parsers may be null, which clears the fields it would have
// supplied; with no contacts2, for instance, the IM addresses and the manager name become null. A
// caller holding only part of a contact must not use this to update it.
void ManagedObjectContact::setContactPropertiesWithContactData(const ContactsParser* contacts,
                                                               const Contacts2Parser* contacts2,
                                                               const AirSyncParser* airSync) {
    // Absence is passed on as nullopt, so an anniversary the contact had before is removed when
    // the data no longer carries one.
    setAnniversary(contacts ? contacts->anniversary : std::nullopt);
    setAssistantName(trimmedValue(contacts ? contacts->assistantName : QString()));
    setAssistantPhoneNumber(trimmedValue(contacts ? contacts->assistantPhoneNumber : QString()));
    setBirthday(contacts ? contacts->birthday : std::nullopt);
    setBusiness2PhoneNumber(trimmedValue(contacts ? contacts->business2PhoneNumber : QString()));
    setBusinessAddressCity(trimmedValue(contacts ? contacts->businessAddressCity : QString()));
    setBusinessPhoneNumber(trimmedValue(contacts ? contacts->businessPhoneNumber : QString()));
    setWebPage(trimmedValue(contacts ? contacts->webPage : QString()));
    setBusinessAddressCountry(trimmedValue(contacts ? contacts->businessAddressCountry : QString()));
    setDepartment(trimmedValue(contacts ? contacts->department : QString()));
    setBusinessFaxNumber(trimmedValue(contacts ? contacts->businessFaxNumber : QString()));
    setFileAs(trimmedValue(contacts ? contacts->fileAs : QString()));
    setAlias(trimmedValue(contacts ? contacts->alias : QString()));
    // The test asks whether a rank is present, not whether it differs from zero, so a rank of 0 is
    // stored as 0 and only a missing one clears the attribute.
    setWeightedRank(contacts && contacts->weightedRank
                        ? std::optional<qint32>(static_cast<qint32>(*contacts->weightedRank))
                        : std::nullopt);
    setFirstName(trimmedValue(contacts ? contacts->firstName : QString()));
    setMiddleName(trimmedValue(contacts ? contacts->middleName : QString()));
    setHomeAddressCity(trimmedValue(contacts ? contacts->homeAddressCity : QString()));
    setHomeAddressCountry(trimmedValue(contacts ? contacts->homeAddressCountry : QString()));
    setHomeFaxNumber(trimmedValue(contacts ? contacts->homeFaxNumber : QString()));
    setHomePhoneNumber(trimmedValue(contacts ? contacts->homePhoneNumber : QString()));
    setHome2PhoneNumber(trimmedValue(contacts ? contacts->home2PhoneNumber : QString()));
    setHomeAddressPostalCode(trimmedValue(contacts ? contacts->homeAddressPostalCode : QString()));
    setHomeAddressState(trimmedValue(contacts ? contacts->homeAddressState : QString()));
    setHomeAddressStreet(trimmedValue(contacts ? contacts->homeAddressStreet : QString()));
    setMobilePhoneNumber(trimmedValue(contacts ? contacts->mobilePhoneNumber : QString()));
    setSuffix(trimmedValue(contacts ? contacts->suffix : QString()));
    setCompanyName(trimmedValue(contacts ? contacts->companyName : QString()));
    setOtherAddressCity(trimmedValue(contacts ? contacts->otherAddressCity : QString()));
    setOtherAddressCountry(trimmedValue(contacts ? contacts->otherAddressCountry : QString()));
    setCarPhoneNumber(trimmedValue(contacts ? contacts->carPhoneNumber : QString()));
    setOtherAddressPostalCode(trimmedValue(contacts ? contacts->otherAddressPostalCode : QString()));
    setOtherAddressState(trimmedValue(contacts ? contacts->otherAddressState : QString()));
    setOtherAddressStreet(trimmedValue(contacts ? contacts->otherAddressStreet : QString()));
    setPagerNumber(trimmedValue(contacts ? contacts->pagerNumber : QString()));
    setTitle(trimmedValue(contacts ? contacts->title : QString()));
    setBusinessAddressPostalCode(trimmedValue(contacts ? contacts->businessAddressPostalCode : QString()));
    setLastName(trimmedValue(contacts ? contacts->lastName : QString()));
    setSpouse(trimmedValue(contacts ? contacts->spouse : QString()));
    setBusinessAddressState(trimmedValue(contacts ? contacts->businessAddressState : QString()));
    setBusinessAddressStreet(trimmedValue(contacts ? contacts->businessAddressStreet : QString()));
    setJobTitle(trimmedValue(contacts ? contacts->jobTitle : QString()));
    setYomiFirstName(trimmedValue(contacts ? contacts->yomiFirstName : QString()));
    setYomiLastName(trimmedValue(contacts ? contacts->yomiLastName : QString()));
    setYomiCompanyName(trimmedValue(contacts ? contacts->yomiCompanyName : QString()));
    setOfficeLocation(trimmedValue(contacts ? contacts->officeLocation : QString()));
    setRadioPhoneNumber(trimmedValue(contacts ? contacts->radioPhoneNumber : QString()));
    // With no contact data, the picture, categories and children are given empty values, so they
    // follow the same replace-everything rule as the text fields.
    setPictureReferenceWithData(contacts ? contacts->picture : QByteArray());
    setCategoriesWithStringArray(contacts ? contacts->categories : QStringList());
    setChildrenWithStringArray(contacts ? contacts->children : QStringList());
    setCustomerId(trimmedValue(contacts2 ? contacts2->customerId : QString()));
    setGovernmentId(trimmedValue(contacts2 ? contacts2->governmentId : QString()));
    setIMAddress(trimmedValue(contacts2 ? contacts2->iMAddress : QString()));
    setIMAddress2(trimmedValue(contacts2 ? contacts2->iMAddress2 : QString()));
    setIMAddress3(trimmedValue(contacts2 ? contacts2->iMAddress3 : QString()));
    setManagerName(trimmedValue(contacts2 ? contacts2->managerName : QString()));
    setCompanyMainPhone(trimmedValue(contacts2 ? contacts2->companyMainPhone : QString()));
    setAccountName(trimmedValue(contacts2 ? contacts2->accountName : QString()));
    setNickName(trimmedValue(contacts2 ? contacts2->nickName : QString()));
    setMMS(trimmedValue(contacts2 ? contacts2->mMS : QString()));
    // Both the parser and its body must exist before the text is read. If either is missing, the
    // notes are cleared like any other absent field.
    setNotes(trimmedValue(airSync && airSync->body ? airSync->body->data.toString() : QString()));
    // Read independently of the body above: data that has a native body type but no body sets the
    // type while leaving the notes null.
    setNotesType(airSync && airSync->nativeBodyType
                     ? std::optional<qint32>(static_cast<qint32>(*airSync->nativeBodyType))
                     : std::nullopt);
    setEmail1Address(trimmedValue(contacts ? contacts->email1Address : QString()));
    setEmail2Address(trimmedValue(contacts ? contacts->email2Address : QString()));
    setEmail3Address(trimmedValue(contacts ? contacts->email3Address : QString()));
    // Kept after the name, company and email setters, so that a name built from the contact sees
    // the new values and not those of the previous data. The sort names are configured last, once
    // the display name is in place.
    setDisplayName(constructDisplayName(QString()));
    configureSortNames();
}

void ManagedObjectContact::setContactPropertiesWithGalSearchResult(const GalSearchResult& result) {
    QString name = trimmedValue(result.displayName);
    const QString address = trimmedValue(result.emailAddress);
    const QString first = trimmedValue(result.firstName);
    const QString last = trimmedValue(result.lastName);
    // An entry that names nobody (no first or last name, and a display name that is blank or only
    // the address, as some directories hold for an address without a person) leaves the names the
    // contact has: taking its emptiness would show the address as the name, and a save would store a
    // contact without one.
    const bool namesSomeone = !first.isEmpty() || !last.isEmpty() ||
                              (!name.isEmpty() && name.compare(address, Qt::CaseInsensitive) != 0);
    // First and last name are replaced together, so an entry with first name "Ann" and no last
    // name clears the old last name. The fallback further down does not refill it, since that runs
    // only when the first name is empty.
    if (namesSomeone) {
        setDisplayName(name);
        setFirstName(first);
        setLastName(last);
    } else {
        // From here on, name holds the contact's present display name. The compound email address
        // below is built from it, and would otherwise pair the address with a blank text or with
        // itself.
        name = trimmedValue(displayName());
    }
    setBusinessPhoneNumber(trimmedValue(result.phone));
    setOfficeLocation(trimmedValue(result.office));
    setJobTitle(trimmedValue(result.title));
    setCompanyName(trimmedValue(result.company));
    setAlias(trimmedValue(result.alias));
    setHomePhoneNumber(trimmedValue(result.homePhone));
    setMobilePhoneNumber(trimmedValue(result.mobilePhone));
    // The picture element is optional in a result; without it, empty data is passed on instead of
    // dereferencing a null value.
    setPictureReferenceWithData(result.galPicture ? result.galPicture->data : QByteArray());
    // Must come after name has been settled above. The directory lookup in findContactForAccount
    // searches the stored addresses for the address in angle brackets, so a change to the compound
    // form here also affects whether an existing contact is found again.
    setEmail1Address(compoundEmailWithDisplayName(name, address));
    // No first name in the entry (none, or an empty one): the display name's first word, and its
    // last word when there is no last name either.
    if (namesSomeone && first.isEmpty()) {
        // "Ann Marie Lee" gives the first name "Ann" and the last name "Lee"; "Marie" goes into
        // neither. Empty parts are skipped, so doubled spaces yield no blank names. The list can
        // be empty when the entry has a last name but no display name; value(0) then returns a
        // null string where first() would be invalid.
        const QStringList pieces = name.split(u' ', Qt::SkipEmptyParts);
        setFirstName(pieces.value(0));
        // Two words are required so that a single one, such as "Ann", does not become both first
        // and last name. A last name given by the entry is kept as it is.
        if (last.isEmpty() && pieces.size() >= 2)
            setLastName(pieces.last());
    }
}

// Inserts a contact for an item received from the server into the folder's own context. Returns
// null when there is no folder or the insert fails. Nothing is saved here; that is left to the
// caller.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::createInFolder(const std::shared_ptr<Folder>& folder, const QString& itemId,
                                     const SyncApplicationData& data, IOSAddressBook* addressBook) {
    if (!folder)
        return nullptr;
    auto contact = insertInManagedObjectContext(folder->managedObjectContext());
    if (!contact)
        return nullptr;
    // The account is taken from the folder so that the two agree. Several fetches below filter on
    // the account relationship directly and would miss a contact that had only its folder set.
    contact->setExchangeAccount(folder->exchangeAccount());
    contact->setItemId(itemId);
    contact->setFolder(folder);
    contact->setContactPropertiesWithContactData(data.contacts.get(), data.contacts2.get(),
                                                 data.airSync.get());
    // Done after the properties are filled, because the device copy is made from the contact's
    // fields. The address book is optional, and the returned record id is ignored: a failed export
    // does not undo the creation.
    if (addressBook)
        addressBook->addContact(*contact);
    return contact;
}

// Applies a server change to this contact with the same replace-everything rule as on creation, so
// fields absent from the data are cleared.
void ManagedObjectContact::processChangeCommand(const ContactsParser* contacts,
                                                const Contacts2Parser* contacts2,
                                                const AirSyncParser* airSync, IOSAddressBook* addressBook) {
    setContactPropertiesWithContactData(contacts, contacts2, airSync);
    // Only a contact that already has a record id, and so a copy on the device, is exported again;
    // a change does not add contacts that were never exported. The properties must be set first,
    // or the new copy would carry the old values.
    if (addressBook && iOSAddressBookRecordID())
        addressBook->addContact(*this);
}

// Returns nullopt without a fetch when there is no folder or no id to look for. That differs from
// an empty vector, which means the fetch ran and matched nothing, so callers should check the
// optional before using the list.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContact::existingContactsWithServerIds(const QStringList& serverIds,
                                                    const std::shared_ptr<Folder>& folder) {
    if (!folder || serverIds.isEmpty())
        return std::nullopt;
    return StoreLog::fetch<ManagedObjectContact>(
        folder->managedObjectContext(),
        contactsRequest(key(R::folder) == folder && key(A::itemId).in(serverIds)));
}

// Shorthand that searches in the folder's own context; use the overload below to search in another
// one.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::findContactInFolder(const std::shared_ptr<Folder>& folder, const QString& itemId) {
    return folder ? findContactInFolder(folder, itemId, folder->managedObjectContext()) : nullptr;
}

std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::findContactInFolder(const std::shared_ptr<Folder>& folder, const QString& itemId,
                                          const ManagedObjectContextPtr& context) {
    // Only a null id is refused. An empty but non-null id still goes to the store and is compared
    // like any other.
    if (!folder || itemId.isNull())
        return nullptr;
    auto request = contactsRequest(key(A::itemId) == itemId && key(R::folder) == folder);
    // One row is enough for the caller. As the request has no order, which contact comes back is
    // unspecified if two share an item id in the folder.
    request.fetchLimit = 1;
    return StoreLog::fetchFirst<ManagedObjectContact>(context, request);
}

// Deletes the folder's contacts whose item ids are listed; ids without a contact are ignored. The
// deletions are only registered in the folder's context, so they reach the store when the caller
// saves it. When the fetch gives no result, nothing is deleted and the caller is not told.
void ManagedObjectContact::clientDeleteContactsWithServerIds(const QStringList& serverIds,
                                                             const std::shared_ptr<Folder>& folder) {
    if (!folder)
        return;
    const auto context = folder->managedObjectContext();
    const auto contacts = StoreLog::fetch<ManagedObjectContact>(
        context, contactsRequest(key(A::itemId).in(serverIds) && key(R::folder) == folder));
    if (!contacts)
        return;
    for (const auto& contact : *contacts)
        context->deleteObject(contact);
}

// Contacts in the given folders that the server does not have yet, such as those made by
// findOrCreateWithAccount. The folder is matched by its id through the relationship, so a contact
// without a folder is not found here.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContact::arrayOfClientAddedContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                                           const QStringList& folderIds,
                                                           const ManagedObjectContextPtr& context) {
    return StoreLog::fetch<ManagedObjectContact>(
        context, contactsRequest(key(u"folder.folderId"_s).in(folderIds) &&
                                 key(A::serverContactExists) == false && key(R::exchangeAccount) == account));
}

// A set clientModifiedTime marks a contact as changed locally. The test does not look at
// serverContactExists, so a contact that is both new and modified is returned here and by
// arrayOfClientAddedContactsForAccount; a caller that uses both must expect the overlap.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContact::arrayOfClientChangesToContactsForAccount(
    const std::shared_ptr<TKExchangeAccount>& account, const QStringList& folderIds,
    const ManagedObjectContextPtr& context) {
    return StoreLog::fetch<ManagedObjectContact>(context,
                                                 contactsRequest(key(u"folder.folderId"_s).in(folderIds) &&
                                                                 key(A::clientModifiedTime).isNotNil() &&
                                                                 key(R::exchangeAccount) == account));
}

// Covers both kinds of pending contact in one fetch, so one that is new and also modified appears
// once. There is no folder condition, so contacts without a folder are included too.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContact::arrayOfClientModifiedOrCreatedContactsInAccount(
    const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return std::nullopt;
    return StoreLog::fetch<ManagedObjectContact>(
        account->managedObjectContext(),
        contactsRequest(key(R::exchangeAccount) == account &&
                        (key(A::serverContactExists) == false || key(A::clientModifiedTime).isNotNil())));
}

// Looks for the contact that a directory entry was saved as: same folder, same display name, and
// the address in any of the three email fields.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::findContactForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& folderId, const GalSearchResult& result,
                                            const ManagedObjectContextPtr& context) {
    const QString bracketed = u"<%1>"_s.arg(result.emailAddress);
    auto request = contactsRequest(
        key(u"folder.folderId"_s) == folderId && key(A::displayName) == result.displayName &&
        (key(A::email1Address).contains(bracketed) || key(A::email2Address).contains(bracketed) ||
         key(A::email3Address).contains(bracketed)) &&
        key(R::exchangeAccount) == account);
    request.fetchLimit = 1;
    return StoreLog::fetchFirst<ManagedObjectContact>(context, request);
}

// Returns the contact for a directory entry, inserting one when none matches. In both cases the
// entry's values are then applied, so an existing contact is updated and not merely returned. Null
// without an account or when the insert fails; saving is left to the caller.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::findOrCreateWithAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                              const QString& folderId, const GalSearchResult& result) {
    if (!account)
        return nullptr;
    const auto context = account->managedObjectContext();
    auto contact = findContactForAccount(account, folderId, result, context);
    if (!contact) {
        contact = insertInManagedObjectContext(context);
        if (!contact)
            return nullptr;
        // Marks the contact as not yet on the server, which is what the client-added fetches above
        // select on.
        contact->setServerContactExistsValue(false);
        contact->setExchangeAccount(account);
        // An empty folder id leaves the contact without a folder. Fetches by folder id then miss
        // it, while arrayOfClientModifiedOrCreatedContactsInAccount still finds it through the
        // account set above.
        if (!folderId.isEmpty())
            contact->setFolder(Folder::findExistingFolderWithId(folderId, account->accountId(), context));
    }
    contact->setContactPropertiesWithGalSearchResult(result);
    return contact;
}

// Finds a contact by address alone, ignoring case, in two steps: the store returns contacts
// containing the text, then each stored address is extracted and compared in full. Null when there
// is no account, no address or no exact match.
std::shared_ptr<ManagedObjectContact>
ManagedObjectContact::findContactForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                            const QString& folderId, const QString& emailAddress) {
    if (!account || emailAddress.isEmpty())
        return nullptr;
    Predicate addresses = key(A::email1Address).contains(emailAddress, kCaseInsensitive) ||
                          key(A::email2Address).contains(emailAddress, kCaseInsensitive) ||
                          key(A::email3Address).contains(emailAddress, kCaseInsensitive);
    Predicate predicate = addresses && key(R::exchangeAccount) == account;
    // An empty folder id widens the search to the whole account instead of matching contacts
    // without a folder.
    if (!folderId.isEmpty())
        predicate = key(u"folder.folderId"_s) == folderId && predicate;
    // The store narrows the candidates; the address itself must be one of the contact's ("ann@x.test"
    // is not "joann@x.test").
    const QString wanted = getEmailFromCompoundEmail(emailAddress).trimmed();
    const auto candidates =
        StoreLog::fetch<ManagedObjectContact>(account->managedObjectContext(), contactsRequest(predicate));
    // A fetch without a result is treated as an empty list, so the method falls through to null.
    for (const auto& contact : candidates.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
        for (const QString& stored :
             {contact->email1Address(), contact->email2Address(), contact->email3Address()})
            if (getEmailFromCompoundEmail(stored).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                return contact;
    return nullptr;
}

// Matches on the account's id through the relationship, so the caller needs only the id and a
// context, not the account object.
std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
ManagedObjectContact::contactsForAccountId(const QString& accountId, const ManagedObjectContextPtr& context) {
    return StoreLog::fetch<ManagedObjectContact>(
        context, contactsRequest(key(u"exchangeAccount.accountId"_s) == accountId));
}

// Counts in the store instead of loading the contacts. A count that gives no result is taken as 0,
// so false can also mean that the store could not answer.
bool ManagedObjectContact::hasExistingContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account) {
    if (!account)
        return false;
    const auto count =
        StoreLog::count(account->managedObjectContext(), contactsRequest(key(R::exchangeAccount) == account));
    return count.value_or(0) > 0;
}

// A one-way comparison: only attributes that have a value in this contact are checked against the
// other. If this one holds just the first name "Ann" and the other holds "Ann" and "Lee", the
// result is true, but calling it the other way round gives false. Differences in relationships,
// such as another folder, do not count.
bool ManagedObjectContact::isSameContact(const ManagedObjectContact& other) const {
    for (const auto* property : entity().properties()) {
        // The item id is skipped so that two entries with the same content but different ids
        // compare as equal. Transient properties are skipped as well.
        if (!property->isAttribute() || property->isTransient() || property->name() == A::itemId)
            continue;
        const QVariant mine = valueForKey(property->name());
        if (!mine.isValid())
            continue;
        if (mine != other.valueForKey(property->name()))
            return false;
    }
    return true;
}

// Copies the contact into a plain value, the counterpart of setContactPropertiesWithContactData.
// The values go out as stored, with no trimming, and the display name is not among them. A field
// added to one of the two methods usually needs its line in the other, or it is lost in one
// direction.
ActiveSyncContact ManagedObjectContact::activeSyncContact() const {
    ActiveSyncContact out;
    out.itemId = itemId();
    out.assistantName = assistantName();
    out.assistantPhoneNumber = assistantPhoneNumber();
    out.business2PhoneNumber = business2PhoneNumber();
    out.businessAddressCity = businessAddressCity();
    out.businessPhoneNumber = businessPhoneNumber();
    out.webPage = webPage();
    out.businessAddressCountry = businessAddressCountry();
    out.department = department();
    out.email1Address = email1Address();
    out.email2Address = email2Address();
    out.email3Address = email3Address();
    out.businessFaxNumber = businessFaxNumber();
    out.fileAs = fileAs();
    out.alias = alias();
    out.firstName = firstName();
    out.middleName = middleName();
    out.homeAddressCity = homeAddressCity();
    out.homeAddressCountry = homeAddressCountry();
    out.homeFaxNumber = homeFaxNumber();
    out.homePhoneNumber = homePhoneNumber();
    out.home2PhoneNumber = home2PhoneNumber();
    out.homeAddressPostalCode = homeAddressPostalCode();
    out.homeAddressState = homeAddressState();
    out.homeAddressStreet = homeAddressStreet();
    out.mobilePhoneNumber = mobilePhoneNumber();
    out.suffix = suffix();
    out.companyName = companyName();
    out.otherAddressCity = otherAddressCity();
    out.otherAddressCountry = otherAddressCountry();
    out.carPhoneNumber = carPhoneNumber();
    out.otherAddressPostalCode = otherAddressPostalCode();
    out.otherAddressState = otherAddressState();
    out.otherAddressStreet = otherAddressStreet();
    out.pagerNumber = pagerNumber();
    out.title = title();
    out.businessAddressPostalCode = businessAddressPostalCode();
    out.lastName = lastName();
    out.spouse = spouse();
    out.businessAddressState = businessAddressState();
    out.businessAddressStreet = businessAddressStreet();
    out.jobTitle = jobTitle();
    out.yomiFirstName = yomiFirstName();
    out.yomiLastName = yomiLastName();
    out.yomiCompanyName = yomiCompanyName();
    out.officeLocation = officeLocation();
    out.radioPhoneNumber = radioPhoneNumber();
    out.notes = notes();
    out.customerId = customerId();
    out.governmentId = governmentId();
    out.iMAddress = iMAddress();
    out.iMAddress2 = iMAddress2();
    out.iMAddress3 = iMAddress3();
    out.managerName = managerName();
    out.companyMainPhone = companyMainPhone();
    out.accountName = accountName();
    out.nickName = nickName();
    out.mMS = mMS();
    out.anniversary = anniversary();
    out.birthday = birthday();
    // Rank and notes type are assigned only when set; otherwise the output keeps the value it was
    // constructed with.
    if (const auto rank = weightedRank())
        out.weightedRank = *rank;
    if (const auto type = notesType())
        out.notesType = *type;
    out.picture = picture();
    // Categories and children go out as lists of names, the same shape in which the setters above
    // take them in.
    out.categories = categoryNames();
    out.children = childNames();
    return out;
}
