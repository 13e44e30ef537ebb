// How the default keychain is chosen and what it tells of the choice, each case in a child run of
// this binary (the choice is made once per process).
#include "PeerProcess.h"
#include "PrivateSessionBus.h"
#include "SecretServicePeer.h"
#include "TestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/security/Keychain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace default_keychain_test {

using namespace Qt::StringLiterals;
using sec::DefaultKeychainChoice;
using sec::Keychain;

namespace {

// The value of VESQUOR_KEYCHAIN the child chooses with ("unset": none); set only in the child.
const char* const kChildVariable = "VESQUOR_DEFAULT_KEYCHAIN_CHILD";

QString reasonName(DefaultKeychainChoice::Reason reason) {
    switch (reason) {
    case DefaultKeychainChoice::Reason::Forced:
        return u"forced"_s;
    case DefaultKeychainChoice::Reason::SecretService:
        return u"secret-service"_s;
    case DefaultKeychainChoice::Reason::NoSessionBus:
        return u"no-session-bus"_s;
    case DefaultKeychainChoice::Reason::SecretServiceUnavailable:
        return u"secret-service-unavailable"_s;
    case DefaultKeychainChoice::Reason::SecretServiceRefused:
        return u"secret-service-refused"_s;
    case DefaultKeychainChoice::Reason::FileStoreKept:
        return u"file-store-kept"_s;
    }
    return {};
}

// One line per call of an observer: "<observer>|<reason>|<kind>|<folder>|<why is given>".
void print(const char* observer, const DefaultKeychainChoice& choice) {
    std::printf("choice|%s|%s|%s|%s|%s\n", observer, qPrintable(reasonName(choice.reason)),
                qPrintable(choice.kind), qPrintable(choice.folder), choice.why.isEmpty() ? "no-why" : "why");
    std::fflush(stdout);
}

// The child: one observer before the first use, which hears of the choice once; one after it,
// which hears of it at once.
TEST(DefaultKeychainChild, TellsOfTheChoice) {
    const QString forced = qEnvironmentVariable(kChildVariable);
    if (forced.isEmpty())
        GTEST_SKIP() << "only run by the DefaultKeychain tests";
    // The test main forces the file store: put back what the case asks for.
    if (forced == u"unset")
        qunsetenv("VESQUOR_KEYCHAIN");
    else
        qputenv("VESQUOR_KEYCHAIN", forced.toUtf8());
    Keychain::whenDefaultKeychainChosen([](const DefaultKeychainChoice& choice) { print("before", choice); });
    std::printf("first use\n");
    std::fflush(stdout);
    EXPECT_EQ(Keychain::defaultKeychain().kind(), Keychain::defaultKeychain().kind());
    Keychain::whenDefaultKeychainChosen([](const DefaultKeychainChoice& choice) { print("after", choice); });
    std::printf("folder|%s\n", qPrintable(Keychain::defaultFileKeychainFolder()));
    std::fflush(stdout);
}

// Without a session bus (none named, none in the runtime folder; the test main, like the
// application, then disables one) the default keychain is the file store, for want of a bus, and
// no bus is asked; with a bus that does not answer it is the file store for want of the Secret
// Service, with the reason; forced, it says so. Its observer hears of it once, at the first use.
TEST(DefaultKeychain, TellsWhichStoreItChoseAndWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runtime = dir.filePath(u"runtime"_s);
    ASSERT_TRUE(QDir().mkpath(runtime));
    struct Case {
        const char* what;
        QStringList environment;
        QString forced;
        QString expected; // "<reason>|<kind>|<folder given>|<why given>"
    };
    const Case cases[] = {
        {"no bus", {u"DBUS_SESSION_BUS_ADDRESS"_s}, u"unset"_s, u"no-session-bus|file|folder|no-why"_s},
        {"an empty bus address",
         {u"DBUS_SESSION_BUS_ADDRESS="_s},
         u"unset"_s,
         u"no-session-bus|file|folder|no-why"_s},
        {"a bus that does not answer",
         {u"DBUS_SESSION_BUS_ADDRESS=unix:path="_s + dir.filePath(u"no-bus"_s)},
         u"unset"_s,
         u"secret-service-unavailable|file|folder|why"_s},
        {"the file store forced", {u"DBUS_SESSION_BUS_ADDRESS"_s}, u"file"_s, u"forced|file|folder|no-why"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run =
            testsupport::runProgram({QCoreApplication::applicationFilePath(),
                                     u"--gtest_filter=DefaultKeychainChild.TellsOfTheChoice"_s},
                                    60,
                                    QStringList{u"%1=%2"_s.arg(QString::fromLatin1(kChildVariable), c.forced),
                                                u"XDG_RUNTIME_DIR="_s + runtime} +
                                        c.environment);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->exitCode, 0) << run->output.toStdString() << run->errors.toStdString();
        QStringList choices;
        QString folder;
        bool used = false;
        for (const QString& line : QString::fromLocal8Bit(run->output).split(u'\n')) {
            if (line == u"first use")
                used = true;
            else if (line.startsWith(u"folder|"))
                folder = line.section(u'|', 1);
            else if (line.startsWith(u"choice|"))
                choices << (used ? u""_s : u"(before the first use) "_s) + line.section(u'|', 1);
        }
        ASSERT_FALSE(folder.isEmpty()) << run->output.toStdString();
        QString expected = c.expected;
        expected.replace(u"|folder|"_s, u"|"_s + folder + u"|"_s);
        EXPECT_EQ(choices, QStringList({u"before|"_s + expected, u"after|"_s + expected}))
            << run->output.toStdString();
    }
}

// The folder a later start's file store is copied from and back to (set only in the child).
const char* const kKeptFolderVariable = "VESQUOR_DEFAULT_KEYCHAIN_KEPT";
// What the child does: "store" (the device's id is stored, then read) or "read".
const char* const kStepVariable = "VESQUOR_DEFAULT_KEYCHAIN_STEP";

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        QFile::remove(QDir(to).filePath(name));
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
    }
}

// A start of the application as far as the keychain goes: the file store of the earlier starts
// (when there is one) is its own, the default keychain chosen without VESQUOR_KEYCHAIN, the device's
// id stored or read, and the file store kept for the next start. Prints "choice|...", "switch|..."
// and "stored|ok" or "read|<secret>" lines.
TEST(DefaultKeychainChild, StoresAndReadsTheDevicesId) {
    const QString kept = qEnvironmentVariable(kKeptFolderVariable);
    if (kept.isEmpty())
        GTEST_SKIP() << "only run by the DefaultKeychain tests";
    qunsetenv("VESQUOR_KEYCHAIN");
    const QString folder = Keychain::defaultFileKeychainFolder();
    copyFolder(kept, folder);
    Keychain::whenDefaultKeychainChosen([](const DefaultKeychainChoice& choice) { print("chosen", choice); });
    Keychain::whenDefaultKeychainSwitched([](const DefaultKeychainChoice& choice) {
        std::printf("switch|%s|%s|%s|%s\n", qPrintable(reasonName(choice.reason)), qPrintable(choice.kind),
                    qPrintable(choice.why), choice.keptIn.isEmpty() ? "not-kept" : "kept");
        std::fflush(stdout);
    });
    Keychain& keychain = Keychain::defaultKeychain();
    const QString service = u"kServiceNameActiveSyncDeviceId"_s;
    if (qEnvironmentVariable(kStepVariable) == u"store") {
        const fnd::Status stored = keychain.setItem(service, u"alice"_s, "device-7",
                                                    sec::Accessibility::AfterFirstUnlockThisDeviceOnly);
        std::printf("stored|%s\n", stored.ok() ? "ok" : qPrintable(stored.error().localizedDescription()));
        // A second write after the switch goes to the file store without asking the service again.
        const fnd::Status again =
            keychain.setItem(service, u"bob"_s, "device-8", sec::Accessibility::AfterFirstUnlock);
        std::printf("stored|%s\n", again.ok() ? "ok" : qPrintable(again.error().localizedDescription()));
    }
    const auto read = keychain.itemSecret(service, u"alice"_s);
    std::printf("read|%s|%s\n", read.ok() ? read.value().constData() : "missing",
                qPrintable(keychain.kind()));
    std::fflush(stdout);
    copyFolder(folder, kept);
}

// A write the Secret Service does not do (its keyring prompt dismissed, an error, no answer within the
// bound) switches the process to the file store, where the write goes, said once; a later start
// finds the choice kept and reads the same id from the file store, also with a working Secret
// Service (gnome-keyring-daemon) on its bus, and says why.
TEST(DefaultKeychain, ASecretServiceThatDoesNotStoreSwitchesToTheFileStoreForGood) {
    struct Case {
        const char* answer;
        const char* why; // a part of the reason given
    };
    const Case cases[] = {
        {"dismiss", "its prompt was dismissed"},
        {"refuse", "Making a keyring is not allowed here"},
        {"hang", "it did not answer within 5000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        QTemporaryDir kept;
        ASSERT_TRUE(kept.isValid());
        QStringList lines;
        {
            testsupport::PrivateSessionBus bus;
            testsupport::PeerProcess service(
                u"dbusmock Secret Service"_s,
                {u"/usr/bin/python3"_s, u"-m"_s, u"dbusmock"_s, u"--template"_s,
                 QStringLiteral(VESQUOR_SECRET_SERVICE_TEMPLATE), u"--parameters"_s,
                 QString::fromUtf8(QJsonDocument(QJsonObject{{u"answer"_s, QString::fromLatin1(c.answer)}})
                                       .toJson(QJsonDocument::Compact))},
                bus.filePath(u"secret-service.log"_s), testsupport::PeerProcess::Mode::Child,
                {u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address()});
            service.waitUntilReady([&]() -> std::optional<QString> {
                return bus.nameHasOwner(u"org.freedesktop.secrets"_s) ? std::optional(u"owned"_s)
                                                                      : std::nullopt;
            });
            const auto run =
                testsupport::runProgram({QCoreApplication::applicationFilePath(),
                                         u"--gtest_filter=DefaultKeychainChild.StoresAndReadsTheDevicesId"_s},
                                        120,
                                        {QString::fromLatin1(kKeptFolderVariable) + u'=' + kept.path(),
                                         QString::fromLatin1(kStepVariable) + u"=store"_s,
                                         u"DBUS_SESSION_BUS_ADDRESS="_s + bus.address()});
            ASSERT_TRUE(run);
            EXPECT_EQ(run->exitCode, 0) << run->errors.toStdString();
            lines = QString::fromLocal8Bit(run->output).split(u'\n');
        }
        EXPECT_TRUE(lines.contains(u"choice|chosen|secret-service|secret-service||no-why"_s))
            << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(u"switch|"_s).size(), 1) << lines.join(u'\n').toStdString();
        const QString switched = lines.filter(u"switch|"_s).value(0);
        EXPECT_TRUE(switched.startsWith(u"switch|secret-service-refused|file|"_s)) << switched.toStdString();
        EXPECT_TRUE(switched.contains(QString::fromLatin1(c.why))) << switched.toStdString();
        EXPECT_TRUE(switched.endsWith(u"|kept"_s)) << switched.toStdString();
        EXPECT_EQ(lines.filter(u"stored|"_s), QStringList({u"stored|ok"_s, u"stored|ok"_s}));
        EXPECT_TRUE(lines.contains(u"read|device-7|file"_s)) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(QFile::exists(QDir(kept.path()).filePath(QString::fromUtf16(sec::kKeptChoiceFileName))));

        // The next start, with a Secret Service that works.
        testsupport::SecretServicePeer working;
        QString why;
        ASSERT_TRUE(working.start(&why)) << why.toStdString();
        const auto later =
            testsupport::runProgram({QCoreApplication::applicationFilePath(),
                                     u"--gtest_filter=DefaultKeychainChild.StoresAndReadsTheDevicesId"_s},
                                    120,
                                    {QString::fromLatin1(kKeptFolderVariable) + u'=' + kept.path(),
                                     QString::fromLatin1(kStepVariable) + u"=read"_s,
                                     u"DBUS_SESSION_BUS_ADDRESS="_s + working.address()});
        ASSERT_TRUE(later);
        EXPECT_EQ(later->exitCode, 0) << later->errors.toStdString();
        const QStringList laterLines = QString::fromLocal8Bit(later->output).split(u'\n');
        EXPECT_TRUE(laterLines.contains(u"read|device-7|file"_s)) << laterLines.join(u'\n').toStdString();
        const QString chosen = laterLines.filter(u"choice|chosen|"_s).value(0);
        EXPECT_TRUE(chosen.startsWith(u"choice|chosen|file-store-kept|file|"_s)) << chosen.toStdString();
        EXPECT_TRUE(chosen.endsWith(u"|why"_s)) << chosen.toStdString();
        EXPECT_TRUE(laterLines.filter(u"switch|"_s).isEmpty());
    }
}

} // namespace

} // namespace default_keychain_test
