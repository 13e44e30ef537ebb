// The settings rows, their cache and the configuration file written after settings change.
#include "../management/ManagementTestSupport.h"
#include "StoreTestSupport.h"
#include "logging/TvnLogManager.h"
#include "platform/foundation/Locale.h"
#include "store/ListenerServiceItem.h"

#include <QtCore/QDir>
#include <atomic>
#include <thread>

namespace settings_tests {

using namespace localstoretest;

namespace {

// Tells three states apart: the value, "NULL" for a row without one, and "<no row>". The aggregate
// query returns a line even when nothing matches, so the count has to be looked at. It does not
// report duplicates; tests that care about them count the rows themselves.
QString storedValue(const QString& path, const QString& name) {
    const auto rows = testsupport::querySqliteFile(
        path,
        QStringLiteral("SELECT IFNULL(value, 'NULL'), COUNT(*) FROM Settings WHERE name = '%1'").arg(name));
    if (!rows || rows->empty() || rows->front().value(1) == QStringLiteral("0"))
        return QStringLiteral("<no row>");
    return rows->front().value(0);
}

// Writes a row's value behind the store's back (another process changing the file).
void overwrite(const QString& path, const QString& name, const QString& value) {
    // Python receives the path, name and value as arguments 1 to 3. UPDATE changes an existing row
    // and adds none, so the setting has to be read or written once before this is called.
    ASSERT_TRUE(
        testsupport::runPython(QStringLiteral("import sqlite3, sys\n"
                                              "db = sqlite3.connect(sys.argv[1])\n"
                                              "db.execute('UPDATE Settings SET value = ? WHERE name = ?', "
                                              "(sys.argv[3], sys.argv[2]))\n"
                                              "db.commit()\n"),
                               {path, name, value}));
}

// Each account has its own directory below the logs directory, named after its id, so the tests
// can look for the file of the account they logged on.
QString configurationFile(const QString& accountId) {
    return QDir(TvnLogManager::logsDirectory().value_or(QString()))
        .filePath(accountId + QStringLiteral("/TvnLog_MailConfiguration.txt"));
}

// Takes the number of log lines as the number of writes. Tests compare it with a count taken
// beforehand, so lines logged earlier do not matter.
size_t configurationWrites() {
    return testsupport::loggedLinesContaining(QStringLiteral("Updating policies in core data, policies are:"))
        .size();
}

} // namespace

TEST_F(LocalStoreTest, AFirstReadStoresTheDefault) {
    // Nothing is stored up front: the row appears with the read that follows, which writes the
    // default as "YES".
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("organizeByThread")), QStringLiteral("<no row>"));
    EXPECT_TRUE(Settings::OrganizeByThread());
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("organizeByThread")), QStringLiteral("YES"));
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), 3);
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), 1);
    EXPECT_EQ(Settings::lastSeenCalendarContext(), QStringLiteral("None"));
    EXPECT_FALSE(Settings::autoLoadInlineImages());
    EXPECT_TRUE(Settings::getPromptForDelete());
    EXPECT_TRUE(Settings::messagePreviewTapToRead());
    // Unmanaged: the policy defaults are off.
    EXPECT_FALSE(Settings::autoDownloadAttachmentsOnWifi());
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("autoDownloadWifi")), QStringLiteral("NO"));
    // One row per name, however often it is read.
    Settings::clearCachedSettings();
    // With the cache empty, this read has to go to the store. It must find the row from the first
    // read and not add another.
    EXPECT_TRUE(Settings::OrganizeByThread());
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM Settings WHERE name = 'organizeByThread'")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));
}

// A policy supplies the default at the moment the row is created. After that the row counts, so a
// policy that changes later does not alter a value that is already stored.
TEST_F(LocalStoreTest, PolicyDefaultsAreTakenOnceAtCreation) {
    mgmttest::ManagementBundle bundle;
    bundle.install();
    bundle.setData(QJsonObject{{QStringLiteral("policies"),
                                QJsonObject{{QStringLiteral("WeekNumberEnabled"), QStringLiteral("true")}}}});
    // This first read creates the row while the policy says true.
    EXPECT_TRUE(Settings::weekNumberEnabled());
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("calendarWeekNumberEnabled")), QStringLiteral("YES"));
    bundle.setData(QJsonObject{{QStringLiteral("policies"), QJsonObject{{QStringLiteral("WeekNumberEnabled"),
                                                                         QStringLiteral("false")}}}});
    // Without this the last check would be answered from the cache and would say nothing about the
    // stored row.
    Settings::clearCachedSettings();
    // The policy now says false, but the row still holds "YES".
    EXPECT_TRUE(Settings::weekNumberEnabled());
}

TEST_F(LocalStoreTest, TypedWritesKeepTheCacheInStep) {
    // Writing through a setter updates both the row and the cache, which is why the changed row
    // goes unnoticed by the read below.
    Settings::setPromptForDelete(false);
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("promptForDelete")), QStringLiteral("NO"));
    // The next read is answered from the cache: a change behind the store's back is not seen ...
    overwrite(storePath(), QStringLiteral("promptForDelete"), QStringLiteral("YES"));
    EXPECT_FALSE(Settings::getPromptForDelete());
    // ... until the cache is cleared.
    Settings::clearCachedSettings();
    EXPECT_TRUE(Settings::getPromptForDelete());

    // Numbers are stored as text like the other settings, here "100".
    Settings::setSideMenuGrabTabPortraitBottom(100);
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("sideMenuGrabTabPortraitYBottom")),
              QStringLiteral("100"));
    Settings::setLastSeenCalendarContext(QStringLiteral("Week"));
    // Emptied so that the two reads below have to get their values back from the stored text.
    Settings::clearCachedSettings();
    EXPECT_EQ(Settings::lastSeenCalendarContext(), QStringLiteral("Week"));
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), 100);
}

// Each text is written once and read both as a boolean and as an integer, because a row stores
// plain text and the getter chooses the meaning.
TEST_F(LocalStoreTest, StoredTextIsReadWithThePlatformsRules) {
    struct Case {
        const char* text;
        bool boolean;
        qint64 integer;
    };
    // Leading spaces, a sign and zeros are skipped before the first telling character. "  -0012"
    // reaches the 1, so it is true, and as a number it is -12. "000" has nothing after its zeros
    // and is false. Letters such as Y or t make a text true but give the integer 0. Digits count
    // up to the first other character, so "+42x" is 42, while "x1" fails at once for both.
    const Case cases[] = {{"YES", true, 0},   {"yes", true, 0},  {"NO", false, 0},  {"  -0012", true, -12},
                          {"007", true, 7},   {"000", false, 0}, {"true", true, 0}, {"", false, 0},
                          {"+42x", true, 42}, {"x1", false, 0},  {" t", true, 0}};
    Settings::setSettingWithNameToStringValue(QStringLiteral("custom"), QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(
            Settings::setSettingWithNameToStringValue(QStringLiteral("custom"), QString::fromUtf8(c.text)));
        EXPECT_EQ(Settings::getBooleanValueForSettingWithName(QStringLiteral("custom")), c.boolean);
        EXPECT_EQ(Settings::getIntegerValueForSettingWithName(QStringLiteral("custom")), c.integer);
    }
    // A name without a default gets a row without value.
    EXPECT_TRUE(Settings::getStringValueForSettingWithName(QStringLiteral("unknownSetting")).isNull());
    // Reading an unknown name leaves a trace: the row exists afterwards, and its value is SQL NULL
    // rather than an empty text.
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("unknownSetting")), QStringLiteral("NULL"));
}

TEST_F(LocalStoreTest, ContactOrdersFollowTheLocaleUntilChosen) {
    struct Restore {
        // The language is set for the whole process, so it has to be undone even if an assertion
        // ends the test early, which a destructor guarantees. The locale is told afterwards so
        // that it reads the environment again.
        ~Restore() {
            qunsetenv("LANGUAGE");
            fnd::Locale::currentLocaleDidChange();
        }
    } restore;
    for (const char* language : {"ja", "ko", "zh-Hans", "de", "en"}) {
        SCOPED_TRACE(language);
        qputenv("LANGUAGE", language);
        // The order matters: first the environment, then the locale that reads it, then the
        // settings cache, which could still hold the answer for the previous language.
        fnd::Locale::currentLocaleDidChange();
        Settings::clearCachedSettings();
        // For Japanese, Korean and Chinese the last name comes first, for German and English the
        // first name.
        const bool lastNameFirst = std::string(language) == "ja" || std::string(language) == "ko" ||
                                   std::string(language) == "zh-Hans";
        EXPECT_EQ(Settings::isContactsSortOrderFirstLast(), !lastNameFirst);
        EXPECT_EQ(Settings::isContactsDisplayOrderFirstLast(), !lastNameFirst);
    }
    // Once chosen, the order is stored under a name of its own and wins over the locale.
    Settings::setContactsSortOrderFirstLast(true);
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("contactsSortOrderUserPreference")),
              QStringLiteral("YES"));
    // Japanese is the case that matters, since its own default would be false. It is also the
    // language left in place for the last check.
    for (const char* language : {"en", "ja"}) {
        qputenv("LANGUAGE", language);
        fnd::Locale::currentLocaleDidChange();
        Settings::clearCachedSettings();
        EXPECT_TRUE(Settings::isContactsSortOrderFirstLast());
    }
    EXPECT_FALSE(Settings::isContactsDisplayOrderFirstLast()); // not chosen: still the locale's
}

// Installs display facts for one test; the process-wide provider is emptied again at the end.
struct DisplayFactsForTest {
    explicit DisplayFactsForTest(Settings::DisplayFacts facts) {
        // The provider keeps its own copy of the facts and returns the same ones at each call, so
        // it does not depend on this object's members.
        Settings::setDisplayFactsProvider([facts] { return facts; });
    }
    // Without this, later tests would compute their positions with this test's display.
    ~DisplayFactsForTest() { Settings::setDisplayFactsProvider(nullptr); }
    // A copy would empty the provider when it is destroyed, while the original is still meant to
    // be in force.
    DisplayFactsForTest(const DisplayFactsForTest&) = delete;
    DisplayFactsForTest& operator=(const DisplayFactsForTest&) = delete;
};

TEST_F(LocalStoreTest, NegativeGrabTabPositionsCountFromTheBottom) {
    // Without display facts from above: a phone of 375 x 667 points.
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), 667 - 90);
    // Portrait counts from the longer side and landscape from the shorter one: 667 - 90 = 577 and
    // 375 - 162 = 213.
    EXPECT_EQ(Settings::sideMenuGrabTabLandscapeBottom(), 375 - 162);
    Settings::setSideMenuGrabTabPortraitBottom(100);
    // A position that is not negative is returned as it is, without looking at the screen.
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), 100);

    // The stored offset is counted from the bottom of the screen as it is at each read.
    Settings::clearCachedSettings();
    const DisplayFactsForTest taller({false, QSizeF(414, 896)});
    // The row still holds -162 from the first read; only the screen has changed, so the result
    // moves from 213 to 414 - 162 = 252. Storing the computed position instead would tie it to the
    // old screen.
    EXPECT_EQ(Settings::sideMenuGrabTabLandscapeBottom(), 414 - 162);
}

TEST_F(LocalStoreTest, GrabTabDefaultsFollowTheIdiomHandedDown) {
    // The first value selects the other set of defaults. The size is given with the longer side
    // first, and portrait still uses 1024 and landscape 768, so the sides are chosen by length and
    // not by their place in QSizeF.
    const DisplayFactsForTest pad({true, QSizeF(1024, 768)});
    EXPECT_EQ(Settings::sideMenuGrabTabPortraitBottom(), 1024 - 264);
    EXPECT_EQ(Settings::sideMenuGrabTabLandscapeBottom(), 768 - 352);
    // The default itself is the negative offset as text; it becomes a position only when the
    // setting is read.
    EXPECT_EQ(Settings::defaultValueForSettingNamed(QStringLiteral("sideMenuGrabTabPortraitYBottom")),
              QStringLiteral("-264"));
}

TEST_F(LocalStoreTest, SwipeFunctionsAndTheirFolders) {
    // With function 2 the folder id is stored alongside it, in a row of its own.
    Settings::setMessagePreviewSwipeUpFunction(2, QStringLiteral("folder-7"));
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("messagePreviewSwipeUpFunction")), QStringLiteral("2"));
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("messagePreviewSwipeUpMoveFolderId")),
              QStringLiteral("folder-7"));
    // With function 1 the folder passed in is ignored and folder-7 stays, so the earlier target is
    // still there if function 2 is chosen again.
    Settings::setMessagePreviewSwipeUpFunction(1, QStringLiteral("folder-8"));
    EXPECT_EQ(Settings::messagePreviewSwipeUpOperation(), 1);
    EXPECT_EQ(Settings::messagePreviewSwipeUpMoveFolderId(), QStringLiteral("folder-7"));

    Settings::setMessagePreviewSwipeDownFunction(2, QStringLiteral("folder-9"));
    // The swipe down pair is read back from the store, which shows that its rows are separate from
    // those for swipe up.
    Settings::clearCachedSettings();
    EXPECT_EQ(Settings::messagePreviewSwipeDownOperation(), 2);
    EXPECT_EQ(Settings::messagePreviewSwipeDownMoveFolderId(), QStringLiteral("folder-9"));
}

// A null value is not answered from the cache. The first read leaves a row without value, and the
// next read goes to the store again, so a folder id written from elsewhere is seen although nobody
// cleared the cache.
TEST_F(LocalStoreTest, AnUnsetFolderIdIsAskedForAgain) {
    EXPECT_TRUE(Settings::messagePreviewSwipeUpMoveFolderId().isNull());
    EXPECT_EQ(storedValue(storePath(), QStringLiteral("messagePreviewSwipeUpMoveFolderId")),
              QStringLiteral("NULL"));
    overwrite(storePath(), QStringLiteral("messagePreviewSwipeUpMoveFolderId"),
              QStringLiteral("from-elsewhere"));
    EXPECT_EQ(Settings::messagePreviewSwipeUpMoveFolderId(), QStringLiteral("from-elsewhere"));
}

TEST_F(LocalStoreTest, TheConfigurationTextOfTheLoggedOnAccount) {
    // With nobody logged on there is no account to describe, and the text is empty.
    EXPECT_TRUE(Settings::description().isEmpty());

    const auto main = mainContext();
    const auto account = makeAccount(main);
    account->setServerType(QStringLiteral("Microsoft-IIS/10.0"));
    account->setEasVersion(QStringLiteral("14.1"));
    // This value appears in the text as syncPeriod=3.
    account->setPrimitiveEmailSyncFilter(QStringLiteral("3"));
    makeFolder(account, QStringLiteral("inbox"), FolderTypeInbox)->setIsUsingBackgroundSyncValue(true);
    makeFolder(account, QStringLiteral("sent"), FolderTypeSentItems);
    // The outbox is there to be left out: the expected text lists the inbox and Sent Items but not
    // this folder.
    makeFolder(account, QStringLiteral("outbox"), FolderTypeOutbox);
    auto item = ListenerServiceItem::findOrCreateWithWithAccountId(account->accountId(), main);
    // Only the part before the first "$" may appear in the text, so that the rest of the token
    // does not reach a file meant for logs.
    item->setListenerServiceToken(QStringLiteral("token-part$secret-part$more"));
    ASSERT_TRUE(main->save());
    TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());

    const QString text = Settings::description();
    // The whole text is compared, so the order of the lines counts as well. The settings lines
    // show the defaults, since none of them was changed, and the last line has no newline after
    // it.
    const QString expected = QStringLiteral("AutoRefreshFolderState=\n"
                                            "folderId=inbox, type:2 UsingBackgroundSyncValue=1\n"
                                            "folderId=sent, type:5 UsingBackgroundSyncValue=0\n"
                                            "showPromptForDelete=1\n"
                                            "organizeByThread=1\n"
                                            "autoDownloadAttachmentsOnWifi=0\n"
                                            "autoLoadInlineImages=0\n"
                                            "syncPeriod=3\n"
                                            "ContactsSortOrderFirstLast=1\n"
                                            "ContactsDisplayOrderFirstLast=1\n"
                                            "autoSyncToLocalContacts=0\n"
                                            "weekNumberEnabled=0\n"
                                            "Server Type=Microsoft-IIS/10.0 (Microsoft Exchange)\n"
                                            "Server EAS Version=14.1\n"
                                            "Type of auth=Domain login\n"
                                            "Push notification listener service token: token-part");
    EXPECT_EQ(text, expected);

    // Without a token the line stays and says "nil", so a reader can tell a missing token from a
    // missing line.
    item->setListenerServiceToken(QString());
    ASSERT_TRUE(main->save());
    EXPECT_TRUE(
        Settings::description().endsWith(QStringLiteral("Push notification listener service token: nil")));
}

TEST_F(LocalStoreTest, ConfigurationWritesFromAWorkerThreadAreDebounced) {
    const auto main = mainContext();
    const auto account = makeAccount(main);
    ASSERT_TRUE(main->save());
    TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
    // Every row the configuration text reads exists from here on (its request is still pending).
    ASSERT_FALSE(Settings::description().isEmpty());
    // Set after the first reads have created their rows and before the burst. The interval is long
    // enough for the three changes to fall into one wait.
    SettingsLogger::sharedInstance().setDebounceInterval(0.4);
    // Taken just before the changes, so that exactly one more write can be demanded at the end.
    const size_t before = configurationWrites();

    // Three changes in a burst on a thread that runs no loop of its own.
    std::thread worker([] {
        Settings::setPromptForDelete(false);
        Settings::setAutoLoadInlineImages(true);
        Settings::setOrganizeByThread(false);
    });
    // Joined before waiting, so all three changes have been made and the thread is gone when the
    // delayed write is due.
    worker.join();
    const QString path = configurationFile(account->accountId());
    // Both the log line and the file are awaited, because the line may appear before the file
    // does.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return configurationWrites() > before && QFile::exists(path); }, 10.0));
    // No second write follows.
    testsupport::waitUntil([] { return false; }, 1.0);
    // The extra second is more than twice the interval of 0.4, so a second delayed write would
    // have shown up by now.
    EXPECT_EQ(configurationWrites(), before + 1);
    const QByteArray content = fnd::FileManager::readData(path).valueOr(QByteArray());
    // The file holds the results of all three changes, so the write took place after the last of
    // them and not after the first.
    EXPECT_TRUE(content.contains("showPromptForDelete=0\norganizeByThread=0\n"));
    EXPECT_TRUE(content.contains("autoLoadInlineImages=1\n"));
}

// The change is made as in the test above, but no account is logged on, so there is no directory
// to write to and no text to put there.
TEST_F(LocalStoreTest, NoConfigurationFileWithoutALoggedOnAccount) {
    SettingsLogger::sharedInstance().setDebounceInterval(0.1);
    const size_t before = configurationWrites();
    Settings::setPromptForDelete(false);
    // The condition stays false, so the full second passes. That is ten times the interval, enough
    // for a pending write to come through if there were one.
    testsupport::waitUntil([] { return false; }, 1.0);
    EXPECT_EQ(configurationWrites(), before);
}

} // namespace settings_tests
