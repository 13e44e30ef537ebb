/*
 * Runs UserDefaults against real plist files and checks its answers both through its getters and
 * straight from disk. The fixture derives a suite name, and from it a file path, from the running
 * test, and its helpers read and write that file without going through UserDefaults. That lets a
 * test play another process, plant unreadable content or compare exact bytes. A guard object makes
 * the Preferences folder refuse changes for one scope, so that moving a bad file aside fails.
 * Objects of one suite share their stored values, so the tests depend on when each object is
 * created, reloaded and destroyed.
 */
#include "platform/foundation/UserDefaults.h"

#include "TestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPoint>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace user_defaults_test {

using namespace fnd;
using namespace Qt::StringLiterals;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // A suite of its own per test, so tests never share a file even within one process.
    static QString suite() {
        // GoogleTest has a current test only while one runs, so this must not be called from
        // static initialisers. Only the test's own name is used, without the fixture's, so a
        // second fixture with an equally named test would get the same suite.
        return u"test."_s +
               QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    static QString preferencesFolder() { return Paths::join(Paths::libraryDirectory(), u"Preferences"_s); }
    static QString plistPath() { return Paths::join(preferencesFolder(), suite() + u".plist"_s); }

    static void writeRaw(const QString& path, const QByteArray& bytes) {
        // Opening a QFile creates the file but not its folders. Only the Preferences folder is
        // made here, so a path deeper down needs its parent created first.
        QDir().mkpath(preferencesFolder());
        QFile file(path);
        // ASSERT_TRUE returns from this helper only, and the calling test goes on. The bytes are
        // flushed when the QFile is destroyed at the end of the function.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QByteArray readRaw(const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives the same empty result as an empty file, so only a
        // comparison with non-empty bytes also proves that the file exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QVariantMap fileContents() {
        // A function that returns a value cannot use ASSERT macros, so an unreadable file is
        // recorded as a failure and the test continues with an empty map.
        const auto content = PropertyList::readFromFile(plistPath());
        EXPECT_TRUE(content.ok());
        return content.ok() ? content->toMap() : QVariantMap();
    }
};

// Makes a folder refuse every change to its entries (nothing can be created, renamed or removed in
// it) for as long as the object lives. For an ordinary user its permissions do that; root ignores
// permissions, so for root (as the test command runs) it gets the immutable attribute, which binds
// root too.
class UnchangeableFolder {
public:
    // The path is encoded before change() runs, because change() works on path_. A failure is kept
    // in error_ rather than thrown, so the test has to check error() before relying on the folder.
    explicit UnchangeableFolder(const QString& path)
        : path_(QFile::encodeName(path)) {
        error_ = change(true);
    }
    // Undoes the change only if it was made. The Preferences folder is shared by the tests, so
    // leaving it locked would make later ones fail to write.
    ~UnchangeableFolder() {
        if (error_.isEmpty())
            change(false);
    }
    // A copy would unlock the folder when the first of the two objects is destroyed, while the
    // other still promises that it is locked.
    UnchangeableFolder(const UnchangeableFolder&) = delete;
    UnchangeableFolder& operator=(const UnchangeableFolder&) = delete;

    // Empty when the folder is unchangeable now, else why not.
    const QString& error() const { return error_; }

private:
    QString change(bool unchangeable) const {
        // The effective user decides which way is taken, since that is the identity permission
        // checks go by.
        if (::geteuid() != 0) {
            // Mode 0500 lets the owner list and enter the folder but takes away the write
            // permission needed to add, rename or remove entries. A file already inside can still
            // be rewritten in place. Unlocking sets 0700 outright and does not bring back an
            // earlier mode.
            return ::chmod(path_.constData(), unchangeable ? 0500 : 0700) == 0
                       ? QString()
                       : u"chmod: "_s + QString::fromLocal8Bit(std::strerror(errno));
        }
        // The attribute calls need a descriptor, and a read-only one is enough. O_DIRECTORY makes
        // the open fail if the path is not a folder.
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return u"open: "_s + QString::fromLocal8Bit(std::strerror(errno));
        int flags = 0;
        // The flags are read first and written back with one bit changed, so the folder's other
        // attributes survive. If the read fails the write is skipped, as it would otherwise clear
        // them all.
        int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        if (result == 0) {
            flags = unchangeable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            result = ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        // close() may overwrite errno, so it is saved first. The saved value is used only when one
        // of the ioctl calls failed.
        const int err = errno;
        ::close(fd);
        return result == 0 ? QString()
                           : u"the immutable attribute (needs a file system that has it, such as ext4, xfs "
                             "or btrfs, and CAP_LINUX_IMMUTABLE): "_s +
                                 QString::fromLocal8Bit(std::strerror(err));
    }

    // Kept as encoded bytes because the system calls take a char pointer, which has to stay valid
    // for the destructor's call too.
    QByteArray path_;
    QString error_;
};

} // namespace

TEST_F(UserDefaultsTest, ScalarGettersConvertAsThePlatformDoes) {
    UserDefaults defaults(suite());
    // Each row gives one stored value and what the four getters must make of it. Text is read as a
    // number from its leading part, so " 42px" gives 42, and integers drop the fraction towards
    // zero, so "-3.9" gives -3 and not -4. Values too large stop at the qint64 maximum. The flag
    // follows its own rules: "YES" is true although its number is 0, and NaN is true although its
    // integer is 0. Data, arrays and dates give no string and zero elsewhere.
    const struct {
        QVariant stored;
        std::optional<QString> string;
        qint64 integer;
        bool flag;
        double real;
    } cases[] = {
        {u"12"_s, u"12"_s, 12, true, 12.0},
        {u" 42px"_s, u" 42px"_s, 42, true, 42.0},
        {u"-3.9"_s, u"-3.9"_s, -3, true, -3.9},
        {u"YES"_s, u"YES"_s, 0, true, 0.0},
        {u"true"_s, u"true"_s, 0, true, 0.0},
        {u"TRUE"_s, u"TRUE"_s, 0, true, 0.0},
        {u"1"_s, u"1"_s, 1, true, 1.0},
        {u"NO"_s, u"NO"_s, 0, false, 0.0},
        {u"false"_s, u"false"_s, 0, false, 0.0},
        {u"0"_s, u"0"_s, 0, false, 0.0},
        {u"abc"_s, u"abc"_s, 0, false, 0.0},
        {u"99999999999999999999"_s, u"99999999999999999999"_s, std::numeric_limits<qint64>::max(), true,
         1e20},
        {qint64(7), u"7"_s, 7, true, 7.0},
        {qint64(0), u"0"_s, 0, false, 0.0},
        {2.9, u"2.9"_s, 2, true, 2.9},
        {-2.9, u"-2.9"_s, -2, true, -2.9},
        {1e30, u"1e+30"_s, std::numeric_limits<qint64>::max(), true, 1e30},
        {std::nan(""), u"nan"_s, 0, true, std::nan("")},
        {true, u"1"_s, 1, true, 1.0},
        {false, u"0"_s, 0, false, 0.0},
        {QByteArray("12"), std::nullopt, 0, false, 0.0},
        {QVariantList{qint64(1)}, std::nullopt, 0, false, 0.0},
        {QVariant::fromValue(Date::fromMSecsSinceEpoch(5000)), std::nullopt, 0, false, 0.0},
    };
    const QString key = u"value"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The rows reuse one key, so each value replaces one that is often of another type, and
        // the getters must not answer from the earlier one.
        ASSERT_TRUE(defaults.setObjectForKey(c.stored, key));
        EXPECT_EQ(defaults.stringForKey(key), c.string);
        EXPECT_EQ(defaults.integerForKey(key), c.integer);
        EXPECT_EQ(defaults.boolForKey(key), c.flag);
        const double real = defaults.doubleForKey(key);
        // NaN never equals itself, so an equality check would fail even on the right answer.
        if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(real));
        else
            EXPECT_DOUBLE_EQ(real, c.real);
    }
    // The number and flag getters answer a missing key just as they answer a stored zero. Only
    // objectForKey and stringForKey show the difference here.
    const QString missing = u"missing"_s;
    EXPECT_FALSE(defaults.objectForKey(missing).isValid());
    EXPECT_EQ(defaults.stringForKey(missing), std::nullopt);
    EXPECT_EQ(defaults.integerForKey(missing), 0);
    EXPECT_FALSE(defaults.boolForKey(missing));
    EXPECT_EQ(defaults.doubleForKey(missing), 0.0);
}

TEST_F(UserDefaultsTest, ObjectGettersAnswerOnlyForTheirType) {
    UserDefaults defaults(suite());
    const Date date = Date::fromMSecsSinceEpoch(1700000000000);
    defaults.setDataForKey(QByteArray(), u"data"_s);
    ASSERT_TRUE(defaults.setObjectForKey(QStringList{u"a"_s}, u"array"_s));
    ASSERT_TRUE(defaults.setObjectForKey(QVariantMap{{u"k"_s, 1}}, u"dict"_s));
    defaults.setDateForKey(date, u"date"_s);
    // A null QString goes in. The check below compares an optional with a plain value, which fails
    // if the optional is empty, so it proves that the key is present as well as that its text is
    // empty.
    defaults.setStringForKey(QString(), u"string"_s);

    EXPECT_EQ(defaults.dataForKey(u"data"_s), QByteArray()); // empty data is still data
    EXPECT_EQ(defaults.arrayForKey(u"array"_s), (QVariantList{u"a"_s}));
    EXPECT_EQ(defaults.dictionaryForKey(u"dict"_s), (QVariantMap{{u"k"_s, qint64(1)}}));
    EXPECT_EQ(defaults.dateForKey(u"date"_s), date);
    EXPECT_EQ(defaults.stringForKey(u"string"_s), QString()); // empty text is still text

    // Asks each key of each of the four getters, so a getter that converted another type would be
    // caught. The "string" and "missing" keys must get no answer from any of them.
    for (const QString& key : {u"data"_s, u"array"_s, u"dict"_s, u"date"_s, u"string"_s, u"missing"_s}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(defaults.dataForKey(key).has_value(), key == u"data");
        EXPECT_EQ(defaults.arrayForKey(key).has_value(), key == u"array");
        EXPECT_EQ(defaults.dictionaryForKey(key).has_value(), key == u"dict");
        EXPECT_EQ(defaults.dateForKey(key).has_value(), key == u"date");
    }
}

TEST_F(UserDefaultsTest, EveryChangeIsWrittenThroughToAnOwnerOnlyPlist) {
    UserDefaults defaults(suite());
    EXPECT_EQ(defaults.filePath(), plistPath());
    EXPECT_FALSE(QFile::exists(plistPath())); // nothing written before the first change

    defaults.setStringForKey(u"text"_s, u"s"_s);
    defaults.setIntegerForKey(-5, u"i"_s);
    defaults.setBoolForKey(true, u"b"_s);
    defaults.setDoubleForKey(0.5, u"d"_s);
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and store empty data.
    defaults.setDataForKey(QByteArray("\x00\x01", 2), u"data"_s);
    defaults.setDateForKey(Date::fromMSecsSinceEpoch(1700000000000), u"date"_s);
    ASSERT_TRUE(defaults.setObjectForKey(QVariantMap{{u"nested"_s, QVariantList{1, u"x"_s}}}, u"dict"_s));

    const QVariantMap expected{
        {u"s"_s, u"text"_s},
        {u"i"_s, qint64(-5)},
        {u"b"_s, true},
        {u"d"_s, 0.5},
        {u"data"_s, QByteArray("\x00\x01", 2)},
        {u"date"_s, QVariant::fromValue(Date::fromMSecsSinceEpoch(1700000000000))},
        {u"dict"_s, QVariantMap{{u"nested"_s, QVariantList{qint64(1), u"x"_s}}}},
    };
    EXPECT_EQ(fileContents(), expected);
    EXPECT_EQ(defaults.dictionaryRepresentation(), expected);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(plistPath()).constData(), &st), 0);
    // The mask drops the file type bits, so a regular file with mode 0100600 compares as 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    defaults.removeObjectForKey(u"s"_s);
    ASSERT_TRUE(defaults.setObjectForKey(QVariant(), u"i"_s)); // a null value removes
    EXPECT_FALSE(fileContents().contains(u"s"_s));
    EXPECT_FALSE(fileContents().contains(u"i"_s));
    EXPECT_FALSE(defaults.objectForKey(u"i"_s).isValid());
    EXPECT_TRUE(defaults.synchronize());
}

TEST_F(UserDefaultsTest, ObjectsOfOneSuiteShareValuesAndReloadSeesOtherWriters) {
    UserDefaults first(suite());
    UserDefaults second(suite());
    first.setIntegerForKey(1, u"n"_s);
    EXPECT_EQ(second.integerForKey(u"n"_s), 1);
    // Both keys must be in the file afterwards. If each object wrote from a copy of its own, this
    // write would drop "n".
    second.setIntegerForKey(2, u"m"_s);
    EXPECT_EQ(fileContents(), (QVariantMap{{u"n"_s, qint64(1)}, {u"m"_s, qint64(2)}}));

    UserDefaults other(suite() + u".other"_s);
    EXPECT_FALSE(other.objectForKey(u"n"_s).isValid());

    // Another process replaces the file.
    ASSERT_TRUE(PropertyList::writeToFile(QVariantMap{{u"n"_s, qint64(10)}}, plistPath()).ok());
    // The replaced file goes unnoticed until a reload. One object's reload then serves both, and
    // "m" disappears because the new file lacks it.
    EXPECT_EQ(first.integerForKey(u"n"_s), 1);
    first.reload();
    EXPECT_EQ(first.integerForKey(u"n"_s), 10);
    EXPECT_EQ(second.integerForKey(u"n"_s), 10);
    EXPECT_FALSE(second.objectForKey(u"m"_s).isValid());

    // Its file is deleted.
    ASSERT_TRUE(QFile::remove(plistPath()));
    // A missing file reloads as an empty suite rather than leaving the old values in memory.
    second.reload();
    EXPECT_TRUE(first.dictionaryRepresentation().isEmpty());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreVolatileFallbacksOfOneObject) {
    UserDefaults defaults(suite());
    ASSERT_TRUE(defaults.registerDefaults({{u"level"_s, 4}, {u"enabled"_s, true}, {u"mode"_s, 3}}));
    ASSERT_TRUE(defaults.registerDefaults({{u"mode"_s, 5}})); // a later registration replaces a key
    EXPECT_EQ(defaults.integerForKey(u"level"_s), 4);
    // QVariant compares numbers by value across types, so the int 4 passed in would equal a qint64
    // 4. Asking for the type is what shows the conversion.
    EXPECT_EQ(defaults.objectForKey(u"level"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_TRUE(defaults.boolForKey(u"enabled"_s));
    EXPECT_EQ(defaults.integerForKey(u"mode"_s), 5);

    defaults.setIntegerForKey(2, u"level"_s);
    EXPECT_EQ(defaults.integerForKey(u"level"_s), 2);
    // The dictionary merges both layers with stored values on top: "level" is the stored 2, not
    // the registered 4, while "enabled" and "mode" come from the registration.
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (QVariantMap{{u"level"_s, qint64(2)}, {u"enabled"_s, true}, {u"mode"_s, qint64(5)}}));
    EXPECT_EQ(fileContents(), (QVariantMap{{u"level"_s, qint64(2)}})); // defaults are never written

    // Removing the stored 2 uncovers the registered 4 again.
    defaults.removeObjectForKey(u"level"_s);
    EXPECT_EQ(defaults.integerForKey(u"level"_s), 4);

    // A second object shares the suite's stored values but not what the first one registered.
    UserDefaults sibling(suite());
    EXPECT_FALSE(sibling.objectForKey(u"enabled"_s).isValid());

    Error error;
    EXPECT_FALSE(defaults.registerDefaults({{u"fine"_s, 1}, {u"bad"_s, QPoint()}}, &error));
    EXPECT_EQ(error.code(), kPropertyListWriteInvalidError);
    EXPECT_FALSE(defaults.objectForKey(u"fine"_s).isValid()); // refused as a whole
}

TEST_F(UserDefaultsTest, ValuesThatAreNotPropertyListsAreRefusedWithoutChangingAnything) {
    UserDefaults defaults(suite());
    defaults.setStringForKey(u"kept"_s, u"k"_s);
    // The raw bytes are kept, so the last check also notices a rewrite that left equal values but
    // a different file.
    const QByteArray before = readRaw(plistPath());

    Error error;
    EXPECT_FALSE(defaults.setObjectForKey(QPoint(1, 2), u"k"_s, &error));
    EXPECT_EQ(error.domain(), QString::fromUtf16(kCocoaErrorDomain));
    EXPECT_EQ(error.code(), kPropertyListWriteInvalidError);
    // The refused value sits inside a dictionary inside a list, so the check has to go through
    // nested containers. The next call has a good value and a bad key: XML 1.0 cannot hold the
    // character U+0001.
    EXPECT_FALSE(defaults.setObjectForKey(QVariantList{u"ok"_s, QVariantMap{{u"x"_s, QPoint()}}}, u"k"_s));
    EXPECT_FALSE(defaults.setObjectForKey(u"fine"_s, u"bad\u0001key"_s));
    // Text the file could not hold would make it unreadable on the next start.
    defaults.setStringForKey(u"bell\u0007"_s, u"k"_s);

    // setStringForKey gives no result, so its refusal shows only in the old text still being
    // there.
    EXPECT_EQ(defaults.stringForKey(u"k"_s), u"kept"_s);
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 1);
    EXPECT_EQ(readRaw(plistPath()), before);
}

TEST_F(UserDefaultsTest, BadFilesAreMovedAsideNeverOverwritten) {
    const QByteArray bad[] = {
        "garbage", "",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>", // truncated
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",   // not a dictionary
    };
    // The first bad file takes this name and later ones add a number: rounds 1, 2 and 3 give
    // ".corrupt.1" to ".corrupt.3", and the reload at the end gives ".corrupt.4".
    const QString aside = plistPath() + u".corrupt"_s;
    for (int i = 0; i < int(std::size(bad)); ++i) {
        SCOPED_TRACE(i);
        // Replaces the good file that the round before left behind. That round's object is already
        // destroyed, so no shared values are left to hide the new content.
        writeRaw(plistPath(), bad[i]);
        UserDefaults defaults(suite()); // the only object of the suite: reads the file now
        EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());
        EXPECT_FALSE(QFile::exists(plistPath()));
        // Earlier bad files keep their names; this one takes the next free one.
        EXPECT_EQ(readRaw(i == 0 ? aside : aside + u".%1"_s.arg(i)), bad[i]);

        defaults.setBoolForKey(true, u"fresh"_s);
        EXPECT_EQ(fileContents(), (QVariantMap{{u"fresh"_s, true}}));
    }
    // After all four rounds the first file moved aside still holds its own bytes.
    EXPECT_EQ(readRaw(aside), bad[0]);

    // The same on reload.
    UserDefaults defaults(suite());
    // Shows that the value was loaded from the last round's file, so its absence after the reload
    // comes from the reload.
    EXPECT_TRUE(defaults.boolForKey(u"fresh"_s));
    writeRaw(plistPath(), "still garbage");
    defaults.reload();
    EXPECT_FALSE(defaults.boolForKey(u"fresh"_s));
    EXPECT_EQ(readRaw(aside + u".4"_s), QByteArray("still garbage"));
}

TEST_F(UserDefaultsTest, BadFileThatCannotBeMovedIsLeftAlone) {
    writeRaw(plistPath(), "garbage");
    // The object has to be created while the folder is locked and used after it is unlocked, so it
    // is declared outside the block and filled inside it.
    std::optional<UserDefaults> made;
    {
        UnchangeableFolder folder(preferencesFolder());
        ASSERT_TRUE(folder.error().isEmpty()) << folder.error().toStdString();
        made.emplace(suite()); // cannot move the file aside in a folder that refuses changes
        ASSERT_FALSE(QFile::exists(plistPath() + u".corrupt"_s));
    }
    UserDefaults& defaults = *made;
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty());

    defaults.setIntegerForKey(1, u"n"_s); // kept in memory only
    EXPECT_EQ(defaults.integerForKey(u"n"_s), 1);
    // The setter reports nothing, so synchronize() is where the unwritten value shows. The check
    // after it reads the bytes because a locked folder does not stop a file from being rewritten
    // in place.
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(readRaw(plistPath()), QByteArray("garbage"));

    // The guard ended with its block, so the folder accepts changes again. From here on writes
    // reach the file, as the bad one is out of the way.
    defaults.reload(); // now it can be moved aside
    EXPECT_EQ(readRaw(plistPath() + u".corrupt"_s), QByteArray("garbage"));
    defaults.setIntegerForKey(2, u"n"_s);
    EXPECT_EQ(fileContents(), (QVariantMap{{u"n"_s, qint64(2)}}));
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheValueAndSynchronizeRetries) {
    UserDefaults defaults(suite());
    // A non-empty folder where the file belongs: renaming the new file into place fails.
    ASSERT_TRUE(QDir().mkpath(plistPath()));
    writeRaw(plistPath() + u"/blocker"_s, "x");

    defaults.setIntegerForKey(7, u"n"_s);
    EXPECT_EQ(defaults.integerForKey(u"n"_s), 7);
    EXPECT_FALSE(defaults.synchronize());

    // With the obstacle gone, synchronize() alone must write the 7; no setter is called again.
    ASSERT_TRUE(QDir(plistPath()).removeRecursively());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents(), (QVariantMap{{u"n"_s, qint64(7)}}));
}

TEST_F(UserDefaultsTest, ChangesPostANotificationFromTheChangingObject) {
    UserDefaults defaults(suite());
    UserDefaults sibling(suite());
    int posts = 0;
    qint64 seen = -1;
    const void* sender = nullptr;
    // The observer hears posts from both objects, and the counts are checked right after each
    // change, so it must have run before the setter returned. The token is declared after the
    // variables the observer refers to and is therefore destroyed before them.
    ObserverToken token = NotificationCenter::defaultCenter().addObserverForName(
        QString::fromUtf16(kUserDefaultsDidChangeNotification), nullptr, nullptr,
        [&](const Notification& note) {
            ++posts;
            sender = note.object;
            seen = defaults.integerForKey(u"n"_s); // reading from the observer does not deadlock
        });

    defaults.setIntegerForKey(1, u"n"_s);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(sender, &defaults);
    // The observer read 1, so the new value was already in place when the notification was posted.
    EXPECT_EQ(seen, 1);

    // QVariant equality would call 1 and 1.0 the same, so the second call posts only if the
    // comparison looks at the type too.
    defaults.setIntegerForKey(1, u"n"_s);  // no change
    defaults.setDoubleForKey(1.0, u"n"_s); // a change of type is a change
    EXPECT_EQ(posts, 2);

    // The observer reads through the other object and gets 0, so the removal had reached the
    // shared values before the post.
    sibling.removeObjectForKey(u"n"_s);
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(sender, &sibling);
    EXPECT_EQ(seen, 0);

    sibling.removeObjectForKey(u"n"_s);                    // nothing to remove
    defaults.setObjectForKey(QPoint(), u"n"_s);            // refused
    ASSERT_TRUE(defaults.registerDefaults({{u"n"_s, 3}})); // not a stored change
    EXPECT_EQ(posts, 3);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    UserDefaults defaults(suite());
    UserDefaults sibling(suite());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 write through one object, 1 and 3 through the other, so the shared
            // values are contended both within an object and between objects.
            UserDefaults& target = t % 2 ? sibling : defaults;
            for (int i = 0; i < 25; ++i) {
                // Every thread and step has a key of its own, from "t0.k0" to "t3.k24". That makes
                // 4 times 25, or 100, so a smaller count means a lost write.
                target.setIntegerForKey(i, u"t%1.k%2"_s.arg(t).arg(i));
                (void)target.dictionaryRepresentation();
                (void)target.integerForKey(u"t0.k0"_s);
            }
        });
    }
    // The counts are final only after every thread is joined, and destroying a std::thread that is
    // still joinable ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(defaults.dictionaryRepresentation().size(), 100);
    EXPECT_EQ(fileContents().size(), 100);
    EXPECT_EQ(fileContents().value(u"t3.k24"_s).toLongLong(), 24);
}

TEST_F(UserDefaultsTest, StandardDefaultsLiveInTheLibraryAndResetLikeAFreshObject) {
    UserDefaults& standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(&standard, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard.filePath(),
              QDir(testsupport::dataRoot()).filePath(u"Library/Preferences/com.tovrin.vesquor.plist"_s));
    // A default-constructed object is a separate one that uses the same file as the shared
    // instance.
    EXPECT_EQ(UserDefaults().filePath(), standard.filePath());

    // Sets up three states to tell apart: a registered default, a stored value, and a file
    // replaced behind the object's back that lacks the stored value.
    ASSERT_TRUE(standard.registerDefaults({{u"tvnLoggerDictKeyLogLevel"_s, 4}}));
    standard.setBoolForKey(true, u"HasLaunchedOnce"_s);
    ASSERT_TRUE(
        PropertyList::writeToFile(QVariantMap{{u"EASTestAppLaunchedOnce"_s, true}}, standard.filePath())
            .ok());

    // The reference taken at the start stays usable. After the reset it shows the file's new
    // content, while both the earlier stored value and the registered default are gone.
    UserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(standard.boolForKey(u"EASTestAppLaunchedOnce"_s));
    EXPECT_FALSE(standard.boolForKey(u"HasLaunchedOnce"_s));
    EXPECT_FALSE(standard.objectForKey(u"tvnLoggerDictKeyLogLevel"_s).isValid());
}

} // namespace user_defaults_test
