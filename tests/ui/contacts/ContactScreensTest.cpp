// The contact screens over a real store, driven with real Qt events offscreen: a new contact typed
// in (names, an added phone), saved and found in the store with the push flag set; the stored
// contact in view and edit mode and the contact list with its section index and its empty state,
// shown in the four looks (screenshots); a contact deleted through the toolbar's sheet.
#include "ContactScreensSupport.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "platform/ui/TableViewCell.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/contacts/ContactViewRows.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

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
    void showInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
        navigation_ = std::make_shared<AppNavigationController>(screen);
        show(navigation_);
    }
    std::shared_ptr<ContactViewController> contactScreen() {
        return std::make_shared<ContactViewController>(recording_.services);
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
        auto empty = std::make_shared<ContactFolderViewController>(account_->accountId(), recording_.services,
                                                                   std::make_shared<IdleSync>());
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
        auto list = std::make_shared<ContactFolderViewController>(account_->accountId(), recording_.services,
                                                                  std::make_shared<IdleSync>());
        showInNavigation(list);
        ASSERT_TRUE(testsupport::waitUntil([&] { return list->tableView()->sectionIndexView() != nullptr; }));
        EXPECT_TRUE(list->sectionIndexTitles().contains(u"W"_s));
        EXPECT_EQ(shownNamed(*window, u"contactsEmptyStateIdentifier"_s), nullptr);
        saveScreenshot(u"contact-list-"_s + wanted.name());
        navigation_.reset();
    }
}

TEST_F(ContactScreens, TheToolbarsDeleteAskedAndConfirmedRemovesTheContact) {
    const auto contact = storedContact(u"Dora"_s, u"Doomed"_s);
    auto screen = contactScreen();
    screen->setContactWithContact(contact);
    showInNavigation(screen);
    auto* trash = shownNamed<ui::View>(*window, u"contactDeleteButtonIdentifier"_s);
    ASSERT_NE(trash, nullptr);
    uitest::tap(*trash);
    CustomActionSheet* sheet = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (sheet = shownNamed<CustomActionSheet>(*window, u"customActionSheet"_s)) != nullptr; }));
    saveScreenshot(u"contact-delete-sheet"_s);
    tapSheetRow(*sheet, u"Delete Contact"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return savedContact(u"Doomed"_s) == nullptr; }));
    EXPECT_EQ(*recording_.changes, 1);
}

} // namespace contact_screens_test
