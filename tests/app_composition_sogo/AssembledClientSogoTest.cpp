// The application as it composes itself (ApplicationComposition, as main() does), driven as a user
// drives it against the real ActiveSync server: a passed diagnostics run sets up alice's account;
// then a mail link handed to the application opens compose in the mail client's own window beside
// the diagnostics window, and what Send accepts reaches bob (read over IMAP); a quick action opens
// the Inbox with the server's mail. No stand-in for anything the composition installs.
#include "LogCapture.h"
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "SqliteQuery.h"
#include "ToolAsAUserFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "app/composition/ApplicationComposition.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceChannel.h"
#include "app/shell/ShellServices.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Url.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WindowSurface.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/SlideOutMenuViewController.h"
#include "ui/maillist/MessageFolderViewController.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <typeinfo>

namespace assembled_client_sogo_test {

using namespace Qt::StringLiterals;

const QString kPeerScript = QStringLiteral(VESQUOR_SERVICES_PEER_SCRIPT);

class AssembledClient : public tool_as_a_user::ToolAsAUserFixture {
protected:
    void SetUp() override {
        ToolAsAUserFixture::SetUp();
        tag_ = u"vqassembled-"_s + QString::number(QCoreApplication::applicationPid()) + u'-' +
               QString::number(QDateTime::currentMSecsSinceEpoch());
    }
    void TearDown() override {
        sogomail::pythonTool(kPeerScript, {u"purge"_s, tag_});
        // The mail client's screens and windows go with the composition.
        if (delegate && delegate->window())
            if (auto root = delegate->window()->rootViewController())
                root->dismissViewControllerAnimated(false);
        const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
        composition_.tearDown();
        // A sync the mail client's start-up began ends before the next case's account syncs the same
        // Inbox as the same device (two at once make the server hand each the other's changes).
        if (const auto account = ASController::sharedInstance().accountWithId(accountId))
            EXPECT_TRUE(testsupport::waitUntil([&] { return account->waitingSyncThreadCount() == 0; }, 180));
        ToolAsAUserFixture::TearDown();
    }
    // Launches the application as main() does: composed, then the launch into the diagnostics tool.
    void launch() override {
        composition_ = ApplicationComposition::compose();
        delegate = composition_.delegate;
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({}));
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate->window() != nullptr; }, 60));
        screen = delegate->testViewController();
        delegate->window()->layoutIfNeeded();
    }
    // A passed run for alice against the real server, its report closed again.
    void passARun() {
        ASSERT_NO_FATAL_FAILURE(launchAndType(
            {u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/Microsoft-Server-ActiveSync"_s},
            sogo::kUser, u"EXAMPLE"_s, sogo::kPassword));
        ASSERT_NO_FATAL_FAILURE(clickDiagnose());
        ui::NavigationController* report = waitForTheReport();
        ASSERT_NE(report, nullptr);
        ASSERT_EQ(screen->serverTestsPassed().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(closeTheReport(*report));
    }
    // Ends this start as main() ends the application: its screens and windows go with the
    // composition, then the dispatch workers stop. False when the stop left a block running.
    bool quitAsMainDoes() {
        quit();
        composition_.tearDown();
        fnd::stopDispatchWorkers();
        return !fnd::dispatchWorkLeftRunning();
    }
    // What a new process starts without: no engine instance is registered, the tool's run state is
    // fresh, and the controller opens its background-fetch log again.
    void beginANewProcess() {
        AppSingleton::sharedSingleton().resetForTesting();
        ASController::sharedInstance().removeAllAccountsForTesting();
        ASController::sharedInstance().reopenBackgroundFetchLog();
    }
    // The quick action a launcher entry hands over: the mail client starts with the Inbox.
    void showInbox() {
        composition_.handleRequest(InstanceChannel::Request{
            InstanceChannel::Request::Kind::Action, QString::fromUtf16(AppDelegate::kShortcutShowInbox)});
    }
    // Waits until the mail client's Inbox shows the row of the subject. The Inbox is shared with the
    // other cases, whose mail can come in above the case's while it waits: once the case's row is in
    // the list it is brought into sight, as a person scrolls to it.
    bool waitForTheInboxRow(const QString& subject, double seconds = 90) {
        const auto window = mailWindow();
        if (!window)
            return false;
        const auto bringIntoSight = [&] {
            auto* root = window->rootViewController().get();
            auto* list =
                root ? dynamic_cast<MessageFolderViewController*>(root->topmostViewController()) : nullptr;
            ui::TableView* table = list ? list->tableView() : nullptr;
            for (qsizetype row = 0; table && row < table->numberOfRowsInSection(0); ++row)
                if (const auto message =
                        std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
                    message && message->subject() == subject) {
                    table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
                    window->layoutIfNeeded();
                    return;
                }
        };
        QString why;
        const bool shown = testsupport::waitUntil(
            [&] {
                bringIntoSight();
                return uitest::findVisible(*window, subject, &why) != nullptr;
            },
            seconds);
        EXPECT_TRUE(shown) << why.toStdString();
        return shown;
    }
    // Waits until no sync of the logged-on account runs or waits.
    bool waitForTheSyncsToEnd() {
        const auto account =
            ASController::sharedInstance().accountWithId(TKUserManager::sharedInstance().loggedOnAccountId());
        return !account ||
               testsupport::waitUntil([&] { return account->waitingSyncThreadCount() == 0; }, 180);
    }
    // A passed run of a later start: the tool keeps the user name and domain of the last run, so
    // only the server and the password are typed.
    void passALaterRun() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ui::TextField* input = screen->serverTextFieldAtRow(screen->serverCount());
        ASSERT_NE(input, nullptr);
        ASSERT_NO_FATAL_FAILURE(typeInto(*input, u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) +
                                                     u"/Microsoft-Server-ActiveSync"_s));
        QTest::keyClick(input->editor(), Qt::Key_Return);
        ASSERT_EQ(screen->usernameCell().textField()->text(), sogo::kUser);
        ASSERT_EQ(screen->domainCell().textField()->text(), u"EXAMPLE"_s);
        ASSERT_NO_FATAL_FAILURE(typeInto(*screen->passwordCell().textField(), sogo::kPassword));
        QTest::keyClick(screen->passwordCell().textField()->editor(), Qt::Key_Return);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isSemaphoreFree(); }, 60));
        ASSERT_NO_FATAL_FAILURE(clickDiagnose());
        ui::NavigationController* report = waitForTheReport();
        ASSERT_NE(report, nullptr);
        ASSERT_EQ(screen->serverTestsPassed().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(closeTheReport(*report));
    }
    // The mail client's window once an entry started it (the diagnostics window stays).
    std::shared_ptr<ui::Window> mailWindow() const {
        return delegate && delegate->isMailClientStarted() ? delegate->window() : nullptr;
    }
    // bob's INBOX copies of the subject, once one arrived.
    QJsonArray bobsCopies(const QString& subject) {
        return sogomail::inboxCopies(kPeerScript, u"bob"_s, subject);
    }

    ApplicationComposition composition_;
    QString tag_;
};

// A mail link after a passed run: the mail client starts beside the diagnostics window, compose
// comes up there with the link's recipient and subject, a real tap on Send, and bob receives it.
TEST_F(AssembledClient, AMailLinksMessageIsSentToBobAfterAPassedRun) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const auto diagnostics = delegate->window();
    const QString subject = u"Link "_s + tag_;
    composition_.handleRequest(InstanceChannel::Request{
        InstanceChannel::Request::Kind::Url,
        u"tvnmail:?to=bob@example.test&subject="_s + QString::fromLatin1(QUrl::toPercentEncoding(subject))});
    ASSERT_TRUE(delegate->isMailClientStarted());
    const auto window = mailWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window, diagnostics) << "a window of its own";
    EXPECT_EQ(delegate->diagnosticsWindow(), diagnostics);
    EXPECT_TRUE(diagnostics->isVisibleWindow()) << "the diagnostics window stays";
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* root = window->rootViewController().get();
            compose = root ? dynamic_cast<NewMessageViewController*>(root->topmostViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
        },
        60));
    window->layoutIfNeeded();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface().snapshot(), u"assembled-link-compose"_s);
    ASSERT_TRUE(compose->sendBarButtonItem()->isEnabled());
    ASSERT_TRUE(uitest::activate(*window, u"composeSendButton"_s));
    const QJsonArray copies = bobsCopies(subject);
    ASSERT_EQ(copies.size(), 1) << "Send accepted it: it went out";
}

// The phone's menu tab is hidden while compose, a sheet or an alert covers the mail client's
// window, and comes back after: compose from a mail link hides it, its Cancel sheet keeps it hidden
// and a touch where the tab was reaches the sheet's Save Draft (the tab took such touches), which
// stores the draft and closes compose; the tab is back. An alert hides it until its button closes
// it. Touches go through the window surface, to what Qt hits first, as a finger's would.
TEST_F(AssembledClient, TheMenuTabHidesOverComposeSheetsAndAlertsAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString subject = u"Draft "_s + tag_;
    composition_.handleRequest(InstanceChannel::Request{
        InstanceChannel::Request::Kind::Url,
        u"tvnmail:?to=bob@example.test&subject="_s + QString::fromLatin1(QUrl::toPercentEncoding(subject))});
    const auto window = mailWindow();
    ASSERT_NE(window, nullptr);
    const auto& slideOut = MailInterface::shared().slideOutMenuViewController();
    ASSERT_TRUE(slideOut) << "the phone's menu layer";
    auto& surface = ui::WindowSurface::mainSurface();
    const auto tabCentre = [&] {
        const auto& tab = slideOut->grabTab();
        return QPointF(surface.mapFromGlobal(tab->mapToGlobal(tab->rect().center())));
    };
    const auto tabTakesTouches = [&](const QPointF& at) {
        return surface.firstHitAt(at) == slideOut->grabTab().get();
    };
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* root = window->rootViewController().get();
            compose = root ? dynamic_cast<NewMessageViewController*>(root->topmostViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
        },
        60));
    const QPointF at = tabCentre();
    EXPECT_TRUE(slideOut->grabTabHidden()) << "the tab floats over compose";
    EXPECT_FALSE(tabTakesTouches(at));
    uitest::saveScreenshot(surface.snapshot(), u"assembled-menu-tab-over-compose"_s);

    // Cancel: the draft sheet over compose, the tab still hidden.
    ASSERT_TRUE(uitest::activate(*window, u"composeCancelButton"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findVisible(*window, u"Save Draft"_s) && ui::Animation::runningCount() == 0; }));
    EXPECT_TRUE(slideOut->grabTabHidden()) << "the tab floats over the sheet";
    EXPECT_TRUE(composition_.delegate->restoreGrabTabOnActionSheetDismiss());
    uitest::saveScreenshot(surface.snapshot(), u"assembled-menu-tab-over-sheet"_s);
    // Save Draft's row, touched at the tab's height.
    ui::View* save = uitest::findVisible(*window, u"Save Draft"_s);
    ASSERT_TRUE(save);
    const QRectF row = uitest::visibleRectInWindow(*save, *window);
    const QPointF touch(at.x(), row.center().y());
    QWidget* hit = surface.widgetAt(touch);
    ASSERT_TRUE(hit);
    EXPECT_NE(hit, slideOut->grabTab().get());
    // What a finger there reaches is Save Draft's row.
    QWidget* cell = save;
    while (cell && !dynamic_cast<ui::TableViewCell*>(cell))
        cell = cell->parentWidget();
    ASSERT_TRUE(cell);
    const auto describe = [](QWidget* widget) {
        QStringList chain;
        for (QWidget* at = widget; at; at = at->parentWidget()) {
            auto* view = dynamic_cast<ui::View*>(at);
            chain << QString::fromLatin1(typeid(*at).name()) + u':' +
                         (view ? view->accessibilityIdentifier() : QString()) + u'@' +
                         QString::number(at->geometry().x()) + u',' + QString::number(at->geometry().y()) +
                         u' ' + QString::number(at->width()) + u'x' + QString::number(at->height());
        }
        return chain.join(u" < "_s).toStdString();
    };
    EXPECT_TRUE(hit == cell || cell->isAncestorOf(hit))
        << "the touch at " << touch.x() << "," << touch.y() << " reaches " << describe(hit)
        << "; the row: " << describe(cell);
    // Pressed where Qt delivers it first; the surface hands it on to what lies there.
    QWidget* first = surface.firstHitAt(touch);
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->mapFrom(&surface, touch.toPoint()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* root = window->rootViewController().get();
            return root && !root->presentedViewController() && ui::Animation::runningCount() == 0;
        },
        30))
        << "Save Draft did not close compose";
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(_MessageItemAttributes::subject) == subject;
    const auto stored = StoreLog::fetch<MessageItem>(ManagedObjectContextUtils::createContext(), request)
                            .value_or(std::vector<std::shared_ptr<MessageItem>>());
    EXPECT_FALSE(stored.empty()) << "the draft is not stored";
    EXPECT_FALSE(slideOut->grabTabHidden()) << "the tab is back";
    EXPECT_FALSE(composition_.delegate->restoreGrabTabOnActionSheetDismiss());
    EXPECT_TRUE(tabTakesTouches(tabCentre()));
    uitest::saveScreenshot(surface.snapshot(), u"assembled-menu-tab-back"_s);

    // An alert over the mail client: hidden until its button closes it.
    ShellServices::shared().showAlert(u"Teku Mail"_s, tag_);
    ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::findVisible(*window, u"AlertAction:OK"_s); }));
    EXPECT_TRUE(slideOut->grabTabHidden()) << "the tab floats over the alert";
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:OK"_s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !slideOut->grabTabHidden(); }));
}

// A quick action after a passed run opens the Inbox in the mail client's window, with the server's
// mail in it (a message of the case's own, put into alice's Inbox).
TEST_F(AssembledClient, AQuickActionOpensTheInboxWithTheServersMail) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString subject = u"Inbox "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject}); // from bob to alice
    showInbox();
    ASSERT_NE(mailWindow(), nullptr);
    EXPECT_TRUE(waitForTheInboxRow(subject));
    uitest::saveScreenshot(ui::WindowSurface::mainSurface().snapshot(), u"assembled-quick-action-inbox"_s);
}

// Quitting once the mail client has run, in main's order (its screens and windows go, then the
// dispatch workers stop): what the mail client left waiting on the workers (its services' timers,
// a sync waiting for the server) ends when asked, so that no block is left running and the process
// ends through its static destructors; the mail it fetched is in the store file.
TEST_F(AssembledClient, QuittingAfterTheMailClientRanLeavesNoBlockRunning) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString subject = u"Quit "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject}); // from bob to alice
    showInbox();
    ASSERT_TRUE(waitForTheInboxRow(subject));
    const QString store = StoreStack::sharedInstance()->storePath();

    EXPECT_TRUE(quitAsMainDoes()) << "a block was left running";
    const auto rows = testsupport::querySqliteFile(
        store, u"SELECT COUNT(*) FROM MessageItem WHERE subject = '%1'"_s.arg(subject));
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->front().front(), u"1"_s);
}

// A normal start: the account of a passed run that replaced the account the mail client had run
// with, the server up, the application started anew and the mail client started by a quick action.
// Nothing of it is an error, and no ERROR or CRITICAL line is logged: the background-fetch log keeps
// the protection class its check expects, the account's engine exists before the Inbox (never
// synced) asks for its first sync, and the folder of handed-over files is not deleted when it was
// never made. (The client-certificate probe asks the server's own address, as it would reach a
// public one.)
TEST_F(AssembledClient, ANormalStartAfterAPassedRunLogsNoError) {
    const QString probe = u"http://127.0.0.1:"_s + QString::number(sogo::kHttpPort) + u"/"_s;
    fnd::UserDefaults::standardUserDefaults().setStringForKey(
        probe, QString::fromUtf16(AppDelegate::kClientCertProbeAddressKey));
    // A start with a run and the mail client.
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString first = u"First start "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, first});
    showInbox();
    ASSERT_TRUE(waitForTheInboxRow(first));
    ASSERT_TRUE(waitForTheSyncsToEnd());
    ASSERT_TRUE(quitAsMainDoes());
    // A start with a passed run only: its account replaces the first one.
    beginANewProcess();
    ASSERT_NO_FATAL_FAILURE(passALaterRun());
    ASSERT_TRUE(quitAsMainDoes());

    const QString subject = u"Normal start "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject});
    const size_t before = testsupport::loggedLines().size();
    beginANewProcess();
    ASSERT_NO_FATAL_FAILURE(launch());
    showInbox();
    ASSERT_TRUE(waitForTheInboxRow(subject));
    ASSERT_TRUE(waitForTheSyncsToEnd());
    fnd::MainLoop::runFor(1); // what is logged a moment after a sync ended (a failure's alert)
    const auto lines = testsupport::loggedLines();
    QStringList errors;
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].level <= TVNLOG_ERROR)
            errors << lines[i].text;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface().snapshot(), u"assembled-normal-start-inbox"_s);
}

// The run's probe sync asked while the mail client's start-up sync of the Inbox runs (a quick
// action handed over as the run checks for its test mail; the account's mail folders synced once
// before, as an earlier probe of the account leaves them): the probe waits for that loop and then
// syncs from the keys it left, rather than beside it with the same keys; the mail that loop fetched
// counts as received by the probe, which then finds it in the store, as the run's check does.
TEST_F(AssembledClient, TheRunsProbeSyncWaitsForTheMailClientsSyncAndCountsItsMail) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString subject = u"Probe "_s + tag_;
    const QString accountId = TKUserManager::sharedInstance().loggedOnAccountId();
    QString inboxId;
    QStringList folderIds;
    {
        const auto context = ManagedObjectContextUtils::createContext();
        const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
        ASSERT_TRUE(account);
        for (const auto& folder : Folder::allMailFoldersForAccount(account, context))
            folderIds << folder->folderId();
        const auto inbox = Folder::inboxForAccountId(accountId, context);
        ASSERT_TRUE(inbox);
        inboxId = inbox->folderId();
    }
    const auto syncOffTheMainThread = [&](bool* dataReceived) {
        bool synced = false;
        testsupport::runOffMainThread([&] {
            fnd::Error error;
            synced = ASController::sharedInstance().syncFolderContentForAccountId(accountId, folderIds,
                                                                                  dataReceived, &error);
        });
        return synced;
    };
    ASSERT_TRUE(syncOffTheMainThread(nullptr)) << "the mail folders synced once";
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject}); // from bob to alice
    ASSERT_EQ(sogomail::inboxCopies(kPeerScript, u"alice"_s, subject).size(), 1) << "on the server first";
    showInbox();
    ASController& controller = ASController::sharedInstance();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return controller.isFolderBeingSynced(inboxId, accountId); }, 30))
        << "the mail client's start-up sync of the Inbox";
    struct Probe {
        std::atomic<bool> done{false};
        bool synced = false;
        bool dataReceived = false;
    };
    const auto probe = std::make_shared<Probe>();
    fnd::DispatchQueue::global()->async([probe, accountId, folderIds] {
        fnd::Error error;
        probe->synced = ASController::sharedInstance().syncFolderContentForAccountId(
            accountId, folderIds, &probe->dataReceived, &error);
        probe->done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe->done.load(); }, 120));
    EXPECT_TRUE(probe->synced);
    EXPECT_TRUE(probe->dataReceived) << "the mail the loop before it fetched";
    const auto context = ManagedObjectContextUtils::createContext();
    const auto account = TKExchangeAccount::findWithAccountId(accountId, context);
    ASSERT_TRUE(account);
    EXPECT_TRUE(MessageItem::isMailPresentWithSubjectLine(subject, inboxId, account, context));
    EXPECT_TRUE(waitForTheInboxRow(subject));
}

} // namespace assembled_client_sogo_test
