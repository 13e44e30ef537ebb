// The application as it composes itself (ApplicationComposition, as main() does), driven as a user
// drives it against the real ActiveSync server: a passed diagnostics run sets up alice's account;
// then a mail link handed to the application opens compose in the mail client's own window beside
// the diagnostics window, and what Send accepts reaches bob (read over IMAP); a quick action opens
// the Inbox with the server's mail. No stand-in for anything the composition installs.
//
// The first hour of a new user: the renaming notice of the first start shows over the mail
// client's window (not in the diagnostics window behind it) and OK gives the window back; the mouse
// wheel and the touchpad scroll every list of the mail client under the menu layer's window (the
// Inbox, the search results, Mailboxes, Settings, Contacts); both sections of a search's results
// are whole rows; the message page stays under the sheet laid over it; the diagnostics screen's
// user agent ends in an ellipsis where it is wider than its row. Clicks and wheels go to the desktop
// window as the window system delivers them (through the menu layer's window above the content).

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
#include "diagnostics/ui/main/EASProgressOverlay.h"
#include "logging/TvnLog.h"
#include "mail/MessageItem.h"
#include "mail/MessageOrConversation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Url.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WindowSurface.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Folder.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/compose/ComposeHeaderViews.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/compose/TokenCell.h"
#include "ui/contacts/ContactFolderViewController.h"
#include "ui/folderrefresh/ServerSearchController.h"
#include "ui/home/MailInterface.h"
#include "ui/home/MailPanes.h"
#include "ui/home/SlideOutMenuViewController.h"
#include "ui/maillist/FolderSelectorViewController.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageCell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/maillist/MessageSearchDisplayController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/settings/SettingsViewController.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/SettingsCells.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineView>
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
        // An alert a case left shown (the renaming notice of a case that had no need to answer it)
        // would follow the next case's key window and take its keys.
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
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
        // The case's accounts end with it: their engines' pings and the syncs those start went on
        // into the next cases (one process holds them all), and, as the same device of the same
        // user, took the next case's new mail from the server before its own account asked.
        ASController::sharedInstance().removeAllAccountsForTesting();
        ToolAsAUserFixture::TearDown();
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
    // The quick action that opens the Inbox. The first start of the mail client with an account
    // raises the renaming notice over the mail window: a new user answers it.
    void showInbox() {
        composition_.handleRequest(InstanceChannel::Request{
            InstanceChannel::Request::Kind::Action, QString::fromUtf16(AppDelegate::kShortcutShowInbox)});
        if (testsupport::waitUntil([&] { return renamingNotice() != nullptr; }, 5))
            answerTheNotice();
    }
    // Waits until the mail client's Inbox shows the row of the subject. The Inbox is shared with the
    // other cases, whose mail can come in above the case's while it waits: once the case's row is in
    // the list it is brought into sight, as a person scrolls to it. The Inbox is threaded (its rows
    // are conversations, a message alone in its own) unless the setting says otherwise, so a row is
    // known by the subject its row shows, whichever it is.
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
                if (const auto item = std::dynamic_pointer_cast<MessageOrConversationData>(
                        list->objectAtIndexPath({0, row}));
                    item && item->subject() == subject) {
                    table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
                    window->layoutIfNeeded();
                    return;
                }
        };
        // A mail the server's push did not tell of within half a minute (under a whole run's load
        // it can keep quiet for minutes) is fetched by a pull on the list, as a person pulls.
        const auto pull = [&] {
            auto* root = window->rootViewController().get();
            auto* list =
                root ? dynamic_cast<MessageFolderViewController*>(root->topmostViewController()) : nullptr;
            ui::TableView* table = list ? list->tableView() : nullptr;
            if (!table)
                return;
            table->setContentOffset({0, 0});
            uitest::pullToRefresh(*window, *table);
        };
        QElapsedTimer waited;
        waited.start();
        qint64 pulledAt = 0;
        QString why;
        const bool shown = testsupport::waitUntil(
            [&] {
                bringIntoSight();
                if (uitest::findVisible(*window, subject, &why))
                    return true;
                if (waited.elapsed() - pulledAt >= 30000) {
                    pulledAt = waited.elapsed();
                    pull();
                }
                return false;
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

    // ---- Clicks and wheels as the window system delivers them

    // A click at a point of the window, delivered to the desktop window that holds it (for the mail
    // client's windows the surface, where the menu layer's window lies above the content).
    static void clickAt(ui::Window& window, const QPointF& point) {
        QWidget* holder = window.QWidget::window();
        QWindow* handle = holder->windowHandle();
        ASSERT_NE(handle, nullptr) << "the window is not on the desktop";
        QTest::mouseClick(handle, Qt::LeftButton, {}, window.mapTo(holder, point.toPoint()));
        window.layoutIfNeeded();
    }
    // A click on what the window shows under that name or text (see uitest::findVisible).
    static void clickOn(ui::Window& window, const QString& name) {
        QString why;
        ui::View* view = uitest::findVisible(window, name, &why);
        ASSERT_NE(view, nullptr) << why.toStdString();
        ASSERT_NO_FATAL_FAILURE(clickAt(window, uitest::visibleRectInWindow(*view, window).center()));
    }
    // Counts the wheel events that reach a view.
    class WheelSpy : public QObject {
    public:
        explicit WheelSpy(QWidget& view) { view.installEventFilter(this); }
        int wheels = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Wheel)
                ++wheels;
            return false;
        }
    };
    // Two notches of a mouse wheel, then a touchpad's scroll of 60 pixels, down over the middle of
    // the list as it shows in the window: each reaches the list, and a list taller than its view
    // scrolls down by them.
    static void expectScrollsByWheelAndTouchpad(ui::Window& window, ui::ScrollView& list, const char* name) {
        SCOPED_TRACE(name);
        window.layoutIfNeeded();
        const QPointF at = uitest::visibleRectInWindow(list, window).center();
        const bool scrollable = list.contentSize().height() > list.bounds().height() + 200;
        WheelSpy spy(list);
        const double start = list.contentOffset().y();
        uitest::wheelFromWindowSystem(window, at, QPoint(0, -240));
        const double afterWheel = list.contentOffset().y();
        uitest::wheelFromWindowSystem(window, at, QPoint(0, -10), QPoint(0, -10), Qt::ScrollBegin);
        uitest::wheelFromWindowSystem(window, at, QPoint(0, -50), QPoint(0, -50), Qt::ScrollUpdate);
        uitest::wheelFromWindowSystem(window, at, {}, {}, Qt::ScrollEnd);
        window.layoutIfNeeded();
        EXPECT_EQ(spy.wheels, 4) << "each wheel event reached the list";
        if (scrollable) {
            EXPECT_GT(afterWheel, start) << "the wheel scrolled the list";
            EXPECT_GT(list.contentOffset().y(), afterWheel) << "the touchpad scrolled the list";
        }
    }

    // ---- The mail client as a new user finds it

    // After a passed run, `count` messages of the case's own delivered to alice, and the quick
    // action that opens the Inbox: the mail client's window, once the notice of the first start
    // shows (left for the case to answer).
    void startTheMailClient(int count) {
        for (int i = 1; i <= count; ++i)
            sogomail::pythonTool(kPeerScript, {u"deliver"_s, subjectOf(i)}); // from bob to alice
        composition_.handleRequest(InstanceChannel::Request{
            InstanceChannel::Request::Kind::Action, QString::fromUtf16(AppDelegate::kShortcutShowInbox)});
        ASSERT_NE(mailWindow(), nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return renamingNotice() != nullptr; }, 30))
            << "the first start's notice";
    }
    QString subjectOf(int i) const { return u"Hour "_s + tag_ + u' ' + QString::number(i); }
    std::shared_ptr<ui::AlertView> renamingNotice() const {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            if (alert->title() == u"TekuMail is Now Teku Mail"_s)
                return alert;
        return nullptr;
    }
    bool settled() {
        if (const auto window = mailWindow())
            window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // The notice answered with a click on its OK.
    void answerTheNotice() {
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return settled() && findInMailWindow(u"AlertAction:OK"_s); }, 30));
        ASSERT_NO_FATAL_FAILURE(clickOn(*mailWindow(), u"AlertAction:OK"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !renamingNotice() && settled(); }));
    }
    bool findInMailWindow(const QString& name) {
        const auto window = mailWindow();
        return window && uitest::findVisible(*window, name) != nullptr;
    }
    // Whether the control is visible in the mail window and no longer fading in.
    bool shownWhole(const QString& name) {
        const auto window = mailWindow();
        ui::View* view = window ? uitest::findVisible(*window, name) : nullptr;
        return view && view->effectiveAlpha() > 0.99;
    }
    MessageFolderViewController* inbox() {
        const auto panes = std::dynamic_pointer_cast<MailListPanes>(composition_.home.mailInterface->panes());
        return panes ? dynamic_cast<MessageFolderViewController*>(panes->messageFolderViewController().get())
                     : nullptr;
    }
    qsizetype rowOf(MessageFolderViewController& list, const QString& subject) {
        ui::TableView& table = *list.tableView();
        // A message, or the conversation it stands in (the list organises by thread by default).
        for (qsizetype row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (const auto* item =
                    dynamic_cast<const MessageOrConversationData*>(list.objectAtIndexPath({0, row}).get());
                item && item->subject() == subject)
                return row;
        return -1;
    }
    // Waits until the Inbox lists every message of the case's.
    bool waitForTheCasesMail(int count) {
        return testsupport::waitUntil(
            [&] {
                MessageFolderViewController* list = inbox();
                if (!list || !list->isViewLoaded())
                    return false;
                for (int i = 1; i <= count; ++i)
                    if (rowOf(*list, subjectOf(i)) < 0)
                        return false;
                return settled();
            },
            120);
    }
    // The slide-out menu brought out with a click on its tab.
    void openTheMenu() {
        const auto& layer = composition_.home.mailInterface->menuWindowIPhone();
        ASSERT_TRUE(layer);
        ASSERT_NO_FATAL_FAILURE(clickOn(*layer, u"GrabTab"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto& menu = composition_.home.mailInterface->slideOutMenuViewController();
            return menu && menu->menuShown() && settled();
        }));
    }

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
    // The first start's notice comes over the mail window first: a new user answers it.
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* root = window->rootViewController().get();
            compose = root ? dynamic_cast<NewMessageViewController*>(root->topmostViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
        },
        60));
    window->layoutIfNeeded();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"assembled-link-compose"_s);
    // The subject (the link's, wider than its row) stops before the row's icons and ends in an
    // ellipsis there.
    ui::TextField* subjectField = compose->subjectCell()->textField();
    const QRectF field = uitest::visibleRectInWindow(*subjectField, *window);
    for (ui::Button* icon : {compose->attachmentButton(), compose->priorityButton()}) {
        const QRectF shown = uitest::visibleRectInWindow(*icon, *window);
        EXPECT_LE(field.right(), shown.left()) << icon->accessibilityIdentifier().toStdString();
    }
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
    // The first start's notice comes over the mail window first: a new user answers it.
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    const auto& slideOut = composition_.home.mailInterface->slideOutMenuViewController();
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
    uitest::saveScreenshot(surface, u"assembled-menu-tab-over-compose"_s);

    // Cancel: the draft sheet over compose, the tab still hidden.
    ASSERT_TRUE(uitest::activate(*window, u"composeCancelButton"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::findVisible(*window, u"Save Draft"_s) && ui::Animation::runningCount() == 0; }));
    EXPECT_TRUE(slideOut->grabTabHidden()) << "the tab floats over the sheet";
    EXPECT_TRUE(composition_.delegate->restoreGrabTabOnActionSheetDismiss());
    uitest::saveScreenshot(surface, u"assembled-menu-tab-over-sheet"_s);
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
    uitest::saveScreenshot(surface, u"assembled-menu-tab-back"_s);

    // An alert over the mail client: hidden until its button closes it.
    composition_.shell->showAlert(u"Teku Mail"_s, tag_);
    ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::findVisible(*window, u"AlertAction:OK"_s); }));
    EXPECT_TRUE(slideOut->grabTabHidden()) << "the tab floats over the alert";
    ASSERT_TRUE(uitest::activate(*window, u"AlertAction:OK"_s));
    EXPECT_TRUE(testsupport::waitUntil([&] { return !slideOut->grabTabHidden(); }));
}

// A mail link to 2,600 recipients after a passed run (a reply to all of a large list takes the same
// path): compose comes up with every one of them in its To row, whose preview names the first and
// counts the rest; a real tap on the preview shows the row's tokens. Each token added laid out every
// token twice before, which kept the main thread 71 s (release build) for this link and had this
// case wait past its bound.
TEST_F(AssembledClient, AMailLinkToThousandsOfRecipientsOpensComposeWithThemAll) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    constexpr int kRecipients = 2600;
    QStringList to;
    for (int i = 0; i < kRecipients; ++i)
        to << u"person%1@example.test"_s.arg(i);
    composition_.handleRequest(InstanceChannel::Request{
        InstanceChannel::Request::Kind::Url, u"tvnmail:?to="_s + to.join(u',') + u"&subject="_s +
                                                 QString::fromLatin1(QUrl::toPercentEncoding(tag_))});
    const auto window = mailWindow();
    ASSERT_NE(window, nullptr);
    // The first start's notice comes over the mail window first: a new user answers it.
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    NewMessageViewController* compose = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* root = window->rootViewController().get();
            compose = root ? dynamic_cast<NewMessageViewController*>(root->topmostViewController()) : nullptr;
            return compose && compose->richTextEditor() && compose->richTextEditor()->isPageLoaded();
        },
        60));
    window->layoutIfNeeded();
    RXTokenField* field = compose->toTokenFieldCell()->tokenField();
    ASSERT_EQ(field->tokenCount(), size_t(kRecipients));
    QStringList shown;
    for (const auto& token : field->tokens())
        shown << token->recipient().emailAddress();
    shown.sort();
    to.sort();
    EXPECT_EQ(shown, to) << "every recipient once (the message keeps them unordered)";
    EXPECT_TRUE(compose->sendBarButtonItem()->isEnabled());
    QString why;
    ui::View* preview = uitest::findVisible(*window, u"composeMessageToPreviewCell"_s, &why);
    ASSERT_NE(preview, nullptr) << why.toStdString();
    const QString previewText = compose->toPreviewTextCell()->textField()->text();
    EXPECT_TRUE(previewText.startsWith(field->tokens().front()->recipient().emailAddress()))
        << previewText.toStdString();
    EXPECT_TRUE(previewText.contains(u" more"_s)) << previewText.toStdString();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"assembled-link-2600-recipients"_s);

    uitest::tap(*preview);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return field->isEditing() && compose->toFieldDisplayMode() == 0; }));
    window->layoutIfNeeded();
    EXPECT_GT(field->numberOfLines(), kRecipients / 8);
    EXPECT_NE(uitest::findVisible(*window, field->tokens().front()->title(), &why), nullptr)
        << why.toStdString();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"assembled-link-2600-recipients-tokens"_s);
}

// Files handed over by path after a passed run, as a second start hands them over: the application's
// own environment (/proc/self/environ) and a sparse file of 4 GiB are refused, each with an alert that
// says why, which a real tap on OK closes; no mail is made of them. The environment was attached to a
// new mail, and the sparse file copied on the main thread for 36 s.
TEST_F(AssembledClient, FilesHandedOverThatCannotBeAttachedAreRefusedWithTheirReason) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString sparse = folder.filePath(u"backup.img"_s);
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(4LL * 1024 * 1024 * 1024));
    }
    const struct {
        QString path;
        QString reason;
        QString screenshot;
    } files[] = {
        {u"/proc/self/environ"_s,
         u"\u201Cenviron\u201D belongs to the system, not to a disk: it cannot be attached."_s,
         u"assembled-file-refused-environ"_s},
        {sparse, u"\u201Cbackup.img\u201D is larger than the 100 MB an attachment may have."_s,
         u"assembled-file-refused-too-large"_s},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.path.toStdString());
        composition_.handleRequest(InstanceChannel::Request{InstanceChannel::Request::Kind::Url, c.path});
        ASSERT_TRUE(delegate->isMailClientStarted());
        const auto window = mailWindow();
        ASSERT_NE(window, nullptr);
        QString why;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return uitest::findVisible(*window, c.reason, &why) != nullptr; }, 30))
            << why.toStdString();
        EXPECT_NE(uitest::findVisible(*window, u"Unable to attach file."_s, &why), nullptr)
            << why.toStdString();
        uitest::saveScreenshot(ui::WindowSurface::mainSurface().snapshot(), c.screenshot);
        ASSERT_TRUE(uitest::activate(*window, u"OK"_s));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return uitest::findVisible(*window, c.reason) == nullptr; }));
        auto* root = window->rootViewController().get();
        EXPECT_EQ(dynamic_cast<NewMessageViewController*>(root ? root->topmostViewController() : nullptr),
                  nullptr)
            << "no mail is made of it";
    }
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
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"assembled-quick-action-inbox"_s);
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

// The case's mail beneath a screenful of newer mail in the Inbox as a new user finds it (threaded,
// one row per conversation): its row is scrolled to and shown, as a person scrolls to it. (Other
// cases and test binaries deliver to alice at any time, so under a whole run's load a case's mail
// is soon beneath theirs; rows sought as messages alone were never found among the conversations.)
TEST_F(AssembledClient, ACasesMailBeneathAScreenfulOfNewerMailIsScrolledToInTheThreadedInbox) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString beneath = u"Beneath "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, beneath});
    fnd::MainLoop::runFor(1.2); // the server's receive times have whole seconds
    QString newest;
    for (int i = 1; i <= 14; ++i) {
        newest = u"Above "_s + tag_ + u' ' + QString::number(i);
        sogomail::pythonTool(kPeerScript, {u"deliver"_s, newest});
    }
    showInbox();
    ASSERT_TRUE(waitForTheInboxRow(newest));
    const auto window = mailWindow();
    ASSERT_NE(window, nullptr);
    auto* list =
        dynamic_cast<MessageFolderViewController*>(window->rootViewController()->topmostViewController());
    ASSERT_NE(list, nullptr);
    list->tableView()->setContentOffset({0, 0});
    window->layoutIfNeeded();
    EXPECT_FALSE(uitest::findVisible(*window, beneath)) << "the case's mail is beneath the rows in sight";
    EXPECT_TRUE(waitForTheInboxRow(beneath, 30));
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

    const size_t before = testsupport::loggedLines().size();
    beginANewProcess();
    ASSERT_NO_FATAL_FAILURE(launch());
    showInbox();
    // New mail once the mail client runs.
    const QString subject = u"Normal start "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject});
    ASSERT_TRUE(waitForTheInboxRow(subject));
    ASSERT_TRUE(waitForTheSyncsToEnd());
    fnd::MainLoop::runFor(1); // what is logged a moment after a sync ended (a failure's alert)
    const auto lines = testsupport::loggedLines();
    QStringList errors;
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].level <= TVNLOG_ERROR)
            errors << lines[i].text;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"assembled-normal-start-inbox"_s);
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

// The notice of the first start ("TekuMail is Now Teku Mail"), raised while the diagnostics window
// was still the key window, shows over the mail client's window, which is brought up in front of it;
// the diagnostics window is left as it was. OK closes it, and the mail window then takes clicks (a
// click on the search field starts a search). Before, on the diagnostics screen, its user agent
// (wider than its row) ends in an ellipsis: nothing of it is drawn up to the edge of its field.
TEST_F(AssembledClient, TheRenamingNoticeShowsOverTheMailWindowAndOKGivesItBack) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    {
        auto diagnostics = delegate->window();
        ui::TextField* agent = nullptr;
        for (QWidget* widget : diagnostics->findChildren<QWidget*>())
            if (auto* field = dynamic_cast<ui::TextField*>(widget);
                field && field->accessibilityIdentifier() == u"EASTestUserAgent"_s)
                agent = field;
        ASSERT_NE(agent, nullptr);
        if (auto* table = agent->firstSuperviewOfKind<ui::TableView>())
            table->scrollRectToVisible(agent->convertRectToView(agent->bounds(), table), false);
        diagnostics->layoutIfNeeded();
        QWidget* editor = agent->editor();
        const QFontMetricsF metrics(editor->font());
        ASSERT_GT(metrics.horizontalAdvance(agent->text()), editor->width() - 4)
            << "the user agent is wider than its field here";
        const QImage shot = editor->grab().toImage();
        const auto inkInColumns = [&](int from, int to) {
            for (int x = std::max(0, from); x < std::min(shot.width(), to); ++x)
                for (int y = 0; y < shot.height(); ++y)
                    if (qGray(shot.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        const int end = shot.width() - int(2 * shot.devicePixelRatio());
        EXPECT_FALSE(inkInColumns(end - int(2 * shot.devicePixelRatio()), shot.width()))
            << "the text runs up to the field's edge, cut without an ellipsis";
        EXPECT_TRUE(inkInColumns(end - int(24 * shot.devicePixelRatio()), end)) << "its end is drawn";
        uitest::saveScreenshot(*diagnostics, u"first-hour-user-agent"_s);
    }
    const auto diagnostics = delegate->diagnosticsWindow();
    ASSERT_NO_FATAL_FAILURE(startTheMailClient(0));
    const auto window = mailWindow();
    ASSERT_NE(window, diagnostics);
    QString why;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            settled();
            return uitest::findVisible(*window, u"TekuMail is Now Teku Mail"_s, &why) != nullptr;
        },
        30))
        << "the notice over the mail window: " << why.toStdString();
    EXPECT_EQ(uitest::findVisible(*diagnostics, u"TekuMail is Now Teku Mail"_s), nullptr)
        << "not left in the diagnostics window behind";
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"first-hour-renaming-notice"_s);
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
    // The window takes clicks again: the search field starts a search.
    MessageFolderViewController* list = inbox();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->messageSearchDisplayController() && settled(); }));
    MessageSearchDisplayController* search = list->messageSearchDisplayController();
    ASSERT_NO_FATAL_FAILURE(
        clickAt(*window, uitest::visibleRectInWindow(*search->searchBar()->searchField(), *window).center()));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return search->searchDisplayController().isActive() && settled(); }));
    EXPECT_TRUE(search->searchBar()->searchField()->isFirstResponder());
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"first-hour-after-the-notice"_s);
}

// Every list of the mail client scrolls by the mouse wheel and the touchpad under the menu layer's
// window: the Inbox (with eight messages of the case's beside the others' mail), the results of a
// search for the case's tag, Mailboxes, Settings and Contacts. The search's results are whole rows
// in both sections: the local hits above "MORE RESULTS" and the server's below (the same messages),
// each row's name, subject and preview visible, nothing of the list behind showing between the
// search bar's scope bar and the first row.
TEST_F(AssembledClient, EveryListScrollsByWheelAndTouchpadAndSearchRowsAreWhole) {
    constexpr int kCount = 8;
    ASSERT_NO_FATAL_FAILURE(passARun());
    ASSERT_NO_FATAL_FAILURE(startTheMailClient(kCount));
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    const auto window = mailWindow();
    ASSERT_TRUE(waitForTheCasesMail(kCount));
    MessageFolderViewController* list = inbox();
    ASSERT_NO_FATAL_FAILURE(expectScrollsByWheelAndTouchpad(*window, *list->tableView(), "Inbox"));

    // A search for the case's tag, typed into the search field.
    list->tableView()->setContentOffset(QPointF());
    MessageSearchDisplayController* search = list->messageSearchDisplayController();
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    ASSERT_NO_FATAL_FAILURE(
        clickAt(*window, uitest::visibleRectInWindow(*search->searchBar()->searchField(), *window).center()));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return search->searchDisplayController().isActive() && settled(); }));
    uitest::typeText(search->searchBar()->searchField()->editor(), tag_);
    ui::TableView& results = *search->tableView();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            testsupport::drainMainQueue();
            ServerSearchController* server = search->serverSearchController();
            return server && server->searchStatus() == ServerSearchController::Complete &&
                   results.numberOfRowsInSection(SearchDisplayAndDelegate::kLocalSection) == kCount &&
                   results.numberOfRowsInSection(SearchDisplayAndDelegate::kServerSection) == kCount &&
                   settled();
        },
        90))
        << "local " << results.numberOfRowsInSection(SearchDisplayAndDelegate::kLocalSection) << ", server "
        << results.numberOfRowsInSection(SearchDisplayAndDelegate::kServerSection);
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"first-hour-search-results"_s);
    QString why;
    EXPECT_TRUE(uitest::findVisible(*window, u"SearchBarScopeBar"_s, &why)) << why.toStdString();
    const QRectF bar = search->searchBar()->convertRectToView(search->searchBar()->bounds(), nullptr);
    const QRectF shownResults = uitest::visibleRectInWindow(results, *window);
    EXPECT_DOUBLE_EQ(shownResults.top(), bar.bottom()) << "the results begin under the search bar";
    // Each row shown whole, name, subject and preview, in both sections (scrolled to in turn).
    for (const qsizetype section :
         {SearchDisplayAndDelegate::kLocalSection, SearchDisplayAndDelegate::kServerSection})
        for (qsizetype row = 0; row < kCount; ++row) {
            SCOPED_TRACE(testing::Message() << "section " << section << ", row " << row);
            results.scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::Middle, false);
            window->layoutIfNeeded();
            auto* cell = dynamic_cast<MessageCell*>(results.cellForRowAtIndexPath({section, row}));
            ASSERT_NE(cell, nullptr);
            EXPECT_TRUE(cell->subject().startsWith(u"Hour "_s + tag_)) << cell->subject().toStdString();
            EXPECT_EQ(cell->frame().height(), MessageCell::heightForCell()) << "a whole message row";
            for (ui::Label* part : {cell->displayNameLabel(), cell->subjectLabel(), cell->previewLabel()}) {
                const QString reason = uitest::whyNotVisible(*part, *window);
                EXPECT_TRUE(reason.isEmpty()) << part->accessibilityIdentifier().toStdString() << " \""
                                              << part->text().toStdString() << "\": " << reason.toStdString();
            }
        }
    results.setContentOffset(QPointF());
    ASSERT_NO_FATAL_FAILURE(expectScrollsByWheelAndTouchpad(*window, results, "search results"));
    ASSERT_NO_FATAL_FAILURE(clickOn(*window, u"Cancel"_s));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !search->searchDisplayController().isActive() && settled(); }));

    // Mailboxes: the folder button's list of the account's folders (the list's navigation goes back
    // to it).
    ui::NavigationController* mail = list->navigationController();
    ASSERT_NE(mail, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickOn(*window, u"folderButtonIdentifier"_s));
    FolderSelectorViewController* folders = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        folders = dynamic_cast<FolderSelectorViewController*>(mail->topViewController());
        return folders && settled();
    }));
    ASSERT_NO_FATAL_FAILURE(expectScrollsByWheelAndTouchpad(*window, *folders->tableView(), "Mailboxes"));

    // Settings and Contacts, from the slide-out menu.
    const auto panes = composition_.home.mailInterface->panes();
    ASSERT_NO_FATAL_FAILURE(openTheMenu());
    ASSERT_NO_FATAL_FAILURE(
        clickOn(*composition_.home.mailInterface->menuWindowIPhone(), u"kSettingsButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window->rootViewController() == panes->settingsNavigationController() && settled(); }));
    auto* settings = dynamic_cast<SettingsViewController*>(panes->settingsViewController().get());
    ASSERT_NE(settings, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectScrollsByWheelAndTouchpad(*window, *settings->tableView(), "Settings"));
    ASSERT_NO_FATAL_FAILURE(openTheMenu());
    ASSERT_NO_FATAL_FAILURE(clickOn(*composition_.home.mailInterface->menuWindowIPhone(),
                                    u"GrabTabContactsNavigationIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return window->rootViewController() == panes->contactsNavigationController() && settled(); }));
    auto* navigation = dynamic_cast<ui::NavigationController*>(panes->contactsNavigationController().get());
    ASSERT_NE(navigation, nullptr);
    auto* contacts = dynamic_cast<ContactFolderViewController*>(navigation->topViewController());
    ASSERT_NE(contacts, nullptr);
    ASSERT_NO_FATAL_FAILURE(expectScrollsByWheelAndTouchpad(*window, *contacts->tableView(), "Contacts"));
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"first-hour-contacts"_s);
}

// A message's page stays under what is laid over it: the sheet of the toolbar's Delete covers it
// (its dimming and its buttons above the page's text). On the desktop's OpenGL composition (X11) a
// page drawn translucent is drawn above every widget of its window; the body's page is opaque in
// the message view's own background colour.
TEST_F(AssembledClient, TheMessagePageStaysUnderTheSheetLaidOverIt) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    ASSERT_NO_FATAL_FAILURE(startTheMailClient(1));
    ASSERT_NO_FATAL_FAILURE(answerTheNotice());
    const auto window = mailWindow();
    ASSERT_TRUE(waitForTheCasesMail(1));
    MessageFolderViewController* list = inbox();
    ui::TableView& table = *list->tableView();
    const qsizetype row = rowOf(*list, subjectOf(1));
    table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    ASSERT_NO_FATAL_FAILURE(
        clickAt(*window, table.convertRectToView(table.rectForRowAtIndexPath({0, row}), nullptr).center()));
    MessageViewController* message = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* navigation = list->navigationController();
            message =
                navigation ? dynamic_cast<MessageViewController*>(navigation->topViewController()) : nullptr;
            return message && settled() &&
                   message->bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone &&
                   !message->bodyWebView()->isLoading();
        },
        60));
    ui::WebEngineView* page = message->bodyWebView();
    ASSERT_NE(page->contentWidget(), nullptr);
    EXPECT_FALSE(page->contentWidget()->testAttribute(Qt::WA_AlwaysStackOnTop))
        << "the page is not drawn above the widgets laid over it";
    EXPECT_EQ(page->engineView()->page()->backgroundColor(), QColor(Qt::white));
    ASSERT_TRUE(uitest::waitForPaintedText(*window, 120));
    ASSERT_NO_FATAL_FAILURE(clickOn(*window, u"kTrashButtonIdentifier"_s));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settled() && findInMailWindow(u"Delete Message"_s) && shownWhole(u"Cancel"_s); }, 20));
    uitest::saveScreenshot(ui::WindowSurface::mainSurface(), u"first-hour-sheet-over-the-message"_s);
    ASSERT_NO_FATAL_FAILURE(clickOn(*window, u"Cancel"_s));
}

// What the application's overlay shows: after each call to the overlay the application installed
// (which builds its views on the main queue), the title its views show then, read on the main queue
// right after they were built; `firstShown` is called there with each title the first time.
class ShownTitles : public EASProgressIndicator::Display {
public:
    ShownTitles(std::shared_ptr<EASProgressIndicator::Display> overlay,
                std::function<void(const QString&)> firstShown)
        : overlay_(std::move(overlay))
        , firstShown_(std::move(firstShown)) {}
    void displayGlobalProgressIndicator(const QString& title, const QString& subtitle) override {
        overlay_->displayGlobalProgressIndicator(title, subtitle);
        const std::weak_ptr<Guarded> shown = shown_;
        fnd::DispatchQueue::main()->async([shown, firstShown = firstShown_] {
            const auto titles = shown.lock();
            ui::Window* window = ui::Application::sharedApplication().keyWindow();
            if (!titles || !window)
                return;
            for (const auto& view : window->subviews())
                if (view->accessibilityIdentifier() ==
                    QString::fromUtf16(EASProgressOverlay::kTitleIdentifier))
                    if (auto* label = dynamic_cast<ui::Label*>(view.get());
                        label && !titles->contains(label->text())) {
                        titles->append(label->text());
                        firstShown(label->text());
                    }
        });
    }
    void dismissGlobalHud() override { overlay_->dismissGlobalHud(); }
    QStringList titles() const { return *shown_; }

private:
    using Guarded = QStringList;
    std::shared_ptr<EASProgressIndicator::Display> overlay_;
    std::function<void(const QString&)> firstShown_;
    std::shared_ptr<Guarded> shown_ = std::make_shared<Guarded>();
};

// The overlay of a run names each server as it was typed, its colons kept: the real server at
// "127.0.0.1:<port>" (which passes) and the IPv6 loopback "[::1]:<port>" (where nothing answers, so
// that row fails) are shown whole, neither as "127.0.0.1<port>" nor "[1]<port>", and the set-up's
// steps name the IPv6 host "::1", not "1".
TEST_F(AssembledClient, TheOverlayNamesEachServerWithItsColons) {
    const QString port = QString::number(sogo::kHttpPort);
    const QStringList typed = {u"127.0.0.1:"_s + port, u"[::1]:"_s + port};
    ASSERT_NO_FATAL_FAILURE(launchAndType(typed, sogo::kUser, u"EXAMPLE"_s, sogo::kPassword));
    const auto overlay = EASProgressIndicator::display();
    ASSERT_TRUE(overlay) << "the application installed its overlay";
    int shots = 0;
    const auto shown = std::make_shared<ShownTitles>(overlay, [&](const QString&) {
        delegate->window()->layoutIfNeeded();
        saveScreenshot(u"assembled-overlay-title-"_s + QString::number(++shots));
    });
    EASProgressIndicator::setDisplay(shown);
    const std::shared_ptr<void> restore(nullptr,
                                        [overlay](void*) { EASProgressIndicator::setDisplay(overlay); });
    ASSERT_NO_FATAL_FAILURE(clickDiagnose());
    ASSERT_NE(waitForTheReport(), nullptr);
    const QStringList titles = shown->titles();
    EXPECT_TRUE(titles.contains(typed[0] + u' ')) << titles.join(u" | "_s).toStdString();
    EXPECT_TRUE(titles.contains(typed[1] + u' ')) << titles.join(u" | "_s).toStdString();
    // The set-up's own steps name the host: the IPv6 one as "::1".
    EXPECT_TRUE(titles.contains(u"::1 "_s)) << titles.join(u" | "_s).toStdString();
    EXPECT_EQ(screen->serverTestsPassed().size(), 1u);
    EXPECT_EQ(screen->serverTestsFailed().size(), 1u);
}

} // namespace assembled_client_sogo_test
