// The real ActiveSync server (SOGo with its database, IMAP store and mail transport, on loopback),
// set up by tests/peers/sogo/start.sh. Under ctest the "sogo" fixture starts it once for the whole
// run and stops it at the end (VESQUOR_SOGO_SHARED is set); a binary run by hand starts it and stops
// it again when it exits. VESQUOR_SOGO_KEEP_RUNNING, or a file /run/sogo-peer.keep-running (a machine
// whose checkouts share the one server), leaves it running. A server that cannot start fails the
// binary's tests.
#include "SogoPeer.h"

#include "PeerProcess.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs one of the server's scripts; throws PeerError with its output when it fails.
void runScript(const QString& name, double timeoutSeconds) {
    QTemporaryDir logs;
    const QString log = logs.filePath(name + u".log"_s);
    testsupport::PeerProcess script(u"ActiveSync server ("_s + name + u")"_s,
                                    {u"bash"_s, QStringLiteral(VESQUOR_SOGO_PEER_DIR) + u"/"_s + name}, log);
    const int code = script.waitForExit(timeoutSeconds);
    if (code != 0) {
        QFile file(log);
        file.open(QIODevice::ReadOnly);
        throw testsupport::PeerError(QStringLiteral("tests/peers/sogo/%1 failed (exit code %2):\n%3")
                                         .arg(name)
                                         .arg(code)
                                         .arg(QString::fromUtf8(file.readAll().right(4000)))
                                         .toStdString());
    }
}

class SogoEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Idempotent and quick when the server runs; the first start on a fresh machine installs
        // the server's Debian packages.
        try {
            runScript(u"start.sh"_s, 900);
        } catch (const testsupport::PeerError& error) {
            FAIL() << error.what();
        }
    }
    void TearDown() override {
        if (qEnvironmentVariableIsSet("VESQUOR_SOGO_SHARED") || sogo::keptRunning())
            return;
        try {
            runScript(u"stop.sh"_s, 120);
        } catch (const testsupport::PeerError& error) {
            std::printf("%s\n", error.what());
        }
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SogoEnvironment);

} // namespace

namespace sogo {

const QString kUser = u"alice"_s;
const QString kPassword = u"alice-secret-1"_s;
const QString kAddress = u"alice@example.test"_s;
const QString kSecondUser = u"bob"_s;
const QString kSecondPassword = u"bob-secret-2"_s;
const QString kCertificatePath = u"/etc/sogo-peer/tls/cert.pem"_s;

} // namespace sogo
