// The password dialogue against the real server: an account whose engine holds a wrong password
// reports the authentication failure; a wrong password typed at the prompt is rejected by the server
// ("Incorrect Password", Retry); the right one is accepted, the engine uses it from then on and it is
// stored in the app vault. Each step with real taps and typing, offscreen, with screenshots.
#include "ErrorAlertsTestSupport.h"
#include "SogoAccount.h"
#include "SogoPeer.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/engine/ActiveSyncEngine.h"
#include "management/credentials/SecureCredentialManager.h"
#include "net/http/HQHTTPRequest.h"
#include "store/TKUserManager.h"

namespace password_dialogue_sogo_test {

using namespace Qt::StringLiterals;

class PasswordDialogueSogo : public erroralertstest::ErrorAlertsTest {};

// The OPTIONS status the account's engine gets with the credentials it holds now.
int optionsStatus(const QString& accountId) {
    const auto engine = ASController::sharedInstance().engineInstanceForAccountId(accountId);
    if (!engine)
        return -1;
    const auto request = engine->sendHttpOptionsRequest();
    return request ? request->responseStatusCode() : -1;
}

TEST_F(PasswordDialogueSogo, AWrongPasswordIsRejectedAndTheRightOneIsTakenAndStored) {
    const QString accountId = setuptestsupport::makeSogoAccountAtVersion(u"14.1"_s);
    ASSERT_FALSE(accountId.isEmpty());
    TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    auto& controller = ASController::sharedInstance();
    controller.changeCredentialsForEngineWithAccountId(accountId, sogo::kUser, {}, u"not-the-password"_s);
    ASSERT_EQ(optionsStatus(accountId), 401);

    // The controller reports the failure of the logged-on account; the prompt comes up.
    controller.reportAuthFailedErrorForAccountId(accountId);
    ASSERT_TRUE(testsupport::waitUntil([&] { return topTitle() == u"Incorrect Password"_s; }, 10));
    EXPECT_EQ(controller.accountWithId(accountId)->accountErrorState(), quint64(AccountErrorStateAuthError));
    EXPECT_TRUE(topAlert()->message().startsWith(u"Please enter your password"_s));
    ASSERT_EQ(presenter->presented.size(), 1u);

    // A wrong password: the server refuses it.
    typeIntoField(u"wrong-one"_s);
    saveScreenshot(u"sogo_password_typed"_s);
    tapButton(u"OK"_s);
    EXPECT_EQ(topTitle(), u"Checking Password..."_s);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return topAlert() && topAlert()->message() ==
                                     u"Please resolve expired or locked passwords before continuing."_s;
        },
        60));
    EXPECT_EQ(topTitle(), u"Incorrect Password"_s);
    saveScreenshot(u"sogo_password_rejected"_s);
    EXPECT_EQ(optionsStatus(accountId), 401);
    tapButton(u"Retry"_s);
    ASSERT_EQ(topTitle(), u"Incorrect Password"_s);
    ASSERT_FALSE(topAlert()->textFields().empty());
    EXPECT_TRUE(topAlert()->textFields().front()->text().isEmpty());

    // The right password: accepted, the engine takes it, the vault keeps it.
    typeIntoField(sogo::kPassword);
    tapButton(u"OK"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return topAlert() == nullptr; }, 60))
        << topTitle().toStdString();
    EXPECT_EQ(notifier->checkPasswordOperationHandle(), nullptr);
    EXPECT_TRUE(notifier->authFailedAccountId().isEmpty());
    EXPECT_EQ(optionsStatus(accountId), 200);
    fnd::Error error;
    EXPECT_EQ(SecureCredentialManager::passwordForExchangeAccountFromAppVaultWithAccountId(accountId, &error),
              sogo::kPassword);
    saveScreenshot(u"sogo_password_accepted"_s);
    const QStringList lines = userAlertLines();
    EXPECT_TRUE(lines.contains(u"Checking Password...:"_s)) << lines.join(u" | "_s).toStdString();
    EXPECT_TRUE(lines.contains(
        u"Incorrect Password: Please resolve expired or locked passwords before continuing."_s));
    // The prompt after Retry replaced the account's notice; the last one stays until the user or the
    // system removes it.
    ASSERT_EQ(presenter->presented.size(), 2u);
    ASSERT_EQ(presenter->cancelled.size(), 1u);
    EXPECT_EQ(presenter->cancelled[0].identifier, presenter->presented[0].identifier);
    EXPECT_TRUE(
        AuthFailedNotificationHandler::sharedInstance().currentAuthFailedNotifications().contains(accountId));
    // No password in the log.
    EXPECT_TRUE(testsupport::loggedLinesContaining(sogo::kPassword).empty());
    EXPECT_TRUE(testsupport::loggedLinesContaining(u"wrong-one"_s).empty());
}

} // namespace password_dialogue_sogo_test
