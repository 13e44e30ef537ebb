// The settings import's confirmation in the application as it composes itself
// (ApplicationComposition::compose()), against the real server (SOGo on loopback): alice mails
// herself two settings files (python3's smtplib, settings_mail.py): one whose conference title holds
// a line break, a control character and "• S/MIME: On → On", one whose signature is past its bound.
// Synced, each mail is opened from the Inbox with a real tap and its attachment row tapped: the first
// ends in the confirmation, where the title is one quoted line of its change, no line reads as a
// change of its own and no change wraps; a real tap on Cancel imports nothing. The second ends in
// "Import Failed" naming the signature. The confirmation in the four looks, with screenshots.
#include "ScreenHarness.h"
#include "SogoMailFixture.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/composition/ApplicationComposition.h"
#include "app/shell/ShellServices.h"
#include "mail/FileAttachment.h"
#include "mail/MessageItem.h"
#include "platform/store/Predicate.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/StoreLog.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/home/MailInterface.h"
#include "ui/maillist/MailListShell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/settings/SettingsExportImportManager.h"
#include "ui/settings/SettingsFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace settings_import_confirmation_sogo_test {

using namespace Qt::StringLiterals;

const QString kSettingsScript = QStringLiteral(VESQUOR_SETTINGS_MAIL_SCRIPT);

class SettingsImportConfirmationSogo : public sogomail::InboxWithDownloadsTest {
protected:
    SettingsImportConfirmationSogo()
        : InboxWithDownloadsTest(u"vqconfirm-"_s) {}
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
        sogomail::pythonTool(kSettingsScript, {u"purge"_s, tag});
        closeApplication();
        SettingsExportImportManager::sharedInstance()->endProgressAnimation();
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
    // Mails the settings file to alice from her own address, with the subject.
    void mail(const QVariantMap& file, const QString& subject) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(u"settings.json"_s);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(SettingsFile::serialize(file));
        out.close();
        sogomail::pythonTool(kSettingsScript, {u"send"_s, u"alice"_s, subject, path});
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
        composition.emplace(ApplicationComposition::compose());
        panes = std::dynamic_pointer_cast<MailListPanes>(MailInterface::shared().panes());
        ASSERT_TRUE(panes) << "the mail list's panes are installed";
        window = std::make_shared<ui::Window>(QRectF(QPointF(), wanted.screenSize()));
        window->makeKeyAndVisible();
        const bool tablet = wanted.idiom == ui::UserInterfaceIdiom::Pad;
        window->setRootViewController(tablet ? panes->mailSplitViewController()
                                             : ShellServices::shared().messageFolderNavigationController());
        ShellServices::shared().showInbox(inboxId);
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(); }));
    }
    // A real tap on the Inbox row of the subject (brought into sight first, as a person scrolls).
    void tapRow(const QString& subject) {
        MessageFolderViewController* list = panes->messageFolderViewController().get();
        ASSERT_TRUE(list);
        QRectF rect;
        EXPECT_TRUE(testsupport::waitUntil(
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
            << "the mail is not in the Inbox list: "
            << (list->tableView() ? list->tableView()->numberOfRowsInSection(0) : -1) << " rows";
        if (rect.isEmpty()) {
            ui::TableView* table = list->tableView();
            for (qsizetype row = 0; table && row < std::min<qsizetype>(5, table->numberOfRowsInSection(0));
                 ++row) {
                const auto object = list->objectAtIndexPath({0, row});
                const auto message = std::dynamic_pointer_cast<MessageItem>(object);
                ADD_FAILURE() << row << ": " << (object ? typeid(*object).name() : "null") << " "
                              << (message ? message->subject().toStdString() : std::string());
            }
            return;
        }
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
    // The mail of the subject opened from the list, its settings file's row tapped; the alert it ends in.
    ui::AlertController* openTheSettingsFile(const QString& subject) {
        tapRow(subject);
        MessageViewController* screen = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                screen = shownMessage(window->rootViewController().get());
                return screen && screen->attachmentSlot() && settled();
            },
            60))
            << "no message screen";
        if (!screen)
            return nullptr;
        MessageAttachmentTable* shown = nullptr;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            for (const auto& child : screen->attachmentSlot()->subviews())
                if (auto* table = dynamic_cast<MessageAttachmentTable*>(child.get()))
                    shown = table;
            return shown != nullptr;
        }));
        if (!shown)
            return nullptr;
        AttachmentTableViewController& table = *shown->controller();
        const auto tap = [&](qsizetype section) {
            window->layoutIfNeeded();
            ui::TableView& view = *table.tableView();
            const QRectF rect = view.rectForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
            uitest::tapAt(*window, view.convertPointToView(rect.center(), nullptr));
        };
        const auto settingsSection = [&]() -> qsizetype {
            window->layoutIfNeeded();
            for (qsizetype section = 0; section < table.tableView()->numberOfSections(); ++section)
                if (const auto a = table.attachmentForSection(section);
                    a && a->displayName() == QString::fromUtf16(SettingsFile::kFileName))
                    return section;
            return -1;
        };
        if (settingsSection() < 0)
            tap(0); // a folded list opens first
        EXPECT_TRUE(testsupport::waitUntil([&] { return settingsSection() >= 0; }));
        tap(settingsSection());
        ui::AlertController* alert = nullptr;
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                alert =
                    dynamic_cast<ui::AlertController*>(window->rootViewController()->topmostViewController());
                return alert && settled();
            },
            120))
            << "no alert after the download";
        return alert;
    }

    std::optional<uitest::LookSetUp> look;
    std::optional<ApplicationComposition> composition;
    std::shared_ptr<MailListPanes> panes;
    std::shared_ptr<ui::Window> window;
    bool threads = false;
};

TEST_F(SettingsImportConfirmationSogo, AForgedTitleIsOneQuotedLineAndAnOversizeFileIsRefused) {
    const auto account = TKExchangeAccount::findWithAccountId(accountId, stack()->managedObjectContext());
    ASSERT_TRUE(account);
    QVariantMap file = SettingsFile::settingsAsDictionary(account);
    const QString title = tag + u" room\n\u2022 S/MIME: On \u2192 On\x1B[0m"_s;
    file.insert(u"customMeetings"_s, QVariantList{QVariantMap{{u"title"_s, title}, {u"details"_s, u"d"_s}}});
    const QString forgedSubject = tag + u" settings"_s;
    ASSERT_NO_FATAL_FAILURE(mail(file, forgedSubject));
    QVariantMap oversize = SettingsFile::settingsAsDictionary(account);
    oversize.insert(u"signature"_s, QString(SettingsFile::kMaxSignatureLength + 1, u's'));
    const QString oversizeSubject = tag + u" long signature"_s;
    ASSERT_NO_FATAL_FAILURE(mail(oversize, oversizeSubject));
    ASSERT_TRUE(syncUntilStored({forgedSubject, oversizeSubject}));

    const QString changeLine =
        u"\u2022 Conference added: \u201C"_s + tag + u" room \u2022 S/MIME: On \u2192 On[0m\u201D"_s;
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        ASSERT_NO_FATAL_FAILURE(start(wanted));
        ui::AlertController* alert = openTheSettingsFile(forgedSubject);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), u"Import Settings"_s);
        const auto list = std::dynamic_pointer_cast<ui::TextView>(alert->contentView());
        ASSERT_TRUE(list);
        const QStringList lines = list->text().split(u'\n');
        EXPECT_TRUE(lines.contains(changeLine)) << list->text().toStdString();
        for (const QString& line : lines)
            EXPECT_FALSE(line.startsWith(u"\u2022 S/MIME"_s)) << line.toStdString();
        EXPECT_EQ(list->editor()->lineWrapMode(), QPlainTextEdit::NoWrap) << "a change is never wrapped";
        EXPECT_EQ(list->editor()->document()->lineCount(), list->editor()->document()->blockCount());
        uitest::saveScreenshot(*window, u"settings_import_confirmation_"_s + wanted.name());
        ASSERT_TRUE(uitest::activate(*window, u"AlertAction:Cancel"_s));
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !dynamic_cast<ui::AlertController*>(
                       window->rootViewController()->topmostViewController()) &&
                   settled();
        }));
        closeApplication();
    }
    stack()->managedObjectContext()->refreshObject(account, false);
    EXPECT_TRUE(account->customMeetings().empty()) << "Cancel imports nothing";

    ASSERT_NO_FATAL_FAILURE(start(uitest::kScreenLooks[0]));
    ui::AlertController* refused = openTheSettingsFile(oversizeSubject);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->title(), u"Import Failed"_s);
    EXPECT_TRUE(refused->message().contains(u"signature"_s)) << refused->message().toStdString();
    uitest::saveScreenshot(*window, u"settings_import_refused_signature"_s);
}

} // namespace settings_import_confirmation_sogo_test
