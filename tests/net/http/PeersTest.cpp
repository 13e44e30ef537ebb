// The HTTP peers themselves, run from a clone that other users cannot enter (under a folder of mode
// 0700, as a clone in root's home is). Started by root, nginx's workers run as www-data and squid as
// proxy: they must still read their document root and password files. The build tree of CI is
// readable by all, so only this test puts the peers' anchor where those users cannot go.
#include "HttpTestSupport.h"
#include "PeerProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <csignal>

namespace http_peers_test {

using namespace Qt::StringLiterals;

namespace {
// Runs "peers.py <command> <anchor>" as the ctest fixture does; its error output when it fails.
QString runPeersScript(const QString& command, const QString& anchor) {
    const auto result = testsupport::runProgram({u"/usr/bin/python3"_s, peers::script(), command, anchor});
    if (!result)
        return u"python3 did not run"_s;
    return result->exitCode == 0 ? QString() : QString::fromUtf8(result->errors);
}

// Whether the process runs (a zombie no longer does).
bool running(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && line.mid(end + 2, 1) != "Z";
}
} // namespace

// A test or benchmark killed before it stops its private peer (a time-out, a crash) must not leave
// the peer serving: it stops once the process that started it is gone.
TEST_F(HttpTest, APrivatePeerStopsWhenTheProcessThatStartedItIsGone) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Starts the peer and waits, as a test process holding its peer does (spawned, not forked: the
    // ThreadSanitizer tree runs this case too).
    testsupport::PeerProcess starter(
        u"peer starter"_s,
        {u"/bin/sh"_s, u"-c"_s, u"/usr/bin/python3 \"$0\" http \"$1\" >/dev/null 2>&1 & echo $!; sleep 60"_s,
         peers::script(), folder.path()},
        QString());
    const qint64 peer = starter.readLine(10).value_or(QByteArray()).trimmed().toLongLong();
    ASSERT_GT(peer, 0);
    auto stopPeer = qScopeGuard([&] {
        if (running(peer))
            ::kill(static_cast<pid_t>(peer), SIGKILL);
    });
    for (int i = 0; i < 200 && !QFileInfo::exists(folder.filePath(u"http.port"_s)); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(u"http.port"_s))) << "the peer did not start";
    EXPECT_TRUE(running(peer));

    ::kill(starter.pid(), SIGKILL);
    for (int i = 0; i < 100 && starter.running(); ++i)
        QThread::msleep(50);
    ASSERT_FALSE(starter.running());
    for (int i = 0; i < 100 && running(peer); ++i)
        QThread::msleep(50);
    EXPECT_FALSE(running(peer)) << "the peer serves on after its starter was killed";
}

TEST_F(HttpTest, PeersServeFromACloneOtherUsersCannotEnter) {
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared by a ctest run" : "private to the test process");
        QTemporaryDir home; // made with mode 0700
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(QFileInfo(home.path()).permissions() & QFile::ExeOther);
        const QString anchor = home.filePath(u"clone/build/test/tests/net_http_peers"_s);
        ASSERT_TRUE(QDir().mkpath(anchor));
        if (shared)
            ASSERT_EQ(runPeersScript(u"shared-up"_s, anchor), QString());
        auto sharedDown = qScopeGuard([&] {
            if (shared)
                EXPECT_EQ(runPeersScript(u"shared-down"_s, anchor), QString());
        });

        QString folder;
        {
            peers::PeerSet set(anchor);
            ASSERT_EQ(set.shared(), shared);
            folder = set.stateDirectory();
            ASSERT_FALSE(folder.isEmpty());
            // squid's password helper reads its file, nginx's worker the document root.
            const int squid = set.squidPort();
            const int nginx = set.nginx().http;
            auto request = proxiedRequest(makeUrl(u"http://127.0.0.1:%1/small.txt"_s.arg(nginx)), squid,
                                          u"proxyuser"_s, u"proxypass"_s);
            auto outcome = runAsync(request);
            ASSERT_EQ(outcome->completions, 1)
                << (request->error() ? request->error()->description().toStdString() : "");
            EXPECT_EQ(request->responseStatusCode(), 200);
            EXPECT_EQ(request->responseString(), u"small"_s);
        }
        // A private set removes its folder; the shared one goes with the fixture's clean-up.
        if (shared) {
            sharedDown.dismiss();
            ASSERT_EQ(runPeersScript(u"shared-down"_s, anchor), QString());
        }
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

} // namespace http_peers_test
