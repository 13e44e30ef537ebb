// What the composed message-screen cases share: a new account on the real server (SOGo on
// loopback) at the case's ActiveSync version, the application composed as main() composes it, its
// mail pane in a window of the look's size showing alice's Inbox, mails of the case's own put into
// the Inbox over IMAP (case_mails.py), synced on a worker queue as the application syncs, and the
// message screen opened with a real tap on a message's row.
#pragma once

#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "mail/MessageItem.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/webengine/WebEngineView.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <gtest/gtest.h>

namespace composedmailpane {

// The case's mails over IMAP and what python3's email package reads of them.
inline QByteArray caseMails(const QStringList& arguments) {
    return sogomail::pythonTool(QStringLiteral(VESQUOR_CASE_MAILS_SCRIPT), arguments);
}

// The paragraphs and link addresses the email package reads in the mail with that subject.
struct ReadBody {
    QStringList paragraphs;
    QStringList links;
};
inline ReadBody emailPackageBody(const QString& subject) {
    const QJsonObject read = QJsonDocument::fromJson(caseMails({QStringLiteral("text"), subject})).object();
    ReadBody body;
    for (const auto& p : read.value(QStringLiteral("paragraphs")).toArray())
        body.paragraphs << p.toString();
    for (const auto& l : read.value(QStringLiteral("links")).toArray())
        body.links << l.toString();
    return body;
}

class ComposedMailPane : public sogomail::InboxWithDownloadsTest {
protected:
    ComposedMailPane(QString tagPrefix, QString version)
        : InboxWithDownloadsTest(std::move(tagPrefix), std::move(version)) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        Settings::setOrganizeByThread(false);
        // The list sees what the syncs save in their own contexts.
        stack()->registerForSaveMerges();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (window && window->rootViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        window.reset();
        list.reset();
        if (composition)
            composition->tearDown();
        composition.reset();
        look.reset();
        QCoreApplication::sendPostedEvents();
        stack()->unregisterForSaveMerges();
        InboxWithDownloadsTest::TearDown();
    }

    // The application composed in the look, its mail pane showing alice's Inbox.
    void startWithInbox(const uitest::Look& wanted) {
        look.emplace(wanted);
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        const auto panes = std::dynamic_pointer_cast<MailListPanes>(composition->home.mailInterface->panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : composition->shell->messageFolderNavigationController());
        composition->shell->showInbox(inboxId);
        list = panes->messageFolderViewController();
        navigation = panes->messageNavigationController().get();
        window->layoutIfNeeded();
    }
    // Syncs the Inbox until every subject is listed.
    void syncUntilListed(const QStringList& subjects) {
        const auto allListed = [&] {
            for (const QString& subject : subjects)
                if (rowOf(subject) < 0)
                    return false;
            return true;
        };
        for (int round = 0; round < 15 && !allListed(); ++round) {
            ASSERT_TRUE(sync());
            testsupport::waitUntil(allListed, 2);
        }
        ASSERT_TRUE(allListed()) << "the case's messages did not all arrive";
    }
    // On a worker queue, as the application syncs.
    bool sync() {
        fnd::Error error;
        bool synced = false;
        testsupport::runOffMainThread(
            [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
        EXPECT_TRUE(synced) << error.description().toStdString();
        return synced;
    }
    qsizetype rowOf(const QString& wanted) {
        ui::TableView& table = *list->tableView();
        for (qsizetype row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (const auto message =
                    std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
                message && message->subject() == wanted)
                return row;
        return -1;
    }
    bool settled() {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // The message screen showing the message with that subject: pushed by the phone's list, the
    // tablet's pane.
    MessageViewController* shownScreen(const QString& subject) {
        auto* screen = dynamic_cast<MessageViewController*>(list->messageViewController()
                                                                ? list->messageViewController().get()
                                                                : navigation->topViewController());
        return screen && screen->message() && screen->message()->subject() == subject ? screen : nullptr;
    }
    // A real tap on the message's row, then the screen with its page loaded.
    MessageViewController* openMessage(const QString& subject) {
        const qsizetype row = rowOf(subject);
        EXPECT_GE(row, 0) << subject.toStdString();
        if (row < 0)
            return nullptr;
        ui::TableView& table = *list->tableView();
        table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return settled(); }));
        uitest::tapAt(*window,
                      table.convertRectToView(table.rectForRowAtIndexPath({0, row}), nullptr).center());
        MessageViewController* screen = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                screen = shownScreen(subject);
                return screen && settled() &&
                       screen->bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone &&
                       !screen->bodyWebView()->isLoading();
            },
            60));
        return screen;
    }
    // Back to the list: the phone's back control; the tablet's list stays beside the message.
    void backToList() {
        if (tablet)
            return;
        ASSERT_TRUE(uitest::activate(*window, QStringLiteral("NavigationBarBackButton")));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return navigation->topViewController() == list.get() && settled(); }));
    }

    std::optional<uitest::LookSetUp> look;
    std::optional<ApplicationComposition> composition;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MessageFolderViewController> list;
    ui::NavigationController* navigation = nullptr;
    bool tablet = false;
};

} // namespace composedmailpane
