// The list adapter over a table, a collection view and no view, while worker contexts save: the rows
// follow without the screen asking the store again, cells show their objects, a cell's object and a
// row's key are looked up when asked, and multi-selection keyed by those keys keeps its ticks on
// the right messages through insertions and deletions above them.
#include "ListTestSupport.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/MessageItem.h"
#include "platform/ui/Animation.h"
#include "ui/fetchresults/FetchedListDataSource.h"
#include "ui/toolkit/MultiSelect.h"

namespace fetched_list_data_source_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;

namespace {

class AdapterTest : public ListTest {
protected:
    // Five messages m0..m4 (m4 newest, first in the list).
    void addMessages() {
        makeAccount();
        addInboxMessages(5);
    }
    FetchedListDataSource::MakeList inboxList(std::optional<bool> readState = std::nullopt) {
        return [this, readState](FetchResultsControllerAndDelegate::ItemsViewPtr itemsView) {
            auto list = std::make_unique<MessageFetchController>(u"adapterTestCache"_s, account_, inbox_,
                                                                 std::move(itemsView), mainContext());
            list->setReadState(readState);
            return list;
        };
    }
    // A worker adds a message received at `ms` (the list sorts newest first).
    void addOnWorker(const QString& subject, qint64 ms) {
        const auto inboxId = inbox_->objectID();
        onWorker([&](const store::ManagedObjectContextPtr& context) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setSubject(subject);
            m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(ms));
            m->setParentFolder(std::static_pointer_cast<Folder>(context->objectWithID(inboxId)));
        });
    }
    void deleteOnWorker(const store::ManagedObjectPtr& object) {
        const auto id = object->objectID();
        onWorker([&](const store::ManagedObjectContextPtr& context) {
            context->deleteObject(context->objectWithID(id));
        });
    }
    static QString subjectOf(const store::ManagedObjectPtr& object) {
        return object ? std::static_pointer_cast<MessageItem>(object)->subject() : QString();
    }
};

QStringList shownRows(ui::TableView& table) {
    QStringList out;
    for (qsizetype r = 0; r < table.numberOfRowsInSection(0); ++r)
        if (auto* cell = table.cellForRowAtIndexPath({0, r}))
            out << cell->textLabel()->text();
    return out;
}

} // namespace

TEST_F(AdapterTest, TableRowsFollowWorkerSavesAndRowsAreFoundByIdentity) {
    addMessages();
    auto table = std::make_shared<ui::TableView>(QRectF(0, 0, 320, 600));
    int changes = 0;
    auto rows = FetchedListDataSource::forTable(
        *table, inboxList(),
        {u"mail"_s,
         [] { return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"mail"_s); },
         [](ui::TableViewCell& cell, const store::ManagedObjectPtr& object) {
             cell.textLabel()->setText(subjectOf(object));
         }});
    rows->setOnChange([&] { ++changes; });
    ASSERT_TRUE(rows->performFetch().ok());
    table->layoutIfNeeded();
    EXPECT_EQ(shownRows(*table), (QStringList{u"m4"_s, u"m3"_s, u"m2"_s, u"m1"_s, u"m0"_s}));
    EXPECT_EQ(changes, 1);

    // The cell showing m2 and m2's key, before anything moves.
    ui::TableViewCell* m2Cell = table->cellForRowAtIndexPath({0, 2});
    const QString m2Key = rows->keyForIndexPath({0, 2});
    ASSERT_FALSE(m2Key.isEmpty());

    // Multi-selection keyed by the rows' identity: m3 and m1 ticked.
    MultiSelectController select(table);
    select.setRowIdentity(MultiSelectController::RowIdentity::of(rows));
    select.setSelectMode(true);
    select.toggleSelectForIndexPath({0, 1});
    select.toggleSelectForIndexPath({0, 3});
    ASSERT_EQ(select.selectedCount(), 2);
    const auto m3 = rows->objectAtIndexPath({0, 1});

    // A worker inserts a message at the top and one in the middle, and deletes m3.
    addOnWorker(u"top"_s, 99000);
    addOnWorker(u"middle"_s, 2500);
    deleteOnWorker(m3);
    EXPECT_EQ(shownRows(*table), (QStringList{u"top"_s, u"m4"_s, u"m2"_s, u"middle"_s, u"m1"_s, u"m0"_s}));
    EXPECT_EQ(changes, 4) << "one change per saved cycle, no fetch";
    // m2's row is found from its cell and its key wherever it went.
    EXPECT_EQ(subjectOf(rows->objectForCell(m2Cell)), u"m2"_s);
    EXPECT_EQ(rows->indexPathForKey(m2Key), (std::optional<fnd::IndexPath>(fnd::IndexPath{0, 2})));
    // The deleted m3 no longer counts; m1's tick went with it to row 4.
    EXPECT_EQ(select.selectedCount(), 1);
    EXPECT_EQ(select.selectedIndexPaths(), (std::vector<fnd::IndexPath>{{0, 4}}));
    EXPECT_TRUE(select.isSelected({0, 4}));
    EXPECT_FALSE(select.isSelected({0, 3}));
    // A renamed message is drawn again in its cell.
    const auto m4 = rows->objectAtIndexPath({0, 1})->objectID();
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        std::static_pointer_cast<MessageItem>(context->objectWithID(m4))->setSubject(u"renamed"_s);
    });
    EXPECT_EQ(shownRows(*table)[1], u"renamed"_s);
    EXPECT_TRUE(rows->indexPathForKey(u"x-coredata://nowhere/MessageItem/p1"_s) == std::nullopt);
}

TEST_F(AdapterTest, CollectionItemsFollowInOneBatchPerCycle) {
    addMessages();
    auto view = std::make_shared<ui::CollectionView>(QRectF(0, 0, 320, 600));
    view->flowLayout()->setItemSize({300, 40});
    auto items = FetchedListDataSource::forCollection(
        *view, inboxList(),
        {u"mail"_s, [](ui::CollectionViewCell& cell, const store::ManagedObjectPtr& object) {
             cell.setObjectName(subjectOf(object));
         }});
    ASSERT_TRUE(items->performFetch().ok());
    view->layoutIfNeeded();
    ASSERT_EQ(view->numberOfItemsInSection(0), 5);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0})->objectName(), u"m4"_s);
    bool changed = false;
    items->setOnChange([&] { changed = true; });
    addOnWorker(u"top"_s, 99000);
    ASSERT_TRUE(testsupport::waitUntil([&] { return changed; })) << "after the view applied the batch";
    view->layoutIfNeeded();
    EXPECT_EQ(view->numberOfItemsInSection(0), 6);
    EXPECT_EQ(view->cellForItemAtIndexPath({0, 0})->objectName(), u"top"_s);
    EXPECT_EQ(subjectOf(items->objectForCell(view->cellForItemAtIndexPath({0, 1}))), u"m4"_s);
    ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
}

TEST_F(AdapterTest, AListWithoutAViewServesItsCountAsSavesArrive) {
    addMessages();
    auto unread = FetchedListDataSource::withoutView(inboxList(false));
    qsizetype shown = -1;
    unread->setOnChange([&] { shown = unread->list().count(); });
    ASSERT_TRUE(unread->performFetch().ok());
    EXPECT_EQ(shown, 5);
    addOnWorker(u"new"_s, 50000);
    EXPECT_EQ(shown, 6);
    const auto first = unread->objectAtIndexPath({0, 0})->objectID();
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        std::static_pointer_cast<MessageItem>(context->objectWithID(first))->setIsReadValue(true);
    });
    EXPECT_EQ(shown, 5) << "read mail leaves the unread list";
    EXPECT_EQ(unread->objectAtIndexPath({0, 9}), nullptr);
}

} // namespace fetched_list_data_source_tests
