// The keychain: generic-password items, each a secret addressed by a service and an account name,
// with an accessibility class.
//
// Two stores serve it:
// - the desktop session's Secret Service (libsecret), when the session offers one;
// - otherwise an encrypted file store under Library/Keychains (AES-256-GCM; the store file and its
//   key file are 0600, the folder 0700). docs/KEYCHAIN.md says what it does and does not protect
//   against.
// The default keychain picks one at its first use: $VESQUOR_KEYCHAIN "file" or "secret-service"
// forces the choice (a forced Secret Service that is not there makes every call fail); unset, the
// Secret Service is used when the session bus has one, else the file store. No bus is asked when
// none is known (fnd::SessionBus): one is never launched for the keychain. Unforced, a write the
// Secret Service refuses or leaves undone (its prompt dismissed, an error, no answer in time)
// switches the process to the file store for every item, and the write goes there; the choice is
// kept in the file store's folder (kKeptChoiceFileName), so that later starts use the file store
// too, also when they find the Secret Service again (the device's identifiers and passwords stay
// where they were written).
//
// Accessibility: items of the "when unlocked" classes can be read and written only while protected
// data is available (fnd::Device::isProtectedDataAvailable); otherwise such calls fail with
// kErrSecInteractionNotAllowed. The "after first unlock" classes are always available on a desktop.
//
// Failures are errors in kKeychainErrorDomain with the platform's status codes; a missing item is
// always kErrSecItemNotFound. A store that cannot be read (damaged, wrong key) is never overwritten:
// every call fails with kErrSecDecode until it is repaired. All members are thread-safe, and the file
// store is safe between processes (it takes a file lock around every call).
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sec {

inline constexpr auto kKeychainErrorDomain = u"NSOSStatusErrorDomain";

// Status codes, as the platform numbers them.
inline constexpr qint64 kErrSecIO = -36;
inline constexpr qint64 kErrSecParam = -50;
inline constexpr qint64 kErrSecNotAvailable = -25291;
inline constexpr qint64 kErrSecItemNotFound = -25300;
inline constexpr qint64 kErrSecInteractionNotAllowed = -25308;
inline constexpr qint64 kErrSecDecode = -26275;

enum class Accessibility {
    WhenUnlocked,
    AfterFirstUnlock,
    WhenPasscodeSetThisDeviceOnly,
    WhenUnlockedThisDeviceOnly,
    AfterFirstUnlockThisDeviceOnly,
};

// "kSecAttrAccessibleWhenUnlocked", "kSecAttrAccessibleAfterFirstUnlock", ... as the platform names
// the classes.
QString accessibilityName(Accessibility accessibility);
std::optional<Accessibility> accessibilityFromName(const QString& name);
// Whether items of the class need protected data to be available.
bool accessibilityNeedsUnlockedDevice(Accessibility accessibility);

struct KeychainItemAttributes {
    QString service;
    QString account;
    Accessibility accessibility = Accessibility::WhenUnlocked;
    fnd::Date creationDate;
    fnd::Date modificationDate;
};

// How the default keychain was chosen, for the log: nothing secret in it.
struct DefaultKeychainChoice {
    enum class Reason {
        Forced,                   // $VESQUOR_KEYCHAIN named the store
        SecretService,            // the session bus offers the Secret Service
        NoSessionBus,             // the file store: no session bus is known, so none was asked
        SecretServiceUnavailable, // the file store: the Secret Service could not be opened
        SecretServiceRefused,     // the file store from now on: the Secret Service did not store an item
        FileStoreKept,            // the file store, as kept when the Secret Service did not store an item
    };
    Reason reason = Reason::Forced;
    QString kind;   // the chosen keychain's kind()
    QString folder; // the file store's folder (defaultFileKeychainFolder()), when it is the file store
    QString why;    // for SecretServiceUnavailable: what opening the Secret Service said; for
                    // SecretServiceRefused and FileStoreKept: what the Secret Service's write said
    QString since;  // for FileStoreKept: when the choice was made (ISO 8601, UTC)
    QString keptIn; // for SecretServiceRefused and FileStoreKept: the file that keeps the choice
};

// The file in the file store's folder that keeps the switch to the file store.
inline constexpr auto kKeptChoiceFileName = u"keychain.choice";

class Keychain {
public:
    virtual ~Keychain();

    // The process-wide keychain, chosen as described above at the first call.
    static Keychain& defaultKeychain();
    // The file store in `folder` (created when missing, 0700).
    static std::unique_ptr<Keychain> openFileKeychain(const QString& folder);
    // The session's Secret Service, or the error that says why there is none.
    static fnd::Result<std::unique_ptr<Keychain>> openSecretServiceKeychain();
    // Where the file store of the default keychain lives: Library/Keychains under the data root.
    static QString defaultFileKeychainFolder();
    // Calls `observer` once with how the default keychain was chosen: at once when it already was,
    // else at its first use (on that thread). A second observer replaces one not yet called.
    static void whenDefaultKeychainChosen(std::function<void(const DefaultKeychainChoice&)> observer);
    // Calls `observer` once, on the thread of the write, when the default keychain switches from the
    // Secret Service to the file store (reason SecretServiceRefused).
    static void whenDefaultKeychainSwitched(std::function<void(const DefaultKeychainChoice&)> observer);

    // "file" or "secret-service".
    virtual QString kind() const = 0;

    // Adds the item, or replaces the secret and the class of the item with that service and account.
    // The service must not be empty; the account may be.
    virtual fnd::Status setItem(const QString& service, const QString& account, const QByteArray& secret,
                                Accessibility accessibility) = 0;
    virtual fnd::Result<QByteArray> itemSecret(const QString& service, const QString& account) = 0;
    virtual fnd::Status deleteItem(const QString& service, const QString& account) = 0;
    // The attributes of every item of the service (none: an empty list), ordered by account.
    virtual fnd::Result<std::vector<KeychainItemAttributes>> itemsForService(const QString& service) = 0;

protected:
    Keychain() = default;
};

// An error in kKeychainErrorDomain with a description.
fnd::Error keychainError(qint64 code, const QString& description);

} // namespace sec
