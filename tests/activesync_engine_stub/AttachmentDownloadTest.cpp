// Attachment download against the scripted server: multipart ItemOperations replies split at
// awkward places, refused and broken replies, and the legacy GetAttachment.
#include "StubTestSupport.h"
#include "activesync/commands/ItemOperationsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/CommandBounds.h"
#include "activesync/engine/EasErrors.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/UserDefaults.h"

#include <QtEndian>
#include <mutex>

namespace attachment_download_test {

using namespace Qt::StringLiterals;
using namespace ErrorEasErrors;

namespace {

// 1000 bytes in steps of 7, wrapping at 251: 0, 7, 14 and so on, until index 36 gives 252 % 251 =
// 1. The pattern repeats only after 251 bytes, so a chunk that is lost or out of place shows up
// when the data is compared.
QByteArray attachmentBytes() {
    QByteArray bytes;
    for (int i = 0; i < 1000; ++i)
        bytes.append(static_cast<char>(i * 7 % 251));
    return bytes;
}

QByteArray le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Part table (two parts), part 0 the WBXML reply, part 1 the attachment.
QByteArray multipartBody(const QByteArray& wbxml, const QByteArray& attachment) {
    // The table is a 4-byte count plus a 4-byte offset and a 4-byte length for each part: 4 + 2 *
    // 8 = 20. Offsets count from the start of the body, so with 100 bytes of WBXML part 0 is at 20
    // and the attachment at 120.
    const quint32 head = 4 + 2 * 8;
    return le32(2) + le32(head) + le32(static_cast<quint32>(wbxml.size())) +
           le32(head + static_cast<quint32>(wbxml.size())) + le32(static_cast<quint32>(attachment.size())) +
           wbxml + attachment;
}

// Collects what one download delivers. The callbacks capture its address, so it must outlive them,
// and each takes the lock because the test thread polls the counts meanwhile.
struct Download {
    std::mutex lock;
    QByteArray data;
    int dataCalls = 0;
    int wbxmlCalls = 0;
    int successes = 0;
    int failures = 0;
    QString contentType;
    std::optional<fnd::Error> error;

    // Only the two final callbacks count. Data chunks and the parsed reply are no sign that the
    // download has ended.
    int outcomes() {
        std::lock_guard guard(lock);
        return successes + failures;
    }
    std::shared_ptr<AsyncGetAttachmentRequest> request(const QString& fileReference) {
        return std::make_shared<AsyncGetAttachmentRequest>(
            fileReference, false,
            [this](const auto&, const QByteArray& chunk) {
                std::lock_guard guard(lock);
                data += chunk;
                ++dataCalls;
            },
            [this](const auto&, const std::shared_ptr<ItemOperationsResponse>& reply) {
                std::lock_guard guard(lock);
                ++wbxmlCalls;
                // Each step is checked before the next is followed, so an incomplete reply leaves
                // contentType empty and fails the test's comparison instead of crashing in a
                // callback.
                if (reply && reply->response() && !reply->response()->fetchItems().isEmpty() &&
                    reply->response()->fetchItems()[0]->fetchProperties)
                    contentType = reply->response()->fetchItems()[0]->fetchProperties->contentType;
            },
            [this](const auto&) {
                std::lock_guard guard(lock);
                ++successes;
            },
            [this](const auto&, const fnd::Error& failure) {
                std::lock_guard guard(lock);
                ++failures;
                error = failure;
            });
    }
    bool settledOnce() {
        if (!testsupport::waitUntil([this] { return outcomes() > 0; }, 20))
            return false;
        testsupport::waitUntil([this] { return outcomes() > 1; }, 0.3);
        return outcomes() == 1;
    }
};

} // namespace

class AttachmentDownload : public StubEngineTest {
protected:
    // Both download commands are announced whatever the version, so the version alone picks the
    // form: ItemOperations with 14.1, GetAttachment with 12.1. Call it before getAttachment().
    void negotiate(const QString& version) {
        ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
            ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(
                version, u"ItemOperations,GetAttachment"_s)));
    }
    easstub::Reply multipart(std::vector<int> chunks) {
        easstub::Reply r =
            reply(u"ItemOperations"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
                  multipartBody(easstub::wbxmlFixture(u"activesync_engine/itemoperations-attachment.xml"_s),
                                attachmentBytes()));
        r.chunks = std::move(chunks);
        return r;
    }
};

// The part table and part 0 may arrive in any number of pieces.
TEST_F(AttachmentDownload, MultipartRepliesSplitAnywhereGiveOneReplyAndTheWholeAttachment) {
    negotiate(u"14.1"_s);
    // The offset where the attachment starts: 20 bytes of part table, as in multipartBody(), then
    // the WBXML. The two places have to change together.
    const int headAndPart0 =
        20 +
        static_cast<int>(easstub::wbxmlFixture(u"activesync_engine/itemoperations-attachment.xml"_s).size());
    // The cuts fall where a parser has to carry state from one piece to the next: 5 is inside part
    // 0's offset, 11 inside its length, 12 between the two table entries. The next three end one
    // byte before the attachment, exactly at its start and one byte into it. Eight pieces of 3
    // make 24 bytes, so one of them spans the table's end at 20.
    const std::vector<std::vector<int>> splits = {
        {},
        {5},
        {11, 1},
        {12},
        {headAndPart0 - 1},
        {headAndPart0},
        {headAndPart0 + 1, 3},
        {3, 3, 3, 3, 3, 3, 3, 3},
    };
    for (const auto& split : splits) {
        SCOPED_TRACE(::testing::PrintToString(split));
        easstub::enqueue(multipart(split));
        Download download;
        fnd::Error error;
        const auto handle = engine->getAttachment(download.request(u"att%2F42%2F1"_s), 30, &error);
        ASSERT_TRUE(handle) << error.description().toStdString();
        EXPECT_EQ(handle->operationName(), u"itemOperations - attachment download"_s);
        ASSERT_TRUE(download.settledOnce());
        EXPECT_EQ(download.successes, 1);
        EXPECT_EQ(download.wbxmlCalls, 1);
        EXPECT_EQ(download.contentType, u"application/pdf"_s);
        // Only part 1 may reach the data callback: a byte of the table or of the WBXML in it would
        // break this comparison.
        EXPECT_EQ(download.data, attachmentBytes());
    }
    const auto sent = received(u"ItemOperations"_s);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].header(u"MS-ASAcceptMultiPart"_s), u"T"_s);
    EXPECT_TRUE(wbxmlToXmlOrEmpty(sent[0].body)
                    .contains(u"<FileReference xmlns=\"AirSyncBase:\">att%2F42%2F1</FileReference>"_s));
}

TEST_F(AttachmentDownload, RefusedAndBrokenRepliesFailOnce) {
    negotiate(u"14.1"_s);
    struct Case {
        const char* name;
        easstub::Reply reply;
        std::function<bool(const fnd::Error&)> expected;
    };
    // In the first case the count reads as 0x01010101, about 16.8 million parts, and even a single
    // part would need 4 + 8 = 12 bytes where there are 8. In the second, the table puts 500 bytes
    // at offset 12 but only 40 follow.
    const Case cases[] = {
        {"cut inside the part table",
         reply(u"ItemOperations"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
               QByteArray(8, '\1')),
         [](const fnd::Error& e) { return e.code() == 8; }},
        {"part 0 longer than the body",
         reply(u"ItemOperations"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
               le32(1) + le32(12) + le32(500) + QByteArray(40, '\0')),
         [](const fnd::Error& e) { return e.code() == 8; }},
        {"part 0 not WBXML",
         reply(u"ItemOperations"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
               le32(1) + le32(12) + le32(4) + QByteArray("\x03\x01\x6a\x00", 4) + QByteArray(10, 'x')),
         [](const fnd::Error& e) { return e.code() == 8; }},
        {"not multipart",
         easstub::wbxmlReply(u"ItemOperations"_s, u"activesync_engine/itemoperations-attachment.xml"_s),
         isActiveSyncInvalidResponseError},
        {"throttled",
         reply(u"ItemOperations"_s, 503, {{u"X-MS-ASThrottle"_s, u"Busy"_s}, {u"Retry-After"_s, u"60"_s}}),
         isActiveSyncServiceUnavailableErrorOfTypeThrottle},
        {"449", reply(u"ItemOperations"_s, 449), isActiveSyncInvalidResponseError},
    };
    // The same status can mean another error than it does for Settings. There 449 is a
    // provisioning error and a throttled 503 an invalid response; here 449 is the invalid response
    // and the 503 is reported as throttling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        easstub::enqueue(c.reply);
        Download download;
        fnd::Error error;
        ASSERT_TRUE(engine->getAttachment(download.request(u"att"_s), 30, &error));
        ASSERT_TRUE(download.settledOnce());
        EXPECT_EQ(download.successes, 0);
        ASSERT_TRUE(download.error);
        EXPECT_TRUE(c.expected(*download.error)) << download.error->description().toStdString();
        EXPECT_TRUE(download.data.isEmpty());
    }
}

// The part table promises the attachment's length: a body cut after part 0 or inside the attachment
// is a failure, not a short file reported as whole.
TEST_F(AttachmentDownload, MultipartBodyShorterThanItsPartTableFails) {
    negotiate(u"14.1"_s);
    const QByteArray whole = multipartBody(
        easstub::wbxmlFixture(u"activesync_engine/itemoperations-attachment.xml"_s), attachmentBytes());
    // The cut takes 1 byte, half or all 1000 of them; the last leaves the table and part 0
    // complete with no attachment. Part 0 is whole in each case, so only the length in the table
    // reveals the cut.
    for (const int missing : {1, 500, static_cast<int>(attachmentBytes().size())}) {
        SCOPED_TRACE(missing);
        easstub::enqueue(reply(u"ItemOperations"_s, 200,
                               {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}},
                               whole.left(whole.size() - missing)));
        Download download;
        fnd::Error error;
        ASSERT_TRUE(engine->getAttachment(download.request(u"att"_s), 30, &error));
        ASSERT_TRUE(download.settledOnce());
        EXPECT_EQ(download.successes, 0);
        ASSERT_TRUE(download.error);
        EXPECT_TRUE(isActiveSyncInvalidResponseError(*download.error))
            << download.error->description().toStdString();
    }
}

// The reference goes into the URL here, so att/1&Cmd=x has to arrive as att%2F1%26Cmd%3Dx;
// unescaped, it would bring in a second Cmd parameter.
TEST_F(AttachmentDownload, LegacyGetAttachmentEncodesTheReferenceAndReportsTheContentType) {
    negotiate(u"12.1"_s);
    easstub::enqueue(reply(u"*"_s, 200, {{u"Content-Type"_s, u"image/png"_s}}, attachmentBytes()));
    Download download;
    fnd::Error error;
    const auto handle = engine->getAttachment(download.request(u"att/1&Cmd=x"_s), 30, &error);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->operationName(), u"getAttachment"_s);
    ASSERT_TRUE(download.settledOnce());
    EXPECT_EQ(download.successes, 1);
    // The reply holds no WBXML, yet this callback still runs once: it is how the Content-Type
    // header reaches the caller.
    EXPECT_EQ(download.wbxmlCalls, 1);
    EXPECT_EQ(download.contentType, u"image/png"_s);
    EXPECT_EQ(download.data, attachmentBytes());
    const auto sent = easstub::requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].path.startsWith(
        u"/Microsoft-Server-ActiveSync?Cmd=GetAttachment&AttachmentName=att%2F1%26Cmd%3Dx&User=alice&"_s))
        << sent[0].path.toStdString();

    easstub::enqueue(reply(u"*"_s, 404));
    Download refused;
    ASSERT_TRUE(engine->getAttachment(refused.request(u"att"_s), 30, &error));
    ASSERT_TRUE(refused.settledOnce());
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(isActiveSyncInvalidResponseError(*refused.error));
}

// An attachment streams to its caller under a bound of its own, far above a small command's: a
// hostile reply (a few kilobytes inflating to 8 MiB, streamed chunk by chunk) is taken whole under
// the default, and stopped at a 2 MB bound set through the settings, having passed on no more.
TEST_F(AttachmentDownload, AttachmentsHaveABoundOfTheirOwn) {
    negotiate(u"12.1"_s);
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    const QString ratioKey = QString::fromUtf16(eas_bounds::kInflationRatioLimitKey);
    const QString limitKey = QString::fromUtf16(eas_bounds::kAttachmentLimitMBKey);
    // Zeros compress by roughly a thousand to one, so the ratio limit is raised out of the way and
    // the size bound alone decides.
    defaults.setDoubleForKey(1e9, ratioKey);
    // These settings are shared by the whole process. Removing them in a destructor also covers a
    // failed ASSERT, which returns from the test early, so later tests do not inherit the limits.
    struct RemoveSettings {
        QStringList keys;
        ~RemoveSettings() {
            for (const auto& key : keys)
                fnd::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        }
    } removeSettings{{ratioKey, limitKey}};
    constexpr qint64 kInflated = 8 * 1024 * 1024;
    auto hostile = reply(u"*"_s, 200, {{u"Content-Type"_s, u"application/octet-stream"_s}});
    hostile.gzipZeros = kInflated;

    easstub::enqueue(hostile);
    Download whole;
    fnd::Error error;
    ASSERT_TRUE(engine->getAttachment(whole.request(u"att"_s), 30, &error));
    ASSERT_TRUE(whole.settledOnce());
    EXPECT_EQ(whole.successes, 1);
    EXPECT_EQ(whole.data.size(), kInflated);

    // 2 MB is 2 * 1024 * 1024 = 2097152 bytes, a quarter of what the reply inflates to, so the
    // same reply that just succeeded now has to fail.
    defaults.setDoubleForKey(2, limitKey);
    easstub::enqueue(hostile);
    Download bounded;
    ASSERT_TRUE(engine->getAttachment(bounded.request(u"att"_s), 30, &error));
    ASSERT_TRUE(bounded.settledOnce());
    EXPECT_EQ(bounded.successes, 0);
    ASSERT_TRUE(bounded.error);
    EXPECT_EQ(bounded.error->code(), HQResponseTooLargeErrorType);
    EXPECT_EQ(bounded.error->localizedDescription(),
              u"The server's reply is larger than the limit of 2 MB for GetAttachment."_s);
    // The caller may already hold some data when the failure comes, but no more than the bound.
    EXPECT_LE(bounded.data.size(), 2 * 1024 * 1024);
}

TEST_F(AttachmentDownload, UnannouncedCommandStartsNothing) {
    ASSERT_TRUE(engine->setServerCapabilitiesAndProtocolVersion(
        ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(u"14.1"_s, u"Sync"_s)));
    Download download;
    fnd::Error error;
    // The refusal comes back directly, as a null handle with the error filled in, so the test does
    // not wait for a callback.
    EXPECT_FALSE(engine->getAttachment(download.request(u"att"_s), 30, &error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_TRUE(easstub::requests().empty());
}

} // namespace attachment_download_test
