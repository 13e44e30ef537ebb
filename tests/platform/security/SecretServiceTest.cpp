// The keychain on a real Secret Service: a private D-Bus session bus and gnome-keyring-daemon with
// an unlocked login keyring, both started here in a private home folder and stopped at the end.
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

namespace {

class SecretServicePeer {
public:
    bool start(QString* why) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            *why = QStringLiteral(
                "dbus-daemon and gnome-keyring-daemon are needed (scripts/deps.sh installs them)");
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(name),
                       home_.path() + QLatin1Char('/') + QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            QDir().mkpath(env.value(QString::fromLatin1(name)));
        QFile::setPermissions(env.value(QStringLiteral("XDG_RUNTIME_DIR")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // A session bus without service activation, so that only the daemon started below can
        // answer as the Secret Service.
        const QString config = home_.filePath(QStringLiteral("session.conf"));
        QFile configFile(config);
        if (!configFile.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("no bus configuration");
            return false;
        }
        configFile.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=" +
            QFile::encodeName(home_.path()) +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
        configFile.close();
        bus_.setProcessEnvironment(env);
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        if (!bus_.waitForStarted() ||
            !testsupport::waitUntil([&] { return bus_.canReadLine() || bus_.state() != QProcess::Running; },
                                    10)) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        address_ = QString::fromUtf8(bus_.readLine().trimmed());
        if (address_.isEmpty()) {
            *why = QStringLiteral("dbus-daemon gave no address");
            return false;
        }
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        keyring_.setProcessEnvironment(env);
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted()) {
            *why = QStringLiteral("gnome-keyring-daemon did not start");
            return false;
        }
        keyring_.write("test-keyring-password");
        keyring_.closeWriteChannel();
        return true;
    }

    const QString& address() const { return address_; }

    ~SecretServicePeer() {
        for (QProcess* process : {&keyring_, &bus_}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

private:
    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString address_;
};

TEST(SecretServiceKeychain, StoresListsReplacesAndDeletesItems) {
    SecretServicePeer peer;
    QString why;
    ASSERT_TRUE(peer.start(&why)) << why.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", peer.address().toUtf8());

    // The daemon takes its bus name, then makes and unlocks the login keyring: wait until a write
    // goes through.
    std::unique_ptr<sec::Keychain> keychain;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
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
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).error().code(), sec::kErrSecItemNotFound);
    EXPECT_EQ(keychain->deleteItem(service, QStringLiteral("42")).error().code(), sec::kErrSecItemNotFound);
    ASSERT_TRUE(keychain->itemsForService(service).ok());
    EXPECT_TRUE(keychain->itemsForService(service)->empty());

    auto stored =
        keychain->setItem(service, QStringLiteral("42"), "p\xC3\xA4ss", Accessibility::AfterFirstUnlock);
    ASSERT_TRUE(stored.ok()) << stored.error().description().toStdString();
    const QByteArray binary("\0\xff\x01 data", 8);
    ASSERT_TRUE(keychain->setItem(service, QString(), binary, Accessibility::WhenUnlocked).ok());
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
    EXPECT_EQ(items->at(0).account, QString());
    EXPECT_EQ(items->at(1).account, QStringLiteral("42"));
    EXPECT_EQ(items->at(1).accessibility, Accessibility::WhenUnlockedThisDeviceOnly);
    EXPECT_EQ(keychain->itemSecret(service, QStringLiteral("42")).value(), QByteArray("new"));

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
