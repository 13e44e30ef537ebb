// The registry, the controller's errors, the error states with the throttled state's timer, 451
// redirects (an https account refuses a redirect to plain http, every account one out of its
// domain) and the status names for logs.
#include "ControllerTestSupport.h"
#include "activesync/ascontroller/WBXMLStatusLogger.h"
#include "activesync/engine/EasErrors.h"
#include "ews_activesync_shared/ServerNameParser.h"
#include "management/features/FeatureManager.h"

namespace registry_test {

using namespace Qt::StringLiterals;
using controllertestsupport::ControllerTest;

using Registry = ControllerTest;

// Registers a second server under an id that makeAccount has already registered. The existing
// account and engine must be kept and only their data changed, so code that still holds the old
// pointers goes on working with the new host.
TEST_F(Registry, RegistrationKeepsOneAccountAndReinitialisesItsEngine) {
    makeAccount();
    auto& controller = ASController::sharedInstance();
    const auto first = controller.accountWithId(accountId);
    ServerAccountInfo info(u"other.example"_s, {}, u"https"_s, 443, false, u"bob"_s, {}, u"pw"_s);
    auto device = std::make_shared<DeviceProperties>(u"M"_s, u"T"_s, u"OS"_s, u"en"_s, u"DEV2"_s);
    // A null result here does not mean that nothing happened: the checks below find the same
    // engine now pointing at other.example.
    EXPECT_EQ(controller.coreCreateAndStoreEngineInstanceWithAccountId(accountId, info, device, nullptr, {},
                                                                       {}, u"0"_s, false),
              nullptr);
    EXPECT_EQ(controller.accountWithId(accountId), first);
    EXPECT_EQ(controller.engineInstanceForAccountId(accountId), engine);
    EXPECT_EQ(engine->hostName(), u"other.example"_s);
    // An empty id finds no account, and the protocol version of an unknown id is 0.0 rather than
    // an error, so a caller has to treat 0.0 as "no version known".
    EXPECT_FALSE(controller.accountWithId(QString()));
    EXPECT_DOUBLE_EQ(controller.activeSyncProtocolVersionForExchangeAccountId(u"nobody"_s), 0.0);

    fnd::Error error;
    // Setting something on an unknown id does report an error. Only the first 30 characters of its
    // text are compared, so the rest of the message may change without breaking this test.
    EXPECT_FALSE(controller.setAcceptAllSSLCertificatesForAccountId(u"nobody"_s, true, &error));
    EXPECT_TRUE(ASControllerErrors::isControllerNotFoundError(error));
    EXPECT_EQ(error.localizedDescription().left(30), u"The specified AccountId was no"_s);
}

TEST_F(Registry, LockdownComesFromReportsAndTheNotificationAndEndsWithNewCredentials) {
    makeAccount();
    logOn();
    // The recorder is created before the report, so that it is already listening when the failure
    // is posted.
    controllertestsupport::NotificationRecorder notifications;
    auto& controller = ASController::sharedInstance();
    const auto account = controller.accountWithId(accountId);
    controller.reportAuthFailedErrorForAccountId(accountId);
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateAuthError);
    EXPECT_TRUE(notifications.contains(NotificationDispatcher::kAuthFailure));
    // New credentials bring the state back to normal. The next step depends on that: the second
    // lock can then only come from the posted notification.
    controller.changeCredentialsForEngineWithAccountId(accountId, u"alice"_s, {}, u"new"_s);
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateNormal);
    // The notification posted by anyone locks the named account.
    fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(NotificationDispatcher::kAuthFailure),
                                                  nullptr, {{u"key_accountid"_s, accountId}});
    // There is no wait between the post and this check, so the controller has to handle the
    // notification before post returns.
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateAuthError);

    // Every command refuses while locked, without sending.
    fnd::Error error;
    EXPECT_FALSE(controller.syncFolderListForAccountId(accountId, &error));
    EXPECT_TRUE(ASControllerErrors::isControllerAuthLockdownError(error));
    EXPECT_FALSE(controller.syncFolderContentForAccountId(accountId, {kInboxId}, nullptr, &error));
    EXPECT_TRUE(ASControllerErrors::isControllerAuthLockdownError(error));
    // A refused content sync must also leave no thread counted as waiting for the account.
    EXPECT_EQ(account->waitingSyncThreadCount(), 0u);
    EXPECT_TRUE(easstub::requests().empty());
}

TEST_F(Registry, ThrottlingArmsOneTimerForTheLatestRecoveryDateAndOtherStatesStopIt) {
    makeAccount();
    const auto account = ASController::sharedInstance().accountWithId(accountId);
    // Builds the error from the response headers alone. With an empty argument the Retry-After
    // header is left out altogether, not sent with an empty value.
    const auto throttle = [](const QString& retryAfter) {
        QMap<QString, QString> headers{{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s}};
        if (!retryAfter.isEmpty())
            headers.insert(u"Retry-After"_s, retryAfter);
        return ErrorEasErrors::activeSyncServiceUnavailableErrorWithHttpResponseHeaders(headers);
    };
    // No Retry-After: the recovery date is now, not in the future; nothing changes.
    account->updateAccountStateWithError(throttle({}));
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateNormal);
    // The first real throttle sets a recovery date about 30 seconds ahead. The next error arrives
    // while the account is already throttled and has to move that date.
    account->updateAccountStateWithError(throttle(u"30"_s));
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateThrottled);
    account->updateAccountStateWithError(throttle(u"120"_s));
    ASSERT_TRUE(account->throttledStateRecoveryDate());
    // Shows that the later date won: 30 seconds could never give more than 100, while 120 does and
    // still leaves about 20 seconds for a slow run.
    EXPECT_GT(account->throttledStateRecoveryDate()->timeIntervalSinceNow(), 100);
    EXPECT_TRUE(account->hasAutoResetTimer());
    // While throttled, a plain network error is shown as the throttling error.
    const auto presentable = ASController::sharedInstance().checkAndReturnUserPresentableError(
        ErrorEasErrors::activeSyncInvalidResponseError(), accountId);
    // The error passed in was an invalid response, so the service-unavailable error coming back
    // can only stem from the account's throttled state.
    EXPECT_TRUE(ErrorEasErrors::isActiveSyncServiceUnavailableError(presentable));
    // Moving to another state has to drop both the timer and the date. A timer left running could
    // later set the account to normal and so wipe out the authentication error.
    account->setAccountErrorState(AccountErrorStateAuthError);
    EXPECT_FALSE(account->hasAutoResetTimer());
    EXPECT_FALSE(account->throttledStateRecoveryDate());

    // A short throttle ends by itself.
    account->setAccountErrorState(AccountErrorStateNormal);
    // One second is the whole throttle here. Nothing in the test sets the state back, so the
    // change to normal seen below has to come from the timer.
    account->updateAccountStateWithError(throttle(u"1"_s));
    EXPECT_EQ(account->accountErrorState(), AccountErrorStateThrottled);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return account->accountErrorState() == AccountErrorStateNormal; }, 10));
}

TEST_F(Registry, A451RedirectMovesAccountAndEngineUnlessItLeavesTlsOrTheDomain) {
    makeAccount();
    // The address gives the account its domain, example.test, against which the redirect hosts
    // below are judged.
    setPrimaryAddress(u"alice@example.test"_s);
    const auto redirect = [](const QString& url) {
        return ErrorEasErrors::activeSyncRedirectToServer(ServerNameParser::initWithServerNameString(url));
    };
    auto& controller = ASController::sharedInstance();
    // Reads the row through a new context on each call, so it shows what was saved and not what an
    // object in memory holds. The port is always written out, so a URL without one shows up with
    // the port that was stored for it.
    const auto stored = [&]() -> QString {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto row = account(context);
        return row->easTransport() + u"://"_s + row->hostName() + u":"_s +
               QString::number(row->hostPortValue()) + row->hostPath();
    };
    // http to https: taken by both.
    controller.processHttp451RedirectError(
        redirect(u"https://mail2.example.test:8443/Microsoft-Server-ActiveSync"_s), accountId);
    EXPECT_EQ(stored(), u"https://mail2.example.test:8443/Microsoft-Server-ActiveSync"_s);
    EXPECT_EQ(engine->hostName(), u"mail2.example.test"_s);
    EXPECT_EQ(engine->transportProtocol(), u"https"_s);
    // https to http: refused, both stay.
    controller.processHttp451RedirectError(
        redirect(u"http://mail3.example.test/Microsoft-Server-ActiveSync"_s), accountId);
    // The host mail3 lies inside the domain, so the step down from https is the only reason for
    // this refusal.
    EXPECT_EQ(stored(), u"https://mail2.example.test:8443/Microsoft-Server-ActiveSync"_s);
    EXPECT_EQ(engine->hostName(), u"mail2.example.test"_s);
    EXPECT_EQ(engine->transportProtocol(), u"https"_s);
    // https to https: taken.
    controller.processHttp451RedirectError(
        redirect(u"https://mail4.example.test/Microsoft-Server-ActiveSync"_s), accountId);
    // This URL names no port. The stored value checked below has 443, so the 8443 of the earlier
    // redirect is not carried over.
    EXPECT_EQ(engine->hostName(), u"mail4.example.test"_s);
    // Out of the domain (nobody to ask): refused, both stay; a look-alike name is not under it.
    for (const QString& outside : {u"https://mail.other.test/Microsoft-Server-ActiveSync"_s,
                                   u"https://mail.notexample.test/Microsoft-Server-ActiveSync"_s}) {
        // Both URLs use https, which leaves the domain as the only ground for refusal. The text
        // "mail.notexample.test" ends in "example.test", so a plain comparison of endings would
        // accept it; the match has to respect the dot before the domain.
        SCOPED_TRACE(outside.toStdString());
        controller.processHttp451RedirectError(redirect(outside), accountId);
        EXPECT_EQ(stored(), u"https://mail4.example.test:443/Microsoft-Server-ActiveSync"_s);
        EXPECT_EQ(engine->hostName(), u"mail4.example.test"_s);
    }
}

// A number missing from a command's own table is looked up in the global one, and a number missing
// from both gives the text "Unknown WBXML command" with the number.
TEST(StatusNames, CommandTablesFallBackToTheGlobalOne) {
    using namespace WBXMLStatusLogger;
    struct Case {
        QString name;
        QString expected;
    };
    // For example, 142 asked of the folder sync table comes back with a GOBAL_ name, while 155
    // asked of the item operations table has an ITEMS_ name. 158 lies in a gap between known
    // global values. The names are compared letter by letter, so their spelling here has to match
    // the tables.
    const std::vector<Case> cases{
        {syncStatusStringForStatus(2), u"Unknown WBXML command 2"_s},
        {syncStatusStringForStatus(12), u"SYNC_FOLDER_SYNC_REQUIRED"_s},
        {folderSyncStatusStringForFolderSyncStatus(142), u"GOBAL_DEVICE_NOT_PROVISIONED"_s},
        {itemOperationsStatusStringForItemOperationsStatus(13), u"Unknown WBXML command 13"_s},
        {itemOperationsStatusStringForItemOperationsStatus(155), u"ITEMS_PROTOCOL_ERROR"_s},
        {sendMailStatusStringForStatus(1), u"Unknown WBXML command 1"_s},
        {sendMailStatusStringForStatus(177), u"GOBAL_MAXIMUM_DEVICES_REACHED"_s},
        {statusStringForGlobalWbxmlStatus(101), u"GOBAL_INVALID_CONTENT"_s},
        {statusStringForGlobalWbxmlStatus(156), u"GOBAL_MOVE_COMMAND_INVALID_DESTINATION_FOLDER"_s},
        {statusStringForGlobalWbxmlStatus(158), u"Unknown WBXML command 158"_s},
        {statusStringForGlobalWbxmlStatus(160), u"GOBAL_AVAILABILITY_TOO_MANY_RECIPIENTS"_s},
        {pingStatusStringForStatus(2), u"PING_CHANGE_OCCURED"_s},
        {moveItemsStatusStringForMoveItemsStatus(6), u"Unknown WBXML command 6"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, c.expected);
}

} // namespace registry_test
