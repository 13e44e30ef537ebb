// Synchronous commands against the scripted server: the HTTP status mapping, the command guard,
// version negotiation from odd lists, and no network.
#include "LogCapture.h"
#include "StubTestSupport.h"
#include "activesync/commands/FolderSyncRequest.h"
#include "activesync/commands/FolderSyncResponse.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ResponseHeaders.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace synchronous_commands_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

namespace {

const QString kWbxml = u"application/vnd.ms-sync.wbxml"_s;

// Builds a Retry-After date the given number of seconds from now. The zone has to be set to GMT
// because the 'GMT' in the pattern is quoted text and converts nothing. The fixed locale keeps day
// and month names English on any machine.
QString httpDateIn(double seconds) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale(u"en_US_POSIX"_s));
    formatter.setTimeZone(fnd::TimeZone::gmt());
    formatter.setDateFormat(u"EEE, dd MMM yyyy HH:mm:ss 'GMT'"_s);
    return formatter.stringFromDate(fnd::Date::now().addingTimeInterval(seconds));
}

} // namespace

using SynchronousCommands = StubEngineTest;

TEST_F(SynchronousCommands, StatusesMapOntoOneResultOrOneError) {
    struct Case {
        const char* name;
        int status;
        QMap<QString, QString> headers;
        QByteArray body;
        // Independent of the code: false together with 0 means that the call returns null and
        // reports no error either.
        bool parsed; // a reply object comes back
        qint64 code; // 0: no error
    };
    const QByteArray folders = easstub::wbxmlFixture(u"activesync_engine/foldersync-inbox.xml"_s);
    // Pairs to compare: an empty or HTML body with status 200 yields neither reply nor error,
    // while unreadable WBXML yields 8. A 500 is 5 by itself but 19 when X-MS-RP lists versions.
    // Retry-After alone does not make a 503 a throttle, so it stays 5. A 403 gives 10 here because
    // this engine has a user name.
    const Case cases[] = {
        {"200 WBXML", 200, {{u"Content-Type"_s, kWbxml}}, folders, true, 0},
        {"200 multipart type with WBXML",
         200,
         {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
         folders,
         true,
         0},
        {"200 WBXML empty", 200, {{u"Content-Type"_s, kWbxml}}, {}, false, 0},
        {"200 HTML", 200, {{u"Content-Type"_s, u"text/html"_s}}, "<html>hi</html>", false, 0},
        {"200 unreadable WBXML",
         200,
         {{u"Content-Type"_s, kWbxml}},
         QByteArray("\x03\x01\x6a\x00\x45\x99", 6),
         false,
         8},
        {"403 with credentials", 403, {}, {}, false, 10},
        {"449", 449, {}, {}, false, 10},
        {"451 without location", 451, {}, {}, false, 5},
        {"500 with X-MS-RP", 500, {{u"X-MS-RP"_s, u"2.0,2.1,2.5,12.0,12.1"_s}}, {}, false, 19},
        {"500", 500, {}, {}, false, 5},
        {"503 without throttle header", 503, {{u"Retry-After"_s, u"30"_s}}, {}, false, 5},
        {"409", 409, {}, {}, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::enqueue(reply(u"FolderSync"_s, c.status, c.headers, c.body));
        // New for each row, so an error left by an earlier row cannot pass for this one's.
        fnd::Error error;
        const auto result = engine->syncFolderList(FolderSyncRequest(), &error);
        EXPECT_EQ(result != nullptr, c.parsed);
        if (c.code == 0) {
            // An untouched error has an empty domain, and that is how "no error" is recognised.
            EXPECT_TRUE(error.domain().isEmpty()) << error.description().toStdString();
        } else {
            EXPECT_EQ(error.domain(), QString::fromUtf16(kActiveSyncErrorDomain));
            EXPECT_EQ(error.code(), c.code);
        }
        if (result) {
            ASSERT_EQ(result->foldersAdded().size(), 1);
            EXPECT_EQ(result->foldersAdded()[0]->serverId, u"mail%2FINBOX"_s);
        }
    }
    // One OPTIONS for all of them: the capabilities are kept after the first guard.
    EXPECT_EQ(received(u"OPTIONS"_s).size(), 1u);
    const auto sent = received(u"FolderSync"_s);
    // Exactly one request for each row also shows that none of these statuses, 449 and 503
    // included, makes the engine send the command again by itself.
    ASSERT_EQ(sent.size(), std::size(cases));
    EXPECT_EQ(sent[0].header(u"Content-Type"_s), kWbxml);
    // No version was set by hand: 14.1 comes from the stub's standard OPTIONS answer, fetched
    // before the first command.
    EXPECT_EQ(sent[0].header(u"MS-ASProtocolVersion"_s), u"14.1"_s);
    EXPECT_EQ(sent[0].header(u"X-MS-PolicyKey"_s), u"0"_s);
    EXPECT_EQ(wbxmlToXmlOrEmpty(sent[0].body),
              u"<FolderSync xmlns=\"FolderHierarchy:\"><SyncKey>0</SyncKey></FolderSync>"_s);
}

TEST_F(SynchronousCommands, RedirectAndThrottleCarryTheirDetails) {
    easstub::enqueue(reply(
        u"FolderSync"_s, 451,
        {{u"X-MS-Location"_s, u"https://eas2.example.test/Microsoft-Server-ActiveSync?tenant=t-7731"_s}}));
    fnd::Error error;
    EXPECT_FALSE(engine->syncFolderList(FolderSyncRequest(), &error));
    ASSERT_TRUE(isActiveSync451RedirectError(error));
    // The redirect error carries the location, so the caller can get the new host from it without
    // the HTTP response.
    const auto parser = serverNameParserFromRedirectError(error);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->hostname(), u"eas2.example.test"_s);

    // The account controller moves the engine; the next command goes to the new address.
    engine->setServerTransportProtocol(u"http"_s, u"127.0.0.1"_s, static_cast<quint64>(easstub::port()),
                                       u"/eas2"_s);
    // Both headers are needed for this outcome: the throttle header decides the kind of error, and
    // Retry-After supplies the waiting time read from the error below.
    easstub::enqueue(
        reply(u"FolderSync"_s, 503,
              {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}, {u"Retry-After"_s, httpDateIn(90)}}));
    EXPECT_FALSE(engine->syncFolderList(FolderSyncRequest(), &error));
    EXPECT_TRUE(isActiveSyncServiceUnavailableErrorOfTypeThrottle(error));
    const auto retry = DictionaryResponseHeaders::retryAfterHeaderValue(error.userInfo());
    ASSERT_TRUE(retry);
    // The date is turned back into seconds from now. The margin of 3 covers the fraction lost in a
    // date of whole seconds and the time spent on the request.
    EXPECT_NEAR(StringHttpResponse::numberFromHttpRetryAfterHeaderValue(*retry), 90, 3);
    const auto sent = received(u"FolderSync"_s);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1].path.startsWith(u"/eas2?Cmd=FolderSync&User=alice&"_s));

    // The URLs in the log lines (the requests', the redirect's) show no query value.
    const auto lines = testsupport::loggedLines();
    // Proves first that the redirect was logged at all; with an empty log the loop below would
    // pass without testing anything.
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"eas2.example.test"_s).empty());
    for (const auto& line : lines) {
        EXPECT_FALSE(line.text.contains(u"User=alice"_s)) << line.text.toStdString();
        // This value occurs only in the query of the redirect location, so finding it would mean
        // that the address was logged in full.
        EXPECT_FALSE(line.text.contains(u"t-7731"_s)) << line.text.toStdString();
    }
}

TEST_F(SynchronousCommands, ForbiddenWithoutCredentialsIsAClientCertificateFailure) {
    auto anonymous = makeEngine({});
    easstub::enqueue(reply(u"FolderSync"_s, 403));
    fnd::Error error;
    EXPECT_FALSE(anonymous->syncFolderList(FolderSyncRequest(), &error));
    // The same 403 gives an engine with a user name the plain code 10, so the error depends on
    // whether credentials were there to be refused.
    EXPECT_TRUE(isActiveSyncClientCertFetchFailedError(error));
    ASSERT_EQ(received(u"FolderSync"_s).size(), 1u);
    EXPECT_TRUE(received(u"FolderSync"_s)[0].header(u"Authorization"_s).isEmpty());
}

TEST_F(SynchronousCommands, UnannouncedCommandAndNoNetworkSendNothing) {
    // This answer replaces the stub's standard one and leaves out FolderSync. The engine asks for
    // the capabilities, finds the command missing and stops with code 4 before sending it.
    easstub::enqueue(options(u"14.1"_s, u"Sync,Ping"_s));
    fnd::Error error;
    EXPECT_FALSE(engine->syncFolderList(FolderSyncRequest(), &error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.domain(), QString::fromUtf16(kActiveSyncErrorDomain));
    EXPECT_TRUE(received(u"FolderSync"_s).empty());

    // A new engine holds no capabilities and would have to begin with OPTIONS. The count below
    // staying at 1, from the first engine, shows that nothing went out.
    auto offline = makeEngine(u"alice"_s);
    fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::NotReachable);
    EXPECT_FALSE(offline->syncFolderList(FolderSyncRequest(), &error));
    EXPECT_TRUE(isActiveSyncNoNetworkError(error));
    EXPECT_EQ(received(u"OPTIONS"_s).size(), 1u);
}

TEST_F(SynchronousCommands, OddVersionListsNegotiateTheLastKnownEntry) {
    struct Case {
        QString versions;
        QString negotiated; // null: no common version
    };
    // The position in the list decides, not the highest number: "14.1,12.1" gives 12.1. In "2.5,
    // 12.0" the entry after the space does not count as known, so 2.5 is the last match. A list of
    // only 2.0 and 2.1 has no match.
    const Case cases[] = {
        {u"14.1,12.1"_s, u"12.1"_s},
        {u"2.5, 12.0"_s, u"2.5"_s},
        {u"2.0,2.1,2.5,12.0,12.1,14.0,14.1,16.0,16.1"_s, u"16.1"_s},
        {u"2.0,2.1"_s, QString()},
        {u"garbage"_s, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versions.toStdString());
        // A new engine for each row, because capabilities are kept once fetched and the next list
        // would never be asked for.
        auto fresh = makeEngine(u"alice"_s);
        easstub::enqueue(options(c.versions, u"FolderSync"_s));
        fnd::Error error;
        const auto caps = fresh->getSessionCapabilities(false, &error);
        if (c.negotiated.isNull()) {
            EXPECT_FALSE(caps);
            EXPECT_EQ(error.code(), 7);
            // After a failed negotiation the engine reports 2.5, so its version is never empty.
            EXPECT_EQ(fresh->easProtocolVersion(), u"2.5"_s);
            continue;
        }
        ASSERT_TRUE(caps);
        EXPECT_EQ(caps->sessionEasProtocolVersion(), c.negotiated);
        easstub::enqueue(reply(u"FolderSync"_s, 200));
        fresh->syncFolderList(FolderSyncRequest(), &error);
        // Requests pile up over the rows, as nothing is reset, so the last one is this row's. Its
        // reply was empty, which does not matter: only the header sent is looked at.
        EXPECT_EQ(received(u"FolderSync"_s).back().header(u"MS-ASProtocolVersion"_s), c.negotiated);
    }
}

TEST_F(SynchronousCommands, TransportFailureIsTheRequestsOwnError) {
    easstub::Reply dropped = reply(u"FolderSync"_s, 200);
    dropped.close = true;
    // A connection closed without a reply is tried once more on a new connection.
    easstub::enqueue(dropped);
    // Queued twice so that the repeated attempt is dropped too; only then does the failure reach
    // the caller. It arrives in the network request domain, not the ActiveSync one.
    easstub::enqueue(dropped);
    fnd::Error error;
    EXPECT_FALSE(engine->syncFolderList(FolderSyncRequest(), &error));
    EXPECT_EQ(error.domain(), QString::fromUtf16(NetworkRequestErrorDomain));
}

} // namespace synchronous_commands_test
