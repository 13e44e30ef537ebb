// The refresh base under a small folder screen of its own (a table of rows and the status toolbar in
// a navigation controller), over a real store with the logged-on account and its folders, and a
// recording account controller: the automatic first sync, pulls dragged with real Qt events, the
// status line following the sync notices of NotificationDispatcher while the screen is visible, the
// refresh-control behaviours, the failure alerts and the status texts.
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "activesync/engine/EasErrors.h"
#include "notifications/vocabulary/NotificationDispatcher.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"
#include "store/TKUserManager.h"
#include "ui/folderrefresh/BaseFolderRefreshViewController.h"
#include "ui/toolkit/AlertUtils.h"
#include "ui/toolkit/ToolbarControllers.h"
#include "util/DateFormatterUtils.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace folder_refresh_base_test {

using namespace Qt::StringLiterals;
using Base = BaseFolderRefreshViewController;

const QString kSyncingText = u"Checking for Things..."_s;
const QString kFailureTitle = u"Can't Sync Things"_s;

// The account controller as the base sees it: which folders sync now, the syncs asked for, and the
// failure the next sync ends with.
class RecordingSyncService : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString& folderId, const QString& accountId) const override {
        std::lock_guard lock(mutex_);
        return beingSynced_.contains(accountId + u'/' + folderId);
    }
    bool syncFolderContent(const QString& accountId, const QString& folderId, fnd::Error* error) override {
        std::lock_guard lock(mutex_);
        syncs_ << accountId + u'/' + folderId;
        if (!failure_)
            return true;
        fnd::setError(error, *failure_);
        return false;
    }
    void setBeingSynced(const QString& accountId, const QString& folderId) {
        std::lock_guard lock(mutex_);
        beingSynced_ << accountId + u'/' + folderId;
    }
    void failWith(std::optional<fnd::Error> failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    QStringList syncs() const {
        std::lock_guard lock(mutex_);
        return syncs_;
    }

private:
    mutable std::mutex mutex_;
    QStringList beingSynced_;
    QStringList syncs_;
    std::optional<fnd::Error> failure_;
};

class RowsSource : public ui::TableViewDataSource {
public:
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override {
        auto cell = table.dequeueReusableCellWithIdentifier(u"row"_s);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"row"_s);
        cell->textLabel()->setText(u"Row %1"_s.arg(indexPath.row + 1));
        return cell;
    }
};

// A folder screen: the table fills the view, the status toolbar is the navigation's toolbar.
class FolderScreen : public Base {
public:
    using Base::Base;

    std::vector<std::pair<FolderPtr, FolderPtr>> changes;
    int localeChanges = 0;
    int behaviour = KeepSpinningUntilSyncEnds;
    bool addControl = true;

    void loadView() override {
        setView(std::make_shared<ui::View>(QRectF(0, 0, 375, 600)));
        const auto& table = tableViewController();
        addChildViewController(table);
        table->view()->setFrame(view()->bounds());
        table->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        view()->addSubview(table->sharedView());
        table->didMoveToParentViewController(this);
        setToolbarItems(statusToolbarController()->toolbarItems());
    }
    QString status() {
        ui::Label* label = ToolbarController::uiLabelFromNavLabel(*statusToolbarController()->statusLabel());
        return label ? label->text() : QString();
    }
    // The base's texts, as a subclass reaches them.
    QString textFor(int status) { return statusToolbarMessageStringForStatus(status); }
    void syncNow(const QString& folderId, const QString& accountId) {
        performSyncForFolderId(folderId, accountId);
    }

protected:
    std::shared_ptr<ui::TableViewController> createTableViewController() override {
        auto controller = std::make_shared<ui::TableViewController>();
        controller->tableView()->setDataSource(rows_);
        return controller;
    }
    std::shared_ptr<FolderStatusToolbarController> createStatusToolbarController() override {
        return std::make_shared<FolderStatusToolbarController>();
    }
    QString statusToolbarMessageStringForStatus(int status) override {
        return status == StatusSyncing ? kSyncingText : Base::statusToolbarMessageStringForStatus(status);
    }
    QString folderSyncFailedErrorMessageTitleForFolder(const FolderPtr&) override { return kFailureTitle; }
    int folderRefreshControlBehaviourForFolder(const FolderPtr&) override { return behaviour; }
    bool shouldAddRefreshControlForTableViewController(ui::TableViewController&) override {
        return addControl;
    }
    void onSyncFolderDidChange(const FolderPtr& oldFolder, const FolderPtr& newFolder) override {
        changes.emplace_back(oldFolder, newFolder);
    }
    void onLocaleOrSignificantTimeChanged(const fnd::Notification&) override { ++localeChanges; }

private:
    std::shared_ptr<RowsSource> rows_ = std::make_shared<RowsSource>();
};

class FolderRefreshBase : public uitest::ScreenFixture {
protected:
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        ASSERT_TRUE(documents_.isValid());
        stack_ = std::make_shared<StoreStack>(documents_.path());
        StoreStack::setSharedInstance(stack_);
        context_ = stack_->managedObjectContext();
        account_ = TKExchangeAccount::createAccountWithHostname(
            u"mail.example.test"_s, u"https"_s, 443, u"me"_s, QString(), QString(), false, context_);
        other_ = TKExchangeAccount::createAccountWithHostname(
            u"other.example.test"_s, u"https"_s, 443, u"you"_s, QString(), QString(), false, context_);
        synced_ = Folder::createFolderWithDisplayName(u"Inbox"_s, u"inbox"_s, u"0"_s, FolderTypeInbox, u"1"_s,
                                                      account_);
        synced_->setItemSyncDate(fnd::Date::now().addingTimeInterval(-3600));
        fresh_ = Folder::createFolderWithDisplayName(u"Projects"_s, u"projects"_s, u"0"_s,
                                                     FolderTypeUserCreatedMail, u"0"_s, account_);
        ASSERT_TRUE(context_->save());
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
        fnd::Reachability::setForcedStatusForTesting(fnd::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        navigation_.reset();
        screen_.reset();
        uitest::ScreenFixture::TearDown();
        fnd::Reachability::setForcedStatusForTesting(std::nullopt);
        TKUserManager::resetSharedInstanceForTesting();
        StoreStack::setSharedInstance(nullptr);
        context_.reset();
        stack_.reset();
    }

    // The screen in a navigation controller with its toolbar, as the window's root.
    FolderScreen& showScreen() {
        screen_ = std::make_shared<FolderScreen>(sync_);
        navigation_ = std::make_shared<ui::NavigationController>(screen_);
        navigation_->setToolbarHidden(false);
        show(navigation_);
        return *screen_;
    }
    ui::TableView& table() { return *screen_->tableViewController()->tableView(); }
    // A pull past the control's threshold with a real drag.
    void pull() {
        const QRectF frame = table().convertRectToView(table().bounds(), nullptr);
        const QPointF from = frame.topLeft() + QPointF(180, 40);
        uitest::drag(*window, from, from + QPointF(0, 4 * ui::RefreshControl::kHeight));
    }
    // Lets queued main-queue work (the stop of a spinner, posts from the main queue) run.
    static void settle() {
        testsupport::waitUntil([] { return false; }, 0.2);
    }
    QString id(const std::shared_ptr<Folder>& folder) const {
        return account_->accountId() + u'/' + folder->folderId();
    }

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    store::ManagedObjectContextPtr context_;
    std::shared_ptr<TKExchangeAccount> account_, other_;
    std::shared_ptr<Folder> synced_, fresh_;
    std::shared_ptr<RecordingSyncService> sync_ = std::make_shared<RecordingSyncService>();
    std::shared_ptr<FolderScreen> screen_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(FolderRefreshBase, SettingAFolderSyncsItByItselfOnlyWhenItWasNeverSynchronisedAndIsNotSyncing) {
    struct Case {
        const char* name;
        bool neverSynced;
        bool syncingNow;
        bool withAccount;
        bool syncs;
        QString status;
    };
    const Case cases[] = {
        {"synchronised before", false, false, true, false,
         DateFormatterUtils::stringByFormattingToolbarStatusDate(synced_->itemSyncDate())},
        {"never synchronised", true, false, true, true, u"Pull to refresh this folder."_s},
        {"never synchronised, syncing now", true, true, true, false, kSyncingText},
        {"no account", true, false, false, false, u"Pull to refresh this folder."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync_ = std::make_shared<RecordingSyncService>();
        auto folder = c.neverSynced ? fresh_ : synced_;
        if (!c.withAccount) {
            folder = Folder::insertInManagedObjectContext(context_);
            folder->setFolderId(u"loose"_s);
        }
        if (c.syncingNow)
            sync_->setBeingSynced(account_->accountId(), folder->folderId());
        FolderScreen& screen = showScreen();
        screen.setupBaseViewControllerWithSyncFolder(folder);
        if (c.syncs)
            EXPECT_TRUE(testsupport::waitUntil([&] { return sync_->syncs() == QStringList{id(folder)}; }));
        settle();
        EXPECT_EQ(sync_->syncs().size(), c.syncs ? 1 : 0);
        EXPECT_EQ(screen.status(), c.status);
        ASSERT_EQ(screen.changes.size(), 1u);
        EXPECT_EQ(screen.changes[0].first, nullptr);
        EXPECT_EQ(screen.changes[0].second, folder);
    }
    context_->rollback();
}

TEST_F(FolderRefreshBase, APullSyncsAndTheStatusLineFollowsTheFolderSyncNoticesWhileVisible) {
    // A pull syncs even while the account controller syncs the folder already.
    sync_->setBeingSynced(account_->accountId(), synced_->folderId());
    FolderScreen& screen = showScreen();
    screen.setupBaseViewControllerWithSyncFolder(synced_);
    EXPECT_EQ(screen.status(), kSyncingText);
    ASSERT_TRUE(screen.isMonitoringSyncNotifications());
    pull();
    ASSERT_TRUE(screen.refreshControl()->isRefreshing());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sync_->syncs() == QStringList{id(synced_)}; }));
    settle();
    // The spinner turns until the folder's sync ends.
    EXPECT_TRUE(screen.refreshControl()->isRefreshing());
    saveScreenshot(u"folder_refresh_pulled"_s);

    const QString accountId = account_->accountId();
    auto post = [&](const char16_t* name, const QStringList& folders, const QString& account) {
        fnd::NotificationCenter::defaultCenter().post(
            QString::fromUtf16(name), nullptr,
            {{QString::fromUtf16(NotificationDispatcher::kAccountIdKey), account},
             {QString::fromUtf16(NotificationDispatcher::kFolderIdsKey), folders}});
        settle();
    };
    const QString updated = DateFormatterUtils::stringByFormattingToolbarStatusDate(synced_->itemSyncDate());
    // Another folder's or another account's end leaves everything as it is; so does a ping expiry
    // while the pull spins.
    post(NotificationDispatcher::kSyncStoppedForFolders, {u"projects"_s}, accountId);
    post(NotificationDispatcher::kSyncStoppedForFolders, {u"inbox"_s}, other_->accountId());
    post(NotificationDispatcher::kPingExpiredForFolders, {u"inbox"_s}, accountId);
    EXPECT_TRUE(screen.refreshControl()->isRefreshing());
    EXPECT_EQ(screen.status(), kSyncingText);
    // The dispatcher's own posts (from the main queue) for the logged-on account.
    NotificationDispatcher::postSyncFinishedNotificationForFolders({u"other"_s, u"inbox"_s}, accountId);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !screen.refreshControl()->isRefreshing(); }));
    EXPECT_EQ(screen.status(), updated);
    NotificationDispatcher::postSyncStartedNotificationForFolders({u"inbox"_s}, accountId);
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.status() == kSyncingText; }));
    // A ping expiry with no pull spinning ends the sync state like a sync's end.
    synced_->setItemSyncDate(std::nullopt);
    post(NotificationDispatcher::kPingExpiredForFolders, {u"inbox"_s}, accountId);
    EXPECT_EQ(screen.status(), u"Pull to refresh this folder."_s);

    // Covered by another screen, the notices are no longer followed.
    navigation_->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_FALSE(screen.isMonitoringSyncNotifications());
    post(NotificationDispatcher::kSyncStartedForFolders, {u"inbox"_s}, accountId);
    EXPECT_EQ(screen.status(), u"Pull to refresh this folder."_s);
    // ...but a locale change recomputes the line and reaches the subclass.
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(fnd::kCurrentLocaleDidChangeNotification));
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kApplicationSignificantTimeChangeNotification));
    EXPECT_TRUE(testsupport::waitUntil([&] { return screen.localeChanges == 2; }));
    EXPECT_EQ(screen.status(), kSyncingText);
    // Back on top, it follows them again.
    navigation_->popViewControllerAnimated(false);
    EXPECT_TRUE(screen.isMonitoringSyncNotifications());
    context_->rollback();
}

TEST_F(FolderRefreshBase, TheSpinnerStopsWhenTheSyncReturnsOnlyWhereTheScreenAsksForIt) {
    for (const int behaviour : {Base::KeepSpinningUntilSyncEnds, Base::StopWhenSyncReturns}) {
        SCOPED_TRACE(behaviour);
        sync_ = std::make_shared<RecordingSyncService>();
        FolderScreen& screen = showScreen();
        screen.behaviour = behaviour;
        screen.setupBaseViewControllerWithSyncFolder(synced_);
        pull();
        ASSERT_TRUE(testsupport::waitUntil([&] { return sync_->syncs().size() == 1; }));
        settle();
        EXPECT_EQ(screen.refreshControl()->isRefreshing(), behaviour == Base::KeepSpinningUntilSyncEnds);
    }
    // A screen that keeps the control off its table has nothing to pull.
    screen_ = std::make_shared<FolderScreen>(sync_);
    screen_->addControl = false;
    EXPECT_EQ(screen_->tableViewController()->tableView()->refreshControl(), nullptr);
}

TEST_F(FolderRefreshBase, AFailedSyncStopsTheSpinnerAndTellsOfBeingOfflineOrThrottledOnly) {
    const fnd::Error throttled(QString::fromUtf16(ErrorEasErrors::kActiveSyncErrorDomain), 32,
                               {{u"X-MS-ASThrottle"_s, u"CommandFrequency"_s},
                                {QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey),
                                 u"Wait a few minutes before you try again."_s}});
    const fnd::Error timedOut(u"NSURLErrorDomain"_s, -1001);
    struct Case {
        const char* name;
        bool online;
        fnd::Error error;
        QString title; // none: no alert
        QString message;
    };
    const Case cases[] = {
        {"offline, any error", false, timedOut, AlertViewUtils::networkUnavailableErrorTitle(),
         AlertViewUtils::networkUnavailableErrorMessageWithWillRetryPrompt()},
        {"online, throttled", true, throttled, kFailureTitle, u"Wait a few minutes before you try again."_s},
        {"online, other failure", true, timedOut, QString(), QString()},
        {"online, throttled without the throttle header", true,
         fnd::Error(QString::fromUtf16(ErrorEasErrors::kActiveSyncErrorDomain), 32), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sync_ = std::make_shared<RecordingSyncService>();
        sync_->failWith(c.error);
        FolderScreen& screen = showScreen();
        screen.setupBaseViewControllerWithSyncFolder(synced_);
        fnd::Reachability::setForcedStatusForTesting(c.online ? fnd::Reachability::Status::ReachableViaWiFi
                                                              : fnd::Reachability::Status::NotReachable);
        pull();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !screen.refreshControl()->isRefreshing(); }));
        if (c.title.isNull()) {
            testsupport::waitUntil([] { return false; }, 0.8);
            EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([] { return !ui::AlertView::visibleAlertViews().empty(); }));
        const auto alerts = ui::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), c.title);
        EXPECT_EQ(alerts[0]->message(), c.message);
        if (c.online)
            saveScreenshot(u"folder_refresh_throttled_alert"_s);
        alerts[0]->dismissWithClickedButtonIndex(alerts[0]->cancelButtonIndex(), false);
        EXPECT_FALSE(
            testsupport::loggedLinesContaining(u"Sync failed for folder inbox with error"_s).empty());
    }
}

TEST_F(FolderRefreshBase, StatusTextsAndSyncsWithoutIds) {
    FolderScreen& screen = showScreen();
    screen.setupBaseViewControllerWithSyncFolder(synced_);
    struct Case {
        int status;
        QString text;
        bool missingLogged;
    };
    const Case cases[] = {
        {Base::StatusNone, u""_s, false},
        {Base::StatusSubclass, u""_s, true},
        {Base::StatusUpdated,
         DateFormatterUtils::stringByFormattingToolbarStatusDate(synced_->itemSyncDate()), false},
        {Base::StatusNeverSynced, u"Pull to refresh this folder."_s, false},
        {Base::StatusSendingMail, u"Sending Mail..."_s, false},
        {6, u""_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const auto before =
            testsupport::loggedLinesContaining(u"Subclass should override this methods"_s).size();
        EXPECT_EQ(screen.textFor(c.status), c.text);
        EXPECT_EQ(testsupport::loggedLinesContaining(u"Subclass should override this methods"_s).size(),
                  before + (c.missingLogged ? 1 : 0));
    }
    EXPECT_TRUE(screen.textFor(Base::StatusUpdated).startsWith(u"Updated "_s));

    // A sync without a folder id or account id is refused, logged, and stops the spinner.
    pull();
    ASSERT_TRUE(screen.refreshControl()->isRefreshing());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sync_->syncs().size() == 1; }));
    screen.syncNow(QString(), account_->accountId());
    EXPECT_TRUE(testsupport::waitUntil([&] { return !screen.refreshControl()->isRefreshing(); }));
    EXPECT_EQ(sync_->syncs().size(), 1);
    EXPECT_EQ(testsupport::loggedLinesContaining(
                  u"Can't perform sync. Invalid folderId or accountId. FolderId - accountId - "_s +
                  account_->accountId())
                  .size(),
              1u);
}

} // namespace folder_refresh_base_test
