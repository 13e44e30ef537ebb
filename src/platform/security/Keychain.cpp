/*
 * Chooses the process's default keychain once and reports that choice, and any later move to the
 * file store, to observers. The first call of defaultKeychain() runs chooseDefault, which weighs
 * an environment variable, a choice kept on disk and the session bus in that order. On the desktop
 * path the result wraps both stores and moves to the file store when the Secret Service fails to
 * store an item, writing a small JSON file that the next start reads. Both kinds of news are held
 * under a mutex until an observer takes them, so observers may register before or after the event.
 */
#include "platform/security/Keychain.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SessionBus.h"
#include "platform/security/FileKeychain.h"
#include "platform/security/KeychainChecks.h"
#include "platform/security/SecretServiceKeychain.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QtGlobal>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace sec {

namespace {

struct NamedClass {
    Accessibility accessibility;
    const char16_t* name;
};

// Both name lookups below walk this one table, so a level added here works in both directions; one
// left out has a null name and cannot be parsed back.
constexpr std::array<NamedClass, 5> kClasses = {{
    {Accessibility::WhenUnlocked, u"kSecAttrAccessibleWhenUnlocked"},
    {Accessibility::AfterFirstUnlock, u"kSecAttrAccessibleAfterFirstUnlock"},
    {Accessibility::WhenPasscodeSetThisDeviceOnly, u"kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly"},
    {Accessibility::WhenUnlockedThisDeviceOnly, u"kSecAttrAccessibleWhenUnlockedThisDeviceOnly"},
    {Accessibility::AfterFirstUnlockThisDeviceOnly, u"kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly"},
}};

// A keychain whose every call fails with the error that prevented opening the real one.
class UnavailableKeychain final : public Keychain {
public:
    explicit UnavailableKeychain(fnd::Error error)
        : error_(std::move(error)) {}
    // Names the store that was asked for, not a kind of its own, so the recorded choice still
    // reads "secret-service" although every call returns the error.
    QString kind() const override { return QStringLiteral("secret-service"); }
    fnd::Status setItem(const QString&, const QString&, const QByteArray&, Accessibility) override {
        return error_;
    }
    fnd::Result<QByteArray> itemSecret(const QString&, const QString&) override { return error_; }
    fnd::Status deleteItem(const QString&, const QString&) override { return error_; }
    fnd::Result<std::vector<KeychainItemAttributes>> itemsForService(const QString&) override {
        return error_;
    }

private:
    fnd::Error error_;
};

QString keptChoicePath() {
    return fnd::Paths::join(Keychain::defaultFileKeychainFolder(), QString::fromUtf16(kKeptChoiceFileName));
}

// The switch to the file store an earlier run kept: why and since when (a file that cannot be read
// still keeps the choice: it is there).
std::optional<std::pair<QString, QString>> keptChoice() {
    // The file's presence alone decides. Unreadable or malformed content ends as an empty object,
    // which gives the stock reason and an empty "since"; the "store" field is not looked at.
    const QString path = keptChoicePath();
    if (!fnd::FileManager::fileExists(path))
        return std::nullopt;
    const auto data = fnd::FileManager::readData(path);
    const QJsonObject kept = data.ok() ? QJsonDocument::fromJson(data.value()).object() : QJsonObject();
    const QString why = kept.value(QStringLiteral("why")).toString();
    return std::pair{why.isEmpty() ? QStringLiteral("the file that keeps the choice gives no reason") : why,
                     kept.value(QStringLiteral("since")).toString()};
}

fnd::Status keepChoice(const QString& why) {
    const QJsonObject kept{
        {QStringLiteral("store"), QStringLiteral("file")},
        {QStringLiteral("why"), why},
        {QStringLiteral("since"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
    // The folder may not exist yet, as the switch can come before the file store has written
    // anything. A failure goes back to the caller, which carries on with the switch for this run.
    if (auto made = fnd::FileManager::createDirectory(Keychain::defaultFileKeychainFolder()); !made.ok())
        return made;
    return fnd::FileManager::writeData(keptChoicePath(), QJsonDocument(kept).toJson(QJsonDocument::Indented));
}

// Who hears of a switch to the file store.
struct SwitchNews {
    std::mutex mutex;
    std::function<void(const DefaultKeychainChoice&)> observer;
    std::optional<DefaultKeychainChoice> unheard; // a switch made before an observer came
};

SwitchNews& switchNews() {
    static SwitchNews news;
    return news;
}

// The default keychain on the desktop: the Secret Service until it does not store an item, then the
// file store for every item from then on, also at later starts (the choice is kept).
class DesktopKeychain final : public Keychain {
public:
    DesktopKeychain(std::unique_ptr<Keychain> secretService, const QString& folder)
        : secretService_(std::move(secretService))
        , fileStore_(Keychain::openFileKeychain(folder))
        , folder_(folder) {}

    // The answer can change during the object's life, from the Secret Service's kind to the file
    // store's, so it should not be cached.
    QString kind() const override { return current().kind(); }

    fnd::Status setItem(const QString& service, const QString& account, const QByteArray& secret,
                        Accessibility accessibility) override {
        // A caller's mistake must not cause the lasting switch: an empty service name returns
        // kErrSecParam and a locked device kErrSecInteractionNotAllowed, both before the service
        // is asked. Any error after that switches stores, and the same item is then written to the
        // file store, so the caller sees that store's result and not the refusal.
        if (!switched()) {
            // The checks both stores make come first, so that what fails after them is the service's.
            if (auto status = detail::checkService(service); !status.ok())
                return status;
            if (auto status = detail::checkAvailable(accessibility); !status.ok())
                return status;
            fnd::Status stored = secretService_->setItem(service, account, secret, accessibility);
            if (stored.ok())
                return stored;
            switchToFileStore(stored.error());
        }
        return fileStore_->setItem(service, account, secret, accessibility);
    }
    fnd::Result<QByteArray> itemSecret(const QString& service, const QString& account) override {
        return current().itemSecret(service, account);
    }
    fnd::Status deleteItem(const QString& service, const QString& account) override {
        return current().deleteItem(service, account);
    }
    fnd::Result<std::vector<KeychainItemAttributes>> itemsForService(const QString& service) override {
        return current().itemsForService(service);
    }

private:
    bool switched() const {
        const std::lock_guard lock(mutex_);
        return switched_;
    }
    // The reference outlives the lock without harm: both stores are const members that live as
    // long as this object, and switched_ only ever goes from false to true.
    Keychain& current() const { return switched() ? *fileStore_ : *secretService_; }

    void switchToFileStore(const fnd::Error& refusal) {
        {
            // When two threads are refused at once, the exchange lets just one of them record and
            // announce the switch; the other returns and writes its item to the file store. The
            // flag is set before the choice is written to disk, so other calls need not wait for
            // that, and a failed write does not undo the switch.
            const std::lock_guard lock(mutex_);
            if (std::exchange(switched_, true))
                return;
        }
        DefaultKeychainChoice choice;
        choice.reason = DefaultKeychainChoice::Reason::SecretServiceRefused;
        choice.kind = fileStore_->kind();
        choice.folder = folder_;
        choice.why = refusal.localizedDescription();
        if (const fnd::Status kept = keepChoice(choice.why); kept.ok())
            choice.keptIn = keptChoicePath();
        else
            choice.why += QStringLiteral("; the choice could not be kept for later starts (%1)")
                              .arg(kept.error().localizedDescription());
        std::function<void(const DefaultKeychainChoice&)> observer;
        {
            // Taking the observer and leaving the news happen under one lock, so an observer
            // registering at the same moment either is taken here or finds the news in unheard.
            // The call itself comes after the lock is released, since the mutex is not recursive
            // and the observer may register again.
            const std::lock_guard lock(switchNews().mutex);
            observer = std::exchange(switchNews().observer, nullptr);
            if (!observer)
                switchNews().unheard = choice;
        }
        if (observer)
            observer(choice);
    }

    const std::unique_ptr<Keychain> secretService_;
    const std::unique_ptr<Keychain> fileStore_;
    const QString folder_;
    mutable std::mutex mutex_;
    bool switched_ = false;
};

// The default keychain and how it was chosen.
std::unique_ptr<Keychain> chooseDefault(DefaultKeychainChoice& choice) {
    // The variable outranks the kept choice. Any value other than "file" and "secret-service", or
    // none, falls through to the automatic choice.
    const QString forced = qEnvironmentVariable("VESQUOR_KEYCHAIN");
    if (forced == QStringLiteral("file"))
        return Keychain::openFileKeychain(Keychain::defaultFileKeychainFolder());
    if (forced == QStringLiteral("secret-service")) {
        auto opened = Keychain::openSecretServiceKeychain();
        if (opened.ok())
            return std::move(opened.value());
        std::fprintf(stderr, "Keychain: the Secret Service asked for is not available: %s\n",
                     qPrintable(opened.error().localizedDescription()));
        // A store asked for by name is not replaced by the file store: its calls fail with the
        // reason it could not be opened, and nothing is written elsewhere.
        return std::make_unique<UnavailableKeychain>(opened.error());
    }
    // A switch to the file store made at an earlier start holds: the items are there.
    if (const auto kept = keptChoice()) {
        choice.reason = DefaultKeychainChoice::Reason::FileStoreKept;
        choice.why = kept->first;
        choice.since = kept->second;
        choice.keptIn = keptChoicePath();
        return Keychain::openFileKeychain(Keychain::defaultFileKeychainFolder());
    }
    // Only a bus that is already there: never have one launched for us.
    choice.reason = DefaultKeychainChoice::Reason::NoSessionBus;
    if (fnd::SessionBus::addressKnown()) {
        auto opened = Keychain::openSecretServiceKeychain();
        if (opened.ok()) {
            choice.reason = DefaultKeychainChoice::Reason::SecretService;
            return std::make_unique<DesktopKeychain>(std::move(opened.value()),
                                                     Keychain::defaultFileKeychainFolder());
        }
        choice.reason = DefaultKeychainChoice::Reason::SecretServiceUnavailable;
        choice.why = opened.error().localizedDescription();
    }
    // Reached with no session bus or with a service that could not be opened. Neither case is kept
    // on disk, so the next start tries the service again, unlike after a refused write.
    return Keychain::openFileKeychain(Keychain::defaultFileKeychainFolder());
}

// How the default keychain was chosen (once it was), and who waits to hear of it.
struct ChoiceNews {
    std::mutex mutex;
    std::optional<DefaultKeychainChoice> choice;
    std::function<void(const DefaultKeychainChoice&)> observer;
};

ChoiceNews& choiceNews() {
    static ChoiceNews news;
    return news;
}

} // namespace

QString accessibilityName(Accessibility accessibility) {
    for (const auto& entry : kClasses) {
        if (entry.accessibility == accessibility)
            return QString::fromUtf16(entry.name);
    }
    return {};
}

std::optional<Accessibility> accessibilityFromName(const QString& name) {
    for (const auto& entry : kClasses) {
        if (name == QStringView(entry.name))
            return entry.accessibility;
    }
    return std::nullopt;
}

// The two AfterFirstUnlock levels are the ones that return false; whether an item is bound to this
// device makes no difference here.
bool accessibilityNeedsUnlockedDevice(Accessibility accessibility) {
    return accessibility == Accessibility::WhenUnlocked ||
           accessibility == Accessibility::WhenUnlockedThisDeviceOnly ||
           accessibility == Accessibility::WhenPasscodeSetThisDeviceOnly;
}

fnd::Error keychainError(qint64 code, const QString& description) {
    return fnd::Error::withDescription(QString::fromUtf16(kKeychainErrorDomain), code, description);
}

namespace detail {

fnd::Status checkService(const QString& service) {
    if (service.isEmpty())
        return keychainError(kErrSecParam, QStringLiteral("A keychain item needs a service name"));
    return {};
}

fnd::Status checkAvailable(Accessibility accessibility) {
    if (accessibilityNeedsUnlockedDevice(accessibility) && !fnd::Device::isProtectedDataAvailable())
        return keychainError(kErrSecInteractionNotAllowed,
                             QStringLiteral("The item can be used only while the device is unlocked"));
    return {};
}

fnd::Error notFound() {
    return keychainError(kErrSecItemNotFound, QStringLiteral("The item was not found in the keychain"));
}

} // namespace detail

Keychain::~Keychain() = default;

Keychain& Keychain::defaultKeychain() {
    static std::once_flag once;
    static std::unique_ptr<Keychain> keychain;
    // Concurrent first callers wait here until the choice is made. The observer runs inside
    // call_once, on the first caller's thread, so it must not call defaultKeychain() itself: that
    // would deadlock.
    std::call_once(once, [] {
        DefaultKeychainChoice choice;
        keychain = chooseDefault(choice);
        choice.kind = keychain->kind();
        // Tests the kind and not the reason, because the file store is reached by several routes:
        // forced, kept, or as the fallback.
        if (choice.kind == QStringLiteral("file"))
            choice.folder = defaultFileKeychainFolder();
        std::function<void(const DefaultKeychainChoice&)> observer;
        {
            const std::lock_guard lock(choiceNews().mutex);
            choiceNews().choice = choice;
            observer = std::exchange(choiceNews().observer, nullptr);
        }
        if (observer)
            observer(choice);
    });
    return *keychain;
}

void Keychain::whenDefaultKeychainChosen(std::function<void(const DefaultKeychainChoice&)> observer) {
    std::optional<DefaultKeychainChoice> choice;
    {
        const std::lock_guard lock(choiceNews().mutex);
        // Before the choice there is room for one observer, and a later one replaces it. Once the
        // choice is known, each call is answered at once from a copy, on the caller's own thread
        // and outside the lock.
        if (!choiceNews().choice) {
            choiceNews().observer = std::move(observer);
            return;
        }
        choice = choiceNews().choice;
    }
    if (observer)
        observer(*choice);
}

void Keychain::whenDefaultKeychainSwitched(std::function<void(const DefaultKeychainChoice&)> observer) {
    std::optional<DefaultKeychainChoice> unheard;
    {
        const std::lock_guard lock(switchNews().mutex);
        // An unheard switch is handed out once: the first observer to come takes it and is not
        // stored. Otherwise the observer waits in the single slot, replacing an earlier one, until
        // switchToFileStore takes it.
        unheard = std::exchange(switchNews().unheard, std::nullopt);
        if (!unheard) {
            switchNews().observer = std::move(observer);
            return;
        }
    }
    if (observer)
        observer(*unheard);
}

std::unique_ptr<Keychain> Keychain::openFileKeychain(const QString& folder) {
    return std::make_unique<detail::FileKeychain>(folder);
}

fnd::Result<std::unique_ptr<Keychain>> Keychain::openSecretServiceKeychain() {
    return detail::SecretServiceKeychain::open();
}

QString Keychain::defaultFileKeychainFolder() {
    return fnd::Paths::join(fnd::Paths::libraryDirectory(), QStringLiteral("Keychains"));
}

} // namespace sec
