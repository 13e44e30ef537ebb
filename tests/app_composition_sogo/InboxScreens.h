// The application as it composes itself (ApplicationComposition::compose()) with its mail pane on
// alice's Inbox of the real server (SOGo on loopback), in a look: the mails a case put there synced,
// a mail's row tapped as a person taps it, its message screen found where the look shows it (pushed
// on the phone, the split's detail on the tablet).
#pragma once

#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/process/ProcessModelServices.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKUserManager.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"

#include <gtest/gtest.h>

namespace inbox_screens {

using namespace Qt::StringLiterals;

class InboxScreens : public sogomail::InboxWithDownloadsTest {
protected:
    explicit InboxScreens(QString tagPrefix)
        : InboxWithDownloadsTest(std::move(tagPrefix)) {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(InboxWithDownloadsTest::SetUp());
        Settings::setAutoDownloadAttachmentsOnWifi(false);
        // The Inbox as a list of mails (not of conversations), so that a mail's row is found by its subject.
        threads = Settings::OrganizeByThread();
        Settings::setOrganizeByThread(false);
        stack()->registerForSaveMerges();
        TKUserManager::sharedInstance().setLoggedOnAccountId(accountId);
    }
    void TearDown() override {
        closeApplication();
        stack()->unregisterForSaveMerges();
        Settings::setOrganizeByThread(threads);
        Settings::clearCachedSettings();
        InboxWithDownloadsTest::TearDown();
    }
    void closeApplication() {
        if (window && window->rootViewController())
            window->rootViewController()->dismissViewControllerAnimated(false);
        window.reset();
        if (composition)
            composition->tearDown();
        composition.reset();
        look.reset();
        QCoreApplication::sendPostedEvents();
    }
    bool settled() {
        window->layoutIfNeeded();
        return ui::Animation::runningCount() == 0;
    }
    // Syncs the Inbox (on a worker queue, as the application does) until every subject is stored.
    bool syncUntilStored(const QStringList& subjects) {
        for (int round = 0; round < 15; ++round) {
            fnd::Error error;
            bool synced = false;
            testsupport::runOffMainThread(
                [&] { synced = setuptestsupport::syncFolderContent(accountId, {inboxId}, nullptr, &error); });
            EXPECT_TRUE(synced) << error.description().toStdString();
            testsupport::drainMainQueue();
            bool all = true;
            for (const QString& subject : subjects) {
                auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
                request.predicate = store::key(_MessageItemAttributes::subject) == subject;
                const auto found =
                    StoreLog::fetchFirst<MessageItem>(stack()->managedObjectContext(), request);
                all = all && found && !found->fileAttachments().empty();
            }
            if (all)
                return true;
        }
        return false;
    }
    // The application composed in the look, its mail pane on the Inbox.
    void start(const uitest::Look& wanted) {
        look.emplace(wanted);
        composition.emplace(ApplicationComposition::compose(processModelServices()));
        panes = std::dynamic_pointer_cast<MailListPanes>(composition->home.mailInterface->panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        const bool tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : composition->shell->messageFolderNavigationController());
        composition->shell->showInbox(inboxId);
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    }
    // A real tap on the Inbox row of the subject (brought into sight first, as a person scrolls).
    void tapRow(const QString& subject) {
        MessageFolderViewController* list = panes->messageFolderViewController().get();
        ASSERT_TRUE(list);
        QRectF rect;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                ui::TableView* table = list->tableView();
                for (qsizetype row = 0; table && row < table->numberOfRowsInSection(0); ++row)
                    if (const auto message =
                            std::dynamic_pointer_cast<MessageItem>(list->objectAtIndexPath({0, row}));
                        message && message->subject() == subject) {
                        table->scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Middle, false);
                        window->layoutIfNeeded();
                        rect = table->convertRectToView(table->rectForRowAtIndexPath({0, row}), nullptr);
                        return true;
                    }
                return false;
            },
            60))
            << "the mail is not in the Inbox list";
        uitest::tapAt(*window, rect.center());
    }
    // The message screen shown in the window (pushed, or the split's detail).
    static MessageViewController* shownMessage(ui::ViewController* screen) {
        if (!screen)
            return nullptr;
        if (auto* found = shownMessage(screen->presentedViewController()))
            return found;
        for (const auto& child : screen->childViewControllers())
            if (auto* found = shownMessage(child.get()))
                return found;
        auto* message = dynamic_cast<MessageViewController*>(screen);
        return message && message->isViewLoaded() && message->view()->window() ? message : nullptr;
    }
    // The mail of the subject opened from the Inbox with a real tap on its row: its message screen.
    MessageViewController* openMessage(const QString& subject) {
        tapRow(subject);
        MessageViewController* screen = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                screen = shownMessage(window->rootViewController().get());
                return screen && screen->attachmentSlot() && settled();
            },
            60))
            << "no message screen";
        return screen;
    }
    std::optional<uitest::LookSetUp> look;
    std::optional<ApplicationComposition> composition;
    std::shared_ptr<MailListPanes> panes;
    std::shared_ptr<ui::Window> window;
    bool threads = false;
};

} // namespace inbox_screens
