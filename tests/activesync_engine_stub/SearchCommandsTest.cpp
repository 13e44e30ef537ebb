// The directory search, the mailbox search and ResolveRecipients against the scripted server: what
// each sends, its time-out and label, the reply class it hands back, a clean failure for a reply
// that cannot be read, an empty reply, and mailbox hits read in the session's protocol version.
#include "StubTestSupport.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/commands/SearchResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"

#include <mutex>

namespace search_commands_test {

using namespace Qt::StringLiterals;

namespace {

// What a request object was told.
struct Outcome {
    // Both callbacks and total() take this lock, so the test can poll while a callback runs on
    // another thread. Each callback raises the count and stores its value in one locked step, so
    // once total() reads 1 the reply or error is already in place, and the test can read those
    // fields without the lock.
    std::mutex lock;
    // Successes and failures share one counter, so a request that reports both ways shows up as 2.
    int count = 0;
    std::shared_ptr<Parser> reply;
    std::optional<fnd::Error> error;

    // The callback captures this object's address, so the Outcome has to outlive the request. The
    // tests keep it on the stack and call settledOnce() before it leaves scope.
    AsyncOperationRequest::SuccessCallback success() {
        return [this](const auto&, const std::shared_ptr<Parser>& parsed) {
            std::lock_guard guard(lock);
            ++count;
            reply = parsed;
        };
    }
    AsyncOperationRequest::FailureCallback failure() {
        return [this](const auto&, const fnd::Error& failed) {
            std::lock_guard guard(lock);
            ++count;
            error = failed;
        };
    }
    int total() {
        std::lock_guard guard(lock);
        return count;
    }
    // Waits for the first outcome, then briefly for a second one that must not come.
    bool settledOnce() {
        // No outcome within the first wait means false, which the tests report as a failed
        // assertion rather than hanging.
        if (!testsupport::waitUntil([this] { return total() > 0; }, 20))
            return false;
        // The result of this wait is ignored because running into the time-out is the good case.
        // Each passing call therefore costs the full 0.3. A success followed by a failure gives a
        // total of 2, and the comparison below returns false.
        testsupport::waitUntil([this] { return total() > 1; }, 0.3);
        return total() == 1;
    }
};

// One row drives three tests: start sends the request with the callbacks of the given Outcome, and
// check looks into a good reply. The tests for unreadable and empty replies use start but leave
// check alone.
struct Case {
    const char* name;
    QString command;
    QString fixture;
    QString operationName;
    // Compared with startsWith, so only the beginning of the sent XML is fixed by a row; later
    // elements may change without breaking the test.
    QString sentRoot;
    std::function<std::shared_ptr<AsyncOperationHandle>(ActiveSyncEngine&, Outcome&)> start;
    std::function<void(const std::shared_ptr<Parser>&)> check;
};

// Builds a new table at each call. The lambdas capture nothing and get the engine and Outcome as
// arguments, so a row holds no state from an earlier run.
std::vector<Case> cases() {
    return {
        {"directory", u"Search"_s, u"activesync/search/reply-gal-two-entries.xml"_s, u"SearchGAL"_s,
         u"<Search xmlns=\"Search:\"><Store><Name>GAL</Name><Query>ada</Query>"_s,
         [](ActiveSyncEngine& engine, Outcome& outcome) {
             return engine.asyncSearchGal(std::make_shared<AsyncSearchGALRequest>(
                 u"ada"_s, 0, 9, 0, outcome.success(), outcome.failure()));
         },
         [](const std::shared_ptr<Parser>& reply) {
             // The callback hands over the base Parser, so the cast proves which reply class was
             // built; a null or different reply gives a null pointer here. An ASSERT in this
             // lambda returns from the lambda only, and the calling test goes on with its checks
             // of the sent request.
             const auto gal = std::dynamic_pointer_cast<GalResponse>(reply);
             ASSERT_TRUE(gal);
             // The store's total and the number of parsed results are separate values: 5 against 3
             // in this reply.
             EXPECT_EQ(gal->storeTotal(), 5);
             ASSERT_EQ(gal->storeResults().size(), 3);
             const auto first = std::dynamic_pointer_cast<GalSearchResult>(gal->storeResults()[0]);
             ASSERT_TRUE(first);
             EXPECT_EQ(first->emailAddress, u"ada@example.test"_s);
         }},
        {"mailbox", u"Search"_s, u"activesync/search/reply-mail-two-stores.xml"_s, u"SearchMail"_s,
         u"<Search xmlns=\"Search:\"><Store><Name>Mailbox</Name>"_s,
         [](ActiveSyncEngine& engine, Outcome& outcome) {
             return engine.asyncSearchMail(
                 std::make_shared<AsyncSearchMailRequest>(u"figures"_s, u"mail/INBOX"_s, 0, 9, 1024, 2, 255,
                                                          false, outcome.success(), outcome.failure()));
         },
         [](const std::shared_ptr<Parser>& reply) {
             const auto mail = std::dynamic_pointer_cast<SearchMailResponse>(reply);
             ASSERT_TRUE(mail);
             ASSERT_EQ(mail->storeResults().size(), 2);
             const auto first = std::dynamic_pointer_cast<SearchMailResult>(mail->storeResults()[0]);
             // Both the hit and its email part are pointers, so both are tested before the subject
             // is read.
             ASSERT_TRUE(first && first->email);
             EXPECT_EQ(first->email->subject, u"Quarterly figures"_s);
         }},
        {"recipients", u"ResolveRecipients"_s, u"activesync/resolverecipients/reply-two-recipients.xml"_s,
         u"ResolveRecipients"_s,
         u"<ResolveRecipients xmlns=\"ResolveRecipients:\"><To>ada@example.test</To>"_s,
         [](ActiveSyncEngine& engine, Outcome& outcome) {
             // One address is asked for, yet the check below expects two responses: the server
             // plays back the fixture whatever the request contains. What was sent is tested
             // through sentRoot instead.
             return engine.resolveRecipientsAsynchronous(AsyncResolveRecipientsRequest::createForCertLookup(
                 {u"ada@example.test"_s}, 2, 5, outcome.success(), outcome.failure()));
         },
         [](const std::shared_ptr<Parser>& reply) {
             const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(reply);
             ASSERT_TRUE(resolved);
             ASSERT_EQ(resolved->responses().size(), 2);
             // Two levels are easily mixed up here: a response belongs to one requested name, and
             // it can hold several recipients. The first response has two, and the certificates
             // hang on the recipient.
             ASSERT_EQ(resolved->responses()[0]->recipients().size(), 2);
             // A reference into the reply, valid as long as resolved keeps the reply alive.
             const auto& certificates = resolved->responses()[0]->recipients()[0]->certificates;
             ASSERT_TRUE(certificates);
             EXPECT_EQ(certificates->certificateCount, 1);
         }},
    };
}

} // namespace

using SearchCommands = StubEngineTest;

// Follows one request from both ends: first the handle and the outcome the caller sees, then the
// request as the server received it.
TEST_F(SearchCommands, EachSendsItsCommandAndHandsBackItsReplyClass) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // The directory and mailbox rows both send Search. Without a reset the second of them
        // would find two received requests and fail the count of 1 below.
        easstub::reset();
        // The reply has to be in the queue before start, since the request may reach the server at
        // once.
        easstub::enqueue(easstub::wbxmlReply(c.command, c.fixture));
        Outcome outcome;
        const auto handle = c.start(*engine, outcome);
        // The HTTP request has to exist as soon as the call returns, because its settings are read
        // here before any wait for the reply.
        ASSERT_TRUE(handle && handle->httpRequest());
        EXPECT_EQ(handle->operationName(), c.operationName);
        EXPECT_DOUBLE_EQ(handle->httpRequest()->settings().timeOutSeconds, 120);
        ASSERT_TRUE(outcome.settledOnce());
        EXPECT_FALSE(outcome.error) << (outcome.error ? outcome.error->description().toStdString() : "");
        // Runs after settledOnce(), so the reply is final. If the request failed, the reply is
        // still null and the first cast in check reports it.
        c.check(outcome.reply);

        const auto sent = received(c.command);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].header(u"Content-Type"_s), u"application/vnd.ms-sync.wbxml"_s);
        // The body is turned back into XML by libwbxml2, not by the engine's own code, so an
        // encoding mistake cannot cancel itself out.
        EXPECT_TRUE(wbxmlToXmlOrEmpty(sent[0].body).startsWith(c.sentRoot))
            << wbxmlToXmlOrEmpty(sent[0].body).toStdString();
    }
}

// A reply cut short, or one of another command, ends in one parse failure, not in a reply object.
TEST_F(SearchCommands, UnreadableReplyEndsInOneParseFailure) {
    for (const auto& c : cases()) {
        // Two kinds of damage for each of the three rows, six runs in all. The cut reply has the
        // right root but no end; the other is a complete Ping reply delivered as the answer to
        // this row's command.
        for (const bool wrongRoot : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wrongRoot ? " wrong root" : " cut short"));
            easstub::reset();
            QByteArray body =
                easstub::wbxmlFixture(wrongRoot ? u"activesync/ping/reply-changes.xml"_s : c.fixture);
            // Taking off the last 3 bytes leaves the start of the document intact, so parsing
            // begins normally and fails only at the missing end.
            if (!wrongRoot)
                body.chop(3);
            // The WBXML content type and status 200 matter: they let the body get as far as the
            // parser, so the failure is about the content and not about the headers.
            easstub::enqueue(
                reply(c.command, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}}, body));
            Outcome outcome;
            // The returned handle is dropped at once. The outcome must still arrive, so a request
            // does not depend on its caller keeping the handle.
            c.start(*engine, outcome);
            ASSERT_TRUE(outcome.settledOnce());
            EXPECT_FALSE(outcome.reply);
            ASSERT_TRUE(outcome.error);
            // Code 8 stands for a body that could not be parsed. An empty body is told apart from
            // it: the searches report that as 5 in the next test.
            EXPECT_EQ(outcome.error->code(), 8);
            EXPECT_EQ(outcome.error->domain(), QStringView(ErrorEasErrors::kActiveSyncErrorDomain));
        }
    }
}

// A server with no answer for the recipients replies 200 with an empty body (with the WBXML content
// type or none): ResolveRecipients hands back a reply without responses. An empty reply to a search
// stays an invalid response.
TEST_F(SearchCommands, EmptyReplyIsAResultOnlyForResolveRecipients) {
    for (const auto& c : cases()) {
        // Run with and without the header, because an empty reply has to be recognised by its
        // missing body and not by its content type.
        for (const bool wbxmlType : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (wbxmlType ? " wbxml" : " no content type"));
            easstub::reset();
            QMap<QString, QString> headers;
            if (wbxmlType)
                headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
            easstub::enqueue(reply(c.command, 200, headers, QByteArray()));
            Outcome outcome;
            c.start(*engine, outcome);
            ASSERT_TRUE(outcome.settledOnce());
            // The branch goes by command, so the directory and mailbox rows, both Search, share
            // the else part.
            if (c.command == u"ResolveRecipients") {
                EXPECT_FALSE(outcome.error)
                    << (outcome.error ? outcome.error->description().toStdString() : "");
                const auto resolved = std::dynamic_pointer_cast<ResolveRecipientsResponse>(outcome.reply);
                ASSERT_TRUE(resolved);
                EXPECT_TRUE(resolved->responses().isEmpty());
                // With no body there is no status to read, so it stays 0, which differs from the 1
                // that the successful replies in these tests carry.
                EXPECT_EQ(resolved->status(), 0);
            } else {
                EXPECT_FALSE(outcome.reply);
                ASSERT_TRUE(outcome.error);
                EXPECT_EQ(outcome.error->code(), 5);
                EXPECT_EQ(outcome.error->domain(), QStringView(ErrorEasErrors::kActiveSyncErrorDomain));
            }
        }
    }
}

// The mailbox search reads its hits in the session's version. A libwbxml2-encoded reply whose first
// hit carries its body and attachment on the Email page (as a 2.5 server sends them) and whose
// second carries an AirSyncBase body: at 2.5 the first hit's body and attachment fill its
// AirSyncBase parser; from 12.0 on they are skipped. The AirSyncBase body is read at every version.
TEST_F(SearchCommands, MailboxHitsAreReadInTheSessionsVersion) {
    // Encoded once and sent unchanged at every version, so a difference between the runs can only
    // come from the version set on the engine.
    const auto wbxml = testsupport::xmlToWbxml(
        u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
        u"\"http://www.microsoft.com/\"><Search xmlns=\"Search:\" xmlns:airsync=\"AirSync:\" "
        u"xmlns:email=\"Email:\" xmlns:base=\"AirSyncBase:\"><Status>1</Status><Response><Store>"
        u"<Status>1</Status><Result><airsync:Class>Email</airsync:Class><LongId>RgAAAAA1</LongId>"
        u"<airsync:CollectionId>mail%2FINBOX</airsync:CollectionId><Properties>"
        u"<email:Subject>Figures</email:Subject><email:Body>The figures are attached.</email:Body>"
        u"<email:BodyTruncated>0</email:BodyTruncated><email:Attachments><email:Attachment>"
        u"<email:DisplayName>figures.csv</email:DisplayName><email:AttName>mail/INBOX/7/2</email:AttName>"
        u"<email:AttMethod>1</email:AttMethod><email:AttSize>120</email:AttSize></email:Attachment>"
        u"</email:Attachments></Properties></Result><Result><LongId>RgAAAAA2</LongId><Properties>"
        u"<email:Subject>Later</email:Subject><base:Body><base:Type>1</base:Type>"
        u"<base:Data>Later body</base:Data></base:Body></Properties></Result><Range>0-1</Range>"
        u"<Total>2</Total></Store></Response></Search>"_s);
    ASSERT_TRUE(wbxml);
    // Hides the Case of the enclosing namespace inside this test; the rows here are versions, not
    // commands.
    struct Case {
        const char* version;
        bool emailPageBodies;
    };
    for (const Case c : {Case{"2.5", true}, Case{"12.0", false}, Case{"12.1", false}, Case{"14.1", false}}) {
        SCOPED_TRACE(c.version);
        easstub::reset();
        // The version is set directly instead of being negotiated through OPTIONS. The engine
        // takes it as text and as a number in two calls, and both have to say the same, for
        // example "12.1" and 12.1.
        engine->setEasProtocolVersion(QString::fromLatin1(c.version));
        engine->setEasProtocolVersionAsDouble(QString::fromLatin1(c.version).toDouble());
        easstub::enqueue(
            reply(u"Search"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}}, *wbxml));
        Outcome outcome;
        engine->asyncSearchMail(
            std::make_shared<AsyncSearchMailRequest>(u"figures"_s, u"mail%2FINBOX"_s, 0, 9, 1024, 2, 255,
                                                     false, outcome.success(), outcome.failure()));
        ASSERT_TRUE(outcome.settledOnce());
        // The message reads the error without testing it first. That works because GoogleTest
        // evaluates the streamed part only when the assertion fails, and then the error is set.
        ASSERT_FALSE(outcome.error) << outcome.error->description().toStdString();
        const auto mail = std::dynamic_pointer_cast<SearchMailResponse>(outcome.reply);
        ASSERT_TRUE(mail);
        ASSERT_EQ(mail->storeResults().size(), 2);
        const auto first = std::dynamic_pointer_cast<SearchMailResult>(mail->storeResults()[0]);
        const auto second = std::dynamic_pointer_cast<SearchMailResult>(mail->storeResults()[1]);
        ASSERT_TRUE(first && first->email && second && second->email);
        EXPECT_EQ(first->email->subject, u"Figures"_s);
        // Checked before the version branch below, since the AirSyncBase body of the second hit
        // has to be there in all four runs.
        ASSERT_TRUE(second->airSync && second->airSync->body);
        EXPECT_EQ(second->airSync->body->data, u"Later body"_s);
        if (!c.emailPageBodies) {
            // From 12.0 on the first hit has no AirSyncBase parser at all, not an empty one. Code
            // that uses airSync therefore has to test the pointer.
            EXPECT_FALSE(first->airSync);
            continue;
        }
        ASSERT_TRUE(first->airSync && first->airSync->body);
        // The Email page body names no type, yet 1 is expected, so the type is filled in while the
        // old form is carried over. BodyTruncated 0 becomes false.
        EXPECT_EQ(first->airSync->body->type, 1);
        EXPECT_EQ(first->airSync->body->data, u"The figures are attached."_s);
        EXPECT_EQ(first->airSync->body->truncated, false);
        ASSERT_EQ(first->airSync->attachments.size(), 1);
        // The old AttName ends up as the file reference, so later code can treat an attachment
        // alike whichever form the server used.
        EXPECT_EQ(first->airSync->attachments[0]->fileReference, u"mail/INBOX/7/2"_s);
        EXPECT_EQ(first->airSync->attachments[0]->displayName, u"figures.csv"_s);
    }
}

} // namespace search_commands_test
