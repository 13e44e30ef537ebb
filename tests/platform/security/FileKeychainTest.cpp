// The encrypted file store of the keychain: items, the not-found error, damage handling, secrecy
// on disk, accessibility and turns between writers.
#include "TestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/security/Keychain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace file_keychain_test {

using sec::Accessibility;
using sec::Keychain;

namespace {

// Gives each test its own temporary folder, so stores never meet between tests. The fixture only
// builds paths; the Keychains subfolder and its two files come from the keychain's own first
// write, which lets a test look at the state before it.
class FileKeychainTest : public ::testing::Test {
protected:
    QString folder() const { return fnd::Paths::join(dir_.path(), QStringLiteral("Keychains")); }
    // Each call makes a separate object owned by the caller on the same folder, so a test can play
    // a later launch or a second process by calling it again.
    std::unique_ptr<Keychain> open() const { return Keychain::openFileKeychain(folder()); }
    QString storePath() const { return fnd::Paths::join(folder(), QStringLiteral("keychain.db")); }
    QString keyPath() const { return fnd::Paths::join(folder(), QStringLiteral("keychain.key")); }

    // A file that can't be opened reads as empty, so a missing file and an empty one look the same
    // here. Static, so that the captureless lambdas of the damage table can call it.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file's 0100600 becomes 0600. A failed stat gives 0, which can't match the modes the tests
    // expect.
    static unsigned mode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }

    QTemporaryDir dir_;
};

TEST_F(FileKeychainTest, ItemsAreAddedReplacedListedAndDeleted) {
    auto keychain = open();
    EXPECT_EQ(keychain->kind(), QStringLiteral("file"));

    // Nothing stored yet: reads and deletes say not found, a listing is empty, no file is made.
    auto missing = keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("42"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain(), QString::fromUtf16(sec::kKeychainErrorDomain));
    EXPECT_EQ(missing.error().code(), sec::kErrSecItemNotFound);
    EXPECT_EQ(keychain->deleteItem(QStringLiteral("svc"), QStringLiteral("42")).error().code(),
              sec::kErrSecItemNotFound);
    ASSERT_TRUE(keychain->itemsForService(QStringLiteral("svc")).ok());
    EXPECT_TRUE(keychain->itemsForService(QStringLiteral("svc"))->empty());
    // Reads, listings and deletes on an empty store must not create the key; only a write may.
    EXPECT_FALSE(QFile::exists(keyPath()));

    ASSERT_TRUE(
        keychain
            ->setItem(QStringLiteral("svc"), QStringLiteral("42"), "first", Accessibility::AfterFirstUnlock)
            .ok());
    // An empty account is a valid one. The explicit length 8 counts the leading zero byte, the
    // byte 1 and the six letters; built from a plain C string, the secret would end at that zero
    // byte and be empty.
    ASSERT_TRUE(keychain
                    ->setItem(QStringLiteral("svc"), QString(), QByteArray("\0\1binary", 8),
                              Accessibility::WhenUnlocked)
                    .ok());
    // Shares its account with the first item but not its service, so it shows that both together
    // identify an item: the replacement below must leave it alone.
    ASSERT_TRUE(keychain
                    ->setItem(QStringLiteral("other"), QStringLiteral("42"), "elsewhere",
                              Accessibility::WhenUnlockedThisDeviceOnly)
                    .ok());
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("42")).value(), QByteArray("first"));
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QString()).value(), QByteArray("\0\1binary", 8));

    // Replacing keeps one item and takes the new secret and class.
    ASSERT_TRUE(keychain
                    ->setItem(QStringLiteral("svc"), QStringLiteral("42"), "second",
                              Accessibility::WhenUnlockedThisDeviceOnly)
                    .ok());
    auto items = keychain->itemsForService(QStringLiteral("svc"));
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 2u);
    // The empty account is expected before "42", although "42" was stored first. The index checks
    // here rely on that listing order.
    EXPECT_EQ(items->at(0).account, QString());
    EXPECT_EQ(items->at(1).account, QStringLiteral("42"));
    EXPECT_EQ(items->at(1).accessibility, Accessibility::WhenUnlockedThisDeviceOnly);
    // Not strictly less, since both writes can fall within the same millisecond.
    EXPECT_LE(items->at(1).creationDate.msecsSinceEpoch(), items->at(1).modificationDate.msecsSinceEpoch());
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("42")).value(),
              QByteArray("second"));

    // Another object on the same folder (a later launch) sees the same items.
    EXPECT_EQ(open()->itemSecret(QStringLiteral("other"), QStringLiteral("42")).value(),
              QByteArray("elsewhere"));

    ASSERT_TRUE(keychain->deleteItem(QStringLiteral("svc"), QStringLiteral("42")).ok());
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("42")).error().code(),
              sec::kErrSecItemNotFound);
    EXPECT_EQ(keychain->itemsForService(QStringLiteral("svc"))->size(), 1u);

    // Unlike the account, the service may not be empty.
    EXPECT_EQ(
        keychain->setItem(QString(), QStringLiteral("a"), "x", Accessibility::WhenUnlocked).error().code(),
        sec::kErrSecParam);
}

TEST_F(FileKeychainTest, NoSecretOrNameReachesTheDiskInTheClear) {
    auto keychain = open();
    const QByteArray secret = "correct horse battery staple";
    ASSERT_TRUE(keychain
                    ->setItem(QStringLiteral("kServiceNameExchange"), QStringLiteral("user@example.org"),
                              secret, Accessibility::AfterFirstUnlock)
                    .ok());
    // Hidden files are listed too, so whatever else the write leaves beside the store and the key
    // is held to the same secrecy and mode checks.
    QDir folderDir(folder());
    const QStringList files = folderDir.entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.contains(QStringLiteral("keychain.db")));
    EXPECT_TRUE(files.contains(QStringLiteral("keychain.key")));
    for (const QString& name : files) {
        const QByteArray content = readFile(folderDir.filePath(name));
        EXPECT_FALSE(content.contains(secret)) << name.toStdString();
        // Catches a secret that was merely encoded, which the plain search above would miss.
        EXPECT_FALSE(content.contains(secret.toBase64())) << name.toStdString();
        EXPECT_FALSE(content.contains("kServiceNameExchange")) << name.toStdString();
        EXPECT_FALSE(content.contains("user@example.org")) << name.toStdString();
        EXPECT_EQ(mode(folderDir.filePath(name)), 0600u) << name.toStdString();
    }
    EXPECT_EQ(mode(folder()), 0700u);
    EXPECT_EQ(readFile(keyPath()).size(), 32);
    // The store opens with five fixed bytes, the letters VQKC and then 1; the damage cases below
    // change or cut off this prefix.
    EXPECT_TRUE(readFile(storePath()).startsWith(QByteArray("VQKC\x01", 5)));

    // A key file whose permissions were loosened is made private again before use.
    ASSERT_EQ(::chmod(QFile::encodeName(keyPath()).constData(), 0644), 0);
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("kServiceNameExchange"), QStringLiteral("user@example.org"))
                  .value(),
              secret);
    EXPECT_EQ(mode(keyPath()), 0600u);
}

// Every way the store can be unreadable: each call fails with kErrSecDecode and the store file is
// left exactly as it was.
TEST_F(FileKeychainTest, AnUnreadableStoreIsReportedAndNeverOverwritten) {
    // One way of spoiling a good store. An ASSERT inside apply returns only from that lambda, so
    // the case goes on after a failed one, with the failure recorded.
    struct Damage {
        const char* name;
        std::function<void(const QString& store, const QString& key)> apply;
    };
    const std::vector<Damage> cases = {
        {"flipped ciphertext byte",
         [](const QString& store, const QString&) {
             QByteArray bytes = readFile(store);
             // Flipping one bit always changes the byte, whatever it held, and the size stays the
             // same, so a length check alone can't notice it.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
             ASSERT_TRUE(fnd::FileManager::writeData(store, bytes).ok());
         }},
        {"flipped header byte",
         [](const QString& store, const QString&) {
             QByteArray bytes = readFile(store);
             // Index 4 is the last byte of the five-byte prefix, changed here from 1 to 2.
             bytes[4] = 2;
             ASSERT_TRUE(fnd::FileManager::writeData(store, bytes).ok());
         }},
        {"truncated store",
         [](const QString& store, const QString&) {
             // Four bytes, one short of the prefix.
             ASSERT_TRUE(fnd::FileManager::writeData(store, "VQKC").ok());
         }},
        {"key file missing", [](const QString&, const QString& key) { ASSERT_TRUE(QFile::remove(key)); }},
        {"key of another store",
         [](const QString&, const QString& key) {
             // The right length of 32 bytes but the wrong content, so the failure has to come from
             // the decoding and not from the key's size.
             ASSERT_TRUE(fnd::FileManager::writeData(key, QByteArray(32, 'k')).ok());
         }},
        {"short key",
         [](const QString&, const QString& key) {
             ASSERT_TRUE(fnd::FileManager::writeData(key, "short").ok());
         }},
    };
    // Each case starts again from no folder, because a store spoiled by the case before would make
    // the first setItem fail. The result of the removal is ignored, as on the first pass there is
    // nothing to remove.
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        (void)fnd::FileManager::removeItem(folder());
        auto keychain = open();
        ASSERT_TRUE(
            keychain
                ->setItem(QStringLiteral("svc"), QStringLiteral("a"), "kept", Accessibility::AfterFirstUnlock)
                .ok());
        damage.apply(storePath(), keyPath());
        // Taken after the damage, so the final comparison shows that the failing calls, above all
        // the two writing ones, left the spoiled bytes alone.
        const QByteArray before = readFile(storePath());

        EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("a")).error().code(),
                  sec::kErrSecDecode);
        EXPECT_EQ(keychain->itemsForService(QStringLiteral("svc")).error().code(), sec::kErrSecDecode);
        // The case with the missing key matters most here: a first write makes a key, but with a
        // store already present a new key would make the old items unreadable for good.
        EXPECT_EQ(
            keychain
                ->setItem(QStringLiteral("svc"), QStringLiteral("b"), "new", Accessibility::AfterFirstUnlock)
                .error()
                .code(),
            sec::kErrSecDecode);
        EXPECT_EQ(keychain->deleteItem(QStringLiteral("svc"), QStringLiteral("a")).error().code(),
                  sec::kErrSecDecode);
        EXPECT_EQ(readFile(storePath()), before);
    }
}

TEST_F(FileKeychainTest, WhenUnlockedItemsNeedProtectedData) {
    auto keychain = open();
    ASSERT_TRUE(keychain
                    ->setItem(QStringLiteral("svc"), QStringLiteral("locked"), "a",
                              Accessibility::WhenUnlockedThisDeviceOnly)
                    .ok());
    ASSERT_TRUE(
        keychain->setItem(QStringLiteral("svc"), QStringLiteral("open"), "b", Accessibility::AfterFirstUnlock)
            .ok());

    // The flag is static state shared by the whole process. The checks until it is set back are
    // EXPECTs, as a failed ASSERT would return early and leave it false for later tests.
    fnd::Device::setProtectedDataAvailable(false);
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("locked")).error().code(),
              sec::kErrSecInteractionNotAllowed);
    EXPECT_EQ(
        keychain->setItem(QStringLiteral("svc"), QStringLiteral("new"), "c", Accessibility::WhenUnlocked)
            .error()
            .code(),
        sec::kErrSecInteractionNotAllowed);
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("open")).value(), QByteArray("b"));
    EXPECT_TRUE(keychain
                    ->setItem(QStringLiteral("svc"), QStringLiteral("bg"), "d",
                              Accessibility::AfterFirstUnlockThisDeviceOnly)
                    .ok());
    // Counts "locked", "open" and "bg": listing still includes the item whose secret can't be read
    // now, and the refused "new" left nothing behind.
    EXPECT_EQ(keychain->itemsForService(QStringLiteral("svc"))->size(), 3u);
    fnd::Device::setProtectedDataAvailable(true);

    EXPECT_EQ(keychain->itemSecret(QStringLiteral("svc"), QStringLiteral("locked")).value(), QByteArray("a"));
}

// Two keychain objects on one folder stand for two processes: their writes take turns through the
// file lock, so none is lost.
TEST_F(FileKeychainTest, ConcurrentWritersLoseNoItem) {
    constexpr int kPerWriter = 25;
    auto first = open();
    auto second = open();
    // Accounts run from a0 to a24 and from b0 to b24, so the writers never replace each other's
    // items and a lost write shows as a lower count.
    auto write = [](Keychain* keychain, const QString& prefix) {
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_TRUE(keychain
                            ->setItem(QStringLiteral("svc"), prefix + QString::number(i), prefix.toUtf8(),
                                      Accessibility::AfterFirstUnlock)
                            .ok());
    };
    std::thread a(write, first.get(), QStringLiteral("a"));
    std::thread b(write, second.get(), QStringLiteral("b"));
    // Both threads must end before the count, and before the keychains they use through raw
    // pointers are destroyed.
    a.join();
    b.join();
    // A fresh object counts what reached the disk, 2 * 25 = 50 items.
    EXPECT_EQ(open()->itemsForService(QStringLiteral("svc"))->size(), static_cast<size_t>(2 * kPerWriter));
}

TEST(Keychain, AccessibilityNamesRoundTrip) {
    for (auto accessibility :
         {Accessibility::WhenUnlocked, Accessibility::AfterFirstUnlock,
          Accessibility::WhenPasscodeSetThisDeviceOnly, Accessibility::WhenUnlockedThisDeviceOnly,
          Accessibility::AfterFirstUnlockThisDeviceOnly})
        EXPECT_EQ(sec::accessibilityFromName(sec::accessibilityName(accessibility)), accessibility);
    // The round trip would also hold for other spellings, so one name is pinned literally.
    EXPECT_EQ(sec::accessibilityName(Accessibility::AfterFirstUnlock),
              QStringLiteral("kSecAttrAccessibleAfterFirstUnlock"));
    EXPECT_FALSE(sec::accessibilityFromName(QStringLiteral("kSecAttrAccessibleAlways")).has_value());
}

TEST(Keychain, TheDefaultKeychainOfTestsIsTheFileStoreUnderTheDataRoot) {
    Keychain& keychain = Keychain::defaultKeychain();
    EXPECT_EQ(keychain.kind(), QStringLiteral("file"));
    ASSERT_TRUE(
        keychain.setItem(QStringLiteral("svc"), QStringLiteral("a"), "x", Accessibility::AfterFirstUnlock)
            .ok());
    // The store file exists only once something was written, hence the setItem before this check.
    EXPECT_TRUE(QFile::exists(
        fnd::Paths::join(Keychain::defaultFileKeychainFolder(), QStringLiteral("keychain.db"))));
    EXPECT_TRUE(Keychain::defaultFileKeychainFolder().startsWith(testsupport::dataRoot()));
}

} // namespace

} // namespace file_keychain_test
