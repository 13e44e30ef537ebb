// The EWS engine: user names, endpoints, the SOAP envelopes as an independent reader sees them, and
// every reply kind from the scripted peer (real EWS replies, faults, empty, malformed, hostile).
#include "EwsTestSupport.h"
#include "HostileReplies.h"
#include "LogCapture.h"
#include "WbxmlPeer.h"
#include "XmlOutline.h"
#include "ews/EWSNamespaces.h"
#include "ews/ErrorEwsErrors.h"
#include "ews/requests/EWSGetFolderRequest.h"
#include "ews/requests/EWSSubscribeRequest.h"
#include "ews_activesync_shared/UserAgent.h"
#include "net/http/HQRequestBounds.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

namespace ews_engine_test {

using namespace ewstest;
using namespace Qt::Literals::StringLiterals;

namespace {
// Follows the EWS engine from account settings through envelopes and sending to the parsed reply
// or error. The three small helpers build names as {namespace}local, the form the XML reader
// returns, so the envelope checks depend on namespaces and not on prefixes. Network tests create
// an engine whose path tells the scripted peer what to answer, create a request, attach an Outcome
// to it, and only then send and wait. That order matters because the reply comes back
// asynchronously through the callbacks attached to the request. Parsing tests leave the network
// out and give fixture bytes directly to the response classes.
QString m(const char* local) {
    return u'{' + kEwsMessagesNamespace + u'}' + QString::fromLatin1(local);
}
QString t(const char* local) {
    return u'{' + kEwsTypesNamespace + u'}' + QString::fromLatin1(local);
}
QString soap(const char* local) {
    return u'{' + kSoapEnvelopeNamespace + u'}' + QString::fromLatin1(local);
}
} // namespace

TEST(EWSEngine, NtlmUserNames) {
    struct Case {
        QString user, domain, expected;
    };
    // The domain goes in front only when there is a user name without '@': jdoe with CORP gives
    // CORP\jdoe, while a name that already holds '@' ignores the domain. An empty user name stays
    // empty even with a domain, so a lone "CORP\" never results.
    const std::vector<Case> cases{
        {QStringLiteral("jdoe"), QStringLiteral("CORP"), QStringLiteral("CORP\\jdoe")},
        {QStringLiteral("jdoe"), QString(), QStringLiteral("jdoe")},
        {QStringLiteral("jdoe@corp.example"), QStringLiteral("CORP"), QStringLiteral("jdoe@corp.example")},
        {QString(), QStringLiteral("CORP"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EWSEngine::ntlmUsernameForUserName(c.user, c.domain), c.expected) << c.user.toStdString();
    // Dropping the domain leaves a log line, so that a sign-in without it can be explained later.
    EXPECT_FALSE(testsupport::loggedLinesContaining(QStringLiteral("Detected '@' in username")).empty());
}

TEST(EWSEngine, EndpointCredentialsAndUserAgentFromTheAccountInfo) {
    // The null second value is the path, so the default EWS path is expected. The port is written
    // into the URL even where it is the scheme's usual one.
    auto engine = EWSEngine::create(
        ServerAccountInfo(QStringLiteral("mail.example.com"), QString(), QStringLiteral("https"), 443, true,
                          QStringLiteral("jdoe"), QStringLiteral("CORP"), QStringLiteral("pw")));
    ASSERT_TRUE(engine->ewsURL());
    EXPECT_EQ(engine->ewsURL()->absoluteString(),
              QStringLiteral("https://mail.example.com:443/EWS/Exchange.asmx"));
    EXPECT_EQ(engine->ntlmUsername(), QStringLiteral("CORP\\jdoe"));
    EXPECT_EQ(engine->password(), QStringLiteral("pw"));
    EXPECT_TRUE(engine->acceptAllSslCertificates());
    EXPECT_EQ(engine->userAgentString(), UserAgent::userAgentForMicrosoftExchange());
    EXPECT_TRUE(engine->userAgentString().startsWith(QStringLiteral("TekuMail/")));

    // Sets up the same engine again with every value changed or emptied, so anything left from the
    // first account would show: the path must be the custom one, the user name empty and the
    // certificate exception off.
    engine->initWithAccountInfo(ServerAccountInfo(QStringLiteral("other.example.com"),
                                                  QStringLiteral("/custom/ews"), QStringLiteral("http"), 8080,
                                                  false, QString(), QString(), QString()));
    EXPECT_EQ(engine->ewsURL()->absoluteString(), QStringLiteral("http://other.example.com:8080/custom/ews"));
    EXPECT_TRUE(engine->ntlmUsername().isEmpty());
    EXPECT_FALSE(engine->acceptAllSslCertificates());

    const HQHTTPRequestPtr request = engine->buildHttpPostRequestSoapAction(QStringLiteral("urn:action"));
    EXPECT_EQ(request->requestMethod(), QStringLiteral("POST"));
    // Seconds.
    EXPECT_EQ(request->settings().timeOutSeconds, 90.0);
    // Under RFC 2616 a 301 or 302 does not change the method, so a redirected SOAP call stays a
    // POST instead of turning into a GET without its envelope.
    EXPECT_TRUE(request->settings().shouldUseRFC2616RedirectBehaviour);
    // The account set just above does not accept all certificates, so the request has to validate
    // them.
    EXPECT_TRUE(request->settings().validatesSecureCertificate);
    EXPECT_TRUE(request->settings().username.isEmpty()); // no user name: no credentials at all
    EXPECT_EQ(request->requestHeaders().value(QStringLiteral("SOAPAction")), QStringLiteral("urn:action"));
}

TEST(EWSEngine, GetFolderEnvelopeIsTheSystemsTextAndReadsAsEws) {
    auto request = EWSGetFolderRequest::create(QStringLiteral("inbox"));
    auto bytes = EWSEngine::soapEnvelopeForXML(*request);
    ASSERT_TRUE(bytes);
    // Compares the exact text, so prefixes, the order of the namespace declarations and the
    // absence of white space all count. Any change in how the envelope is written fails here, even
    // if the XML means the same.
    EXPECT_EQ(QString::fromUtf8(*bytes),
              QStringLiteral(
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                  "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
                  "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\" "
                  "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                  "<soap:Header/><soap:Body><m:GetFolder><m:FolderShape><t:BaseShape>Default</t:BaseShape>"
                  "</m:FolderShape><m:FolderIds><t:DistinguishedFolderId Id=\"inbox\"/></m:FolderIds>"
                  "</m:GetFolder></soap:Body></soap:Envelope>"));

    // Reads the bytes again with a parser that shares no code with the writer, so that an error
    // common to the program's own writer and reader cannot hide.
    const auto root = testsupport::readXmlWithPython(*bytes);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, soap("Envelope"));
    EXPECT_EQ(root->childNames(), (std::vector<QString>{soap("Header"), soap("Body")}));
    const auto* getFolder = root->child(soap("Body"))->child(m("GetFolder"));
    ASSERT_NE(getFolder, nullptr);
    // The comparison includes the order. The EWS schema defines these children as a sequence, so
    // FolderShape has to precede FolderIds.
    EXPECT_EQ(getFolder->childNames(), (std::vector<QString>{m("FolderShape"), m("FolderIds")}));
    EXPECT_EQ(getFolder->child(m("FolderShape"))->child(t("BaseShape"))->text, QStringLiteral("Default"));
    EXPECT_EQ(getFolder->child(m("FolderIds"))->child(t("DistinguishedFolderId"))->attributes.value(u"Id"_s),
              QStringLiteral("inbox"));
}

TEST(EWSEngine, SubscribeEnvelopeListsFoldersEventsFrequencyAndAnEscapedUrl) {
    // The callback URL comes from the listener service: whatever it holds stays one text value.
    const QString url = QStringLiteral("https://listener.example/cb?a=1&b=</t:URL><t:Injected/>\"x\"");
    // The event list has two entries and the folder list one, so the checks below can tell
    // repeated elements from a joined value.
    auto request = EWSSubscribeRequest::create(
        {QStringLiteral("inbox")}, {QStringLiteral("NewMailEvent"), QStringLiteral("ModifiedEvent")}, 30,
        url);
    auto bytes = EWSEngine::soapEnvelopeForXML(*request);
    ASSERT_TRUE(bytes);
    const auto root = testsupport::readXmlWithPython(*bytes);
    ASSERT_TRUE(root) << bytes->toStdString();
    const auto* subscribe = root->child(soap("Body"))->child(m("Subscribe"));
    ASSERT_NE(subscribe, nullptr);
    const auto* push = subscribe->child(m("PushSubscriptionRequest"));
    ASSERT_NE(push, nullptr);
    // Order counts here too: folders, events, frequency, then the URL.
    EXPECT_EQ(push->childNames(),
              (std::vector<QString>{t("FolderIds"), t("EventTypes"), t("StatusFrequency"), t("URL")}));
    const auto* folders = push->child(t("FolderIds"));
    ASSERT_EQ(folders->children.size(), 1u);
    EXPECT_EQ(folders->children[0].name, t("DistinguishedFolderId"));
    EXPECT_EQ(folders->children[0].attributes.value(u"Id"_s), QStringLiteral("inbox"));
    const auto* events = push->child(t("EventTypes"));
    ASSERT_EQ(events->children.size(), 2u);
    EXPECT_EQ(events->children[0].text, QStringLiteral("NewMailEvent"));
    EXPECT_EQ(events->children[1].text, QStringLiteral("ModifiedEvent"));
    // The frequency goes in as the number 30 and must come out as plain decimal text.
    EXPECT_EQ(push->child(t("StatusFrequency"))->text, QStringLiteral("30"));
    // The reader undoes the escaping, so getting the identical string back shows that '&', '<' and
    // the quotes were all written as text.
    EXPECT_EQ(push->child(t("URL"))->text, url);
    // Without escaping, the closing tag inside the value would end the URL element early and the
    // markup after it would become an element of its own.
    EXPECT_TRUE(push->child(t("URL"))->children.empty());
    // Subscribe declares the messages namespace as its default, the four parts the types namespace.
    EXPECT_TRUE(
        bytes->contains("<Subscribe xmlns=\"http://schemas.microsoft.com/exchange/services/2006/messages\">"
                        "<PushSubscriptionRequest><FolderIds xmlns=\"http://schemas.microsoft.com/exchange/"
                        "services/2006/types\"><DistinguishedFolderId Id=\"inbox\"/></FolderIds>"));
}

TEST(EWSEngine, ARequestXmlCannotCarryIsNotSent) {
    // The peer would answer this path with a good reply, so a silent outcome can only come from
    // the request not being sent.
    auto engine = EWSEngine::create(peerAccount(QStringLiteral("/reply/200/ews/getfolder-success.xml")));
    auto request = EWSGetFolderRequest::create(QStringLiteral("in\u0001box"));
    Outcome<EWSGetFolderResponse> outcome;
    outcome.attach(request);
    // The null handle is the only sign of this refusal. Neither callback has run when the call
    // returns, so a caller must not wait for one.
    EXPECT_EQ(engine->asyncGetFolder(request), nullptr);
    EXPECT_EQ(outcome.calls(), 0);
}

// One scripted reply and the callback it has to end in.
struct ReplyCase {
    const char* name;
    QString path;
    // Says which callback runs, not whether the EWS operation worked.
    bool success;
    qint64 errorCode; // for failures, in the EWS domain
};

TEST(EWSEngine, GetFolderRepliesReachExactlyOneCallback) {
    // The path holds the HTTP status and then the fixture, with "-" for no body. An EWS error sent
    // with status 200 still reaches the success callback, so callers must ask the response itself
    // for success(). The 404 case carries a good body and fails all the same, because the status
    // decides first. A bad status or an empty body gives EwsInvalidResponse; a body that is not
    // acceptable XML gives EwsResponseParse.
    const std::vector<ReplyCase> cases{
        {"success", QStringLiteral("/reply/200/ews/getfolder-success.xml"), true, 0},
        {"EWS error", QStringLiteral("/reply/200/ews/getfolder-error.xml"), true, 0},
        {"SOAP fault with HTTP 500", QStringLiteral("/reply/500/ews/soap-fault.xml"), false,
         EwsInvalidResponse},
        {"HTTP 200 without body", QStringLiteral("/reply/200/-"), false, EwsInvalidResponse},
        {"HTTP 404", QStringLiteral("/reply/404/ews/getfolder-success.xml"), false, EwsInvalidResponse},
        {"plain text", QStringLiteral("/reply/200/ews/plain-text.txt"), false, EwsResponseParse},
        {"truncated XML", QStringLiteral("/reply/200/ews/malformed-truncated.xml"), false, EwsResponseParse},
        {"billion laughs", QStringLiteral("/reply/200/ews/billion-laughs.xml"), false, EwsResponseParse},
        {"external entity", QStringLiteral("/reply/200/ews/external-entity.xml"), false, EwsResponseParse},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine, request and Outcome for each case, so the counts below belong to this
        // reply alone.
        auto engine = EWSEngine::create(peerAccount(c.path));
        auto request = EWSGetFolderRequest::create(QStringLiteral("inbox"));
        Outcome<EWSGetFolderResponse> outcome;
        outcome.attach(request);
        auto handle = engine->asyncGetFolder(request);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->operationName(), QStringLiteral("GetFolder"));
        ASSERT_TRUE(outcome.waitForOne());
        if (c.success) {
            // Exactly one success, not merely some callback: the wait alone would also end on a
            // failure.
            ASSERT_EQ(outcome.successes, 1);
            ASSERT_NE(outcome.response, nullptr);
        } else {
            ASSERT_EQ(outcome.failures, 1);
            EXPECT_EQ(outcome.error->domain(), QString::fromUtf16(kEwsErrorDomain));
            EXPECT_EQ(outcome.error->code(), c.errorCode);
        }
    }
    // These texts cover the 500, the empty body and the parse failures of the loop above; they are
    // looked up once after all cases have run.
    EXPECT_EQ(logged({QStringLiteral("Received a HTTP 500 server error"),
                      QStringLiteral("Received zero length response data"),
                      QStringLiteral("Cannot parse xmlResponse")}),
              (std::vector<bool>{true, true, true}));
}

TEST(EWSEngine, TheRequestOnTheWireCarriesTheSoapHeadersAndBody) {
    // Kept in a variable because it is also the key for finding the recorded request at the peer.
    const QString path = QStringLiteral("/reply/200/ews/subscribe-success.xml");
    auto engine = EWSEngine::create(peerAccount(path));
    auto request = EWSSubscribeRequest::create({QStringLiteral("inbox")}, {QStringLiteral("NewMailEvent")},
                                               15, QStringLiteral("https://listener.example/cb?x=1&y=2"));
    Outcome<EWSSubscribeResponse> outcome;
    outcome.attach(request);
    auto handle = engine->asyncSubscribeToPushEventNotification(request);
    ASSERT_NE(handle, nullptr);
    // The operation name on the handle is separate from the SOAP action sent to the server, which
    // ends in /Subscribe.
    EXPECT_EQ(handle->operationName(), QStringLiteral("SubscribeToPushbaseEventNotification"));
    ASSERT_TRUE(outcome.waitForOne());
    ASSERT_EQ(outcome.successes, 1);
    EXPECT_EQ(handle->responseHttpStatus(), 200);

    const auto sent = testsupport::ScriptedPeer::shared().lastRequest(path);
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    // The action is the messages namespace followed by a slash and the operation. Header names are
    // looked up in lower case, since HTTP ignores their case.
    EXPECT_EQ(sent.headers.value(u"soapaction"_s), kEwsMessagesNamespace + QStringLiteral("/Subscribe"));
    EXPECT_EQ(sent.headers.value(u"content-type"_s), QStringLiteral("text/xml; charset=utf-8"));
    EXPECT_EQ(sent.headers.value(u"user-agent"_s), engine->userAgentString());
    // No user was given for this engine, so the request must go out without credentials.
    EXPECT_FALSE(sent.headers.contains(u"authorization"_s));
    // Checks the body as it arrived, so the '&' in the callback URL has to survive both the
    // escaping and the transfer.
    const auto root = testsupport::readXmlWithPython(sent.body);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->child(soap("Body"))
                  ->child(m("Subscribe"))
                  ->child(m("PushSubscriptionRequest"))
                  ->child(t("URL"))
                  ->text,
              QStringLiteral("https://listener.example/cb?x=1&y=2"));
}

TEST(EWSEngine, ReplyFieldsAndOutcomes) {
    struct Case {
        const char* fixture;
        bool success;
        QString responseCode;
        QString messageText;
        QString folderId;
        // No value means that the reply held no unread count, which differs from a count of 0 as
        // in the warning case.
        std::optional<qint64> unread;
    };
    // parse() and success() answer different questions. Each of these replies parses, but only
    // those with an outcome of success count as one: the warning case has the code NoError and a
    // folder id, and success() is still false. Callers cannot judge by the response code alone.
    const std::vector<Case> cases{
        {"getfolder-success.xml", true, QStringLiteral("NoError"), QString(),
         QStringLiteral("AAMkADk0ZGQ1YzA5LTFmZGUtNGE3Ni1hMGI4LWIwYzg0NmE1NzAyNQAuAAAAAAC1j9h+"
                        "V1sVQrnEmU4SUBGBAQCXAAAAAAEMAAA="),
         3},
        {"getfolder-no-unread.xml", true, QStringLiteral("NoError"), QString(),
         QStringLiteral("AQMkAGRlAAAB"), std::nullopt},
        {"getfolder-warning.xml", false, QStringLiteral("NoError"),
         QStringLiteral("The operation succeeded with warnings."), QStringLiteral("AQMkAGRlAAAC"), 0},
        {"getfolder-error.xml", false, QStringLiteral("ErrorFolderNotFound"),
         QStringLiteral("The specified folder could not be found in the store."), QString(), std::nullopt},
        // A well-formed reply of another operation parses, with nothing found.
        {"subscribe-success.xml", false, QString(), QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EWSGetFolderResponse response(
            testsupport::readFixture(QStringLiteral("ews/") + QString::fromLatin1(c.fixture)));
        // Filled beforehand, so that the empty domain after parse() proves it was cleared and not
        // just left alone.
        fnd::Error error(QStringLiteral("stale"), 99);
        ASSERT_TRUE(response.parse(&error));
        EXPECT_TRUE(error.domain().isEmpty());
        EXPECT_EQ(response.success(), c.success);
        EXPECT_EQ(response.responseCode(), c.responseCode);
        // QString treats null and empty as equal, so the comparison above cannot tell a missing
        // code from an empty one. This line does.
        EXPECT_EQ(response.responseCode().isNull(), c.responseCode.isNull());
        EXPECT_EQ(response.messageText(), c.messageText);
        EXPECT_EQ(response.folderId(), c.folderId);
        EXPECT_EQ(response.unreadCount(), c.unread);
    }

    EWSSubscribeResponse subscribe(testsupport::readFixture(QStringLiteral("ews/subscribe-success.xml")));
    ASSERT_TRUE(subscribe.parse(nullptr));
    EXPECT_TRUE(subscribe.success());
    EXPECT_EQ(subscribe.subscriptionId(),
              QStringLiteral("FgBleGNoYW5nZS5jb250b3NvLmNvbRAAAADz0D2vFTlKSa7y2bSt+Hi1Cvp8Fy4k2Ag="));
    EXPECT_EQ(subscribe.waterMark(), QStringLiteral("AQAAAF3gHHQhcEFGiFgkPDWpfn4RyBIAAAAAAAA="));

    EWSSubscribeResponse failed(testsupport::readFixture(QStringLiteral("ews/subscribe-error.xml")));
    ASSERT_TRUE(failed.parse(nullptr));
    EXPECT_FALSE(failed.success());
    EXPECT_EQ(failed.responseCode(), QStringLiteral("ErrorInvalidPushSubscriptionUrl"));
    // Null, so a refused subscription cannot be mistaken for one with an id.
    EXPECT_TRUE(failed.subscriptionId().isNull());

    EWSBaseResponse base(testsupport::readFixture(QStringLiteral("ews/getfolder-success.xml")));
    // The base class returns false even for a good reply, as it reads no operation of its own, yet
    // the prefixes declared in the document can be read from it afterwards.
    EXPECT_FALSE(base.parse(nullptr));
    EXPECT_EQ(base.namespaces().value(u"m"_s), kEwsMessagesNamespace);

    // Parsed directly, the reply fails with the XML reader's own domain. Sent through the engine,
    // the same fixture ends as EwsResponseParse in the EWS domain, as the reply cases above show.
    EWSGetFolderResponse hostile(testsupport::readFixture(QStringLiteral("ews/billion-laughs.xml")));
    fnd::Error error;
    EXPECT_FALSE(hostile.parse(&error));
    EXPECT_EQ(error.domain(), QStringLiteral("VesquorXmlErrorDomain"));

    // A reply whose folder id carries more attributes than the reader takes fails, naming the limit.
    QString crowdedAttributes;
    // Gives A0 to A299, 300 attributes against a limit of 256. The names must differ, because XML
    // forbids repeating an attribute and the reply would then be malformed for another reason.
    for (int i = 0; i < 300; ++i)
        crowdedAttributes += QStringLiteral(" A%1=\"x\"").arg(i);
    // The new attributes go in front of the existing ones, and the added space keeps the last of
    // them apart from the element's own first attribute.
    EWSGetFolderResponse crowded(
        testsupport::readFixture(QStringLiteral("ews/getfolder-success.xml"))
            .replace(u"<t:FolderId "_s, u"<t:FolderId"_s + crowdedAttributes + u' '));
    fnd::Error limitError;
    EXPECT_FALSE(crowded.parse(&limitError));
    EXPECT_EQ(limitError.code(), xml::XmlErrorTooManyAttributes);
    // The line number is the position of the FolderId element in the fixture, so editing the lines
    // above it there changes this text.
    EXPECT_EQ(limitError.localizedDescription(), u"An XML element has more than 256 attributes (line 13)"_s);
}

TEST(EWSEngine, CredentialsAnswerTheServersChallenge) {
    // Basic stands in for NTLM here: the engine only hands user name and password to the request.
    const QString path = QStringLiteral("/auth/CORP\\jdoe/secret/reply/200/ews/getfolder-success.xml");
    auto engine = EWSEngine::create(
        peerAccount(path, QStringLiteral("jdoe"), QStringLiteral("CORP"), QStringLiteral("secret")));
    auto request = EWSGetFolderRequest::create(QStringLiteral("inbox"));
    Outcome<EWSGetFolderResponse> outcome;
    outcome.attach(request);
    ASSERT_NE(engine->asyncGetFolder(request), nullptr);
    ASSERT_TRUE(outcome.waitForOne());
    EXPECT_EQ(outcome.successes, 1) << (outcome.error ? outcome.error->description().toStdString() : "");

    // The same path without credentials has to fail. This shows that the peer really asks for
    // them, and so that the success above came from the user name and password the engine
    // supplied.
    auto anonymous = EWSEngine::create(peerAccount(path));
    auto second = EWSGetFolderRequest::create(QStringLiteral("inbox"));
    Outcome<EWSGetFolderResponse> refused;
    refused.attach(second);
    ASSERT_NE(anonymous->asyncGetFolder(second), nullptr);
    ASSERT_TRUE(refused.waitForOne());
    EXPECT_EQ(refused.failures, 1);
}

TEST(EWSEngine, TransportFailuresAndCancellationReachTheFailureCallback) {
    // Nothing listens on port 9 of the loopback.
    auto engine =
        EWSEngine::create(ServerAccountInfo(QStringLiteral("127.0.0.1"), QString(), QStringLiteral("http"), 9,
                                            false, QString(), QString(), QString()));
    auto request = EWSGetFolderRequest::create(QStringLiteral("inbox"));
    Outcome<EWSGetFolderResponse> outcome;
    outcome.attach(request);
    ASSERT_NE(engine->asyncGetFolder(request), nullptr);
    ASSERT_TRUE(outcome.waitForOne());
    ASSERT_EQ(outcome.failures, 1);
    // The error comes from the network layer and keeps its domain. EWS failures have another
    // domain, so a caller has to look at the domain before it reads the code.
    EXPECT_EQ(outcome.error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
    EXPECT_EQ(outcome.error->code(), HQConnectionFailureErrorType);

    // The delayed reply leaves time to cancel while the request is still running.
    auto slow =
        EWSEngine::create(peerAccount(QStringLiteral("/slow/3000/reply/200/ews/getfolder-success.xml")));
    auto cancelled = EWSGetFolderRequest::create(QStringLiteral("inbox"));
    Outcome<EWSGetFolderResponse> cancelOutcome;
    cancelOutcome.attach(cancelled);
    auto handle = slow->asyncGetFolder(cancelled);
    ASSERT_NE(handle, nullptr);
    // Cancelling in this way still reports to the caller: the failure callback runs once with the
    // cancelled code, so code that waits for an outcome does not hang.
    handle->cancelOperationWithCancelDelegateInvoked();
    ASSERT_TRUE(cancelOutcome.waitForOne());
    ASSERT_EQ(cancelOutcome.failures, 1);
    EXPECT_EQ(cancelOutcome.error->code(), HQRequestCancelledErrorType);
    EXPECT_TRUE(handle->isCancelled());
}

// Replies of a hostile server (the scripted peer stands in for one): a gzip body inflating to
// 1 GiB, an XML body of 33 MiB without a length to refuse it by, and one byte every 200 ms forever.
// Each reaches the failure callback with the bound's clear error naming the request, long before the
// body would have ended; the time limit is shortened to 2 s through its setting.
TEST(EWSEngine, HostileRepliesEndAtTheirBoundsWithAClearError) {
    testsupport::BoundSettings settings;
    // Set before any request is made. Without it the reply that never ends would hold the test
    // until the normal time limit.
    settings.set(hq_bounds::kEwsTimeLimitKey, 2);
    // The 2 is the same number of seconds as the limit set above; the two have to be changed
    // together, or the expected errors no longer fit.
    for (const auto& c : testsupport::hostileReplies(u"EWS GetFolder"_s, 16, 2)) {
        SCOPED_TRACE(c.name);
        auto engine = EWSEngine::create(peerAccount(c.path));
        auto request = EWSGetFolderRequest::create(QStringLiteral("inbox"));
        Outcome<EWSGetFolderResponse> outcome;
        outcome.attach(request);
        ASSERT_NE(engine->asyncGetFolder(request), nullptr);
        // Waits well beyond the 2 second limit, so a slow machine does not fail the test, yet a
        // bound that does not work ends in a failure here and not in an endless wait.
        ASSERT_TRUE(outcome.waitForOne(20));
        ASSERT_EQ(outcome.failures, 1);
        // The bounds act while the body is being received, so the error has the network domain and
        // the reply never gets as far as the EWS parser.
        EXPECT_EQ(outcome.error->domain(), QString::fromUtf16(NetworkRequestErrorDomain));
        EXPECT_EQ(outcome.error->code(), c.code);
        // Compares the whole text, because the message has to tell which request was stopped and
        // by which bound.
        EXPECT_EQ(outcome.error->localizedDescription(), c.message);
    }
}

} // namespace ews_engine_test
