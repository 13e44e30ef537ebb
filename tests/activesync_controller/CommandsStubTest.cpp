// The controller's commands against the scripted stand-in: SendMail statuses (access denied,
// provisioning of the sending account, 177) and refusals; the rights-management template refresh,
// which replaces the stored templates on status 1 only; the out-of-office model.
#include "ControllerTestSupport.h"
#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "activesync/commands/SettingsResponse.h"
#include "activesync/engine/AsyncRequests.h"
#include "activesync/engine/EasErrors.h"
#include "store/RightsManagementTemplate.h"

namespace commands_stub_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;
using controllertestsupport::received;
using controllertestsupport::wbxmlTemplateReply;

namespace {

// Joined directly to a fixture's file name, so the trailing slash has to stay.
const QString kData = u"activesync_controller/"_s;

// The outcome of one asynchronous command.
struct Outcome {
    // Taken by the sendRequest callbacks and by done(), because the callbacks may run on another
    // thread than the waiting test.
    std::mutex mutex;
    // Counters instead of flags, so that a request which reports twice, or both succeeds and
    // fails, shows up as a sum of 2.
    int successes = 0;
    int failures = 0;
    std::shared_ptr<Parser> reply;
    fnd::Error error;
    // Turns true at the first callback of either kind, so it cannot tell whether a second one
    // follows; a test that cares has to wait a little longer and look at the sum.
    bool done() {
        std::lock_guard lock(mutex);
        return successes + failures > 0;
    }
};

// Builds a small plain-text mail whose two callbacks write into `outcome`. The callbacks hold the
// shared pointer by value, so one that arrives after the test body has ended still writes to live
// memory.
std::shared_ptr<AsyncSendMailRequest> sendRequest(const std::shared_ptr<Outcome>& outcome) {
    auto request = std::make_shared<AsyncSendMailRequest>(
        u"From: alice@example.test\r\nSubject: t\r\n\r\nbody\r\n"_s, 0, QString(), QString(), QString(),
        u"client-1"_s, QString(), false);
    request->setSuccessCallback([outcome](const auto&, const std::shared_ptr<Parser>& reply) {
        std::lock_guard lock(outcome->mutex);
        ++outcome->successes;
        outcome->reply = reply;
    });
    request->setFailureCallback([outcome](const auto&, const fnd::Error& error) {
        std::lock_guard lock(outcome->mutex);
        ++outcome->failures;
        outcome->error = error;
    });
    return request;
}

} // namespace

using CommandsStub = ControllerTest;

// Runs each send status through one account and compares the callback, the error kind and the
// notification. A send that is accepted must report exactly once, whichever way it ends.
TEST_F(CommandsStub, SendMailStatusesEndInOneCallback) {
    // An ASSERT inside makeAccount leaves makeAccount only; the wrapper is what stops the test
    // before it uses a missing engine.
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // The two failing cases expect a notification, and those are posted for the logged-on account.
    logOn();
    auto& controller = ASController::sharedInstance();
    struct Case {
        int httpStatus;
        QString sendStatus; // empty: an empty 200 body
        bool success;
        // Null in the success cases, where there is no error to classify; the check is then
        // skipped. A null `notification` works the same way, and does not assert that nothing was
        // posted.
        std::function<bool(const fnd::Error&)> errorTest;
        const char16_t* notification;
    };
    // An empty body and status 120 both count as sent. 130 and 177 fail, each with its own error
    // kind and its own notification.
    const std::vector<Case> cases{
        {200, {}, true, nullptr, nullptr},
        {200, u"120"_s, true, nullptr, nullptr},
        {200, u"130"_s, false, ErrorEasErrors::isActiveSyncAccessDeniedError,
         NotificationDispatcher::kAccessDenied},
        {200, u"177"_s, false, ErrorEasErrors::isUnexpectedStatusError,
         NotificationDispatcher::kTooManyDevicePartnerships},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sendStatus.toStdString());
        easstub::reset();
        // A new recorder starts with an empty list, so the notification of the 130 case cannot
        // satisfy the check of the 177 case.
        controllertestsupport::NotificationRecorder notifications;
        // An empty body cannot come from the template, so this case is built as a bare HTTP reply.
        // The others fill {STATUS} in the fixture, for example with 130.
        if (c.sendStatus.isEmpty())
            easstub::enqueue(controllertestsupport::httpReply(
                u"SendMail"_s, 200, {{u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s}}));
        else
            easstub::enqueue(wbxmlTemplateReply(u"SendMail"_s, kData + u"sendmail-status.xml"_s,
                                                {{u"STATUS"_s, c.sendStatus}}));
        auto outcome = std::make_shared<Outcome>();
        fnd::Error error;
        // A true return says only that the request was taken on; how the send ended is learned
        // from the callbacks.
        ASSERT_TRUE(controller.asyncSendMailForAccountId(accountId, sendRequest(outcome), &error))
            << error.description().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, 20));
        // The predicate can never hold, so the full 0.2 is spent. It gives a wrongly repeated
        // callback time to arrive before the sum is checked.
        testsupport::waitUntil([] { return false; }, 0.2);
        std::lock_guard lock(outcome->mutex);
        EXPECT_EQ(outcome->successes + outcome->failures, 1);
        EXPECT_EQ(outcome->successes == 1, c.success);
        if (c.errorTest) {
            EXPECT_TRUE(c.errorTest(outcome->error)) << outcome->error.description().toStdString();
        }
        if (c.notification) {
            EXPECT_TRUE(notifications.contains(c.notification));
        }
    }
}

// Queues the whole exchange up front: the send answered with 142, two Provision rounds, then
// Settings. The send itself still ends in the failure callback with a provisioning error; it is
// not reported as a success after the new key is obtained.
TEST_F(CommandsStub, AProvisioningStatusOnASendReprovisionsTheSendingAccount) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    // Another account is the logged-on one: the sending account is the one re-provisioned.
    TKUserManager::sharedInstance().setLoggedOnAccountId(u"someone-else"_s);
    easstub::enqueue(
        wbxmlTemplateReply(u"SendMail"_s, kData + u"sendmail-status.xml"_s, {{u"STATUS"_s, u"142"_s}}));
    easstub::enqueue(easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-temporary-key.xml"_s));
    easstub::enqueue(
        easstub::wbxmlReply(u"Provision"_s, u"activesync_engine/provision-final-key-with-document.xml"_s));
    easstub::enqueue(easstub::wbxmlReply(u"Settings"_s, u"activesync_engine/settings-ok.xml"_s));
    auto outcome = std::make_shared<Outcome>();
    fnd::Error error;
    ASSERT_TRUE(
        ASController::sharedInstance().asyncSendMailForAccountId(accountId, sendRequest(outcome), &error));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, 20));
    EXPECT_TRUE(ErrorEasErrors::isActiveSyncProvisionError(outcome->error));
    // No further wait comes before these checks, so both Provision rounds have to be over by the
    // time the failure callback has run.
    EXPECT_EQ(received(u"Provision"_s).size(), 2u);
    const auto context = ManagedObjectContextUtils::createContext();
    // The stored key and the engine's key have to agree. Equality would also hold if neither had
    // been set, which is why "0" is ruled out separately.
    EXPECT_EQ(account(context)->provisionKey(), engine->policyKey());
    EXPECT_NE(engine->policyKey(), u"0"_s);
}

// Covers two refusals that are decided before anything is sent: an unknown account and an account
// locked after an authentication failure. Both are told through the false return and `error`.
TEST_F(CommandsStub, RefusedSendsRunNoCallbackAndSendNothing) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto outcome = std::make_shared<Outcome>();
    fnd::Error error;
    EXPECT_FALSE(
        ASController::sharedInstance().asyncSendMailForAccountId(u"nobody"_s, sendRequest(outcome), &error));
    EXPECT_TRUE(ASControllerErrors::isControllerNotFoundError(error));
    // Puts the existing account into the lockdown that the second refusal needs; the first refusal
    // has to be tested on its own account id.
    ASController::sharedInstance().reportAuthFailedErrorForAccountId(accountId);
    EXPECT_FALSE(
        ASController::sharedInstance().asyncSendMailForAccountId(accountId, sendRequest(outcome), &error));
    EXPECT_TRUE(ASControllerErrors::isControllerAuthLockdownError(error));
    EXPECT_FALSE(outcome->done());
    EXPECT_TRUE(easstub::requests().empty());
}

TEST_F(CommandsStub, TemplatesAreReplacedOnStatusOneOnlyAndKeptOnAFailedAnswer) {
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    auto& controller = ASController::sharedInstance();
    // Counts in a new context on each call, so it sees what was saved and not objects held by an
    // earlier context. A lookup without a value counts as 0.
    const auto stored = [&] {
        const auto context = ManagedObjectContextUtils::createContext();
        return RightsManagementTemplate::findAllRightsManagementTemplatesInAccount(account(context))
            .value_or(std::vector<std::shared_ptr<RightsManagementTemplate>>())
            .size();
    };
    auto outcome = std::make_shared<Outcome>();
    // Sends one template request and waits for its end. The new Outcome makes the counts start
    // from 0 for each run, and the callbacks capture that new one. A failed ASSERT in here leaves
    // the lambda only, so the expectations after the call still run.
    const auto run = [&](const easstub::Reply& reply) {
        easstub::enqueue(reply);
        outcome = std::make_shared<Outcome>();
        fnd::Error error;
        const auto handle = controller.requestAsyncRightsManagementTemplates(
            [outcome](const auto&, const auto&) { ++outcome->successes; },
            [outcome](const auto&, const fnd::Error& failed) {
                ++outcome->failures;
                outcome->error = failed;
            },
            accountId, &error);
        ASSERT_TRUE(handle) << error.description().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome->done(); }, 20));
    };
    run(easstub::wbxmlReply(u"Settings"_s, u"activesync/settings/reply-rights-management.xml"_s));
    EXPECT_EQ(outcome->successes, 1);
    EXPECT_EQ(stored(), 2u);
    // Runs after two templates were stored, so a count of 2 afterwards shows that the failed
    // answer did not empty the store.
    run(wbxmlTemplateReply(u"Settings"_s, kData + u"settings-status.xml"_s, {{u"STATUS"_s, u"2"_s}}));
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_TRUE(ErrorEasErrors::isUnexpectedStatusError(outcome->error));
    EXPECT_EQ(stored(), 2u);

    // Out-of-office with neither a set nor a read is refused.
    fnd::Error error;
    EXPECT_FALSE(controller.coreAsyncSettingsRequest(nullptr, false, nullptr, nullptr, accountId, &error));
    EXPECT_EQ(error.code(), 7);
}

TEST(OutOfOffice, TheModelReadsTheServersElementAndWritesItBack) {
    SettingsOofCore element;
    element.oofState = 2;
    // One message per audience: 0 is internal, enabled and has text; 1 is external known and 2
    // external unknown, both disabled with blank text. The padding around the texts lets the
    // trimming be checked.
    for (int audience = 0; audience < 3; ++audience) {
        auto message = std::make_shared<SettingsOofMessage>();
        message->appliesToInternal = audience == 0;
        message->appliesToExternalKnown = audience == 1;
        message->appliesToExternalUnknown = audience == 2;
        message->enabled = audience == 0 ? 1 : 0;
        message->replyMessage = audience == 0 ? u"  Away until Monday.\r\n"_s : u" \n "_s;
        element.oofMessages.append(message);
    }
    OutOfOfficeWrapper model(element);
    // No times: now and one day later, written into the element too.
    ASSERT_TRUE(model.startTime && model.endTime);
    // The tolerance accepts 82,700 to 90,100 seconds, which takes in a calendar day of 23 or 25
    // hours where the clocks change.
    EXPECT_NEAR(model.endTime->timeIntervalSinceDate(*model.startTime), 86400, 3700);
    EXPECT_EQ(element.startTime, model.startTime);
    EXPECT_TRUE(model.currentlyOutOfOffice());
    EXPECT_EQ(model.internalReplyMessage(), u"Away until Monday."_s);
    EXPECT_EQ(model.externalKnownText(), u""_s);
    EXPECT_TRUE(model.internalOn());
    EXPECT_FALSE(model.externalOn());

    OutOfOfficeWrapper copy(model);
    // One call sets the text of both external audiences, which is why messages 1 and 2 carry "Out"
    // on the wire below.
    copy.setExternalMessagesToText(u"Out"_s);
    copy.setExternalEnabled(true);
    EXPECT_EQ(model.externalKnownText(), u""_s); // the copy owns its messages
    const auto wire = copy.serializeToWireObject();
    ASSERT_EQ(wire->oofMessages.size(), 3);
    EXPECT_EQ(wire->oofMessages[1]->replyMessage, u"Out"_s);
    EXPECT_EQ(wire->oofMessages[2]->replyMessage, u"Out"_s);
    EXPECT_EQ(wire->oofState, 2);

    // With state 2 the end time counts, so an end 60 seconds ago means not out of office. State 1
    // ignores the times, and the same past end then no longer matters.
    copy.endTime = fnd::Date::now().addingTimeInterval(-60);
    EXPECT_FALSE(copy.currentlyOutOfOffice());
    copy.state = 1;
    EXPECT_TRUE(copy.currentlyOutOfOffice());
}

} // namespace commands_stub_test
