// The stored Exchange contact (entity "ManagedObjectContact"): the fields of the ActiveSync Contacts
// and Contacts2 classes, notes, picture, categories and children, the display and sort names derived
// from them, and the links to its account, folder, recipient suggestions and VIP record. Contacts
// created on the device, synced contacts and (through the sub-entity ManagedObjectContactSearchResult)
// directory search results share the class.
//
// Every save keeps the contact consistent (willSave): a client item id for a contact in a folder,
// the composed display name, the file-as text, every e-mail address in the compound form
// "\"Name\" <address>" with the display name as its name part and linked to the account's
// recommendation entry, and the VIP record in step with the category "VIP".
//
// Files: ManagedObjectContact.cpp (creation, saving, deletion), +Names.cpp (display and sort names,
// compound addresses), +ActiveSync.cpp (ActiveSync and directory data, fetches), +Copy.cpp (copying,
// categories, children, pictures). Everything runs on the thread of the contact's context.
#pragma once

#include "activesync/commands/ActiveSyncContactSerializer.h"
#include "contacts/ContactAddress.h"
#include "store/_ManagedObjectContact.h"

#include <QtCore/QSet>
#include <QtGui/QImage>

class ContactsParser;
class Contacts2Parser;
class AirSyncParser;
class GalSearchResult;
struct SyncApplicationData;
class Folder;
class IOSAddressBook;

class ManagedObjectContact : public _ManagedObjectContact, public ContactAddressSourceProtocol {
public:
    using _ManagedObjectContact::_ManagedObjectContact;

    // ---- Creation and identity ----
    // A contact created on the device (serverContactExists NO) in the account and folder found by id;
    // either may end nil when not found.
    static std::shared_ptr<ManagedObjectContact>
    createWithAccountId(const QString& accountId, const QString& folderId,
                        const store::ManagedObjectContextPtr& context);
    // "clientId:<folder id>:<new UUID>".
    static QString generateClientID(const QString& folderId);
    // A device-created copy in `context`: same account, the receiver's folder or the account's default
    // contacts folder, every field copied.
    std::shared_ptr<ManagedObjectContact>
    cloneInManagedObjectContext(const store::ManagedObjectContextPtr& context);

    // ---- Life cycle ----
    void willSave() override;
    void prepareForDeletion() override;
    // Stamps an edit of a synced contact for upload, writes the device copy when that is on, computes
    // the sort names and saves the context. A failed save keeps the edit in the context and is
    // returned; a successful one turns the contact into a fault.
    fnd::Status save();
    // Records a tombstone when the server knows the contact, then deletes it (nothing is saved).
    void deleteContact();
    // Whether `itemId` has a saved value.
    bool persisted() const;

    // ---- Links ----
    void setVipContact(const std::shared_ptr<ManagedVIPContact>& value) override;
    // The account's suggestion entry for the bare address of `compound`, updated with the contact's
    // suggestion name and thumbnail or made; null for a directory result or an empty address.
    std::shared_ptr<AutoSuggestListEntry>
    autoSuggestListEntryForCompoundEmailAddress(const QString& compound);
    void deleteManagedObjectEmailAddressesForContact();

    // ---- Display and sort names (+Names.cpp) ----
    static QString noDisplayNameString();
    QString constructDisplayName(const QString& compoundEmail) const;
    QString orderedDisplayName() const { return constructDisplayName(QString()); }
    void updateDisplayName();
    void setDisplayName(const QString& value) override;
    void setFirstName(const QString& value) override;
    void setLastName(const QString& value) override;
    void setNickName(const QString& value) override;
    void setMiddleName(const QString& value) override;
    void setCompanyName(const QString& value) override;
    void setMobilePhoneNumber(const QString& value) override;
    void setBusinessPhoneNumber(const QString& value) override;
    void setHomePhoneNumber(const QString& value) override;
    void setIMAddress(const QString& value) override;
    void setIMAddress2(const QString& value) override;
    void setIMAddress3(const QString& value) override;
    void setEmail1Address(const QString& value) override;
    void setEmail2Address(const QString& value) override;
    void setEmail3Address(const QString& value) override;
    bool hasDisplayName() const;
    QString shortDisplayName() const;
    QString autoSuggestDisplayName() const;
    void getDisplayNameFromCompoundEmail(const QString& compound, QString* emailAddress,
                                         QString* displayName) const;
    QString initials() const;

    static QString compoundEmailWithDisplayName(const QString& displayName, const QString& email);
    static QString getDisplayNameFromCompoundEmail(const QString& text);
    static QString getEmailFromCompoundEmail(const QString& text);
    static QString simpleEmailFromEmailAddress(const QString& text);

    QString email1AddressEmail() const { return getEmailFromCompoundEmail(email1Address()); }
    QString email2AddressEmail() const { return getEmailFromCompoundEmail(email2Address()); }
    QString email3AddressEmail() const { return getEmailFromCompoundEmail(email3Address()); }
    QStringList emailAddresses() const;
    bool hasEmailAddresses() const;
    int emailCount() const;

    // 1 person, 2 company, 0 neither.
    int sortType() const;
    void configureSortNames();
    // The contact's section letter in a list sorted by the settings' order (reads the setting and the
    // preferred language).
    QString groupBy() const;
    // The section letter of a group sort name in the given order: the letter after the tab that
    // marks one, else the name's first character, "#" for an empty name; the stroke count's section
    // in Traditional Chinese. A list that groups many contacts reads the order and the language once.
    QString groupByInOrder(bool firstLast, bool traditionalChinese) const;
    static bool isTraditionalChineseLanguage();

    // ---- ActiveSync and directory data (+ActiveSync.cpp) ----
    void setContactPropertiesWithContactData(const ContactsParser* contacts, const Contacts2Parser* contacts2,
                                             const AirSyncParser* airSync);
    void setContactPropertiesWithGalSearchResult(const GalSearchResult& result);
    static std::shared_ptr<ManagedObjectContact> createInFolder(const std::shared_ptr<Folder>& folder,
                                                                const QString& itemId,
                                                                const SyncApplicationData& applicationData,
                                                                IOSAddressBook* addressBook);
    void processChangeCommand(const ContactsParser* contacts, const Contacts2Parser* contacts2,
                              const AirSyncParser* airSync, IOSAddressBook* addressBook);
    static std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    existingContactsWithServerIds(const QStringList& serverIds, const std::shared_ptr<Folder>& folder);
    static std::shared_ptr<ManagedObjectContact> findContactInFolder(const std::shared_ptr<Folder>& folder,
                                                                     const QString& itemId);
    static std::shared_ptr<ManagedObjectContact>
    findContactInFolder(const std::shared_ptr<Folder>& folder, const QString& itemId,
                        const store::ManagedObjectContextPtr& context);
    static void clientDeleteContactsWithServerIds(const QStringList& serverIds,
                                                  const std::shared_ptr<Folder>& folder);
    static std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    arrayOfClientAddedContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                         const QStringList& folderIds,
                                         const store::ManagedObjectContextPtr& context);
    static std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    arrayOfClientChangesToContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account,
                                             const QStringList& folderIds,
                                             const store::ManagedObjectContextPtr& context);
    static std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    arrayOfClientModifiedOrCreatedContactsInAccount(const std::shared_ptr<TKExchangeAccount>& account);
    static std::shared_ptr<ManagedObjectContact>
    findContactForAccount(const std::shared_ptr<TKExchangeAccount>& account, const QString& folderId,
                          const GalSearchResult& result, const store::ManagedObjectContextPtr& context);
    static std::shared_ptr<ManagedObjectContact>
    findOrCreateWithAccount(const std::shared_ptr<TKExchangeAccount>& account, const QString& folderId,
                            const GalSearchResult& result);
    // The first contact of the account (and folder, unless empty) holding the address in one of its
    // three e-mail fields: the bare addresses equal, letter case ignored. None for an empty address.
    static std::shared_ptr<ManagedObjectContact>
    findContactForAccount(const std::shared_ptr<TKExchangeAccount>& account, const QString& folderId,
                          const QString& emailAddress);
    static std::optional<std::vector<std::shared_ptr<ManagedObjectContact>>>
    contactsForAccountId(const QString& accountId, const store::ManagedObjectContextPtr& context);
    static bool hasExistingContactsForAccount(const std::shared_ptr<TKExchangeAccount>& account);
    bool isSameContact(const ManagedObjectContact& other) const;
    // The fields the contact serializer writes.
    ActiveSyncContact activeSyncContact() const;

    // ---- Copying, categories, children, pictures (+Copy.cpp) ----
    void setContactPropertiesFromContact(const ManagedObjectContact& other);
    void setActiveSyncPropertiesFromContact(const ManagedObjectContact& other);
    void copyCategoriesSetFromContact(const ManagedObjectContact& other);
    void copyChildrenSetFromContact(const ManagedObjectContact& other);
    void copyPictureDataFromContact(const ManagedObjectContact& other);
    void setCategoriesWithStringArray(const QStringList& names);
    void setChildrenWithStringArray(const QStringList& names);
    bool hasCategoryNamed(const QString& name) const;
    void removeCategoryWithName(const QString& name);
    QStringList categoryNames() const;
    QStringList childNames() const;
    QByteArray picture() const;
    void setPicture(const QByteArray& data) { setPictureReferenceWithData(data); }
    void setPictureReferenceWithData(const QByteArray& data);
    void setPictureData(const QByteArray& pictureData, const QByteArray& thumbnailData);
    static QImage defaultThumbnail();
    QImage thumbnailImage() const;
    QImage initialsThumbnail() const;
    // The object's e-mail addresses and phone numbers for contact matching: every contact (and vCard
    // card) answers with its three addresses and its telephone numbers; other objects with nothing.
    static std::optional<QSet<QString>>
    allEmailAddressesValuesForObject(const ContactAddressSourceProtocol* object);
    static std::optional<QSet<QString>>
    allPhoneNumberValuesForObject(const ContactAddressSourceProtocol* object);

    // ---- ContactAddressSourceProtocol ----
    QString stringField(const QString& key) const override;
    // Through the typed setters, so that name, phone and address changes recompose the display name.
    void setStringField(const QString& key, const QString& value) override;
    std::optional<ContactAddress> businessAddress() const {
        return ContactAddress::businessAddressFromAddressSource(*this);
    }
    std::optional<ContactAddress> homeAddress() const {
        return ContactAddress::homeAddressFromAddressSource(*this);
    }
    std::optional<ContactAddress> otherAddress() const {
        return ContactAddress::otherAddressFromAddressSource(*this);
    }
    void setBusinessAddress(const std::optional<ContactAddress>& a) {
        if (a)
            a->setBusinessAddressInObject(*this);
    }
    void setHomeAddress(const std::optional<ContactAddress>& a) {
        if (a)
            a->setHomeAddressInObject(*this);
    }
    void setOtherAddress(const std::optional<ContactAddress>& a) {
        if (a)
            a->setOtherAddressInObject(*this);
    }

    // The suggestion entry link of slot 1 to 3.
    std::shared_ptr<AutoSuggestListEntry> emailLink(int slot) const;
    void setEmailLink(int slot, const std::shared_ptr<AutoSuggestListEntry>& entry);
    QString emailAddressInSlot(int slot) const;
    void setEmailAddressInSlot(int slot, const QString& value);

private:
    // The names, addresses, phone numbers and e-mail addresses both copies take.
    void copyNameAddressAndPhoneFieldsFromContact(const ManagedObjectContact& other);
    void unlinkEmailSlot(int slot);
};

using ManagedObjectContactPtr = std::shared_ptr<ManagedObjectContact>;
