/*
 * Keeps an address book as vCard files: each folder directly below the root is a collection, and
 * each .vcf file in it is a record known by the number stored in the card. Additions and removals
 * are queued per instance and reach the disk in save(), which then drops the queue and the record
 * index. An export filters the contact's fields by policy, maps them to a record, takes a new id,
 * saves, and notes the id in the contact. An import maps parsed cards the same way, without the
 * policy, into the default collection. Settings and the last id used live in the user defaults,
 * shared by all instances.
 */
#include "contacts/IOSAddressBook.h"

#include "contacts/ContactVCard.h"
#include "contacts/ExportableContactFieldManager.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/VCardParser.h"
#include "logging/TvnLog.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "util/DateCategory.h"

#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {
const QString kRootKey = u"ContactsAddressBookRoot"_s;
const QString kAccessKey = u"ContactsAddressBookAccess"_s;
const QString kDeviceSyncKey = u"ContactsDeviceSyncsExchange"_s;
const QString kLastRecordIdKey = u"ContactsAddressBookLastRecordId"_s;
const QString kGroupName = u"Teku Mail"_s;
const QString kLegacyGroupName = u"Tekumail"_s;
const QString kGroupFolder = u"teku-mail"_s;
const QString kDefaultFolder = u"default"_s;
const QString kDefaultCollectionName = u"Contacts"_s;
const QString kDisplayNameFile = u"displayname"_s;
// The stored access status is 0 while the question is open and 3 once access is granted;
// requestAccess() stores 2 for a refusal. A status other than 0 and 3 is treated as a refusal.
constexpr int kAuthorized = 3;

std::mutex& promptMutex() {
    static std::mutex mutex;
    return mutex;
}
IOSAddressBook::AccessPrompt& promptSlot() {
    // Never deleted, so the slot stays valid while other statics are destroyed at exit.
    static auto* prompt = new IOSAddressBook::AccessPrompt();
    return *prompt;
}

QString collectionName(const QString& folder) {
    // The displayname file wins whenever it can be read, even if it is blank, in which case the
    // name is empty. The folder's own name serves when the file cannot be read.
    const auto data = fnd::FileManager::readData(folder + u'/' + kDisplayNameFile);
    if (data)
        return QString::fromUtf8(*data).trimmed();
    return QFileInfo(folder).fileName();
}

// The date of a wire birthday as a calendar day.
std::optional<QDate> calendarDay(const std::optional<fnd::Date>& date) {
    if (!date)
        return std::nullopt;
    const auto midnight = DateCategory::dateFromActiveSyncBirthdayDate(*date);
    if (!midnight)
        return std::nullopt;
    // The day is taken without a conversion to UTC, unlike in dayOfCardDate(), so the value has to
    // stand for the wanted day in the zone toQDateTime() uses.
    const QDate day = midnight->toQDateTime().date();
    if (!day.isValid())
        return std::nullopt;
    return day;
}
} // namespace

// Changes waiting for save(), together with the index that finds a record's file. None of it is
// locked, so an instance must not be used from two threads at once. The maps are ordered by id,
// and nextRecordId() relies on this to read the highest id from the last entry.
struct IOSAddressBook::Pending {
    // Record id -> the card to write.
    std::map<qint32, std::pair<QString, QByteArray>> adds;
    // Ids whose files save() deletes; an id that has no file by then is passed over.
    QList<qint32> removals;
    // Record id -> file, read from disk on first use; dropped after every save.
    std::optional<std::map<qint32, QString>> index;
};

IOSAddressBook::IOSAddressBook()
    : pending_(std::make_unique<Pending>()) {}

// Defined here because Pending is a complete type only in this file, and the unique_ptr needs that
// to delete it. Changes not yet saved are lost with the instance.
IOSAddressBook::~IOSAddressBook() = default;

// ---- Settings ----

QString IOSAddressBook::rootPath() {
    // An empty stored path counts as unset. A stored path is used as it is, while the fallbacks
    // get "/contacts" appended: with XDG_DATA_HOME set to /data the root is /data/contacts, and
    // without it ~/.local/share/contacts.
    const auto stored = fnd::UserDefaults::standardUserDefaults().stringForKey(kRootKey);
    if (stored && !stored->isEmpty())
        return *stored;
    QString dataHome = QProcessEnvironment::systemEnvironment().value(u"XDG_DATA_HOME"_s);
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + u"/.local/share"_s;
    return dataHome + u"/contacts"_s;
}

// Moves no files. An instance that has already built its index keeps the paths of the old root
// until its next save().
void IOSAddressBook::setRootPath(const QString& path) {
    fnd::UserDefaults::standardUserDefaults().setStringForKey(path, kRootKey);
}

int IOSAddressBook::authorizationStatus() {
    return static_cast<int>(fnd::UserDefaults::standardUserDefaults().integerForKey(kAccessKey));
}

void IOSAddressBook::setAuthorizationStatus(int status) {
    fnd::UserDefaults::standardUserDefaults().setObjectForKey(status, kAccessKey);
}

// The sync flag counts only while access is granted. It stays stored when access is refused, so it
// takes effect again once access is given.
bool IOSAddressBook::contactsSyncEnabledForExchange() {
    if (authorizationStatus() != kAuthorized)
        return false;
    return fnd::UserDefaults::standardUserDefaults().boolForKey(kDeviceSyncKey);
}

void IOSAddressBook::setContactsSyncEnabledForExchange(bool enabled) {
    fnd::UserDefaults::standardUserDefaults().setObjectForKey(enabled, kDeviceSyncKey);
}

// With an empty prompt, requestAccess() refuses while the status is still 0.
IOSAddressBook::AccessPrompt IOSAddressBook::setAccessPrompt(AccessPrompt prompt) {
    std::lock_guard lock(promptMutex());
    return std::exchange(promptSlot(), std::move(prompt));
}

bool IOSAddressBook::hasAccessPrompt() {
    std::lock_guard lock(promptMutex());
    return static_cast<bool>(promptSlot());
}

// The completion is posted to the main queue for every outcome, even when the answer is already
// stored, so it never runs inside this call. Nothing here captures the address book object, so the
// object may be destroyed before the user answers.
void IOSAddressBook::requestAccess(std::function<void(bool)> completion) {
    const auto deliver = [completion](bool granted) {
        fnd::DispatchQueue::main()->async([completion, granted] {
            if (completion)
                completion(granted);
        });
    };
    const int status = authorizationStatus();
    if (status == kAuthorized) {
        deliver(true);
        return;
    }
    // A refusal is final here: the user is not prompted again until the stored status is set back
    // to 0.
    if (status != 0) {
        deliver(false);
        return;
    }
    // Copied under the lock and called without it, so the prompt may take its time or replace
    // itself through setAccessPrompt().
    AccessPrompt prompt;
    {
        std::lock_guard lock(promptMutex());
        prompt = promptSlot();
    }
    // The refusal is not stored, so a later call can still ask once a prompt has been installed.
    if (!prompt) {
        deliver(false);
        return;
    }
    // Asked once: the answer is kept.
    fnd::DispatchQueue::main()->async([prompt, deliver] {
        prompt([deliver](bool granted) {
            // The status is stored before the answer is delivered, because the completion may read
            // it: the export checks contactsSyncEnabledForExchange(), which is false without
            // access.
            setAuthorizationStatus(granted ? kAuthorized : 2);
            deliver(granted);
        });
    });
}

// ---- Records ----

std::optional<QString> IOSAddressBook::copyOrCreateTekumailGroup(bool create) {
    // The group is recognised by its displayed name and not by its folder name. Folders are
    // visited in name order, so when two of them match, the same one is chosen each time.
    const QString root = rootPath();
    QDir dir(root);
    if (dir.exists()) {
        const QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : folders) {
            const QString folder = dir.filePath(name);
            const QString shown = collectionName(folder);
            if (shown == kGroupName)
                return folder;
            // A group under the earlier name is matched without regard to case and renamed in
            // place by rewriting its displayname file. This also catches a folder that has no such
            // file but bears the name itself. The folder is used even if the rename fails, so its
            // cards remain reachable, and the next call tries again.
            if (shown.compare(kLegacyGroupName, Qt::CaseInsensitive) == 0) {
                auto written =
                    fnd::FileManager::writeData(folder + u'/' + kDisplayNameFile, kGroupName.toUtf8());
                if (!written)
                    TVN_LOG(TVNLOG_ERROR, u"ABRecordSetValue failed with failed=%@",
                            written.error().description());
                return folder;
            }
        }
    }
    // Callers that only list or delete cards pass false, so they do not leave an empty group
    // behind. The rename above can still happen for them.
    if (!create)
        return std::nullopt;
    QString folder = dir.filePath(kGroupFolder);
    // The plain folder name may be taken by a collection that displays another name. The numbering
    // then starts at 2: teku-mail, teku-mail-2, teku-mail-3.
    for (int n = 2; fnd::FileManager::fileExists(folder); ++n)
        folder = dir.filePath(u"%1-%2"_s.arg(kGroupFolder).arg(n));
    auto made = fnd::FileManager::createDirectory(folder, true);
    // The name file is what later lookups match. Without it the folder would show as "teku-mail",
    // which is neither of the two group names, and the next call would create another group.
    if (made)
        made = fnd::FileManager::writeData(folder + u'/' + kDisplayNameFile, kGroupName.toUtf8());
    if (!made) {
        TVN_LOG(TVNLOG_ERROR, u"ABAddressBookAddRecord failed with failed=%@", made.error().description());
        return std::nullopt;
    }
    return folder;
}

namespace {
// Reads every card in every collection, not just the group, which is why callers keep the result
// until files change. Cards lie directly in a collection; deeper folders are not searched. A root
// that does not exist gives an empty index.
std::map<qint32, QString> scanRecords(const QString& root) {
    std::map<qint32, QString> index;
    QDir dir(root);
    for (const QString& collection : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QDir folder(dir.filePath(collection));
        for (const QString& file : folder.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(file);
            const auto data = fnd::FileManager::readData(path);
            if (!data)
                continue;
            // Cards without a record id are left out, so they can be neither found nor removed by
            // id. When two files carry the same id, emplace keeps the first in name order.
            if (const auto id = AddressBookRecord::recordIdOfVCard(*data))
                index.emplace(*id, path);
        }
    }
    return index;
}
} // namespace

// Serves as a test of existence: the record returned carries the id and none of the card's fields.
// Queued changes already count, so an id queued for adding is found and one queued for removal is
// not, although the disk is still unchanged.
std::optional<AddressBookRecord> IOSAddressBook::personWithRecordId(qint32 recordId) {
    if (!pending_->index)
        pending_->index = scanRecords(rootPath());
    // Additions are looked up first, so an id that was removed and then added again counts as
    // present.
    if (pending_->adds.count(recordId)) {
        AddressBookRecord record;
        record.recordId = recordId;
        return record;
    }
    const auto it = pending_->index->find(recordId);
    if (it == pending_->index->end() || pending_->removals.contains(recordId))
        return std::nullopt;
    AddressBookRecord record;
    record.recordId = recordId;
    return record;
}

// Reads the group's folder directly, past the index and the queue, so changes not yet saved do not
// show. The records carry their ids and nothing else.
std::vector<AddressBookRecord> IOSAddressBook::groupMembers() {
    std::vector<AddressBookRecord> members;
    const auto group = copyOrCreateTekumailGroup(false);
    if (!group)
        return members;
    QDir folder(*group);
    for (const QString& file : folder.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name)) {
        const auto data = fnd::FileManager::readData(folder.filePath(file));
        if (!data)
            continue;
        if (const auto id = AddressBookRecord::recordIdOfVCard(*data)) {
            AddressBookRecord record;
            record.recordId = *id;
            members.push_back(record);
        }
    }
    return members;
}

// The record needs its id and uid by now, since they become the queue key and the file name. The
// card is serialised here, so later changes to the record are not written. Adding the same id
// again replaces the queued card.
void IOSAddressBook::addRecord(const AddressBookRecord& record) {
    const auto group = copyOrCreateTekumailGroup(true);
    if (!group)
        return;
    pending_->adds[record.recordId] = {*group + u'/' + record.uid + u".vcf"_s, record.toVCard()};
}

// Like addRecord(), but the caller names the collection, which must already exist as a folder.
void IOSAddressBook::addRecordToCollection(const AddressBookRecord& record, const QString& folder) {
    pending_->adds[record.recordId] = {folder + u'/' + record.uid + u".vcf"_s, record.toVCard()};
}

// An addition that is still queued has no file yet, so dropping it from the queue is enough. For
// example, adding 12 and then removing 12 leaves save() nothing to do for that record.
void IOSAddressBook::removeRecord(qint32 recordId) {
    if (pending_->adds.erase(recordId) == 0)
        pending_->removals << recordId;
}

// Carries on after a failure, so one bad file does not hold up the rest, and the description is
// that of the last failure. If the first of two cards cannot be written, the second still is, and
// the result is false. Steps that succeeded are not rolled back.
bool IOSAddressBook::save(QString* errorDescription) {
    if (!pending_->index)
        pending_->index = scanRecords(rootPath());
    bool ok = true;
    // Removals come before additions. If an id is queued for both and the card keeps its file
    // name, the reverse order would delete the file just written.
    for (const qint32 id : std::as_const(pending_->removals)) {
        const auto it = pending_->index->find(id);
        // A record with no file is already gone, which does not count as a failure.
        if (it == pending_->index->end())
            continue;
        auto removed = fnd::FileManager::removeItem(it->second);
        if (!removed) {
            ok = false;
            if (errorDescription)
                *errorDescription = removed.error().description();
        }
    }
    for (const auto& [id, file] : pending_->adds) {
        auto written = fnd::FileManager::writeData(file.first, file.second);
        if (!written) {
            ok = false;
            if (errorDescription)
                *errorDescription = written.error().description();
        }
    }
    // The queue is emptied even after a failure, so a later save() does not retry. The index goes
    // too, because its paths no longer match the disk.
    pending_->adds.clear();
    pending_->removals.clear();
    pending_->index.reset();
    return ok;
}

qint32 IOSAddressBook::nextRecordId() {
    if (!pending_->index)
        pending_->index = scanRecords(rootPath());
    // Ids are never handed out twice, so a stale id never names another contact's new copy.
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // The new id is one above the highest of three: the last id handed out, the ids on disk and
    // the ids queued. With 14 stored, 20 on disk and 21 queued, the result is 22. The lower bound
    // of 1 keeps ids positive whatever number is stored.
    qint32 next = static_cast<qint32>(std::max<qint64>(1, defaults.integerForKey(kLastRecordIdKey) + 1));
    // The disk can be ahead of the stored number, for instance when the root points to a folder
    // with cards from elsewhere.
    if (!pending_->index->empty())
        next = std::max(next, pending_->index->rbegin()->first + 1);
    if (!pending_->adds.empty())
        next = std::max(next, pending_->adds.rbegin()->first + 1);
    // Stored at once and not in save(), so an id whose save fails is skipped and leaves a gap.
    defaults.setObjectForKey(next, kLastRecordIdKey);
    return next;
}

// ---- One contact ----

std::optional<qint32> IOSAddressBook::addContact(ManagedObjectContact& contact) {
    // The earlier copy goes first, so that exporting a contact again replaces its card instead of
    // adding a second one. The contact's old id is cleared even if the card was already gone.
    if (contact.iOSAddressBookRecordID())
        removeContactFromAddressBook(contact);
    AddressBookRecord record;
    return addContactIntoPersonRecord(contact, record);
}

// Maps, queues and saves one contact. It does not look for an earlier copy: addContact() removes
// that beforehand, and addContacts() afterwards. The new id is set on the contact object, whose
// context the caller still has to save.
std::optional<qint32> IOSAddressBook::addContactIntoPersonRecord(ManagedObjectContact& contact,
                                                                 AddressBookRecord& record) {
    // One manager serves all the mapping steps, so the whole card follows the same reading of the
    // policies.
    const ExportableContactFieldManager fields;
    addPersonalInformationToRecord(record, contact, fields);
    addTelephoneNumbersToRecord(record, contact, fields);
    addAddressInformationToRecord(record, contact, fields);
    addAnniversaryInformationToRecord(record, contact, fields);
    addIMAddressToRecord(record, contact, fields);
    addWebPageToRecord(record, contact, fields);
    addRelationshipsToRecord(record, contact, fields);
    if (fields.isContactFieldExportable(u"picture"_s))
        record.imageData = contact.picture();
    // Id and uid have to be set before addRecord(), which uses them at once for the queue key, the
    // file name and the card.
    record.recordId = nextRecordId();
    record.uid = fnd::createUuidString();
    addRecord(record);
    QString error;
    if (!save(&error)) {
        TVN_LOG(TVNLOG_ERROR, u"ABAddressBookSave failed with error.description=%@",
                error.isEmpty() ? u"nil"_s : error);
        return std::nullopt;
    }
    // Set after the save, so a failed save does not give the contact this id.
    contact.setIOSAddressBookRecordID(record.recordId);
    return record.recordId;
}

// The contact's id is cleared whether or not a card was found or deleted, so a stale id does not
// survive. The result is true when the card was found and the save succeeded; a contact without an
// id and a card already deleted both give false.
bool IOSAddressBook::removeContactFromAddressBook(ManagedObjectContact& contact) {
    const auto recordId = contact.iOSAddressBookRecordID();
    if (!recordId)
        return false;
    bool removed = false;
    if (personWithRecordId(*recordId)) {
        removeRecord(*recordId);
        QString error;
        removed = save(&error);
        if (!removed)
            TVN_LOG(TVNLOG_ERROR,
                    u"Saving address book after contact delete failed with error.description=%@",
                    error.isEmpty() ? u"nil"_s : error);
    }
    contact.setIOSAddressBookRecordID(std::nullopt);
    return removed;
}

// Removes several cards with a single save and leaves the contacts that refer to them untouched.
// Unknown ids are skipped, and an empty list succeeds.
bool IOSAddressBook::removeContactRecords(const QList<qint32>& recordIds) {
    for (const qint32 id : recordIds) {
        if (personWithRecordId(id))
            removeRecord(id);
    }
    QString error;
    if (!save(&error)) {
        TVN_LOG(TVNLOG_ERROR, u"Saving address book after contact delete failed with error.description=%@",
                error.isEmpty() ? u"nil"_s : error);
        return false;
    }
    return true;
}

// Deletes the group's card files directly, without the queue, and leaves the folder and its name
// file for the next export. A file that cannot be deleted is logged and the others still go.
// Record ids held by contacts are not cleared; personWithRecordId() no longer finds them.
void IOSAddressBook::deleteAllContactsInTekumailGroup() {
    const auto group = copyOrCreateTekumailGroup(false);
    if (!group)
        return;
    QDir folder(*group);
    for (const QString& file : folder.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name)) {
        auto removed = fnd::FileManager::removeItem(folder.filePath(file));
        if (!removed)
            TVN_LOG(TVNLOG_ERROR, u"ABAddressBookRemoveRecord failed with error.description=%@",
                    removed.error().description());
    }
    // The index may still list the files just deleted.
    pending_->index.reset();
}

// The completion gets false on the main queue but true on a background queue, so a caller that
// updates the interface has to switch queues itself. True means that access was granted and the
// run ended; single failed deletions are only logged.
void IOSAddressBook::deleteLocalTekuMailContacts(std::function<void(bool)> completion) {
    requestAccess([completion](bool granted) {
        if (!granted) {
            if (completion)
                completion(false);
            return;
        }
        fnd::DispatchQueue::global()->async([completion] {
            // A separate instance does the work, since queue and index have no lock and the
            // caller's object may be gone by then.
            IOSAddressBook().deleteAllContactsInTekumailGroup();
            if (completion)
                completion(true);
        });
    });
}

// ---- Batch ----

void IOSAddressBook::addContacts(const std::vector<QString>& contactObjectURIs,
                                 std::function<void(bool)> completion) {
    auto context =
        ManagedObjectContextUtils::createContextWithConcurrency(store::ConcurrencyType::PrivateQueue);
    // Here the completion runs at once on the caller's thread; in every other case it runs on the
    // context's queue.
    if (!context) {
        if (completion)
            completion(false);
        return;
    }
    // What the first block hands to the second. It is shared because both blocks run after this
    // function may have returned.
    struct Run {
        QList<qint32> oldRecordIds;
        std::vector<std::shared_ptr<ManagedObjectContact>> written;
    };
    auto run = std::make_shared<Run>();
    // Two blocks are queued: this one writes the new cards, the next one commits or undoes the
    // batch. The second reads what the first put into run, so they have to run in the order
    // queued.
    context->perform([context, run, contactObjectURIs] {
        IOSAddressBook addressBook;
        const auto coordinator = context->persistentStoreCoordinator();
        for (const QString& uri : contactObjectURIs) {
            const auto id =
                coordinator ? coordinator->managedObjectIDForURIRepresentation(uri) : std::nullopt;
            auto contact =
                id ? std::dynamic_pointer_cast<ManagedObjectContact>(context->objectWithID(*id)) : nullptr;
            // A URI that does not lead to a contact is passed over here, but it leaves the count
            // short and so makes the whole batch fail below.
            if (!contact)
                continue;
            // The old card is only noted and stays on disk until every new card has been written,
            // so that a failed batch can fall back on it.
            if (const auto old = contact->iOSAddressBookRecordID()) {
                run->oldRecordIds << *old;
                contact->setIOSAddressBookRecordID(std::nullopt);
            }
            AddressBookRecord record;
            // Each contact is saved by itself, so its card is on disk as soon as this succeeds.
            // The list of written contacts is what an undo needs.
            if (addressBook.addContactIntoPersonRecord(*contact, record))
                run->written.push_back(contact);
        }
    });
    context->perform([context, run, contactObjectURIs, completion] {
        IOSAddressBook addressBook;
        bool success = false;
        // All or nothing. With three URIs of which one does not resolve, two cards are written, 2
        // differs from 3, and both new cards are removed again. An empty list compares 0 with 0
        // and goes on to the save.
        if (run->written.size() == contactObjectURIs.size()) {
            if (addressBook.removeContactRecords(run->oldRecordIds)) {
                // This makes the new record ids permanent in the contacts. It comes after the old
                // cards are gone.
                auto saved = context->save();
                if (!saved)
                    StoreLog::logSaveFailure(saved.error());
                success = saved.ok();
            }
        } else {
            // The undo deletes the new cards and does not save the context, so the stored contacts
            // keep their old ids, whose cards are still on disk.
            for (const auto& contact : run->written)
                addressBook.removeContactFromAddressBook(*contact);
        }
        if (completion)
            completion(success);
    });
}

void IOSAddressBook::exportContactsToAddressBook(const std::vector<QString>& contactObjectURIs,
                                                 std::function<void(ContactExportResult)> completion) {
    // The callback holds a reference, which keeps this instance alive until the user has answered.
    auto asker = std::make_shared<IOSAddressBook>();
    asker->requestAccess([asker, contactObjectURIs, completion](bool granted) {
        if (!granted) {
            if (completion)
                completion(ContactExportResult::AccessDenied);
            return;
        }
        // Has to follow the access check, since contactsSyncEnabledForExchange() answers false
        // without access.
        if (contactsSyncEnabledForExchange()) {
            if (completion)
                completion(ContactExportResult::ExchangeSyncEnabled);
            return;
        }
        // Finding the context and starting the batch is moved off the main queue. The two early
        // results above are therefore delivered on the main queue, while Exported and Failed
        // arrive on another one.
        fnd::DispatchQueue::global()->async([contactObjectURIs, completion] {
            auto exporter = std::make_shared<IOSAddressBook>();
            exporter->addContacts(contactObjectURIs, [exporter, completion](bool success) {
                if (completion)
                    completion(success ? ContactExportResult::Exported : ContactExportResult::Failed);
            });
        });
    });
}

// The strings compared are the presets of ExportableContactFieldManager, so a new restricting
// preset needs a text here too. "All" and any other value give an empty text.
QString IOSAddressBook::contactExportSecondaryText() {
    const QString policy = ZulManager::exportableContactFieldPolicy();
    if (policy == u"Name,Phone")
        return fnd::localized(
            u"Due to admin policy on exporting contacts, only the name and phone number will be exported."_s);
    if (policy == u"Name,Phone,Email")
        return fnd::localized(
            u"Due to admin policy on exporting contacts, only the name, phone number and email will be exported."_s);
    if (policy == u"Custom")
        return fnd::localized(
            u"Due to admin policy on exporting contacts, only the custom contact fields will be exported."_s);
    return u""_s;
}

// ---- Mapping ----

namespace {
// Appends the rows whose value is present, not among the values the list held before, and exportable.
struct MultiValueFill {
    AddressBookRecord& record;
    ABMultiProperty property;
    QList<AddressBookRecord::Entry> entries;
    // The values the record held when the fill was made. Duplicates are checked against these and
    // not against rows added since, so one number used as both home and work phone keeps both rows
    // with their labels.
    QVariantList snapshot;

    MultiValueFill(AddressBookRecord& r, ABMultiProperty p)
        : record(r)
        , property(p)
        , entries(r.multiValue(p)) {
        for (const auto& entry : std::as_const(entries))
            snapshot << entry.value;
    }
    // Emptiness is tested for strings alone; a dictionary or a date passes as long as it is valid.
    // The label plays no part in the duplicate check.
    void add(const QVariant& value, const QString& label, bool exportable) {
        if (!exportable || !value.isValid() ||
            (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return;
        if (snapshot.contains(value))
            return;
        entries << AddressBookRecord::Entry{label, value};
    }
    // Rows stay in the fill until this is called. Without force, an empty list leaves the record's
    // property untouched.
    void write(bool force = false) {
        if (!entries.isEmpty() || force)
            record.setMultiValue(property, entries);
    }
};
} // namespace

void IOSAddressBook::addPersonalInformationToRecord(AddressBookRecord& record,
                                                    const ManagedObjectContact& contact,
                                                    const ExportableContactFieldManager& fields) const {
    // An empty value or a refused field leaves the record's property as it was and does not clear
    // it.
    const auto single = [&](const QString& value, const QString& key, ABProperty property) {
        if (!value.isEmpty() && fields.isContactFieldExportable(key))
            record.setValue(property, value);
    };
    single(contact.firstName(), u"firstname"_s, ABProperty::FirstName);
    single(contact.lastName(), u"lastname"_s, ABProperty::LastName);
    single(contact.middleName(), u"middlename"_s, ABProperty::MiddleName);
    // The key "title" is the name prefix; the position in the company goes by "jobtitle".
    single(contact.title(), u"title"_s, ABProperty::Prefix);
    single(contact.suffix(), u"suffix"_s, ABProperty::Suffix);
    single(contact.nickName(), u"nickname"_s, ABProperty::Nickname);
    single(contact.yomiFirstName(), u"yomifirstname"_s, ABProperty::FirstNamePhonetic);
    single(contact.yomiLastName(), u"yomilastname"_s, ABProperty::LastNamePhonetic);
    single(contact.companyName(), u"companyname"_s, ABProperty::Organization);
    single(contact.jobTitle(), u"jobtitle"_s, ABProperty::JobTitle);
    single(contact.department(), u"department"_s, ABProperty::Department);
    // Assigned even when calendarDay() finds no valid day, which leaves the record without a
    // birthday.
    if (contact.birthday() && fields.isContactFieldExportable(u"birthday"_s))
        record.birthday = calendarDay(contact.birthday());
    single(contact.notes(), u"notes"_s, ABProperty::Note);
    // Email belongs to this step, so callers do not add it separately.
    addEmailAddressToRecord(record, contact, fields);
}

void IOSAddressBook::addEmailAddressToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                             const ExportableContactFieldManager& fields) const {
    MultiValueFill fill(record, ABMultiProperty::Email);
    // The three addresses share one label, fixed in the language in use at the time of the export.
    const QString label = fnd::localized(u"Email"_s);
    fill.add(contact.email1AddressEmail(), label, fields.isContactFieldExportable(u"email1address"_s));
    fill.add(contact.email2AddressEmail(), label, fields.isContactFieldExportable(u"email2address"_s));
    fill.add(contact.email3AddressEmail(), label, fields.isContactFieldExportable(u"email3address"_s));
    fill.write();
}

void IOSAddressBook::addTelephoneNumbersToRecord(AddressBookRecord& record,
                                                 const ManagedObjectContact& contact,
                                                 const ExportableContactFieldManager& fields) const {
    MultiValueFill fill(record, ABMultiProperty::Phone);
    // Each number is checked under its own key. Under "Name,Phone", for example, the mobile number
    // passes while both fax numbers and the pager are dropped.
    const auto row = [&](const QString& value, const QString& key, const QString& label) {
        fill.add(value, label, fields.isContactFieldExportable(key));
    };
    row(contact.homePhoneNumber(), u"hometelephonenumber"_s, ABLabel::kHome);
    row(contact.home2PhoneNumber(), u"home2telephonenumber"_s, ABLabel::kHome);
    row(contact.homeFaxNumber(), u"homefaxnumber"_s, ABLabel::kHomeFax);
    row(contact.businessPhoneNumber(), u"businesstelephonenumber"_s, ABLabel::kWork);
    row(contact.business2PhoneNumber(), u"business2telephonenumber"_s, ABLabel::kWork);
    row(contact.businessFaxNumber(), u"businessfaxnumber"_s, ABLabel::kWorkFax);
    row(contact.mobilePhoneNumber(), u"mobiletelephonenumber"_s, ABLabel::kMobile);
    // Numbers without an ABLabel constant get a localised text as their label.
    row(contact.carPhoneNumber(), u"cartelephonenumber"_s, fnd::localized(u"Car Phone"_s));
    row(contact.assistantPhoneNumber(), u"assistanttelephonenumber"_s, fnd::localized(u"Assistant Phone"_s));
    row(contact.radioPhoneNumber(), u"radiotelephonenumber"_s, fnd::localized(u"Radio Phone"_s));
    row(contact.pagerNumber(), u"pagernumber"_s, ABLabel::kPager);
    row(contact.companyMainPhone(), u"companymainphone"_s, fnd::localized(u"Company Phone"_s));
    fill.write();
}

namespace {
std::optional<QVariantMap> addressDictionary(const ManagedObjectContact& contact, int type,
                                             const QString& prefix,
                                             const ExportableContactFieldManager& fields) {
    const QStringList attributes = ContactAddress::attributeNames(type);
    // These two lists run parallel to ContactAddress::attributeNames(), and the loop pairs them by
    // position. For the prefix "home", index 3 checks the key "homeaddresspostalcode" and stores
    // the value under kZIP. A change of order in one list has to be made in the others.
    const QStringList keys = {ABKey::kStreet, ABKey::kCity, ABKey::kState, ABKey::kZIP, ABKey::kCountry};
    const QStringList suffixes = {u"street"_s, u"city"_s, u"state"_s, u"postalcode"_s, u"country"_s};
    QVariantMap dictionary;
    for (int i = 0; i < 5; ++i) {
        const QString value = contact.stringField(attributes[i]);
        // Null alone counts as absent here, so an empty string that is not null is still entered.
        if (!value.isNull() && fields.isContactFieldExportable(prefix + u"address"_s + suffixes[i]))
            dictionary.insert(keys[i], value);
    }
    // No result, instead of an empty dictionary, keeps a blank address row out of the record.
    if (dictionary.isEmpty())
        return std::nullopt;
    return dictionary;
}
} // namespace

void IOSAddressBook::addAddressInformationToRecord(AddressBookRecord& record,
                                                   const ManagedObjectContact& contact,
                                                   const ExportableContactFieldManager& fields) const {
    // The policy is applied to each part of an address, which is why the rows below are added as
    // exportable. A custom policy that lists just "homeaddresscity" yields a home address with a
    // city and nothing else.
    const auto home = addressDictionary(contact, ContactAddressTypeHome, u"home"_s, fields);
    const auto business = addressDictionary(contact, ContactAddressTypeBusiness, u"business"_s, fields);
    const auto other = addressDictionary(contact, ContactAddressTypeOther, u"other"_s, fields);
    MultiValueFill fill(record, ABMultiProperty::Address);
    if (home)
        fill.add(*home, ABLabel::kHome, true);
    if (business)
        fill.add(*business, ABLabel::kWork, true);
    if (other)
        fill.add(*other, ABLabel::kOther, true);
    fill.write(home || business || other);
}

void IOSAddressBook::addAnniversaryInformationToRecord(AddressBookRecord& record,
                                                       const ManagedObjectContact& contact,
                                                       const ExportableContactFieldManager& fields) const {
    // The anniversary is a labelled row in the list of dates, whereas the birthday has a field of
    // its own.
    MultiValueFill fill(record, ABMultiProperty::Date);
    if (const auto day = calendarDay(contact.anniversary()))
        fill.add(*day, ABLabel::kAnniversary, fields.isContactFieldExportable(u"anniversary"_s));
    fill.write();
}

void IOSAddressBook::addIMAddressToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                          const ExportableContactFieldManager& fields) const {
    // The three addresses are checked one by one, so a policy may release "imaddress2" without the
    // others.
    if (fields.isContactFieldExportable(u"imaddress"_s))
        addSingleIMAddress(record, fnd::localized(u"IM 1"_s), contact.iMAddress());
    if (fields.isContactFieldExportable(u"imaddress2"_s))
        addSingleIMAddress(record, fnd::localized(u"IM 2"_s), contact.iMAddress2());
    if (fields.isContactFieldExportable(u"imaddress3"_s))
        addSingleIMAddress(record, fnd::localized(u"IM 3"_s), contact.iMAddress3());
}

void IOSAddressBook::addSingleIMAddress(AddressBookRecord& record, const QString& label,
                                        const QString& value) const {
    if (value.isEmpty())
        return;
    // The value compared for duplicates includes the service label, so the same user name under
    // "IM 1" and "IM 2" makes two rows. A new fill for each address starts from the rows written
    // before it.
    MultiValueFill fill(record, ABMultiProperty::InstantMessage);
    fill.add(QVariantMap{{ABKey::kService, label}, {ABKey::kUsername, value}}, label, true);
    fill.write();
}

void IOSAddressBook::addWebPageToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                        const ExportableContactFieldManager& fields) const {
    MultiValueFill fill(record, ABMultiProperty::Url);
    fill.add(contact.webPage(), ABLabel::kHomePage, fields.isContactFieldExportable(u"webpage"_s));
    fill.write();
}

void IOSAddressBook::addRelationshipsToRecord(AddressBookRecord& record, const ManagedObjectContact& contact,
                                              const ExportableContactFieldManager& fields) const {
    MultiValueFill fill(record, ABMultiProperty::RelatedNames);
    // The mixed-case keys work because isContactFieldExportable() lower-cases them.
    fill.add(contact.managerName(), ABLabel::kManager, fields.isContactFieldExportable(u"managerName"_s));
    fill.add(contact.assistantName(), ABLabel::kAssistant,
             fields.isContactFieldExportable(u"assistantName"_s));
    // The single key "child" decides for all the names.
    if (fields.isContactFieldExportable(u"child"_s)) {
        for (const QString& name : contact.childNames()) {
            // Names go straight into the list without add(), so the duplicate check does not apply
            // and a name the record already holds is written again.
            if (!name.isEmpty())
                fill.entries << AddressBookRecord::Entry{ABLabel::kChild, name};
        }
    }
    fill.write();
}

// ---- Import ----

std::optional<QString> IOSAddressBook::defaultSource() {
    // Imported cards go to this collection and not to the export group, so emptying the group does
    // not touch them. An existing folder is used whatever name it displays.
    const QString folder = QDir(rootPath()).filePath(kDefaultFolder);
    if (QFileInfo(folder).isDir())
        return folder;
    auto made = fnd::FileManager::createDirectory(folder, true);
    if (made)
        made = fnd::FileManager::writeData(folder + u'/' + kDisplayNameFile, kDefaultCollectionName.toUtf8());
    if (!made) {
        TVN_LOG(TVNLOG_ERROR, u"Contact not saved, error description = %@", made.error().description());
        return std::nullopt;
    }
    return folder;
}

// All cards of the data are queued and written with one save, and the id returned is that of the
// last card. The error argument is filled when parsing fails; data without cards, an unavailable
// folder and a failed save return nothing and leave it alone.
std::optional<qint32> IOSAddressBook::addContactWithVCard(const QByteArray& vCardData, fnd::Error* error) {
    const auto read = VCardParser::parseVCard(vCardData, ContactVCard::fallbackCodePage());
    if (!read) {
        TVN_LOG(TVNLOG_ERROR, u"Contacts not imported, error description = %@", read.error().description());
        fnd::setError(error, read.error());
        return std::nullopt;
    }
    const auto& cards = *read;
    if (cards.isEmpty())
        return std::nullopt;
    const auto source = defaultSource();
    if (!source)
        return std::nullopt;
    std::optional<qint32> last;
    for (const auto& card : cards) {
        AddressBookRecord record = recordFromVCard(*card);
        // Every call counts the cards queued before it, so ids rise within one import: with 30 as
        // the highest so far, three cards get 31, 32 and 33, and 33 is returned.
        record.recordId = nextRecordId();
        record.uid = fnd::createUuidString();
        addRecordToCollection(record, *source);
        last = record.recordId;
    }
    QString failure;
    if (!save(&failure)) {
        TVN_LOG(TVNLOG_ERROR, u"Contact not saved, error description = %@",
                failure.isEmpty() ? u"nil"_s : failure);
        return std::nullopt;
    }
    return last;
}

namespace {
// The label of a related name for a spouse.
const QString kSpouseLabel = u"_$!<Spouse>!$_"_s;

std::optional<QDate> dayOfCardDate(const std::optional<fnd::Date>& date) {
    if (!date)
        return std::nullopt;
    // Read in UTC so that the day does not shift with the device's zone: 4 May 00:00 UTC stays 4
    // May, while local time at UTC-5 would make it 3 May.
    const QDate day = date->toQDateTime().toUTC().date();
    if (!day.isValid())
        return std::nullopt;
    return day;
}
} // namespace

// The counterpart of the export mapping for a parsed card, with the same labels. No export policy
// is consulted, so each field handled here is taken over when present. The record id and uid are
// left to the caller.
AddressBookRecord IOSAddressBook::recordFromVCard(const VCardParser& card) {
    AddressBookRecord record;
    const auto single = [&](const QString& key, ABProperty property) {
        const QString value = card.stringField(key);
        if (!value.isEmpty())
            record.setValue(property, value);
    };
    single(u"firstName"_s, ABProperty::FirstName);
    single(u"lastName"_s, ABProperty::LastName);
    single(u"middleName"_s, ABProperty::MiddleName);
    single(u"title"_s, ABProperty::Prefix);
    single(u"suffix"_s, ABProperty::Suffix);
    single(u"nickName"_s, ABProperty::Nickname);
    single(u"yomiFirstName"_s, ABProperty::FirstNamePhonetic);
    single(u"yomiLastName"_s, ABProperty::LastNamePhonetic);
    single(u"companyName"_s, ABProperty::Organization);
    single(u"jobTitle"_s, ABProperty::JobTitle);
    single(u"department"_s, ABProperty::Department);
    single(u"notes"_s, ABProperty::Note);
    record.birthday = dayOfCardDate(card.birthday);

    MultiValueFill emails(record, ABMultiProperty::Email);
    for (const QString& key : {u"email1Address"_s, u"email2Address"_s, u"email3Address"_s})
        emails.add(card.stringField(key), fnd::localized(u"Email"_s), true);
    emails.write();

    MultiValueFill phones(record, ABMultiProperty::Phone);
    // The order of this table is the order of the rows in the record.
    const std::pair<QString, QString> phoneRows[] = {
        {u"homePhoneNumber"_s, ABLabel::kHome},
        {u"home2PhoneNumber"_s, ABLabel::kHome},
        {u"homeFaxNumber"_s, ABLabel::kHomeFax},
        {u"businessPhoneNumber"_s, ABLabel::kWork},
        {u"business2PhoneNumber"_s, ABLabel::kWork},
        {u"businessFaxNumber"_s, ABLabel::kWorkFax},
        {u"mobilePhoneNumber"_s, ABLabel::kMobile},
        {u"carPhoneNumber"_s, fnd::localized(u"Car Phone"_s)},
        {u"assistantPhoneNumber"_s, fnd::localized(u"Assistant Phone"_s)},
        {u"radioPhoneNumber"_s, fnd::localized(u"Radio Phone"_s)},
        {u"pagerNumber"_s, ABLabel::kPager},
        {u"companyMainPhone"_s, fnd::localized(u"Company Phone"_s)},
    };
    for (const auto& [key, label] : phoneRows)
        phones.add(card.stringField(key), label, true);
    phones.write();

    MultiValueFill addresses(record, ABMultiProperty::Address);
    const std::pair<int, QString> places[] = {{ContactAddressTypeHome, ABLabel::kHome},
                                              {ContactAddressTypeBusiness, ABLabel::kWork},
                                              {ContactAddressTypeOther, ABLabel::kOther}};
    const QStringList keys = {ABKey::kStreet, ABKey::kCity, ABKey::kState, ABKey::kZIP, ABKey::kCountry};
    for (const auto& [type, label] : places) {
        const QStringList attributes = ContactAddress::attributeNames(type);
        QVariantMap dictionary;
        for (int i = 0; i < 5; ++i) {
            const QString value = card.stringField(attributes[i]);
            if (!value.isEmpty())
                dictionary.insert(keys[i], value);
        }
        // add() would accept an empty dictionary, so an address with no parts has to be stopped
        // here.
        if (!dictionary.isEmpty())
            addresses.add(dictionary, label, true);
    }
    addresses.write();

    MultiValueFill dates(record, ABMultiProperty::Date);
    if (const auto day = dayOfCardDate(card.anniversary))
        dates.add(*day, ABLabel::kAnniversary, true);
    dates.write();

    MultiValueFill messaging(record, ABMultiProperty::InstantMessage);
    const std::pair<QString, QString> imRows[] = {{u"iMAddress"_s, fnd::localized(u"IM 1"_s)},
                                                  {u"iMAddress2"_s, fnd::localized(u"IM 2"_s)},
                                                  {u"iMAddress3"_s, fnd::localized(u"IM 3"_s)}};
    for (const auto& [key, label] : imRows) {
        const QString value = card.stringField(key);
        // The value is tested before the dictionary is built, because add() rejects empty strings
        // but not a dictionary with an empty user name.
        if (!value.isEmpty())
            messaging.add(QVariantMap{{ABKey::kService, label}, {ABKey::kUsername, value}}, label, true);
    }
    messaging.write();

    MultiValueFill urls(record, ABMultiProperty::Url);
    urls.add(card.stringField(u"webPage"_s), ABLabel::kHomePage, true);
    urls.write();

    MultiValueFill related(record, ABMultiProperty::RelatedNames);
    related.add(card.stringField(u"managerName"_s), ABLabel::kManager, true);
    related.add(card.stringField(u"assistantName"_s), ABLabel::kAssistant, true);
    related.add(card.stringField(u"spouse"_s), kSpouseLabel, true);
    related.write();

    record.imageData = card.picture;
    return record;
}
