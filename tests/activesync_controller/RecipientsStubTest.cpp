// Recipient resolution, folder emptying and the credential check against the scripted stand-in.
#include "ControllerTestSupport.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "activesync/engine/ServerCapabilities.h"

namespace recipients_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

const QString kData = u"activesync_controller/"_s;

// Shared by the test and the callbacks. The callbacks store `error` or `slots` first and raise the
// atomic counter last, so once done() is true on the waiting thread the stored values can be read
// without a lock. A callback that counts first would break this.
struct Result {
    std::atomic<int> successes{0};
    std::atomic<int> failures{0};
    fnd::Error error;
    QMap<QString, QString> slots;
    bool done() const { return successes + failures > 0; }
};

} // namespace

using RecipientsStub = ControllerTest;

// Asks for two names and gets one entry back: the one that resolved. The key is the resolved
// address, not the "ada" that was asked for.
TEST_F(RecipientsStub, AvailabilityGivesOneStringPerResolvedAddress) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    auto& controller = ASController::sharedInstance();
    easstub::enqueue(easstub::wbxmlReply(u"ResolveRecipients"_s,
                                         u"activesync/resolverecipients/reply-two-recipients.xml"_s));
    auto result = std::make_shared<Result>();
    fnd::Error error;
    // One instant serves as the start and as the base of the end, so the window is exactly 3600
    // seconds.
    const auto start = fnd::Date::now();
    ASSERT_TRUE(controller.requestAvailabilitySlotsFromServer(
        [result](const QStringList&, const QMap<QString, QString>& slots) {
            result->slots = slots;
            ++result->successes;
        },
        [result](const QStringList&, const fnd::Error& failed) {
            result->error = failed;
            ++result->failures;
        },
        accountId, {u"ada"_s, u"nobody@example.test"_s}, start, start.addingTimeInterval(3600), &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->successes.load(), 1);
    EXPECT_EQ(result->slots, (QMap<QString, QString>{{u"ada@example.test"_s, u"0220"_s}}));

    // Missing callbacks are refused.
    EXPECT_FALSE(controller.asyncResolveRecipientsForAccountId(accountId, {u"ada"_s}, start, start, nullptr,
                                                               nullptr, &error));
    EXPECT_EQ(error.code(), 7);
    EXPECT_FALSE(
        controller.asyncLookupGalCertificatesForAccountId(accountId, u"ada"_s, nullptr, nullptr, &error));
    EXPECT_EQ(error.code(), 7);
}

// Shows that the two uses of recipient resolution have different gates. Availability is refused at
// 12.1 because of the version, while the certificate lookup goes through at that version and in
// spite of the lockdown.
TEST_F(RecipientsStub, BelowFourteenAvailabilityIsNotSupportedEvenInLockdownButCertificatesAre) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"12.1"_s));
    auto& controller = ASController::sharedInstance();
    // Locks the account before the first call, so that the call has two grounds for refusal and
    // the test can show which one is reported.
    controller.reportAuthFailedErrorForAccountId(accountId);
    fnd::Error error;
    const auto start = fnd::Date::now();
    EXPECT_FALSE(controller.asyncResolveRecipientsForAccountId(
        accountId, {u"ada"_s}, start, start, [](const auto&, const auto&) {}, [](const auto&, const auto&) {},
        &error));
    EXPECT_EQ(error.code(),
              ErrorEasErrors::activeSyncProvisionError().code()); // 10: not supported at this version
    // A locked account is refused with code 10 in other tests here too, so the code alone would
    // not show which check answered; the domain is compared for that.
    EXPECT_EQ(error.domain(), QString::fromUtf16(ErrorEasErrors::kActiveSyncErrorDomain));

    easstub::enqueue(easstub::wbxmlReply(u"ResolveRecipients"_s,
                                         u"activesync/resolverecipients/reply-two-recipients.xml"_s));
    auto result = std::make_shared<Result>();
    ASSERT_TRUE(controller.asyncLookupGalCertificatesForAccountId(
        accountId, u"ada@example.test"_s, [result](const auto&, const auto&) { ++result->successes; },
        [result](const auto&, const auto&) { ++result->failures; }, &error));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->successes.load(), 1);
    // The refused availability call sent nothing, so the first ResolveRecipients request is the
    // certificate lookup. With no request at all, at(0) throws and the test fails.
    const auto body =
        testsupport::wbxmlToXml(received(u"ResolveRecipients"_s).at(0).body).value_or(QString());
    EXPECT_TRUE(body.contains(u"<CertificateRetrieval>2</CertificateRetrieval>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<MaxCertificates>9999</MaxCertificates>"_s)) << body.toStdString();
}

// Checks how the two statuses in the reply, the outer one and the item's, turn into success or an
// error code, and then the refusals that come before sending.
TEST_F(RecipientsStub, EmptyingAFolderLooksAtTheFirstItemOnly) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    struct Case {
        easstub::Reply reply;
        bool success;
        // Compared for failures only; the 0 in the successful case is a filler.
        qint64 code;
    };
    // Both statuses have to be 1 for success. Outer 1 with item 3 and outer 2 with item 1 each end
    // in code 9, while a reply with no item at all has its own code 13.
    const std::vector<Case> cases{
        {wbxmlTemplateReply(u"ItemOperations"_s, kData + u"itemoperations-empty-folder.xml"_s,
                            {{u"STATUS"_s, u"1"_s}, {u"ITEM"_s, u"1"_s}}),
         true, 0},
        {wbxmlTemplateReply(u"ItemOperations"_s, kData + u"itemoperations-empty-folder.xml"_s,
                            {{u"STATUS"_s, u"1"_s}, {u"ITEM"_s, u"3"_s}}),
         false, 9},
        {wbxmlTemplateReply(u"ItemOperations"_s, kData + u"itemoperations-empty-folder.xml"_s,
                            {{u"STATUS"_s, u"2"_s}, {u"ITEM"_s, u"1"_s}}),
         false, 9},
        {wbxmlTemplateReply(u"ItemOperations"_s, kData + u"itemoperations-no-items.xml"_s), false, 13},
    };
    for (const auto& c : cases) {
        // Queued one at a time, just before the request it answers, so each case gets its own
        // reply.
        easstub::enqueue(c.reply);
        // New for each case: with the old one, done() would be true before this request had ended.
        auto result = std::make_shared<Result>();
        fnd::Error error;
        ASSERT_TRUE(controller.emptyFolderContentsForFolderId(
            kInboxId, accountId, false, [result](const auto&, const auto&) { ++result->successes; },
            [result](const auto&, const fnd::Error& failed) {
                result->error = failed;
                ++result->failures;
            },
            &error));
        ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
        EXPECT_EQ(result->successes.load() == 1, c.success);
        if (!c.success) {
            EXPECT_EQ(result->error.code(), c.code);
        }
    }
    fnd::Error error;
    // The callbacks are null here as well, yet the code is 2, so the unknown account is what gets
    // reported.
    EXPECT_FALSE(
        controller.emptyFolderContentsForFolderId(kInboxId, u"nobody"_s, false, nullptr, nullptr, &error));
    EXPECT_EQ(error.code(), 2);
    controller.reportAuthFailedErrorForAccountId(accountId);
    const size_t sent = easstub::requests().size();
    EXPECT_FALSE(
        controller.emptyFolderContentsForFolderId(kInboxId, accountId, false, nullptr, nullptr, &error));
    EXPECT_EQ(error.code(), 10);
    EXPECT_EQ(easstub::requests().size(), sent);
}

// Tries other credentials against the account's server while the account is locked. The check has
// to run in that state, and its failure is reported through the callback alone.
TEST_F(RecipientsStub, TheCredentialCheckRunsInLockdownAndChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    controller.reportAuthFailedErrorForAccountId(accountId);
    easstub::enqueue(controllertestsupport::httpReply(u"OPTIONS"_s, 401));
    auto result = std::make_shared<Result>();
    fnd::Error error;
    ASSERT_TRUE(controller.checkDomainCredentials(
        u"alice"_s, {}, u"wrong"_s, accountId, [result](const auto&, const auto&) { ++result->successes; },
        [result](const auto&, const auto&) { ++result->failures; }, &error));
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->failures.load(), 1);
    // The account was in this state before the check, so this shows that running the check does
    // not clear it.
    EXPECT_EQ(controller.accountWithId(accountId)->accountErrorState(), AccountErrorStateAuthError);
    const auto options = easstub::requests();
    ASSERT_FALSE(options.empty());
    // The request carries the password being tried, "wrong", and not the "secret" the engine was
    // created with. The empty domain adds nothing in front of the user name.
    EXPECT_EQ(options.back().header(u"Authorization"_s),
              u"Basic "_s + QString::fromLatin1(QByteArray("alice:wrong").toBase64()));
    EXPECT_FALSE(
        controller.checkDomainCredentials(u"a"_s, {}, u"b"_s, u"nobody"_s, nullptr, nullptr, &error));
    EXPECT_EQ(error.code(), 2);
}

} // namespace recipients_stub_test

namespace recipients_stub_test {

using MeetingResponseStub = ControllerTest;

// Follows one answer that succeeds, one that is redirected and one that is refused in lockdown,
// all on the same account, so the order of the steps matters: the redirect changes the host and
// the lockdown ends the sending.
TEST_F(MeetingResponseStub, TheAnswerIsSentAndRefusalsRunNoCallback) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    fnd::Error error;
    // Missing callbacks are refused (they would be called).
    EXPECT_FALSE(controller.asyncSendMeetingResponseForExchangeAccountId(accountId, 1, kInboxId, u"r1"_s, {},
                                                                         nullptr, nullptr, &error));
    EXPECT_EQ(error.code(), 7);

    easstub::enqueue(easstub::wbxmlReply(u"MeetingResponse"_s, u"activesync/meetingresponse/reply.xml"_s));
    auto result = std::make_shared<Result>();
    // The answer 2 is passed through as it is, which the request body shows further down.
    ASSERT_TRUE(controller.asyncSendMeetingResponseForExchangeAccountId(
        accountId, 2, kInboxId, u"r1"_s, {}, [result](const auto&, const auto&) { ++result->successes; },
        [result](const auto&, const auto&) { ++result->failures; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->successes.load(), 1);
    // The earlier refusal sent nothing, so index 0 is the request of this successful call.
    const auto body = testsupport::wbxmlToXml(received(u"MeetingResponse"_s).at(0).body).value_or(QString());
    EXPECT_TRUE(body.contains(u"<UserResponse>2</UserResponse>"_s)) << body.toStdString();
    // The empty argument after the request id has to leave the element out altogether, not send it
    // empty.
    EXPECT_FALSE(body.contains(u"InstanceId"_s));

    // A 451 within the mailbox's domain moves the account before the failure callback runs.
    setPrimaryAddress(u"alice@example.test"_s);
    easstub::enqueue(controllertestsupport::httpReply(
        u"MeetingResponse"_s, 451,
        {{u"X-MS-Location"_s, u"https://mail9.example.test/Microsoft-Server-ActiveSync"_s}}));
    // The first Result already holds a success, so waiting on it would end at once.
    result = std::make_shared<Result>();
    QString hostAtFailure;
    ASSERT_TRUE(controller.asyncSendMeetingResponseForExchangeAccountId(
        accountId, 1, kInboxId, u"r1"_s, {}, [result](const auto&, const auto&) { ++result->successes; },
        [&, result](const auto&, const auto&) {
            // Read inside the callback, since a host read after the wait could have changed later
            // and would not prove the order. It is stored before the counter is raised, which
            // makes it readable after the wait.
            hostAtFailure = engine->hostName();
            ++result->failures;
        },
        &error));
    // Also keeps the locals alive: the failure callback refers to hostAtFailure on this stack
    // frame.
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->failures.load(), 1);
    EXPECT_EQ(hostAtFailure, u"mail9.example.test"_s);

    controller.reportAuthFailedErrorForAccountId(accountId);
    EXPECT_FALSE(controller.asyncSendMeetingResponseForExchangeAccountId(
        accountId, 1, kInboxId, u"r1"_s, {}, [](const auto&, const auto&) {}, [](const auto&, const auto&) {},
        &error));
    EXPECT_EQ(error.code(), 10);
}

} // namespace recipients_stub_test

namespace recipients_stub_test {

using AttachmentStub = ControllerTest;

// Takes one account through a throttled download, a successful one and a lockdown, and watches its
// error state at each step.
TEST_F(AttachmentStub, AThrottledAnswerKeepsItsMarkerAndASuccessEndsTheThrottledState) {
    ASSERT_NO_FATAL_FAILURE(makeAccount(u"14.1"_s));
    auto& controller = ASController::sharedInstance();
    const auto account = controller.accountWithId(accountId);
    struct Seen {
        std::atomic<int> successes{0};
        std::atomic<int> failures{0};
        fnd::Error error;
    };
    // Shared by both downloads and not reset between them, so the waits look at one counter each:
    // failures reaching 1, then successes reaching 1.
    auto seen = std::make_shared<Seen>();
    // Builds a new request object for each call, all of them reporting into the same `seen`.
    const auto request = [&] {
        return std::make_shared<AsyncGetAttachmentRequest>(
            u"mail/INBOX/7/2"_s, false, [](const auto&, const QByteArray&) {}, nullptr,
            [seen](const auto&) { ++seen->successes; },
            [seen](const auto&, const fnd::Error& failed) {
                seen->error = failed;
                ++seen->failures;
            });
    };
    // The throttle header is what sets this 503 apart from an ordinary unavailable server; SetUp
    // has the throttling flag switched on for it.
    easstub::enqueue(controllertestsupport::httpReply(
        u"ItemOperations"_s, 503,
        {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}, {u"Retry-After"_s, u"120"_s}}));
    fnd::Error error;
    ASSERT_TRUE(controller.getAttachmentForAccountId(accountId, request(), &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen->failures.load() == 1; }, 20));
    // The marker has to survive in the error given to the callback, as the account's state alone
    // would not tell the caller why this download failed.
    EXPECT_TRUE(ErrorEasErrors::isActiveSyncServiceUnavailableErrorOfTypeThrottle(seen->error))
        << seen->error.description().toStdString();
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateThrottled);

    // A multipart answer: the part table, the WBXML reply, the attachment's bytes.
    const QByteArray wbxml = easstub::wbxmlFixture(u"activesync_engine/itemoperations-attachment.xml"_s);
    const QByteArray attachment("attachment bytes");
    // Writes the lowest byte first whatever the machine's byte order; 20 becomes 14 00 00 00 in
    // hexadecimal.
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // Size of the part table: a 4-byte count and, for each of the two parts, a 4-byte offset and a
    // 4-byte length, 20 bytes in all. Offsets count from the start of the body, so the first part
    // begins at 20.
    const quint32 head = 4 + 2 * 8;
    auto multipart = controllertestsupport::httpReply(
        u"ItemOperations"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.multipart"_s}});
    // The table has to match the bytes that follow. With a WBXML part of 100 bytes it would read
    // 2, 20, 100, 120, 16, as the second part starts right after the first and the attachment text
    // is 16 bytes long.
    multipart.body = le32(2) + le32(head) + le32(static_cast<quint32>(wbxml.size())) +
                     le32(head + static_cast<quint32>(wbxml.size())) +
                     le32(static_cast<quint32>(attachment.size())) + wbxml + attachment;
    easstub::enqueue(multipart);
    ASSERT_TRUE(controller.getAttachmentForAccountId(accountId, request(), &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return seen->successes.load() == 1; }, 20));
    // The success alone ends the throttled state; the test does not wait for the 120 seconds named
    // in Retry-After.
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateNormal);

    // The lockdown can also be entered from a failed attachment download, and the next download is
    // then refused with code 10 like the other commands.
    controller.reportAuthFailedErrorDuringAttachmentDownloadWithAccountId(accountId);
    EXPECT_FALSE(controller.getAttachmentForAccountId(accountId, request(), &error));
    EXPECT_EQ(error.code(), 10);
    EXPECT_FALSE(controller.getAttachmentForAccountId(u"nobody"_s, request(), &error));
    EXPECT_EQ(error.code(), 2);
}

} // namespace recipients_stub_test

namespace recipients_stub_test {

using FetchStub = ControllerTest;

// Covers a fetch that lacks a callback, one that is answered, and the lockdown refusal of the
// related fetch of a search result.
TEST_F(FetchStub, AMessageFetchHandsTheReplyOverAndRefusesWithoutCallbacks) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    fnd::Error error;
    // The success callback is given and just the failure callback is missing, so one absent
    // callback is enough for the refusal.
    EXPECT_FALSE(controller.asyncFetchMailItemForAccountId(
        accountId, u"m1"_s, kInboxId, false, false, false, 1, [](const auto&, const auto&) {}, nullptr,
        &error));
    EXPECT_EQ(error.code(), 7);
    EXPECT_TRUE(easstub::requests().empty());

    // The fixture is the attachment reply; that is enough here, since the test checks that a reply
    // reaches the success callback and does not look into it.
    easstub::enqueue(
        easstub::wbxmlReply(u"ItemOperations"_s, u"activesync_engine/itemoperations-attachment.xml"_s));
    auto result = std::make_shared<Result>();
    ASSERT_TRUE(controller.asyncFetchMailItemForAccountId(
        accountId, u"m1"_s, kInboxId, false, false, false, 1,
        [result](const auto&, const auto&) { ++result->successes; },
        [result](const auto&, const auto&) { ++result->failures; }, &error))
        << error.description().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result->done(); }, 20));
    EXPECT_EQ(result->successes.load(), 1);
    const auto body = testsupport::wbxmlToXml(received(u"ItemOperations"_s).at(0).body).value_or(QString());
    // The search text begins at the closing bracket of the opening tag, so it matches even if that
    // tag carries attributes, and still requires the id to be exactly m1.
    EXPECT_TRUE(body.contains(u">m1</ServerId>"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<Type>1</Type>"_s)) << body.toStdString();

    controller.reportAuthFailedErrorForAccountId(accountId);
    // Both callbacks are given this time, so code 10 can come from the lockdown and not from a
    // missing callback.
    EXPECT_FALSE(controller.asyncFetchMailSearchResultForAccountId(
        accountId, u"long-1"_s, false, false, false, 0, [](const auto&, const auto&) {},
        [](const auto&, const auto&) {}, &error));
    EXPECT_EQ(error.code(), 10);
}

} // namespace recipients_stub_test
