// The settings file over a real store: what an export writes (left-out members, the swipe rule with
// a folder gone), the import's rules (a function code above 3, a move folder whose name differs, a
// conference imported twice, members only added), and the refusals, each changing nothing: a file
// that is not JSON or has no header, a sender that is not the account's, a member of the wrong
// type or out of range; accept-all and S/MIME off never applied. A generated file with a value for
// every member, as a forged mail would carry it: its plan lists every change and every member that
// would lower a protection, the import applies exactly the plan and no protection is lower after it;
// a file that raises a protection is applied. The import's contacts step, the
// return URL after a sibling's export and the archive a sibling receives. A conference added through
// the conference chooser's controller goes out with the export and comes back to that controller's
// list, invitation text and all, from the import into another store.
#include "ui/settings/SettingsFile.h"

#include "TestSupport.h"
#include "contacts/IOSAddressBook.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/AllowedInlineSender.h"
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

// Runs the settings file's functions against a StoreStack in a temporary directory that holds one
// account and two folders. A test typically puts the account and the static Settings into a known
// state, takes exported() as a base file, replaces some members, and passes the result to
// planImport() or import() before reading account and Settings again. The stack, the user manager
// and Settings are shared by the whole process, so SetUp installs or resets them and TearDown
// clears them for the next test.
class SettingsFileRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        // Code that is given just an account id, such as CustomMeetingsController::create, gets no
        // context passed in; the shared stack is what leads it to this store.
        StoreStack::setSharedInstance(stack);
        TKUserManager::resetSharedInstanceForTesting();
        context = stack->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"alice"_s, {}, u"pw"_s, false, QString(), context);
        account->setPrimarySMTPAddress(u"alice@example.test"_s);
        inbox =
            Folder::createFolderWithDisplayName(u"Inbox"_s, u"5"_s, u"0"_s, FolderTypeInbox, u"1"_s, account);
        // The third argument is the parent's id: Projects ("7") lies under Inbox ("5"). The
        // members for background refresh therefore name it by the path "Inbox/Projects", while the
        // swipe members use the id "7".
        projects = Folder::createFolderWithDisplayName(u"Projects"_s, u"7"_s, u"5"_s,
                                                       FolderTypeUserCreatedMail, u"1"_s, account);
        ASSERT_TRUE(context->save().ok());
    }
    void TearDown() override {
        // The Settings functions are static and take no store, so a value cached by this test
        // could otherwise be read by the next one.
        Settings::clearCachedSettings();
        StoreStack::setSharedInstance(nullptr);
        TKUserManager::resetSharedInstanceForTesting();
    }
    fnd::Result<SettingsFile::ImportReport> import(const QVariantMap& file,
                                                   const QString& sender = u"Alice@Example.test"_s) {
        return SettingsFile::importIntoAccount(file, account, sender);
    }
    // Reads the account and Settings as they are at the time of the call, so it has to come after
    // a test's set-up. The map is returned by value and can be edited freely.
    QVariantMap exported() { return SettingsFile::settingsAsDictionary(account); }

    // Declared first so that it is destroyed last: the directory is removed after the members that
    // refer to the store inside it.
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox;
    std::shared_ptr<Folder> projects;
};

TEST_F(SettingsFileRules, ExportLeavesOutEmptyMembersAndMovesToGoneFoldersBecomeMarkAsRead) {
    QVariantMap file = exported();
    // An absent member is not the same as "leave it alone" on import: a file without a signature
    // clears the account's, as the next test shows.
    EXPECT_FALSE(file.contains(u"signature"_s));
    EXPECT_FALSE(file.contains(u"emailNotificationSoundName"_s));
    EXPECT_FALSE(file.contains(u"customMeetings"_s));
    EXPECT_EQ(file.value(u"TekuSettingHeader"_s).toMap().value(u"urlscheme"_s), u"tvnmail"_s);

    // Both swipes are set to 2, move to a folder, but just one of the ids belongs to a folder. Up
    // goes out as "2" with the name "Projects"; down goes out as "3", mark as read, and without
    // its folder id, so that no importing device is told to move mail to a folder that is not
    // there.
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
    // isNull() holds for a null member as well as for a missing one, so either form is accepted
    // here; an empty string would not pass.
    EXPECT_TRUE(meeting.value(u"details"_s).isNull());

    // The bytes read back as the same object.
    const auto parsed = SettingsFile::parse(SettingsFile::serialize(file));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value(u"swipeUpFolderName"_s), u"Projects"_s);
}

TEST_F(SettingsFileRules, ImportAppliesTheRulesAndOnlyAdds) {
    // The signature gives the file's missing member something to clear, and signing is switched on
    // so that the file's false would be a real change if it were applied.
    account->setSignature(u"old"_s);
    account->setSmimeSignMessages(true);
    ASSERT_TRUE(context->save().ok());
    QVariantMap file = exported();
    file.remove(u"signature"_s); // an empty signature clears it
    // A code that is too high is not an error: 7 is taken as 3 and the import goes on. A negative
    // code is treated differently and refuses the whole file, as the table of bad members shows.
    file.insert(u"messagePreviewSwipeUpFunction"_s, u"7"_s);
    file.insert(u"messagePreviewSwipeDownFunction"_s, u"2"_s);
    // Folder "7" exists here, but it is called "Projects" and the file says "Projekte". The same
    // id can stand for another folder in another mailbox, so the id alone is not enough and the
    // swipe falls back to 3 instead of moving mail.
    file.insert(u"messagePreviewSwipeDownMoveFolderId"_s, u"7"_s);
    file.insert(u"swipeDownFolderName"_s, u"Projekte"_s);
    file.insert(u"folderPathsToAutoRefresh"_s, QStringList{u"Inbox/Projects"_s});
    file.insert(u"acceptAllSslCertificates"_s, u"YES"_s);
    file.insert(u"smimeSignMessages"_s, false);
    QVariantMap meeting;
    meeting.insert(u"title"_s, u"Room"_s);
    meeting.insert(u"details"_s, u"Dial 1"_s);
    // The same conference twice in one file has to end up as one, which is a different case from
    // importing the whole file a second time further down.
    file.insert(u"customMeetings"_s, QVariantList{meeting, meeting});
    const auto report = import(file);
    ASSERT_TRUE(report) << report.error().localizedDescription().toStdString();
    EXPECT_TRUE(account->signature().isEmpty());
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), 3);
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), 3) << "the folder's name differs";
    EXPECT_TRUE(projects->isUsingBackgroundSyncValue());
    EXPECT_FALSE(account->acceptAllSslCertificatesValue());
    EXPECT_TRUE(account->smimeSignMessagesValue());
    // Members that would lower a protection do not refuse the file. The rest is applied and the
    // report names the ones left out by their keys.
    EXPECT_EQ(report->notApplied, (QStringList{u"acceptAllSslCertificates"_s, u"smimeSignMessages"_s}));
    EXPECT_EQ(account->customMeetingsWithTitle(u"Room"_s, u"Dial 1"_s).size(), 1u);
    ASSERT_TRUE(import(file));
    EXPECT_EQ(account->customMeetings().size(), 1u) << "importing the same conference again adds none";
}

// Every member of the file with a value that differs from the account's, the protections each at
// its lowering value (what a forged settings mail sets): the plan's changes are the preferences, its
// skipped list the protections, the confirmation's text names each with its old and new value, and
// after the import every protection is as it was while every preference is the file's.
TEST_F(SettingsFileRules, AGeneratedFileWithEveryValueNeverLowersAProtection) {
    // The protections at their safe values; two allowed senders.
    account->setAcceptAllSslCertificatesValue(false);
    account->setSmimeEnabled(true);
    account->setSmimeSignMessages(true);
    account->setSmimeEncryptMessages(true);
    account->setSignature(u"Alice"_s);
    account->setEmailSyncFilter(u"3"_s);
    // Loading pictures in every mail also forgets the allowed senders, as the confirmation's line
    // for it says. Two senders still present after the import show that the skipped member has not
    // had this side effect either.
    ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(u"bob@example.test"_s, account, context));
    ASSERT_TRUE(AllowedInlineSender::createWithEmailAddress(u"carol@example.test"_s, account, context));
    ASSERT_TRUE(context->save().ok());
    // Each of these is the opposite of what the file will say. A member equal to the current value
    // is not a change and would be missing from the plan.
    Settings::setAutoLoadInlineImages(false);
    Settings::setAutoDownloadAttachmentsOnWifi(false);
    Settings::setAutoSyncToLocalContacts(false);
    Settings::setPromptForDelete(true);
    Settings::setOrganizeByThread(false);
    Settings::setWeekNumberEnabled(false);
    Settings::setMessagePreviewTapToRead(false);
    Settings::setMessagePreviewDoubleTapToFlag(false);
    Settings::setMessagePreviewSwipeUpFunction(1, QString());
    // The two orders are read and not set, and the file gets the opposite of whatever is found, so
    // both are changes from either starting value.
    const bool sortFirstLast = Settings::isContactsSortOrderFirstLast();
    const bool displayFirstLast = Settings::isContactsDisplayOrderFirstLast();

    QVariantMap file = exported();
    // The value types matter as much as the values. Many flags are the texts "YES" and "NO", but
    // smimeEnabled has to be a real boolean, the notification settings and the week day have to be
    // numbers, and emailSyncFilter has to be a text. smimeSignMessages is taken in both forms:
    // "NO" here and false in the test above.
    const QVariantMap values = {
        // Protections, each lowered.
        {u"acceptAllSslCertificates"_s, u"YES"_s},
        {u"autoLoadInlineImages"_s, u"YES"_s},
        {u"autoDownloadWifi"_s, u"YES"_s},
        {u"autoSyncToLocalContacts"_s, u"YES"_s},
        {u"smimeEnabled"_s, false},
        {u"smimeSignMessages"_s, u"NO"_s},
        {u"smimeEncryptMessages"_s, u"NO"_s},
        // Preferences.
        {u"promptForDelete"_s, u"NO"_s},
        {u"organizeByThread"_s, u"YES"_s},
        {u"calendarWeekNumberEnabled"_s, u"YES"_s},
        {u"contactsSortOrderUserPreference"_s, sortFirstLast ? u"NO"_s : u"YES"_s},
        {u"contactsDisplayOrderUserPreference"_s, displayFirstLast ? u"NO"_s : u"YES"_s},
        {u"messagePreviewTapToRead"_s, u"YES"_s},
        {u"messagePreviewDoubleTapToFlag"_s, u"YES"_s},
        {u"messagePreviewSwipeUpFunction"_s, u"2"_s},
        {u"messagePreviewSwipeUpMoveFolderId"_s, u"7"_s},
        {u"swipeUpFolderName"_s, u"Projects"_s},
        {u"showEmailNotificationSettings"_s, 1},
        {u"emailNotificationSoundName"_s, u"chime"_s},
        {u"showCalendarNotificationSettings"_s, 2},
        {u"calendarNotificationSoundName"_s, u"bell"_s},
        {u"appendSignature"_s, u"YES"_s},
        {u"signature"_s, u"Sent by \u202Eevil\u202C"_s},
        {u"emailSyncFilter"_s, u"5"_s},
        {u"isContinuousSpellCheckingEnabled"_s, u"YES"_s},
        {u"calendarWorkWeekStartsOnDay"_s, 7},
        {u"folderPathsToAutoRefresh"_s, QStringList{u"Inbox/Projects"_s, u"Inbox/Nowhere"_s}},
        {u"customMeetings"_s, QVariantList{QVariantMap{{u"title"_s, u"Bridge"_s},
                                                       {u"details"_s, u"https://meet.example.test/x"_s}}}},
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        file.insert(it.key(), it.value());

    // Planned before the import, while the account still has its old values, since each change
    // shows old and new. Planning itself writes nothing; the test of the bounds relies on that
    // when it plans a file and then finds the account unchanged.
    const auto plan = SettingsFile::planImport(file, account);
    ASSERT_TRUE(plan) << plan.error().localizedDescription().toStdString();
    QStringList changed;
    for (const auto& change : plan->changes)
        changed << change.key;
    QStringList skipped;
    for (const auto& change : plan->skipped)
        skipped << change.key;
    // The order is part of the comparison. It is the importer's own order and not that of the map,
    // which sorts by key and would put autoDownloadWifi directly after acceptAllSslCertificates.
    const QStringList protections = {u"acceptAllSslCertificates"_s, u"smimeEnabled"_s,
                                     u"smimeEncryptMessages"_s,     u"smimeSignMessages"_s,
                                     u"autoDownloadWifi"_s,         u"autoLoadInlineImages"_s,
                                     u"autoSyncToLocalContacts"_s};
    EXPECT_EQ(skipped, protections);
    // The table holds 21 preferences but 19 changes are expected:
    // messagePreviewSwipeUpMoveFolderId and swipeUpFolderName belong to the swipe function and are
    // reported as part of messagePreviewSwipeUpFunction.
    EXPECT_EQ(changed, (QStringList{u"showEmailNotificationSettings"_s, u"emailNotificationSoundName"_s,
                                    u"appendSignature"_s, u"signature"_s, u"emailSyncFilter"_s,
                                    u"isContinuousSpellCheckingEnabled"_s,
                                    u"showCalendarNotificationSettings"_s, u"calendarNotificationSoundName"_s,
                                    u"calendarWorkWeekStartsOnDay"_s, u"folderPathsToAutoRefresh"_s,
                                    u"customMeetings"_s, u"promptForDelete"_s, u"organizeByThread"_s,
                                    u"calendarWeekNumberEnabled"_s, u"contactsSortOrderUserPreference"_s,
                                    u"contactsDisplayOrderUserPreference"_s, u"messagePreviewTapToRead"_s,
                                    u"messagePreviewDoubleTapToFlag"_s, u"messagePreviewSwipeUpFunction"_s}))
        << "the folder that does not exist is not listed";

    // The confirmation's text: each change with its values, texts quoted, the outside text isolated.
    const QString text = SettingsFile::describePlan(*plan);
    // The signature contains U+202E and U+202C, which can reverse the direction of the text around
    // them. The confirmation leaves both out and sets the rest between the isolates U+2068 and
    // U+2069, so that it cannot disturb the arrow or the quotes. "Alice" and "Bridge" are expected
    // without isolates.
    const QString isolatedEvil = QChar(0x2068) + u"Sent by evil"_s + QChar(0x2069);
    // The codes have to appear as words: sync filter "3" to "5" reads "1 Week → 1 Month", and day
    // 7 reads "Saturday". The lines are searched for one by one, so their order is not checked
    // here.
    for (const QString& line :
         {QString(u"\u2022 Signature: \u201CAlice\u201D \u2192 \u201C"_s + isolatedEvil + u"\u201D"_s),
          u"\u2022 Mail to sync: 1 Week \u2192 1 Month"_s,
          u"\u2022 Mail notifications: Off \u2192 VIP Only"_s,
          u"\u2022 Conference added: \u201CBridge\u201D"_s,
          u"\u2022 Refresh in the background: \u201CInbox/Projects\u201D: On"_s,
          u"\u2022 Swipe up: Delete \u2192 Move to \u201CProjects\u201D"_s,
          u"\u2022 Work week starts on: Monday \u2192 Saturday"_s,
          u"\u2022 Ask before deleting: On \u2192 Off"_s, u"\u2022 Accept all certificates: Off \u2192 On"_s,
          u"\u2022 Load remote pictures in every mail (and forget the allowed senders): Off \u2192 On"_s,
          u"\u2022 Download attachments automatically on Wi-Fi: Off \u2192 On"_s,
          u"\u2022 S/MIME: On \u2192 Off"_s, u"\u2022 Sign messages: On \u2192 Off"_s,
          u"\u2022 Copy contacts to the address book: Off \u2192 On"_s})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin\n" << text.toStdString();
    // The heading divides the text into applied changes before it and skipped ones after it.
    // indexOf() gives -1 for a missing heading, and then every position found would count as lying
    // after it, hence the assertion first.
    const qsizetype notImported = text.indexOf(u"Not imported (a file never lowers a protection):"_s);
    ASSERT_GE(notImported, 0);
    EXPECT_GT(text.indexOf(u"Accept all certificates"_s), notImported) << "accept-all is among the skipped";
    EXPECT_LT(text.indexOf(u"Signature"_s), notImported);

    // The import is given the file and not the plan, so a report that agrees with the plan shows
    // that both follow the same rules.
    const auto report = import(file);
    ASSERT_TRUE(report) << report.error().localizedDescription().toStdString();
    EXPECT_EQ(report->notApplied, protections);
    EXPECT_EQ(report->applied.size(), plan->changes.size());
    // Drops the cached values, so that the checks of Settings below see what was stored and not
    // what the setters left in memory.
    Settings::clearCachedSettings();
    // No protection is lower.
    EXPECT_FALSE(account->acceptAllSslCertificatesValue());
    EXPECT_TRUE(account->smimeEnabledValue());
    EXPECT_TRUE(account->smimeSignMessagesValue());
    EXPECT_TRUE(account->smimeEncryptMessagesValue());
    EXPECT_FALSE(Settings::autoLoadInlineImages());
    EXPECT_EQ(account->allowedInlineSenders().size(), 2u);
    EXPECT_FALSE(Settings::autoDownloadAttachmentsOnWifi());
    // The contacts step is handed a settings map of its own and acts on this member, so a member
    // the import skipped has to be taken out of the map first; otherwise its "YES" could still
    // start the copy.
    EXPECT_FALSE(
        SettingsFile::withoutSkipped(file, report->notApplied).contains(u"autoSyncToLocalContacts"_s))
        << "the contacts step does not see the member";
    // Every preference is the file's.
    EXPECT_EQ(account->signature(), u"Sent by \u202Eevil\u202C"_s) << "stored as it came";
    EXPECT_EQ(account->emailSyncFilter(), u"5"_s);
    EXPECT_EQ(account->calendarWorkWeekStartsOnDayValue(), 7);
    EXPECT_EQ(account->showEmailNotificationSettingsValue(), 1);
    EXPECT_EQ(account->customMeetingsWithTitle(u"Bridge"_s, u"https://meet.example.test/x"_s).size(), 1u);
    EXPECT_TRUE(projects->isUsingBackgroundSyncValue());
    EXPECT_FALSE(Settings::getPromptForDelete());
    EXPECT_TRUE(Settings::OrganizeByThread());
    EXPECT_EQ(Settings::isContactsSortOrderFirstLast(), !sortFirstLast);
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), 2);
    EXPECT_EQ(Settings::messagePreviewSwipeUpMoveFolderId(), u"7"_s);
    // Imported again, nothing is left to change.
    const auto again = SettingsFile::planImport(file, account);
    ASSERT_TRUE(again);
    // The same file is now compared with the changed account, so the preferences are equal and
    // drop out. The skipped list is not looked at, because the protections still differ from the
    // file.
    EXPECT_TRUE(again->changes.empty()) << SettingsFile::describePlan(*again).toStdString();
    // The import turned both orders round, and they are put back to what was found at the start.
    Settings::setContactsSortOrderFirstLast(sortFirstLast);
    Settings::setContactsDisplayOrderFirstLast(displayFirstLast);
}

// A file may raise a protection, or leave it: each member at its raising value against an account
// where it is low is applied and listed as a change.
TEST_F(SettingsFileRules, AFileThatRaisesAProtectionIsApplied) {
    // The rule goes by the direction of a change and not by its key: acceptAllSslCertificates is
    // skipped above when it goes from off to on, and is applied here when it goes from on to off.
    account->setAcceptAllSslCertificatesValue(true);
    account->setSmimeEnabled(false);
    ASSERT_TRUE(context->save().ok());
    Settings::setAutoLoadInlineImages(true);
    Settings::setAutoDownloadAttachmentsOnWifi(true);
    // The file starts as an export, so an untouched member equals the current value and the plan
    // may list nothing but the four members inserted below.
    QVariantMap file = exported();
    file.insert(u"acceptAllSslCertificates"_s, u"NO"_s);
    file.insert(u"smimeEnabled"_s, true);
    file.insert(u"autoLoadInlineImages"_s, u"NO"_s);
    file.insert(u"autoDownloadWifi"_s, u"NO"_s);
    const auto plan = SettingsFile::planImport(file, account);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->skipped.empty());
    QStringList changed;
    for (const auto& change : plan->changes)
        changed << change.key;
    EXPECT_EQ(changed, (QStringList{u"acceptAllSslCertificates"_s, u"smimeEnabled"_s, u"autoDownloadWifi"_s,
                                    u"autoLoadInlineImages"_s}));
    const auto report = import(file);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->notApplied.isEmpty());
    Settings::clearCachedSettings();
    EXPECT_FALSE(account->acceptAllSslCertificatesValue());
    EXPECT_TRUE(account->smimeEnabledValue());
    EXPECT_FALSE(Settings::autoLoadInlineImages());
    EXPECT_FALSE(Settings::autoDownloadAttachmentsOnWifi());
}

TEST_F(SettingsFileRules, BadFilesAndOutsidersAreRefusedAndChangeNothing) {
    // Parsing refuses in stages. The bytes have to be a JSON object, so the array [1] is NotJson
    // although it is valid JSON; the header has to be present; and its urlscheme has to be a text,
    // so the number 3 counts as no header.
    EXPECT_EQ(SettingsFile::parse("not json").error().code(), SettingsFile::NotJson);
    EXPECT_EQ(SettingsFile::parse("[1]").error().code(), SettingsFile::NotJson);
    EXPECT_EQ(SettingsFile::parse(R"({"promptForDelete":"YES"})").error().code(), SettingsFile::NoHeader);
    EXPECT_EQ(SettingsFile::parse(R"({"TekuSettingHeader":{"urlscheme":3}})").error().code(),
              SettingsFile::NoHeader);

    account->setSignature(u"kept"_s);
    account->setCalendarWorkWeekStartsOnDayValue(2);
    ASSERT_TRUE(context->save().ok());
    const QVariantMap good = exported();
    // The file itself is a good one here, so the refusal can come from the sender alone. An empty
    // sender is refused like a wrong one and does not switch the check off.
    EXPECT_EQ(import(good, u"bob@example.test"_s).error().code(), SettingsFile::NotFromAccount);
    EXPECT_EQ(import(good, QString()).error().code(), SettingsFile::NotFromAccount);
    // Each row spoils one member by type or by range. The day 4 is refused although it is a
    // number, and so is the fraction 2.5; emailSyncFilter is refused as the text "6" and also as
    // the number 3; a sound name may not contain a path.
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
        // The signature is a valid change in the other rows, so an import that wrote member by
        // member could leave "changed" behind; finding "kept" shows that the whole file is checked
        // before anything is written. The signature's own row has to keep its bad value. The
        // std::string makes == compare the characters and not the addresses of two literals.
        file.insert(u"signature"_s, c.key == std::string("signature") ? c.value : QVariant(u"changed"_s));
        const auto refused = import(file);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code(), SettingsFile::BadMember);
        // The message has to name the member, which also proves that the refusal came from this
        // row and not from another member of the file.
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
    // The address book keeps its cards as files below this root, so the copies can be counted by
    // looking in the directory.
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
    // Each row after the first changes one condition of the successful case. The row in Settings
    // is on afterwards if the contacts were copied or if it was on before; an attempt that is
    // turned down leaves it off and copies nothing.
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
        // The cards written by the first case would otherwise be counted in the later ones. The
        // directory itself is removed along with its content, so it has to be created again.
        QDir(book.path()).removeRecursively();
        QDir().mkpath(book.path());
        Settings::setAutoSyncToLocalContacts(c.rowBefore);
        IOSAddressBook::setAuthorizationStatus(c.access);
        IOSAddressBook::setContactsSyncEnabledForExchange(c.deviceSyncsExchange);
        // The answer comes through a callback that may run after the call has returned. The
        // optional tells "no answer yet" from every status, including one whose value is zero.
        std::optional<SettingsExportImportManager::ContactExportStatus> status;
        SettingsExportImportManager::exportLocalContactsWithSettings(
            {{u"autoSyncToLocalContacts"_s, c.fileSays}}, account->accountId(),
            [&status](SettingsExportImportManager::ContactExportStatus got) { status = got; });
        ASSERT_TRUE(testsupport::waitUntil([&status] { return status.has_value(); }, 30));
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(Settings::autoSyncToLocalContacts(), c.rowAfter);
        qsizetype copies = 0;
        // The cards lie one level down, in a directory for each collection. Adding up all of them
        // also catches a copy that went into a collection nobody expected.
        for (const QString& collection : QDir(book.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copies += QDir(book.filePath(collection)).entryList({u"*.vcf"_s}, QDir::Files).size();
        EXPECT_EQ(copies, c.copies);
        // An alert left open by one case would still be visible in the next one, so whatever is
        // showing is closed through its cancel button.
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
    // Both values are static and outlive this fixture, so they are set back for the tests that
    // follow.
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
    // One member for each kind of value that has to survive the archive: a nested map, a boolean,
    // whole numbers of both signs, a fraction and a list.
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
    // The 64-bit pattern of -3, read as an unsigned number, would come back as
    // 18446744073709551613.
    EXPECT_EQ(back->value(u"offset"_s).toDouble(), -3.0) << "a negative number is not wrapped round";
    EXPECT_EQ(back->value(u"names"_s).toStringList(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(back->value(u"TekuSettingHeader"_s).toMap(), header);
    // The bytes begin with the signature of a binary property list, so looking at the start is not
    // enough; the refusal has to come from reading the rest.
    EXPECT_FALSE(SettingsExportImportManager::unarchiveSettings("bplist00garbage"));
}

namespace {
// The chooser's side of the conference controller: the details screen a stand-in that saves what it
// was given at once, the lists recorded.
struct ChooserStandIn : ExternalMeetingControllerDelegate, CustomMeetingScreens {
    // Each answer replaces the one before, and a missing list counts as an empty one. Label and
    // invitation are joined into one string so that a single comparison covers both.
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
    // onSave runs before this function returns, so createMeeting() can finish within its own call
    // and the test may check created directly afterwards. The subject is passed on as it came in;
    // just the details are replaced by typedDetails.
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
    // The text has a comma, a hash, a plus sign and a line break in it, characters that a careless
    // step between the store, the JSON and the list could lose or change.
    chooser->typedDetails = u"Dial 555 0100, code 42#\nOr +44 20 7946 0000"_s;
    // The same object is passed twice because it plays both roles: the delegate that gets the
    // results and the screens that ask for the details.
    const auto controller = CustomMeetingsController::create(account->accountId(), chooser, chooser);
    controller->createMeeting(u"Bridge 7"_s, std::nullopt, std::nullopt, false, false);
    ASSERT_TRUE(chooser->created);
    // The export reads the store (the controller saved from a context of its own).
    const auto reader = ManagedObjectContextUtils::createContext();
    // The account is looked up again in the new context. exported() would go through the fixture's
    // own account object, which belongs to a different context.
    const QVariantMap file = SettingsFile::settingsAsDictionary(
        TKExchangeAccount::findWithAccountId(account->accountId(), reader));
    ASSERT_EQ(file.value(u"customMeetings"_s).toList().size(), 1);
    const QByteArray bytes = SettingsFile::serialize(file);

    // Another device: a new store with the same account, the file imported there.
    QTemporaryDir otherDocuments;
    ASSERT_TRUE(otherDocuments.isValid());
    auto other = std::make_shared<StoreStack>(otherDocuments.path());
    // From here on a lookup by account id goes to the second store. The account created below has
    // the same host, user and address as the first, which the sender check of the import needs.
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
    // Saved before the second controller is made, because a controller works on the store through
    // a context of its own and would not see unsaved conferences.
    ASSERT_TRUE(otherContext->save().ok());

    const auto otherChooser = std::make_shared<ChooserStandIn>();
    // The list is compared right after this statement, so the test relies on listMeetings()
    // answering before it returns.
    CustomMeetingsController::create(otherAccount->accountId(), otherChooser, otherChooser)->listMeetings();
    EXPECT_EQ(otherChooser->listed,
              QStringList{u"Bridge 7 | Dial 555 0100, code 42#\nOr +44 20 7946 0000"_s});
    // The fixture's stack becomes the shared one again before the second stack and its temporary
    // directory go out of scope.
    StoreStack::setSharedInstance(stack);
}

// What a file may carry: each bound as a table, a value at it taken and one past it refusing the
// whole file (nothing changes); a file of more than kMaxFileBytes is refused before it is read.
// A 10 MB signature was imported, and 200,000 conferences did not end their plan in 10 minutes.
TEST_F(SettingsFileRules, WhatAFileMayCarryIsBounded) {
    account->setSignature(u"kept"_s);
    ASSERT_TRUE(context->save().ok());
    const QVariantMap good = exported();
    // The number comes first and the filling is cut off behind it, so the titles stay different
    // and no two entries count as the same conference. With titleLength 8, entry 12 is "12" plus
    // eight "t", cut to "12tttttt".
    const auto conferences = [](qsizetype count, qsizetype titleLength, qsizetype detailsLength) {
        QVariantList list;
        for (qsizetype i = 0; i < count; ++i) {
            const QString n = QString::number(i);
            list.append(
                QVariantMap{{u"title"_s, QString(n + QString(titleLength, u't')).left(titleLength)},
                            {u"details"_s, QString(n + QString(detailsLength, u'd')).left(detailsLength)}});
        }
        return list;
    };
    // Built like the conferences: entry 3 at length 8 is "3ppppppp". No folder has such a path,
    // which is no error in a file, so the row at the bound can still be planned.
    const auto paths = [](qsizetype count, qsizetype length) {
        QStringList list;
        for (qsizetype i = 0; i < count; ++i)
            list << QString(QString::number(i) + QString(length, u'p')).left(length);
        return list;
    };
    const qsizetype text = SettingsFile::kMaxTextLength;
    // Each row tests one limit by itself. The rows for a count use texts of 8 characters and the
    // rows for a length use a single entry, so a refusal cannot come from the other limit.
    const struct {
        const char* key;
        QVariant atBound;
        QVariant pastBound;
    } bounds[] = {
        {"signature", QString(SettingsFile::kMaxSignatureLength, u's'),
         QString(SettingsFile::kMaxSignatureLength + 1, u's')},
        {"customMeetings", conferences(SettingsFile::kMaxConferences, 8, 8),
         conferences(SettingsFile::kMaxConferences + 1, 8, 8)},
        {"customMeetings", conferences(1, SettingsFile::kMaxConferenceTitleLength, 8),
         conferences(1, SettingsFile::kMaxConferenceTitleLength + 1, 8)},
        {"customMeetings", conferences(1, 8, SettingsFile::kMaxConferenceDetailsLength),
         conferences(1, 8, SettingsFile::kMaxConferenceDetailsLength + 1)},
        {"folderPathsToAutoRefresh", paths(SettingsFile::kMaxFolderPaths, 8),
         paths(SettingsFile::kMaxFolderPaths + 1, 8)},
        {"folderPathsToAutoRefresh", paths(1, text), paths(1, text + 1)},
        {"calendarLastSeenContext", QString(text, u'c'), QString(text + 1, u'c')},
        {"swipeUpFolderName", QString(text, u'f'), QString(text + 1, u'f')},
        {"messagePreviewSwipeDownMoveFolderId", QString(text, u'7'), QString(text + 1, u'7')},
    };
    for (const auto& c : bounds) {
        SCOPED_TRACE(c.key);
        QVariantMap file = good;
        file.insert(QString::fromUtf8(c.key), c.atBound);
        // The value at the bound is planned and not imported, so the account stays as it was for
        // the next row. The value past it replaces the first one under the same key and goes
        // through the import, where nothing may be written.
        EXPECT_TRUE(SettingsFile::planImport(file, account));
        file.insert(QString::fromUtf8(c.key), c.pastBound);
        const auto refused = import(file);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code(), SettingsFile::BadMember);
        EXPECT_TRUE(refused.error().localizedDescription().contains(QString::fromUtf8(c.key)));
        EXPECT_EQ(account->signature(), u"kept"_s);
        EXPECT_TRUE(account->customMeetings().empty());
    }

    // The file's own size, and the header's names.
    QVariantMap large = good;
    // Each "s" takes one byte in the file, so this signature alone fills the limit and the rest of
    // the JSON goes past it. The error has to be TooLarge, which parse() reports before any rule
    // for a single member is applied.
    large.insert(u"signature"_s, QString(SettingsFile::kMaxFileBytes, u's'));
    const QByteArray bytes = SettingsFile::serialize(large);
    ASSERT_GT(bytes.size(), SettingsFile::kMaxFileBytes);
    EXPECT_EQ(SettingsFile::parse(bytes).error().code(), SettingsFile::TooLarge);
    EXPECT_TRUE(SettingsFile::parse(SettingsFile::serialize(good)));
    QVariantMap named = good;
    // The header is checked while parsing and not with the other members, so a name one character
    // too long gives NoHeader where a member would give BadMember.
    named.insert(QString::fromUtf16(SettingsFile::kHeaderKey),
                 QVariantMap{{u"urlscheme"_s, u"tvnmail"_s}, {u"appname"_s, QString(text + 1, u'a')}});
    EXPECT_EQ(SettingsFile::parse(SettingsFile::serialize(named)).error().code(), SettingsFile::NoHeader);
}

// Each value of the confirmation is quoted on one line: a conference title that holds a line break,
// control characters and "• S/MIME: On → On" stays inside its quotes on its change's line, so no
// line of the list reads as a change of its own; a long value is cut with an ellipsis.
TEST_F(SettingsFileRules, ValuesAreShownQuotedOnTheirChangesLine) {
    QVariantMap file = exported();
    // The line feed and U+2028, which is a line separator but no control character, each end up as
    // one space. The escape character is dropped and its "[31m" stays behind as plain text, and
    // the carriage return at the end disappears.
    const QString forged =
        u"Room\n\u2022 S/MIME: On \u2192 On\x1B[31m\u2028\u2022 Sign messages: On \u2192 On\r"_s;
    file.insert(u"customMeetings"_s,
                QVariantList{QVariantMap{{u"title"_s, forged}, {u"details"_s, u"d"_s}},
                             QVariantMap{{u"title"_s, QString(200, u'x')}, {u"details"_s, u"d"_s}}});
    // The tab in front and U+0085 at the end are trimmed, the two spaces become one, and U+0001,
    // U+007F and U+009B vanish without leaving a gap, so "re" and "gards" join up and the line
    // reads "Best regards".
    file.insert(u"signature"_s, QString(u"\t"_s + QChar(0x01) + u"Best"_s + QChar(0x7F) + u"  re"_s +
                                        QChar(0x9B) + u"gards"_s + QChar(0x85)));
    const auto plan = SettingsFile::planImport(file, account);
    ASSERT_TRUE(plan);
    // A break that survived inside a value would split its line here, so finding the complete line
    // in the list proves that the value stayed on it.
    const QStringList lines = SettingsFile::describePlan(*plan).split(u'\n');
    EXPECT_TRUE(lines.contains(
        u"\u2022 Conference added: \u201CRoom \u2022 S/MIME: On \u2192 On[31m \u2022 Sign messages: On \u2192 On\u201D"_s))
        << lines.join(u'\n').toStdString();
    // The title has 200 characters; 59 of them and the ellipsis remain, which makes 60 between the
    // quotes.
    EXPECT_TRUE(lines.contains(u"\u2022 Conference added: \u201C"_s + QString(59, u'x') + QChar(0x2026) +
                               QChar(0x201D)));
    // The account has no signature yet. The missing value is shown as (none) without quotes, so it
    // cannot be confused with a signature that consists of that text.
    EXPECT_TRUE(lines.contains(u"\u2022 Signature: (none) \u2192 \u201CBest regards\u201D"_s))
        << lines.join(u'\n').toStdString();
    for (const QString& line : lines) {
        // The S/MIME members come unchanged from the export, so there is no true change to list
        // and a line with such a beginning could come from the title alone.
        EXPECT_FALSE(line.startsWith(u"\u2022 S/MIME"_s) || line.startsWith(u"\u2022 Sign messages"_s))
            << line.toStdString();
        // This category covers the control characters, U+007F to U+009F among them, but not
        // U+2028; the comparison of the complete line above takes care of that one.
        for (const QChar c : line)
            EXPECT_NE(c.category(), QChar::Other_Control) << line.toStdString();
    }
}

} // namespace settings_file_test
