// Peers that do not come up fail with a message that names them and shows what they printed.
#include "PeerProcess.h"

#include <QtCore/QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace peer_process_test {

// Runs the action and hands back the message of its PeerError. Other exceptions pass through and
// fail the test; without any, the fixed text makes the searches for the expected message fail and
// shows up in their output.
std::string failureOf(const std::function<void()>& start) {
    try {
        start();
    } catch (const testsupport::PeerError& error) {
        return error.what();
    }
    return "no failure";
}

TEST(PeerProcess, APeerThatEndsEarlyFailsWithItsNameAndOutput) {
    QTemporaryDir dir;
    const std::string message = failureOf([&] {
        testsupport::PeerProcess peer(u"sample peer"_s,
                                      {u"sh"_s, u"-c"_s, u"echo address in use >&2; exit 3"_s},
                                      dir.filePath(u"peer.log"_s));
        // The probe never reports readiness, so only the end of the process can finish this wait.
        peer.waitUntilReady([] { return std::optional<QString>(); });
    });
    EXPECT_NE(message.find("\"sample peer\" ended before it was ready"), std::string::npos) << message;
    EXPECT_NE(message.find("address in use"), std::string::npos) << message;
}

TEST(PeerProcess, AProgramThatCannotStartIsNamed) {
    QTemporaryDir dir;
    const std::string message = failureOf([&] {
        testsupport::PeerProcess peer(u"missing peer"_s, {u"no-such-program-here"_s},
                                      dir.filePath(u"peer.log"_s));
    });
    EXPECT_NE(message.find("\"missing peer\" could not be started (no-such-program-here"), std::string::npos)
        << message;
}

TEST(PeerProcess, APeerThatIsNeverReadyFailsAtItsLimitAndIsStopped) {
    QTemporaryDir dir;
    pid_t pid = 0;
    const std::string message = failureOf([&] {
        // With exec the shell is replaced by sleep, so the pid belongs to the sleeping process
        // itself and no child of the shell is left over.
        testsupport::PeerProcess peer(u"slow peer"_s, {u"sh"_s, u"-c"_s, u"echo starting; exec sleep 60"_s},
                                      dir.filePath(u"peer.log"_s));
        // Kept outside the lambda, since the peer is already destroyed when the message is
        // checked.
        pid = peer.pid();
        peer.waitUntilReady([] { return std::optional<QString>(); }, 0.5);
    });
    EXPECT_NE(message.find("\"slow peer\" was not ready after"), std::string::npos) << message;
    EXPECT_NE(message.find("starting"), std::string::npos) << message;
    // Must hold before the next call: kill() takes zero and negative numbers as process groups.
    // Signal 0 sends nothing and only asks whether the process exists.
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0); // the destructor stopped it
}

TEST(PeerProcess, ReadyValueAndExitCode) {
    QTemporaryDir dir;
    const QString portFile = dir.filePath(u"port"_s);
    // The argument after the script of "sh -c" becomes $0, so the path reaches the shell without
    // being quoted into the script.
    testsupport::PeerProcess peer(u"quick peer"_s,
                                  {u"sh"_s, u"-c"_s, u"echo 4242 > \"$0\"; exec sleep 60"_s, portFile},
                                  dir.filePath(u"peer.log"_s));
    EXPECT_EQ(peer.waitUntilReady([&] { return testsupport::readTrimmed(portFile); }), u"4242"_s);

    testsupport::PeerProcess script(u"script"_s, {u"sh"_s, u"-c"_s, u"exit 7"_s},
                                    dir.filePath(u"script.log"_s));
    EXPECT_EQ(script.waitForExit(30), 7);
}

} // namespace peer_process_test
