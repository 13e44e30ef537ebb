// The sign-on screen against the scripted ActiveSync stand-in (tests/peers/eas_stub), for answers the
// real server never gives: a 403, a 451 redirect and several primary addresses. Typed and tapped as
// against the real server: a 403 ends with "Sync Not Permitted"; a redirect to plain http is asked
// about before the credentials go there, and after "Continue" the set-up completes at the new path;
// several primary addresses bring the chooser, whose tapped row and Done finish the account with
// that address. After a sign-on, a sync period tapped in the settings goes out in the account's next
// Sync request (its body read with wbxml2xml). The out-of-office row's Settings request and its
// replies (the real server keeps no out-of-office state): a reply without settings reads
// "Unavailable", and a tap asks again and reads the server's "On".
#include "EasStub.h"
#include "ScreenHarness.h"
#include "SettingsAreaServices.h"
#include "SetupTestSupport.h"
#include "SignOnTestSupport.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "WbxmlPeer.h"
#include "activesync/ascontroller/OutOfOfficeWrapper.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/ExchangeAccountViewController.h"
#include "ui/settings/ExchangeAccountViewControllerProvisioningParameters.h"
#include "ui/settings/MailPeriodViewController.h"
#include "ui/settings/PrimaryEmailAddressesViewController.h"
#include "ui/settings/SettingsViewController.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace sign_on_stub_test {

using namespace Qt::StringLiterals;

namespace {

// Goes in front of every XML body that wbxml() encodes. The encoder picks its tag tables by this
// public identifier, so the bodies below start straight at their root element and must not bring a
// declaration of their own.
const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" "
    u"\"http://www.microsoft.com/\">"_s;

// Encodes the XML into the binary form the client expects and labels it with the matching content
// type. The match text is a command name here ("Provision", "Settings", "Sync"); status() below is
// given the method "OPTIONS" instead.
easstub::Reply wbxml(const QString& match, const QString& xml) {
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    const auto body = testsupport::xmlToWbxml(kDocType + xml);
    // A body that cannot be encoded throws, because ASSERT_ macros only work in functions
    // returning void. GoogleTest reports the exception as a failure of the test that scripted the
    // reply.
    if (!body)
        throw std::runtime_error("xml2wbxml could not encode a reply");
    reply.body = *body;
    return reply;
}

// A reply without a body, for answers whose meaning lies in the HTTP status and perhaps one
// header, such as the 451 with its X-MS-Location.
easstub::Reply status(const QString& match, int httpStatus, QMap<QString, QString> headers = {}) {
    easstub::Reply reply;
    reply.match = match;
    reply.status = httpStatus;
    reply.headers = std::move(headers);
    return reply;
}

// Queues the three command replies a complete set-up consumes. Call it before signOn(), so that
// they are waiting when the client asks. The default holds a single address, which lets the set-up
// finish without the chooser. OPTIONS is not scripted here: a test that wants a particular answer
// to it queues that itself.
void enqueueSetUp(const QString& addresses = u"<EmailAddresses><SmtpAddress>alice@example.test</SmtpAddress>"
                                             u"</EmailAddresses>"_s) {
    // The two Status values belong to different levels: 1 to the command, 2 to the one policy in
    // it. No policy key or policy data follows, and a single Provision reply is queued.
    easstub::enqueue(
        wbxml(u"Provision"_s,
              u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
              u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies></Provision>"_s));
    // The argument is pasted inside Get, so it may hold several sibling elements. The chooser test
    // uses this to put Accounts next to EmailAddresses.
    easstub::enqueue(
        wbxml(u"Settings"_s,
              u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation><Status>1</Status><Get>"_s +
                  addresses + u"</Get></UserInformation></Settings>"_s));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s));
}

// SetUp leaves the empty sign-on screen presented, so a test only scripts its replies, calls
// signOn() and then waits, either for an alert or for an id in completed. Nothing is scripted in
// SetUp.
class SignOnStub : public setuptestsupport::SetupTest {
protected:
    void SetUp() override {
        setuptestsupport::SetupTest::SetUp();
        easstub::reset();
        // This override is static and would outlast the test; TearDown lifts it again with
        // nullopt.
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
        window = std::make_shared<ui::Window>(QRectF(0, 0, 375, 667));
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Nothing of the application's starts after a sign-on against the stand-in.
        SignOnServices services;
        services.isNetworkReachable = [] { return true; };
        auto parameters =
            std::make_shared<const ExchangeAccountViewControllerProvisioningParameters>(QString{});
        // The callback captures the fixture, so the screen must not outlive it; TearDown lets go
        // of the screen for that reason too. The context passed here is the one the tests later
        // look the account up in.
        screen = ExchangeAccountViewController::createForProvisioning(
            parameters, stack()->managedObjectContext(), [this](const QString& id) { completed.append(id); },
            services);
        auto navigation = std::make_shared<AppNavigationController>(screen);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
        root->presentViewController(navigation, false);
        window->layoutIfNeeded();
    }
    // The order goes from the outside in: alerts, the presented sheet, then the objects
    // themselves. The sheet is dismissed through root, so root has to be alive at that point.
    // Events still posted are delivered before the base class takes its own set-up down.
    void TearDown() override {
        signontest::closeAlerts();
        root->dismissViewControllerAnimated(false);
        screen.reset();
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        setuptestsupport::SetupTest::TearDown();
    }
    void signOn() {
        signontest::typeAndSignOn(*window, *screen,
                                  u"http://127.0.0.1:"_s + QString::number(easstub::port()) +
                                      u"/Microsoft-Server-ActiveSync"_s,
                                  u"alice"_s, u"secret"_s);
    }
    // Finds the button by its object name, "AlertAction:" plus the title, so the alert must
    // already be showing: call signontest::waitForAlert first. It then waits until no alert at all
    // is visible, which means a tap that brings up a further alert would fail here. A failed
    // ASSERT leaves only this helper, not the calling test.
    void tapAlertButton(const QString& title) {
        auto* button = window->findChild<ui::Button*>(u"AlertAction:"_s + title);
        ASSERT_NE(button, nullptr) << title.toStdString();
        uitest::tap(*button);
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::AlertView::visibleAlertViews().empty(); }));
    }

    std::shared_ptr<ui::Window> window;
    // Kept apart from the window because two tests put a settings screen in its place and hand
    // this one back at their end.
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ExchangeAccountViewController> screen;
    // Account ids reported by the screen's callback. Empty means not finished, so the tests check
    // for that before they take front().
    QStringList completed;
};

} // namespace

TEST_F(SignOnStub, A403EndsWithSyncNotPermittedAndTheButtonEnabled) {
    easstub::enqueue(status(u"OPTIONS"_s, 403));
    signOn();
    const auto alert = signontest::waitForAlert(60);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Sync Not Permitted"_s);
    // This is the screen's own result value, not the HTTP status: the 403 on the wire shows up as
    // 27 here. The alert stays open and is closed by TearDown.
    EXPECT_EQ(screen->lastProvisionStatus(), 27u);
    EXPECT_TRUE(screen->loginSaveBarBtnItem()->isEnabled());
    EXPECT_EQ(screen->progressHud(), nullptr);
}

TEST_F(SignOnStub, ARedirectToPlainHttpIsAskedAboutAndFollowedAfterContinue) {
    const QString target =
        u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/eas2/Microsoft-Server-ActiveSync"_s;
    // The set-up replies are queued together with the 451, although they are needed only after
    // "Continue" is tapped.
    easstub::enqueue(status(u"OPTIONS"_s, 451, {{u"X-MS-Location"_s, target}}));
    enqueueSetUp();
    signOn();
    const auto question = signontest::waitForAlert(60);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), u"Server Redirect"_s);
    EXPECT_TRUE(question->message().contains(u"127.0.0.1"_s));
    EXPECT_EQ(screen->lastProvisionStatus(), 23u);
    // Nothing went to the new path before the answer.
    for (const auto& request : easstub::requests())
        EXPECT_FALSE(request.path.startsWith(u"/eas2"_s));
    uitest::saveScreenshot(*window, u"sign-on-redirect-question"_s);
    tapAlertButton(u"Continue"_s);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !completed.isEmpty(); }, 60))
        << "last status " << screen->lastProvisionStatus();
    const auto account =
        TKExchangeAccount::findWithAccountId(completed.front(), stack()->managedObjectContext());
    ASSERT_TRUE(account);
    // The stored path is the redirect's, not the typed one: "/Microsoft-Server-ActiveSync" was
    // typed, "/eas2/Microsoft-Server-ActiveSync" is kept.
    EXPECT_EQ(account->hostPath(), u"/eas2/Microsoft-Server-ActiveSync"_s);
    bool sentThere = false;
    for (const auto& request : easstub::requests())
        sentThere = sentThere || request.path.startsWith(u"/eas2/Microsoft-Server-ActiveSync"_s);
    EXPECT_TRUE(sentThere);
}

TEST_F(SignOnStub, SeveralPrimaryAddressesBringTheChooserAndItsChoiceFinishesTheAccount) {
    // Three address elements but two different addresses: alice as primary, alice again as a plain
    // address, and alice.smith as the primary of a further account. The repeated alice adds no
    // row, hence the two rows expected below.
    enqueueSetUp(
        u"<EmailAddresses><PrimarySmtpAddress>alice@example.test</PrimarySmtpAddress>"
        u"<SmtpAddress>alice@example.test</SmtpAddress></EmailAddresses><Accounts><Account><EmailAddresses>"
        u"<PrimarySmtpAddress>alice.smith@example.test</PrimarySmtpAddress></EmailAddresses></Account>"
        u"</Accounts>"_s);
    signOn();
    AppNavigationController* chooserNavigation = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // The chooser is presented by the sheet's navigation controller, on top of the sheet.
            // Looking at root would find the sheet itself.
            chooserNavigation = dynamic_cast<AppNavigationController*>(
                screen->navigationController()->presentedViewController());
            return chooserNavigation != nullptr && screen->lastProvisionStatus() == 67u;
        },
        60));
    auto* chooser =
        dynamic_cast<PrimaryEmailAddressesViewController*>(chooserNavigation->topViewController());
    ASSERT_NE(chooser, nullptr);
    // Being presented is not yet being on screen. The taps need the view in a window and laid out,
    // so that the table has its cells.
    ASSERT_TRUE(testsupport::waitUntil([&] { return chooser->view()->window() != nullptr; }));
    window->layoutIfNeeded();
    ASSERT_EQ(chooser->tableView()->numberOfRowsInSection(0), 2);
    uitest::saveScreenshot(*window, u"sign-on-chooser"_s);
    // Index paths are section, then row: this is the second row, alice.smith, the address the
    // account must end up with.
    uitest::tap(*chooser->tableView()->cellForRowAtIndexPath({0, 1}));
    auto* done = dynamic_cast<ui::Button*>(chooser->doneBarBtnItem()->barView().get());
    ASSERT_NE(done, nullptr);
    uitest::tap(*done);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !completed.isEmpty(); }, 60))
        << "last status " << screen->lastProvisionStatus();
    const auto account =
        TKExchangeAccount::findWithAccountId(completed.front(), stack()->managedObjectContext());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->primarySMTPAddress(), u"alice.smith@example.test"_s);
    // Finishing takes away the chooser and the sign-on sheet below it.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(SignOnStub, ASyncPeriodChosenInTheSettingsGoesOutInTheNextSync) {
    enqueueSetUp();
    signOn();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !completed.isEmpty(); }, 60));
    // Taken after the sign-on, so the search below starts at the first request made later and
    // skips those of the set-up.
    const auto before = easstub::requests().size();
    auto settings = std::make_shared<SettingsViewController>(stack()->managedObjectContext(),
                                                             settingstest::loggedOnSettingsScreens());
    auto navigation = std::make_shared<AppNavigationController>(settings);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    ASSERT_TRUE(settings->account());
    const auto& mail = settings->rows(SettingsSection::Mail);
    // The row number is worked out from the section's current contents, so adding a row above does
    // not break the test. The section number 1 in the scroll below is fixed, though, and must stay
    // that of SettingsSection::Mail.
    const auto row = std::find(mail.begin(), mail.end(), SettingsRow::SyncMailPeriod) - mail.begin();
    settings->tableView()->scrollToRowAtIndexPath({1, row}, ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    uitest::tap(settings->cellForRow(SettingsRow::SyncMailPeriod));
    MailPeriodViewController* picker = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        picker = dynamic_cast<MailPeriodViewController*>(navigation->topViewController());
        return picker && picker->view()->window();
    }));
    window->layoutIfNeeded();
    // Third row, index 2. The value expected for it is 3, both as FilterType in the request and as
    // the account's stored filter.
    uitest::tap(*picker->tableView()->cellForRowAtIndexPath({0, 2}));
    // The first Sync of a folder only fetches its key; the stand-in gives one, and the Sync after it
    // asks for the folder's mail with the filter.
    easstub::enqueue(wbxml(u"Sync"_s,
                           u"<Sync xmlns=\"AirSync:\"><Collections><Collection><SyncKey>1</SyncKey>"
                           u"<CollectionId>mail%2FINBOX</CollectionId><Status>1</Status></Collection>"
                           u"</Collections></Sync>"_s));
    // Leaves the picker only after the key reply is queued, so that the reply is there for
    // whichever Sync comes next.
    navigation->popViewControllerAnimated(false);
    // The Inbox collection of the account's Sync requests, as wbxml2xml reads them.
    const auto inboxCollection = [](const QString& xml) {
        // Cuts out the one Collection element around the Inbox id: back from the id to the nearest
        // opening tag, then forward to the closing tag, which is left off. With another folder
        // listed first, that folder's filter is therefore not mistaken for the Inbox's. No Inbox
        // gives an empty string.
        const auto at = xml.indexOf(u"<CollectionId>mail%2FINBOX</CollectionId>"_s);
        if (at < 0)
            return QString();
        const auto start = xml.lastIndexOf(u"<Collection>"_s, at);
        return xml.mid(start, xml.indexOf(u"</Collection>"_s, at) - start);
    };
    QString inbox;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const auto requests = easstub::requests();
            for (std::size_t i = before; i < requests.size(); ++i) {
                // The text from "Cmd=" to "&" keeps FolderSync out, since "Cmd=FolderSync&" does
                // not contain "Cmd=Sync&".
                if (!requests[i].path.contains(u"Cmd=Sync&"_s))
                    continue;
                // A body that cannot be decoded becomes an empty string, yields no collection and
                // is passed over.
                const QString collection =
                    inboxCollection(testsupport::wbxmlToXml(requests[i].body).value_or(QString()));
                // Key 1 is the one the scripted reply hands out, so this picks the request made
                // after it and skips the one that only fetched the key.
                if (collection.contains(u"<SyncKey>1</SyncKey>"_s))
                    inbox = collection;
            }
            return !inbox.isEmpty();
        },
        60));
    EXPECT_TRUE(inbox.contains(u"<FilterType>3</FilterType>"_s)) << inbox.toStdString();
    EXPECT_EQ(settings->account()->emailSyncFilter(), u"3"_s);
    // The checks from the wait onwards are non-fatal, so root is put back even when no matching
    // Sync arrives.
    window->setRootViewController(root);
}

TEST_F(SignOnStub, TheOutOfOfficeRowShowsTheServersStateAndATapOnAFailureAsksAgain) {
    enqueueSetUp();
    signOn();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !completed.isEmpty(); }, 60));
    const auto before = easstub::requests().size();
    // The first reply has the out-of-office part but no settings in it; the second the settings.
    easstub::enqueue(wbxml(u"Settings"_s,
                           u"<Settings xmlns=\"Settings:\"><Status>1</Status><Oof><Status>1</Status>"
                           u"</Oof></Settings>"_s));
    auto settings = std::make_shared<SettingsViewController>(stack()->managedObjectContext(),
                                                             settingstest::loggedOnSettingsScreens());
    auto navigation = std::make_shared<AppNavigationController>(settings);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    settings->updateSettings();
    // The reference is kept for the whole test: the same cell is read, tapped and read again, so a
    // reload has to update this cell and not replace it.
    auto& row = settings->cellForRow(SettingsRow::OutOfOffice);
    // Checked right after updateSettings(), with no wait between, to catch the state before the
    // reply is handled.
    EXPECT_EQ(settings->outOfOfficeState(), SettingsViewController::OutOfOfficeState::Loading);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settings->outOfOfficeState() != SettingsViewController::OutOfOfficeState::Loading; },
        30));
    EXPECT_EQ(row.detailTextLabel()->text(), u"Unavailable"_s);

    // Queued only once the first reply has been dealt with, so the first request cannot pick it
    // up.
    easstub::enqueue(wbxml(
        u"Settings"_s, u"<Settings xmlns=\"Settings:\"><Status>1</Status><Oof><Status>1</Status><Get>"
                       u"<OofState>1</OofState><OofMessage><AppliesToInternal/><Enabled>1</Enabled>"
                       u"<ReplyMessage>Away</ReplyMessage><BodyType>TEXT</BodyType></OofMessage></Get></Oof>"
                       u"</Settings>"_s));
    settings->tableView()->scrollToRowAtIndexPath({0, 3}, ui::TableViewScrollPosition::Middle, false);
    window->layoutIfNeeded();
    uitest::tap(row);
    // Waits for Loaded itself. The state has already left Loading before the tap, so the condition
    // used above could hold at once and prove nothing.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settings->outOfOfficeState() == SettingsViewController::OutOfOfficeState::Loaded; },
        30));
    EXPECT_EQ(row.detailTextLabel()->text(), u"On"_s);
    ASSERT_TRUE(settings->oooSettings());
    EXPECT_TRUE(settings->oooSettings()->internalOn());

    // Both requests asked for the out-of-office settings (read with wbxml2xml).
    int asked = 0;
    // Counts from the end of the sign-on and looks for the Oof element, because Settings also
    // serves the user information. Exactly two are expected, one from updateSettings() and one
    // from the tap; a further automatic request would fail the test.
    const auto requests = easstub::requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].path.contains(u"Cmd=Settings&"_s) &&
            testsupport::wbxmlToXml(requests[i].body).value_or(QString()).contains(u"<Oof>"_s))
            ++asked;
    EXPECT_EQ(asked, 2);
    uitest::saveScreenshot(*window, u"settings-out-of-office-on"_s);
    window->setRootViewController(root);
}

} // namespace sign_on_stub_test
