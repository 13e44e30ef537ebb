#include "platform/security/Keychain.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SessionBus.h"
#include "platform/security/FileKeychain.h"
#include "platform/security/KeychainChecks.h"
#include "platform/security/SecretServiceKeychain.h"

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

// The default keychain and how it was chosen.
std::unique_ptr<Keychain> chooseDefault(DefaultKeychainChoice& choice) {
    const QString forced = qEnvironmentVariable("VESQUOR_KEYCHAIN");
    if (forced == QStringLiteral("file"))
        return Keychain::openFileKeychain(Keychain::defaultFileKeychainFolder());
    if (forced == QStringLiteral("secret-service")) {
        auto opened = Keychain::openSecretServiceKeychain();
        if (opened.ok())
            return std::move(opened.value());
        std::fprintf(stderr, "Keychain: the Secret Service asked for is not available: %s\n",
                     qPrintable(opened.error().localizedDescription()));
        return std::make_unique<UnavailableKeychain>(opened.error());
    }
    // Only a bus that is already there: never have one launched for us.
    choice.reason = DefaultKeychainChoice::Reason::NoSessionBus;
    if (fnd::SessionBus::addressKnown()) {
        auto opened = Keychain::openSecretServiceKeychain();
        if (opened.ok()) {
            choice.reason = DefaultKeychainChoice::Reason::SecretService;
            return std::move(opened.value());
        }
        choice.reason = DefaultKeychainChoice::Reason::SecretServiceUnavailable;
        choice.why = opened.error().localizedDescription();
    }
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
    std::call_once(once, [] {
        DefaultKeychainChoice choice;
        keychain = chooseDefault(choice);
        choice.kind = keychain->kind();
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
        if (!choiceNews().choice) {
            choiceNews().observer = std::move(observer);
            return;
        }
        choice = choiceNews().choice;
    }
    if (observer)
        observer(*choice);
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
