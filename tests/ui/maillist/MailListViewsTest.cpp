// The list's folder and views over a real store: the Inbox by default, rows newest first, the title
// and its count as the store holds them (checked against the store file with SQLite), the Unread,
// Flagged and VIP views, the Outbox's and Drafts' totals, the conversation view and its drill-down
// header, the folder's store changes (name, id), the Edit button of an empty list, and screenshots of
// the flat and conversation lists and each view's title.
#include "MailListTestSupport.h"
#include "contacts/ManagedObjectContact.h"
#include "contacts/ManagedVIPContact.h"
#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/LabelUtils.h"
#include "ui/toolkit/SectionHeaders.h"

namespace maillist_views_test {

using namespace maillist_test;

class MailListViews : public MailListFixture {
protected:
    // Six Inbox messages: unread ones, flagged ones, a thread of three.
    void fillInbox() {
        store.add({u"Budget 2027"_s, 5, false, true});
        store.add({u"Lunch on Friday"_s, 10, true, false});
        store.add({u"Re: Offsite"_s, 20, false, false, u"Carol Jones"_s, u"offsite"_s});
        store.add({u"Re: Offsite"_s, 30, true, true, u"Dave Smith"_s, u"offsite"_s});
        store.add({u"Offsite"_s, 40, true, false, u"Erin Wu"_s, u"offsite"_s});
        store.add({u"Release notes"_s, 50, false, false, u"Frank Ocean"_s, QString(), 2});
    }
    qint64 sqlCount(const QString& where) {
        const auto rows =
            store.rows(u"SELECT COUNT(*) FROM MessageItem m JOIN Folder f ON m.parentFolder = f._pk "
                       u"WHERE f.folderId = 'inbox' AND "_s +
                       where);
        return rows.empty() ? -1 : rows.front().front().toLongLong();
    }
};

TEST_F(MailListViews, TheInboxFlatAndItsSmartViewsWithTitlesAsTheStoreCounts) {
    fillInbox();
    MessageFolderViewController& screen = showList();
    EXPECT_EQ(screen.folderId(), u"inbox"_s);
    EXPECT_EQ(subjects(), (QStringList{u"Budget 2027"_s, u"Lunch on Friday"_s, u"Re: Offsite"_s,
                                       u"Re: Offsite"_s, u"Offsite"_s, u"Release notes"_s}));
    EXPECT_EQ(title(), u"Inbox"_s);
    EXPECT_EQ(titleCount(), QString::number(sqlCount(u"m.isRead = 0"_s)));
    EXPECT_EQ(titleCount(), u"3"_s);
    saveScreenshot(u"mail_list_flat_inbox"_s);

    struct Case {
        unsigned type;
        QString title;
        QString where;      // the rows shown
        QString countWhere; // the title's count
    };
    const Case cases[] = {
        {MessageFolderViewController::ViewTypeUnread, u"Unread"_s, u"m.isRead = 0"_s, u"m.isRead = 0"_s},
        {MessageFolderViewController::ViewTypeFlagged, u"Flagged"_s, u"m.isFlagged = 1"_s,
         u"m.isFlagged = 1"_s},
        {MessageFolderViewController::ViewTypeFolder, u"Inbox"_s, u"1"_s, u"m.isRead = 0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        screen.showFolderInNavigationController(*navigation, u"inbox"_s, c.type);
        window->layoutIfNeeded();
        EXPECT_EQ(table().numberOfRowsInSection(0), sqlCount(c.where));
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(titleCount(), QString::number(sqlCount(c.countWhere)));
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        saveScreenshot(u"mail_list_title_"_s + c.title.toLower());
    }

    // VIP: the mail of the VIP contacts only.
    auto carol = ManagedObjectContact::insertInManagedObjectContext(store.context);
    carol->setExchangeAccount(store.account);
    carol->setFirstName(u"Carol"_s);
    carol->setLastName(u"Jones"_s);
    carol->setEmail1Address(u"carol.jones@example.test"_s);
    auto vip = ManagedVIPContact::createForContact(carol);
    auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
    request.predicate = store::key(u"subject"_s) == u"Re: Offsite"_s && store::key(u"isRead"_s) == false;
    const auto offsite = store.context->fetch<MessageItem>(request);
    ASSERT_TRUE(offsite);
    for (const auto& message : *offsite)
        message->setVipContact(vip);
    ASSERT_TRUE(store.context->save());
    screen.showFolderInNavigationController(*navigation, u"inbox"_s,
                                            MessageFolderViewController::ViewTypeVip);
    EXPECT_EQ(title(), u"VIP"_s);
    EXPECT_EQ(subjects(), QStringList{u"Re: Offsite"_s});
    EXPECT_EQ(titleCount(), u"1"_s);
    saveScreenshot(u"mail_list_title_vip"_s);
}

TEST_F(MailListViews, OutboxAndDraftsCountEverythingTheyHold) {
    store.add({u"Unsent one"_s, 1, true}, store.outbox);
    store.add({u"Unsent two"_s, 2, false}, store.outbox);
    store.add({u"Draft"_s, 3, true}, store.drafts);
    MessageFolderViewController& screen = showList(store.outbox->folderId());
    EXPECT_EQ(title(), u"Outbox"_s);
    EXPECT_EQ(titleCount(), u"2"_s);
    screen.showFolderInNavigationController(*navigation, u"drafts"_s,
                                            MessageFolderViewController::ViewTypeFolder);
    EXPECT_EQ(title(), u"Drafts"_s);
    EXPECT_EQ(titleCount(), u"1"_s);
    // An empty folder offers no Edit.
    screen.showFolderInNavigationController(*navigation, u"archive"_s,
                                            MessageFolderViewController::ViewTypeFolder);
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    ASSERT_TRUE(screen.navigationItem().rightBarButtonItem());
    EXPECT_FALSE(screen.navigationItem().rightBarButtonItem()->isEnabled());
}

TEST_F(MailListViews, ConversationsAndTheirDrillDown) {
    fillInbox();
    Settings::setOrganizeByThread(true);
    MessageFolderViewController& screen = showList();
    EXPECT_TRUE(screen.conversationMode());
    // Four conversations; the thread counts its three messages.
    ASSERT_EQ(table().numberOfRowsInSection(0), 4);
    EXPECT_EQ(cellAt(2)->conversationMessageCount(), 3);
    EXPECT_EQ(cellAt(2)->messageCount()->text(), u"3"_s);
    saveScreenshot(u"mail_list_conversations"_s);

    // The setting turned off while the list shows: the flat list again, the Unread filter kept.
    screen.showFolderInNavigationController(*navigation, u"inbox"_s,
                                            MessageFolderViewController::ViewTypeUnread);
    Settings::setOrganizeByThread(false);
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kOrganizeByThreadSettingChangedNotification));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen.conversationMode(); }));
    EXPECT_EQ(table().numberOfRowsInSection(0), 3);
    EXPECT_EQ(title(), u"Unread"_s);
    Settings::setOrganizeByThread(true);
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kOrganizeByThreadSettingChangedNotification));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.conversationMode(); }));
    EXPECT_EQ(table().numberOfRowsInSection(0), 3); // the thread has an unread message
    screen.showFolderInNavigationController(*navigation, u"inbox"_s,
                                            MessageFolderViewController::ViewTypeFolder);

    // The thread opens its drill-down: flat, titled "Conversation", the topic and count in its header.
    tapRow(2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->viewControllers().size() == 2; }));
    settle();
    auto* drillDown = dynamic_cast<MessageFolderViewController*>(navigation->topViewController());
    ASSERT_TRUE(drillDown);
    EXPECT_EQ(drillDown->title(), u"Conversation"_s);
    EXPECT_FALSE(drillDown->conversationMode());
    EXPECT_EQ(drillDown->tableView()->numberOfRowsInSection(0), 3);
    auto* header = dynamic_cast<DetailTableSectionHeader*>(drillDown->tableView()->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textLabel()->text(), u"OFFSITE"_s);
    EXPECT_EQ(header->detailLabel()->text(), u"3 ITEMS"_s);
    saveScreenshot(u"mail_list_drill_down"_s);
    // The setting's change leaves a drill-down flat.
    Settings::setOrganizeByThread(false);
    fnd::NotificationCenter::defaultCenter().post(
        QString::fromUtf16(kOrganizeByThreadSettingChangedNotification));
    settle();
    EXPECT_EQ(drillDown->tableView()->numberOfRowsInSection(0), 3);
    // In Arabic the header's count has Eastern Arabic digits.
    Settings::setOrganizeByThread(true);
    useArabic();
    drillDown->tableView()->reloadData();
    window->layoutIfNeeded();
    header = dynamic_cast<DetailTableSectionHeader*>(drillDown->tableView()->headerViewForSection(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->detailLabel()->text(), u"\u0663 ITEMS"_s);
}

// More mail than the list's fetch reads at once (the rest is read a batch at a time as its rows
// show): every row in the store's order, scrolled through, also after a sync's save re-dates a
// message whose row was never shown and deletes another.
TEST_F(MailListViews, MoreMailThanOneFetchBatchShowsEveryRowInTheStoresOrder) {
    const int count = int(FetchResultsControllerAndDelegate::kListFetchBatchSize) * 2 + 17;
    for (int i = 0; i < count; ++i)
        store.add({u"Message %1"_s.arg(i), double(i)});
    showList();
    const auto storeOrder = [&] {
        QStringList subjects;
        for (const auto& row :
             store.rows(u"SELECT m.subject FROM MessageItem m JOIN Folder f ON m.parentFolder = "
                        u"f._pk WHERE f.folderId = 'inbox' ORDER BY m.dateTimeReceived DESC, m._pk"_s))
            subjects << row.front();
        return subjects;
    };
    const auto scrolledThrough = [&] {
        QStringList subjects;
        for (qsizetype row = 0; row < table().numberOfRowsInSection(0); ++row) {
            table().scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Bottom, false);
            window->layoutIfNeeded();
            subjects << subjectAt(row);
        }
        table().setContentOffset(QPointF(0, 0));
        window->layoutIfNeeded();
        return subjects;
    };
    ASSERT_EQ(storeOrder().size(), count);
    EXPECT_EQ(scrolledThrough(), storeOrder());

    const QString redated = u"Message %1"_s.arg(count - 3);
    const QString deleted = u"Message %1"_s.arg(count - 20);
    store.onWorker([&](const store::ManagedObjectContextPtr& worker) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(u"subject"_s) == redated || store::key(u"subject"_s) == deleted;
        const auto found = worker->fetch<MessageItem>(request);
        ASSERT_TRUE(found && found->size() == 2u);
        for (const auto& message : *found) {
            if (message->subject() == redated)
                message->setDateTimeReceived(fnd::Date::now());
            else
                worker->deleteObject(message);
        }
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return subjectAt(0) == redated; }));
    EXPECT_EQ(table().numberOfRowsInSection(0), count - 1);
    const QStringList after = storeOrder();
    EXPECT_EQ(after.front(), redated);
    EXPECT_FALSE(after.contains(deleted));
    EXPECT_EQ(scrolledThrough(), after);
}

TEST_F(MailListViews, TheFolderFollowsItsNameAndIdInTheStore) {
    fillInbox();
    MessageFolderViewController& screen = showList();
    // A new name from a worker's save (a FolderSync) becomes the title.
    store.onWorker([](const store::ManagedObjectContextPtr& worker) {
        Folder::findExistingFolderWithId(u"inbox"_s, TKUserManager::sharedInstance().loggedOnAccountId(),
                                         worker)
            ->setDisplayName(u"Incoming"_s);
    });
    // The Inbox's localised name stays the Inbox's; a user folder takes the new name.
    screen.showFolderInNavigationController(*navigation, u"projects"_s,
                                            MessageFolderViewController::ViewTypeFolder);
    EXPECT_EQ(title(), u"Projects"_s);
    store.onWorker([](const store::ManagedObjectContextPtr& worker) {
        Folder::findExistingFolderWithId(u"projects"_s, TKUserManager::sharedInstance().loggedOnAccountId(),
                                         worker)
            ->setDisplayName(u"Projects 2027"_s);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return title() == u"Projects 2027"_s; }));

    // A new id keeps the view: Unread stays Unread.
    screen.showFolderInNavigationController(*navigation, u"inbox"_s,
                                            MessageFolderViewController::ViewTypeUnread);
    ASSERT_EQ(table().numberOfRowsInSection(0), 3);
    store.onWorker([](const store::ManagedObjectContextPtr& worker) {
        Folder::findExistingFolderWithId(u"inbox"_s, TKUserManager::sharedInstance().loggedOnAccountId(),
                                         worker)
            ->setFolderId(u"inbox-2"_s);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.folderId() == u"inbox-2"_s; }));
    EXPECT_EQ(screen.readState(), std::optional<bool>(false));
    EXPECT_EQ(table().numberOfRowsInSection(0), 3);
    EXPECT_EQ(title(), u"Unread"_s);
}

} // namespace maillist_views_test
