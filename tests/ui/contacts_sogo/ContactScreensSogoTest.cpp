// The contact screen against the real server (SOGo on loopback): a new contact typed in with real
// Qt events offscreen (names, two added phones, a photo through the picture source), saved, sent by
// the account controller's contacts sync (what the push service's tick runs once the screen set its
// flag) and read back from the server's CardDAV with python3's vobject (dav.py); then deleted from
// the screen's toolbar, after which the server holds no such card. The case's cards carry a tag in
// their family name and are purged at the end.
#include "../contacts/ContactScreensSupport.h"
#include "PeerProcess.h"
#include "ScreenHarness.h"
#include "SetupTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "TestSupport.h"
#include "activesync/ascontroller/ASController.h"
#include "contacts/ManagedObjectContact.h"
#include "fetchcontrollers/contacts/ContactFetchController.h"
#include "platform/foundation/Codec.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactSearchDisplayController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/containers/AppNavigationController.h"

#include <QtCore/QCoreApplication>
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
        if (!accountId.isEmpty())
            ASController::sharedInstance().cancelPingForAccountId(accountId);
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }
    // The contacts folder's sync both ways (the client's adds, changes and deletes go up), on a
    // worker queue as the application syncs: a sync holds the account's sync lock while its saves
    // are merged on the main queue, so one started on the main thread deadlocks with the ping's.
    bool sync() {
        fnd::Error failed;
        bool ok = false;
        testsupport::runOffMainThread([&] {
            ok = ASController::sharedInstance().syncFolderContentForAccountId(accountId, {contactsId},
                                                                              nullptr, &failed);
        });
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

    QString accountId, contactsId, tag;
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

// The contact list's search typed with real keys: the company directory of the real server, asked
// after the pause, lists bob under "COMPANY DIRECTORY".
TEST_F(ContactScreensSogo, TheTypedDirectorySearchFindsBob) {
    auto list = std::make_shared<ContactFolderViewController>(accountId, recording.services);
    showInNavigation(list);
    ui::SearchBar* bar = list->search().searchBar();
    ASSERT_TRUE(bar);
    uitest::tap(*bar->searchField());
    uitest::typeText(bar->searchField()->editor(), u"bob"_s);
    QStringList found;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            ContactServerSearchController* server = list->search().serverSearchController();
            found.clear();
            if (server)
                for (const auto& object : server->fetchController().fetchedObjects())
                    if (const auto entry = std::dynamic_pointer_cast<ManagedObjectContact>(object))
                        found << entry->email1AddressEmail();
            return found.contains(u"bob@example.test"_s);
        },
        60))
        << found.join(u", "_s).toStdString();
    window->layoutIfNeeded();
    EXPECT_GE(
        list->search().numberOfRowsInSection(*list->search().displayController().searchResultsTableView(), 2),
        1);
    uitest::saveScreenshot(*window, u"contact_directory_search_sogo_bob"_s);
}

} // namespace contact_screens_sogo_test
