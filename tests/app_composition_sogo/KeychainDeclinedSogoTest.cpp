// The desktop keyring declined: the application as it composes itself, on a private session bus
// whose Secret Service (tests/support/secret_service.py, python3-dbusmock) asks to make a keyring and
// is told no, runs the diagnostics against the real ActiveSync server as a user does; the run passes
// with the device's id kept in the file store. A second start, on a bus with a Secret Service that
// works (gnome-keyring-daemon), runs again as the same device. Each start is a child run of this
// binary (the keychain is chosen once per process), its keychain folder carried from one to the
// next as a data root keeps it.
#include "LogCapture.h"
#include "PrivateSessionBus.h"
#include "SecretServicePeer.h"
#include "SogoPeer.h"
#include "ToolAsAUserFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "app/composition/ApplicationComposition.h"
#include "management/credentials/SecureCredentialManager.h"
#include "platform/security/Keychain.h"
#include "store/TKUserManager.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <cstdio>

namespace keychain_declined_sogo_test {

using namespace Qt::StringLiterals;

namespace {

// The folder the keychain is carried in from one start to the next (set only in the children).
const char* const kCarriedVariable = "VESQUOR_KEYCHAIN_DECLINED_CARRIED";

void carry(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(QDir(to).filePath(name));
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
    }
}

class KeychainStart : public tool_as_a_user::ToolAsAUserFixture {
protected:
    void TearDown() override {
        if (delegate && delegate->window())
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
        const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
        composition_.tearDown();
        if (const auto account = ASController::sharedInstance().accountWithId(accountId))
            EXPECT_TRUE(testsupport::waitUntil([&] { return account->waitingSyncThreadCount() == 0; }, 180));
        ToolAsAUserFixture::TearDown();
    }
};

// One start: the keychain carried in, the default keychain chosen as the application chooses it
// (no VESQUOR_KEYCHAIN), a run for alice typed and diagnosed with real events, and the keychain
// carried out. Prints "passed|<tests passed>", "device|<account>|<id>" per stored device id and
// "logged|<text>|<lines>" for the log lines the parent looks at.
TEST_F(KeychainStart, RunsTheDiagnostics) {
    const QString carried = qEnvironmentVariable(kCarriedVariable);
    if (carried.isEmpty())
        GTEST_SKIP() << "only run by KeychainDeclined";
    qunsetenv("VESQUOR_KEYCHAIN");
    carry(carried, sec::Keychain::defaultFileKeychainFolder());
    ASSERT_NO_FATAL_FAILURE(launch());
    // A later start finds the user name and domain the keychain kept from the first (typed again
    // they would be appended).
    std::printf("remembered|%s|%s\n", qPrintable(screen->usernameCell().textField()->text()),
                qPrintable(screen->domainCell().textField()->text()));
    ui::TextField* server = screen->serverTextFieldAtRow(screen->serverCount());
    ASSERT_NE(server, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeInto(*server, u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) +
                                                  u"/Microsoft-Server-ActiveSync"_s));
    QTest::keyClick(server->editor(), Qt::Key_Return);
    for (const auto& [field, text] : {std::pair{screen->usernameCell().textField(), sogo::kUser},
                                      std::pair{screen->domainCell().textField(), u"EXAMPLE"_s}})
        if (field->text().isEmpty())
            ASSERT_NO_FATAL_FAILURE(typeInto(*field, text));
    ASSERT_NO_FATAL_FAILURE(typeInto(*screen->passwordCell().textField(), sogo::kPassword));
    QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ui::NavigationController* report = waitForTheReport();
    ASSERT_NE(report, nullptr);
    saveScreenshot(u"keychain-declined-report"_s);
    std::printf("passed|%d\n", int(screen->serverTestsPassed().size()));
    sec::Keychain& keychain = sec::Keychain::defaultKeychain();
    const QString service = QString::fromUtf16(mgmt::kServiceNameActiveSync);
    if (const auto items = keychain.itemsForService(service); items.ok())
        for (const auto& item : items.value())
            std::printf("device|%s|%s\n", qPrintable(item.account),
                        keychain.itemSecret(service, item.account).valueOr(QByteArray()).constData());
    std::printf("kind|%s\n", qPrintable(keychain.kind()));
    for (const QString& text : {u"Keychain: the Secret Service did not store an item"_s,
                                u"Keychain: secrets are kept in the encrypted file store"_s,
                                u"Failed to read deviceID from keychain"_s,
                                u"Failing provision because we don't have an activesync device id"_s})
        std::printf("logged|%s|%d\n", qPrintable(text), int(testsupport::loggedLinesContaining(text).size()));
    std::fflush(stdout);
    ASSERT_NO_FATAL_FAILURE(closeTheReport(*report));
    carry(sec::Keychain::defaultFileKeychainFolder(), carried);
}

struct Start {
    QStringList lines;
    int passed = -1;
    QStringList devices;
    QString kind;
    QString remembered; // the user name and domain the start found, "<user>|<domain>"
    int logged(const QString& text) const {
        for (const QString& line : lines)
            if (line.startsWith(u"logged|"_s + text + u'|'))
                return line.section(u'|', -1).toInt();
        return -1;
    }
};

Start runAStart(const QString& carried, const QString& busAddress) {
    Start start;
    const auto run = testsupport::runProgram(
        {QCoreApplication::applicationFilePath(), u"--gtest_filter=KeychainStart.RunsTheDiagnostics"_s}, 600,
        {QString::fromLatin1(kCarriedVariable) + u'=' + carried,
         u"DBUS_SESSION_BUS_ADDRESS="_s + busAddress});
    EXPECT_TRUE(run);
    if (!run)
        return start;
    EXPECT_EQ(run->exitCode, 0) << run->output.right(4000).toStdString()
                                << run->errors.right(4000).toStdString();
    start.lines = QString::fromLocal8Bit(run->output).split(u'\n');
    for (const QString& line : start.lines) {
        if (line.startsWith(u"passed|"_s))
            start.passed = line.section(u'|', 1).toInt();
        else if (line.startsWith(u"device|"_s))
            start.devices << line.section(u'|', 1);
        else if (line.startsWith(u"kind|"_s))
            start.kind = line.section(u'|', 1);
        else if (line.startsWith(u"remembered|"_s))
            start.remembered = line.section(u'|', 1);
    }
    return start;
}

// The keyring's creation declined (its prompt dismissed), or refused by the service: the run passes
// against the real server, the device's id in the file store, the switch said once; the next start,
// with a Secret Service that works, keeps to the file store and runs as the same device.
TEST(KeychainDeclined, TheRunPassesAndTheNextStartIsTheSameDevice) {
    for (const char* answer : {"dismiss", "refuse"}) {
        SCOPED_TRACE(answer);
        QTemporaryDir carried;
        ASSERT_TRUE(carried.isValid());
        Start first;
        {
            testsupport::PrivateSessionBus bus;
            testsupport::PeerProcess service(
                u"dbusmock Secret Service"_s,
                {u"/usr/bin/python3"_s, u"-m"_s, u"dbusmock"_s, u"--template"_s,
                 QStringLiteral(VESQUOR_SECRET_SERVICE_TEMPLATE), u"--parameters"_s,
                 QString::fromUtf8(QJsonDocument(QJsonObject{{u"answer"_s, QString::fromLatin1(answer)}})
                                       .toJson(QJsonDocument::Compact))},
                bus.filePath(u"secret-service.log"_s), testsupport::PeerProcess::Mode::Child,
                {u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address()});
            service.waitUntilReady([&]() -> std::optional<QString> {
                return bus.nameHasOwner(u"org.freedesktop.secrets"_s) ? std::optional(u"owned"_s)
                                                                      : std::nullopt;
            });
            first = runAStart(carried.path(), bus.address());
            // The service was asked (to make the keyring) and did not store anything.
            EXPECT_TRUE(testsupport::readTrimmed(bus.filePath(u"secret-service.log"_s))
                            .value_or(QString())
                            .contains(u"CreateCollection"_s));
        }
        EXPECT_EQ(first.remembered, u"|"_s) << "a first start remembers nobody";
        EXPECT_EQ(first.passed, 1) << first.lines.join(u'\n').toStdString();
        EXPECT_EQ(first.kind, u"file"_s);
        ASSERT_EQ(first.devices.size(), 1) << first.lines.join(u'\n').toStdString();
        EXPECT_FALSE(first.devices.front().section(u'|', 1).isEmpty());
        EXPECT_EQ(first.logged(u"Keychain: the Secret Service did not store an item"_s), 1);
        EXPECT_EQ(first.logged(u"Failing provision because we don't have an activesync device id"_s), 0);

        testsupport::SecretServicePeer working;
        QString why;
        ASSERT_TRUE(working.start(&why)) << why.toStdString();
        const Start second = runAStart(carried.path(), working.address());
        EXPECT_EQ(second.remembered, sogo::kUser + u"|EXAMPLE"_s) << "kept in the file store";
        EXPECT_EQ(second.passed, 1) << second.lines.join(u'\n').toStdString();
        EXPECT_EQ(second.kind, u"file"_s);
        EXPECT_EQ(second.devices, first.devices) << "the same device, no new partnership";
        EXPECT_EQ(second.logged(u"Failed to read deviceID from keychain"_s), 0) << "the id was found";
        EXPECT_EQ(second.logged(u"Keychain: secrets are kept in the encrypted file store"_s), 1);
        EXPECT_EQ(second.logged(u"Keychain: the Secret Service did not store an item"_s), 0);
    }
}

} // namespace

} // namespace keychain_declined_sogo_test
