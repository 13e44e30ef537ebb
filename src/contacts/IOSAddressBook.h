// The device address book: copies of the application's contacts, each a person record in the group
// "Teku Mail". The device address book is a vdir (docs/ADDRESSBOOK.md): a root folder (a setting,
// by default $XDG_DATA_HOME/contacts) of collections, one folder each with a "displayname" file, one
// vCard 3.0 per ".vcf" file, written atomically; khard and vdirsyncer read it. The group is the
// collection named "Teku Mail" (an old "Tekumail" collection is renamed); a record is a card with a
// UID and its 32-bit record id in X-VESQUOR-RECORD-ID.
//
// A copy is never edited in place: writing a contact removes its old copy and writes a new one with
// a new record id. Which fields a copy carries is the administrator's field export policy.
#pragma once

#include "contacts/AddressBookRecord.h"
#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

class ManagedObjectContact;
class ExportableContactFieldManager;
class VCardParser;

enum class ContactExportResult { Exported = 0, Failed = 1, ExchangeSyncEnabled = 2, AccessDenied = 3 };

class IOSAddressBook {
public:
    IOSAddressBook();
    ~IOSAddressBook();

    // ---- Settings ----
    // The vdir root ("ContactsAddressBookRoot", default $XDG_DATA_HOME/contacts).
    static QString rootPath();
    static void setRootPath(const QString& path);
    // "ContactsAddressBookAccess": 0 not determined, 1 restricted, 2 denied, 3 authorised.
    static int authorizationStatus();
    static void setAuthorizationStatus(int status);
    // "ContactsDeviceSyncsExchange", off by default: the device syncs Exchange contacts itself.
    static bool contactsSyncEnabledForExchange();
    static void setContactsSyncEnabledForExchange(bool enabled);
    // Asks the user once when access is not determined; the prompt answers granted or not. Without a
    // prompt installed, an undetermined access is refused.
    using AccessPrompt = std::function<void(std::function<void(bool granted)>)>;
    static AccessPrompt setAccessPrompt(AccessPrompt prompt);
    static bool hasAccessPrompt();

    // ---- Access ----
    // The completion runs on the main queue.
    void requestAccess(std::function<void(bool granted)> completion);

    // ---- One contact ----
    // Removes the old copy, writes a new one into the group, saves; the record id, or nothing.
    std::optional<qint32> addContact(ManagedObjectContact& contact);
    std::optional<qint32> addContactIntoPersonRecord(ManagedObjectContact& contact,
                                                     AddressBookRecord& record);
    // Removes the contact's copy and clears its record id; true when it was removed and saved.
    bool removeContactFromAddressBook(ManagedObjectContact& contact);
    bool removeContactRecords(const QList<qint32>& recordIds);
    void deleteAllContactsInTekumailGroup();
    void deleteLocalTekuMailContacts(std::function<void(bool success)> completion);

    // ---- Batch ----
    // All or nothing: new copies of every contact, then the old copies removed and the context saved.
    void addContacts(const std::vector<QString>& contactObjectURIs,
                     std::function<void(bool success)> completion);
    static void exportContactsToAddressBook(const std::vector<QString>& contactObjectURIs,
                                            std::function<void(ContactExportResult)> completion);
    static QString contactExportSecondaryText();

    // ---- Import ----
    // The people of the vCard data (every card; 2.1, 3.0 or 4.0) as new records in the default
    // collection, outside the group, saved together; the record id of the last one. Nothing when the
    // data holds no card, there is no default collection, or adding or saving fails (logged). Data
    // over the vCard reader's bounds is refused before anything is written, its error (of
    // kVCardErrorDomain) logged and put in `error`.
    std::optional<qint32> addContactWithVCard(const QByteArray& vCardData, fnd::Error* error = nullptr);
    // The default collection, the folder "default" under the root (made on first use, shown as
    // "Contacts"); nothing when it cannot be made.
    std::optional<QString> defaultSource();
    // A record filled from one card read by the vCard reader, with the labels the export uses.
    static AddressBookRecord recordFromVCard(const VCardParser& card);

    // ---- Records ----
    // The group's collection folder, found (an old name renamed) or, with `create`, made.
    std::optional<QString> copyOrCreateTekumailGroup(bool create);
    std::optional<AddressBookRecord> personWithRecordId(qint32 recordId);
    // The records of the group, in file-name order.
    std::vector<AddressBookRecord> groupMembers();
    // Pending adds and removals are written by save().
    void addRecord(const AddressBookRecord& record);
    // Into a collection folder other than the group's.
    void addRecordToCollection(const AddressBookRecord& record, const QString& folder);
    void removeRecord(qint32 recordId);
    bool save(QString* errorDescription = nullptr);

    // ---- The mapping of one contact onto a record ----
    void addPersonalInformationToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                        const ExportableContactFieldManager& fields) const;
    void addEmailAddressToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                 const ExportableContactFieldManager& fields) const;
    void addTelephoneNumbersToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                     const ExportableContactFieldManager& fields) const;
    void addAddressInformationToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                       const ExportableContactFieldManager& fields) const;
    void addAnniversaryInformationToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                           const ExportableContactFieldManager& fields) const;
    void addIMAddressToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                              const ExportableContactFieldManager& fields) const;
    void addSingleIMAddress(AddressBookRecord& record, const QString& label, const QString& value) const;
    void addWebPageToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                            const ExportableContactFieldManager& fields) const;
    void addRelationshipsToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                  const ExportableContactFieldManager& fields) const;

private:
    // The next unused record id (kept in the settings; never handed out twice).
    qint32 nextRecordId();

    struct Pending;
    std::unique_ptr<Pending> pending_;
};
