// The application as it composes itself (ApplicationComposition, as main() does), driven as a user
// drives it against the real ActiveSync server: a passed diagnostics run sets up alice's account;
// then a mail link handed to the application opens compose in the mail client's own window beside
// the diagnostics window, and what Send accepts reaches bob (read over IMAP); a quick action opens
// the Inbox with the server's mail. No stand-in for anything the composition installs.
#include "SogoMailFixture.h"
#include "SogoPeer.h"
#include "ToolAsAUserFixture.h"
#include "activesync/ascontroller/ASController.h"
#include "app/composition/ApplicationComposition.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/InstanceChannel.h"
#include "mail/MessageItem.h"
#include "platform/foundation/Url.h"
#include "platform/ui/WindowSurface.h"
#include "store/TKUserManager.h"
#include "ui/compose/NewMessageViewController.h"
#include "ui/maillist/MessageFolderViewController.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUrl>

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

// A quick action after a passed run opens the Inbox in the mail client's window, with the server's
// mail in it (a message of the case's own, put into alice's Inbox).
TEST_F(AssembledClient, AQuickActionOpensTheInboxWithTheServersMail) {
    ASSERT_NO_FATAL_FAILURE(passARun());
    const QString subject = u"Inbox "_s + tag_;
    sogomail::pythonTool(kPeerScript, {u"deliver"_s, subject}); // from bob to alice
    composition_.handleRequest(InstanceChannel::Request{InstanceChannel::Request::Kind::Action,
                                                        QString::fromUtf16(AppDelegate::kShortcutShowInbox)});
    const auto window = mailWindow();
    ASSERT_NE(window, nullptr);
    QString why;
    // The Inbox is shared with the other cases, whose mail can come in above the case's while it
    // waits: once the case's row is in the list it is brought into sight, as a person scrolls to it.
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
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            bringIntoSight();
            return uitest::findVisible(*window, subject, &why) != nullptr;
        },
        90))
        << why.toStdString();
    uitest::saveScreenshot(ui::WindowSurface::mainSurface().snapshot(), u"assembled-quick-action-inbox"_s);
}

} // namespace assembled_client_sogo_test
