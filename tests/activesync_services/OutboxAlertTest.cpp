// The outbox error alerts: the alert of every send status (kind, title, message, actions), each
// recorded under "Vesquor.UserAlert"; and emptying the Deleted Items folder from the alert against
// the scripted stand-in: no folder, a refused request, success.
#include "LogCapture.h"
#include "ServicesTestSupport.h"
#include "activesync/services/OutboxErrorAlertController.h"

namespace outbox_alert_test {

using namespace Qt::StringLiterals;
using controllertestsupport::received;
using servicestestsupport::OutboxTest;

namespace {

// The two titles used by the status table below. The log check also relies on them, because a
// logged alert reads as title, colon, message.
const QString kGeneric = u"Can't Send Mail"_s;
const QString kSMime = u"S/MIME Error"_s;
const QString kOther =
    u"Sorry, something went wrong. Please try again. If the problem persists, contact IT."_s;

// Keeps the order of the alert's actions, so comparing the result with a list checks number,
// wording and order in one step.
QStringList actionTitles(const ui::AlertController& alert) {
    QStringList titles;
    for (const auto& action : alert.actions())
        titles << action->title();
    return titles;
}

// Counts only lines whose module is exactly "Vesquor.UserAlert"; the same text logged by another
// module does not count. The text may be just part of a line.
int userAlertsLogged(const QString& text) {
    int count = 0;
    for (const auto& line : testsupport::loggedLinesContaining(text)) {
        if (line.module == u"Vesquor.UserAlert"_s)
            ++count;
    }
    return count;
}

} // namespace

using OutboxAlert = OutboxTest;

// Statuses with a single Close button run through the table; 22 and 23, which also offer Empty,
// are checked separately. A plain string serves as the account id, since no account is created
// here.
TEST_F(OutboxAlert, EverySendStatusHasItsAlert) {
    const auto controller = OutboxErrorAlertController::initWithAccountId(u"account"_s, nullptr);
    struct Case {
        qint64 state;
        QString title;
        QString message;
    };
    // Shared by statuses 4 and 7, which must read the same.
    const QString login = u"Login failure. Please check your password under your account settings."_s;
    const QString invalidCert = u"Your S/MIME certificate is not valid for sending this message."_s;
    const std::vector<Case> cases{
        {2, kGeneric, u"The server is not configured correctly."_s},
        {3, kGeneric, u"A connection error occurred. Please try again later."_s},
        {4, kGeneric, login},
        {7, kGeneric, login},
        {6, kGeneric, u"A server error occurred. Please try again later."_s},
        {8, kGeneric, u"Try Again"_s},
        {9, kGeneric, u"The client certificate is expired or revoked."_s},
        {10, kSMime, u"Unable to sign message"_s},
        {11, kSMime, u"Unable to verify message"_s},
        {12, kSMime, u"Unable to encrypt message"_s},
        {13, kSMime, u"Unable to decrypt message"_s},
        {14, kSMime, u"Your S/MIME certificate has expired. Renew it to send this message."_s},
        {15, kSMime, u"Certificate validation failed"_s},
        {19, kGeneric, u"Teku Mail failed to attach a file to the outgoing message."_s},
        {25, kGeneric, u"It doesn't meet your organization's security standards."_s},
        {29, kGeneric, u"It doesn't meet your organization's security standards."_s},
        {33, kSMime, u"Your S/MIME certificate does not match the sender's address."_s},
        {34, kSMime, invalidCert},
        {35, kSMime, invalidCert},
        {36, kGeneric,
         u"One or more attachments are too large. Try dividing into smaller files and sending with separate "
         u"messages."_s},
        {37, kGeneric,
         u"The total size of all attachments is too large. Try sending attachments in separate messages."_s},
        {39, kGeneric,
         u"A recipient's address is not a valid e-mail address. Check the recipients and send the message "
         u"again."_s},
        {0, kGeneric, kOther},
        {16, kGeneric, kOther},
        {24, kGeneric, kOther},
        {38, kGeneric, kOther},
        {99, kGeneric, kOther},
    };
    for (const auto& c : cases) {
        // Adds the status number to a failure message, as the checks below are the same lines for
        // every row.
        SCOPED_TRACE(c.state);
        const auto alert = controller->showOutboxErrorForOutboxErrorState(c.state);
        // Must be fatal, because the lines after it dereference the alert.
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(actionTitles(*alert), QStringList{u"Close"_s});
        EXPECT_EQ(alert->actions().front()->style(), ui::AlertActionStyle::Cancel);
    }
    // Status 10 should have left "S/MIME Error: Unable to sign message" in the log.
    EXPECT_GE(userAlertsLogged(kSMime + u": Unable to sign message"_s), 1);

    for (qint64 state : {22, 23}) {
        const auto alert = controller->showOutboxErrorForOutboxErrorState(state);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), kGeneric);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. Empty has to come first, since the next test presses the front action.
        EXPECT_EQ(actionTitles(*alert), (QStringList{u"Empty"_s, u"Close"_s}));
        EXPECT_EQ(alert->actions().front()->style(), ui::AlertActionStyle::Destructive);
    }
    // The loop does not compare messages. Exactly one logged line for two alerts means that only
    // one of the two statuses may log this wording.
    EXPECT_EQ(
        userAlertsLogged(kGeneric + u": To send your message, first empty your Deleted Items folder."_s), 1);

    // Without a state there is no alert, only a log line.
    EXPECT_FALSE(controller->showOutboxErrorForOutboxErrorState(std::nullopt));
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Need an error state in this function"_s).empty());
}

// One controller goes through three presses in a fixed order. The failure count is cumulative: 1
// after the missing folder, 2 after the refused request, still 2 after success.
TEST_F(OutboxAlert, EmptyingTheDeletedItemsFolderFromTheAlert) {
    // A fatal assertion inside a helper only leaves that helper, so the wrapper is needed to stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(makeAccount());
    logOn();
    const auto controller = OutboxErrorAlertController::initWithAccountId(accountId, nullptr);
    // Runs the handler of the front action directly, as a tap on Empty would. Each call asks for a
    // fresh alert for status 23.
    auto pressEmpty = [&] {
        const auto alert = controller->showOutboxErrorForOutboxErrorState(23);
        ASSERT_TRUE(alert);
        auto& empty = *alert->actions().front();
        empty.handler()(empty);
    };
    const QString failedAlert =
        u"Can't Empty Folder: An error occurred while emptying your Deleted Items folder."_s;

    // No Deleted Items folder: the failure alert, and no request.
    ASSERT_NO_FATAL_FAILURE(pressEmpty());
    // Checked with no wait, so the handler has to report a missing folder before it returns.
    EXPECT_EQ(userAlertsLogged(failedAlert), 1);
    EXPECT_TRUE(received(u"ItemOperations"_s).empty());
    EXPECT_FALSE(controller->progressHUD());

    // With the folder: the request goes out with the overlay; a refused request removes the overlay
    // and then shows the failure.
    {
        // The folder must be saved before the next press, or the controller would again take the
        // no-folder path.
        const auto context = stack()->managedObjectContext();
        Folder::createFolderWithDisplayName(u"Deleted Items"_s, kDeletedId, u"0"_s, FolderTypeDeletedItems,
                                            u"1"_s, account(context))
            ->setFolderExistsOnServerValue(true);
        ASSERT_TRUE(context->save().ok());
    }
    // The reply is queued before the press so that it is ready when the request goes out.
    easstub::enqueue(controllertestsupport::httpReply(u"ItemOperations"_s, 500));
    ASSERT_NO_FATAL_FAILURE(pressEmpty());
    // Looked at straight after the press, before any waiting, while the request is still pending.
    // Fatal because the next line reads through it.
    ASSERT_TRUE(controller->progressHUD());
    EXPECT_EQ(controller->progressHUD()->detailsText, u"Emptying Deleted Items folder"_s);
    EXPECT_TRUE(controller->emptyDeletedItemsOperationHandle());
    // The handle becoming empty marks the end of the operation; overlay and log are only checked
    // after that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->emptyDeletedItemsOperationHandle(); }, 20));
    EXPECT_FALSE(controller->progressHUD());
    EXPECT_EQ(userAlertsLogged(failedAlert), 2);
    const auto sent = received(u"ItemOperations"_s);
    // Covers both presses so far: one request in total means the first press sent none and the
    // refused one was not repeated.
    ASSERT_EQ(sent.size(), 1u);

    // Success: the overlay goes, no further failure alert.
    easstub::enqueue(controllertestsupport::wbxmlTemplateReply(
        u"ItemOperations"_s, u"activesync_controller/itemoperations-empty-folder.xml"_s,
        {{u"STATUS"_s, u"1"_s}, {u"ITEM"_s, u"1"_s}}));
    ASSERT_NO_FATAL_FAILURE(pressEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !controller->emptyDeletedItemsOperationHandle(); }, 20));
    EXPECT_FALSE(controller->progressHUD());
    // The count staying at 2 shows no new failure alert, but it would also hold if nothing had
    // happened, so the success line in the log is checked too.
    EXPECT_EQ(userAlertsLogged(failedAlert), 2);
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"Successfully emptied deleted items folder"_s).empty());
}

} // namespace outbox_alert_test
