// What the mail list tests share: a real store with the logged-on account and its mail folders (a
// parent with a child and a grandchild among them), mail saved for real (threads, read and flag
// states, importance, attachments, outbox items), the screens the list opens as stand-ins that
// record what they were given, and the list shown in a navigation controller
// with its toolbar, on the phone or beside a pane on the tablet.
#pragma once

#include "../../management/FeatureFlagTestSupport.h"
#include "../folderrefresh/RecordingSyncService.h"
#include "ComposedTabletPanes.h"
#include "MailListDriving.h"
#include "MailListTestServices.h"
#include "ScreenHarness.h"
#include "SqliteQuery.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/services/ClientChangePushService.h"
#include "mail/FileAttachment.h"
#include "mail/MessageEmailAddress.h"
#include "mail/MessageItem.h"
#include "mail/OutboxItem.h"
#include "management/features/FeatureManager.h"
#include "platform/foundation/Locale.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"
#include "store/Folder.h"
#include "store/ManagedObjectConversation.h"
#include "store/Settings.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/maillist/MailListScreens.h"
#include "ui/maillist/MessageCell.h"
#include "ui/maillist/MessageFolderViewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/NavigationTitles.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QVariantAnimation>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace maillist_test {

using namespace Qt::StringLiterals;

// The message screen the list pushes (and the tablet's pane): the subject it shows, and what the
// list gave it.
class MessageScreenStandIn : public ui::ViewController, public MailListMessageScreen {
public:
    std::shared_ptr<MessageItem> shown;
    std::shared_ptr<MessageListPosition> position;
    std::vector<std::shared_ptr<MessageItem>> history;
    bool placeholderHidden = false;

    void loadView() override {
        auto root = std::make_shared<ui::View>();
        root->setBackgroundColor(QColor(0xF4, 0xF1, 0xE8));
        label_ = std::make_shared<ui::Label>();
        label_->setFrame(QRectF(20, 80, 320, 40));
        root->addSubview(label_);
        setView(root);
        refresh();
    }
    void showMessage(const std::shared_ptr<MessageItem>& message) override {
        shown = message;
        history.push_back(message);
        refresh();
    }
    std::shared_ptr<MessageItem> shownMessage() const override { return shown; }
    void hideTapAnyMessageView(bool hide) override { placeholderHidden = hide; }

private:
    void refresh() {
        if (label_)
            label_->setText(shown ? shown->subject() : u"(none)"_s);
    }
    std::shared_ptr<ui::Label> label_;
};

// The screens the list opens, recorded.
struct RecordingScreens {
    struct Compose {
        std::shared_ptr<MessageItem> message;
        ComposeType type;
        bool include;
    };
    std::vector<std::shared_ptr<MessageScreenStandIn>> messageScreens;
    std::vector<QString> titles;
    std::vector<Compose> composed;
    std::vector<std::pair<std::shared_ptr<Folder>, QString>> triaged;

    MailListScreens screens() {
        MailListScreens s;
        s.messageScreen = [this](const std::shared_ptr<MessageItem>& message,
                                 const store::ManagedObjectContextPtr&,
                                 const std::shared_ptr<TKExchangeAccount>&, const QString& title,
                                 const std::shared_ptr<MessageListPosition>& position) {
            auto screen = std::make_shared<MessageScreenStandIn>();
            screen->shown = message;
            screen->position = position;
            messageScreens.push_back(screen);
            titles.push_back(title);
            return screen;
        };
        s.composeScreen = [this](const std::shared_ptr<MessageItem>& message, ComposeType type, bool include,
                                 const store::ManagedObjectContextPtr&) {
            composed.push_back({message, type, include});
            auto screen = std::make_shared<ui::ViewController>();
            screen->setTitle(u"Compose"_s);
            return screen;
        };
        s.triageScreen = [this](const MailListScreens&, const std::shared_ptr<Folder>& folder,
                                const QString& conversationId) {
            triaged.emplace_back(folder, conversationId);
            auto screen = std::make_shared<ui::ViewController>();
            screen->view()->setBackgroundColor(QColor(0x30, 0x30, 0x38));
            return screen;
        };
        return s;
    }
};

struct NewMessage {
    QString subject;
    double minutesAgo = 0;
    bool read = false;
    bool flagged = false;
    QString from = u"Bob Builder"_s;
    QString thread;        // the conversation key; empty: one of its own
    qint32 importance = 1; // 0 low, 1 normal, 2 high
    bool attachment = false;
    QString preview = u"The first words of the body."_s;
};

// A real store with the logged-on account and its folders.
class MailStore {
public:
    // `busyTimeoutMilliseconds`: how long a save waits for a write lock held elsewhere (the store's
    // own default when none; the failed-save cases give half a second). A short wait for every case
    // failed saves whenever the list's own background work wrote a little longer on a loaded machine.
    explicit MailStore(std::optional<int> busyTimeoutMilliseconds = std::nullopt) {
        EXPECT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        auto coordinator = store::PersistentStoreCoordinator::create(stack_->managedObjectModel());
        auto options = PersistentStoreCoordinatorUtils::tekuMailPersistentStoreOptions();
        if (busyTimeoutMilliseconds)
            options.busyTimeoutMilliseconds = *busyTimeoutMilliseconds;
        EXPECT_TRUE(coordinator->addPersistentStore(stack_->storePath(), options));
        stack_->setPersistentStoreCoordinator(coordinator);
        StoreStack::setSharedInstance(stack_);
        Settings::clearCachedSettings();
        context = stack_->managedObjectContext();
        account = TKExchangeAccount::createAccountWithHostname(u"mail.example.test"_s, u"https"_s, 443,
                                                               u"me"_s, u"CORP"_s, QString(), false, context);
        account->setPrimarySMTPAddress(u"me@example.test"_s);
        inbox = folder(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox);
        drafts = folder(u"Drafts"_s, u"drafts"_s, u"0"_s, FolderTypeDrafts);
        sent = folder(u"Sent Items"_s, u"sent"_s, u"0"_s, FolderTypeSentItems);
        trash = folder(u"Deleted Items"_s, u"trash"_s, u"0"_s, FolderTypeDeletedItems);
        outbox = Folder::createClientSideOutboxFolderForAccount(account);
        projects = folder(u"Projects"_s, u"projects"_s, u"0"_s, FolderTypeUserCreatedMail);
        alpha = folder(u"Alpha"_s, u"alpha"_s, u"projects"_s, FolderTypeUserCreatedMail);
        beta = folder(u"Beta"_s, u"beta"_s, u"alpha"_s, FolderTypeUserCreatedMail);
        archive = folder(u"Archive"_s, u"archive"_s, u"0"_s, FolderTypeUserCreatedMail);
        EXPECT_TRUE(context->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account->accountId());
        stack_->registerForSaveMerges();
    }
    ~MailStore() {
        stack_->unregisterForSaveMerges();
        TKUserManager::resetSharedInstanceForTesting();
        StoreStack::setSharedInstance(nullptr);
        context.reset();
        stack_.reset();
    }
    std::shared_ptr<Folder> folder(const QString& name, const QString& id, const QString& parent,
                                   qint32 type) {
        auto f = Folder::createFolderWithDisplayName(name, id, parent, type, u"1"_s, account);
        f->setItemSyncDate(fnd::Date::now().addingTimeInterval(-600));
        return f;
    }
    std::shared_ptr<MessageItem> add(const NewMessage& m, const std::shared_ptr<Folder>& into = nullptr) {
        const auto target = into ? into : inbox;
        auto message = MessageItem::insertInManagedObjectContext(context);
        message->setItemId(u"item-%1"_s.arg(++serial_));
        message->setSubject(m.subject);
        // Below protocol 14.0 a conversation is told by its thread topic.
        message->setThreadTopic(m.thread.isEmpty() ? m.subject : m.thread);
        message->setDateTimeReceived(fnd::Date::now().addingTimeInterval(-60 * m.minutesAgo));
        message->setIsReadValue(m.read);
        message->setIsFlaggedValue(m.flagged);
        message->setImportance(m.importance);
        message->setBodyPreview(m.preview);
        message->setExchangeAccount(account);
        message->setParentFolder(target);
        message->setConversationId(m.thread.isEmpty() ? message->itemId() : m.thread);
        message->setFrom(MessageEmailAddress::createWithEmailAddress(
            m.from.toLower().replace(u' ', u'.') + u"@example.test"_s, m.from, context));
        if (m.attachment) {
            auto file = FileAttachment::insertInManagedObjectContext(context);
            file->setDisplayName(u"report.pdf"_s);
            file->setEstimatedDataSize(120000);
            message->addFileAttachmentsObject(file);
        }
        const auto conversation = ManagedObjectConversation::findOrCreateWithConversationId(
            m.thread.isEmpty() ? message->itemId() : m.thread, target, account);
        conversation->addMessagesObject(message);
        EXPECT_TRUE(context->save());
        return message;
    }
    // Runs the work in a context of a thread of its own and saves it, as a sync does.
    void onWorker(const std::function<void(const store::ManagedObjectContextPtr&)>& work) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            auto own = ManagedObjectContextUtils::createContext();
            work(own);
            EXPECT_TRUE(own->save());
            done = true;
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30));
        worker.join();
    }
    QString storePath() const { return stack_->storePath(); }
    // One column of the messages of a folder as SQLite reads the store file.
    std::vector<QStringList> rows(const QString& sql) const {
        const auto result = testsupport::querySqliteFile(stack_->storePath(), sql);
        return result ? *result : std::vector<QStringList>{};
    }

    store::ManagedObjectContextPtr context;
    std::shared_ptr<TKExchangeAccount> account;
    std::shared_ptr<Folder> inbox, drafts, sent, trash, outbox, projects, alpha, beta, archive;

private:
    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    int serial_ = 0;
};

class MailListFixture : public uitest::ScreenFixture {
protected:
    // `storeBusyTimeoutMilliseconds`: see MailStore.
    explicit MailListFixture(std::optional<int> storeBusyTimeoutMilliseconds = std::nullopt)
        : store(storeBusyTimeoutMilliseconds) {}
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        Settings::setOrganizeByThread(false);
        Settings::setPromptForDelete(true);
        // The flag service asks before a delete in the list, as it does by default.
        auto client = std::make_shared<mgmttest::ScriptedClient>();
        client->flags = {{QString::fromUtf16(mgmt::kFlagAskBeforeDeleteInMessageList), true}};
        LaunchDarklyFeatureManager::setGlobalInstance(LaunchDarklyFeatureManager::create(
            u"mob-key"_s, u"device"_s, u"user"_s, {}, 30, 0, {}, {}, client));
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        list.reset();
        navigation.reset();
        composedPane.reset();
        uitest::ScreenFixture::TearDown();
        composed.reset();
        LaunchDarklyFeatureManager::setGlobalInstance(nullptr);
        qunsetenv("LANGUAGE");
        fnd::Locale::currentLocaleDidChange();
    }
    // The list of the account in a navigation with its toolbar as the window's root.
    MessageFolderViewController& showList(const QString& folderId = QString()) {
        list = std::make_shared<MessageFolderViewController>(
            store.account->accountId(),
            testsupport::withMailListModel(recorded.screens(), store.context, sync));
        if (!folderId.isEmpty())
            list->setFolderId(folderId);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        show(navigation);
        composed.reset(); // a composed tablet of an earlier look of the case, out of the window now
        window->layoutIfNeeded();
        return *list;
    }
    // The list beside a pane on the tablet (in a tablet look).
    std::shared_ptr<MessageScreenStandIn>
    showTabletList(const QString& folderId = QString(),
                   const uitest::Look& tablet = uitest::kScreenLooks[1]) {
        useLook(tablet);
        auto pane = std::make_shared<MessageScreenStandIn>();
        list = std::make_shared<MessageFolderViewController>(
            store.account->accountId(),
            testsupport::withMailListModel(recorded.screens(), store.context, sync));
        if (!folderId.isEmpty())
            list->setFolderId(folderId);
        list->setMessageViewController(pane);
        navigation = std::make_shared<AppNavigationController>(list);
        navigation->setToolbarHidden(false);
        auto split =
            AppSplitViewController::create(navigation, std::make_shared<AppNavigationController>(pane));
        show(split);
        composed.reset();
        window->layoutIfNeeded();
        return pane;
    }
    // The tablet as the application composes it over this case's store (see ComposedTabletPanes.h):
    // the menu column, the composed mail list (then `list`, in `navigation`) beside the message
    // pane, for the tablet's looks; the cases that follow what the list hands its pane use
    // showTabletList's recording pane.
    MessageFolderViewController&
    showComposedTabletList(const uitest::Look& tablet = uitest::kScreenLooks[1]) {
        list.reset();
        navigation.reset();
        composedPane.reset();
        if (composed) {
            uitest::ScreenFixture::TearDown();
            composed.reset();
        }
        useLook(tablet);
        composed = std::make_unique<uitest::ComposedTabletPanes>(store.context);
        composed->showMail(*window);
        list = uitest::ComposedTabletPanes::shownScreen<MessageFolderViewController>(*window);
        EXPECT_TRUE(list) << "the composed tablet shows no mail list";
        composedPane = uitest::ComposedTabletPanes::shownScreen<MessageViewController>(*window);
        EXPECT_TRUE(composedPane) << "the composed tablet shows no message pane";
        if (list && list->navigationController())
            navigation = std::static_pointer_cast<ui::NavigationController>(
                list->navigationController()->shared_from_this());
        window->layoutIfNeeded();
        return *list;
    }
    // The subject of the message the composed tablet's pane shows (empty: none).
    QString composedPaneSubject() const {
        return composedPane && composedPane->message() ? composedPane->message()->subject() : QString();
    }
    ui::TableView& table() { return *list->tableView(); }
    MessageCell* cellAt(qsizetype row) {
        return dynamic_cast<MessageCell*>(table().cellForRowAtIndexPath({0, row}));
    }
    QString subjectAt(qsizetype row) {
        MessageCell* cell = cellAt(row);
        return cell ? cell->subject() : QString();
    }
    QStringList subjects() {
        QStringList all;
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row)
            all << subjectAt(row);
        return all;
    }
    // The centre of a row in window points.
    QPointF rowCentre(qsizetype row) {
        return table().convertRectToView(table().rectForRowAtIndexPath({0, row}), nullptr).center();
    }
    void tapRow(qsizetype row) { uitest::tapAt(*window, rowCentre(row)); }
    QString title() {
        NavigationItemTitleControl* control = list->titleView();
        return control ? control->majorLabel()->text() : list->title();
    }
    QString titleCount() {
        NavigationItemTitleControl* control = list->titleView();
        return control && !control->majorCountLabel()->isHidden() ? control->majorCountLabel()->text()
                                                                  : QString();
    }
    void swipeRow(qsizetype row) { maillist_driving::swipeRow(*window, table(), row); }
    bool waitForSheet() { return maillist_driving::waitForSheet(*window); }
    CustomActionSheet* shownSheet() { return maillist_driving::shownSheet(*window); }
    QStringList sheetTitles() { return maillist_driving::sheetTitles(*window); }
    void tapSheet(const QString& title) { maillist_driving::tapSheet(*window, title); }
    // One column value of the message with the subject, as SQLite reads the store file.
    QString column(const QString& subject, const QString& name) {
        const auto rows = store.rows(u"SELECT %1 FROM MessageItem WHERE subject = '%2'"_s.arg(name, subject));
        return rows.size() == 1 ? rows[0][0] : QString();
    }

    // Lets queued main-queue work and finished animations run.
    static void settle(double seconds = 0.4) {
        testsupport::waitUntil([] { return false; }, seconds);
    }
    void useArabic() {
        qputenv("LANGUAGE", "ar");
        fnd::Locale::currentLocaleDidChange();
    }

    MailStore store;
    RecordingScreens recorded;
    std::shared_ptr<foldersync_test::RecordingSyncService> sync =
        std::make_shared<foldersync_test::RecordingSyncService>();
    std::shared_ptr<MessageFolderViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<uitest::ComposedTabletPanes> composed;
    std::shared_ptr<MessageViewController> composedPane;
};

} // namespace maillist_test
