// The bounds of each kind of command against a hostile scripted server (a real server sends neither
// a reply that inflates a thousandfold nor one byte at a time): a reply past its kind's size or
// inflation bound, a command past its kind's time limit, each a clear error that names the command.
#include "activesync/engine/CommandBounds.h"

#include "HostileReplies.h"
#include "StubTestSupport.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/ProvisionRequest.h"
#include "net/http/HQHTTPRequest.h"

#include <future>

namespace command_bounds_test {

using namespace Qt::StringLiterals;

namespace {

const QString kWbxml = u"application/vnd.ms-sync.wbxml"_s;
constexpr qint64 kMiB = 1024 * 1024;

easstub::Reply zeros(const QString& command, qint64 count) {
    easstub::Reply r;
    r.match = command;
    r.headers = {{u"Content-Type"_s, kWbxml}};
    r.gzipZeros = count;
    return r;
}

} // namespace

using CommandBounds = StubEngineTest;

// A few kilobytes on the wire that inflate to many megabytes: the small commands stop at their
// bound, the large ones take what fits theirs. The inflation bound is lifted here to show the sizes.
TEST_F(CommandBounds, RepliesAreHeldToTheBoundOfTheirKind) {
    testsupport::BoundSettings settings;
    settings.set(eas_bounds::kInflationRatioLimitKey, 1e9);
    struct Case {
        QString command;
        qint64 inflated;
        QString error; // empty: the reply is taken whole
    };
    const Case cases[] = {
        {u"Provision"_s, 16 * kMiB, u"The server's reply is larger than the limit of 4 MB for Provision."_s},
        {u"Settings"_s, 16 * kMiB, u"The server's reply is larger than the limit of 4 MB for Settings."_s},
        {u"FolderSync"_s, 16 * kMiB,
         u"The server's reply is larger than the limit of 4 MB for FolderSync."_s},
        {u"Sync"_s, 16 * kMiB, {}},
        {u"ItemOperations"_s, 16 * kMiB, {}},
        {u"Search"_s, 16 * kMiB, {}},
        {u"Sync"_s, 80 * kMiB, u"The server's reply is larger than the limit of 64 MB for Sync."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString() + " " + std::to_string(c.inflated));
        easstub::enqueue(zeros(c.command, c.inflated));
        const auto request = engine->sendSynchronousHttpPostForCommand(c.command, "x", 30, kWbxml);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(request->error()) << request->error()->description().toStdString();
            EXPECT_EQ(request->responseData().value_or(QByteArray()).size(), c.inflated);
            continue;
        }
        ASSERT_TRUE(request->error());
        EXPECT_EQ(request->error()->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
        EXPECT_EQ(request->error()->code(), HQResponseTooLargeErrorType);
        EXPECT_EQ(request->error()->localizedDescription(), c.error);
        EXPECT_TRUE(request->responseData().value_or(QByteArray()).isEmpty());
    }

    // The set-up's Provision hands the failure on as it is.
    easstub::enqueue(zeros(u"Provision"_s, 16 * kMiB));
    fnd::Error error;
    EXPECT_FALSE(engine->tryProvision(ProvisionRequest(1, u"0"_s), &error));
    EXPECT_EQ(error.code(), HQResponseTooLargeErrorType) << error.description().toStdString();

    // A smaller bound from the settings.
    settings.set(eas_bounds::kLargeReplyLimitMBKey, 2);
    easstub::enqueue(zeros(u"Sync"_s, 16 * kMiB));
    const auto bounded = engine->sendSynchronousHttpPostForCommand(u"Sync"_s, "x", 30, kWbxml);
    ASSERT_TRUE(bounded->error());
    EXPECT_EQ(bounded->error()->localizedDescription(),
              u"The server's reply is larger than the limit of 2 MB for Sync."_s);
}

// With the default bounds the thousandfold inflation itself is refused, whatever the command's size
// bound.
TEST_F(CommandBounds, ReplyThatInflatesAThousandfoldIsRefused) {
    easstub::enqueue(zeros(u"Sync"_s, 32 * kMiB));
    const auto request = engine->sendSynchronousHttpPostForCommand(u"Sync"_s, "x", 30, kWbxml);
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code(), HQResponseTooLargeErrorType);
    EXPECT_EQ(request->error()->localizedDescription(),
              u"The server's reply inflates to more than 100 times its size on the wire for Sync."_s);
}

// A server that sends one byte every half second never lets the idle time-out pass; the command's
// time limit (2 s here through its setting) ends it.
TEST_F(CommandBounds, TrickledReplyEndsAtTheCommandsTimeLimit) {
    testsupport::BoundSettings settings;
    settings.set(eas_bounds::kSmallCommandTimeLimitKey, 2);
    easstub::Reply trickled;
    trickled.match = u"FolderSync"_s;
    trickled.headers = {{u"Content-Type"_s, kWbxml}};
    trickled.body = QByteArray(60, 'x');
    trickled.trickle = 0.5;
    easstub::enqueue(trickled);

    auto running = std::async(std::launch::async, [this] {
        fnd::Error error;
        engine->syncFolderList(FolderSyncRequest(), &error);
        return error;
    });
    // Well above the limit, well below the 30 s the whole body takes.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20));
    const fnd::Error error = running.get();
    EXPECT_EQ(error.domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(error.code(), HQRequestTimedOutErrorType);
    EXPECT_EQ(error.localizedDescription(),
              u"The server took longer than the limit of 2 seconds for FolderSync."_s);
}

// Each kind's bounds and their settings; a Ping's time runs from its own time-out.
TEST_F(CommandBounds, KindsAndTheirSettings) {
    using eas_bounds::CommandKind;
    EXPECT_EQ(eas_bounds::kindOfCommand(u"Provision"_s), CommandKind::Small);
    EXPECT_EQ(eas_bounds::kindOfCommand(u"Sync"_s), CommandKind::Large);
    EXPECT_EQ(eas_bounds::kindOfCommand(u"Ping"_s), CommandKind::Ping);
    EXPECT_EQ(eas_bounds::kindOfCommand(u"GetAttachment"_s), CommandKind::Attachment);
    EXPECT_EQ(eas_bounds::boundsFor(CommandKind::Ping, 915).durationSeconds, 1035);
    testsupport::BoundSettings settings;
    settings.set(eas_bounds::kPingTimeMarginKey, 5);
    settings.set(eas_bounds::kAttachmentLimitMBKey, -3); // not above 0: the default
    EXPECT_EQ(eas_bounds::boundsFor(CommandKind::Ping, 915).durationSeconds, 920);
    EXPECT_EQ(eas_bounds::boundsFor(CommandKind::Attachment, 30).replyLimitMB, 1024);
}

} // namespace command_bounds_test
