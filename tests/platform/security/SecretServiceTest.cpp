// The keychain on a real Secret Service: a private D-Bus session bus and gnome-keyring-daemon with
// an unlocked login keyring, both started here in a private home folder and stopped at the end.
#include "SecretServicePeer.h"
#include "TestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/security/Keychain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace secret_service_test {

using sec::Accessibility;
using testsupport::SecretServicePeer;

namespace {

TEST(SecretServiceKeychain, StoresListsReplacesAndDeletesItems) {
    // Declared before the keychain, so it is destroyed after it: the bus outlives the connection
    // that uses it.
    SecretServicePeer peer;
    QString why;
    ASSERT_TRUE(peer.start(&why)) << why.toStdString();
    // The keychain is opened without an address, so the private bus has to be named in the
    // environment before the first attempt to open.
    qputenv("DBUS_SESSION_BUS_ADDRESS", peer.address().toUtf8());

    // The daemon takes its bus name, then makes and unlocks the login keyring: wait until a write
    // goes through.
    std::unique_ptr<sec::Keychain> keychain;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Opening and writing can each fail while the daemon starts. An opened keychain is
            // kept for the next rounds, so after that each round repeats just the write.
            if (!keychain) {
                auto opened = sec::Keychain::openSecretServiceKeychain();
                if (opened.ok())
                    keychain = std::move(opened.value());
            }
            return keychain &&
                   keychain->setItem(QStringLiteral("probe"), QString(), "p", Accessibility::AfterFirstUnlock)
                       .ok();
        },
        15));
    ASSERT_TRUE(keychain->deleteItem(QStringLiteral("probe"), QString()).ok());
    EXPECT_EQ(keychain->kind(), QStringLiteral("secret-service"));

    const QString service = QStringLiteral("kServiceNameExchange");
    // A missing item is an error for reading and for deleting, while listing a service without
    // items succeeds with an empty list.
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).error().code(), sec::kErrSecItemNotFound);
    EXPECT_EQ(keychain->deleteItem(service, QStringLiteral("42")).error().code(), sec::kErrSecItemNotFound);
    ASSERT_TRUE(keychain->itemsForService(service).ok());
    EXPECT_TRUE(keychain->itemsForService(service)->empty());

    auto stored =
        keychain->setItem(service, QStringLiteral("42"), "p\xC3\xA4ss", Accessibility::AfterFirstUnlock);
    ASSERT_TRUE(stored.ok()) << stored.error().description().toStdString();
    // The length is given because the first byte is NUL: three bytes, a space and "data" make 8.
    // Without it the array would be empty.
    const QByteArray binary("\0\xff\x01 data", 8);
    // The null account names an item of its own, next to account "42" of the same service.
    ASSERT_TRUE(keychain->setItem(service, QString(), binary, Accessibility::WhenUnlocked).ok());
    // The same account under another service: it must stay untouched by everything done to the
    // first service, which the last check confirms.
    ASSERT_TRUE(
        keychain->setItem(QStringLiteral("other"), QStringLiteral("42"), "x", Accessibility::WhenUnlocked)
            .ok());
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).value(), QByteArray("p\xC3\xA4ss"));
    EXPECT_EQ(keychain->itemSecret(service, QString()).value(), binary);

    // Replacing under another class leaves one item with the new secret and class.
    ASSERT_TRUE(
        keychain->setItem(service, QStringLiteral("42"), "new", Accessibility::WhenUnlockedThisDeviceOnly)
            .ok());
    auto items = keychain->itemsForService(service);
    ASSERT_TRUE(items.ok());
    ASSERT_EQ(items->size(), 2u);
    // The item without an account is listed before "42", although it was stored after it.
    EXPECT_EQ(items->at(0).account, QString());
    EXPECT_EQ(items->at(1).account, QStringLiteral("42"));
    EXPECT_EQ(items->at(1).accessibility, Accessibility::WhenUnlockedThisDeviceOnly);
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).value(), QByteArray("new"));

    // This setting belongs to the device, not to this keychain. The check that follows is an
    // EXPECT, so a failure there still reaches the line that sets it back.
    fnd::Device::setProtectedDataAvailable(false);
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).error().code(),
              sec::kErrSecInteractionNotAllowed);
    fnd::Device::setProtectedDataAvailable(true);

    ASSERT_TRUE(keychain->deleteItem(service, QStringLiteral("42")).ok());
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).error().code(), sec::kErrSecItemNotFound);
    ASSERT_TRUE(keychain->deleteItem(service, QString()).ok());
    EXPECT_TRUE(keychain->itemsForService(service)->empty());
    EXPECT_EQ(keychain->itemSecret(QStringLiteral("other"), QStringLiteral("42")).value(), QByteArray("x"));
}

} // namespace

} // namespace secret_service_test
