// The contact entity: what every save keeps consistent (client ids, display names, compound addresses
// with their suggestion entries, VIP records), saving and deleting, ActiveSync and directory data,
// copies, names and sort keys, addresses.
#include "ContactsTestSupport.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/elements/ContactsParser.h"
#include "activesync/elements/ItemContainer.h"
#include "contacts/AutoSuggestListEntry.h"
#include "contacts/ContactSideEntities.h"
#include "contacts/ContactsNameUtils.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/ManagedVIPContact.h"
#include "store/Settings.h"

namespace contact_entity_tests {

using namespace contactstest;
using namespace Qt::StringLiterals;

using ContactEntityTest = ContactsTest;

namespace {
// A failed fetch gives an empty vector, the same result as a table without rows.
std::vector<std::shared_ptr<AutoSuggestListEntry>> entries(const store::ManagedObjectContextPtr& context) {
    auto rows = context->fetch<AutoSuggestListEntry>(
        store::FetchRequest::withEntityName(AutoSuggestListEntry::entityName()));
    return rows ? *rows : std::vector<std::shared_ptr<AutoSuggestListEntry>>{};
}
} // namespace

// The address is entered bare and the save does the rest: it builds the names, rewrites the slot
// as a quoted name with the address in angle brackets, and links the slot to a suggestion entry
// that stores the two parts separately.
TEST_F(ContactEntityTest, ASaveGivesClientIdDisplayNameFileAsAndCompoundAddressesLinkedToSuggestions) {
    auto c = contact(u"Anna"_s, u"Smith"_s);
    c->setEmail1Address(u"anna@example.test"_s);
    // Text made of blanks holds no address, so the save must neither rewrite it nor create an
    // entry for it.
    c->setEmail2Address(u"   "_s);
    ASSERT_TRUE(context_->save());

    EXPECT_TRUE(c->itemId().startsWith(u"clientId:contacts:"_s)) << c->itemId().toStdString();
    EXPECT_EQ(c->itemId().size(), QString(u"clientId:contacts:"_s).size() + 36);
    EXPECT_EQ(c->displayName(), u"Anna Smith"_s);
    EXPECT_EQ(c->fileAs(), u"Anna Smith"_s);
    EXPECT_EQ(c->email1Address(), u"\"Anna Smith\" <anna@example.test>"_s);
    EXPECT_EQ(c->email2Address(), u"   "_s); // blank text kept, no link
    EXPECT_FALSE(c->email2());
    // Stops here if the link is missing, because the next lines dereference it.
    ASSERT_TRUE(c->email1());
    EXPECT_EQ(c->email1()->emailAddress(), u"anna@example.test"_s);
    EXPECT_EQ(c->email1()->displayName(), u"Anna Smith"_s);
    EXPECT_TRUE(c->persisted());

    // A new first name renames the address and the entry; another address relinks the slot and the
    // old entry, left without contact, goes.
    c->setFirstName(u"Anne"_s);
    // Both edits go into one save, so the new address has to pick up the new first name as well.
    c->setEmail1Address(u"anne@example.test"_s);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(c->email1Address(), u"\"Anne Smith\" <anne@example.test>"_s);
    const auto all = entries(context_);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front()->emailAddress(), u"anne@example.test"_s);
    EXPECT_EQ(all.front()->displayName(), u"Anne Smith"_s);

    // A contact without folder keeps a nil item id; one never saved is not persisted.
    auto loose = ManagedObjectContact::insertInManagedObjectContext(context_);
    EXPECT_FALSE(loose->persisted());
    loose->setServerContactExistsValue(false);
    ASSERT_TRUE(context_->save());
    EXPECT_TRUE(loose->itemId().isNull());
}

// Each contact has neither first nor last name, so the text has to come from the one field its
// case fills. Outer blanks are trimmed, a compound address gives its quoted name, a bare one gives
// itself, and a line break disappears without leaving a blank: "Acme\nWorks" becomes "AcmeWorks".
TEST_F(ContactEntityTest, DisplayNameFallsBackThroughTheFieldsAndDropsLineBreaks) {
    // The setter is held as a function so that one table can fill a different field in each row.
    struct Case {
        const char* label;
        std::function<void(ManagedObjectContact&)> fill;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"nick name", [](auto& c) { c.setNickName(u" Nicky "_s); }, u"Nicky"_s},
        {"company", [](auto& c) { c.setCompanyName(u"Acme"_s); }, u"Acme"_s},
        {"compound address", [](auto& c) { c.setEmail2Address(u"\"Bob B\" <bob@example.test>"_s); },
         u"Bob B"_s},
        {"bare address", [](auto& c) { c.setEmail3Address(u"carl@example.test"_s); }, u"carl@example.test"_s},
        {"phone", [](auto& c) { c.setHomePhoneNumber(u"+1 555"_s); }, u"+1 555"_s},
        {"alias", [](auto& c) { c.setAlias(u"dd"_s); }, u"dd"_s},
        {"line break", [](auto& c) { c.setCompanyName(u"Acme\nWorks"_s); }, u"AcmeWorks"_s},
    };
    for (const auto& test : cases) {
        auto c = ManagedObjectContact::insertInManagedObjectContext(context_);
        test.fill(*c);
        // The label names the failing row, since the same check runs for all of them.
        EXPECT_EQ(c->constructDisplayName(QString()), test.expected) << test.label;
    }
    auto empty = ManagedObjectContact::insertInManagedObjectContext(context_);
    EXPECT_EQ(empty->constructDisplayName(QString()), ManagedObjectContact::noDisplayNameString().trimmed());
    // The placeholder returned above does not count as a display name.
    EXPECT_FALSE(empty->hasDisplayName());
    empty->configureSortNames();
    // With nothing to sort by, the key is a bare "#", without the leading tab that lettered keys
    // carry.
    EXPECT_EQ(empty->groupSortNameFirstLast(), u"#"_s);
    EXPECT_EQ(empty->groupBy(), u"#"_s);
    context_->rollback();
}

TEST_F(ContactEntityTest, FileAsFollowsTheDisplayNameOnlyWhileEqual) {
    auto c = savedContact(u"Anna"_s, u"Smith"_s);
    // File-as still equals the old display name "Anna Smith" here, so it follows the rename at
    // once, before any save.
    c->setFirstName(u"Anne"_s);
    EXPECT_EQ(c->fileAs(), u"Anne Smith"_s);
    // From here the two differ, which cuts the tie: the next rename changes the display name and
    // leaves this text alone.
    c->setFileAs(u"Smith, Anne"_s);
    c->setFirstName(u"Ann"_s);
    EXPECT_EQ(c->displayName(), u"Ann Smith"_s);
    EXPECT_EQ(c->fileAs(), u"Smith, Anne"_s);
}

TEST_F(ContactEntityTest, CompoundAddressesAreBuiltAndTakenApart) {
    // Without a name the address stands in for it and appears twice. Without an address there is
    // nothing to build and the result is null.
    EXPECT_EQ(ManagedObjectContact::compoundEmailWithDisplayName(u""_s, u"a@b.test"_s),
              u"\"a@b.test\" <a@b.test>"_s);
    EXPECT_TRUE(ManagedObjectContact::compoundEmailWithDisplayName(u"A"_s, u""_s).isNull());
    EXPECT_EQ(ManagedObjectContact::getEmailFromCompoundEmail(u"a@b.test"_s), u"a@b.test"_s);
    EXPECT_EQ(ManagedObjectContact::getEmailFromCompoundEmail(u"\"A B\" <a@b.test>"_s), u"a@b.test"_s);
    EXPECT_EQ(ManagedObjectContact::getDisplayNameFromCompoundEmail(u"\"A B\" <a@b.test>"_s), u"A B"_s);
    // A bare address serves as its own display name, with the outer blanks trimmed.
    EXPECT_EQ(ManagedObjectContact::getDisplayNameFromCompoundEmail(u" a@b.test "_s), u"a@b.test"_s);
    // The name need not be quoted, and blanks inside the angle brackets are dropped.
    EXPECT_EQ(ManagedObjectContact::simpleEmailFromEmailAddress(u"Name < a@b.test >"_s), u"a@b.test"_s);

    auto c = ManagedObjectContact::insertInManagedObjectContext(context_);
    c->setFirstName(u"Mary Ann"_s);
    // The short name is the first word of the first name; with an address alone, as below, it is
    // the part before the "@".
    EXPECT_EQ(c->shortDisplayName(), u"Mary"_s);
    auto mailOnly = ManagedObjectContact::insertInManagedObjectContext(context_);
    mailOnly->setEmail1Address(u"zed@example.test"_s);
    EXPECT_EQ(mailOnly->shortDisplayName(), u"zed"_s);
    context_->rollback();
}

// A key is a tab, the section letter, blanks and then the names. The letter follows whichever name
// comes first, so the same person sorts under A by first name and under S by last name. In plain
// character order the tab (9) comes before "#" (35), which puts lettered keys ahead of the rest.
TEST_F(ContactEntityTest, SortKeysCarryTheSectionLetterAndTheNames) {
    auto c = contact(u"Anna"_s, u"Smith"_s);
    c->configureSortNames();
    EXPECT_EQ(c->groupSortNameFirstLast(), u"\tA   Anna Smith"_s);
    EXPECT_EQ(c->groupSortNameLastFirst(), u"\tS   Smith Anna"_s);
    auto company = ManagedObjectContact::insertInManagedObjectContext(context_);
    company->setCompanyName(u"Zenith"_s);
    company->configureSortNames();
    // A company key has two blanks after the letter where a person's key has three, so the two
    // kinds differ even under the same letter.
    EXPECT_EQ(company->groupSortNameFirstLast(), u"\tZ  Zenith"_s);
    EXPECT_EQ(company->groupBy(), u"Z"_s);
    // A name in another script than the index's letters goes to "#".
    auto other = contact(u"Ωμέγα"_s, QString());
    other->configureSortNames();
    EXPECT_TRUE(other->groupSortNameFirstLast().startsWith(u"#"_s));
    context_->rollback();
}

TEST_F(ContactEntityTest, NamesJoinInTheOrderOfTheirScript) {
    // The flag chooses whether the first name leads. With the last name leading, a comma follows
    // it and the middle name stays behind the first name.
    ContactsNameUtils western(u"Anna"_s, u"B."_s, u"Smith"_s);
    EXPECT_EQ(western.joinWithDisplayOrder(true), u"Anna B. Smith"_s);
    EXPECT_EQ(western.joinWithDisplayOrder(false), u"Smith, Anna B."_s);
    // Without a last name there is nothing to set apart, so no comma appears.
    EXPECT_EQ(ContactsNameUtils(u"Anna"_s, QString(), QString()).joinWithDisplayOrder(false), u"Anna"_s);
    // Japanese names put the family name first whatever the flag says, and take no comma.
    ContactsNameUtils japanese(u"太郎"_s, QString(), u"山田"_s);
    EXPECT_EQ(japanese.joinWithDisplayOrder(true), u"山田 太郎"_s);
    EXPECT_EQ(japanese.joinWithDisplayOrder(false), u"山田 太郎"_s);
    // The fourth argument is a ready display name, used here because the three name parts are
    // null; it comes back trimmed.
    EXPECT_EQ(ContactsNameUtils(QString(), QString(), QString(), u" Shown "_s).contactDisplayName(),
              u"Shown"_s);
    // An empty string and a null one are told apart: the empty one gives 1, like Latin and
    // Cyrillic text, while the null one further down gives 0, like the Korean name.
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u""_s), 1);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"Smith"_s), 1);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"Müller"_s), 1);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"Иван"_s), 1);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"山田"_s), 3);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"张"_s), 2);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(u"김"_s), 0);
    EXPECT_EQ(ContactsNameUtils::guessNameStyleFromString(QString()), 0);
}

TEST_F(ContactEntityTest, VipRecordFollowsTheCategoryAndCountsEachSavedChangeOnce) {
    auto c = savedContact(u"Vera"_s, u"Important"_s);
    // The category alone asks for the record; the save creates it, which is why the link is read
    // afterwards.
    c->setCategoriesWithStringArray({u"VIP"_s, u"Friends"_s});
    ASSERT_TRUE(context_->save());
    auto vip = c->vipContact();
    ASSERT_TRUE(vip);
    // The level is read after the first save, so the check below measures just the one edit that
    // follows.
    const qint32 level = vip->contactLevelValue();
    c->setJobTitle(u"Chief"_s);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(vip->contactLevelValue(), level + 1);
    EXPECT_TRUE(c->hasCategoryNamed(u"VIP"_s));
    // Category names are matched with case.
    EXPECT_FALSE(c->hasCategoryNamed(u"vip"_s));

    // A Change without categories drops "VIP": the record goes at the next save.
    c->setCategoriesWithStringArray({});
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(c->vipContact());
    EXPECT_EQ(ManagedVIPContact::countForAccount(account_), 0u);
    // The dropped category rows removed themselves.
    auto rows = context_->fetch<ManagedObjectContactCategory>(
        store::FetchRequest::withEntityName(ManagedObjectContactCategory::entityName()));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());

    // Linking a VIP record adds the category and marks the contact for upload; unlinking removes it.
    auto entry = ManagedVIPContact::createForAccount(account_);
    // Both ends of the relation are set by hand. The category appears as soon as the contact's
    // side is linked, before any save.
    c->setVipContact(entry);
    entry->setContact(c);
    EXPECT_TRUE(c->hasCategoryNamed(u"VIP"_s));
    EXPECT_TRUE(c->clientModifiedTime());
    ASSERT_TRUE(context_->save());
    // Unlinking works the other way round: the category goes at once, and the record itself is
    // gone after the save.
    c->setVipContact(nullptr);
    EXPECT_FALSE(c->hasCategoryNamed(u"VIP"_s));
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(ManagedVIPContact::countForAccount(account_), 0u);
}

// Indexes stay dense while records move: the moved record takes the target index and those in
// between shift by one. Moving the first of four to 3 turns 0, 1, 2, 3 into 3, 0, 1, 2, read in
// order of creation.
TEST_F(ContactEntityTest, VipListKeepsItsOrder) {
    std::vector<std::shared_ptr<ManagedVIPContact>> list;
    for (int i = 0; i < 4; ++i) {
        auto c = contact(u"V%1"_s.arg(i), u"P"_s);
        list.push_back(ManagedVIPContact::createForContact(c));
    }
    ASSERT_TRUE(context_->save());
    // Reads the indexes in creation order, not list order; -1 stands for a record without an
    // index.
    const auto order = [&] {
        std::vector<int> values;
        for (const auto& v : list)
            values.push_back(v->orderIndex().value_or(-1));
        return values;
    };
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    list[0]->moveContactTo(3);
    EXPECT_EQ(order(), (std::vector<int>{3, 0, 1, 2}));
    list[0]->moveContactTo(0);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    // Removal clears the index and closes the gap, so the records at 2 and 3 move down to 1 and 2.
    list[1]->removeFromOrderList();
    EXPECT_EQ(order(), (std::vector<int>{0, -1, 1, 2}));
    // A record without an index is left alone; a second removal must not shift the others again.
    list[1]->removeFromOrderList();
    EXPECT_EQ(order(), (std::vector<int>{0, -1, 1, 2}));
    // Makes a gap: the indexes are now 0, none, 1 and 5 when the next record is created.
    list[3]->setOrderIndexValue(5);
    auto extra = ManagedVIPContact::createForAccount(account_);
    EXPECT_EQ(extra->orderIndex(),
              4); // four with an index renumbered 0..3 (the removed one first: nil sorts first)
    context_->rollback();
}

TEST_F(ContactEntityTest, SaveStampsSyncedContactsAndDeleteRecordsTombstones) {
    auto local = savedContact(u"Lo"_s, u"Cal"_s);
    // The server does not know this contact, so saving it leaves no change time; it counts as an
    // addition, not as a change.
    EXPECT_TRUE(local->save());
    EXPECT_FALSE(local->clientModifiedTime());
    auto synced = savedContact(u"Sy"_s, u"Nced"_s);
    // The flag and the server id make this a contact the server knows, so its next save has to
    // stamp the time of the change.
    synced->setServerContactExistsValue(true);
    synced->setItemId(u"srv-1"_s);
    EXPECT_TRUE(synced->save());
    EXPECT_TRUE(synced->clientModifiedTime());

    // The two queries divide the contacts between them: those the server lacks are additions, and
    // those it has with a change time are changes. Each contact must turn up in exactly one list.
    const auto added =
        ManagedObjectContact::arrayOfClientAddedContactsForAccount(account_, {u"contacts"_s}, context_);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1u);
    EXPECT_EQ(added->front()->firstName(), u"Lo"_s);
    const auto changed =
        ManagedObjectContact::arrayOfClientChangesToContactsForAccount(account_, {u"contacts"_s}, context_);
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ(changed->front()->firstName(), u"Sy"_s);

    local->deleteContact();
    synced->deleteContact();
    ASSERT_TRUE(context_->save());
    // Only the contact the server knew leaves a record, since the server has nothing to delete for
    // the other one.
    const auto ids =
        ManagedObjectDeletedContact::deletedContactServerIdsWithAccount(account_, u"contacts"_s, context_);
    ASSERT_TRUE(ids);
    EXPECT_EQ(*ids, QStringList{u"srv-1"_s});
    // The records are looked up per folder id, so another folder of the same account sees none.
    EXPECT_TRUE(
        ManagedObjectDeletedContact::deletedContactServerIdsWithAccount(account_, u"other"_s, context_)
            ->isEmpty());
    // The inbox is passed although the contact lived in the contacts folder, and the record still
    // goes: the folder given need not be the contact's own.
    ManagedObjectDeletedContact::deleteDeletedContactRecordsWithServerIds({u"srv-1"_s}, inbox_);
    ASSERT_TRUE(context_->save());
    EXPECT_TRUE(ManagedObjectDeletedContact::deletedContactsWithAccount(account_)->empty());
}

TEST_F(ContactEntityTest, AFailedSaveKeepsTheEditAndReportsIt) {
    auto c = savedContact(u"Keep"_s, u"Me"_s);
    c->setJobTitle(u"Edited"_s);
    // A new VIP record whose table is gone from the store file: the save cannot insert it.
    ASSERT_TRUE(ManagedVIPContact::createForContact(c));
    const auto path = stack_->storePath();
    // The table is dropped through a second connection, behind the context's back, so the context
    // still holds the insert and meets the error only when it saves.
    runPython(u"import sqlite3, sys\ndb = sqlite3.connect(sys.argv[1])\ndb.execute('DROP TABLE "
              u"ManagedVIPContact')\n"
              "db.commit()\n"_s,
              {path});
    const auto status = c->save();
    EXPECT_FALSE(status.ok());
    // The edit stays in memory and the contact still counts as changed, so a later save could try
    // again.
    EXPECT_EQ(c->jobTitle(), u"Edited"_s);
    EXPECT_TRUE(c->hasChanges());
}

TEST_F(ContactEntityTest, AnAddFillsEveryFieldAndAChangeClearsWhatItLacks) {
    // Contact fields come in three parts: the main ones, the second set and the body. Each parser
    // is optional, and the Change further down passes null for the last three arguments.
    SyncApplicationData data;
    data.contacts = std::make_shared<ContactsParser>();
    data.contacts->firstName = u" Pat "_s;
    data.contacts->lastName = u"Jones"_s;
    data.contacts->email1Address = u"pat@example.test"_s;
    data.contacts->categories = {u"VIP"_s};
    // The same child twice is deliberate input: the names form a list, not a set, and both must
    // survive.
    data.contacts->children = {u"Kim"_s, u"Kim"_s};
    data.contacts->weightedRank = 7;
    data.contacts2 = std::make_shared<Contacts2Parser>();
    data.contacts2->nickName = u"PJ"_s;
    data.airSync = std::make_shared<AirSyncParser>();
    // The body carries outer blanks and a line break, which must be gone from the notes.
    data.airSync->body = std::make_shared<AirSyncBodyParser>(1, u" note \n"_s);
    data.airSync->nativeBodyType = 1;
    auto c = ManagedObjectContact::createInFolder(contacts_, u"srv-9"_s, data, nullptr);
    ASSERT_TRUE(c);
    // Marks the contact as known to the server, the state the sync queries go by.
    c->setServerContactExistsValue(true);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(c->firstName(), u"Pat"_s);
    EXPECT_EQ(c->nickName(), u"PJ"_s);
    EXPECT_EQ(c->notes(), u"note"_s);
    EXPECT_EQ(c->weightedRank(), 7);
    EXPECT_EQ(c->childNames(), (QStringList{u"Kim"_s, u"Kim"_s}));
    // The category that came with the data is enough for the save to create the VIP record.
    EXPECT_TRUE(c->vipContact());
    EXPECT_EQ(c->groupSortNameFirstLast(), u"\tP   Pat Jones"_s);
    // Compares pointers: the lookup must return the object already in the context, not a second
    // one for the same row.
    EXPECT_EQ(ManagedObjectContact::findContactInFolder(contacts_, u"srv-9"_s), c);
    // The unknown id "x" is skipped without failing the lookup of the other one.
    EXPECT_EQ(ManagedObjectContact::existingContactsWithServerIds({u"srv-9"_s, u"x"_s}, contacts_)->size(),
              1u);
    // Without a folder the result itself is missing, which differs from an empty list.
    EXPECT_FALSE(ManagedObjectContact::existingContactsWithServerIds({u"srv-9"_s}, nullptr));
    // The slot now holds a quoted name and the address in brackets, yet the bare address finds the
    // contact, ignoring case.
    EXPECT_EQ(ManagedObjectContact::findContactForAccount(account_, QString(), u"PAT@example.test"_s), c);

    // A Change describes the whole contact, so what it lacks is cleared and not kept. Just the
    // first name is sent: last name, notes, address and the VIP category all go, and the VIP
    // record with the category.
    ContactsParser change;
    change.firstName = u"Pat"_s;
    c->processChangeCommand(&change, nullptr, nullptr, nullptr);
    ASSERT_TRUE(context_->save());
    EXPECT_TRUE(c->lastName().isNull());
    EXPECT_TRUE(c->notes().isNull());
    EXPECT_FALSE(c->vipContact());
    EXPECT_TRUE(c->email1Address().isNull());
    ManagedObjectContact::clientDeleteContactsWithServerIds({u"srv-9"_s}, contacts_);
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(ManagedObjectContact::findContactInFolder(contacts_, u"srv-9"_s));
}

TEST_F(ContactEntityTest, DirectoryResultsFillNamesAndImportAsClientContacts) {
    GalSearchResult result;
    // The result has no separate first or last name, so both are taken from the trimmed display
    // name: the first word and the last. "Byron" ends up in neither.
    result.displayName = u" Ada Byron Lovelace "_s;
    result.emailAddress = u"ada@example.test"_s;
    result.company = u"Analytical"_s;
    auto row = ManagedObjectContactSearchResult::insertIntoContext(context_, u"s1"_s, u"L1"_s, result);
    row->setExchangeAccount(account_);
    ASSERT_TRUE(context_->save());
    EXPECT_EQ(row->firstName(), u"Ada"_s);
    EXPECT_EQ(row->lastName(), u"Lovelace"_s);
    EXPECT_FALSE(row->email1()); // results get no suggestion links
    EXPECT_TRUE(entries(context_).empty());
    // Nothing has been imported yet, and the directory row must not count as a local contact.
    EXPECT_TRUE(row->findMatchingLocalContactsWithAccountId(QString())->empty());

    // The import makes a new contact in the folder and leaves the row in place. The server does
    // not have that contact yet, so its flag stays false.
    auto imported = row->createAsContactInFolder(contacts_);
    ASSERT_TRUE(context_->save());
    EXPECT_FALSE(imported->serverContactExistsValue());
    EXPECT_EQ(imported->exchangeAccount(), account_);
    EXPECT_EQ(imported->companyName(), u"Analytical"_s);
    const auto matches = row->findMatchingLocalContactsWithAccountId(QString());
    ASSERT_TRUE(matches);
    ASSERT_EQ(matches->size(), 1u);
    // The row that found nothing before now finds the contact made from it.
    EXPECT_EQ(matches->front(), imported);
    EXPECT_TRUE(imported->isSameContact(*imported));
}

// A directory entry over a contact that already has a name (the one a mail gave it): an entry that
// names the person replaces the names; one that names nobody (blank names, or a display name that
// is only the address) leaves them, and its address line carries the name kept. The other fields
// come from the entry either way.
TEST_F(ContactEntityTest, ADirectoryEntryWithoutNamesLeavesTheNamesThere) {
    // Pointers let a row hold a null name (nullptr) as well as an empty one (u""), and the two
    // must be treated alike: neither may erase a name.
    const struct {
        const char* label;
        const char16_t* displayName;
        const char16_t* firstName;
        const char16_t* lastName;
        const char16_t* expectedFirst;
        const char16_t* expectedLast;
        const char16_t* addressName; // the name in the address line
    } cases[] = {
        {"only the address", u"bob@example.test", nullptr, nullptr, u"Newcomer", u"Sender",
         u"Newcomer Sender"},
        {"the address in other letters, empty names", u"Bob@Example.test", u"", u"", u"Newcomer", u"Sender",
         u"Newcomer Sender"},
        {"nothing but blanks", u"  ", u" ", nullptr, u"Newcomer", u"Sender", u"Newcomer Sender"},
        {"a display name of three words", u"Robert Q Builder", nullptr, nullptr, u"Robert", u"Builder",
         u"Robert Q Builder"},
        {"a display name and empty first and last names", u"Robert Builder", u"", u"", u"Robert", u"Builder",
         u"Robert Builder"},
        {"first and last names", u"R. Builder", u"Robert", u"Builder", u"Robert", u"Builder", u"R. Builder"},
    };
    // Keeps the difference between null and empty on the way to QString.
    const auto text = [](const char16_t* value) { return value ? QString::fromUtf16(value) : QString(); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto shown = contact(u"Newcomer"_s, u"Sender"_s);
        shown->setEmail1Address(u"bob@example.test"_s);
        // Makes sure the contact starts with a name; otherwise the rows that expect it to be kept
        // would prove nothing.
        ASSERT_EQ(shown->displayName(), u"Newcomer Sender"_s);
        GalSearchResult entry;
        entry.displayName = text(c.displayName);
        entry.firstName = text(c.firstName);
        entry.lastName = text(c.lastName);
        entry.emailAddress = u"bob@example.test"_s;
        entry.phone = u"+1 555 0100"_s;
        shown->setContactPropertiesWithGalSearchResult(entry);
        EXPECT_EQ(shown->firstName(), text(c.expectedFirst));
        EXPECT_EQ(shown->lastName(), text(c.expectedLast));
        // The display name is built from first and last name, while the address line takes the
        // entry's own display name when that names the person. For "Robert Q Builder" the contact
        // shows "Robert Builder" and the address line keeps the "Q".
        EXPECT_EQ(shown->displayName(), text(c.expectedFirst) + u' ' + text(c.expectedLast));
        EXPECT_EQ(shown->email1Address(), u"\"%1\" <bob@example.test>"_s.arg(text(c.addressName)));
        EXPECT_EQ(shown->businessPhoneNumber(), u"+1 555 0100"_s);
    }
    context_->rollback();
}

TEST_F(ContactEntityTest, AddressesAreStructuredAndShownInTheLanguagesOrder) {
    auto c = contact(u"A"_s, u"B"_s);
    c->setBusinessAddressStreet(u"1 Main"_s);
    c->setBusinessAddressCity(u"Town"_s);
    c->setBusinessAddressState(u"ST"_s);
    c->setBusinessAddressPostalCode(u"123"_s);
    // Four of the five parts are set and the country is still null, so no address is given. An
    // empty country is enough to complete it.
    EXPECT_FALSE(c->businessAddress());
    c->setBusinessAddressCountry(u""_s);
    ASSERT_TRUE(c->businessAddress());
    c->setHomeAddress(ContactAddress::emptyStringContactAddress());
    EXPECT_EQ(c->homeAddressCity(), u""_s);
    ContactAddress western{u"10 High St"_s, u"Oxford"_s, u"Oxon"_s, u"OX1 2JD"_s, u"UK"_s};
    // Street, then city, state and postal code on one line, then the country.
    EXPECT_EQ(western.formatAddress(), u"10 High St\nOxford Oxon OX1 2JD\nUK"_s);
    ContactAddress streetOnly{u"Elm"_s, {}, {}, {}, {}};
    // Missing parts leave their lines empty but keep the line breaks.
    EXPECT_EQ(streetOnly.formatAddress(), u"Elm\n\n"_s);
    ContactAddress nilCity{u"Elm"_s, {}, u""_s, u""_s, u""_s};
    ContactAddress emptyCity{u"Elm"_s, u""_s, u""_s, u""_s, u""_s};
    // QString itself treats null and empty as equal; the address comparison does not, so a part
    // never set differs from one set to nothing.
    EXPECT_FALSE(nilCity == emptyCity);
    StreetAddress a;
    a.streetName = u"MAIN ST"_s;
    StreetAddress b;
    b.streetName = u"Main St"_s;
    EXPECT_TRUE(a.looselyMatchesOtherAddress(b));
    // A part present on one side only is enough to end the loose match, though the streets still
    // agree.
    b.postalCode = u"1"_s;
    EXPECT_FALSE(a.looselyMatchesOtherAddress(b));
    // Merging needs something to take over: an empty address accepts a filled one, but two empty
    // ones have nothing to merge.
    EXPECT_TRUE(StreetAddress().canMergeOtherAddress(b));
    EXPECT_FALSE(StreetAddress().canMergeOtherAddress(StreetAddress()));
    context_->rollback();
}

TEST_F(ContactEntityTest, SuggestionsLearnSendersButNeverRenameAContactsEntry) {
    AutoSuggestListEntry::didReceiveMessageWithFromAddress(u"sam@example.test"_s, u"Sam"_s, account_);
    // The same address in other letters finds the existing entry, and the newer name replaces
    // "Sam".
    AutoSuggestListEntry::didReceiveMessageWithFromAddress(u"SAM@example.test"_s, u"Samuel"_s, account_);
    // A name that is just the address again, ignoring case, tells nothing new and must not replace
    // "Samuel".
    AutoSuggestListEntry::didReceiveMessageWithFromAddress(u"sam@example.test"_s, u"sam@EXAMPLE.test"_s,
                                                           account_);
    // Text without an "@" is no address and creates no entry.
    AutoSuggestListEntry::didReceiveMessageWithFromAddress(u"nobody"_s, u"No"_s, account_);
    auto all = entries(context_);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front()->displayName(), u"Samuel"_s);
    EXPECT_EQ(all.front()->groupSortName(), u"S"_s);

    // The save links the contact to the entry learned from the mails, and from then on the contact
    // decides the entry's name.
    auto c = contact(u"Sam"_s, u"Contact"_s);
    c->setEmail1Address(u"sam@example.test"_s);
    ASSERT_TRUE(context_->save());
    AutoSuggestListEntry::didReceiveMessageWithFromAddress(u"sam@example.test"_s, u"Other Name"_s, account_);
    EXPECT_EQ(c->email1()->displayName(), u"Sam Contact"_s);

    // One recipient is new and gets an entry; the other matches an existing entry despite the
    // capital letter.
    AutoSuggestListEntry::didQueueMessageToRecipients(
        {{u"new@example.test"_s, u""_s}, {u"Sam@example.test"_s, u"x"_s}}, account_);
    const auto found = AutoSuggestListEntry::findAllWithEmailAddresses(
        {u"NEW@example.test"_s, u"sam@example.test"_s}, account_);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    // Both stand at 1: sending counts, while the mails received from "sam" before did not.
    for (const auto& entry : *found)
        EXPECT_EQ(entry->sendCountValue(), 1) << entry->emailAddress().toStdString();

    // Removing the last contact link deletes the entry, whatever its count.
    auto linked = c->email1();
    c->setEmail1Address(u"other@example.test"_s);
    ASSERT_TRUE(context_->save());
    // A deleted entry may still be marked as deleted or may already have left its context; either
    // one means that it is gone.
    EXPECT_TRUE(linked->isDeleted() || !linked->managedObjectContext());
}

} // namespace contact_entity_tests
