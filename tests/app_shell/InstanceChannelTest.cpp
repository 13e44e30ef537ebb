// The instance channel: where its socket may live (only a folder of the user's own), who may be at
// either end (the tests run as root, so a listener of a second user is a real process of uid 65534:
// foreign_listener.py), and what a connection may carry (one line of at most 64 KB, sent within
// the deadline). The server runs on this thread; each start's side runs on a thread of its own, as
// a second start's process would.
#include "app/shell/InstanceChannel.h"

#include "LogCapture.h"
#include "PeerProcess.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QLocalSocket>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace instance_channel_test {

using namespace Qt::StringLiterals;
using Kind = InstanceChannel::Outcome::Kind;

namespace {

constexpr uid_t kOtherUser = 65534;

// `work` on a thread of its own while this thread's loop runs (the server answers there).
template <typename Work> auto offThisThread(Work work) {
    auto future = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60));
    return future.get();
}

mode_t modeOf(const QString& path) {
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        runtime_ = dir_.filePath(u"runtime"_s);
        ASSERT_TRUE(QDir().mkpath(runtime_));
        ::chmod(QFile::encodeName(runtime_).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime_.toUtf8());
    }
    // The folder of its own under the data root.
    static QString ownFolder() { return QDir(testsupport::dataRoot()).filePath(u"Library/Instance"_s); }

    QTemporaryDir dir_;
    QString runtime_;
    testsupport::ScopedEnvironment environment_{"XDG_RUNTIME_DIR", "VESQUOR_DATA_ROOT"};
};

// The socket is in $XDG_RUNTIME_DIR only when that is a folder of the user's own (checked without
// following a link); else, and without it, in a folder of its own under the data root, made 0700.
// A start finds the instance there whichever it is, and a path too long for a socket address is
// reached all the same.
TEST_F(InstanceChannelTest, TheSocketLivesOnlyInAFolderOfTheUsersOwn) {
    const QString privateElsewhere = dir_.filePath(u"elsewhere"_s);
    ASSERT_TRUE(QDir().mkpath(privateElsewhere));
    ::chmod(QFile::encodeName(privateElsewhere).constData(), 0700);
    const QString link = dir_.filePath(u"link"_s);
    ASSERT_TRUE(QFile::link(privateElsewhere, link));
    const QString open = dir_.filePath(u"open"_s);
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString others = dir_.filePath(u"others"_s);
    ASSERT_TRUE(QDir().mkpath(others));
    ::chmod(QFile::encodeName(others).constData(), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), kOtherUser, kOtherUser), 0);
    const QString longRoot = dir_.filePath(QString(60, u'r') + u'/' + QString(60, u'o') + u"/data"_s);
    struct Case {
        const char* what;
        std::optional<QString> runtime; // nothing: XDG_RUNTIME_DIR unset
        QString dataRoot;               // empty: the test's own
        bool inRuntime;
    };
    const Case cases[] = {
        {"a private runtime folder", runtime_, {}, true},
        {"no runtime folder", std::nullopt, {}, false},
        {"a runtime folder that is a link", link, {}, false},
        {"a runtime folder open to others", open, {}, false},
        {"a runtime folder of another user", others, {}, false},
        {"a data root too long for a socket address", std::nullopt, longRoot, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedEnvironment restore{"XDG_RUNTIME_DIR", "VESQUOR_DATA_ROOT"};
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", c.runtime->toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        if (!c.dataRoot.isEmpty())
            qputenv("VESQUOR_DATA_ROOT", c.dataRoot.toUtf8());
        const QString path = InstanceChannel::socketPath();
        const QString folder = c.inRuntime ? *c.runtime : ownFolder();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir::cleanPath(folder));
        EXPECT_FALSE(path.startsWith(QDir::tempPath() + u"/vesquor-"_s));
        EXPECT_EQ(modeOf(folder) & 07777, 0700u);
        EXPECT_EQ(QFile::encodeName(path).size() > 107, !c.dataRoot.isEmpty()) << path.toStdString();

        InstanceChannel channel;
        std::vector<QString> received;
        ASSERT_TRUE(channel.listen(
            [&](const InstanceChannel::Request& request) { received.push_back(request.value); }));
        EXPECT_EQ(channel.listeningPath(), path);
        EXPECT_TRUE(S_ISSOCK(modeOf(path)));
        const auto handed = offThisThread([] {
            return InstanceChannel::handOver(
                {InstanceChannel::Request::Kind::Url, u"tvnmail:?subject=Here"_s});
        });
        EXPECT_EQ(handed.kind, Kind::Taken) << handed.why.toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<QString>{u"tvnmail:?subject=Here"_s});
    }

    // A folder of its own that is a link (to a private folder, even) holds no socket: it is said, and
    // no start hands anything over.
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QDir(ownFolder()).removeRecursively());
    ASSERT_TRUE(QFile::link(privateElsewhere, ownFolder()));
    EXPECT_TRUE(InstanceChannel::socketPath().isEmpty());
    EXPECT_TRUE(InstanceChannel::socketProblem().contains(u"is a symbolic link"_s))
        << InstanceChannel::socketProblem().toStdString();
    InstanceChannel channel;
    EXPECT_FALSE(channel.listen([](const InstanceChannel::Request&) {}));
    EXPECT_FALSE(
        testsupport::loggedLinesContaining(u"no folder of the user's own can hold the socket"_s).empty());
    const auto handed = InstanceChannel::handOver({InstanceChannel::Request::Kind::Url, u"tvnmail:"_s});
    EXPECT_EQ(handed.kind, Kind::NoFolder);
    EXPECT_TRUE(QDir(privateElsewhere).entryList(QDir::System | QDir::Files).isEmpty());
    QFile::remove(ownFolder());
}

// A listener of another user at the socket: a start connects, sees its user and sends it nothing
// (neither "is one running?" nor the request); the instance that then listens says what was there
// and takes its place.
TEST_F(InstanceChannelTest, AListenerOfAnotherUserIsGivenNothing) {
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "in the runtime folder" : "in the data root's folder");
        if (!withRuntime)
            qunsetenv("XDG_RUNTIME_DIR");
        const QString path = InstanceChannel::socketPath();
        ASSERT_FALSE(path.isEmpty());
        QFile::remove(path);
        const QString log = dir_.filePath(u"foreign-%1.log"_s.arg(withRuntime));
        testsupport::PeerProcess foreign(u"foreign listener"_s,
                                         {u"/usr/bin/python3"_s,
                                          QStringLiteral(VESQUOR_FOREIGN_LISTENER_SCRIPT), path,
                                          QString::number(kOtherUser)},
                                         log);
        foreign.waitUntilReady([&]() -> std::optional<QString> {
            const auto text = testsupport::readTrimmed(log);
            return text && text->contains(u"ready"_s) ? text : std::nullopt;
        });
        struct stat status = {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
        ASSERT_EQ(status.st_uid, kOtherUser);

        const auto found = offThisThread([] { return InstanceChannel::findRunningInstance(); });
        EXPECT_EQ(found.kind, Kind::OtherUser);
        EXPECT_TRUE(found.why.contains(u"uid 65534"_s)) << found.why.toStdString();
        EXPECT_FALSE(InstanceChannel::isInstanceRunning());
        const auto handed = offThisThread([] {
            return InstanceChannel::handOver({InstanceChannel::Request::Kind::Url,
                                              u"tvnmail:?to=bob@example.test&subject=S&body=secret"_s});
        });
        EXPECT_EQ(handed.kind, Kind::OtherUser);
        // Every connection it had ended with nothing received.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return testsupport::readTrimmed(log).value_or(QString()).count(u"received"_s) == 3; }, 30))
            << testsupport::readTrimmed(log).value_or(QString()).toStdString();
        EXPECT_EQ(testsupport::readTrimmed(log)->count(u"received 0"_s), 3)
            << testsupport::readTrimmed(log)->toStdString();

        InstanceChannel channel;
        int taken = 0;
        ASSERT_TRUE(channel.listen([&](const InstanceChannel::Request&) { ++taken; }));
        EXPECT_FALSE(
            testsupport::loggedLinesContaining(u"A socket of another user (uid 65534) was at "_s + path)
                .empty());
        const auto ours = offThisThread([] {
            return InstanceChannel::handOver({InstanceChannel::Request::Kind::Action, u"x"_s});
        });
        EXPECT_EQ(ours.kind, Kind::Taken) << ours.why.toStdString();
        EXPECT_TRUE(testsupport::waitUntil([&] { return taken == 1; }));
        foreign.stop();
    }
}

// What a connection may carry: one line of at most 64 KB, its newline included (a longer one is
// refused as too long, never cut and taken); a request too long is not even sent, and both say it
// can never be taken, unlike an instance that does not answer in time.
TEST_F(InstanceChannelTest, ALineOverTheLimitIsRefusedNotCut) {
    InstanceChannel channel;
    std::vector<QString> taken;
    ASSERT_TRUE(
        channel.listen([&](const InstanceChannel::Request& request) { taken.push_back(request.value); }));
    const qsizetype limit = InstanceChannel::kMaxRequestBytes;
    const QByteArray fits = "url " + QByteArray(limit - 5, 'a') + '\n';
    ASSERT_EQ(fits.size(), limit);
    struct Case {
        const char* what;
        QByteArray sent;
        QByteArray answer;
    };
    const Case cases[] = {
        {"a line of the limit", fits, "ok\n"},
        {"a line one byte over", "url " + QByteArray(limit - 4, 'b') + '\n', "too-long\n"},
        {"far more, without a line end", "url " + QByteArray(3 * limit, 'c'), "too-long\n"},
        {"an unknown request", "launch missiles\n", "refused\n"},
    };
    const QString path = InstanceChannel::socketPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray answer = offThisThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000))
                return QByteArray("not connected");
            socket.write(c.sent);
            socket.waitForBytesWritten(5000);
            while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
            }
            return socket.readLine();
        });
        EXPECT_EQ(answer, c.answer);
    }
    EXPECT_TRUE(testsupport::waitUntil([&] { return !taken.empty(); }));
    testsupport::drainMainQueue();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken.front(), QString(limit - 5, u'a'));

    using Request = InstanceChannel::Request;
    const auto tooLong = InstanceChannel::handOver({Request::Kind::Url, QString(limit, u'd')});
    EXPECT_EQ(tooLong.kind, Kind::TooLong);
    EXPECT_TRUE(tooLong.neverTakes());
    EXPECT_TRUE(tooLong.why.contains(u"at most 65536 bytes"_s)) << tooLong.why.toStdString();
    testsupport::drainMainQueue();
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_FALSE((InstanceChannel::Outcome{Kind::NotAnswered, {}}.neverTakes()));
}

// Connections that send nothing are closed after the deadline, and while the most the channel
// serves at once are open, one more is closed at once; a start after them is taken again.
TEST_F(InstanceChannelTest, SilentConnectionsAreClosedAfterTheDeadline) {
    InstanceChannel channel;
    int taken = 0;
    ASSERT_TRUE(channel.listen([&](const InstanceChannel::Request&) { ++taken; }));
    const QString path = InstanceChannel::socketPath();
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < InstanceChannel::kMaxConnections; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(path);
        ASSERT_TRUE(silent.back()->waitForConnected(5000));
        // The server takes each before the next comes.
        testsupport::drainMainQueue();
    }
    QLocalSocket extra;
    extra.connectToServer(path);
    ASSERT_TRUE(extra.waitForConnected(5000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return extra.state() == QLocalSocket::UnconnectedState; }, 30))
        << "one past the most served at once is closed at once";
    const auto stillOpen = [&] {
        int open = 0;
        for (const auto& socket : silent)
            open += socket->state() == QLocalSocket::ConnectedState ? 1 : 0;
        return open;
    };
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"More than 32 starts connected at once"_s).empty());
    EXPECT_TRUE(testsupport::waitUntil([&] { return stillOpen() == 0; }, 60)) << stillOpen() << " still open";
    const auto handed = offThisThread([] {
        return InstanceChannel::handOver({InstanceChannel::Request::Kind::Action, u"x"_s});
    });
    EXPECT_EQ(handed.kind, Kind::Taken) << handed.why.toStdString();
    EXPECT_TRUE(testsupport::waitUntil([&] { return taken == 1; }));
}

} // namespace

} // namespace instance_channel_test
