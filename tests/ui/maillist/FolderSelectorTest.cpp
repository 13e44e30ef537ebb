// The folder selector as the mail client's mailboxes over a real store: the folders indented under
// their parents after the Inbox's Unread, Flagged and VIP rows; a tap on a parent's arrow hides its
// children and keeps that in the store file, where a later selector finds it; a pull runs the
// folder-list sync and shows the folder it brought; a collapse that cannot be saved is told and
// leaves the parent open.
#include "MailListTestSupport.h"
#include "StoreWriteLock.h"
#include "platform/ui/RefreshControl.h"
#include "ui/maillist/FolderSelectorCell.h"
#include "ui/maillist/FolderSelectorViewController.h"

namespace folder_selector_test {

using namespace maillist_test;

class FolderSelector : public MailListFixture {
protected:
    using MailListFixture::MailListFixture;
    // The mailboxes selector in a navigation controller as the window's root, its folder-list sync
    // counted and making `madeBySync` a folder of the account's.
    FolderSelectorViewController& showSelector() {
        MailListScreens services;
        services.syncFolderList = [this](const QString&, fnd::Error*) {
            ++folderSyncs;
            if (!madeBySync.isEmpty())
                store.onWorker([&](const store::ManagedObjectContextPtr& own) {
                    const auto account = std::static_pointer_cast<TKExchangeAccount>(
                        own->objectWithID(store.account->objectID()));
                    Folder::createFolderWithDisplayName(madeBySync, u"made"_s, u"0"_s,
                                                        FolderTypeUserCreatedMail, u"1"_s, account);
                });
            return true;
        };
        selector = std::make_shared<FolderSelectorViewController>(
            FolderSelectorViewController::Mailboxes, store.account->accountId(), u"Mailboxes"_s,
            testsupport::withMailListModel(services, store.context, sync));
        navigation = std::make_shared<AppNavigationController>(selector);
        show(navigation);
        window->layoutIfNeeded();
        return *selector;
    }
    QStringList names() {
        QStringList shown;
        for (const auto& folder : selector->folders())
            shown << folder->displayName();
        return shown;
    }
    // The shown row of the folder (its name starts the row's text), scrolled into view.
    FolderSelectorCell* cellFor(const QString& name) {
        ui::TableView& rows = *selector->tableView();
        for (qsizetype section = 0; section < rows.numberOfSections(); ++section)
            for (qsizetype row = 0; row < rows.numberOfRowsInSection(section); ++row) {
                rows.scrollToRowAtIndexPath({section, row}, ui::TableViewScrollPosition::None, false);
                window->layoutIfNeeded();
                auto* cell = dynamic_cast<FolderSelectorCell*>(rows.cellForRowAtIndexPath({section, row}));
                if (cell && cell->textLabel()->text().startsWith(name))
                    return cell;
            }
        return nullptr;
    }

    std::shared_ptr<FolderSelectorViewController> selector;
    int folderSyncs = 0;
    QString madeBySync;
};

TEST_F(FolderSelector, ParentsCollapseAsTheStoreKeepsItAndAPullBringsTheServersFolders) {
    showSelector();
    EXPECT_TRUE(names().contains(u"Alpha"_s));
    EXPECT_TRUE(names().contains(u"Beta"_s));
    saveScreenshot(u"folder_selector_mailboxes"_s);

    FolderSelectorCell* projects = cellFor(u"Projects"_s);
    ASSERT_TRUE(projects);
    ASSERT_TRUE(projects->accessoryView());
    uitest::tap(*projects->accessoryView());
    window->layoutIfNeeded();
    EXPECT_FALSE(names().contains(u"Alpha"_s));
    EXPECT_FALSE(names().contains(u"Beta"_s));
    EXPECT_TRUE(names().contains(u"Projects"_s));
    EXPECT_EQ(store.rows(u"SELECT expandedState FROM Folder WHERE folderId = 'projects'"_s).front().front(),
              u"0"_s);
    saveScreenshot(u"folder_selector_collapsed"_s);

    // A later selector keeps it; the arrow opens it again.
    navigation.reset();
    selector.reset();
    showSelector();
    EXPECT_FALSE(names().contains(u"Alpha"_s));
    projects = cellFor(u"Projects"_s);
    ASSERT_TRUE(projects);
    uitest::tap(*projects->accessoryView());
    window->layoutIfNeeded();
    EXPECT_TRUE(names().contains(u"Alpha"_s));
    EXPECT_EQ(store.rows(u"SELECT expandedState FROM Folder WHERE folderId = 'projects'"_s).front().front(),
              u"1"_s);

    // A pull runs the folder-list sync; the folder it made shows.
    madeBySync = u"Receipts"_s;
    ui::TableView& rows = *selector->tableView();
    const QPointF from = rows.convertRectToView(rows.bounds(), nullptr).topLeft() + QPointF(180, 40);
    uitest::drag(*window, from, from + QPointF(0, 4 * ui::RefreshControl::kHeight));
    ASSERT_TRUE(testsupport::waitUntil([&] { return names().contains(u"Receipts"_s); }, 10));
    EXPECT_EQ(folderSyncs, 1);
}

// A save under another process's write lock gives up after half a second.
class FolderSelectorFailedSaves : public FolderSelector {
protected:
    FolderSelectorFailedSaves()
        : FolderSelector(500) {}
};

TEST_F(FolderSelectorFailedSaves, ACollapseThatCannotBeSavedIsToldAndLeavesTheParentOpen) {
    showSelector();
    const auto storedState = [&] {
        return store.rows(u"SELECT expandedState FROM Folder WHERE folderId = 'projects'"_s).front().front();
    };
    const QString before = storedState();
    const auto alertTitle = [&] {
        auto* alert = dynamic_cast<ui::AlertController*>(navigation->topmostViewController());
        return alert ? alert->title() : QString();
    };
    {
        testsupport::StoreWriteLock lock(store.storePath());
        FolderSelectorCell* projects = cellFor(u"Projects"_s);
        ASSERT_TRUE(projects);
        ASSERT_TRUE(projects->accessoryView());
        uitest::tap(*projects->accessoryView());
        ASSERT_TRUE(testsupport::waitUntil([&] { return !alertTitle().isEmpty(); }, 10));
        EXPECT_EQ(alertTitle(), u"Couldn't Save the Change"_s);
        saveScreenshot(u"folder_selector_failed_save"_s);
        window->layoutIfNeeded();
        EXPECT_TRUE(names().contains(u"Alpha"_s)) << "the parent stays open";
        ASSERT_TRUE(uitest::activate(*window, u"Close"_s));
    }
    EXPECT_EQ(storedState(), before);
    // With the lock gone the same collapse is kept.
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertTitle().isEmpty(); }));
    FolderSelectorCell* projects = cellFor(u"Projects"_s);
    ASSERT_TRUE(projects);
    uitest::tap(*projects->accessoryView());
    window->layoutIfNeeded();
    EXPECT_FALSE(names().contains(u"Alpha"_s));
    EXPECT_EQ(storedState(), u"0"_s);
}

} // namespace folder_selector_test
