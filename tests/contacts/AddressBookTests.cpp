// The device address book on a vdir: copies written under the field export policy, replaced and
// removed, the group found, renamed or made, the batch export all or nothing; khard (configured on the
// test's root) lists and shows the copies and vobject reads every file.
#include "ContactsTestSupport.h"
#include "PeerProcess.h"
#include "contacts/ExportableContactFieldManager.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/VCardParser.h"
#include "platform/foundation/FileManager.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <algorithm>

namespace address_book_tests {

using namespace contactstest;
using namespace Qt::StringLiterals;

namespace {

// googletest builds a new fixture for each test, so each starts with an empty root folder. The
// settings of IOSAddressBook are static, however, and outlive a test.
class AddressBookTest : public ContactsTest {
protected:
    // The root and the status are set anew each time because an earlier test may have changed
    // them. The Exchange setting and the access prompt are not set here, so a test that changes
    // those has to put them back. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override {
        ContactsTest::SetUp();
        ASSERT_TRUE(root_.isValid());
        IOSAddressBook::setRootPath(root_.path());
        // With 3 an export goes ahead; the batch test below shows 2 answered with AccessDenied and
        // 0 leading to the prompt.
        IOSAddressBook::setAuthorizationStatus(3);
    }

    // The cards of a newly made group, sorted by file name. The filter leaves out the displayname
    // file, and a folder that does not exist gives an empty list, so this can be asked before the
    // group is made.
    QStringList groupFiles() const {
        return QDir(root_.filePath(u"teku-mail"_s)).entryList({u"*.vcf"_s}, QDir::Files, QDir::Name);
    }
    // An index past the end or a failed read gives empty bytes, so a missing card shows up as a
    // failed content check in the test.
    QByteArray groupFile(int index) const {
        return fnd::FileManager::readData(root_.filePath(u"teku-mail/"_s + groupFiles().value(index)))
            .valueOr(QByteArray());
    }

    // khard over the collection's folder; its standard output.
    QByteArray khard(const QStringList& arguments, const QString& collection = u"teku-mail"_s) {
        const auto result = testsupport::runKhard(root_.filePath(collection), arguments, root_.path());
        if (!result) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and an empty output goes back to the caller.
            ADD_FAILURE() << "khard did not run";
            return {};
        }
        EXPECT_EQ(result->exitCode, 0) << result->errors.constData();
        return result->output;
    }

    // The contact is not saved here; the tests call context_->save() afterwards. The phone numbers
    // differ in their last digit, so that a test can tell which field reached the card: 0100 home,
    // 0101 fax, 0102 mobile, 0103 pager, 0104 car.
    ManagedObjectContactPtr fullContact() {
        auto c = contact(u"Anna"_s, u"Smith"_s);
        c->setMiddleName(u"B."_s);
        c->setTitle(u"Dr."_s);
        c->setNickName(u"Annie"_s);
        c->setCompanyName(u"Acme"_s);
        c->setJobTitle(u"Engineer"_s);
        c->setDepartment(u"R&D"_s);
        c->setEmail1Address(u"anna@example.test"_s);
        c->setHomePhoneNumber(u"+1 555 0100"_s);
        // Deliberately equal to the first home number: the copy must keep both entries and not
        // merge them.
        c->setHome2PhoneNumber(u"+1 555 0100"_s);
        c->setHomeFaxNumber(u"+1 555 0101"_s);
        c->setMobilePhoneNumber(u"+1 555 0102"_s);
        c->setPagerNumber(u"+1 555 0103"_s);
        c->setCarPhoneNumber(u"+1 555 0104"_s);
        c->setHomeAddressStreet(u"1 Elm St"_s);
        c->setHomeAddressCity(u"Springfield"_s);
        c->setWebPage(u"https://anna.example.test"_s);
        c->setNotes(u"Met at the fair"_s);
        // Midnight in UTC, which the card must carry as the plain day 1980-04-15.
        c->setBirthday(
            fnd::Date::fromQDateTime(QDateTime(QDate(1980, 4, 15), QTime(0, 0), QTimeZone::utc())));
        // An empty name and a repeated one: the first must be dropped on export and the second
        // kept.
        c->setChildrenWithStringArray({u"Kim"_s, u""_s, u"Kim"_s});
        c->setManagerName(u"Boss"_s);
        return c;
    }

    QTemporaryDir root_;
};

} // namespace

// Follows one copy through its whole life: written, read by two other programs, replaced by a
// second export and removed.
TEST_F(AddressBookTest, ACopyCarriesEveryFieldAndKhardShowsIt) {
    auto c = fullContact();
    ASSERT_TRUE(context_->save());
    IOSAddressBook book;
    const auto id = book.addContact(*c);
    ASSERT_TRUE(id);
    // The id is returned, stored on the contact and written into the card. All three have to
    // agree, since the card is matched to its contact through this number.
    EXPECT_EQ(c->iOSAddressBookRecordID(), *id);
    // In a vdir the displayname file holds the name that people see; the folder's own name may
    // differ from it.
    EXPECT_EQ(fnd::FileManager::readData(root_.filePath(u"teku-mail/displayname"_s)).value(),
              QByteArray("Teku Mail"));
    ASSERT_EQ(groupFiles().size(), 1);
    const QByteArray card = groupFile(0);
    EXPECT_TRUE(card.contains(QByteArray("X-VESQUOR-RECORD-ID:" + QByteArray::number(*id) + "\r\n")))
        << card.constData();
    EXPECT_TRUE(card.contains("X-ABLabel:Email\r\n")) << card.constData();
    EXPECT_TRUE(card.contains(":anna@example.test\r\n")) << "the bare address";

    const QByteArray listed = khard({u"list"_s, u"--parsable"_s});
    EXPECT_TRUE(listed.contains("Anna B. Smith")) << listed.constData();
    // Skips the four characters of "UID:" and takes the first eight of the value, which are enough
    // for khard to pick the card. With "UID:" at position 30, these are the characters 34 to 41.
    const QByteArray shown = khard({u"show"_s, QString::fromUtf8(card.mid(card.indexOf("UID:") + 4, 8))});
    for (const char* expected :
         {"Anna", "Smith", "Annie", "Acme", "Engineer", "anna@example.test", "+1 555 0102", "Car Phone",
          "1 Elm St", "Springfield", "https://anna.example.test", "Met at the fair", "1980-04-15"}) {
        EXPECT_TRUE(shown.contains(expected)) << expected << "\n" << shown.constData();
    }
    // The two equal home numbers give two entries.
    EXPECT_EQ(card.count("TEL;TYPE=HOME,VOICE:+1 555 0100"), 2) << card.constData();

    // vobject reads the file: the related names and children.
    QTemporaryDir dir;
    const QString path = root_.filePath(u"teku-mail/"_s + groupFiles().first());
    // The values are sorted in the script, so the order of the lines in the card does not matter.
    const QByteArray out = runPython(uR"PY(
import json, sys, vobject
c = vobject.readOne(open(sys.argv[1]).read())
print(json.dumps(sorted(l.value for l in c.contents.get('x-abrelatednames', []))))
)PY"_s,
                                     {path});
    // The manager and the children share one property. Of the three child values, two remain.
    EXPECT_EQ(QJsonDocument::fromJson(out).array().toVariantList(),
              (QVariantList{u"Boss"_s, u"Kim"_s, u"Kim"_s}));

    // Writing again replaces the copy: a new record id, one file.
    const auto again = book.addContact(*c);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *id);
    EXPECT_EQ(groupFiles().size(), 1);
    // Removal deletes the file and also clears the id on the contact, so that the contact no
    // longer points to a card that is gone.
    EXPECT_TRUE(book.removeContactFromAddressBook(*c));
    EXPECT_FALSE(c->iOSAddressBookRecordID());
    EXPECT_TRUE(groupFiles().isEmpty());
}

// The record is put together with the same add methods for each policy and turned into text
// directly, so nothing is written to the address book folder.
TEST_F(AddressBookTest, ThePolicyDecidesWhichFieldsLeave) {
    // present and absent are plain pieces of text looked for in the whole card, with case
    // respected. An absent "TEL" therefore means no phone number of any kind.
    struct Case {
        QString policy;
        QString custom;
        QStringList present;
        QStringList absent;
    };
    // Name,Phone lets the mobile and car numbers out but not the fax, the pager or the title
    // "Dr."; adding Email lets the title through. Custom ignores spaces, case and empty entries,
    // and sends first and last name although the list does not name them, but not the middle name.
    // Policy names are matched exactly: "all" in lower case exports nothing and leaves an empty FN
    // line.
    const std::vector<Case> cases = {
        {u"Name,Phone"_s,
         QString(),
         {u"N:Smith;Anna;B.;;"_s, u"NICKNAME:Annie"_s, u"+1 555 0102"_s, u"+1 555 0104"_s},
         {u"EMAIL"_s, u"ADR"_s, u"BDAY"_s, u"NOTE"_s, u"+1 555 0101"_s, u"+1 555 0103"_s, u"Dr."_s}},
        {u"Name,Phone,Email"_s, QString(), {u"Dr."_s, u"anna@example.test"_s}, {u"ADR"_s, u"NOTE"_s}},
        {u"Custom"_s,
         u" JobTitle , webPage,,"_s,
         {u"TITLE:Engineer"_s, u"URL:https://anna.example.test"_s, u"N:Smith;Anna;;;"_s},
         {u"EMAIL"_s, u"TEL"_s, u"NICKNAME"_s}},
        {u"all"_s, QString(), {u"FN:\r\n"_s}, {u"Anna"_s, u"TEL"_s}},
    };
    auto c = fullContact();
    ASSERT_TRUE(context_->save());
    for (const auto& test : cases) {
        const ExportableContactFieldManager fields(test.policy, test.custom);
        IOSAddressBook book;
        // A fresh record for each policy; fields left from the row before would spoil the absent
        // checks.
        AddressBookRecord record;
        book.addPersonalInformationToRecord(record, *c, fields);
        book.addTelephoneNumbersToRecord(record, *c, fields);
        book.addAddressInformationToRecord(record, *c, fields);
        book.addAnniversaryInformationToRecord(record, *c, fields);
        book.addIMAddressToRecord(record, *c, fields);
        book.addWebPageToRecord(record, *c, fields);
        book.addRelationshipsToRecord(record, *c, fields);
        const QString text = QString::fromUtf8(record.toVCard());
        for (const QString& expected : test.present)
            EXPECT_TRUE(text.contains(expected))
                << test.policy.toStdString() << " lacks " << expected.toStdString();
        for (const QString& unexpected : test.absent)
            EXPECT_FALSE(text.contains(unexpected))
                << test.policy.toStdString() << " has " << unexpected.toStdString();
    }
    // The stored list is trimmed and in lower case, with the two name fields put in front.
    const ExportableContactFieldManager custom(u"Custom"_s, u" Department , WebPage,,"_s);
    EXPECT_EQ(*custom.exportableContactFields,
              (QStringList{u"firstname"_s, u"lastname"_s, u"department"_s, u"webpage"_s}));
    // A field name is looked up without regard to case, unlike the name of the policy.
    EXPECT_TRUE(ExportableContactFieldManager(u"Name,Phone,Email"_s, QString())
                    .isContactFieldExportable(u"EMAIL1ADDRESS"_s));
    // All says yes to whatever name it is asked about, even one that is no contact field.
    EXPECT_TRUE(ExportableContactFieldManager(u"All"_s, QString()).isContactFieldExportable(u"anything"_s));
}

TEST_F(AddressBookTest, TheLegacyGroupIsRenamedAndStaleIdsAreCleared) {
    // The group is recognised by the name in its displayname file, so the folder can be called
    // anything.
    ASSERT_TRUE(fnd::FileManager::createDirectory(root_.filePath(u"old"_s)));
    ASSERT_TRUE(fnd::FileManager::writeData(root_.filePath(u"old/displayname"_s), "TEKUMAIL"));
    IOSAddressBook book;
    // Finding the old group is enough to rename it: displayname is rewritten in place and the
    // folder stays where it is.
    EXPECT_FALSE(IOSAddressBook().copyOrCreateTekumailGroup(false) == std::nullopt);
    EXPECT_EQ(fnd::FileManager::readData(root_.filePath(u"old/displayname"_s)).value(),
              QByteArray("Teku Mail"));

    auto c = savedContact(u"Stale"_s, u"Copy"_s);
    // No card carries this id. The export must treat the missing copy as nothing to replace, write
    // a new card and store its new id.
    c->setIOSAddressBookRecordID(4242); // the user deleted the copy on the device
    const auto id = book.addContact(*c);
    ASSERT_TRUE(id);
    EXPECT_NE(*id, 4242);
    // The card goes into the renamed group's folder. A second group under teku-mail would split
    // the copies between two places.
    EXPECT_EQ(QDir(root_.filePath(u"old"_s)).entryList({u"*.vcf"_s}, QDir::Files).size(), 1);
    EXPECT_FALSE(QDir(root_.filePath(u"teku-mail"_s)).exists());
    book.deleteAllContactsInTekumailGroup();
    EXPECT_TRUE(QDir(root_.filePath(u"old"_s)).entryList({u"*.vcf"_s}, QDir::Files).isEmpty());
}

// One contact has no copy yet and the other already has one, so a single batch has to both add and
// replace.
TEST_F(AddressBookTest, TheBatchExportIsAllOrNothing) {
    auto a = fullContact();
    auto b = savedContact(u"Bob"_s, u"Brown"_s);
    ASSERT_TRUE(context_->save());
    IOSAddressBook book;
    const auto oldId = book.addContact(*b);
    // The export receives object URIs and not the objects, so the id of Bob's first copy is saved
    // beforehand for it to find.
    ASSERT_TRUE(context_->save());
    // Stays empty until the callback has run. The callbacks hold a reference to it, so the test
    // waits for each answer before it goes on.
    std::optional<ContactExportResult> result;
    IOSAddressBook::exportContactsToAddressBook(
        {a->objectID().uriRepresentation(), b->objectID().uriRepresentation()},
        [&result](ContactExportResult r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 30));
    EXPECT_EQ(*result, ContactExportResult::Exported);
    // Two files and not three: Bob's earlier copy was replaced.
    EXPECT_EQ(groupFiles().size(), 2);
    // The export stored a new id through its own work, so the object held here is read again
    // before its id is compared.
    context_->refreshObject(b, false);
    ASSERT_TRUE(b->iOSAddressBookRecordID());
    EXPECT_NE(*b->iOSAddressBookRecordID(), *oldId);
    const QByteArray listed = khard({u"list"_s, u"--parsable"_s});
    EXPECT_TRUE(listed.contains("Bob Brown") && listed.contains("Anna")) << listed.constData();

    // Denied access and a device that syncs Exchange contacts itself write nothing.
    IOSAddressBook::setContactsSyncEnabledForExchange(true);
    // Without the reset the wait would end at once on the previous answer. An empty list of
    // contacts still gets an answer.
    result.reset();
    IOSAddressBook::exportContactsToAddressBook({}, [&result](ContactExportResult r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ContactExportResult::ExchangeSyncEnabled);
    // The Exchange setting is still on at this point, so AccessDenied shows that the access status
    // is checked first.
    IOSAddressBook::setAuthorizationStatus(2);
    result.reset();
    IOSAddressBook::exportContactsToAddressBook({}, [&result](ContactExportResult r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ContactExportResult::AccessDenied);

    // Not determined: asked once; the answer is kept.
    IOSAddressBook::setAuthorizationStatus(0);
    IOSAddressBook::setContactsSyncEnabledForExchange(false);
    int asked = 0;
    // Setting a prompt returns the one it replaces. That one is put back at the end, because this
    // lambda refers to a local counter that is gone once the test returns.
    const auto previous = IOSAddressBook::setAccessPrompt([&asked](std::function<void(bool)> answer) {
        ++asked;
        answer(true);
    });
    // The first round asks and is granted access; the second must go through on the kept answer,
    // which leaves the counter at 1.
    for (int i = 0; i < 2; ++i) {
        result.reset();
        IOSAddressBook::exportContactsToAddressBook({}, [&result](ContactExportResult r) { result = r; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(*result, ContactExportResult::Exported);
    }
    EXPECT_EQ(asked, 1);
    IOSAddressBook::setAccessPrompt(previous);
}

// Importing a file of cards as producers write them: every card becomes a record of the default
// collection (not the group), khard lists them, the last record id is the answer.
TEST_F(AddressBookTest, AVCardImportAddsEveryPersonToTheDefaultCollection) {
    // Outlook's 2.1 with a Windows-1252 quoted-printable name, then a 3.0 card with a folded photo.
    QImage image(8, 8, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QByteArray photo = png.toBase64();
    QByteArray folded;
    // Folds the base64 text at 60 characters: each continuation line starts with a space, which a
    // reader removes along with the line break. A text of 100 characters gives lines of 60 and 40.
    for (qsizetype i = 0; i < photo.size(); i += 60)
        folded += " " + photo.mid(i, 60) + "\r\n";
    // =FC is "ü" in Windows-1252 and must come out as the UTF-8 bytes C3 BC. The first card has no
    // FN, so its display name has to be built from N. The escaped comma in ORG belongs to the
    // company's name, while the semicolon separates the department.
    const QByteArray data = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                            "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
                            "TEL;WORK;VOICE:+49 30 1234\r\n"
                            "EMAIL;PREF;INTERNET:juergen@example.test\r\n"
                            "END:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Jane;;;\r\nFN:Jane Doe\r\n"
                            "ORG:Acme\\, Inc.;Sales\r\nBDAY:1975-11-02\r\n"
                            "ADR;TYPE=HOME:;;2 Oak Rd;Dublin;;D02;Ireland\r\n"
                            "PHOTO;ENCODING=b;TYPE=PNG:\r\n" +
                            folded + "END:VCARD\r\n";
    IOSAddressBook book;
    const auto last = book.addContactWithVCard(data);
    ASSERT_TRUE(last);
    const QDir collection(root_.filePath(u"default"_s));
    const QStringList files = collection.entryList({u"*.vcf"_s}, QDir::Files, QDir::Name);
    // ASSERT, because the checks below take the first and last id of the list.
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(groupFiles().isEmpty()) << "imported people are not in the group";
    EXPECT_EQ(fnd::FileManager::readData(collection.filePath(u"displayname"_s)).value(),
              QByteArray("Contacts"));
    QList<qint32> ids;
    for (const QString& file : files)
        ids << AddressBookRecord::recordIdOfVCard(
                   fnd::FileManager::readData(collection.filePath(file)).value())
                   .value_or(0);
    // File names need not follow the order of import, so the ids are sorted first. A card without
    // an id counts as 0 and fails the comparisons that follow.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.last(), *last);
    // The ids follow one another, so the answer belongs to the second card: with 7 and 8 it is 8.
    EXPECT_EQ(ids.first() + 1, *last);

    const QByteArray listed = khard({u"list"_s, u"--parsable"_s}, u"default"_s);
    EXPECT_TRUE(listed.contains("J\xC3\xBCrgen M\xC3\xBCller")) << listed.constData();
    EXPECT_TRUE(listed.contains("Jane Doe")) << listed.constData();
    // vobject reads what the import wrote: the fields of both cards and the photo's bytes.
    QStringList paths;
    for (const QString& file : files)
        paths << collection.filePath(file);
    // Rows are keyed by family name, so the order of the files does not matter. The encoding is
    // named because Python's default can depend on the locale. For the photo, the script reports
    // the length of the decoded bytes.
    const QByteArray out = runPython(uR"PY(
import json, sys, vobject
rows = {}
for path in sys.argv[1:]:
    c = vobject.readOne(open(path, encoding='utf-8').read())
    row = {'tel': [t.value for t in c.contents.get('tel', [])],
           'email': [e.value for e in c.contents.get('email', [])]}
    if 'org' in c.contents: row['org'] = c.org.value
    if 'bday' in c.contents: row['bday'] = c.bday.value
    if 'adr' in c.contents: row['city'] = c.adr.value.city
    if 'photo' in c.contents: row['photo'] = len(c.photo.value)
    rows[c.n.value.family] = row
print(json.dumps(rows))
)PY"_s,
                                     paths);
    const QJsonObject rows = QJsonDocument::fromJson(out).object();
    const QJsonObject mueller = rows.value(u"M\u00fcller"_s).toObject();
    EXPECT_EQ(mueller.value(u"tel"_s).toArray().first().toString(), u"+49 30 1234"_s) << out.constData();
    EXPECT_EQ(mueller.value(u"email"_s).toArray().first().toString(), u"juergen@example.test"_s);
    const QJsonObject doe = rows.value(u"Doe"_s).toObject();
    EXPECT_EQ(doe.value(u"org"_s).toArray().toVariantList(), (QVariantList{u"Acme, Inc."_s, u"Sales"_s}))
        << out.constData();
    EXPECT_EQ(doe.value(u"bday"_s).toString(), u"1975-11-02"_s);
    EXPECT_EQ(doe.value(u"city"_s).toString(), u"Dublin"_s);
    // An equal length means that the folded lines were joined and decoded without losing any
    // bytes.
    EXPECT_EQ(doe.value(u"photo"_s).toInt(), png.size());

    // A second import takes new ids; text that holds no card, and a root that cannot hold the
    // collection, add nothing.
    const auto again = book.addContactWithVCard(data.left(data.indexOf("BEGIN:VCARD", 10)));
    ASSERT_TRUE(again);
    // The search from position 10 passes over the first BEGIN:VCARD, so this import held the first
    // card alone.
    EXPECT_GT(*again, *last);
    EXPECT_FALSE(book.addContactWithVCard("no card here"));
    EXPECT_FALSE(book.addContactWithVCard(QByteArray()));
    // Two cards from the first import and one from the second; the two failed calls left no file
    // behind.
    EXPECT_EQ(collection.entryList({u"*.vcf"_s}, QDir::Files).size(), 3);
    // No folder can be made below a plain file, so the default collection cannot be created there.
    ASSERT_TRUE(fnd::FileManager::writeData(root_.filePath(u"plain-file"_s), "x"));
    IOSAddressBook::setRootPath(root_.filePath(u"plain-file"_s));
    EXPECT_FALSE(IOSAddressBook().addContactWithVCard(data));
}

// An import over the vCard reader's bounds adds no one and leaves the people already imported as
// they were; the error names the limit.
TEST_F(AddressBookTest, AVCardImportOverTheBoundsChangesNothing) {
    // 36 bytes, small enough to go over the card limit while staying far below the byte limit.
    const QByteArray tiny = "BEGIN:VCARD\r\nFN:Someone\r\nEND:VCARD\r\n";
    IOSAddressBook book;
    ASSERT_TRUE(book.addContactWithVCard(tiny + tiny));
    const QDir collection(root_.filePath(u"default"_s));
    // Takes in every file with its bytes, displayname included, so an added, removed, renamed or
    // rewritten file makes two snapshots differ.
    const auto contents = [&collection] {
        QMap<QString, QByteArray> files;
        for (const QString& file : collection.entryList(QDir::Files, QDir::Name))
            files.insert(file, fnd::FileManager::readData(collection.filePath(file)).value());
        return files;
    };
    const auto before = contents();
    ASSERT_EQ(before.size(), 3); // two people and the collection's name

    struct Case {
        const char* name;
        QByteArray data;
        qint64 code;
        QString message;
    };
    // Each input breaks one limit only. 10001 tiny cards come to 360036 bytes, well under
    // 16777216; the second input holds a single card followed by line feeds, 16777252 bytes in
    // all.
    const Case cases[] = {
        {"too many cards", tiny.repeated(VCardParser::kMaxCards + 1), VCardErrorTooManyCards,
         u"The vCard text holds more than 10000 cards"_s},
        {"too large", tiny + QByteArray(VCardParser::kMaxInputBytes, '\n'), VCardErrorTooLarge,
         u"The vCard text is %1 bytes long, more than the limit of 16777216"_s.arg(
             tiny.size() + VCardParser::kMaxInputBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::Error error;
        EXPECT_FALSE(IOSAddressBook().addContactWithVCard(c.data, &error));
        EXPECT_EQ(error.domain(), QString::fromUtf16(kVCardErrorDomain));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.message);
        // Compared after each refusal, so cards written before the limit was noticed would show up
        // here.
        EXPECT_EQ(contents(), before);
    }
    // The next import goes on as before.
    EXPECT_TRUE(book.addContactWithVCard(tiny));
    // The three files from before plus one new card, which shows that the refused imports did not
    // block later ones.
    EXPECT_EQ(contents().size(), 4);
}

} // namespace address_book_tests
