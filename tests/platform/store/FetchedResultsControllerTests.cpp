// The fetched-results controller against real saves: worker contexts save on their own threads, the
// saves are merged into the main context on the main thread, and the reported changes, applied to a
// copy of the old list the way a list view applies a batch, must give exactly a fresh fetch's list.
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/FetchedResultsController.h"
#include "platform/store/PredicateFormat.h"
#include "storetest/Folder.h"
#include "storetest/Message.h"

#include <QtCore/QRandomGenerator>
#include <atomic>
#include <map>
#include <thread>
#include <unicode/locid.h>

namespace fetched_results_controller_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

namespace {

struct Event {
    enum Kind { WillChange, SectionInsert, SectionDelete, Insert, Delete, Move, Update, DidChange } kind;
    ManagedObjectID object;
    std::optional<fnd::IndexPath> from, to;
    qsizetype section = -1;
    QString sectionName;
};

class Recorder : public FetchedResultsControllerDelegate {
public:
    void controllerWillChangeContent(FetchedResultsController&) override {
        events.push_back({Event::WillChange, {}});
    }
    void controllerDidChangeObject(FetchedResultsController& c, const ManagedObjectPtr& object,
                                   const std::optional<fnd::IndexPath>& from, FetchedResultsChangeType type,
                                   const std::optional<fnd::IndexPath>& to) override {
        static const Event::Kind kinds[] = {Event::Insert, Event::Delete, Event::Move, Event::Update};
        events.push_back({kinds[int(type) - 1], object->objectID(), from, to});
        // The controller answers with the new state while it reports.
        if (to && type != FetchedResultsChangeType::Update) {
            EXPECT_EQ(c.objectAtIndexPath(*to), object);
        }
    }
    void controllerDidChangeSection(FetchedResultsController&, const FetchedResultsSection& section,
                                    qsizetype index, FetchedResultsChangeType type) override {
        Event e{type == FetchedResultsChangeType::Insert ? Event::SectionInsert : Event::SectionDelete, {}};
        e.section = index;
        e.sectionName = section.name;
        events.push_back(e);
    }
    void controllerDidChangeContent(FetchedResultsController&) override {
        events.push_back({Event::DidChange, {}});
    }
    std::vector<Event> events;
};

using Rows = std::vector<std::pair<QString, std::vector<ManagedObjectID>>>;

Rows snapshot(const FetchedResultsController& controller) {
    Rows rows;
    for (const auto& s : controller.sections()) {
        rows.emplace_back(s.name, std::vector<ManagedObjectID>{});
        for (const auto& o : s.objects)
            rows.back().second.push_back(o->objectID());
    }
    return rows;
}

// Applies one cycle's events to the old rows as a list view applies a batch: deletions and move
// sources by old paths, then insertions and move destinations by new paths in ascending order.
// Checks the platform's order (sections first; deletions, insertions, moves, updates) on the way.
Rows applyCycle(const Rows& old, const std::vector<Event>& events) {
    std::set<qsizetype> deletedSections;
    std::map<qsizetype, QString> insertedSections;
    std::set<std::pair<qsizetype, qsizetype>> removed;
    std::map<std::pair<qsizetype, qsizetype>, ManagedObjectID> added;
    int phase = 0; // 0 sections, 1 deletes, 2 inserts, 3 moves, 4 updates
    for (const auto& e : events) {
        switch (e.kind) {
        case Event::SectionDelete:
            EXPECT_EQ(phase, 0);
            deletedSections.insert(e.section);
            break;
        case Event::SectionInsert:
            EXPECT_EQ(phase, 0);
            insertedSections[e.section] = e.sectionName;
            break;
        case Event::Delete:
            EXPECT_LE(phase, 1);
            phase = 1;
            removed.insert({e.from->section, e.from->row});
            break;
        case Event::Insert:
            EXPECT_LE(phase, 2);
            phase = 2;
            added[{e.to->section, e.to->row}] = e.object;
            break;
        case Event::Move:
            EXPECT_LE(phase, 3);
            phase = 3;
            removed.insert({e.from->section, e.from->row});
            added[{e.to->section, e.to->row}] = e.object;
            break;
        case Event::Update:
            phase = 4;
            EXPECT_EQ(old.at(size_t(e.from->section)).second.at(size_t(e.from->row)), e.object);
            break;
        default:
            break;
        }
    }
    Rows next;
    for (size_t s = 0; s < old.size(); ++s) {
        if (deletedSections.count(qsizetype(s)))
            continue;
        next.emplace_back(old[s].first, std::vector<ManagedObjectID>{});
        for (size_t r = 0; r < old[s].second.size(); ++r)
            if (!removed.count({qsizetype(s), qsizetype(r)}))
                next.back().second.push_back(old[s].second[r]);
    }
    for (const auto& [index, name] : insertedSections)
        next.insert(next.begin() + std::min<qsizetype>(index, qsizetype(next.size())), {name, {}});
    for (const auto& [path, id] : added) {
        auto& rows = next.at(size_t(path.first)).second;
        EXPECT_LE(path.second, qsizetype(rows.size()));
        rows.insert(rows.begin() + std::min<qsizetype>(path.second, qsizetype(rows.size())), id);
    }
    return next;
}

// Merges every other context's save into `main` on the main thread, as the application does.
class MergeIntoMain {
public:
    explicit MergeIntoMain(ManagedObjectContextPtr main)
        : main_(std::move(main)) {
        token_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kContextDidSaveNotification), nullptr, nullptr,
            [this](const fnd::Notification& n) {
                if (n.object == main_.get())
                    return;
                fnd::DispatchQueue::main()->sync(
                    [&] { main_->mergeChangesFromContextDidSaveNotification(n); });
            });
    }

private:
    ManagedObjectContextPtr main_;
    fnd::ObserverToken token_;
};

// Runs `work` with a context of its own on a thread of its own, the main thread serving merges.
template <typename Work>
void onWorker(const std::function<ManagedObjectContextPtr()>& makeContext, Work work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto context = makeContext();
        work(context);
        done = true;
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done.load(); }, 30));
    worker.join();
}

FetchRequest inboxRequest(const ManagedObjectPtr& inbox) {
    auto request = FetchRequest::withEntityName(u"Message"_s);
    request.includesSubentities = false;
    request.predicate = *predicateWithFormat(u"folder == %@"_s, {objectValue(inbox)});
    request.sortDescriptors = {SortDescriptor{u"isRead"_s, true}, SortDescriptor{u"received"_s, false}};
    return request;
}

std::shared_ptr<Message> addMessage(const ManagedObjectContextPtr& context, const ManagedObjectPtr& folder,
                                    const QString& subject, qint64 receivedMs, bool read = false) {
    auto m = Message::insertInManagedObjectContext(context);
    m->setSubject(subject);
    m->setReceived(fnd::Date::fromMSecsSinceEpoch(receivedMs));
    m->setIsReadValue(read);
    if (folder)
        m->setFolder(std::static_pointer_cast<Folder>(folder));
    return m;
}

} // namespace

TEST_F(StoreTest, WorkerSavesReachTheListAsTheChangesAViewApplies) {
    auto main = newContext();
    auto inbox = Folder::insertInManagedObjectContext(main);
    inbox->setFolderId(u"inbox"_s);
    auto sent = Folder::insertInManagedObjectContext(main);
    sent->setFolderId(u"sent"_s);
    std::vector<std::shared_ptr<Message>> made;
    for (int i = 0; i < 6; ++i)
        made.push_back(addMessage(main, inbox, u"m%1"_s.arg(i), 1000 * (i + 1)));
    const auto elsewhereMessage = addMessage(main, sent, u"elsewhere"_s, 99000);
    ASSERT_TRUE(main->save().ok());
    std::vector<ManagedObjectID> ids; // permanent once saved
    for (const auto& m : made)
        ids.push_back(m->objectID());
    const auto elsewhere = elsewhereMessage->objectID();
    made.clear();
    MergeIntoMain merging(main);

    FetchedResultsController controller(inboxRequest(inbox), main, u"isRead"_s);
    Recorder recorder;
    controller.setDelegate(&recorder);
    ASSERT_TRUE(controller.performFetch().ok());
    ASSERT_EQ(controller.sections().size(), 1u);
    EXPECT_EQ(controller.count(), 6);
    const Rows before = snapshot(controller);

    const auto inboxId = inbox->objectID();
    const auto sentId = sent->objectID();
    onWorker(
        [this] { return newContext(); },
        [&](const ManagedObjectContextPtr& context) {
            auto get = [&](const ManagedObjectID& id) {
                return std::static_pointer_cast<Message>(context->objectWithID(id));
            };
            auto workerInbox = context->objectWithID(inboxId);
            addMessage(context, workerInbox, u"new newest"_s, 50000);                   // insert at the top
            addMessage(context, context->objectWithID(sentId), u"not listed"_s, 60000); // another folder
            get(ids[0])->setSubject(u"renamed"_s);                                      // update in place
            get(ids[1])->setReceived(fnd::Date::fromMSecsSinceEpoch(70000));            // moves to the top
            context->deleteObject(get(ids[2]));                                         // delete
            get(ids[3])->setFolder(std::static_pointer_cast<Folder>(context->objectWithID(sentId))); // leaves
            get(elsewhere)->setFolder(std::static_pointer_cast<Folder>(workerInbox)); // arrives, unheld here
            get(ids[4])->setIsReadValue(true);                                        // a new section
            ASSERT_TRUE(context->save().ok());
        });

    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ(recorder.events.front().kind, Event::WillChange);
    EXPECT_EQ(recorder.events.back().kind, Event::DidChange);
    const Rows after = snapshot(controller);
    EXPECT_EQ(applyCycle(before, recorder.events), after);

    // The state equals a fresh fetch.
    FetchedResultsController fresh(inboxRequest(inbox), main, u"isRead"_s);
    ASSERT_TRUE(fresh.performFetch().ok());
    EXPECT_EQ(snapshot(fresh), after);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].second.size(), 5u); // new, moved, elsewhere, renamed, m5
    EXPECT_EQ(after[1].second, std::vector<ManagedObjectID>{ids[4]});

    auto count = [&](Event::Kind kind) {
        return std::count_if(recorder.events.begin(), recorder.events.end(),
                             [&](const Event& e) { return e.kind == kind; });
    };
    EXPECT_EQ(count(Event::SectionInsert), 1);
    EXPECT_EQ(count(Event::Delete), 2); // deleted, left the folder
    EXPECT_EQ(count(Event::Insert), 2); // new, arrived
    EXPECT_EQ(count(Event::Move), 2);   // the re-dated one, the one now read (another section)
    EXPECT_EQ(count(Event::Update), 1); // the renamed one
    for (const auto& e : recorder.events)
        if (e.kind == Event::Update) {
            EXPECT_EQ(e.object, ids[0]);
        }
}

// Also with a batch size, every message (no predicate to read a changed object's row), in a main
// context of its own: most listed objects stay faults holding their sort keys, which the merged
// saves change under them.
TEST_F(StoreTest, RandomWorkerSavesKeepTheListAndTheAppliedChangesInStep) {
    auto main = newContext();
    auto inbox = Folder::insertInManagedObjectContext(main);
    inbox->setFolderId(u"inbox"_s);
    for (int i = 0; i < 40; ++i)
        addMessage(main, inbox, u"m%1"_s.arg(i), 1000 * (i % 13), i % 3 == 0);
    ASSERT_TRUE(main->save().ok());
    MergeIntoMain merging(main);
    FetchedResultsController controller(inboxRequest(inbox), main, u"isRead"_s);
    Recorder recorder;
    controller.setDelegate(&recorder);
    ASSERT_TRUE(controller.performFetch().ok());
    auto batchedMain = newContext();
    MergeIntoMain mergingBatched(batchedMain);
    auto batchedRequest = inboxRequest(inbox);
    batchedRequest.predicate.reset();
    batchedRequest.fetchBatchSize = 3;
    FetchedResultsController batched(batchedRequest, batchedMain, u"isRead"_s);
    Recorder batchedRecorder;
    batched.setDelegate(&batchedRecorder);
    ASSERT_TRUE(batched.performFetch().ok());
    auto fullRequest = batchedRequest;
    fullRequest.fetchBatchSize = 0;
    const auto freshOfAll = [&] {
        FetchedResultsController all(fullRequest, newContext(), u"isRead"_s);
        EXPECT_TRUE(all.performFetch().ok());
        return snapshot(all);
    };
    ASSERT_EQ(snapshot(batched), freshOfAll());
    const auto inboxId = inbox->objectID();

    QRandomGenerator random(27);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const Rows before = snapshot(controller);
        const Rows batchedBefore = snapshot(batched);
        recorder.events.clear();
        batchedRecorder.events.clear();
        const quint32 seed = random.generate();
        onWorker([this] { return newContext(); },
                 [&](const ManagedObjectContextPtr& context) {
                     QRandomGenerator r(seed);
                     auto request = FetchRequest::withEntityName(u"Message"_s);
                     auto all = context->executeFetchRequest(request);
                     ASSERT_TRUE(all.ok());
                     auto messages = *all;
                     const int changes = 1 + int(r.bounded(8));
                     for (int k = 0; k < changes && !messages.empty(); ++k) {
                         auto m =
                             std::static_pointer_cast<Message>(messages[r.bounded(quint32(messages.size()))]);
                         switch (r.bounded(5)) {
                         case 0:
                             addMessage(context, r.bounded(2) ? context->objectWithID(inboxId) : nullptr,
                                        u"n"_s, qint64(r.bounded(20000)), r.bounded(2));
                             break;
                         case 1:
                             if (!m->isDeleted())
                                 context->deleteObject(m);
                             break;
                         case 2:
                             m->setIsReadValue(!m->isReadValue());
                             break;
                         case 3:
                             m->setReceived(fnd::Date::fromMSecsSinceEpoch(qint64(r.bounded(20000))));
                             break;
                         default:
                             m->setSubject(u"s%1"_s.arg(r.bounded(100)));
                             break;
                         }
                     }
                     ASSERT_TRUE(context->save().ok());
                 });
        const Rows after = snapshot(controller);
        if (!recorder.events.empty())
            EXPECT_EQ(applyCycle(before, recorder.events), after);
        else
            EXPECT_EQ(before, after);
        FetchedResultsController fresh(inboxRequest(inbox), main, u"isRead"_s);
        ASSERT_TRUE(fresh.performFetch().ok());
        ASSERT_EQ(snapshot(fresh), after);
        // The batched list: the rows of a full fetch in its order, reached by its own reported changes.
        const Rows batchedAfter = snapshot(batched);
        ASSERT_EQ(batchedAfter, freshOfAll());
        if (!batchedRecorder.events.empty())
            EXPECT_EQ(applyCycle(batchedBefore, batchedRecorder.events), batchedAfter);
        else
            EXPECT_EQ(batchedBefore, batchedAfter);
    }
}

// Localized sorts of a batched fetch of every row, which the store sorts by collation keys of its
// own: the order of the full fetch, which sorts with the collation in SQL, in several default
// locales, over names with digit runs, case, accents, nulls, other scripts and ties (kept by key).
TEST_F(StoreTest, BatchedLocalizedSortsGiveTheOrderOfTheCollationInSql) {
    const QStringList names = {u"File 10"_s,  u"file 2"_s, u"File 2"_s,       u"r\u00e9sum\u00e9"_s,
                               u"resume"_s,   u"Resume"_s, u"Zo\u00eb"_s,     u"zoe"_s,
                               QString(),     u""_s,       u"\u00c4pfel"_s,   u"apfel"_s,
                               u"\u00d8re"_s, u"Orsted"_s, u"\u00c5se"_s,     u"Ase"_s,
                               u"10"_s,       u"9"_s,      u"\u4e2d\u6587"_s, u"\u03c9mega"_s,
                               u"zoe"_s,      u"File 2"_s};
    auto writer = newContext();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto result = writer->insertNewObject(u"MessageSearchResult"_s);
        if (!names[i].isNull())
            result->setValueForKey(u"subject", names[i]);
        // A second key with ties of its own: the first two letters, case ignored by one comparator.
        result->setValueForKey(u"searchUID", names.value((i * 7) % names.size()).left(2));
    }
    ASSERT_TRUE(writer->save().ok());
    struct Case {
        std::vector<SortDescriptor> sorts;
    };
    const Case cases[] = {
        {{{u"subject"_s, true, SortComparator::LocalizedStandardCompare}}},
        {{{u"subject"_s, false, SortComparator::LocalizedStandardCompare}}},
        {{{u"subject"_s, true, SortComparator::LocalizedCaseInsensitiveCompare}}},
        {{{u"searchUID"_s, true, SortComparator::LocalizedCaseInsensitiveCompare},
          {u"subject"_s, false, SortComparator::LocalizedStandardCompare}}},
    };
    const auto inEveryCase = [&](const std::string& trace) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            SCOPED_TRACE(trace + " case " + std::to_string(c));
            auto request = FetchRequest::withEntityName(u"MessageSearchResult"_s);
            request.sortDescriptors = cases[c].sorts;
            auto expected = newContext()->executeFetchRequest(request);
            request.fetchBatchSize = 5;
            auto got = newContext()->executeFetchRequest(request);
            ASSERT_TRUE(expected.ok() && got.ok());
            ASSERT_EQ(got->size(), size_t(names.size()));
            QStringList want, have;
            for (size_t i = 0; i < got->size(); ++i) {
                want << (*expected)[i]->objectID().uriRepresentation();
                have << (*got)[i]->objectID().uriRepresentation();
            }
            EXPECT_EQ(have, want);
            EXPECT_EQ((*got)[4]->isFault(), false);
            EXPECT_EQ((*got)[5]->isFault(), true);
        }
    };
    const icu::Locale before = icu::Locale::getDefault();
    for (const char* locale : {"en_US", "sv_SE", "de_DE@collation=phonebook"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(locale), status);
        inEveryCase(locale);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(before, status);
    // A value of another type written into a text column (by another program): SQL sorts instead.
    ASSERT_TRUE(testsupport::runPython(u"import sqlite3,sys\ndb=sqlite3.connect(sys.argv[1])\n"
                                       u"db.execute(\"UPDATE Message SET subject = x'00ff' "
                                       u"WHERE _pk = (SELECT max(_pk) FROM Message)\")\ndb.commit()\n"_s,
                                       {path_}));
    inEveryCase("a blob");
}

// A fetch with a batch size: every row in the order of a full fetch (ties by key, a limit and an
// offset), the first batch read, the others faults that answer their sort keys without reading
// their row; the list reads a batch at a time; unsaved changes and gone rows.
TEST_F(StoreTest, BatchedFetchGivesEveryRowInOrderAndReadsTheRestABatchAtATime) {
    auto writer = newContext();
    auto inbox = Folder::insertInManagedObjectContext(writer);
    inbox->setFolderId(u"inbox"_s);
    for (int i = 0; i < 25; ++i)
        addMessage(writer, inbox, u"m%1"_s.arg(i), 1000 * (i % 7), i % 4 == 0);
    ASSERT_TRUE(writer->save().ok());
    const auto request = inboxRequest(inbox);
    struct Case {
        qint64 limit, offset;
    };
    for (const Case c : {Case{0, 0}, Case{10, 0}, Case{10, 12}, Case{0, 20}}) {
        SCOPED_TRACE(c.limit * 100 + c.offset);
        auto full = request;
        full.fetchLimit = c.limit;
        full.fetchOffset = c.offset;
        auto reference = newContext();
        auto expected = reference->executeFetchRequest(full);
        ASSERT_TRUE(expected.ok());
        auto batchedRequest = full;
        batchedRequest.fetchBatchSize = 4;
        auto context = newContext();
        auto got = context->executeFetchRequest(batchedRequest);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(got->size(), expected->size());
        for (size_t i = 0; i < got->size(); ++i) {
            SCOPED_TRACE(i);
            const auto& o = (*got)[i];
            EXPECT_EQ(o->objectID(), (*expected)[i]->objectID());
            EXPECT_EQ(o->isFault(), i >= 4);
            EXPECT_EQ(o->valueForKey(u"isRead"), (*expected)[i]->valueForKey(u"isRead"));
            EXPECT_EQ(o->valueForKey(u"received"), (*expected)[i]->valueForKey(u"received"));
            EXPECT_EQ(o->isFault(), i >= 4); // the sort keys came with the fetch
            EXPECT_EQ(o->valueForKey(u"subject"), (*expected)[i]->valueForKey(u"subject"));
            EXPECT_FALSE(o->isFault());
        }
    }

    // The list over a batched fetch: a row shown reads its batch.
    auto context = newContext();
    auto batchedRequest = request;
    batchedRequest.fetchBatchSize = 4;
    FetchedResultsController list(batchedRequest, context, u"isRead"_s);
    ASSERT_TRUE(list.performFetch().ok());
    ASSERT_EQ(list.sections().size(), 2u);
    const auto& unread = list.sections()[0].objects; // isRead NO first
    ASSERT_EQ(unread.size(), 18u);
    EXPECT_FALSE(unread[3]->isFault());
    EXPECT_TRUE(unread[4]->isFault());
    ASSERT_TRUE(list.objectAtIndexPath({0, 9}));
    for (size_t r = 4; r < unread.size(); ++r)
        EXPECT_EQ(unread[r]->isFault(), r < 8 || r >= 12) << r;
    // The other section's first row: its own batch, from its start.
    ASSERT_TRUE(list.objectAtIndexPath({1, 2}));
    EXPECT_FALSE(list.sections()[1].objects[0]->isFault());

    // A fault refreshed with merging after another context re-dated its row: the new date, not the
    // one the fetch left in it.
    const auto redated = unread[17];
    ASSERT_TRUE(redated->isFault());
    auto other = newContext();
    other->objectWithID(redated->objectID())
        ->setValueForKey(u"received", QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(123)));
    ASSERT_TRUE(other->save().ok());
    context->refreshObject(redated, true);
    EXPECT_EQ(redated->valueForKey(u"received"), QVariant::fromValue(fnd::Date::fromMSecsSinceEpoch(123)));

    // A row deleted by another context, not merged here: its fault reads as empty, the others fill.
    const auto goneId = unread[15]->objectID();
    auto deleter = newContext();
    deleter->deleteObject(deleter->objectWithID(goneId));
    ASSERT_TRUE(deleter->save().ok());
    const auto all = list.fetchedObjects();
    for (const auto& o : all)
        EXPECT_FALSE(o->isFault());
    EXPECT_FALSE(unread[15]->valueForKey(u"subject").isValid());
    EXPECT_EQ(unread[14]->valueForKey(u"subject").toString().left(1), u"m"_s);

    // Unsaved changes of the entity: every object read, the new one in its place.
    auto editing = newContext();
    auto added = addMessage(editing, editing->objectWithID(inbox->objectID()), u"new"_s, 6500);
    auto withNew = editing->executeFetchRequest(batchedRequest);
    ASSERT_TRUE(withNew.ok());
    ASSERT_EQ(withNew->size(), 25u); // 25 less the deleted one, plus the new one
    EXPECT_EQ(withNew->front(), added);
    for (const auto& o : *withNew)
        EXPECT_FALSE(o->isFault());
}

// A batched fetch whose faults hold named attributes beside the sort keys: each fault answers
// them as a full fetch gives them without reading its row (names that are no attribute of the
// entity's table are left out), anything else reads the row; an object already loaded keeps its
// values; a held value changed by another context is read again when the fault is refreshed.
TEST_F(StoreTest, FaultsOfABatchedFetchHoldTheNamedAttributes) {
    auto writer = newContext();
    auto inbox = Folder::insertInManagedObjectContext(writer);
    inbox->setFolderId(u"inbox"_s);
    for (int i = 0; i < 9; ++i) {
        auto m = addMessage(writer, inbox, i == 4 ? QString() : u"m%1"_s.arg(i), 1000 * (i % 4), i % 3 == 0);
        if (i % 2 == 0)
            m->setSizeValue(100 + i);
    }
    ASSERT_TRUE(writer->save().ok());
    auto expected = newContext()->executeFetchRequest(inboxRequest(inbox));
    ASSERT_TRUE(expected.ok());
    ASSERT_EQ(expected->size(), 9u);
    struct Case {
        std::vector<QString> held;
        QStringList answered; // without reading the row
    };
    const Case cases[] = {
        {{u"subject"_s}, {u"isRead"_s, u"received"_s, u"subject"_s}},
        {{u"size"_s, u"subject"_s, u"received"_s}, {u"isRead"_s, u"received"_s, u"subject"_s, u"size"_s}},
        {{u"folder"_s, u"tags"_s, u"nothing"_s, u"folder.folderId"_s}, {u"isRead"_s, u"received"_s}},
    };
    const QStringList every = {u"isRead"_s, u"received"_s, u"subject"_s, u"size"_s, u"score"_s};
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(c);
        auto request = inboxRequest(inbox);
        request.fetchBatchSize = 2;
        request.propertiesHeldByFaults = cases[c].held;
        auto context = newContext();
        auto got = context->executeFetchRequest(request);
        ASSERT_TRUE(got.ok());
        ASSERT_EQ(got->size(), expected->size());
        for (size_t i = 0; i < got->size(); ++i) {
            SCOPED_TRACE(i);
            const auto& o = (*got)[i];
            EXPECT_EQ(o->objectID(), (*expected)[i]->objectID());
            EXPECT_EQ(o->isFault(), i >= 2);
            for (const QString& name : cases[c].answered)
                EXPECT_EQ(o->valueForKey(name), (*expected)[i]->valueForKey(name)) << name.toStdString();
            EXPECT_EQ(o->isFault(), i >= 2);
            for (const QString& name : every)
                EXPECT_EQ(o->valueForKey(name), (*expected)[i]->valueForKey(name)) << name.toStdString();
            EXPECT_FALSE(o->isFault());
        }
    }

    // An object already read stays whole, with its values; a fault refreshed after another context
    // changed a held value reads the new one.
    auto request = inboxRequest(inbox);
    request.fetchBatchSize = 1;
    request.propertiesHeldByFaults = {u"subject"_s, u"size"_s};
    auto context = newContext();
    const auto loaded = context->objectWithID((*expected)[5]->objectID());
    loaded->setValueForKey(u"subject", u"edited"_s);
    ASSERT_TRUE(context->save().ok());
    auto got = context->executeFetchRequest(request);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->size(), 9u);
    EXPECT_EQ((*got)[5], loaded);
    EXPECT_FALSE(loaded->isFault());
    EXPECT_EQ(loaded->valueForKey(u"subject"), QVariant(u"edited"_s));
    EXPECT_EQ(loaded->valueForKey(u"size"), (*expected)[5]->valueForKey(u"size"));
    const auto fault = (*got)[7];
    ASSERT_TRUE(fault->isFault());
    auto other = newContext();
    other->objectWithID(fault->objectID())->setValueForKey(u"subject", u"renamed"_s);
    ASSERT_TRUE(other->save().ok());
    context->refreshObject(fault, true);
    EXPECT_EQ(fault->valueForKey(u"subject"), QVariant(u"renamed"_s));
}

// A list over a batched fetch whose faults hold what its rows show can hand its faults out as they
// are: a row asked for reads no batch, the held values answer as a full fetch gives them, and a value
// not held reads that one fault's row and no other; without it the row's batch is read.
TEST_F(StoreTest, AListHandingOutFaultsReadsARowOnlyForWhatTheFaultsDoNotHold) {
    auto writer = newContext();
    auto inbox = Folder::insertInManagedObjectContext(writer);
    inbox->setFolderId(u"inbox"_s);
    for (int i = 0; i < 12; ++i) {
        auto m = addMessage(writer, inbox, u"m%1"_s.arg(i), 1000 * (i + 1));
        m->setSizeValue(100 + i);
    }
    ASSERT_TRUE(writer->save().ok());
    auto expected = newContext()->executeFetchRequest(inboxRequest(inbox));
    ASSERT_TRUE(expected.ok());
    ASSERT_EQ(expected->size(), 12u);
    for (const bool handsOut : {false, true}) {
        SCOPED_TRACE(handsOut);
        auto request = inboxRequest(inbox);
        request.fetchBatchSize = 4;
        request.propertiesHeldByFaults = {u"subject"_s};
        FetchedResultsController list(request, newContext());
        list.setHandsOutFaults(handsOut);
        EXPECT_EQ(list.handsOutFaults(), handsOut);
        ASSERT_TRUE(list.performFetch().ok());
        const auto& rows = list.sections().at(0).objects;
        ASSERT_EQ(rows.size(), 12u);
        const auto row = list.objectAtIndexPath({0, 5});
        ASSERT_EQ(row, rows[5]);
        for (size_t r = 4; r < 12; ++r)
            EXPECT_EQ(rows[r]->isFault(), handsOut || r >= 8) << r;
        for (size_t r = 4; r < 8; ++r)
            EXPECT_EQ(list.objectAtIndexPath({0, qsizetype(r)})->valueForKey(u"subject"),
                      (*expected)[r]->valueForKey(u"subject"))
                << r;
        for (size_t r = 4; r < 8; ++r)
            EXPECT_EQ(rows[r]->isFault(), handsOut) << "the held values read no row";
        EXPECT_EQ(row->valueForKey(u"size"), (*expected)[5]->valueForKey(u"size"));
        EXPECT_FALSE(row->isFault());
        for (size_t r : {4u, 6u, 7u})
            EXPECT_EQ(rows[r]->isFault(), handsOut) << r << ": another value read one row";
    }
}

TEST_F(StoreTest, LocalChangesLimitsAndTheNamedCache) {
    auto main = newContext();
    auto inbox = Folder::insertInManagedObjectContext(main);
    inbox->setFolderId(u"inbox"_s);
    std::vector<std::shared_ptr<Message>> messages;
    for (int i = 0; i < 5; ++i)
        messages.push_back(addMessage(main, inbox, u"m%1"_s.arg(i), 1000 * (i + 1)));
    ASSERT_TRUE(main->save().ok());

    // A limit of 3: the newest three; deleting one brings the fourth in.
    auto request = inboxRequest(inbox);
    request.fetchLimit = 3;
    FetchedResultsController::deleteCacheWithName({});
    FetchedResultsController controller(request, main, {}, u"inboxCache"_s);
    Recorder recorder;
    controller.setDelegate(&recorder);
    ASSERT_TRUE(controller.performFetch().ok());
    EXPECT_EQ(controller.count(), 3);
    const Rows before = snapshot(controller);
    main->deleteObject(messages[4]);
    main->processPendingChanges(); // a change made in the list's own context
    EXPECT_EQ(applyCycle(before, recorder.events), snapshot(controller));
    EXPECT_EQ(controller.count(), 3);
    EXPECT_EQ(controller.objectAtIndexPath({0, 2}), messages[1]);
    EXPECT_FALSE(controller.objectAtIndexPath({0, 3}));
    EXPECT_FALSE(controller.objectAtIndexPath({1, 0}));

    // Without a delegate nothing is tracked.
    FetchedResultsController silent(inboxRequest(inbox), main);
    ASSERT_TRUE(silent.performFetch().ok());
    const auto count = silent.count();
    addMessage(main, inbox, u"late"_s, 9000);
    main->processPendingChanges();
    EXPECT_EQ(silent.count(), count);

    // The named cache: written at the fetch, removed by name or all at once.
    const QString path = FetchedResultsController::cachePathForName(u"inboxCache"_s);
    EXPECT_TRUE(fnd::FileManager::fileExists(path));
    FetchedResultsController::deleteCacheWithName(u"other"_s);
    EXPECT_TRUE(fnd::FileManager::fileExists(path));
    FetchedResultsController::deleteCacheWithName(u"inboxCache"_s);
    EXPECT_FALSE(fnd::FileManager::fileExists(path));
    ASSERT_TRUE(controller.performFetch().ok());
    EXPECT_TRUE(fnd::FileManager::fileExists(path));
    FetchedResultsController::deleteCacheWithName({});
    EXPECT_FALSE(fnd::FileManager::fileExists(path));
}

} // namespace fetched_results_controller_tests
