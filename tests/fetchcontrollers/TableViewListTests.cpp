// A table view fed by the folder's message list, offscreen, while worker contexts save: every change
// reaches the table as row updates whose counts add up (the table would warn and reload all rows
// otherwise), and shown cells are redrawn when their message changes.
#include "ListTestSupport.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/MessageItem.h"
#include "ui/fetchresults/TableViewFetchResults.h"

#include <QtCore/QMutex>

namespace table_view_list_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;

namespace {

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture
// state.
QStringList gWarnings;
QtMessageHandler gPreviousHandler = nullptr;

// Keeps only warnings whose text mentions TableView, but hands every message on to the earlier
// handler, so other log output is not lost while this one is installed.
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(u"TableView"))
        gWarnings << message;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

// Serves both sides: the table pulls counts and cells from it, and the controller calls it to
// redraw a single cell or reload. Both paths meet in configureCell, so a new cell and an updated
// one get their text the same way.
class MailListScreen : public ui::TableViewDataSource, public FetchResultCellDelegate {
public:
    qsizetype numberOfSectionsInTableView(ui::TableView&) override {
        return qsizetype(list->sections().size());
    }
    // Read from the list on each call, never cached. After row updates, the table's old count plus
    // inserts minus deletes has to equal this number: in round 1, 5 + 2 - 1 = 6.
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype section) override {
        return list->sections().at(size_t(section))->numberOfObjects();
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const fnd::IndexPath& ip) override {
        auto cell = table.dequeueReusableCellWithIdentifier(u"mail"_s);
        if (!cell)
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, u"mail"_s);
        configureCell(cell.get(), list->objectAtIndexPath(ip), *list);
        return cell;
    }
    // The object must be a non-null MessageItem, since the cast is unchecked. A cell of another
    // type, or none, is left alone but still counted.
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate&) override {
        if (auto* c = dynamic_cast<ui::TableViewCell*>(cell))
            c->textLabel()->setText(std::static_pointer_cast<MessageItem>(object)->subject());
        ++configured;
    }
    void reloadData(FetchResultsItemsViewInsertDeleteMove*, FetchResultsControllerAndDelegate&) override {
        table->reloadData();
    }
    // Reads the text from the cells, not from the list, so a row that was not redrawn shows its
    // old subject. Rows without a cell are skipped, which makes the result shorter.
    QStringList shownSubjects() {
        QStringList out;
        for (qsizetype r = 0; r < table->numberOfRowsInSection(0); ++r)
            if (auto* cell = table->cellForRowAtIndexPath({0, r}))
                out << cell->textLabel()->text();
        return out;
    }

    // Declared before the list and so destroyed after it: the list's view adapter is created from
    // a raw pointer to this table.
    std::unique_ptr<ui::TableView> table;
    std::unique_ptr<MessageFetchController> list;
    int configured = 0;
};

} // namespace

TEST_F(ListTest, ATableViewFollowsWorkerSavesRowByRow) {
    makeAccount();
    addInboxMessages(5);

    auto screen = std::make_shared<MailListScreen>();
    screen->table = std::make_unique<ui::TableView>(QRectF(0, 0, 320, 600));
    screen->list = std::make_unique<MessageFetchController>(
        u"messageFetchControllerCache"_s, account_, inbox_,
        TableViewFetchResults::create(screen->table.get()), mainContext());
    // Set only once the list exists, because the data source methods use it without a null check.
    screen->table->setDataSource(screen);
    screen->list->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(screen));
    ASSERT_TRUE(screen->list->performFetch().ok());
    screen->table->layoutSubviews();
    EXPECT_EQ(screen->shownSubjects(), (QStringList{u"m4"_s, u"m3"_s, u"m2"_s, u"m1"_s, u"m0"_s}));

    // Recording starts after the first load, so only warnings from the two rounds count.
    gWarnings.clear();
    gPreviousHandler = qInstallMessageHandler(recordWarning);
    const auto inboxId = inbox_->objectID();
    const auto draftsId = drafts_->objectID();
    // IDs rather than objects, because each worker looks the messages up in its own context. The
    // order stays that of the first fetch, whatever moves later: ids[0] is m4, ids[1] m3, ids[2]
    // m2, ids[4] m0.
    std::vector<store::ManagedObjectID> ids;
    for (const auto& o : screen->list->fetchedObjects())
        ids.push_back(o->objectID());
    // Round 1: two new messages (one at the top), one deleted, one renamed.
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        auto inbox = std::static_pointer_cast<Folder>(context->objectWithID(inboxId));
        // Dates of 9500 and 500 ms: newest first, new9 lands above m4 and new0 below m0, so both
        // ends of the list get an insert.
        for (int i : {9, 0}) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setSubject(u"new%1"_s.arg(i));
            m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1000 * i + 500));
            m->setParentFolder(inbox);
        }
        context->deleteObject(context->objectWithID(ids[1]));
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[2]))->setSubject(u"renamed"_s);
    });
    EXPECT_EQ(screen->shownSubjects(),
              (QStringList{u"new9"_s, u"m4"_s, u"renamed"_s, u"m1"_s, u"m0"_s, u"new0"_s}));
    // Round 2: one re-dated to the top, one moved to Drafts, the list's own context deletes one.
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[4]))
            ->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(99000));
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[0]))
            ->setParentFolder(std::static_pointer_cast<Folder>(context->objectWithID(draftsId)));
    });
    // Row 1 is new9 by now: m0 has moved to the top and m4 has left for Drafts, giving m0, new9,
    // renamed, m1, new0.
    mainContext()->deleteObject(screen->list->objectAtIndexPath({0, 1}));
    ASSERT_TRUE(mainContext()->save().ok());
    qInstallMessageHandler(gPreviousHandler);

    // The subjects alone would not prove row updates, since a full reload ends with the same rows;
    // the absence of the table's warning does.
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(u'\n').toStdString();
    EXPECT_EQ(screen->table->numberOfRowsInSection(0), screen->list->count());
    EXPECT_EQ(screen->shownSubjects(), (QStringList{u"m0"_s, u"renamed"_s, u"m1"_s, u"new0"_s}));
    EXPECT_EQ(screen->list->uncommittedChanges(), 0);
}

} // namespace table_view_list_tests
