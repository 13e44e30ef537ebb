// Ping, MoveItems, MeetingResponse and GetItemEstimate: request bodies checked against libwbxml2,
// replies read from readable XML fixtures encoded by libwbxml2.
#include "LogCapture.h"
#include "TestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/commands/GetItemEstimate.h"
#include "activesync/commands/MeetingResponse.h"
#include "activesync/commands/MoveItems.h"
#include "activesync/commands/PingResponse.h"
#include "activesync/exceptions/ASExceptions.h"

#include <gtest/gtest.h>

namespace small_commands_test {

namespace {

// Both checks let the test run on, since a value must be returned; a broken fixture ends up as an
// empty buffer beside the recorded failure.
QByteArray encodedFixture(const QString& path) {
    const QString xml = testsupport::readFixture(QStringLiteral("activesync/") + path);
    EXPECT_FALSE(xml.isEmpty()) << path.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << "libwbxml2 could not encode " << path.toStdString();
    return wbxml.value_or(QByteArray());
}

// A body that cannot be decoded gives an empty string, which then also fails the comparison with
// its fixture, as fixture() reports an empty file itself.
QString decoded(const QByteArray& wbxml) {
    const auto xml = testsupport::wbxmlToXml(wbxml);
    EXPECT_TRUE(xml) << "libwbxml2 could not decode the request";
    return xml.value_or(QString());
}

// Normalising lets the fixture be indented for reading and still equal the decoded request.
QString fixture(const QString& path) {
    const QString text = testsupport::readFixture(QStringLiteral("activesync/") + path);
    EXPECT_FALSE(text.isEmpty()) << path.toStdString();
    return testsupport::normaliseXml(text);
}

// Parses the reply and returns the response; every cut of the reply must end in ParserException.
template <typename Response> std::unique_ptr<Response> parsedWithCuts(const QString& path) {
    const QByteArray wbxml = encodedFixture(path);
    // The cuts run before the complete parse, and each uses a response of its own, so nothing read
    // from a cut reply can reach the object returned.
    for (qsizetype length = 0; length < wbxml.size(); ++length) {
        // The braces put construction and parse into one statement, so a ParserException from
        // either of them counts.
        EXPECT_THROW(
            {
                Response cut(wbxml.left(length));
                cut.parse();
            },
            ParserException)
            << path.toStdString() << " cut at " << length;
    }
    auto response = std::make_unique<Response>(wbxml);
    response->parse();
    return response;
}

} // namespace

TEST(PingResponse, ReadsStatusFoldersAndLimits) {
    const auto changes = parsedWithCuts<PingResponse>(QStringLiteral("ping/reply-changes.xml"));
    EXPECT_EQ(changes->status(), 2);
    // The order 5, 1, 12 is sorted neither as numbers nor as text, so the list must keep the order
    // of the reply.
    EXPECT_EQ(changes->folders(),
              (QStringList{QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("12")}));
    // Limits that the reply does not give read as 0, which makes 0 mean "not sent" rather than a
    // real limit.
    EXPECT_EQ(changes->maxFolders(), 0);
    EXPECT_EQ(changes->heartBeatInterval(), 0);

    const auto heartbeat = parsedWithCuts<PingResponse>(QStringLiteral("ping/reply-heartbeat.xml"));
    EXPECT_EQ(heartbeat->status(), 5);
    EXPECT_EQ(heartbeat->heartBeatInterval(), 900);
    EXPECT_TRUE(heartbeat->folders().isEmpty());

    const auto tooMany = parsedWithCuts<PingResponse>(QStringLiteral("ping/reply-too-many-folders.xml"));
    EXPECT_EQ(tooMany->status(), 6);
    EXPECT_EQ(tooMany->maxFolders(), 300);
    // Folders are read whatever the status is, so a reply that states a limit can still list some.
    EXPECT_EQ(tooMany->folders(), QStringList{QStringLiteral("3")});
}

TEST(PingResponse, ReplyThatIsNotPingFails) {
    PingResponse response(encodedFixture(QStringLiteral("ping/reply-wrong-root.xml")));
    EXPECT_THROW(response.parse(), ParserException);
    // The numbers are code page * 64 + tag: 13 * 64 + 5 = 837 for Ping, while 5 is tag 5 on page
    // 0.
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Parser - expected 837, read 5")).size(), 1u);
}

TEST(MoveItems, RequestHoldsOneMovePerDescriptorInOrder) {
    const MoveItemsRequest request(
        {MoveItemDescriptor(QStringLiteral("5:1"), QStringLiteral("5"), QStringLiteral("9")),
         MoveItemDescriptor(QStringLiteral("5:2"), QStringLiteral("5"), QStringLiteral("10"))});
    EXPECT_EQ(decoded(request.serializeRequest()), fixture(QStringLiteral("moveitems/request-two.xml")));

    // An empty list is a valid input and still gives a body, which is compared with a fixture of
    // its own.
    const MoveItemsRequest empty({});
    EXPECT_EQ(decoded(empty.serializeRequest()), fixture(QStringLiteral("moveitems/request-empty.xml")));
}

TEST(MoveItems, ReplyGivesOneElementPerResponse) {
    const auto response = parsedWithCuts<MoveItemsResponse>(QStringLiteral("moveitems/reply.xml"));
    ASSERT_EQ(response->responses().size(), 3u);
    EXPECT_EQ(response->responses()[0].srcMsgId, QStringLiteral("5:1"));
    EXPECT_EQ(response->responses()[0].dstMsgId, QStringLiteral("9:1"));
    EXPECT_EQ(response->responses()[0].status, 3);
    EXPECT_EQ(response->responses()[1].srcMsgId, QStringLiteral("5:2"));
    EXPECT_EQ(response->responses()[1].status, 3);
    // A null id means that the element was missing, even beside the same status 3 as in the first
    // response. Code that needs the new id has to test for it.
    EXPECT_TRUE(response->responses()[1].dstMsgId.isNull());
    // A response without a source id is kept as well, so the list cannot be matched to the request
    // by id alone.
    EXPECT_TRUE(response->responses()[2].srcMsgId.isNull());
    EXPECT_EQ(response->responses()[2].status, 1);

    // A valid Ping reply is used as the wrong root: 837 is what the Ping parser expects, and 5 *
    // 64 + 5 = 325 is expected here.
    MoveItemsResponse wrong(encodedFixture(QStringLiteral("ping/reply-changes.xml")));
    EXPECT_THROW(wrong.parse(), ParserException);
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Parser - expected 325, read 837")).size(),
              1u);
}

TEST(MeetingResponse, RequestWithAndWithoutInstance) {
    // The null instance stands for a meeting without one; the second request below differs by the
    // time text in that place.
    const MeetingResponseRequest tentative(2, QStringLiteral("5"), QStringLiteral("5:7"), QString());
    EXPECT_EQ(decoded(tentative.serializeRequest()),
              fixture(QStringLiteral("meetingresponse/request-no-instance.xml")));

    const MeetingResponseRequest decline(3, QStringLiteral("5"), QStringLiteral("5:7"),
                                         QStringLiteral("2024-03-05T14:00:00.000Z"));
    EXPECT_EQ(decoded(decline.serializeRequest()),
              fixture(QStringLiteral("meetingresponse/request-instance.xml")));
}

TEST(MeetingResponse, ReplyGivesOneResultPerResult) {
    const auto response =
        parsedWithCuts<MeetingResponseResponse>(QStringLiteral("meetingresponse/reply.xml"));
    ASSERT_EQ(response->results().size(), 2u);
    EXPECT_EQ(response->results()[0].requestId, QStringLiteral("5:7"));
    EXPECT_EQ(response->results()[0].status, 1);
    EXPECT_EQ(response->results()[0].calendarId, QStringLiteral("8:3"));
    EXPECT_EQ(response->results()[1].requestId, QStringLiteral("5:8"));
    EXPECT_EQ(response->results()[1].status, 2);
    // The second result has no calendar id, and this shows as null and not as the id of the result
    // before it.
    EXPECT_TRUE(response->results()[1].calendarId.isNull());

    MeetingResponseResponse wrong(encodedFixture(QStringLiteral("getitemestimate/reply.xml")));
    EXPECT_THROW(wrong.parse(), ParserException);
    // The expected root is 8 * 64 + 7 = 519. The estimate reply starts with 6 * 64 + 5 = 389.
    EXPECT_EQ(testsupport::loggedLinesContaining(QStringLiteral("Parser - expected 519, read 389")).size(),
              1u);
}

TEST(GetItemEstimate, RequestForEachProtocolVersion) {
    const GetItemEstimateRequest request(QStringLiteral("3"), QStringLiteral("sk-1"), QStringLiteral("5"),
                                         QStringLiteral("Email"));
    // The body has three forms. 12.0 and 12.1 share one, and so do 14.0 and 16.1, while 2.5 has
    // its own. The version goes to serializeRequest(), so one request object serves the five
    // cases.
    const std::pair<double, const char*> cases[] = {
        {2.5, "getitemestimate/request-2.5.xml"}, {12.0, "getitemestimate/request-12.xml"},
        {12.1, "getitemestimate/request-12.xml"}, {14.0, "getitemestimate/request-14.xml"},
        {16.1, "getitemestimate/request-14.xml"},
    };
    for (const auto& [version, path] : cases)
        EXPECT_EQ(decoded(request.serializeRequest(version)), fixture(QString::fromLatin1(path))) << version;
}

TEST(GetItemEstimate, ReplyGivesResponsesWithTheirCollections) {
    const auto response =
        parsedWithCuts<GetItemEstimateResponse>(QStringLiteral("getitemestimate/reply.xml"));
    // The status here is 0 although the two responses carry 1 and 2: their statuses do not reach
    // this one, and errors have to be looked for in each response.
    EXPECT_EQ(response->status(), 0);
    ASSERT_EQ(response->responses().size(), 2u);
    EXPECT_EQ(response->responses()[0].status, 1);
    ASSERT_TRUE(response->responses()[0].collection);
    EXPECT_EQ(response->responses()[0].collection->collectionId, QStringLiteral("5"));
    EXPECT_EQ(response->responses()[0].collection->estimate, 42);
    EXPECT_EQ(response->responses()[1].status, 2);
    // A response may come without a collection, so the pointer is checked before the estimate is
    // read.
    EXPECT_FALSE(response->responses()[1].collection);
}

} // namespace small_commands_test
