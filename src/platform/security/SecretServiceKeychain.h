// The keychain on the desktop session's Secret Service (libsecret). Items are stored in the default
// collection under the schema "com.tovrin.vesquor.GenericPassword" with the attributes "service",
// "account" and "accessibility"; secrets are stored as binary values.
#pragma once

#include "platform/security/Keychain.h"

namespace sec::detail {

class SecretServiceKeychain final : public Keychain {
public:
    // Connecting to the bus and asking whether a Secret Service is there.
    static constexpr int kOpenBoundMs = 5000;
    // A call that shows no prompt (a search, a removal).
    static constexpr int kCallBoundMs = 5000;
    // A call that may wait for a person's answer to the service's prompt (a store into a keyring that
    // is locked or not there yet, a lookup of a locked item).
    static constexpr int kPromptBoundMs = 120000;

    // The keychain, or the error that says why the session bus has no Secret Service.
    static fnd::Result<std::unique_ptr<Keychain>> open();

    QString kind() const override { return QStringLiteral("secret-service"); }
    fnd::Status setItem(const QString& service, const QString& account, const QByteArray& secret,
                        Accessibility accessibility) override;
    fnd::Result<QByteArray> itemSecret(const QString& service, const QString& account) override;
    fnd::Status deleteItem(const QString& service, const QString& account) override;
    fnd::Result<std::vector<KeychainItemAttributes>> itemsForService(const QString& service) override;

private:
    SecretServiceKeychain() = default;
};

} // namespace sec::detail
