/*
 * Keeps secrets in a single encrypted file, with the key in a second file and a lock in a third,
 * all in one folder. An operation checks its arguments, takes the mutex and then the folder lock,
 * and has load read, decrypt and decode the whole store into a Loaded. Changes are made to that
 * copy in memory and save encrypts and writes all of it again, so load and save must run under the
 * same hold of the lock. Nothing decrypted is kept between calls: the Loaded wipes its key and
 * secrets when it goes.
 */
#include "platform/security/FileKeychain.h"

#include "platform/foundation/Codec.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/security/KeychainChecks.h"

#include <QtCore/QFile>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sec::detail {

namespace {

// Not a C string: there is no terminating zero, so the length has to be passed along with it.
constexpr char kHeader[] = {'V', 'Q', 'K', 'C', 1};
constexpr int kHeaderSize = 5;
// A sealed store is header, nonce, ciphertext and tag in that order, so it is 5 + 12 + 16 = 33
// bytes longer than its plain text.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

// Overwrites the bytes before giving them up, through OPENSSL_cleanse because a plain memset on a
// dying buffer may be optimised away. Byte arrays share their buffer implicitly, so only this
// object's own buffer is cleared and other holders keep their bytes. load relies on that when it
// wipes its local key after copying it to the Loaded.
void wipe(QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    bytes.detach();
    OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

QByteArray header() {
    return QByteArray(kHeader, kHeaderSize);
}

// Holds flock() on the lock file for its lifetime.
class FolderLock {
public:
    // The descriptor belongs to the lock object before flock is tried, so a failure closes it too.
    // A link in place of the lock file is refused (O_NOFOLLOW), and O_CLOEXEC stops a started
    // program from inheriting the descriptor, which would keep the lock held after this object is
    // gone.
    static fnd::Result<std::unique_ptr<FolderLock>> acquire(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return fnd::Error::fromErrno(errno, path);
        auto lock = std::unique_ptr<FolderLock>(new FolderLock(fd));
        // Waits without a time limit for another holder. A signal may interrupt the wait, which is
        // no failure, so it is tried again.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return fnd::Error::fromErrno(errno, path);
        }
        return lock;
    }
    // Closing the descriptor releases the lock; the lock file itself stays in the folder.
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    explicit FolderLock(int fd)
        : fd_(fd) {}
    int fd_;
};

fnd::Error decodeError(const QString& description) {
    return keychainError(kErrSecDecode, description);
}

// Keeps the cause of the failure under the underlying-error key, so a caller sees the keychain's
// code and can still reach the system's error.
fnd::Error ioError(const fnd::Error& underlying, const QString& description) {
    fnd::Error error = keychainError(kErrSecIO, description);
    error.userInfo().insert(QString::fromUtf16(fnd::kUnderlyingErrorKey), QVariant::fromValue(underlying));
    return error;
}

// Encrypts with AES-256-GCM; the key must hold kKeySize bytes, as the cipher reads that many
// without knowing the array's size. A fresh random nonce is drawn for each call, since GCM loses
// its protection when a nonce is repeated under one key.
fnd::Result<QByteArray> seal(const QByteArray& key, const QByteArray& plain) {
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return keychainError(kErrSecIO, QStringLiteral("No random bytes for the keychain's nonce"));
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray out = header() + nonce;
    // For 100 bytes of plain text the result has 133: ciphertext from offset 17, tag from offset
    // 117.
    out.resize(kHeaderSize + kNonceSize + plain.size() + kTagSize);
    auto* cipherText = reinterpret_cast<unsigned char*>(out.data()) + kHeaderSize + kNonceSize;
    int length = 0;
    int finalLength = 0;
    const QByteArray aad = header();
    // The order is fixed by the library: cipher, nonce length, key and nonce, then the header as
    // additional data (no output buffer), the text, and the tag only after the final step. GCM
    // does not pad, so the ciphertext is as long as the plain text and the tag goes right behind
    // it.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(aad.constData()), kHeaderSize) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipherText, &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipherText + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipherText + plain.size()) == 1;
    if (!ok)
        return keychainError(kErrSecIO, QStringLiteral("The keychain could not be encrypted"));
    return out;
}

fnd::Result<QByteArray> unseal(const QByteArray& key, const QByteArray& sealed) {
    // The size check keeps the offsets below inside the array and cipherSize from going negative;
    // exactly 33 bytes means an empty text.
    if (sealed.size() < kHeaderSize + kNonceSize + kTagSize || !sealed.startsWith(header()))
        return decodeError(QStringLiteral("The keychain file is not a keychain store of this format"));
    const qsizetype cipherSize = sealed.size() - kHeaderSize - kNonceSize - kTagSize;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    // A copy, because the control call that sets the tag takes a writable pointer.
    QByteArray tag = sealed.right(kTagSize);
    int length = 0;
    int finalLength = 0;
    // The header is fed in as additional data just as seal does, otherwise the tag would not
    // match. The tag is compared in the final step, so plain must not be used before that has
    // succeeded.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                                       reinterpret_cast<const unsigned char*>(key.constData()),
                                       bytes + kHeaderSize) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes, kHeaderSize) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                                      bytes + kHeaderSize + kNonceSize, static_cast<int>(cipherSize)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length,
                                        &finalLength) == 1;
    if (!ok) {
        // Decryption has already written its output here by the time the tag is found wrong.
        wipe(plain);
        return decodeError(QStringLiteral("The keychain file does not decrypt with its key (damaged file or "
                                          "wrong key); it is left as it is"));
    }
    return plain;
}

// Gives an empty array when serialising fails. Valid JSON has at least one character, so save can
// take empty as failure, even for a store without items.
QByteArray encodeItems(const std::vector<FileKeychain::Item>& items) {
    QVariantList list;
    for (const auto& item : items) {
        QVariantMap entry;
        entry.insert(QStringLiteral("service"), item.attributes.service);
        entry.insert(QStringLiteral("account"), item.attributes.account);
        entry.insert(QStringLiteral("accessibility"), accessibilityName(item.attributes.accessibility));
        entry.insert(QStringLiteral("created"),
                     static_cast<qint64>(item.attributes.creationDate.msecsSinceEpoch()));
        entry.insert(QStringLiteral("modified"),
                     static_cast<qint64>(item.attributes.modificationDate.msecsSinceEpoch()));
        // A secret may be any bytes, which JSON text cannot carry directly, hence base64.
        entry.insert(QStringLiteral("secret"), QString::fromLatin1(fnd::base64Encode(item.secret)));
        list.append(entry);
    }
    QVariantMap root;
    root.insert(QStringLiteral("version"), qint64(1));
    root.insert(QStringLiteral("items"), list);
    auto json = fnd::Json::serialize(root);
    return json.ok() ? json.value() : QByteArray();
}

// One damaged item fails the whole read. Skipping it would make the next save write the store
// without it and lose it for good.
fnd::Result<std::vector<FileKeychain::Item>> decodeItems(const QByteArray& plain) {
    const auto parsed = fnd::Json::parse(plain);
    if (!parsed.ok() || parsed->typeId() != QMetaType::QVariantMap)
        return decodeError(QStringLiteral("The keychain's content is not readable"));
    const QVariantMap root = parsed->toMap();
    // A missing or non-numeric version reads as 0 and is refused as well.
    if (root.value(QStringLiteral("version")).toLongLong() != 1 ||
        root.value(QStringLiteral("items")).typeId() != QMetaType::QVariantList)
        return decodeError(QStringLiteral("The keychain's content has an unknown version"));
    std::vector<FileKeychain::Item> items;
    for (const QVariant& value : root.value(QStringLiteral("items")).toList()) {
        const QVariantMap entry = value.toMap();
        const auto accessibility =
            accessibilityFromName(entry.value(QStringLiteral("accessibility")).toString());
        auto secret = fnd::base64Decode(entry.value(QStringLiteral("secret")).toString().toLatin1());
        const QString service = entry.value(QStringLiteral("service")).toString();
        // The service must not be empty, but an empty or missing account is accepted. A missing
        // date reads as 0, the epoch.
        if (!accessibility || !secret || service.isEmpty())
            return decodeError(QStringLiteral("The keychain holds a damaged item"));
        FileKeychain::Item item;
        item.attributes.service = service;
        item.attributes.account = entry.value(QStringLiteral("account")).toString();
        item.attributes.accessibility = *accessibility;
        item.attributes.creationDate =
            fnd::Date::fromMSecsSinceEpoch(entry.value(QStringLiteral("created")).toLongLong());
        item.attributes.modificationDate =
            fnd::Date::fromMSecsSinceEpoch(entry.value(QStringLiteral("modified")).toLongLong());
        item.secret = std::move(*secret);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

// Runs on early error returns too, as the Loaded is held by a unique_ptr from the start of load.
FileKeychain::Loaded::~Loaded() {
    wipe(key);
    for (auto& item : items)
        wipe(item.secret);
}

FileKeychain::FileKeychain(QString folder)
    : folder_(std::move(folder)) {}

QString FileKeychain::storePath() const {
    return fnd::Paths::join(folder_, QStringLiteral("keychain.db"));
}
QString FileKeychain::keyPath() const {
    return fnd::Paths::join(folder_, QStringLiteral("keychain.key"));
}
QString FileKeychain::lockPath() const {
    return fnd::Paths::join(folder_, QStringLiteral("keychain.lock"));
}

// Reads the key and the items; the caller must hold the folder lock. With neither key nor store,
// create decides: true makes a new key, false gives a Loaded with no items and an empty key. That
// empty key does not reach seal, because deleteItem finds nothing to delete and returns before
// save.
fnd::Result<std::unique_ptr<FileKeychain::Loaded>> FileKeychain::load(bool create) {
    auto loaded = std::make_unique<Loaded>();
    const bool storeExists = fnd::FileManager::fileExists(storePath());
    const QString keyFile = keyPath();
    const QByteArray keyName = QFile::encodeName(keyFile);
    struct stat info {};
    if (::stat(keyName.constData(), &info) != 0) {
        if (errno != ENOENT)
            return ioError(fnd::Error::fromErrno(errno, keyFile),
                           QStringLiteral("The keychain's key cannot be read"));
        // A new key could not open the existing store, so none is made, even when create is true.
        if (storeExists)
            return decodeError(
                QStringLiteral("The keychain's key file is missing; the store is left as it is"));
        if (!create)
            return loaded;
        QByteArray key(kKeySize, Qt::Uninitialized);
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
            return keychainError(kErrSecIO, QStringLiteral("No random bytes for the keychain's key"));
        // The key is on disk before any store is sealed with it. If the process stops in between,
        // the next load finds a key without a store, which counts as an empty keychain.
        const auto written = fnd::FileManager::writeData(keyFile, key);
        if (!written.ok()) {
            wipe(key);
            return ioError(written.error(), QStringLiteral("The keychain's key cannot be written"));
        }
        loaded->key = key;
        wipe(key);
        return loaded;
    }
    if (info.st_uid != ::geteuid() || !S_ISREG(info.st_mode))
        return decodeError(
            QStringLiteral("The keychain's key file is not a file of this user; it is not used"));
    // Any permission bit for group or others is taken away before the key is read: 0644 & 077 is
    // 044, so the mode becomes 0600, while 0600 & 077 is 0 and needs no change.
    if ((info.st_mode & 077) != 0 && ::chmod(keyName.constData(), 0600) != 0)
        return ioError(fnd::Error::fromErrno(errno, keyFile),
                       QStringLiteral("The keychain's key file cannot be made private"));
    auto key = fnd::FileManager::readData(keyFile);
    if (!key.ok())
        return ioError(key.error(), QStringLiteral("The keychain's key cannot be read"));
    loaded->key = std::move(key.value());
    if (loaded->key.size() != kKeySize)
        return decodeError(QStringLiteral("The keychain's key file is damaged; the store is left as it is"));
    if (!storeExists)
        return loaded;
    auto sealed = fnd::FileManager::readData(storePath());
    if (!sealed.ok())
        return ioError(sealed.error(), QStringLiteral("The keychain file cannot be read"));
    auto plain = unseal(loaded->key, sealed.value());
    if (!plain.ok())
        return plain.error();
    auto items = decodeItems(plain.value());
    // Wiped before the result is looked at, so the decoded text is cleared on failure as well.
    wipe(plain.value());
    if (!items.ok())
        return items.error();
    loaded->items = std::move(items.value());
    return loaded;
}

// Writes the complete item list, not a difference. Encoding and sealing finish before the file is
// touched, so a failure in either leaves the stored keychain as it was.
fnd::Status FileKeychain::save(const Loaded& loaded) {
    QByteArray plain = encodeItems(loaded.items);
    if (plain.isEmpty())
        return keychainError(kErrSecIO, QStringLiteral("The keychain could not be encoded"));
    auto sealed = seal(loaded.key, plain);
    wipe(plain);
    if (!sealed.ok())
        return sealed.error();
    const auto written = fnd::FileManager::writeData(storePath(), sealed.value());
    if (!written.ok())
        return ioError(written.error(), QStringLiteral("The keychain file cannot be written"));
    return {};
}

// Adds the item, or updates the one with the same service and account, which keeps that pair
// unique in the store. An update sets the secret, accessibility and modification date and leaves
// the creation date.
fnd::Status FileKeychain::setItem(const QString& service, const QString& account, const QByteArray& secret,
                                  Accessibility accessibility) {
    if (auto status = checkService(service); !status.ok())
        return status;
    if (auto status = checkAvailable(accessibility); !status.ok())
        return status;
    std::lock_guard guard(mutex_);
    // Must come before the lock, whose file lies in this folder.
    if (auto made = fnd::FileManager::createDirectory(folder_); !made.ok())
        return ioError(made.error(), QStringLiteral("The keychain folder cannot be made"));
    auto lock = FolderLock::acquire(lockPath());
    if (!lock.ok())
        return ioError(lock.error(), QStringLiteral("The keychain cannot be locked"));
    auto loaded = load(true);
    if (!loaded.ok())
        return loaded.error();
    auto& items = loaded.value()->items;
    const fnd::Date now = fnd::Date::now();
    auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) {
        return item.attributes.service == service && item.attributes.account == account;
    });
    if (found == items.end()) {
        Item item;
        item.attributes.service = service;
        item.attributes.account = account;
        item.attributes.creationDate = now;
        items.push_back(std::move(item));
        // push_back may have moved the items, so the earlier iterator is no longer valid.
        found = items.end() - 1;
    }
    // Assigning alone would release the old secret's buffer without clearing it. For a new item
    // there is nothing to wipe.
    wipe(found->secret);
    found->secret = secret;
    found->attributes.accessibility = accessibility;
    found->attributes.modificationDate = now;
    return save(*loaded.value());
}

fnd::Result<QByteArray> FileKeychain::itemSecret(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    std::lock_guard guard(mutex_);
    // Without the folder nothing is stored. Going on would fail to open the lock file and report
    // an I/O error instead of a missing item.
    if (!fnd::FileManager::fileExists(folder_))
        return notFound();
    auto lock = FolderLock::acquire(lockPath());
    if (!lock.ok())
        return ioError(lock.error(), QStringLiteral("The keychain cannot be locked"));
    auto loaded = load(false);
    if (!loaded.ok())
        return loaded.error();
    for (const auto& item : loaded.value()->items) {
        if (item.attributes.service == service && item.attributes.account == account) {
            // Tested against the accessibility stored with the item, so it can only follow the
            // search; an absent item is reported as not found whatever the device's state.
            if (auto status = checkAvailable(item.attributes.accessibility); !status.ok())
                return status.error();
            QByteArray secret = item.secret;
            // Gives the caller a buffer of its own. The item is then the sole holder of the
            // original, and the Loaded's destructor overwrites those very bytes instead of a copy.
            secret.detach();
            return secret;
        }
    }
    return notFound();
}

fnd::Status FileKeychain::deleteItem(const QString& service, const QString& account) {
    if (auto status = checkService(service); !status.ok())
        return status;
    std::lock_guard guard(mutex_);
    if (!fnd::FileManager::fileExists(folder_))
        return notFound();
    auto lock = FolderLock::acquire(lockPath());
    if (!lock.ok())
        return ioError(lock.error(), QStringLiteral("The keychain cannot be locked"));
    auto loaded = load(false);
    if (!loaded.ok())
        return loaded.error();
    auto& items = loaded.value()->items;
    auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) {
        return item.attributes.service == service && item.attributes.account == account;
    });
    // Returns without saving, so the file is not rewritten when nothing changed.
    if (found == items.end())
        return notFound();
    wipe(found->secret);
    items.erase(found);
    return save(*loaded.value());
}

// Returns attributes only, no secrets. A missing folder or an unknown service gives an empty list,
// not the not-found error of itemSecret and deleteItem.
fnd::Result<std::vector<KeychainItemAttributes>> FileKeychain::itemsForService(const QString& service) {
    if (auto status = checkService(service); !status.ok())
        return status.error();
    std::lock_guard guard(mutex_);
    std::vector<KeychainItemAttributes> result;
    if (!fnd::FileManager::fileExists(folder_))
        return result;
    auto lock = FolderLock::acquire(lockPath());
    if (!lock.ok())
        return ioError(lock.error(), QStringLiteral("The keychain cannot be locked"));
    auto loaded = load(false);
    if (!loaded.ok())
        return loaded.error();
    for (const auto& item : loaded.value()->items) {
        if (item.attributes.service == service)
            result.push_back(item.attributes);
    }
    std::sort(result.begin(), result.end(),
              [](const KeychainItemAttributes& a, const KeychainItemAttributes& b) {
                  // Compares by character code, not by language rules: "Zoe" sorts before "adam".
                  return a.account < b.account;
              });
    return result;
}

} // namespace sec::detail
