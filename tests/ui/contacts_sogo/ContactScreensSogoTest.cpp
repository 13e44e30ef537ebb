// The contact screens against the real server (SOGo on loopback), driven with real Qt events
// offscreen: a new contact typed in (names, two added phones, a photo through the picture source, a
// birthday from the date picker, the VIP mark), saved, sent by the account controller's contacts sync
// (what the push service's tick runs once the screen set its flag) and read back from the server's
// CardDAV with python3's vobject (dav.py, cards.py); deletes from the screen's toolbar, the list's
// swipe sheet and its multi-selection, after which the cards answer 404; the list's search over local
// contacts and the server's directory with an import; a shared card attached to mail that reaches
// bob's IMAP INBOX (python3's email and vobject); the directory completion of a contact known by
// address. The cases' cards carry a tag in their family name and are purged at the end, as are the
// cards and mail a case made otherwise.
#include "../contacts/ContactScreensSupport.h"
#include "ControllerTestSupport.h"
#include "EasStub.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/services/SendMailService.h"
#include "app/shell/ShellServices.h"
#include "contacts/ManagedObjectContact.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "mail/BodyItem.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactListToolbars.h"
#include "ui/contacts/ContactSearchDisplayController.h"
#include "ui/contacts/ContactShareActivities.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/vipstrip/VIPContactBarCells.h"
#include "ui/vipstrip/VIPContactBarViewController.h"
#include "util/DateCategory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace contact_screens_sogo_test {

using namespace Qt::StringLiterals;
using namespace contactscreens;

namespace {

// The server's address book through its CardDAV.
QJsonArray davCards(const QString& text) {
    const auto result = testsupport::runProgram(
        {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT), u"card-fields"_s, text}, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "dav.py failed: " << (result ? result->errors.toStdString() : std::string());
        return {};
    }
    return QJsonDocument::fromJson(result->output).array();
}

// cards.py: alice's cards over CardDAV and the vCards mailed to a user, read over IMAP.
QByteArray cardsTool(const QStringList& arguments) {
    const auto result = testsupport::runProgram(
        QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_CONTACT_CARDS_SCRIPT)} + arguments, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "cards.py failed: " << (result ? result->errors.toStdString() : std::string());
        return {};
    }
    return result->output;
}

// The addresses of alice's cards whose name or an address holds the text.
QStringList cardHrefs(const QString& text) {
    QStringList hrefs;
    for (const auto& card : QJsonDocument::fromJson(cardsTool({u"hrefs"_s, text})).array())
        hrefs << card.toObject().value(u"href"_s).toString();
    return hrefs;
}

int cardStatus(const QString& href) {
    return cardsTool({u"status"_s, href}).trimmed().toInt();
}

QJsonArray vcardsTool(const QStringList& arguments) {
    const auto result = testsupport::runProgram(
        QStringList{u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_CONTACT_VCARDS_SCRIPT)} + arguments, 60);
    if (!result || result->exitCode != 0) {
        ADD_FAILURE() << "vcards.py failed: " << (result ? result->errors.toStdString() : std::string());
        return {};
    }
    return QJsonDocument::fromJson(result->output).array();
}

class ContactScreensSogo : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        accountId = setuptestsupport::makeSogoAccountAtVersion(u"14.1"_s);
        ASSERT_FALSE(accountId.isEmpty());
        fnd::Error error;
        ASSERT_TRUE(ASController::sharedInstance().syncFolderListForAccountId(accountId, &error))
            << error.description().toStdString();
        const auto context = ManagedObjectContextUtils::createContext();
        const auto folder = Folder::getFolderForAccountId(accountId, FolderTypeContacts, context);
        ASSERT_TRUE(folder);
        contactsId = folder->folderId();
        ASSERT_TRUE(sync());
        tag = u"vqcs"_s + fnd::createUuidString().left(8);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        if (!tag.isEmpty())
            testsupport::runProgram(
                {u"/usr/bin/python3"_s, QStringLiteral(VESQUOR_CONTROLLER_DAV_SCRIPT), u"purge"_s, tag}, 60);
        for (const QString& href : ownHrefs)
            cardsTool({u"delete"_s, href});
        if (!mailedTag.isEmpty())
            cardsTool({u"purge-mail"_s, mailedTag});
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }
    // The contacts folder's sync both ways (the client's adds, changes and deletes go up), on a
    // worker queue as the application syncs: a sync holds the account's sync lock while its saves
    // are merged on the main queue, so one started on the main thread deadlocks with the ping's.
    // The server's passing refusals (status 13 for the whole request while other devices of the
    // account sync) are met by the same Sync again, as the application's next sync would.
    bool sync() {
        fnd::Error failed;
        bool ok = false;
        testsupport::runOffMainThread(
            [&] { ok = setuptestsupport::syncFolderContent(accountId, {contactsId}, nullptr, &failed); });
        EXPECT_TRUE(ok) << failed.description().toStdString();
        return ok;
    }
    std::shared_ptr<ManagedObjectContact> storedContact(const QString& last) {
        reader = ManagedObjectContextUtils::createContext();
        const auto all = ManagedObjectContact::contactsForAccountId(accountId, reader);
        for (const auto& c : all.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
            if (c->lastName() == last)
                return c;
        return nullptr;
    }
    // SQL run on the store's file by python3's sqlite3 (triggers that make the store refuse a save).
    void storeFileSql(const QString& sql) {
        const auto result = testsupport::runProgram(
            {u"/usr/bin/python3"_s, u"-c"_s,
             u"import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\nc.executescript(sys.argv[2])\nc.close()"_s,
             StoreStack::sharedInstance()->storePath(), sql},
            60);
        ASSERT_TRUE(result && result->exitCode == 0)
            << (result ? result->errors.toStdString() : std::string());
    }
    // The account's contact holding the address, read in a fresh context.
    std::shared_ptr<ManagedObjectContact> storedContactWithAddress(const QString& address) {
        reader = ManagedObjectContextUtils::createContext();
        const auto all = ManagedObjectContact::contactsForAccountId(accountId, reader);
        for (const auto& c : all.value_or(std::vector<std::shared_ptr<ManagedObjectContact>>()))
            if (c->email1AddressEmail() == address)
                return c;
        return nullptr;
    }
    // A contact saved in the main context as the model saves (sort names, upload stamp).
    std::shared_ptr<ManagedObjectContact> storeContact(const QString& first, const QString& last,
                                                       const QMap<QString, QString>& fields = {}) {
        const auto context = StoreStack::sharedInstance()->managedObjectContext();
        auto made = ManagedObjectContact::createWithAccountId(accountId, contactsId, context);
        made->setFirstName(first);
        made->setLastName(last);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            made->setStringField(it.key(), it.value());
        EXPECT_TRUE(made->save().ok());
        return made;
    }
    std::shared_ptr<ContactFolderViewController> showList() {
        auto list = std::make_shared<ContactFolderViewController>(accountId, recording.services);
        showInNavigation(list);
        return list;
    }
    // The list's row of the contact brought on screen (null when the list has none).
    ui::TableViewCell* shownRow(ContactFolderViewController& list, const store::ManagedObjectID& id) {
        std::optional<fnd::IndexPath> path;
        testsupport::waitUntil([&] {
            path = list.rows().indexPathForObject(list.managedObjectContext()->objectWithID(id));
            return path.has_value();
        });
        if (!path)
            return nullptr;
        list.tableView()->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::Middle, false);
        list.tableView()->layoutIfNeeded();
        return list.tableView()->cellForRowAtIndexPath(*path);
    }
    // The section's add button brought on screen and tapped.
    void tapAddButton(ContactViewController& screen, qsizetype section, const QString& title) {
        ui::TableView* table = screen.tableView();
        table->scrollRectToVisible(table->rectForFooterInSection(section), false);
        auto* add = shownNamed<ui::Button>(*window, title);
        ASSERT_NE(add, nullptr) << title.toStdString();
        uitest::tap(*add);
    }
    void showInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        navigation = std::make_shared<AppNavigationController>(screen);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }

    QString accountId, contactsId, tag, mailedTag;
    QStringList ownHrefs; // cards a case made without its tag
    store::ManagedObjectContextPtr reader;
    RecordingServices recording;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
};

} // namespace

TEST_F(ContactScreensSogo, ANewContactTypedSavedAndDeletedOnTheScreenReachesTheServersAddressBook) {
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(200, 80, 40));
    recording.picker->picked = ui::ImagePickerInfo{ui::Image(picture), 0, std::nullopt};

    auto screen = std::make_shared<ContactViewController>(recording.services);
    screen->editNewContact(accountId, contactsId);
    showInNavigation(screen);
    typeInto(*window, u"contactFirstNameFieldIdentifier"_s, u"Screen"_s);
    typeInto(*window, u"contactLastNameFieldIdentifier"_s, tag);
    auto* addPhone = shownNamed<ui::Button>(*window, u"Add Phone"_s);
    ASSERT_NE(addPhone, nullptr);
    uitest::tap(*addPhone);
    typeInto(*window, u"kMobilePhoneNumberTextFieldIdentifier"_s, u"+1 555 0101"_s);
    addPhone = shownNamed<ui::Button>(*window, u"Add Phone"_s);
    ASSERT_NE(addPhone, nullptr);
    uitest::tap(*addPhone);
    typeInto(*window, u"kBusinessPhoneNumberTextFieldIdentifier"_s, u"+1 555 0102"_s);
    // A work address, field by field.
    tapAddButton(*screen, ContactSections::Address, u"Add Address"_s);
    typeInto(*window, u"kContactWorkAddressStreetTextFieldIdentifier"_s, u"1 Test Road"_s);
    typeInto(*window, u"kContactWorkAddressCityTextFieldIdentifier"_s, u"Springfield"_s);
    typeInto(*window, u"kContactWorkAddressPostalCodeTextFieldIdentifier"_s, u"12345"_s);

    // The photo: the header's button (the table back at its top), "Choose Photo", the picture
    // source's answer.
    screen->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);
    auto* photo = shownNamed<ui::View>(*window, u"contactThumbnailButtonIdentifier"_s);
    ASSERT_NE(photo, nullptr);
    uitest::tap(*photo);
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    tapSheetRow(*sheet, u"Choose Photo"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recording.picker->asked.empty(); }));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s) == nullptr; }));
    uitest::saveScreenshot(*window, u"contact-sogo-new-typed"_s);

    tapBarItem(screen->saveButton());
    ASSERT_EQ(*recording.changes, 1) << "the save sets the push service's flag";
    {
        const auto stored = storedContact(tag);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->stringField(u"mobilePhoneNumber"_s), u"+1 555 0101"_s);
        EXPECT_EQ(stored->stringField(u"businessPhoneNumber"_s), u"+1 555 0102"_s);
        EXPECT_FALSE(stored->picture().isEmpty());
        EXPECT_EQ(stored->stringField(u"businessAddressCity"_s), u"Springfield"_s);
    }

    // What the push's tick sends: the client's add, then the server's card.
    ASSERT_TRUE(sync());
    QJsonArray cards;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !(cards = davCards(tag)).isEmpty(); }, 30));
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject card = cards.first().toObject();
    EXPECT_EQ(card.value(u"fn"_s).toString(), u"Screen "_s + tag);
    QStringList tels;
    for (const auto& tel : card.value(u"tel"_s).toArray()) {
        const QJsonArray pair = tel.toArray();
        QStringList types;
        for (const auto& t : pair.at(1).toArray())
            types << t.toString();
        tels << pair.at(0).toString() + u" "_s + types.join(u',');
    }
    tels.sort();
    EXPECT_EQ(tels.size(), 2) << tels.join(u"; "_s).toStdString();
    EXPECT_TRUE(tels.filter(u"+1 555 0101 "_s).value(0).contains(u"CELL"_s))
        << tels.join(u"; "_s).toStdString();
    EXPECT_TRUE(tels.filter(u"+1 555 0102 "_s).value(0).contains(u"WORK"_s))
        << tels.join(u"; "_s).toStdString();
    EXPECT_GT(card.value(u"photo"_s).toInt(), 0) << "the picture went up";
    const QJsonArray adr = card.value(u"adr"_s).toArray();
    ASSERT_EQ(adr.size(), 1);
    EXPECT_EQ(adr.at(0).toArray().at(0).toString(), u"1 Test Road"_s);
    EXPECT_EQ(adr.at(0).toArray().at(1).toString(), u"Springfield"_s);
    EXPECT_EQ(adr.at(0).toArray().at(2).toString(), u"12345"_s);
    EXPECT_TRUE(adr.at(0).toArray().at(3).toArray().contains(u"WORK"_s));

    // Deleted from the toolbar of the stored contact: after the next sync the server has no card.
    navigation.reset();
    auto shown = std::make_shared<ContactViewController>(recording.services);
    shown->setContactWithContact(storedContact(tag));
    showInNavigation(shown);
    auto* trash = shownNamed<ui::View>(*window, u"contactDeleteButtonIdentifier"_s);
    ASSERT_NE(trash, nullptr);
    uitest::tap(*trash);
    sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    tapSheetRow(*sheet, u"Delete Contact"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedContact(tag) == nullptr; }));
    EXPECT_EQ(*recording.changes, 2);
    ASSERT_TRUE(sync());
    EXPECT_TRUE(davCards(tag).isEmpty()) << "the card is gone from the server";
}

// The list's search typed with real keys: the local contact named like the text at once (section 1),
// the company directory of the real server after the pause (section 2, "COMPANY DIRECTORY"); bob's
// directory row imported with its button is a new contact the next sync gives the server's address
// book, read back over CardDAV with python3's vobject.
TEST_F(ContactScreensSogo, TheSearchShowsBothSectionsAndAnImportedDirectoryRowReachesTheServer) {
    // The card of an earlier run's import that ended before its clean-up (the shared server keeps
    // it; the import names the card by the address alone): gone before the case, so that bob's
    // directory row offers its import again.
    bool stale = false;
    for (const auto& card : QJsonDocument::fromJson(cardsTool({u"hrefs"_s, u"bob@example.test"_s})).array())
        if (card.toObject().value(u"fn"_s).toString() == u"bob@example.test"_s) {
            cardsTool({u"delete"_s, card.toObject().value(u"href"_s).toString()});
            stale = true;
        }
    if (stale)
        ASSERT_TRUE(sync());
    const auto local = storeContact(u"Bob"_s, tag);
    auto list = showList();
    ui::SearchBar* bar = list->search().searchBar();
    ASSERT_TRUE(bar);
    uitest::tap(*bar->searchField());
    uitest::typeText(bar->searchField()->editor(), u"bob"_s);
    ui::TableView* results = list->search().displayController().searchResultsTableView();
    ASSERT_TRUE(results);
    QStringList found;
    qsizetype bobRow = -1;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            ContactServerSearchController* server = list->search().serverSearchController();
            found.clear();
            bobRow = -1;
            if (server) {
                const auto entries = server->fetchController().fetchedObjects();
                for (size_t i = 0; i < entries.size(); ++i)
                    if (const auto entry = std::dynamic_pointer_cast<ManagedObjectContact>(entries[i])) {
                        found << entry->email1AddressEmail();
                        if (entry->email1AddressEmail() == u"bob@example.test"_s)
                            bobRow = qsizetype(i);
                    }
            }
            return bobRow >= 0;
        },
        60))
        << found.join(u", "_s).toStdString();
    // The local row: our contact among the local matches.
    bool ours = false;
    ContactFetchController* localRows = list->search().localFetchController();
    ASSERT_TRUE(localRows);
    for (const auto& object : localRows->fetchedObjects())
        if (const auto contact = std::dynamic_pointer_cast<ManagedObjectContact>(object))
            ours = ours || contact->lastName() == tag;
    EXPECT_TRUE(ours);
    window->layoutIfNeeded();
    EXPECT_GE(list->search().numberOfRowsInSection(*results, 1), 1);
    EXPECT_GE(list->search().numberOfRowsInSection(*results, 2), 1);
    uitest::saveScreenshot(*window, u"contact_search_sogo_both_sections"_s);

    // bob's row carries the import button while no local contact has his address.
    const ui::IndexPath bobPath{2, bobRow};
    ASSERT_EQ(list->search().localContactForIndexPath(bobPath), nullptr)
        << "a contact of bob is in the account already (another run's import not yet purged)";
    const QStringList before = cardHrefs(u"bob@example.test"_s);
    results->scrollToRowAtIndexPath(bobPath, ui::TableViewScrollPosition::Middle, false);
    results->layoutIfNeeded();
    ui::TableViewCell* cell = results->cellForRowAtIndexPath(bobPath);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->accessoryView());
    auto* import = cell->accessoryView()->objectName() == u"contactImportButtonIdentifier"_s
                       ? cell->accessoryView().get()
                       : cell->accessoryView()->findChild<ui::View*>(u"contactImportButtonIdentifier"_s);
    ASSERT_NE(import, nullptr);

    // First the store refuses the new contact (a trigger on its file): an alert, the button stays,
    // nothing is pushed.
    ASSERT_NO_FATAL_FAILURE(
        storeFileSql(u"CREATE TRIGGER refuse_import BEFORE INSERT ON ManagedObjectContact "
                     u"WHEN NEW.itemId LIKE 'clientId:%' "
                     u"BEGIN SELECT RAISE(ABORT, 'import refused'); END;"_s));
    uitest::tap(*import);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController());
        return alert && alert->title() == u"Can't Save Contact"_s;
    }));
    EXPECT_EQ(*recording.changes, 0);
    EXPECT_EQ(storedContactWithAddress(u"bob@example.test"_s), nullptr);
    EXPECT_TRUE(cell->accessoryView()) << "the import button stays";
    if (auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController()))
        alert->performAction(alert->actions().front());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return dynamic_cast<ui::AlertController*>(navigation->topmostViewController()) == nullptr; }));
    ASSERT_NO_FATAL_FAILURE(storeFileSql(u"DROP TRIGGER refuse_import;"_s));

    // Then the import itself.
    results->layoutIfNeeded();
    uitest::tap(*import);
    std::shared_ptr<ManagedObjectContact> imported;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        imported = storedContactWithAddress(u"bob@example.test"_s);
        return imported != nullptr;
    }));
    EXPECT_EQ(*recording.changes, 1);
    EXPECT_EQ(cell->accessoryView(), nullptr) << "the button goes once the contact is made";

    ASSERT_TRUE(sync());
    QStringList made;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            made.clear();
            for (const QString& href : cardHrefs(u"bob@example.test"_s))
                if (!before.contains(href))
                    made << href;
            return !made.isEmpty();
        },
        30));
    ownHrefs << made;
    ASSERT_EQ(made.size(), 1) << made.join(u", "_s).toStdString();
    EXPECT_EQ(cardStatus(made.front()), 200);
}

// Three contacts ticked in the list's select mode and deleted with the toolbar's Delete: gone from
// the store, one client-change flag, and after the next sync each card answers 404 over CardDAV.
TEST_F(ContactScreensSogo, ThreeContactsSelectedAndDeletedTogetherAnswer404OnTheServer) {
    std::vector<store::ManagedObjectID> ids;
    for (const QString& first : {u"Una"_s, u"Duo"_s, u"Tria"_s})
        ids.push_back(storeContact(first, tag)->objectID());
    ASSERT_TRUE(sync());
    QStringList hrefs;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (hrefs = cardHrefs(tag)).size() == 3; }, 30))
        << hrefs.join(u", "_s).toStdString();
    for (const QString& href : hrefs)
        EXPECT_EQ(cardStatus(href), 200) << href.toStdString();

    auto list = showList();
    tapBarItem(*list->editToolbarController().editButton());
    ASSERT_TRUE(list->multiSelectController().selectMode());
    for (const auto& id : ids) {
        ui::TableViewCell* cell = shownRow(*list, id);
        ASSERT_NE(cell, nullptr);
        uitest::tap(*cell);
    }
    EXPECT_EQ(list->multiSelectController().selectedCount(), 3);
    EXPECT_EQ(list->title(), u"3 Selected"_s);
    uitest::saveScreenshot(*window, u"contact-list-multiselect-sogo"_s);
    tapBarItem(*list->editToolbarController().deleteButton());
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    tapSheetRow(*sheet, u"Delete Contacts"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedContact(tag) == nullptr; }));
    EXPECT_EQ(*recording.changes, 1);
    EXPECT_FALSE(list->multiSelectController().selectMode()) << "the select mode ends";

    ASSERT_TRUE(sync());
    for (const QString& href : hrefs)
        EXPECT_EQ(cardStatus(href), 404) << href.toStdString();
}

// A row slid sideways: the sheet offers Share, Attach to Mail and Delete; Delete removes the contact
// and, after the sync, its card answers 404.
TEST_F(ContactScreensSogo, TheSwipeSheetsDeleteRemovesTheCardFromTheServer) {
    const store::ManagedObjectID id = storeContact(u"Swiped"_s, tag)->objectID();
    ASSERT_TRUE(sync());
    QStringList hrefs;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (hrefs = cardHrefs(tag)).size() == 1; }, 30));

    auto list = showList();
    ui::TableViewCell* cell = shownRow(*list, id);
    ASSERT_NE(cell, nullptr);
    swipeCell(*window, *cell);
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    const QStringList titles = sheetTitles(*sheet);
    for (const QString& title : {u"Share"_s, u"Attach to Mail"_s, u"Delete"_s})
        EXPECT_TRUE(titles.contains(title)) << titles.join(u", "_s).toStdString();
    // The swiped row's name keeps to the part of the row that shows.
    EXPECT_EQ(uitest::describe(uitest::layoutFindings(*window)), QString());
    uitest::saveScreenshot(*window, u"contact-list-swipe-sheet-sogo"_s);
    tapSheetRow(*sheet, u"Delete"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedContact(tag) == nullptr; }));
    EXPECT_EQ(*recording.changes, 1);
    ASSERT_TRUE(sync());
    EXPECT_EQ(cardStatus(hrefs.front()), 404);
}

// The contact screen's share button: the sheet's vCard is a file of the private folder (0700, the
// file 0600) that python3's vobject reads as the contact; "Attach To Mail" hands the contact to the
// shell's compose screen and the sheet's file is gone once it completes. The prepared message, sent
// through the outbox to bob, arrives in bob's IMAP INBOX with a text/vcard part vobject reads.
TEST_F(ContactScreensSogo, SharedCardsAreTemporaryAndAttachToMailReachesBob) {
    const auto contact = storeContact(
        u"Sharon"_s, tag,
        {{u"mobilePhoneNumber"_s, u"+1 555 0111"_s}, {u"email1Address"_s, u"sharon@example.test"_s}});
    const auto shell = std::make_shared<ShellServices>();
    std::shared_ptr<MessageItem> composed;
    shell->presentComposeMessage = [&](const std::shared_ptr<MessageItem>& message, const auto&, const auto&,
                                       const auto&) { composed = message; };
    auto made = std::make_shared<ContactScreenServices>(*recording.services);
    made->composer = composition::shellMailComposer(shell, recording.services->mainContext);
    auto screen = std::make_shared<ContactViewController>(made);
    screen->setContactWithContact(storedContact(tag));
    showInNavigation(screen);
    auto* share = shownNamed<ui::View>(*window, u"contactShareButtonIdentifier"_s);
    ASSERT_NE(share, nullptr);
    uitest::tap(*share);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen->shareSheet() && screen->shareSheet()->actionSheet(); }));
    const auto sheet = std::dynamic_pointer_cast<ContactShareSheet>(screen->shareSheet());
    ASSERT_TRUE(sheet);
    const QStringList files = sheet->tempFiles();
    ASSERT_EQ(files.size(), 1);
    const QFileInfo file(files.front());
    EXPECT_EQ(file.absolutePath(), QFileInfo(ContactShareSheet::temporaryFolder()).absoluteFilePath());
    EXPECT_EQ(QFile::permissions(file.absolutePath()) & 0x0077, 0) << "only the owner reaches the folder";
    EXPECT_EQ(file.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QJsonArray read = vcardsTool({u"read"_s, files.front()});
    ASSERT_EQ(read.size(), 1);
    const QJsonObject card = read.at(0).toArray().at(0).toObject();
    EXPECT_EQ(card.value(u"fn"_s).toString(), u"Sharon "_s + tag);
    EXPECT_TRUE(QJsonDocument(card.value(u"tel"_s).toArray()).toJson().contains("+1 555 0111"));
    uitest::saveScreenshot(*window, u"contact-share-sheet-sogo"_s);

    tapSheetRow(*sheet->actionSheet(), u"Attach To Mail"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return composed != nullptr; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !QFile::exists(files.front()); }))
        << "the sheet's card goes when it completes";

    // What the compose screen would send: to bob, through the outbox.
    const auto context = StoreStack::sharedInstance()->managedObjectContext();
    ASSERT_EQ(composed->fileAttachments().size(), 1u);
    composed->setSubject(tag + u" card"_s);
    composed->setItemBody(BodyItem::createFromText(u"The card of Sharon.\r\n"_s, context));
    composed->setFrom(MessageEmailAddress::createWithContext(context, u"alice@example.test"_s, u"Alice"_s));
    composed->setToRecipients(
        {MessageEmailAddress::createWithContext(context, u"bob@example.test"_s, u"Bob"_s)});
    ASSERT_TRUE(context->save().ok());
    SendMailService::resetSharedInstanceForTesting();
    const auto outbox = SendMailService::sharedInstance();
    outbox->setProtectedDataAvailable(true);
    outbox->queueMessageForDeliveryWithMessageId(composed->objectID(), QString(), QString(), QString(), 0, 0,
                                                 {}, 1, nullptr);
    outbox->drainServiceQueue();
    ASSERT_FALSE(outbox->operations().empty());
    const auto operation = outbox->operations().back();
    ASSERT_TRUE(testsupport::waitUntil([&] { return operation->isFinished(); }, 120));
    EXPECT_EQ(operation->completionStatus(), SendMailStatusSuccess);
    mailedTag = tag;
    QJsonArray mailed;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            mailed = QJsonDocument::fromJson(cardsTool({u"mailed"_s, u"bob"_s, tag})).array();
            return !mailed.isEmpty();
        },
        60));
    ASSERT_EQ(mailed.size(), 1);
    QStringList names;
    for (const auto& part : mailed.at(0).toObject().value(u"parts"_s).toArray()) {
        const QJsonObject entry = part.toObject();
        if (entry.contains(u"cards"_s))
            for (const auto& one : entry.value(u"cards"_s).toArray())
                names << entry.value(u"type"_s).toString() + u" "_s +
                             one.toObject().value(u"fn"_s).toString();
    }
    // The attachment's type is the one the application has always sent vCards with.
    EXPECT_EQ(names, QStringList{u"text/x-vcard Sharon "_s + tag})
        << QJsonDocument(mailed).toJson().toStdString();
    SendMailService::resetSharedInstanceForTesting();
}

// A birthday set with "Add Date" and the date picker, saved, then the header's VIP button: the server's
// card holds the BDAY of the picked day and the "VIP" category.
TEST_F(ContactScreensSogo, ABirthdayFromTheDatePickerAndTheVipCategoryReachTheServer) {
    auto screen = std::make_shared<ContactViewController>(recording.services);
    screen->editNewContact(accountId, contactsId);
    showInNavigation(screen);
    typeInto(*window, u"contactFirstNameFieldIdentifier"_s, u"Birthday"_s);
    typeInto(*window, u"contactLastNameFieldIdentifier"_s, tag);
    tapAddButton(*screen, ContactSections::Internet, u"Add Internet"_s);
    typeInto(*window, u"kEmail1AddressTextFieldIdentifier"_s, tag + u"@example.test"_s);
    tapAddButton(*screen, ContactSections::Dates, u"Add Date"_s);
    ui::TextField* field = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        field = shownNamed<ui::TextField>(*window, u"kContactDateBirthdayCellIdentifier"_s);
        return field && field->isEditing();
    }));
    auto picker = std::dynamic_pointer_cast<ui::DatePicker>(field->inputView());
    ASSERT_TRUE(picker);
    ui::View* days = dateWheelNamed(*picker, u"DatePickerDayWheel"_s);
    ASSERT_NE(days, nullptr);
    const QString today = field->text();
    turnWheel(*window, *days, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->text() != today; }));
    tapBarItem(screen->saveButton());
    ASSERT_EQ(*recording.changes, 1);
    const auto stored = storedContact(tag);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->birthday().has_value());
    const auto day = DateCategory::dateFromActiveSyncBirthdayDate(*stored->birthday());
    ASSERT_TRUE(day);
    const QString expected = day->toQDateTime().date().toString(u"yyyyMMdd"_s);

    // The saved contact shown in view mode (the new-contact screen stays in edit mode for its host):
    // the header's VIP button.
    navigation.reset();
    auto shown = std::make_shared<ContactViewController>(recording.services);
    shown->setContactWithContact(stored);
    showInNavigation(shown);
    ASSERT_FALSE(shown->isEditing());
    auto* vip = shownNamed<ui::View>(*window, u"contactAddToVipButtonIdentifier"_s);
    ASSERT_NE(vip, nullptr);
    uitest::tap(*vip);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto again = storedContact(tag);
        return again && again->vipContact() != nullptr;
    }));
    EXPECT_EQ(*recording.changes, 2);

    ASSERT_TRUE(sync());
    QJsonArray cards;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !(cards = davCards(tag)).isEmpty(); }, 30));
    ASSERT_EQ(cards.size(), 1);
    const QJsonObject card = cards.first().toObject();
    QString bday = card.value(u"bday"_s).toString();
    bday.remove(u'-');
    EXPECT_TRUE(bday.startsWith(expected)) << bday.toStdString() << " for " << expected.toStdString();
    EXPECT_TRUE(card.value(u"categories"_s).toArray().contains(u"VIP"_s))
        << QJsonDocument(card).toJson().toStdString();
}

// The VIP strip: the Add cell opens the contact list as picker, the stored contact picked becomes a
// VIP and the server's card gets the "VIP" category after the sync; a long press and a drag out of
// the strip removes the VIP and the category leaves the card.
TEST_F(ContactScreensSogo, AVipAddedOnTheStripAndDraggedOutOfItReachesTheServersCard) {
    const auto contact = storeContact(u"Strip"_s, tag, {{u"email1Address"_s, tag + u"@example.test"_s}});
    ASSERT_TRUE(sync());
    VIPContactBarViewController::resetSelection();
    auto strip = std::make_shared<VIPContactBarViewController>(
        accountId, recording.services, [] {}, [](const std::shared_ptr<ManagedVIPContact>&) {});
    // The strip in a band at the top of a screen, as the mail list holds it.
    auto host = std::make_shared<ui::ViewController>();
    showInNavigation(host);
    host->addChildViewController(strip);
    strip->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    strip->view()->setFrame(QRectF(0, 0, host->view()->bounds().width(), strip->contentHeight()));
    host->view()->addSubview(strip->sharedView());
    strip->didMoveToParentViewController(host.get());
    window->layoutIfNeeded();
    ui::CollectionView* view = strip->collectionView();
    ASSERT_NE(view, nullptr);
    view->layoutIfNeeded();
    ui::CollectionViewCell* add = view->cellForItemAtIndexPath({VIPContactBarViewController::kAddSection, 0});
    ASSERT_NE(add, nullptr);
    uitest::tap(*add);
    ContactFolderViewController* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto wrapper = std::dynamic_pointer_cast<ui::NavigationController>(strip->picker());
        picker = wrapper ? dynamic_cast<ContactFolderViewController*>(wrapper->topViewController()) : nullptr;
        return picker && picker->isViewLoaded() && picker->view()->window() &&
               ui::Animation::runningCount() == 0;
    }));
    ui::TableViewCell* row = shownRow(*picker, contact->objectID());
    ASSERT_NE(row, nullptr);
    uitest::tap(*row);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto stored = storedContact(tag);
        return stored && stored->vipContact() != nullptr && !strip->picker();
    }));
    EXPECT_GE(*recording.changes, 1);
    ASSERT_TRUE(sync());
    const auto categories = [&] {
        const QJsonArray cards = davCards(tag);
        return cards.size() == 1 ? cards.first().toObject().value(u"categories"_s).toArray() : QJsonArray();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return categories().contains(u"VIP"_s); }, 30));

    // Dragged out of the strip and let go there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ui::Animation::runningCount() == 0; }));
    view->layoutIfNeeded();
    VIPContactBarContactCell* cell = nullptr;
    for (ui::CollectionViewCell* shown : view->visibleCells())
        if (auto* vip = dynamic_cast<VIPContactBarContactCell*>(shown))
            cell = vip;
    ASSERT_NE(cell, nullptr);
    const QPointF from = cell->convertPointToView(cell->bounds().center(), nullptr);
    {
        uitest::Finger finger(*window, from);
        finger.hold(700);
        finger.moveTo(from + QPointF(0, 200), 12);
        finger.hold(50);
        testsupport::waitUntil([] { return fnd::OperationQueue::mainQueue().operationCount() == 0; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto stored = storedContact(tag);
        return stored && stored->vipContact() == nullptr;
    }));
    ASSERT_TRUE(sync());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !categories().contains(u"VIP"_s); }, 30))
        << QJsonDocument(categories()).toJson().toStdString();
    EXPECT_EQ(davCards(tag).size(), 1) << "the contact stays";
}

// A person known only by name and address (a mail's sender): the screen asks the real server's
// directory and fills the temporary contact from its entry; the pull control and banner go away.
// The server's entry for alice holds her address and no name, so the name given stays (it is not
// emptied into the address) and the entry's address line carries it.
TEST_F(ContactScreensSogo, DirectoryCompletionFillsAContactKnownByAddressFromTheServer) {
    auto screen = std::make_shared<ContactViewController>(recording.services);
    screen->setContactWithDisplayName(u"A"_s, u"alice@example.test"_s, accountId);
    showInNavigation(screen);
    ASSERT_TRUE(screen->contact());
    EXPECT_FALSE(screen->contact()->persisted());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            return screen->contactServerFetchState() == ContactViewController::FetchAnswered ||
                   screen->contactServerFetchState() == ContactViewController::FetchFailed ||
                   screen->contactServerFetchState() == ContactViewController::FetchRefused;
        },
        60));
    EXPECT_EQ(screen->contactServerFetchState(), ContactViewController::FetchAnswered);
    EXPECT_EQ(screen->contact()->displayName(), u"A"_s) << "an entry without a name leaves the given one";
    EXPECT_EQ(screen->contact()->email1Address(), u"\"A\" <alice@example.test>"_s) << "the entry was applied";
    EXPECT_EQ(screen->contact()->email1AddressEmail(), u"alice@example.test"_s);
    EXPECT_EQ(screen->tableView()->refreshControl(), nullptr);
    EXPECT_EQ(screen->inAppNotificationViewer(), nullptr);
    window->layoutIfNeeded();
    // The header is in sight below the bar (the pull control, ended before it was in the table,
    // once took its height away from the table's inset and hid the name under the bar).
    ui::TableViewCell* header = screen->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(header, nullptr);
    EXPECT_GE(header->convertPointToView(QPointF(), nullptr).y(), 43.0);
    uitest::saveScreenshot(*window, u"contact-directory-completed-sogo"_s);
}

// What the real server does not answer on demand, played by the scripted ActiveSync stand-in
// (tests/peers/eas_stub, not the real server): the directory completion of a contact known by
// address answered with a Search status other than 1 (the banner, nothing to pull again for), then
// with no network (the banner and the pull control), and the pull to retry answered with the entry.
class ContactScreensStandIn : public controllertestsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(makeAccount());
        logOn();
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        ControllerTest::TearDown();
    }
    static QString galEntry(const QString& name, const QString& address, const QString& phone) {
        return u"<Result><Properties><gal:DisplayName>%1</gal:DisplayName><gal:Phone>%3</gal:Phone>"
               u"<gal:EmailAddress>%2</gal:EmailAddress></Properties></Result>"_s.arg(name, address, phone);
    }
    static easstub::Reply searchReply(qint64 status, const QString& results) {
        return controllertestsupport::wbxmlTemplateReply(u"Search"_s,
                                                         u"activesync_controller/search-reply.xml"_s,
                                                         {{u"STATUS"_s, QString::number(status)},
                                                          {u"STORESTATUS"_s, QString::number(status)},
                                                          {u"RESULTS"_s, results},
                                                          {u"RANGE"_s, u"0-0"_s},
                                                          {u"TOTAL"_s, results.isEmpty() ? u"0"_s : u"1"_s}});
    }
    int settledState(ContactViewController& screen) {
        testsupport::waitUntil(
            [&] {
                testsupport::drainMainQueue();
                return screen.contactServerFetchState() != ContactViewController::FetchRunning;
            },
            30);
        return screen.contactServerFetchState();
    }
    QString bannerText() {
        window->layoutIfNeeded();
        for (auto* widget : window->findChildren<QWidget*>())
            if (auto* label = dynamic_cast<ui::Label*>(widget);
                label && label->isVisibleTo(window.get()) &&
                (label->text() == u"No Internet connection"_s ||
                 label->text() == u"Cannot load full contact information"_s))
                return label->text();
        return QString();
    }

    RecordingServices recording;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<AppNavigationController> navigation;
};

TEST_F(ContactScreensStandIn, DirectoryRefusalsAndTheOfflineBannerWithPullToRetry) {
    // A Search status other than 1: refused, a banner, no pull control.
    easstub::enqueue(searchReply(2, QString()));
    auto screen = std::make_shared<ContactViewController>(recording.services);
    screen->setContactWithDisplayName(u"Dana Dir"_s, u"dana@example.test"_s, accountId);
    navigation = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    EXPECT_EQ(settledState(*screen), ContactViewController::FetchRefused);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return bannerText() == u"Cannot load full contact information"_s; }));
    EXPECT_EQ(screen->tableView()->refreshControl(), nullptr) << "nothing to pull again for";
    EXPECT_EQ(controllertestsupport::received(u"Search"_s).size(), 1u);
    navigation.reset();

    // The connection dropped without an answer (no network on the way): the offline banner and the
    // pull control.
    easstub::Reply dropped;
    dropped.match = u"Search"_s;
    dropped.close = true;
    easstub::enqueue(dropped);
    easstub::enqueue(dropped); // the HTTP layer tries a dropped connection once more
    screen = std::make_shared<ContactViewController>(recording.services);
    screen->setContactWithDisplayName(u"Dana Dir"_s, u"dana@example.test"_s, accountId);
    navigation = std::make_shared<AppNavigationController>(screen);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    EXPECT_EQ(settledState(*screen), ContactViewController::FetchFailed);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bannerText().isEmpty(); }));
    const QString offline = bannerText();
    EXPECT_EQ(offline, u"No Internet connection"_s);
    ASSERT_NE(screen->tableView()->refreshControl(), nullptr);
    uitest::saveScreenshot(*window, u"contact-directory-offline-standin"_s);

    // A pull past the control's threshold asks again; the entry fills the contact.
    easstub::enqueue(searchReply(1, galEntry(u"Dana Directory"_s, u"dana@example.test"_s, u"+1 555 0142"_s)));
    ui::TableView* table = screen->tableView();
    const QPointF from = table->convertPointToView(
        QPointF(table->bounds().width() / 2, table->contentOffset().y() + 200), nullptr);
    uitest::drag(*window, from, from + QPointF(0, 300), 16);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            return screen->contactServerFetchState() == ContactViewController::FetchAnswered;
        },
        30));
    EXPECT_EQ(screen->contact()->displayName(), u"Dana Directory"_s);
    EXPECT_EQ(screen->contact()->businessPhoneNumber(), u"+1 555 0142"_s);
    EXPECT_EQ(screen->tableView()->refreshControl(), nullptr);
    EXPECT_EQ(controllertestsupport::received(u"Search"_s).size(), 4u) << "refused, dropped twice, answered";
}

} // namespace contact_screens_sogo_test
