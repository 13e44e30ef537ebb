// The contact screens over a real store, driven with real Qt events offscreen: a new contact typed
// in (names, an added phone), saved and found in the store with the push flag set; the stored
// contact in view and edit mode and the contact list with its section index and its empty state,
// shown in the four looks (screenshots); a contact deleted through the toolbar's sheet.
#include "ContactScreensSupport.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedObjectContactSearchResult.h"
#include "contacts/ManagedVIPContact.h"
#include "contacts/VCardGenerator.h"
#include "contacts/VCardParser.h"
#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableViewCell.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactSearchDisplayController.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactUrls.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/contacts/GALContactsViewController.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/CustomTableViewCell.h"
#include "ui/toolkit/DirectedDatePicker.h"
#include "ui/toolkit/FontDynamicType.h"
#include "ui/toolkit/SelectOptionsViewController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace contact_screens_test {

using namespace Qt::StringLiterals;
using namespace contactscreens;

namespace {

// No server behind the list: a pull answers at once.
class IdleSync : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString&, const QString&) const override { return false; }
    bool syncFolderContent(const QString&, const QString&, fnd::Error*) override { return true; }
};

// vcards.py: vCards read and written by python3's vobject.
QJsonArray vcardsTool(const QStringList& arguments) {
    const auto result = testsupport::runProgram(
        QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_CONTACT_VCARDS_SCRIPT)} + arguments, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "vcards.py failed: " << (result ? result->errors.toStdString() : std::string());
        return {};
    }
    return QJsonDocument::fromJson(result->output).array();
}

// A company directory that keeps each request; answer() stores that many entries of the request's
// search in the store, as the account controller does, and reports them with the total.
class StoringDirectory : public ContactDirectory {
public:
    struct Request {
        QString searchUID;
        qint64 start = 0, end = 0;
        Stored stored;
        Failed failed;
    };
    StoringDirectory(store::ManagedObjectContextPtr context, std::shared_ptr<TKExchangeAccount> account)
        : context_(std::move(context))
        , account_(std::move(account)) {}

    std::shared_ptr<AsyncOperationHandle> lookUp(const QString&, const QString&, qint64, qint64, bool, Found,
                                                 Failed, fnd::Error*) override {
        return nullptr;
    }
    std::shared_ptr<AsyncOperationHandle> searchAndStore(const QString&, const QString&,
                                                         const QString& searchUID, qint64 start, qint64 end,
                                                         bool, Stored stored, Failed failed,
                                                         fnd::Error*) override {
        requests.push_back({searchUID, start, end, std::move(stored), std::move(failed)});
        return std::make_shared<AsyncOperationHandle>(nullptr, u"directory search"_s);
    }
    void answer(size_t request, qint64 count, qint64 total) {
        const Request asked = requests.at(request);
        for (qint64 i = 0; i < count; ++i) {
            auto entry = ManagedObjectContactSearchResult::insertInManagedObjectContext(context_);
            entry->setFirstName(u"Ann %1"_s.arg(asked.start + i, 3, 10, QChar(u'0')));
            entry->setEmail1Address(u"ann%1@example.test"_s.arg(asked.start + i));
            entry->setSearchUID(asked.searchUID);
            entry->setExchangeAccount(account_);
        }
        ASSERT_TRUE(context_->save().ok());
        asked.stored(asked.searchUID, count, total);
    }

    std::vector<Request> requests;

private:
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_;
};

// Every policy and device ability granted: the rows that open addresses all show.
class AllowingPolicies : public ContactScreenPolicies {
public:
    bool enableContactExport() const override { return true; }
    bool allowFaceTime() const override { return true; }
    bool allowFaceTimeAudio() const override { return true; }
    bool allowMessaging() const override { return false; }
    bool hasTelephony() const override { return true; }
    bool autoSyncToLocalContacts() const override { return false; }
};

class ContactScreens : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"me"_s, QString(), QString(), false, context_);
        folder_ = Folder::createFolderWithDisplayName(u"Contacts"_s, u"contacts"_s, u"0"_s,
                                                      FolderTypeContacts, u"1"_s, account_);
        ASSERT_TRUE(context_->save());
    }
    void TearDown() override {
        navigation_.reset();
        uitest::ScreenFixture::TearDown();
        StoreStack::setSharedInstance(nullptr);
        context_.reset();
        stack_.reset();
    }
    std::shared_ptr<ManagedObjectContact> storedContact(const QString& first, const QString& last) {
        auto c =
            ManagedObjectContact::createWithAccountId(account_->accountId(), folder_->folderId(), context_);
        c->setFirstName(first);
        c->setLastName(last);
        c->configureSortNames();
        EXPECT_TRUE(context_->save());
        return c;
    }
    // The contact saved under that last name, read in a fresh context.
    std::shared_ptr<ManagedObjectContact> savedContact(const QString& last) {
        reader_ = ManagedObjectContextUtils::createContext();
        const auto all = ManagedObjectContact::contactsForAccountId(account_->accountId(), reader_);
        for (const auto& c : all.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
            if (c->lastName() == last)
                return c;
        return nullptr;
    }
    // From now on the store file refuses every write of a contact (python3's sqlite3 adds triggers).
    void refuseContactWrites() {
        const QString sql = u"CREATE TRIGGER refuse_contact_insert BEFORE INSERT ON ManagedObjectContact "
                            u"BEGIN SELECT RAISE(ABORT, 'contacts refused'); END; "
                            u"CREATE TRIGGER refuse_contact_update BEFORE UPDATE ON ManagedObjectContact "
                            u"BEGIN SELECT RAISE(ABORT, 'contacts refused'); END; "
                            u"CREATE TRIGGER refuse_contact_delete BEFORE DELETE ON ManagedObjectContact "
                            u"BEGIN SELECT RAISE(ABORT, 'contacts refused'); END;"_s;
        const auto result = testsupport::runProgram(
            {u"/usr/bin/python3"_s, u"-c"_s,
             u"import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.close()"_s,
             stack_->storePath(), sql},
            60);
        ASSERT_TRUE(result && result->exitCode == 0)
            << (result ? result->errors.toStdString() : std::string());
    }
    void showInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        navigation_ = std::make_shared<AppNavigationController>(screen);
        show(navigation_);
    }
    std::shared_ptr<ContactViewController> contactScreen() {
        return std::make_shared<ContactViewController>(recording_.services);
    }
    // A contact row's name and the line under it: both whole, one under the other, inside the row.
    static void expectBothLinesWhole(ui::TableViewCell& cell) {
        for (ui::Label* label : {cell.textLabel(), cell.detailTextLabel()}) {
            const QRectF frame = label->convertRectToView(label->bounds(), &cell);
            EXPECT_GE(frame.height(), std::floor(label->font().lineHeight()));
            EXPECT_GE(frame.top(), 0);
            EXPECT_LE(frame.bottom(), cell.bounds().height());
        }
        EXPECT_LE(cell.textLabel()->convertRectToView(cell.textLabel()->bounds(), &cell).bottom(),
                  cell.detailTextLabel()->convertRectToView(cell.detailTextLabel()->bounds(), &cell).top());
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_, reader_;
    std::shared_ptr<TKExchangeAccount> account_;
    std::shared_ptr<Folder> folder_;
    RecordingServices recording_;
    std::shared_ptr<AppNavigationController> navigation_;
};

} // namespace

TEST_F(ContactScreens, ANewContactTypedInIsStoredWithItsPhoneAndFlaggedForThePush) {
    auto screen = contactScreen();
    screen->editNewContact(account_->accountId(), folder_->folderId());
    showInNavigation(screen);
    ASSERT_TRUE(screen->isEditing());
    // The photo button takes a tap at its place (nothing of the row lies over it).
    auto* photo = shownNamed<ui::View>(*window, u"contactThumbnailButtonIdentifier"_s);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(uitest::widgetAt(*window, photo->convertPointToView(photo->bounds().center(), nullptr)), photo);

    typeInto(*window, u"contactFirstNameFieldIdentifier"_s, u"Ann"_s);
    typeInto(*window, u"contactLastNameFieldIdentifier"_s, u"Typed"_s);
    auto* addPhone = shownNamed<ui::Button>(*window, u"Add Phone"_s);
    ASSERT_NE(addPhone, nullptr);
    uitest::tap(*addPhone);
    typeInto(*window, u"kMobilePhoneNumberTextFieldIdentifier"_s, u"+1 555 0100"_s);
    saveScreenshot(u"contact-new-typed"_s);

    tapBarItem(screen->saveButton());
    const auto saved = savedContact(u"Typed"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->firstName(), u"Ann"_s);
    EXPECT_EQ(saved->stringField(u"mobilePhoneNumber"_s), u"+1 555 0100"_s);
    EXPECT_EQ(*recording_.changes, 1);
}

TEST_F(ContactScreens, ViewAndEditModesInEveryLook) {
    const auto contact = storedContact(u"Maria"_s, u"Looks"_s);
    contact->setStringField(u"mobilePhoneNumber"_s, u"+44 20 7946 0000"_s);
    contact->setStringField(u"email1Address"_s, u"maria@example.test"_s);
    contact->setStringField(u"webPage"_s, u"www.example.test"_s);
    contact->setStringField(u"businessAddressStreet"_s, u"1 Main Street"_s);
    contact->setStringField(u"businessAddressCity"_s, u"Springfield"_s);
    contact->setStringField(u"businessAddressPostalCode"_s, u"12345"_s);
    contact->setStringField(u"notes"_s, u"Met at the fair."_s);
    contact->setStringField(u"jobTitle"_s, u"Engineer"_s);
    contact->setStringField(u"companyName"_s, u"Example Ltd"_s);
    ASSERT_TRUE(context_->save());
    for (const auto& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto screen = contactScreen();
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        ASSERT_FALSE(screen->isEditing());
        EXPECT_TRUE(shownNamed(*window, u"kMobilePhoneNumberTextFieldIdentifier"_s) ||
                    screen->tableView()->cellForRowAtIndexPath({ContactSections::Phone, 0}));
        saveScreenshot(u"contact-view-"_s + wanted.name());
        tapBarItem(screen->editButton());
        ASSERT_TRUE(screen->isEditing());
        saveScreenshot(u"contact-edit-"_s + wanted.name());
        navigation_.reset();
    }
}

TEST_F(ContactScreens, TheListShowsItsLettersAndIndexAndAnEmptyState) {
    {
        auto empty = std::make_shared<ContactFolderViewController>(
            account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
        showInNavigation(empty);
        auto* state = shownNamed(*window, u"contactsEmptyStateIdentifier"_s);
        EXPECT_NE(state, nullptr);
        saveScreenshot(u"contact-list-empty"_s);
        navigation_.reset();
    }
    const QStringList lasts = {u"Adams"_s, u"Baker"_s,  u"Clark"_s, u"Davis"_s, u"Evans"_s,  u"Fisher"_s,
                               u"Green"_s, u"Hughes"_s, u"Irwin"_s, u"Jones"_s, u"King"_s,   u"Lewis"_s,
                               u"Moore"_s, u"Nash"_s,   u"Owen"_s,  u"Price"_s, u"Quinn"_s,  u"Reed"_s,
                               u"Scott"_s, u"Turner"_s, u"Upton"_s, u"Vance"_s, u"Walker"_s, u"Young"_s};
    for (const QString& last : lasts) {
        storedContact(u"Pat"_s, last);
        storedContact(u"Sam"_s, last);
    }
    for (const auto& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto list = std::make_shared<ContactFolderViewController>(
            account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
        showInNavigation(list);
        ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView()->sectionIndexView() != nullptr; }));
        EXPECT_TRUE(list->sectionIndexTitles().contains(u"W"_s));
        EXPECT_EQ(shownNamed(*window, u"contactsEmptyStateIdentifier"_s), nullptr);
        saveScreenshot(u"contact-list-"_s + wanted.name());
        navigation_.reset();
    }
}

// The list's names and job titles take their categories' sizes and follow a change of the text
// size while the list is shown: larger at the largest size, each row still holding its name and
// job title whole; back at the default size they are as before.
TEST_F(ContactScreens, TheListsNamesFollowTheTextSizeWhileShown) {
    for (const QString& last : {u"Adams"_s, u"Baker"_s, u"Clark"_s, u"Davis"_s}) {
        auto contact = storedContact(u"Pat"_s, last);
        contact->setStringField(u"jobTitle"_s, u"Chief Engineer of the Northern Region"_s);
    }
    ASSERT_TRUE(context_->save());
    auto list = std::make_shared<ContactFolderViewController>(
        account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
    showInNavigation(list);
    ui::TableView& table = *list->tableView();
    const auto first = [&] { return table.cellForRowAtIndexPath({0, 0}); };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return first() && first()->textLabel()->text().contains(u"Adams"_s);
    }));
    const QString name = QString::fromUtf16(DynamicTypeHeadline);
    const QString title = QString::fromUtf16(DynamicTypeCaption1);
    const double defaultName = first()->textLabel()->font().pointSize();
    EXPECT_EQ(defaultName, FontDynamicType::defaultPointSizeForTypeCategory(name));
    EXPECT_EQ(first()->detailTextLabel()->font().pointSize(),
              FontDynamicType::defaultPointSizeForTypeCategory(title));
    {
        uitest::LookSetUp largest({ui::UserInterfaceIdiom::Phone, false, true});
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return first() && first()->textLabel()->font().pointSize() > defaultName;
        }));
        for (ui::TableViewCell* cell : table.visibleCells()) {
            SCOPED_TRACE(cell->textLabel()->text().toStdString());
            EXPECT_EQ(cell->textLabel()->font().pointSize(), FontDynamicType::pointSizeForTypeCategory(name));
            EXPECT_EQ(cell->detailTextLabel()->font().pointSize(),
                      FontDynamicType::pointSizeForTypeCategory(title));
            EXPECT_GT(cell->detailTextLabel()->font().pointSize(),
                      FontDynamicType::defaultPointSizeForTypeCategory(title));
            expectBothLinesWhole(*cell);
        }
        saveScreenshot(u"contact-list-names-phone-largest-text"_s);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        return first() && first()->textLabel()->font().pointSize() == defaultName;
    }));
}

// The list shows each contact's display name and job title from what its fetch read: a contact
// whose name is in its first, middle and last names is shown without its row being read (it stays
// a fault of the list's context); one whose display name needs more (a nickname, a company, an
// address) reads its own row. Every row shows what the contact read whole gives.
TEST_F(ContactScreens, TheListsRowsShowTheirNamesReadingOnlyTheRowsTheirNamesNeed) {
    struct Case {
        const char* name;
        QString first, middle, last, nick, company, email, job;
        bool rowRead; // when shown
    };
    // Last in the list, after a first batch of others (the fetch reads its first batch whole).
    const Case cases[] = {
        {"first and last", u"Yan"_s, {}, u"Yates"_s, {}, {}, {}, u"Engineer"_s, false},
        {"middle name", u"Yul"_s, u"J."_s, u"Young"_s, {}, {}, {}, {}, false},
        {"last name only", {}, {}, u"Zane"_s, {}, {}, {}, u"Chief"_s, false},
        {"nickname", {}, {}, {}, u"Zee"_s, {}, {}, {}, true},
        {"company", {}, {}, {}, {}, u"Zeta Ltd"_s, {}, u"Supplier"_s, true},
        {"address", {}, {}, {}, {}, {}, u"\"Zoe Z\" <zoe@example.test>"_s, {}, true},
    };
    for (int i = 0; i < int(ContactFetchController::kContactListFetchBatchSize); ++i)
        storedContact(u"Al"_s, u"A%1"_s.arg(i, 2, 10, QChar(u'0')));
    std::vector<std::shared_ptr<ManagedObjectContact>> contacts;
    for (const Case& c : cases) {
        auto contact =
            ManagedObjectContact::createWithAccountId(account_->accountId(), folder_->folderId(), context_);
        contact->setFirstName(c.first);
        contact->setMiddleName(c.middle);
        contact->setLastName(c.last);
        contact->setNickName(c.nick);
        contact->setCompanyName(c.company);
        contact->setEmail1Address(c.email);
        contact->setJobTitle(c.job);
        contact->configureSortNames();
        contacts.push_back(contact);
    }
    ASSERT_TRUE(context_->save());
    std::vector<store::ManagedObjectID> ids;
    for (const auto& contact : contacts)
        ids.push_back(contact->objectID()); // the saved rows' ids
    // The list in a context of its own, which has read none of them.
    const auto listContext = ManagedObjectContextUtils::createContext();
    auto services =
        std::make_shared<ContactScreenServices>(*recording_.withFolderSync(std::make_shared<IdleSync>()));
    services->mainContext = [listContext] { return listContext; };
    auto list = std::make_shared<ContactFolderViewController>(account_->accountId(), services);
    showInNavigation(list);
    ui::TableView& table = *list->tableView();
    ASSERT_TRUE(testsupport::waitUntil([&] { return table.numberOfSections() > 0; }));
    const qsizetype lastSection = table.numberOfSections() - 1;
    table.scrollToRowAtIndexPath({lastSection, table.numberOfRowsInSection(lastSection) - 1},
                                 ui::TableViewScrollPosition::Bottom, false);
    const auto shownCell = [&](const QString& text) -> ui::TableViewCell* {
        for (ui::TableViewCell* cell : table.visibleCells())
            if (cell->textLabel()->text() == text)
                return cell;
        return nullptr;
    };
    const auto whole = ManagedObjectContextUtils::createContext();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto read = std::dynamic_pointer_cast<ManagedObjectContact>(whole->objectWithID(ids[i]));
        ASSERT_TRUE(read);
        const QString name = read->orderedDisplayName();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return shownCell(name) != nullptr;
        })) << name.toStdString();
        ui::TableViewCell* cell = shownCell(name);
        ASSERT_NE(cell->detailTextLabel(), nullptr);
        EXPECT_EQ(cell->detailTextLabel()->text(), read->jobTitle());
        const auto shown = listContext->objectWithID(ids[i]);
        EXPECT_EQ(shown->isFault(), !cases[i].rowRead);
    }
}

// "Add Date" in edit mode: the birthday row appears editing with the date picker docked in the
// keyboard's place, starting today; two days on the wheel rewrite the field, and Save stores that
// calendar day as the birthday. (The tap once never returned: the new row's cell was asked to become
// first responder, which a cell never is, and the date picker's first dock re-entered the table's
// layout.)
TEST_F(ContactScreens, AddDateOpensTheDatePickerAndSaveStoresThePickedBirthday) {
    for (const auto& wanted : {uitest::kScreenLooks[0], uitest::kScreenLooks[2], uitest::kScreenLooks[3]}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        const QString last = u"Dated"_s + wanted.name();
        const auto contact = storedContact(u"Bea"_s, last);
        auto screen = contactScreen();
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        tapBarItem(screen->editButton());
        ASSERT_TRUE(screen->isEditing());
        ui::TableView* table = screen->tableView();
        table->scrollRectToVisible(table->rectForFooterInSection(ContactSections::Dates), false);
        auto* addDate = shownNamed<ui::Button>(*window, u"Add Date"_s);
        ASSERT_NE(addDate, nullptr);
        uitest::tap(*addDate);

        ui::TextField* field = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            field = shownNamed<ui::TextField>(*window, u"kContactDateBirthdayCellIdentifier"_s);
            return field && field->isEditing();
        }));
        auto picker = std::dynamic_pointer_cast<DirectedDatePicker>(field->inputView());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->superview(), window->inputViewHost());
        // The edited row stays in sight above the docked picker (it used to stay behind it).
        const QRectF fieldOnWindow = field->convertRectToView(field->bounds(), nullptr);
        EXPECT_LE(fieldOnWindow.bottom(), window->inputViewHost()->frame().top() + 0.5)
            << fieldOnWindow.bottom() << " against " << window->inputViewHost()->frame().top();
        EXPECT_GE(fieldOnWindow.top(), table->convertRectToView(table->bounds(), nullptr).top() - 0.5);
        const auto& formatter = screen->rows().dateFormatter();
        const QString today = formatter->stringFromDate(fnd::Date::now());
        EXPECT_EQ(formatter->stringFromDate(picker->date()), today);
        ui::View* days = dateWheelNamed(*picker, u"DatePickerDayWheel"_s);
        ASSERT_NE(days, nullptr);
        turnWheel(*window, *days, 2);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return field->text() != today && !field->text().isEmpty(); }));
        const QString picked = field->text();
        saveScreenshot(u"contact-edit-add-date-"_s + wanted.name());

        tapBarItem(screen->saveButton());
        EXPECT_FALSE(screen->isEditing());
        const auto saved = savedContact(last);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(saved->birthday().has_value());
        EXPECT_EQ(screen->rows().textForStoredDate(*saved->birthday()), picked);
        navigation_.reset();
    }
    EXPECT_EQ(*recording_.changes, 3);
}

TEST_F(ContactScreens, TheToolbarsDeleteAskedAndConfirmedRemovesTheContact) {
    for (const auto& wanted : {uitest::kScreenLooks[0], uitest::kScreenLooks[2], uitest::kScreenLooks[3]}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        const QString last = u"Doomed"_s + wanted.name();
        const auto contact = storedContact(u"Dora"_s, last);
        auto screen = contactScreen();
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        auto* trash = shownNamed<ui::View>(*window, u"contactDeleteButtonIdentifier"_s);
        ASSERT_NE(trash, nullptr);
        uitest::tap(*trash);
        CustomActionSheet* sheet = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr;
        }));
        ASSERT_NO_FATAL_FAILURE(waitUntilSheetShows(*sheet));
        saveScreenshot(u"contact-delete-sheet-"_s + wanted.name());
        tapSheetRow(*sheet, u"Delete Contact"_s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return savedContact(last) == nullptr; }));
        navigation_.reset();
    }
    EXPECT_EQ(*recording_.changes, 3);
}

// A value's address is built from its parts and escaped, so no value adds a scheme, host or query
// of its own, and a value that makes no such address gives none.
TEST(ContactUrlsTest, AddressesAreBuiltFromTheirPartsAndOnlyWebSchemesPass) {
    struct Case {
        const char16_t* text;
        const char16_t* expected; // empty: no address
    };
    const Case webPages[] = {
        {u"www.example.test", u"https://www.example.test"},
        {u"  HTTP://Example.test/x  ", u"HTTP://Example.test/x"},
        {u"https://example.test/a?b=c", u"https://example.test/a?b=c"},
        {u"example.test:8080/x", u"https://example.test:8080/x"},
        {u"javascript:alert(1)", u""},
        {u"file:/etc/passwd", u""},
        {u"ftp://example.test", u""},
        {u"http://", u""},
        {u"", u""},
    };
    for (const Case& c : webPages) {
        const auto url = ContactUrls::webPageUrl(QString::fromUtf16(c.text));
        EXPECT_EQ(url ? url->absoluteString() : QString(), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    }
    const Case faceTimes[] = {
        {u"ann@example.test", u"facetime://ann@example.test"},
        {u"+1 555 0100", u"facetime://+15550100"},
        {u"ann@example.test/../x?y", u""},
        {u"evil.test/x", u""},
    };
    for (const Case& c : faceTimes) {
        const auto url = ContactUrls::faceTimeUrl(false, QString::fromUtf16(c.text));
        EXPECT_EQ(url ? url->absoluteString() : QString(), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();
    }
    EXPECT_EQ(ContactUrls::faceTimeUrl(true, u"+1 555 0100"_s)->absoluteString(),
              u"facetime-audio://+15550100"_s);
    EXPECT_FALSE(ContactUrls::telephoneUrl(u"no digits here"_s));
    for (const char16_t* bad :
         {u"@example.test", u"ann @example.test", u"ann@example", u"<ann@example.test>"})
        EXPECT_FALSE(ContactUrls::isWellFormedEmailAddress(QString::fromUtf16(bad)))
            << QString::fromUtf16(bad).toStdString();
}

// A contact's values tapped in view mode reach the URL handler as built addresses: the phone row
// calls, the web page opens with "https://" put in front, the address opens the maps page with the
// text as an escaped query item, FaceTime dials the number.
TEST_F(ContactScreens, TappedValuesReachTheUrlHandlerEscaped) {
    uitest::RecordingUrlOpener opener({u"tel"_s, u"https"_s, u"facetime"_s, u"facetime-audio"_s});
    const auto contact = storedContact(u"Ursula"_s, u"Linked"_s);
    contact->setStringField(u"mobilePhoneNumber"_s, u"+1 555 0100 x?"_s);
    contact->setStringField(u"webPage"_s, u"www.example.test/a?b=c"_s);
    contact->setStringField(u"businessAddressStreet"_s, u"1 Main St & Co"_s);
    contact->setStringField(u"businessAddressCity"_s, u"Springfield"_s);
    ASSERT_TRUE(context_->save());
    auto made = std::make_shared<ContactScreenServices>(*recording_.services);
    made->policies = std::make_shared<AllowingPolicies>();
    auto screen = std::make_shared<ContactViewController>(made);
    screen->setContactWithContact(contact);
    showInNavigation(screen);
    const auto tapRow = [&](const ui::IndexPath& path) {
        ui::TableView* table = screen->tableView();
        table->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr);
        uitest::tapAt(*window, cell->convertPointToView(QPointF(40, cell->bounds().height() / 2), nullptr));
    };
    tapRow({ContactSections::Phone, 0});
    tapRow({ContactSections::Internet, 6});
    tapRow({ContactSections::Address, 0});
    screen->tableView()->scrollToRowAtIndexPath({ContactSections::FaceTime, 0},
                                                ui::TableViewScrollPosition::Middle, false);
    auto* video = shownNamed<ui::View>(*window, u"contactFaceTimeVideoButtonIdentifier"_s);
    ASSERT_NE(video, nullptr);
    uitest::tap(*video);
    EXPECT_EQ(opener.opened,
              (QStringList{u"tel:+15550100"_s, u"https://www.example.test/a?b=c"_s,
                           u"https://maps.apple.com/?q=1%20Main%20St%20%26%20Co%20Springfield"_s,
                           u"facetime://+15550100"_s}));
}

// A person known by address is the stored contact whose bare address is that address, letter case
// ignored, never one whose address only contains it ("ann@x.test" is not "joann@x.test").
TEST_F(ContactScreens, AContactIsFoundByItsWholeBareAddress) {
    const auto joann = storedContact(u"Jo"_s, u"Ann"_s);
    joann->setEmail1Address(u"joann@x.test"_s);
    const auto ann = storedContact(u"Ann"_s, u"Exact"_s);
    ann->setEmail2Address(u"\"Ann Exact\" <ANN@X.test>"_s);
    ASSERT_TRUE(context_->save());
    struct Case {
        const char16_t* address;
        const char16_t* found; // last name; empty: a temporary contact
    };
    const Case cases[] = {
        {u"ann@x.test", u"Exact"}, {u"Ann@X.Test", u"Exact"}, {u"joann@x.test", u"Ann"},
        {u"nn@x.test", u""},       {u"oann@x.test", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.address).toStdString());
        auto screen = contactScreen();
        screen->setContactWithDisplayName(u"Someone Else"_s, QString::fromUtf16(c.address),
                                          account_->accountId());
        ASSERT_TRUE(screen->contact());
        if (*c.found) {
            EXPECT_TRUE(screen->contact()->persisted() || !screen->contact()->objectID().isTemporaryID());
            EXPECT_EQ(screen->contact()->lastName(), QString::fromUtf16(c.found));
        } else {
            EXPECT_TRUE(screen->contact()->objectID().isTemporaryID()) << "a temporary contact";
            EXPECT_EQ(screen->contact()->lastName(), u"Else"_s);
        }
    }
}

// "+" of the list's toolbar: the new-contact screen in edit mode over the list; Save stores the
// contact and closes the screen.
TEST_F(ContactScreens, PlusMakesANewContactThatSaveStoresAndCloses) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    auto list = std::make_shared<ContactFolderViewController>(
        account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
    showInNavigation(list);
    auto* plus = shownNamed<ui::View>(*window, u"addNewContactIdentifier"_s);
    ASSERT_NE(plus, nullptr);
    uitest::tap(*plus);
    ContactViewController* made = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* presented = dynamic_cast<ui::NavigationController*>(navigation_->presentedViewController());
        made = presented && !presented->viewControllers().empty()
                   ? dynamic_cast<ContactViewController*>(presented->viewControllers().front().get())
                   : nullptr;
        return made && made->isViewLoaded() && made->view()->window();
    }));
    EXPECT_TRUE(made->isEditing());
    EXPECT_EQ(made->title(), u"New Contact"_s);
    typeInto(*window, u"contactFirstNameFieldIdentifier"_s, u"Plus"_s);
    typeInto(*window, u"contactLastNameFieldIdentifier"_s, u"Added"_s);
    tapBarItem(made->saveButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }));
    const auto saved = savedContact(u"Added"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->firstName(), u"Plus"_s);
    EXPECT_EQ(saved->folder() ? saved->folder()->folderId() : QString(), folder_->folderId());
    EXPECT_EQ(*recording_.changes, 1);
}

// Edit mode: a tap on the mobile row opens the label chooser (the row's own label first, then the
// section's rows without a value); "Home" and Done move the number to the home phone. The delete
// badge of the work row and its Delete button clear that number. Save stores both changes.
TEST_F(ContactScreens, TheLabelChooserMovesAValueAndARowDeleteClearsOne) {
    for (const auto& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        const QString last = u"Labelled"_s + wanted.name();
        const auto contact = storedContact(u"Lea"_s, last);
        contact->setStringField(u"mobilePhoneNumber"_s, u"+1 555 0100"_s);
        contact->setStringField(u"businessPhoneNumber"_s, u"+1 555 0200"_s);
        ASSERT_TRUE(context_->save());
        auto screen = contactScreen();
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        tapBarItem(screen->editButton());
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        ui::TableView* table = screen->tableView();
        const ui::IndexPath mobile{ContactSections::Phone, 0};
        table->scrollToRowAtIndexPath(mobile, ui::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(mobile);
        ASSERT_NE(cell, nullptr);
        // The label's line, not the number's field.
        uitest::tapAt(*window, cell->convertPointToView(QPointF(cell->bounds().width() / 2, 10), nullptr));
        // The chooser's list: presented over the screen on the phone, in a popover on the tablet.
        ui::TableView* options = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            options = nullptr;
            for (auto* widget : window->findChildren<QWidget*>())
                if (auto* view = dynamic_cast<ui::TableView*>(widget);
                    view && view != table && view->isVisibleTo(window.get()) &&
                    view->numberOfSections() > 0 && view->numberOfRowsInSection(0) > 1 &&
                    view->cellForRowAtIndexPath({0, 0}) &&
                    view->cellForRowAtIndexPath({0, 0})->textLabel()->text() == u"Mobile"_s)
                    options = view;
            return options != nullptr && ui::Animation::runningCount() == 0;
        }));
        QStringList offered;
        for (qsizetype r = 0; r < options->numberOfRowsInSection(0); ++r)
            if (ui::TableViewCell* row = options->cellForRowAtIndexPath({0, r}))
                offered << row->textLabel()->text();
        EXPECT_EQ(offered.value(0), u"Mobile"_s);
        EXPECT_FALSE(offered.contains(u"Work"_s)) << "a row with a value is no choice";
        EXPECT_TRUE(offered.contains(u"Home"_s)) << offered.join(u", "_s).toStdString();
        saveScreenshot(u"contact-label-chooser-"_s + wanted.name());
        const qsizetype home = offered.indexOf(u"Home"_s);
        ASSERT_GT(home, 0);
        uitest::tap(*options->cellForRowAtIndexPath({0, home}));
        auto chooser = std::dynamic_pointer_cast<SelectOptionsViewController>(options->delegate());
        ASSERT_TRUE(chooser && chooser->navigationItem().rightBarButtonItem());
        // The phone's list waits for Done; the tablet's popover takes the choice at once and closes.
        if (wanted.idiom == ui::UserInterfaceIdiom::Phone)
            tapBarItem(*chooser->navigationItem().rightBarButtonItem());
        QPointer<ui::TableView> gone(options);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !gone || !gone->isVisibleTo(window.get()); }));
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));

        // The work number's delete badge, then its Delete button.
        const ui::IndexPath work{ContactSections::Phone, 1};
        table->scrollToRowAtIndexPath(work, ui::TableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        auto* workCell = dynamic_cast<CustomTableViewCell*>(table->cellForRowAtIndexPath(work));
        ASSERT_NE(workCell, nullptr);
        ASSERT_NE(workCell->editButton(), nullptr);
        uitest::tap(*workCell->editButton());
        ASSERT_TRUE(testsupport::waitUntil([&] { return workCell->showingDeleteConfirmation(); }));
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        uitest::tap(*workCell->deleteButton());
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return screen->contact()->businessPhoneNumber().isEmpty(); }));

        tapBarItem(screen->saveButton());
        const auto saved = savedContact(last);
        ASSERT_TRUE(saved);
        EXPECT_TRUE(saved->stringField(u"mobilePhoneNumber"_s).isEmpty());
        EXPECT_EQ(saved->stringField(u"homePhoneNumber"_s), u"+1 555 0100"_s);
        EXPECT_TRUE(saved->stringField(u"businessPhoneNumber"_s).isEmpty());
        navigation_.reset();
    }
}

// A work address in a Japanese locale: postal code first, then prefecture, city and street, as the
// view shows it (screenshot).
TEST_F(ContactScreens, AnAddressInJapaneseOrder) {
    const QByteArray saved = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "ja");
    fnd::Locale::currentLocaleDidChange();
    const auto contact = storedContact(u"Taro"_s, u"Yamada"_s);
    contact->setStringField(u"businessAddressStreet"_s, u"丸の内1-1"_s);
    contact->setStringField(u"businessAddressCity"_s, u"千代田区"_s);
    contact->setStringField(u"businessAddressState"_s, u"東京都"_s);
    contact->setStringField(u"businessAddressPostalCode"_s, u"100-0005"_s);
    ASSERT_TRUE(context_->save());
    for (const auto& wanted : {uitest::kScreenLooks[0], uitest::kScreenLooks[3]}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        auto screen = contactScreen();
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        screen->tableView()->scrollToRowAtIndexPath({ContactSections::Address, 0},
                                                    ui::TableViewScrollPosition::Middle, false);
        screen->tableView()->layoutIfNeeded();
        ui::TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({ContactSections::Address, 0});
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->detailTextLabel(), nullptr);
        EXPECT_EQ(cell->detailTextLabel()->text(), u"100-0005\n東京都 千代田区 丸の内1-1"_s);
        saveScreenshot(u"contact-address-japanese-"_s + wanted.name());
        navigation_.reset();
    }
    qputenv("LANGUAGE", saved);
    fnd::Locale::currentLocaleDidChange();
}

// A .vcf opened (written by python3's vobject): "Save to Contacts" offers "Create New Contact", which
// edits and saves it as a new contact; opened again, "Add to Existing Contact" shows the contact
// picker, and the picked contact takes the card's values (merged while the unsaved one still holds
// them, then that one is let go) and is saved as the only contact of that name. The merged contact's
// own vCard, read back by vobject, holds the card's number.
TEST_F(ContactScreens, AnOpenedVcfIsSavedAsNewOrAddedToAnExistingContact) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    const QString vcf = documents_.filePath(u"opened.vcf"_s);
    const auto opened = [&](const QString& given, const QString& family, const QString& tel) {
        vcardsTool({u"write"_s, vcf, given, family, tel, given.toLower() + u"@example.test"_s});
        QFile file(vcf);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        auto cards = VCardParser::parseVCard(file.readAll());
        EXPECT_TRUE(cards && cards->size() == 1);
        auto screen = contactScreen();
        screen->setContactWithVCard(*cards->front());
        showInNavigation(screen);
        return screen;
    };
    const auto tapSaveToContacts = [&](ContactViewController& screen) {
        screen.tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
        auto* save = shownNamed<ui::View>(*window, u"contactSaveToContactsButtonIdentifier"_s);
        ASSERT_NE(save, nullptr);
        // Laid out below the name (a card with only a name once left it without a frame).
        EXPECT_GT(save->frame().width(), 0);
        uitest::tap(*save);
    };
    const auto sheetShown = [&]() -> CustomActionSheet* {
        CustomActionSheet* sheet = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr;
        }));
        return sheet;
    };

    // Create New (the account has a contact, so both choices show).
    const auto existing = storedContact(u"Mia"_s, u"Merge"_s);
    auto screen = opened(u"Vera"_s, u"Card"_s, u"+1 555 0160"_s);
    EXPECT_FALSE(screen->contact()->persisted());
    tapSaveToContacts(*screen);
    CustomActionSheet* sheet = sheetShown();
    ASSERT_NE(sheet, nullptr);
    const QStringList titles = sheetTitles(*sheet);
    EXPECT_TRUE(titles.contains(u"Create New Contact"_s) && titles.contains(u"Add to Existing Contact"_s))
        << titles.join(u", "_s).toStdString();
    tapSheetRow(*sheet, u"Create New Contact"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isEditing(); }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s) == nullptr; }));
    tapBarItem(screen->saveButton());
    auto saved = savedContact(u"Card"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->stringField(u"mobilePhoneNumber"_s), u"+1 555 0160"_s);
    EXPECT_EQ(saved->email1AddressEmail(), u"vera@example.test"_s);
    navigation_.reset();

    // Add to Existing: the picker, Mia's row, then Save.
    screen = opened(u"Mia"_s, u"Merge"_s, u"+1 555 0177"_s);
    tapSaveToContacts(*screen);
    sheet = sheetShown();
    ASSERT_NE(sheet, nullptr);
    tapSheetRow(*sheet, u"Add to Existing Contact"_s);
    ContactFolderViewController* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* presented = dynamic_cast<ui::NavigationController*>(navigation_->presentedViewController());
        picker = presented && !presented->viewControllers().empty()
                     ? dynamic_cast<ContactFolderViewController*>(presented->viewControllers().front().get())
                     : nullptr;
        return picker && picker->isViewLoaded() && picker->view()->window();
    }));
    QPointF last(-1, -1);
    ASSERT_TRUE(testsupport::waitUntil([&] { // slid in: where it stays
        const QPointF at = picker->view()->convertPointToView(QPointF(), nullptr);
        const bool settled = at == last;
        last = at;
        return settled;
    }));
    const auto path =
        picker->rows().indexPathForObject(picker->managedObjectContext()->objectWithID(existing->objectID()));
    ASSERT_TRUE(path);
    picker->tableView()->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
    picker->tableView()->layoutIfNeeded();
    uitest::tap(*picker->tableView()->cellForRowAtIndexPath(*path));
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }))
        << "the picker goes";
    ASSERT_TRUE(screen->isEditing());
    EXPECT_EQ(screen->contact()->objectID(), existing->objectID());
    tapBarItem(screen->saveButton());
    reader_ = ManagedObjectContextUtils::createContext();
    int merges = 0;
    std::shared_ptr<ManagedObjectContact> merged;
    for (const auto& c : ManagedObjectContact::contactsForAccountId(account_->accountId(), reader_)
                             .value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
        if (c->lastName() == u"Merge"_s) {
            ++merges;
            merged = c;
        }
    EXPECT_EQ(merges, 1) << "the card's contact was let go, not stored beside Mia";
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->stringField(u"mobilePhoneNumber"_s), u"+1 555 0177"_s);
    const QString exported = VCardGenerator::vCardFileForContactInFolder(*merged, documents_.path());
    ASSERT_FALSE(exported.isEmpty());
    const QJsonArray read = vcardsTool({u"read"_s, exported});
    ASSERT_EQ(read.size(), 1);
    const QJsonObject card = read.at(0).toArray().at(0).toObject();
    EXPECT_EQ(card.value(u"family"_s).toString(), u"Merge"_s);
    EXPECT_TRUE(QJsonDocument(card.value(u"tel"_s).toArray()).toJson().contains("+1 555 0177"));
}

// "Add to VIPs" on a contact that exists only on the screen (from a card): the contact and its VIP
// row are saved together in a context of their own; the screen's context is left with no VIP row,
// so nothing orphaned is stored whatever happens to the screen's own edit.
TEST_F(ContactScreens, AddingAnUnsavedContactToTheVipsLeavesNoOrphanRow) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    auto cards = VCardParser::parseVCardString(u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Vip;Vic;;;\r\nFN:Vic "
                                               u"Vip\r\nEMAIL;TYPE=INTERNET:vic@example.test\r\n"
                                               u"END:VCARD\r\n"_s);
    ASSERT_TRUE(cards && cards->size() == 1);
    auto screen = contactScreen();
    screen->setAddVipMode(true); // the header's VIP button shows for a contact not yet saved
    screen->setContactWithVCard(*cards->front());
    showInNavigation(screen);
    screen->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    auto* vip = shownNamed<ui::View>(*window, u"contactAddToVipButtonIdentifier"_s);
    ASSERT_NE(vip, nullptr);
    uitest::tap(*vip);
    ASSERT_TRUE(testsupport::waitUntil([&] { return savedContact(u"Vip"_s) != nullptr; }));
    const auto saved = savedContact(u"Vip"_s);
    ASSERT_TRUE(saved->vipContact());
    EXPECT_EQ(*recording_.changes, 1);
    for (const auto& object : screen->managedObjectContext()->insertedObjects())
        EXPECT_FALSE(std::dynamic_pointer_cast<ManagedVIPContact>(object))
            << "a VIP row in the screen's context";
    // The screen's context saved after all (as leaving it with a save would): still one VIP.
    (void)screen->managedObjectContext()->save();
    const auto vipContext = ManagedObjectContextUtils::createContext();
    const auto vips = ManagedVIPContact::allVIPContactsInContext(vipContext);
    ASSERT_TRUE(vips);
    EXPECT_EQ(vips->size(), 1u);
    for (const auto& one : *vips)
        EXPECT_TRUE(one->contact()) << "a VIP row without its contact";
}

// Saves the store refuses (a trigger on the store file, as a full disk or a broken file would) are
// shown in an alert and change nothing: Save keeps edit mode with the typed value, the swipe sheet's
// Delete keeps the contact.
TEST_F(ContactScreens, RefusedSavesShowAnAlertAndKeepTheState) {
    const auto contact = storedContact(u"Rita"_s, u"Refused"_s);
    refuseContactWrites();

    auto screen = contactScreen();
    screen->setContactWithContact(contact);
    showInNavigation(screen);
    tapBarItem(screen->editButton());
    typeInto(*window, u"contactFirstNameFieldIdentifier"_s, u"x"_s);
    tapBarItem(screen->saveButton());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shownAlertTitle(*navigation_) == u"Can't Save Contact"_s; }));
    EXPECT_TRUE(screen->isEditing()) << "the user's work stays";
    EXPECT_EQ(screen->contact()->firstName(), u"Ritax"_s);
    EXPECT_EQ(*recording_.changes, 0);
    EXPECT_EQ(savedContact(u"Refused"_s)->firstName(), u"Rita"_s);
    saveScreenshot(u"contact-save-refused"_s);
    if (auto* alert = dynamic_cast<ui::AlertController*>(navigation_->topmostViewController()))
        alert->performAction(alert->actions().front());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownAlertTitle(*navigation_).isEmpty(); }));
    navigation_.reset();

    auto list = std::make_shared<ContactFolderViewController>(
        account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
    showInNavigation(list);
    std::optional<fnd::IndexPath> path;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        path =
            list->rows().indexPathForObject(list->managedObjectContext()->objectWithID(contact->objectID()));
        return path.has_value();
    }));
    list->tableView()->layoutIfNeeded();
    ui::TableViewCell* cell = list->tableView()->cellForRowAtIndexPath(*path);
    ASSERT_NE(cell, nullptr);
    swipeCell(*window, *cell);
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    tapSheetRow(*sheet, u"Delete"_s);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return shownAlertTitle(*navigation_) == u"Can't Delete Contact"_s; }));
    EXPECT_TRUE(savedContact(u"Refused"_s)) << "the contact is kept";
    EXPECT_EQ(*recording_.changes, 0);
}

// The share sheet's vCards live in a private folder of the data root (0700, files 0600) under names
// of their own; a completed sheet takes its files away, and files a sheet left behind (the
// application ended meanwhile) are swept at start.
TEST_F(ContactScreens, SharedCardsLiveInAPrivateFolderAndNeverOutliveTheirSheet) {
    const auto contact = storedContact(u"Cara"_s, u"Card"_s);
    auto list = std::make_shared<ContactFolderViewController>(
        account_->accountId(), recording_.withFolderSync(std::make_shared<IdleSync>()));
    showInNavigation(list);
    auto sheet =
        ContactShareSheet::sheetForContactIDs({contact->objectID()}, navigation_, recording_.services);
    ASSERT_EQ(sheet->tempFiles().size(), 1);
    const QString file = sheet->tempFiles().front();
    const QString folder = ContactShareSheet::temporaryFolder();
    EXPECT_TRUE(folder.startsWith(fnd::Paths::dataRoot()));
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(file).fileName().contains(u"Cara"_s)) << "no name of the contact on disk";
    EXPECT_EQ(QFile::permissions(folder) & 0x0077, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(file) & 0x0077, QFile::Permissions());
    const QJsonArray read = vcardsTool({u"read"_s, file});
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).toArray().at(0).toObject().value(u"fn"_s).toString(), u"Cara Card"_s);
    sheet->present(*navigation_);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->actionSheet() != nullptr; }));
    sheet->actionSheet()->cancelActionSheet();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(file); })) << "Cancel completes the sheet";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s) == nullptr; }));

    // A sheet that never completed.
    auto left =
        ContactShareSheet::sheetForContactIDs({contact->objectID()}, navigation_, recording_.services);
    const QString stale = left->tempFiles().front();
    left.reset();
    ASSERT_TRUE(QFile::exists(stale));
    ContactShareSheet::sweepTemporaryFolder();
    EXPECT_FALSE(QFile::exists(stale));
}

// "Export to Contacts" tapped on the contact screen's share sheet (phone, right to left, largest
// text; screenshots of the sheet): the contact reaches the device address book's group, where khard
// reads it back with its phone and address and the stored contact holds the copy's record id; the
// sheet's card is gone once the export has completed it.
TEST_F(ContactScreens, ExportToContactsOnTheShareSheetWritesTheDeviceAddressBook) {
    const QString root = IOSAddressBook::rootPath();
    const int access = IOSAddressBook::authorizationStatus();
    IOSAddressBook::setAuthorizationStatus(3);
    auto made = std::make_shared<ContactScreenServices>(*recording_.services);
    made->policies = std::make_shared<AllowingPolicies>();
    for (const auto& wanted : {uitest::kScreenLooks[0], uitest::kScreenLooks[2], uitest::kScreenLooks[3]}) {
        SCOPED_TRACE(wanted.name().toStdString());
        useLook(wanted);
        QTemporaryDir book;
        ASSERT_TRUE(book.isValid());
        IOSAddressBook::setRootPath(book.path());
        const QString last = u"Exported"_s + wanted.name();
        const auto contact = storedContact(u"Esther"_s, last);
        contact->setStringField(u"mobilePhoneNumber"_s, u"+1 555 0142"_s);
        contact->setStringField(u"email1Address"_s, u"esther@example.test"_s);
        ASSERT_TRUE(context_->save());
        auto screen = std::make_shared<ContactViewController>(made);
        screen->setContactWithContact(contact);
        showInNavigation(screen);
        auto* share = shownNamed<ui::View>(*window, u"contactShareButtonIdentifier"_s);
        ASSERT_NE(share, nullptr);
        uitest::tap(*share);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return screen->shareSheet() && screen->shareSheet()->actionSheet(); }));
        const auto sheet = std::dynamic_pointer_cast<ContactShareSheet>(screen->shareSheet());
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->tempFiles().size(), 1);
        const QString file = sheet->tempFiles().front();
        EXPECT_TRUE(sheetTitles(*sheet->actionSheet()).contains(u"Export to Contacts"_s));
        ASSERT_NO_FATAL_FAILURE(waitUntilSheetShows(*sheet->actionSheet()));
        saveScreenshot(u"contact-share-sheet-"_s + wanted.name());
        tapSheetRow(*sheet->actionSheet(), u"Export to Contacts"_s);

        const QString group = book.filePath(u"teku-mail"_s);
        QByteArray listed;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                const auto run = testsupport::runKhard(group, {u"list"_s, u"--parsable"_s}, book.path());
                listed = run ? run->output : QByteArray();
                return listed.contains(last.toUtf8());
            },
            30))
            << listed.constData();
        const auto shown = testsupport::runKhard(group, {u"show"_s, last}, book.path());
        ASSERT_TRUE(shown && shown->exitCode == 0);
        for (const QByteArray& expected : {QByteArray("Esther"), last.toUtf8(), QByteArray("+1 555 0142"),
                                           QByteArray("esther@example.test")})
            EXPECT_TRUE(shown->output.contains(expected)) << expected.constData() << "\n"
                                                          << shown->output.constData();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(file); }))
            << "the export completes the sheet";
        const auto saved = savedContact(last);
        ASSERT_TRUE(saved && saved->iOSAddressBookRecordID());
        const QStringList cards = QDir(group).entryList({u"*.vcf"_s}, QDir::Files);
        ASSERT_EQ(cards.size(), 1);
        QFile card(QDir(group).filePath(cards.front()));
        ASSERT_TRUE(card.open(QIODevice::ReadOnly));
        const QByteArray recordLine =
            "X-VESQUOR-RECORD-ID:" + QByteArray::number(*saved->iOSAddressBookRecordID());
        EXPECT_TRUE(card.readAll().contains(recordLine));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s) == nullptr; }));
        navigation_.reset();
    }
    IOSAddressBook::setAuthorizationStatus(access);
    IOSAddressBook::setRootPath(root);
}

// The company-directory picker over compose: the typed text lists the matching suggestions, a pick
// goes to compose's block once and closes the presented picker (taps that follow add nobody again),
// and the presenter is left as it was.
TEST_F(ContactScreens, TheDirectoryPickerHandsOnePickBackAndCloses) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    const auto contact = storedContact(u"Pia"_s, u"Picked"_s);
    contact->setEmail1Address(u"pia@example.test"_s);
    ASSERT_TRUE(contact->save().ok());
    auto root = std::make_shared<ui::ViewController>();
    showInNavigation(root);
    std::vector<EasRecipient> picks;
    auto picker = GALContactsViewController::presentRecipientPicker(
        *navigation_, [&](const EasRecipient& recipient) { picks.push_back(recipient); },
        recording_.services);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return picker->isViewLoaded() && picker->view()->window() && ui::Animation::runningCount() == 0;
    }));
    uitest::tap(*picker->searchBar()->searchField());
    uitest::typeText(picker->searchBar()->searchField()->editor(), u"Pia"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return picker->tableView()->numberOfSections() > 0 &&
               picker->tableView()->numberOfRowsInSection(0) > 0;
    }));
    picker->tableView()->layoutIfNeeded();
    ui::TableViewCell* row = picker->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    saveScreenshot(u"contact-directory-picker"_s);
    uitest::tap(*row);
    if (picker->tableView()->window())
        uitest::tap(*row); // a second tap while the picker closes
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation_->presentedViewController() == nullptr; }));
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.front().emailAddress(), u"pia@example.test"_s);
    EXPECT_EQ(navigation_->viewControllers().size(), 1u) << "nothing popped from the presenter";
    picker->cancelGalSearch();
}

// At the largest text size the directory picker's rows hold the name and the address under it
// whole, in their categories' larger sizes.
TEST_F(ContactScreens, TheDirectoryPickersRowsHoldNameAndAddressAtTheLargestTextSize) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    const auto contact = storedContact(u"Pia"_s, u"Picked"_s);
    contact->setEmail1Address(u"pia.picked.of.the.northern.region@example.test"_s);
    ASSERT_TRUE(contact->save().ok());
    useLook({ui::UserInterfaceIdiom::Phone, false, true});
    auto root = std::make_shared<ui::ViewController>();
    showInNavigation(root);
    auto picker = GALContactsViewController::presentRecipientPicker(
        *navigation_, [](const EasRecipient&) {}, recording_.services);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return picker->isViewLoaded() && picker->view()->window() && ui::Animation::runningCount() == 0;
    }));
    uitest::tap(*picker->searchBar()->searchField());
    uitest::typeText(picker->searchBar()->searchField()->editor(), u"Pia"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return picker->tableView()->numberOfSections() > 0 &&
               picker->tableView()->numberOfRowsInSection(0) > 0;
    }));
    picker->tableView()->layoutIfNeeded();
    ui::TableViewCell* row = picker->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    EXPECT_GT(row->textLabel()->font().pointSize(),
              FontDynamicType::defaultPointSizeForTypeCategory(QString::fromUtf16(DynamicTypeHeadline)));
    EXPECT_GT(row->detailTextLabel()->font().pointSize(),
              FontDynamicType::defaultPointSizeForTypeCategory(QString::fromUtf16(DynamicTypeCaption1)));
    expectBothLinesWhole(*row);
    saveScreenshot(u"contact-directory-picker-phone-largest-text"_s);
    picker->cancelGalSearch();
}

// The list's directory search, typed with real keys over a directory that stores its entries: the
// first window of 100 listed under "COMPANY DIRECTORY", the next window asked for when its last row
// shows; after that window fails, showing the last row again asks for nothing more.
TEST_F(ContactScreens, TheDirectorySearchAsksForNoFurtherWindowAfterAFailedOne) {
    TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
    auto directory = std::make_shared<StoringDirectory>(context_, account_);
    auto made =
        std::make_shared<ContactScreenServices>(*recording_.withFolderSync(std::make_shared<IdleSync>()));
    made->directory = directory;
    auto list = std::make_shared<ContactFolderViewController>(account_->accountId(), made);
    showInNavigation(list);
    ui::SearchBar* bar = list->search().searchBar();
    ASSERT_TRUE(bar);
    uitest::tap(*bar->searchField());
    uitest::typeText(bar->searchField()->editor(), u"ann"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return directory->requests.size() == 1; }));
    EXPECT_EQ(directory->requests[0].start, 0);
    EXPECT_EQ(directory->requests[0].end, 99);
    directory->answer(0, 100, 150);
    ui::TableView* results = list->search().displayController().searchResultsTableView();
    ASSERT_TRUE(results);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return list->search().numberOfRowsInSection(*results, 2) == 100; }));
    const auto showLastRow = [&] {
        results->scrollToRowAtIndexPath(ui::IndexPath{2, 99}, ui::TableViewScrollPosition::Bottom, false);
        window->layoutIfNeeded();
        results->layoutIfNeeded();
    };
    showLastRow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return directory->requests.size() == 2; }));
    EXPECT_EQ(directory->requests[1].start, 100);
    EXPECT_EQ(directory->requests[1].end, 149);
    EXPECT_EQ(directory->requests[1].searchUID, directory->requests[0].searchUID);

    directory->requests[1].failed(fnd::Error(u"com.tovrin.test"_s, 7, {}));
    EXPECT_EQ(list->search().serverSearchController()->searchStatus(), ContactServerSearchController::Failed);
    results->reloadData();
    showLastRow();
    testsupport::drainMainQueue();
    EXPECT_EQ(directory->requests.size(), 2u);
    EXPECT_EQ(list->search().numberOfRowsInSection(*results, 2), 100);
    uitest::saveScreenshot(*window, u"contact_search_directory_failed_window"_s);
}

} // namespace contact_screens_test
