// The encrypted file store behind the keychain where no Secret Service is at hand.
//
// Files in the store's folder:
//   "keychain.db"   "VQKC", format byte 1, a 12-byte nonce, the AES-256-GCM ciphertext of the items
//                   (JSON), the 16-byte tag; the first five bytes are authenticated as well;
//   "keychain.key"  the 32 random bytes of the key;
//   "keychain.lock" held with flock() around every call, so processes take turns.
// Files are 0600 and written atomically; the key is made with the store, when neither file exists.
// A store without its key, a key of the wrong size or owner, or a store that does not decrypt is
// reported (kErrSecDecode) and left untouched.
#pragma once

#include "platform/security/Keychain.h"

#include <mutex>

namespace sec::detail {

class FileKeychain final : public Keychain {
public:
    explicit FileKeychain(QString folder);

    QString kind() const override { return QStringLiteral("file"); }
    fnd::Status setItem(const QString& service, const QString& account, const QByteArray& secret,
                        Accessibility accessibility) override;
    fnd::Result<QByteArray> itemSecret(const QString& service, const QString& account) override;
    fnd::Status deleteItem(const QString& service, const QString& account) override;
    fnd::Result<std::vector<KeychainItemAttributes>> itemsForService(const QString& service) override;

    QString storePath() const;
    QString keyPath() const;
    QString lockPath() const;

    struct Item {
        KeychainItemAttributes attributes;
        QByteArray secret;
    };

private:
    // With the folder locked: the key (made, with an empty store, when `create` and neither file
    // exists; empty when nothing exists and not `create`) and the items.
    struct Loaded {
        QByteArray key;
        std::vector<Item> items;
        ~Loaded();
    };
    fnd::Result<std::unique_ptr<Loaded>> load(bool create);
    fnd::Status save(const Loaded& loaded);

    QString folder_;
    std::mutex mutex_;
};

} // namespace sec::detail
