// How the default keychain is chosen and what it tells of the choice, each case in a child run of
// this binary (the choice is made once per process).
#include "PeerProcess.h"
#include "TestSupport.h"
#include "platform/security/Keychain.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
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

} // namespace

} // namespace default_keychain_test
