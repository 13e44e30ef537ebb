// The real ActiveSync server (SOGo with its database, IMAP store and mail transport, on loopback),
// started once for this test binary by tests/peers/sogo/start.sh and stopped by stop.sh. A server
// that cannot start fails the run.
#include "SogoPeer.h"

#include <QtCore/QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

bool runScript(const QString& name, int timeoutSeconds, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"bash"_s, {QStringLiteral(VESQUOR_SOGO_PEER_DIR) + u"/"_s + name});
    if (!process.waitForStarted(10000)) {
        *output = u"bash did not start"_s;
        return false;
    }
    const bool finished = process.waitForFinished(timeoutSeconds * 1000);
    *output = QString::fromUtf8(process.readAll());
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class SogoEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QString output;
        // The first start on a fresh machine installs the server's Debian packages.
        const bool started = runScript(u"start.sh"_s, 900, &output);
        std::printf("%s\n", output.toUtf8().constData());
        ASSERT_TRUE(started) << "the ActiveSync server (tests/peers/sogo/start.sh) did not start";
    }
    void TearDown() override {
        if (qEnvironmentVariableIsSet("VESQUOR_SOGO_KEEP_RUNNING"))
            return;
        QString output;
        if (!runScript(u"stop.sh"_s, 120, &output))
            std::printf("stop.sh failed:\n%s\n", output.toUtf8().constData());
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SogoEnvironment);

} // namespace

namespace sogo {

const QString kUser = u"alice"_s;
const QString kPassword = u"alice-secret-1"_s;
const QString kAddress = u"alice@example.test"_s;
const quint64 kHttpPort = 20080;

} // namespace sogo
