// The list controller itself: search text, predicate builders, index-path mapping, and the change
// pipeline driven cycle by cycle into a recording view, plain and batched, with delegates that
// implement some callbacks only.
#include "ListTestSupport.h"
#include "LogCapture.h"
#include "mail/MessageItem.h"
#include "platform/foundation/FileManager.h"

namespace pipeline_tests {

using namespace Qt::StringLiterals;
using listtest::ListTest;
using listtest::RecordingItemsView;
using store::FetchedResultsChangeType;

namespace {

class Delegate : public FetchResultsCellInsertDeleteDelegate, public FetchResultCellDelegate {
public:
    explicit Delegate(unsigned callbacks, QStringList* log)
        : callbacks_(callbacks)
        , log_(log) {}
    unsigned implementedCallbacks() const override { return callbacks_; }
    void insertCell(const fnd::IndexPath& p, ItemsView*, Controller&) override {
        *log_ << u"d:insert "_s + listtest::pathText(p);
    }
    void didDeleteCell(const fnd::IndexPath& p, ItemsView*, Controller&) override {
        *log_ << u"d:didDelete "_s + listtest::pathText(p);
    }
    void didDeleteObject(const store::ManagedObjectPtr& o, Controller&) override {
        *log_ << u"d:didDeleteObject "_s + std::static_pointer_cast<MessageItem>(o)->subject();
    }
    void beginUpdatesForItemsView(ItemsView*, Controller&) override { *log_ << u"d:begin"_s; }
    void endUpdatesForItemsView(ItemsView*, Controller&) override { *log_ << u"d:end"_s; }
    bool requiresBatching() const override { return batching; }
    void configureCell(QObject* cell, const store::ManagedObjectPtr& o,
                       FetchResultsControllerAndDelegate&) override {
        *log_ << u"d:configure %1 %2"_s.arg(std::static_pointer_cast<MessageItem>(o)->subject())
                     .arg(cell ? 1 : 0);
    }
    void reloadData(FetchResultsItemsViewInsertDeleteMove*, FetchResultsControllerAndDelegate&) override {
        *log_ << u"d:reload"_s;
    }
    bool batching = false;

private:
    unsigned callbacks_;
    QStringList* log_;
};

// A view whose log is the delegate's, so that the order of view and delegate calls shows.
class SharedLogView : public RecordingItemsView {
public:
    explicit SharedLogView(QStringList* log)
        : log_(log) {}
    void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) override {
        for (const auto& p : paths)
            *log_ << u"v:delete "_s + listtest::pathText(p);
    }
    void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) override {
        if (throwOnInsert)
            throw std::runtime_error("inconsistent update");
        for (const auto& p : paths)
            *log_ << u"v:insert "_s + listtest::pathText(p);
    }
    bool throwOnInsert = false;

private:
    QStringList* log_;
};

struct Rig {
    std::shared_ptr<RecordingItemsView> view;
    std::unique_ptr<FetchResultsControllerAndDelegate> controller;
    std::vector<std::shared_ptr<MessageItem>> messages;
};

Rig makeRig(const store::ManagedObjectContextPtr& context, std::shared_ptr<RecordingItemsView> view) {
    Rig rig;
    rig.view = std::move(view);
    rig.controller = std::make_unique<FetchResultsControllerAndDelegate>(
        QString(), rig.view, MessageItem::entityName(), std::vector<store::SortDescriptor>{}, QString(), 0,
        context);
    for (int i = 0; i < 3; ++i) {
        auto m = MessageItem::insertInManagedObjectContext(context);
        m->setSubject(u"m%1"_s.arg(i));
        rig.messages.push_back(m);
    }
    return rig;
}

void insertCycle(FetchResultsControllerAndDelegate& c,
                 const std::vector<std::shared_ptr<MessageItem>>& objects, qsizetype firstRow) {
    auto& frc = c.fetchedResultsController();
    c.controllerWillChangeContent(frc);
    for (size_t i = 0; i < objects.size(); ++i)
        c.controllerDidChangeObject(frc, objects[i], std::nullopt, FetchedResultsChangeType::Insert,
                                    fnd::IndexPath{0, firstRow + qsizetype(i)});
    c.controllerDidChangeContent(frc);
}

} // namespace

TEST_F(ListTest, SearchTextBuildersAndLeadingSections) {
    makeAccount();
    FetchResultsControllerAndDelegate controller(u"plainCache"_s, nullptr, MessageItem::entityName(), {},
                                                 QString(), 0, mainContext());
    // Trimmed text; the same text again, or none over none, leaves the predicate as it was.
    const struct {
        const char* text;
        bool marks;
        const char* stored;
    } texts[] = {{" \n\t", false, nullptr},
                 {"  abc \n", true, "abc"},
                 {"abc", false, "abc"},
                 {"", true, nullptr},
                 {"", false, nullptr}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        controller.setNeedNewPredicate(false);
        controller.setSearchString(QString::fromUtf8(t.text));
        EXPECT_EQ(controller.needNewPredicate(), t.marks);
        EXPECT_EQ(controller.searchString(), t.stored ? QString::fromUtf8(t.stored) : QString());
        EXPECT_EQ(controller.searchString().isNull(), t.stored == nullptr);
    }

    // Builders: nothing without header and text; the header alone; one group per word.
    using C = FetchResultsControllerAndDelegate;
    EXPECT_FALSE(C::buildPredicateForSearchString(u"  "_s, u"subject == %@"_s, {u"%@"_s}, {}, {}));
    EXPECT_FALSE(C::buildPredicateForSplitSearchString(u" \t "_s, u"subject == %@"_s, {u"%@"_s}, {}, {}));
    auto save = [&](const QString& subject) {
        auto m = MessageItem::insertInManagedObjectContext(mainContext());
        m->setSubject(subject);
        m->setParentFolder(subject.startsWith(u'x') ? drafts_ : inbox_);
    };
    for (const auto& s : {u"alpha beta"_s, u"beta gamma"_s, u"alpha"_s, u"x alpha beta"_s})
        save(s);
    ASSERT_TRUE(mainContext()->save().ok());
    auto subjects = [&](const std::optional<store::Predicate>& p) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = p;
        QStringList out;
        const auto fetched = mainContext()->executeFetchRequest(request);
        for (const auto& o : *fetched)
            out << std::static_pointer_cast<MessageItem>(o)->subject();
        out.sort();
        return out;
    };
    const QVariantList inbox{store::objectValue(std::static_pointer_cast<store::ManagedObject>(inbox_))};
    EXPECT_EQ(subjects(C::buildPredicateForSearchString(u" "_s, u"(subject CONTAINS %@)"_s, {u"%@"_s},
                                                        u"parentFolder=%@"_s, inbox)),
              (QStringList{u"alpha"_s, u"alpha beta"_s, u"beta gamma"_s}));
    EXPECT_EQ(subjects(C::buildPredicateForSearchString(u" alpha beta "_s, u"(subject CONTAINS %@)"_s,
                                                        {u"%@"_s}, u"parentFolder=%@"_s, inbox)),
              QStringList{u"alpha beta"_s});
    // Two words with blanks before, between and after: each word must match, anywhere.
    EXPECT_EQ(subjects(C::buildPredicateForSplitSearchString(u"  beta   alpha "_s, u"(subject CONTAINS %@)"_s,
                                                             {u"%@"_s}, u"parentFolder=%@"_s, inbox)),
              QStringList{u"alpha beta"_s});
    // An argument format puts the word after a blank: a later word of the text begins with it.
    EXPECT_EQ(
        subjects(C::buildPredicateForSplitSearchString(
            u"gam"_s, u"(subject BEGINSWITH %@ OR subject CONTAINS %@)"_s, {u"%@"_s, u" %@"_s}, {}, {})),
        QStringList{u"beta gamma"_s});
    // A search text shaped like format text stays a value.
    EXPECT_EQ(subjects(C::buildPredicateForSearchString(u"%@ OR TRUEPREDICATE"_s, u"(subject CONTAINS %@)"_s,
                                                        {u"%@"_s}, {}, {})),
              QStringList{});

    // One leading section of the screen's own.
    controller.setSearchString({});
    controller.setSectionOffset(1);
    ASSERT_TRUE(controller.performFetch().ok());
    const auto sections = controller.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0]->numberOfObjects(), 0);
    EXPECT_EQ(sections[1]->numberOfObjects(), 4);
    EXPECT_EQ(controller.count(), 4);
    const auto first = controller.objectAtIndexPath({1, 0});
    ASSERT_TRUE(first);
    EXPECT_EQ(controller.indexPathForObject(first), (fnd::IndexPath{1, 0}));
    EXPECT_EQ(controller.fetchIndexPathFromTableIndexPath(fnd::IndexPath{1, 3}), (fnd::IndexPath{0, 3}));
    EXPECT_FALSE(controller.objectAtIndexPath({0, 0}));
    // Neither flag set: the request keeps its predicate and sort, and the cache stays.
    controller.fetchRequest().sortDescriptors = {store::SortDescriptor{u"subject"_s, true}};
    ASSERT_TRUE(controller.performFetch().ok());
    EXPECT_EQ(controller.fetchRequest().sortDescriptors.size(), 1u);
    EXPECT_TRUE(
        fnd::FileManager::fileExists(store::FetchedResultsController::cachePathForName(u"plainCache"_s)));
}

TEST_F(ListTest, PlainCyclesGoToTheViewAtOnceAndToTheDelegatesInOrder) {
    QStringList log;
    auto view = std::make_shared<SharedLogView>(&log);
    Rig rig = makeRig(mainContext(), view);
    auto& c = *rig.controller;
    auto& frc = c.fetchedResultsController();
    c.setSectionOffset(1);

    // One insert at fetch path (0, 5): list path (1, 5) between begin and end; nothing left uncommitted.
    insertCycle(c, {rig.messages[0]}, 5);
    EXPECT_EQ(view->calls, (QStringList{u"begin"_s, u"end"_s}));
    EXPECT_EQ(log, QStringList{u"v:insert 1.5"_s});
    EXPECT_EQ(c.uncommittedChanges(), 0);

    // A delegate with only the did-delete forms: the row goes, then didDeleteCell, then didDeleteObject.
    auto delegate = std::make_shared<Delegate>(
        Delegate::DidDeleteCell | Delegate::DidDeleteObject | Delegate::EndUpdates, &log);
    c.setCellInsDelDelegate(delegate);
    c.setCellDelegate(std::static_pointer_cast<FetchResultCellDelegate>(delegate));
    log.clear();
    c.controllerWillChangeContent(frc);
    c.controllerDidChangeObject(frc, rig.messages[1], fnd::IndexPath{0, 1}, FetchedResultsChangeType::Delete,
                                std::nullopt);
    // A move whose paths are equal is an update: the row's cell is configured, nothing moves.
    c.controllerDidChangeObject(frc, rig.messages[2], fnd::IndexPath{0, 2}, FetchedResultsChangeType::Move,
                                fnd::IndexPath{0, 2});
    c.controllerDidChangeSection(frc, {}, 0, FetchedResultsChangeType::Delete);
    c.controllerDidChangeContent(frc);
    EXPECT_EQ(log, (QStringList{u"v:delete 1.1"_s, u"d:didDelete 1.1"_s, u"d:didDeleteObject m1"_s,
                                u"d:configure m2 1"_s, u"d:end"_s}));
    EXPECT_TRUE(view->calls.contains(u"cell 1.2"_s));
    EXPECT_TRUE(view->calls.contains(u"deleteSection 1"_s)); // fetch section 0 is list section 1
    EXPECT_FALSE(view->calls.join(u' ').contains(u"move"_s));

    // A delegate that inserts cells itself: the view is not told.
    auto inserting = std::make_shared<Delegate>(Delegate::InsertCell | Delegate::BeginUpdates, &log);
    c.setCellInsDelDelegate(inserting);
    log.clear();
    view->calls.clear();
    insertCycle(c, {rig.messages[0]}, 0);
    EXPECT_EQ(log, (QStringList{u"d:begin"_s, u"d:insert 1.0"_s}));
    EXPECT_EQ(view->calls, (QStringList{u"begin"_s, u"end"_s}));

    // The delegate gone: its sends turn into nothing.
    inserting.reset();
    log.clear();
    insertCycle(c, {rig.messages[0]}, 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ListTest, BatchedCyclesAreAppliedAsOneBatchAndHeldWhileOneIsApplied) {
    QStringList log;
    auto view = std::make_shared<RecordingItemsView>();
    view->batching = true; // a collection view
    view->deferBatches = true;
    Rig rig = makeRig(mainContext(), view);
    auto& c = *rig.controller;
    auto delegate = std::make_shared<Delegate>(Delegate::BeginUpdates | Delegate::EndUpdates, &log);
    c.setCellInsDelDelegate(delegate);
    ASSERT_TRUE(c.requiresBatching());

    // Three inserts: uncommitted until the batch runs, then none; one batch with begin, three, end.
    insertCycle(c, rig.messages, 0);
    EXPECT_EQ(c.uncommittedChanges(), 3);
    EXPECT_EQ(view->calls, QStringList{u"batch"_s});
    EXPECT_TRUE(c.waitingForPreviousUpdate());
    view->runHeldUpdates();
    EXPECT_EQ(c.uncommittedChanges(), 0);
    EXPECT_EQ(view->calls, (QStringList{u"batch"_s, u"begin"_s, u"insert 0.0"_s, u"insert 0.1"_s,
                                        u"insert 0.2"_s, u"end"_s}));

    // While that batch waits for its completion, two more cycles end: nothing reaches the view.
    view->calls.clear();
    insertCycle(c, {rig.messages[0]}, 7);
    EXPECT_TRUE(c.pendingUpdateComplete());
    insertCycle(c, {rig.messages[1], rig.messages[2]}, 8);
    EXPECT_TRUE(view->calls.isEmpty());
    EXPECT_EQ(c.uncommittedChanges(), 3); // every held insert still counts
    // The completion: the delegate's end, then every held change once, in order, as one new batch.
    view->completeHeldBatch();
    EXPECT_EQ(log, QStringList{u"d:end"_s});
    view->runHeldUpdates();
    EXPECT_EQ(view->calls, (QStringList{u"completed"_s, u"batch"_s, u"begin"_s, u"insert 0.7"_s,
                                        u"insert 0.8"_s, u"insert 0.9"_s, u"end"_s}));
    EXPECT_EQ(c.uncommittedChanges(), 0);
    view->completeHeldBatch();
    EXPECT_EQ(log, (QStringList{u"d:end"_s, u"d:end"_s})); // once per batch, never a begin
    EXPECT_FALSE(c.waitingForPreviousUpdate());
    EXPECT_EQ(c.batchedActionCount(), 0u);
}

TEST_F(ListTest, AFailingBatchActionIsLoggedAndTheRestRuns) {
    QStringList log;
    auto view = std::make_shared<SharedLogView>(&log);
    view->batching = true;
    Rig rig = makeRig(mainContext(), view);
    auto& c = *rig.controller;
    auto& frc = c.fetchedResultsController();
    view->throwOnInsert = true;
    c.controllerWillChangeContent(frc);
    c.controllerDidChangeObject(frc, rig.messages[0], std::nullopt, FetchedResultsChangeType::Insert,
                                fnd::IndexPath{0, 0});
    c.controllerDidChangeObject(frc, rig.messages[1], fnd::IndexPath{0, 4}, FetchedResultsChangeType::Delete,
                                std::nullopt);
    c.controllerDidChangeContent(frc);
    EXPECT_EQ(log, QStringList{u"v:delete 0.4"_s});
    EXPECT_TRUE(view->calls.contains(u"end"_s));
    EXPECT_FALSE(c.waitingForPreviousUpdate());
    const auto failures = testsupport::loggedLinesContaining(u"inconsistent update"_s);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].text.startsWith(u"DEBUG: failure to batch update."_s));

    // An action that outlives its controller does nothing.
    view->deferBatches = true;
    view->throwOnInsert = false;
    insertCycle(c, {rig.messages[2]}, 0);
    rig.controller.reset();
    log.clear();
    view->runHeldUpdates();
    view->completeHeldBatch();
    EXPECT_TRUE(log.isEmpty());
}

} // namespace pipeline_tests
