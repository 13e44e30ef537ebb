// The settings file over a real store: what an export writes (left-out members, the swipe rule with
// a folder gone), the import's rules (a function code above 3, a move folder whose name differs, a
// conference imported twice, members only added), and the refusals, each changing nothing: a file
// that is not JSON or has no header, a sender that is not the account's, a member of the wrong
// type or out of range; accept-all and S/MIME off never applied. The import's contacts step, the
// return URL after a sibling's export and the archive a sibling receives. A conference added through
// the conference chooser's controller goes out with the export and comes back to that controller's
// list, invitation text and all, from the import into another store.
#include "ui/settings/SettingsFile.h"

#include "TestSupport.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "meetings/CustomMeetingsController.h"
#include "platform/ui/AlertController.h"
#include "store/Folder.h"
#include "store/ManagedObjectCustomMeeting.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/settings/SettingsExportImportManager.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace settings_file_test {

using namespace Qt::StringLiterals;

class SettingsFileRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        StoreStack::setSharedInstance(stack);
        TKUserManager::resetSharedInstanceForTesting();
        context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
        account->setPrimarySMTPAddress(u"alice@example.test"_s);
        inbox =
            Folder::createFolderWithDisplayName(u"Inbox"_s, u"5"_s, u"0"_s, FolderTypeInbox, u"1"_s, account);
        projects = Folder::createFolderWithDisplayName(u"Projects"_s, u"7"_s, u"5"_s,
                                                       FolderTypeUserCreatedMail, u"1"_s, account);
        ASSERT_TRUE(context->save().ok());
    }
    void TearDown() override {
        Settings::clearCachedSettings();
        StoreStack::setSharedInstance(nullptr);
        TKUserManager::resetSharedInstanceForTesting();
    }
    fnd::Result<SettingsFile::ImportReport> import(const QVariantMap& file,
                                                   const QString& sender = u"Alice@Example.test"_s) {
        return SettingsFile::importIntoAccount(file, account, sender);
    }
    QVariantMap exported() { return SettingsFile::settingsAsDictionary(account); }

    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> projects;
};

TEST_F(SettingsFileRules, ExportLeavesOutEmptyMembersAndMovesToGoneFoldersBecomeMarkAsRead) {
    QVariantMap file = exported();
    EXPECT_FALSE(file.contains(u"signature"_s));
    EXPECT_FALSE(file.contains(u"emailNotificationSoundName"_s));
    EXPECT_FALSE(file.contains(u"customMeetings"_s));
    EXPECT_EQ(file.value(u"TekuSettingHeader"_s).toMap().value(u"urlscheme"_s), u"tvnmail"_s);

    Settings::setMessagePreviewSwipeUpFunction(2, u"7"_s);
    Settings::setMessagePreviewSwipeDownFunction(2, u"gone"_s);
    projects->setIsUsingBackgroundSyncValue(true);
    ManagedObjectCustomMeeting::createWithAccount(account, u"Bridge"_s, QString());
    ASSERT_TRUE(context->save().ok());
    file = exported();
    EXPECT_EQ(file.value(u"messagePreviewSwipeUpFunction"_s), u"2"_s);
    EXPECT_EQ(file.value(u"swipeUpFolderName"_s), u"Projects"_s);
    EXPECT_EQ(file.value(u"messagePreviewSwipeDownFunction"_s), u"3"_s);
    EXPECT_FALSE(file.contains(u"messagePreviewSwipeDownMoveFolderId"_s));
    EXPECT_EQ(file.value(u"folderPathsToAutoRefresh"_s).toStringList(), QStringList{u"Inbox/Projects"_s});
    const auto meeting = file.value(u"customMeetings"_s).toList().value(0).toMap();
    EXPECT_EQ(meeting.value(u"title"_s), u"Bridge"_s);
    EXPECT_TRUE(meeting.value(u"details"_s).isNull());

    // The bytes read back as the same object.
    const auto parsed = SettingsFile::parse(SettingsFile::serialize(file));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value(u"swipeUpFolderName"_s), u"Projects"_s);
}

TEST_F(SettingsFileRules, ImportAppliesTheRulesAndOnlyAdds) {
    account->setSignature(u"old"_s);
    account->setSmimeSignMessages(true);
    ASSERT_TRUE(context->save().ok());
    QVariantMap file = exported();
    file.remove(u"signature"_s); // an empty signature clears it
    file.insert(u"messagePreviewSwipeUpFunction"_s, u"7"_s);
    file.insert(u"messagePreviewSwipeDownFunction"_s, u"2"_s);
    file.insert(u"messagePreviewSwipeDownMoveFolderId"_s, u"7"_s);
    file.insert(u"swipeDownFolderName"_s, u"Projekte"_s);
    file.insert(u"folderPathsToAutoRefresh"_s, QStringList{u"Inbox/Projects"_s});
    file.insert(u"acceptAllSslCertificates"_s, u"YES"_s);
    file.insert(u"smimeSignMessages"_s, false);
    QVariantMap meeting;
    meeting.insert(u"title"_s, u"Room"_s);
    meeting.insert(u"details"_s, u"Dial 1"_s);
    file.insert(u"customMeetings"_s, QVariantList{meeting, meeting});
    const auto report = import(file);
    ASSERT_TRUE(report) << report.error().localizedDescription().toStdString();
    EXPECT_TRUE(account->signature().isEmpty());
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), 3);
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), 3) << "the folder's name differs";
    EXPECT_TRUE(projects->isUsingBackgroundSyncValue());
    EXPECT_FALSE(account->acceptAllSslCertificatesValue());
    EXPECT_TRUE(account->smimeSignMessagesValue());
    EXPECT_EQ(report->notApplied, (QStringList{u"acceptAllSslCertificates"_s, u"smimeSignMessages"_s}));
    EXPECT_EQ(account->customMeetingsWithTitle(u"Room"_s, u"Dial 1"_s).size(), 1u);
    ASSERT_TRUE(import(file));
    EXPECT_EQ(account->customMeetings().size(), 1u) << "importing the same conference again adds none";
}

TEST_F(SettingsFileRules, BadFilesAndOutsidersAreRefusedAndChangeNothing) {
    EXPECT_EQ(SettingsFile::parse("not json").error().code(), SettingsFile::NotJson);
    EXPECT_EQ(SettingsFile::parse("[1]").error().code(), SettingsFile::NotJson);
    EXPECT_EQ(SettingsFile::parse(R"({"promptForDelete":"YES"})").error().code(), SettingsFile::NoHeader);
    EXPECT_EQ(SettingsFile::parse(R"({"TekuSettingHeader":{"urlscheme":3}})").error().code(),
              SettingsFile::NoHeader);

    account->setSignature(u"kept"_s);
    account->setCalendarWorkWeekStartsOnDayValue(2);
    ASSERT_TRUE(context->save().ok());
    const QVariantMap good = exported();
    EXPECT_EQ(import(good, u"bob@example.test"_s).error().code(), SettingsFile::NotFromAccount);
    EXPECT_EQ(import(good, QString()).error().code(), SettingsFile::NotFromAccount);
    const struct {
        const char* key;
        QVariant value;
    } bad[] = {
        {"showEmailNotificationSettings", 3},
        {"showCalendarNotificationSettings", u"1"_s},
        {"calendarWorkWeekStartsOnDay", 4},
        {"calendarWorkWeekStartsOnDay", 2.5},
        {"emailSyncFilter", u"6"_s},
        {"emailSyncFilter", 3},
        {"promptForDelete", u"maybe"_s},
        {"smimeEnabled", u"YES"_s},
        {"messagePreviewSwipeUpFunction", u"-1"_s},
        {"emailNotificationSoundName", u"../../bin/sh"_s},
        {"folderPathsToAutoRefresh", QVariantList{1}},
        {"customMeetings", QVariantList{u"Room"_s}},
        {"signature", QVariantList{}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.key);
        QVariantMap file = good;
        file.insert(QString::fromUtf8(c.key), c.value);
        file.insert(u"signature"_s, c.key == std::string("signature") ? c.value : QVariant(u"changed"_s));
        const auto refused = import(file);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code(), SettingsFile::BadMember);
        EXPECT_TRUE(refused.error().localizedDescription().contains(QString::fromUtf8(c.key)));
        EXPECT_EQ(account->signature(), u"kept"_s);
        EXPECT_EQ(account->calendarWorkWeekStartsOnDayValue(), 2);
    }
}

// The contacts step: the account's contacts copied into the device address book only when the
// file asks for it and the row is off, access is granted and the device does not sync Exchange
// contacts itself; the row afterwards as each status says.
TEST_F(SettingsFileRules, TheContactsStepFillsTheDeviceAddressBookOnlyWhenItMay) {
    QTemporaryDir book;
    ASSERT_TRUE(book.isValid());
    IOSAddressBook::setRootPath(book.path());
    const auto folder = Folder::createFolderWithDisplayName(u"Contacts"_s, u"9"_s, u"0"_s, FolderTypeContacts,
                                                            u"1"_s, account);
    for (const QString& first : {u"Ann"_s, u"Ben"_s}) {
        auto contact =
            ManagedObjectContact::createWithAccountId(account->accountId(), folder->folderId(), context);
        contact->setFirstName(first);
        contact->setLastName(u"Import"_s);
    }
    ASSERT_TRUE(context->save().ok());
    const struct {
        const char* name;
        QString fileSays;
        bool rowBefore;
        int access; // the address book's authorisation status
        bool deviceSyncsExchange;
        SettingsExportImportManager::ContactExportStatus status;
        bool rowAfter;
        int copies;
    } cases[] = {
        {"exported", u"YES"_s, false, 3, false, SettingsExportImportManager::ContactsExported, true, 2},
        {"row already on", u"YES"_s, true, 3, false, SettingsExportImportManager::ContactsNothingToExport,
         true, 0},
        {"file says no", u"NO"_s, false, 3, false, SettingsExportImportManager::ContactsNothingToExport,
         false, 0},
        {"access denied", u"YES"_s, false, 2, false, SettingsExportImportManager::ContactsAccessDenied, false,
         0},
        {"device syncs", u"YES"_s, false, 3, true, SettingsExportImportManager::ContactsDeviceSyncsExchange,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(book.path()).removeRecursively();
        QDir().mkpath(book.path());
        Settings::setAutoSyncToLocalContacts(c.rowBefore);
        IOSAddressBook::setAuthorizationStatus(c.access);
        IOSAddressBook::setContactsSyncEnabledForExchange(c.deviceSyncsExchange);
        std::optional<SettingsExportImportManager::ContactExportStatus> status;
        SettingsExportImportManager::exportLocalContactsWithSettings(
            {{u"autoSyncToLocalContacts"_s, c.fileSays}}, account->accountId(),
            [&status](SettingsExportImportManager::ContactExportStatus got) { status = got; });
        ASSERT_TRUE(testsupport::waitUntil([&status] { return status.has_value(); }, 30));
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(Settings::autoSyncToLocalContacts(), c.rowAfter);
        qsizetype copies = 0;
        for (const QString& collection : QDir(book.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copies += QDir(book.filePath(collection)).entryList({u"*.vcf"_s}, QDir::Files).size();
        EXPECT_EQ(copies, c.copies);
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
    IOSAddressBook::setContactsSyncEnabledForExchange(false);
    IOSAddressBook::setAuthorizationStatus(0);
}

TEST(SettingsReturnUrl, OnlyKnownSiblingsAreReturnedTo) {
    const struct {
        QString target;
        QString url;
    } cases[] = {
        {u"tvnnotes"_s, u"tvnnotes://exportsettings?status=success"_s},
        {u"TVNTasks"_s, u"tvntasks://exportsettings?status=success"_s},
        {u"tvnmobilebrowser://x/y?z=1"_s, u"tvnmobilebrowser://exportsettings?status=success"_s},
        {u"tvnmail"_s, QString()},
        {u"https://example.test/"_s, QString()},
        {u"javascript:alert(1)"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        const auto url = SettingsExportImportManager::returnUrlForTarget(c.target);
        EXPECT_EQ(url ? url->absoluteString() : QString(), c.url) << c.target.toStdString();
    }
}

TEST(SettingsArchive, TheSiblingsArchiveDecodesToTheSameObject) {
    QVariantMap header;
    header.insert(u"appname"_s, u"Tasks"_s);
    header.insert(u"urlscheme"_s, u"tvntasks"_s);
    QVariantMap settings;
    settings.insert(u"TekuSettingHeader"_s, header);
    settings.insert(u"flag"_s, true);
    settings.insert(u"count"_s, qint64(15));
    settings.insert(u"ratio"_s, 0.5);
    settings.insert(u"offset"_s, qint64(-3));
    settings.insert(u"names"_s, QStringList{u"a"_s, u"b"_s});
    const auto back = SettingsExportImportManager::unarchiveSettings(
        SettingsExportImportManager::archiveSettings(settings));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(u"flag"_s), QVariant(true));
    EXPECT_EQ(back->value(u"count"_s).toLongLong(), 15);
    EXPECT_EQ(back->value(u"ratio"_s).toDouble(), 0.5);
    EXPECT_EQ(back->value(u"offset"_s).toDouble(), -3.0) << "a negative number is not wrapped round";
    EXPECT_EQ(back->value(u"names"_s).toStringList(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(back->value(u"TekuSettingHeader"_s).toMap(), header);
    EXPECT_FALSE(SettingsExportImportManager::unarchiveSettings("bplist00garbage"));
}

namespace {
// The chooser's side of the conference controller: the details screen a stand-in that saves what it
// was given at once, the lists recorded.
struct ChooserStandIn : ExternalMeetingControllerDelegate, CustomMeetingScreens {
    void listMeetingDone(const std::optional<std::vector<std::shared_ptr<ExternalMeeting>>>& entries, int,
                         const std::optional<fnd::Error>&) override {
        listed.clear();
        for (const auto& entry : entries.value_or(std::vector<std::shared_ptr<ExternalMeeting>>{}))
            listed << entry->labelText() + u" | "_s + entry->invite();
    }
    void createMeetingDoneWithResult(bool result) override { created = result; }
    void editMeetingDoneWithError(bool) override {}
    void deleteMeetingDoneWithResult(bool) override {}
    void retryMeetingList() override {}
    void externalMeetingAuthenticationCancelled() override {}
    void presentDetails(const CustomMeetingDetails& details, bool,
                        std::function<void(const CustomMeetingDetails&)> onSave,
                        std::function<void()>) override {
        onSave({details.subject, typedDetails});
    }
    QString typedDetails;
    QStringList listed;
    bool created = false;
};
} // namespace

TEST_F(SettingsFileRules, ChooserConferencesGoOutWithTheExportAndComeBackToTheChooser) {
    const auto chooser = std::make_shared<ChooserStandIn>();
    chooser->typedDetails = u"Dial 555 0100, code 42#\nOr +44 20 7946 0000"_s;
    const auto controller = CustomMeetingsController::create(account->accountId(), chooser, chooser);
    controller->createMeeting(u"Bridge 7"_s, std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(chooser->created);
    // The export reads the store (the controller saved from a context of its own).
    const auto reader = ManagedObjectContextUtils::createContext();
    const QVariantMap file = SettingsFile::settingsAsDictionary(
        TKExchangeAccount::findWithAccountId(account->accountId(), reader));
    ASSERT_EQ(file.value(u"customMeetings"_s).toList().size(), 1);
    const QByteArray bytes = SettingsFile::serialize(file);

    // Another device: a new store with the same account, the file imported there.
    QTemporaryDir otherDocuments;
    ASSERT_TRUE(otherDocuments.isValid());
    auto other = std::make_shared<StoreStack>(otherDocuments.path());
    StoreStack::setSharedInstance(other);
    auto otherContext = other->managedObjectContext();
    auto otherAccount = TKExchangeAccount::createAccountWithHostname(
        u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), otherContext);
    otherAccount->setPrimarySMTPAddress(u"alice@example.test"_s);
    ASSERT_TRUE(otherContext->save().ok());
    const auto parsed = SettingsFile::parse(bytes);
    ASSERT_TRUE(parsed);
    const auto report = SettingsFile::importIntoAccount(*parsed, otherAccount, u"alice@example.test"_s);
    ASSERT_TRUE(report) << report.error().localizedDescription().toStdString();
    ASSERT_TRUE(otherContext->save().ok());

    const auto otherChooser = std::make_shared<ChooserStandIn>();
    CustomMeetingsController::create(otherAccount->accountId(), otherChooser, otherChooser)->listMeetings();
    EXPECT_EQ(otherChooser->listed,
              QStringList{u"Bridge 7 | Dial 555 0100, code 42#\nOr +44 20 7946 0000"_s});
    StoreStack::setSharedInstance(stack);
}

} // namespace settings_file_test
