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

namespace http_peers_test {

using namespace Qt::StringLiterals;

namespace {
// Runs "peers.py <command> <anchor>" as the ctest fixture does; its error output when it fails.
QString runPeersScript(const QString& command, const QString& anchor) {
    const auto result = testsupport::runProgram({u"python3"_s, peers::script(), command, anchor});
    if (!result)
        return u"python3 did not run"_s;
    return result->exitCode == 0 ? QString() : QString::fromUtf8(result->errors);
}
} // namespace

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
