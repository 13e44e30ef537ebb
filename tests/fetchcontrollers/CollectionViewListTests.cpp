// A collection view fed by the folder's message list, offscreen, while worker contexts and the list's
// own context save: every cycle reaches the view as one batch whose item counts add up (the view would
// warn and reload every item otherwise), cycles that end while a batch is still being applied are held
// and applied after it in order, and shown cells are redrawn when their message changes.
#include "ListTestSupport.h"
#include "fetchcontrollers/mail/MessageFetchController.h"
#include "mail/MessageItem.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "ui/fetchresults/CollectionViewFetchResults.h"

namespace collection_view_list_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;

namespace {

QStringList gWarnings;
QtMessageHandler gPreviousHandler = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(u"CollectionView"))
        gWarnings << message;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
}

class SubjectCell : public ui::CollectionViewCell {
public:
    SubjectCell() {
        label = std::make_shared<ui::Label>();
        contentView()->addSubview(label);
    }
    void layoutSubviews() override {
        ui::CollectionViewCell::layoutSubviews();
        label->setFrame(contentView()->bounds());
    }
    std::shared_ptr<ui::Label> label;
};

class MailGridScreen : public ui::CollectionViewDataSource, public FetchResultCellDelegate {
public:
    qsizetype numberOfSectionsInCollectionView(ui::CollectionView&) override {
        return qsizetype(list->sections().size());
    }
    qsizetype numberOfItemsInSection(ui::CollectionView&, qsizetype section) override {
        return list->sections().at(size_t(section))->numberOfObjects();
    }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const fnd::IndexPath& ip) override {
        auto cell = view.dequeueReusableCellWithReuseIdentifier(u"mail"_s, ip);
        configureCell(cell.get(), list->objectAtIndexPath(ip), *list);
        return cell;
    }
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate&) override {
        if (auto* c = dynamic_cast<SubjectCell*>(cell))
            c->label->setText(std::static_pointer_cast<MessageItem>(object)->subject());
    }
    void reloadData(FetchResultsItemsViewInsertDeleteMove*, FetchResultsControllerAndDelegate&) override {
        view->reloadData();
    }
    QStringList shownSubjects() {
        view->layoutIfNeeded();
        QStringList out;
        for (qsizetype i = 0; i < view->numberOfItemsInSection(0); ++i)
            if (auto* cell = dynamic_cast<SubjectCell*>(view->cellForItemAtIndexPath({0, i})))
                out << cell->label->text();
        return out;
    }
    bool settled() const {
        return !list->waitingForPreviousUpdate() && list->batchedActionCount() == 0 &&
               ui::Animation::runningCount() == 0;
    }

    std::shared_ptr<ui::CollectionView> view;
    std::unique_ptr<MessageFetchController> list;
};

} // namespace

TEST_F(ListTest, ACollectionViewFollowsWorkerSavesBatchByBatch) {
    makeAccount();
    addInboxMessages(5);

    auto screen = std::make_shared<MailGridScreen>();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({90, 40});
    screen->view = std::make_shared<ui::CollectionView>(QRectF(0, 0, 320, 600), layout);
    screen->view->registerCellFactory(u"mail"_s, [] { return std::make_shared<SubjectCell>(); });
    auto adapter = CollectionViewFetchResults::create(screen->view.get());
    screen->list = std::make_unique<MessageFetchController>(u"messageFetchControllerCache"_s, account_,
                                                            inbox_, adapter, mainContext());
    EXPECT_TRUE(screen->list->requiresBatching()); // the collection view decides the mode
    screen->view->setDataSource(screen);
    screen->list->setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(screen));
    ASSERT_TRUE(screen->list->performFetch().ok());
    EXPECT_EQ(screen->shownSubjects(), (QStringList{u"m4"_s, u"m3"_s, u"m2"_s, u"m1"_s, u"m0"_s}));

    gWarnings.clear();
    gPreviousHandler = qInstallMessageHandler(recordWarning);
    const auto inboxId = inbox_->objectID();
    const auto draftsId = drafts_->objectID();
    std::vector<store::ManagedObjectID> ids;
    for (const auto& o : screen->list->fetchedObjects())
        ids.push_back(o->objectID());

    // Round 1 on a worker: two new messages (one at the top), one deleted, one renamed.
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        auto inbox = std::static_pointer_cast<Folder>(context->objectWithID(inboxId));
        for (int i : {9, 0}) {
            auto m = MessageItem::insertInManagedObjectContext(context);
            m->setSubject(u"new%1"_s.arg(i));
            m->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(1000 * i + 500));
            m->setParentFolder(inbox);
        }
        context->deleteObject(context->objectWithID(ids[1]));
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[2]))->setSubject(u"renamed"_s);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->settled(); }));
    EXPECT_EQ(screen->shownSubjects(),
              (QStringList{u"new9"_s, u"m4"_s, u"renamed"_s, u"m1"_s, u"m0"_s, u"new0"_s}));

    // Two saves of the list's own context within one turn: the second cycle ends while the first
    // batch is still being applied, is held, and follows it.
    mainContext()->deleteObject(screen->list->objectAtIndexPath({0, 0}));
    ASSERT_TRUE(mainContext()->save().ok());
    EXPECT_TRUE(screen->list->waitingForPreviousUpdate());
    auto late = MessageItem::insertInManagedObjectContext(mainContext());
    late->setSubject(u"late"_s);
    late->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(50000));
    late->setParentFolder(inbox_);
    ASSERT_TRUE(mainContext()->save().ok());
    EXPECT_TRUE(screen->list->pendingUpdateComplete());
    EXPECT_EQ(screen->list->uncommittedChanges(), 1); // the held insert has not reached the view
    EXPECT_EQ(screen->view->numberOfItemsInSection(0), 5);

    // Round 2 on a worker while those are applied: one re-dated to the top, one moved to Drafts.
    onWorker([&](const store::ManagedObjectContextPtr& context) {
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[4]))
            ->setDateTimeReceived(fnd::Date::fromMSecsSinceEpoch(99000));
        std::static_pointer_cast<MessageItem>(context->objectWithID(ids[0]))
            ->setParentFolder(std::static_pointer_cast<Folder>(context->objectWithID(draftsId)));
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->settled(); }));
    qInstallMessageHandler(gPreviousHandler);

    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(u'\n').toStdString();
    EXPECT_EQ(screen->view->numberOfItemsInSection(0), screen->list->count());
    EXPECT_EQ(screen->shownSubjects(), (QStringList{u"m0"_s, u"late"_s, u"renamed"_s, u"m1"_s, u"new0"_s}));
    EXPECT_EQ(screen->list->uncommittedChanges(), 0);
    EXPECT_TRUE(ui::Animation::areAnimationsEnabled());
}

// Once the collection view is gone, a cycle still runs through (nothing reaches a view) and completes,
// so the controller does not wait for ever.
TEST_F(ListTest, ACycleAfterTheCollectionViewWentCompletes) {
    makeAccount();
    auto view = std::make_shared<ui::CollectionView>(QRectF(0, 0, 320, 200));
    auto list = std::make_unique<MessageFetchController>(u"messageFetchControllerCache"_s, account_, inbox_,
                                                         CollectionViewFetchResults::create(view.get()),
                                                         mainContext());
    ASSERT_TRUE(list->performFetch().ok());
    view.reset();
    auto m = MessageItem::insertInManagedObjectContext(mainContext());
    m->setSubject(u"after"_s);
    m->setParentFolder(inbox_);
    ASSERT_TRUE(mainContext()->save().ok());
    EXPECT_FALSE(list->waitingForPreviousUpdate());
    EXPECT_EQ(list->uncommittedChanges(), 0);
    EXPECT_EQ(list->count(), 1);
}

} // namespace collection_view_list_tests
