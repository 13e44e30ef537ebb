/*
 * Keeps three views of one fetch result in step: the sorted objects, their grouping into sections,
 * and a map from object to index path. performFetch runs the request, keeps a compiled form of its
 * predicate and sort descriptors, and has adopt replace the three views together. While a delegate
 * is set, later change notices go through contextObjectsDidChange, which judges the named objects
 * against the compiled form, builds the new order, adopts it, and then compares it with the old
 * state to tell the delegate. Both paths also write the section names and counts to the named
 * cache.
 */
#include "platform/store/FetchedResultsController.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/ContextCore.h"
#include "platform/store/detail/Query.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace store {

// What performFetch derives from the request, kept so that a change notice can judge and order
// objects without compiling again. An empty predicate admits every object of the entity. The
// entity pointer comes from the model and is not owned here.
struct FetchedResultsController::Compiled {
    const EntityDescription* entity = nullptr;
    std::optional<detail::CompiledNode> predicate;
    std::vector<detail::CompiledSort> sorts;
};

namespace {

QString frcCacheDirectory() {
    return fnd::Paths::join(fnd::Paths::cachesDirectory(), QStringLiteral("FetchedResultsCaches"));
}

// Equal text means the same section, so this decides how fine the grouping is. An invalid value
// gives the empty name. Qt::ISODate carries no milliseconds, so two dates within one second share
// a section. A bool gives 1 or 0, where QVariant::toString would give true or false.
QString sectionTextOfValue(const QVariant& value) {
    if (!value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<fnd::Date>())
        return value.value<fnd::Date>().toQDateTime().toString(Qt::ISODate);
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

// The longest run of `sequence` that increases, as a mask over its positions.
std::vector<bool> longestIncreasingRun(const std::vector<qsizetype>& sequence) {
    const size_t n = sequence.size();
    // tails[k] is the position of the smallest value found so far that ends a run of k + 1
    // elements, so the values it points to increase and can be binary-searched. For 3, 1, 2 the 1
    // replaces the 3, the 2 is appended with the 1 as its predecessor, and the mask comes out
    // false, true, true.
    std::vector<size_t> tails;              // positions in `sequence`
    std::vector<qsizetype> previous(n, -1); // predecessor positions
    for (size_t i = 0; i < n; ++i) {
        // Finds the first tail not below the value. An equal value therefore replaces a tail
        // instead of lengthening the run, which keeps the increase strict.
        auto it = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                   [&](size_t p, qsizetype v) { return sequence[p] < v; });
        if (it != tails.begin())
            previous[i] = static_cast<qsizetype>(*(it - 1));
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<bool> keep(n, false);
    // Walks back through the predecessors from the end of the longest run; its elements need not
    // be adjacent in the sequence. An empty sequence starts at -1 and gives an empty mask.
    qsizetype p = tails.empty() ? -1 : static_cast<qsizetype>(tails.back());
    while (p >= 0) {
        keep[size_t(p)] = true;
        p = previous[size_t(p)];
    }
    return keep;
}

} // namespace

FetchedResultsController::FetchedResultsController(FetchRequest request, ManagedObjectContextPtr context,
                                                   QString sectionNameKeyPath, QString cacheName)
    : request_(std::move(request))
    , context_(std::move(context))
    , sectionNameKeyPath_(std::move(sectionNameKeyPath))
    , cacheName_(std::move(cacheName)) {
    // Tests the member, since the initializer has already moved the parameter away. Passing the
    // context as the sender limits the notices to this one context. The callback captures `this`,
    // which is one reason the class cannot be copied.
    if (context_) {
        observer_ = fnd::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromUtf16(kObjectsDidChangeNotification), context_.get(), nullptr,
            [this](const fnd::Notification& n) { contextObjectsDidChange(n); });
    }
}

// Defined here, where Compiled is complete: the unique_ptr to it could not be destroyed from the
// header, which only declares the struct.
FetchedResultsController::~FetchedResultsController() = default;

// The hex of the UTF-8 bytes makes any name usable as a single file name, and different names give
// different files: "a/b" becomes 612f62, with no slash left to be read as a directory.
QString FetchedResultsController::cachePathForName(const QString& name) {
    return fnd::Paths::join(frcCacheDirectory(), QString::fromLatin1(name.toUtf8().toHex()));
}

// An empty name selects the directory that holds all the caches. A failed removal is ignored.
// Being static, this cannot reset a controller's writtenCache_, so writeCache checks for the file
// itself.
void FetchedResultsController::deleteCacheWithName(const QString& name) {
    const QString path = name.isEmpty() ? frcCacheDirectory() : cachePathForName(name);
    if (fnd::FileManager::fileExists(path))
        (void)fnd::FileManager::removeItem(path);
}

fnd::Status FetchedResultsController::performFetch() {
    if (!context_)
        return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), kCoreDataError,
                                           QStringLiteral("The controller has no context"));
    // The context posts its pending changes when it fetches, so contextObjectsDidChange may run
    // inside this call, still working on the previous result and the previous compiled form.
    auto result = context_->executeFetchRequest(request_);
    if (!result)
        return result.error();
    // Filled as a local and stored only after every step that can fail: a predicate or sort
    // descriptor that does not compile leaves compiled_ matching the result still shown.
    auto compiled = std::make_unique<Compiled>();
    auto& core = detail::Access::core(*context_);
    compiled->entity = core.model ? core.model->entityNamed(request_.entityName) : nullptr;
    if (!compiled->entity)
        return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), kCoreDataError,
                                           QStringLiteral("Unknown entity"));
    if (request_.predicate) {
        auto node = detail::compilePredicate(*request_.predicate, *compiled->entity, core.storeIdentifier);
        if (!node)
            return node.error();
        compiled->predicate = std::move(node).value();
    }
    auto sorts = detail::compileSorts(request_.sortDescriptors, *compiled->entity);
    if (!sorts)
        return sorts.error();
    compiled->sorts = std::move(sorts).value();
    // Nothing below reports an error, so the compiled form, the flag and the result change
    // together. The fetch result itself is not announced to the delegate; the caller reads the new
    // sections.
    compiled_ = std::move(compiled);
    fetched_ = true;
    adopt(std::move(result).value());
    writeCache();
    return {};
}

// A section-name function takes precedence over the key path, which is then not read.
QString FetchedResultsController::sectionNameForObject(ManagedObject& object) const {
    if (sectionNameFunction_)
        return sectionNameFunction_(object);
    return sectionTextOfValue(object.valueForKeyPath(sectionNameKeyPath_));
}

// Groups by name wherever an object stands, so each name has exactly one section and the later
// comparison can match sections by name. With objects a1, b1, a2 in sections A, B, A, the result
// is A with a1 and a2, then B with b1; a2 is at section 0, row 1, although it is third in sort
// order.
std::vector<FetchedResultsSection>
FetchedResultsController::buildSections(const std::vector<ManagedObjectPtr>& sorted) const {
    std::vector<FetchedResultsSection> sections;
    if (sectionNameKeyPath_.isEmpty() && !sectionNameFunction_) {
        // The single section exists even for an empty result, so section 0 can be read after any
        // fetch.
        sections.emplace_back();
        sections.back().objects = sorted;
        return sections;
    }
    QHash<QString, size_t> byName;
    size_t last = 0; // the section of the object before: sorted by the section key, most follow it
    for (const auto& o : sorted) {
        const QString name = sectionNameForObject(*o);
        if (sections.empty() || sections[last].name != name) {
            auto it = byName.find(name);
            if (it == byName.end()) {
                it = byName.insert(name, sections.size());
                FetchedResultsSection s;
                s.name = name;
                s.indexTitle = name.left(1).toUpper();
                sections.push_back(std::move(s));
            }
            last = *it;
        }
        sections[last].objects.push_back(o);
    }
    return sections;
}

// Replaces sorted_, sections_ and paths_ as one step; they must describe the same list, because
// count, the section lookups and the change handling each read a different one. The paths come
// from the sections, not from the sort order, as the two can differ.
void FetchedResultsController::adopt(std::vector<ManagedObjectPtr> sorted) {
    sorted_ = std::move(sorted);
    sections_ = buildSections(sorted_);
    paths_.clear();
    paths_.reserve(sorted_.size());
    for (size_t s = 0; s < sections_.size(); ++s)
        for (size_t r = 0; r < sections_[s].objects.size(); ++r)
            paths_[sections_[s].objects[r].get()] = fnd::IndexPath{qsizetype(s), qsizetype(r)};
}

// Goes through the sections rather than sorted_, so the order matches the index paths even when
// objects of one section were not adjacent in sort order.
std::vector<ManagedObjectPtr> FetchedResultsController::fetchedObjects() const {
    std::vector<ManagedObjectPtr> out;
    out.reserve(sorted_.size());
    for (const auto& s : sections_)
        out.insert(out.end(), s.objects.begin(), s.objects.end());
    // Whoever asks for all of them reads them all: in a few statements rather than one per object.
    if (request_.fetchBatchSize > 0 && context_)
        context_->fireFaults(out);
    return out;
}

ManagedObjectPtr FetchedResultsController::objectAtIndexPath(const fnd::IndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.section >= qsizetype(sections_.size()))
        return nullptr;
    const auto& objects = sections_[size_t(indexPath.section)].objects;
    if (indexPath.row < 0 || indexPath.row >= qsizetype(objects.size()))
        return nullptr;
    const ManagedObjectPtr& object = objects[size_t(indexPath.row)];
    if (object->isFault() && request_.fetchBatchSize > 0 && context_ && !handsOutFaults_) {
        // The batch of the section that holds the row is read in one go (the rows a list shows
        // next to it).
        const size_t batch = size_t(request_.fetchBatchSize);
        // Batches are counted within the section. With a batch size of 20, row 47 gives the rows
        // 40 to 59; if the section has only 50 rows, the end is cut to 50 and rows 40 to 49 are
        // read.
        const size_t first = size_t(indexPath.row) / batch * batch;
        const size_t end = std::min(objects.size(), first + batch);
        context_->fireFaults(std::vector<ManagedObjectPtr>(objects.begin() + qsizetype(first),
                                                           objects.begin() + qsizetype(end)));
    }
    return object;
}

std::optional<fnd::IndexPath>
FetchedResultsController::indexPathForObject(const ManagedObject* object) const {
    const auto it = paths_.constFind(object);
    if (it == paths_.cend())
        return std::nullopt;
    return it.value();
}

std::optional<fnd::IndexPath>
FetchedResultsController::indexPathForObject(const ManagedObjectPtr& object) const {
    return indexPathForObject(object.get());
}

// Works in four steps: sort the named objects into removed, added and changed; build the new
// order; adopt it while keeping the old state; compare both and report. The order matters, since
// the judging needs the old paths_ and the delegate must find the new state.
void FetchedResultsController::contextObjectsDidChange(const fnd::Notification& notification) {
    // A notice that arrives without a delegate is dropped and not made up for later, so a delegate
    // set after such changes needs a new performFetch to start from a current list.
    if (!fetched_ || !delegate_ || !compiled_)
        return;
    const auto changes = objectChanges(notification);
    if (!changes)
        return;
    auto& core = detail::Access::core(*context_);
    const EntityDescription& entity = *compiled_->entity;
    auto belongs = [&](const EntityDescription& e) {
        return &e == &entity || (request_.includesSubentities && e.isKindOfEntity(entity));
    };

    // Removed means out of the result, not necessarily deleted: an edited object that no longer
    // meets the predicate lands here too.
    std::unordered_set<const ManagedObject*> removed;
    std::vector<ManagedObjectPtr> added;   // not in the result before, in it now
    std::vector<ManagedObjectPtr> changed; // in the result before and after, values changed
    // An object can be named in more than one list of a notice. Judging it once keeps it from
    // being added, and so listed, twice.
    std::unordered_set<const ManagedObject*> seen;
    // Deletions come first so that judge skips these objects if they are also named as inserted or
    // updated.
    for (const auto& o : changes->deleted) {
        if (o && paths_.count(o.get()))
            removed.insert(o.get());
    }
    auto judge = [&](const ManagedObjectPtr& o) {
        if (!o || removed.count(o.get()) || !seen.insert(o.get()).second || !belongs(o->entity()))
            return;
        const bool present = paths_.count(o.get()) > 0;
        // An object that is deleted or has left its context counts as no match before the
        // predicate is evaluated on it.
        const bool matches = !o->isDeleted() && o->managedObjectContext() &&
                             (!compiled_->predicate || detail::evaluate(*compiled_->predicate, *o, core));
        if (present && !matches)
            removed.insert(o.get());
        else if (!present && matches)
            added.push_back(o);
        else if (present && matches)
            changed.push_back(o);
    };
    for (const auto& o : changes->inserted)
        judge(o);
    for (const auto& o : changes->updated)
        judge(o);
    // These are only ids, so the entity is checked on the id first; no object is asked for when
    // the row could not belong to the result.
    for (const auto& id : changes->updatedUnregistered) {
        if (id.entity() && belongs(*id.entity()))
            judge(context_->objectWithID(id));
    }
    if (removed.empty() && added.empty() && changed.empty())
        return;

    // The new order.
    std::vector<ManagedObjectPtr> next;
    // With a limit, the notice does not tell the whole story: with a limit of 3 over a, b, c, d,
    // deleting b lets in d, which no change names. Only a new fetch finds it.
    if (request_.fetchLimit > 0) {
        auto again = context_->executeFetchRequest(request_);
        if (!again)
            return; // the store failed: keep the state the view shows
        next = std::move(again).value();
    } else {
        // The changed objects are taken out along with the removed ones, because their sort values
        // may be new. What remains was in order before and still is, as the binary search below
        // requires.
        std::unordered_set<const ManagedObject*> moving(removed.begin(), removed.end());
        for (const auto& o : changed)
            moving.insert(o.get());
        next.reserve(sorted_.size() + added.size());
        for (const auto& o : sorted_)
            if (!moving.count(o.get()))
                next.push_back(o);
        auto less = [&](const ManagedObjectPtr& a, const ManagedObjectPtr& b) {
            return detail::compareObjects(compiled_->sorts, *a, *b, core) < 0;
        };
        // A copy, since the merge moves objects out of it while `changed` is needed again for the
        // comparison.
        std::vector<ManagedObjectPtr> incoming = changed;
        incoming.insert(incoming.end(), added.begin(), added.end());
        std::stable_sort(incoming.begin(), incoming.end(), less);
        // Place the (sorted) incoming objects among the (still sorted) others by binary search: a few
        // comparisons per changed object rather than one per listed object.
        std::vector<ManagedObjectPtr> merged;
        merged.reserve(next.size() + incoming.size());
        auto from = next.begin();
        for (auto& o : incoming) {
            // Searching starts at the last insertion point, as the incoming objects are sorted and
            // everything before it has already been moved out. For 10, 30, 50 and incoming 20, 40,
            // the first round takes 10 and 20, the second 30 and 40, and the 50 follows after the
            // loop. An object that compares equal to listed ones goes behind them.
            const auto at = std::upper_bound(from, next.end(), o, less);
            std::move(from, at, std::back_inserter(merged));
            merged.push_back(std::move(o));
            from = at;
        }
        std::move(from, next.end(), std::back_inserter(merged));
        next = std::move(merged);
    }

    // Old state, kept for the diff.
    const auto oldSections = std::move(sections_);
    // The bare pointers in this map and in the sets refer to objects that oldSections still holds,
    // including those no longer listed.
    const auto oldPaths = std::move(paths_);
    adopt(std::move(next));

    // A deletion has only `from` and an insertion only `to`. An update carries the old path in
    // both, even if insertions above it have shifted the row.
    struct ObjectChange {
        ManagedObjectPtr object;
        std::optional<fnd::IndexPath> from, to;
    };
    std::vector<qsizetype> deletedSections, insertedSections;
    {
        // Sections are matched by name, not by index: A, B becoming A, C is a deletion at old
        // index 1 and an insertion at new index 1.
        QSet<QString> oldNames, newNames;
        for (const auto& s : oldSections)
            oldNames.insert(s.name);
        for (const auto& s : sections_)
            newNames.insert(s.name);
        for (size_t i = 0; i < oldSections.size(); ++i)
            if (!newNames.contains(oldSections[i].name))
                deletedSections.push_back(qsizetype(i));
        for (size_t i = 0; i < sections_.size(); ++i)
            if (!oldNames.contains(sections_[i].name))
                insertedSections.push_back(qsizetype(i));
    }
    // Which objects were listed before and are listed now. Without a limit only the judged ones can
    // come or go, so the small sets answer without looking up every listed object.
    std::unordered_set<const ManagedObject*> changedSet;
    for (const auto& o : changed)
        changedSet.insert(o.get());
    std::unordered_set<const ManagedObject*> addedSet;
    for (const auto& o : added)
        addedSet.insert(o.get());
    const bool limited = request_.fetchLimit > 0;
    // Asked only about objects of the old list, as listedBefore is only about those of the new
    // one. That is why, without a limit, not being removed is enough to be listed now.
    auto listedNow = [&](const ManagedObject* o) { return limited ? paths_.contains(o) : !removed.count(o); };
    auto listedBefore = [&](const ManagedObject* o) {
        return limited ? oldPaths.contains(o) : !addedSet.count(o);
    };
    // Without a section key every object is in the one section, before and after.
    const bool oneSection = sectionNameKeyPath_.isEmpty() && !sectionNameFunction_;
    // Each index is looked up in its own state, so a section that shifted from 1 to 2 because
    // another came in front still counts as the same.
    auto sameSection = [&](const fnd::IndexPath& from, const fnd::IndexPath& to) {
        return oldSections[size_t(from.section)].name == sections_[size_t(to.section)].name;
    };

    std::vector<ObjectChange> deletes, inserts, moves, updates;
    // Objects in both states. Unchanged ones keep their order among themselves; a changed one stays
    // in place (an update) when as many unchanged objects precede it as before and it keeps its
    // order among the changed ones of that stretch (the longest such run); the others moved.
    std::unordered_map<const ManagedObject*, std::pair<qsizetype, qsizetype>> oldPlace; // flat, gap
    oldPlace.reserve(changedSet.size());
    {
        // `flat` is the position in the whole old list, `gap` the number of unchanged, still
        // listed objects before it. For a, b, c, d with b and d changed, b gets 1 and 1, d gets 3
        // and 2. Deleted rows do not raise the gap, so it can be compared with the one counted
        // over the new list.
        qsizetype flat = 0, gap = 0;
        for (size_t s = 0; s < oldSections.size(); ++s) {
            const auto& objects = oldSections[s].objects;
            for (size_t r = 0; r < objects.size(); ++r, ++flat) {
                const ManagedObject* o = objects[r].get();
                if (!listedNow(o))
                    deletes.push_back({objects[r], fnd::IndexPath{qsizetype(s), qsizetype(r)}, std::nullopt});
                else if (changedSet.count(o))
                    oldPlace.emplace(o, std::make_pair(flat, gap));
                else
                    ++gap;
            }
        }
    }
    // The changed objects in their new order, with where they were and are.
    struct Placed {
        // Points into sections_, so it is valid only until the next adopt; it is used up before
        // the delegate is called.
        const ManagedObjectPtr* object;
        fnd::IndexPath from, to;
    };
    std::vector<Placed> changedPlaced;
    std::vector<ManagedObjectPtr> candidates;
    std::vector<qsizetype> candidateOrder;
    {
        // Counted as over the old list: newly listed objects are left out, or one insertion would
        // make every changed object behind it look moved.
        qsizetype gap = 0;
        for (size_t s = 0; s < sections_.size(); ++s) {
            const auto& objects = sections_[s].objects;
            for (size_t r = 0; r < objects.size(); ++r) {
                const ManagedObject* o = objects[r].get();
                const fnd::IndexPath to{qsizetype(s), qsizetype(r)};
                if (!changedSet.count(o)) {
                    if (listedBefore(o))
                        ++gap;
                    else
                        inserts.push_back({objects[r], std::nullopt, to});
                    continue;
                }
                // A changed object was listed before and is listed now, so the loop over the old
                // sections has given it an entry.
                const auto place = oldPlace.find(o);
                const fnd::IndexPath from = oldPaths.value(o);
                changedPlaced.push_back({&objects[r], from, to});
                if (sameSection(from, to) && place->second.second == gap) {
                    candidates.push_back(objects[r]);
                    candidateOrder.push_back(place->second.first);
                }
            }
        }
    }
    // Of the changed ones, those kept in place.
    std::unordered_set<const ManagedObject*> keptChanged;
    // The candidates stand in their new order, each with its old position. If p, q, r at 1, 2, 3
    // now read r, p, q, the sequence is 3, 1, 2: p and q are kept as updates and only r moves. One
    // run serves the whole list, since a smaller gap also means a smaller old position.
    const std::vector<bool> kept = longestIncreasingRun(candidateOrder);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (kept[i])
            keptChanged.insert(candidates[i].get());
    if (oneSection) {
        // Unchanged objects never move between sections: only the changed ones can move.
        for (const auto& p : changedPlaced) {
            if (keptChanged.count(p.object->get()))
                updates.push_back({*p.object, p.from, p.from});
            else
                moves.push_back({*p.object, p.from, p.to});
        }
    } else {
        // With several sections an unchanged object can land in another section too, when its
        // section name comes out differently, so all listed objects are checked and not just the
        // changed ones.
        for (size_t s = 0; s < sections_.size(); ++s) {
            const auto& objects = sections_[s].objects;
            for (size_t r = 0; r < objects.size(); ++r) {
                const ManagedObject* o = objects[r].get();
                const auto it = oldPaths.constFind(o);
                // No old path means the object is new and already among the insertions.
                if (it == oldPaths.cend())
                    continue;
                const fnd::IndexPath from = it.value();
                const fnd::IndexPath to{qsizetype(s), qsizetype(r)};
                const bool changedOne = changedSet.count(o) > 0;
                const bool inPlace = changedOne ? keptChanged.count(o) > 0 : sameSection(from, to);
                if (!inPlace)
                    moves.push_back({objects[r], from, to});
                else if (changedOne)
                    updates.push_back({objects[r], from, from});
            }
        }
    }
    std::sort(deletes.begin(), deletes.end(), [](const ObjectChange& a, const ObjectChange& b) {
        return a.from->section != b.from->section ? a.from->section < b.from->section
                                                  : a.from->row < b.from->row;
    });
    std::sort(inserts.begin(), inserts.end(), [](const ObjectChange& a, const ObjectChange& b) {
        return a.to->section != b.to->section ? a.to->section < b.to->section : a.to->row < b.to->row;
    });

    writeCache();

    // The copy sends the whole cycle to one delegate, closing call included, even if one of the
    // calls sets another.
    FetchedResultsControllerDelegate* delegate = delegate_;
    delegate->controllerWillChangeContent(*this);
    for (qsizetype i : deletedSections)
        delegate->controllerDidChangeSection(*this, oldSections[size_t(i)], i,
                                             FetchedResultsChangeType::Delete);
    // These indexes refer to the sections adopted above, so a delegate must not run performFetch
    // from within the cycle.
    for (qsizetype i : insertedSections)
        delegate->controllerDidChangeSection(*this, sections_[size_t(i)], i,
                                             FetchedResultsChangeType::Insert);
    for (const auto& c : deletes)
        delegate->controllerDidChangeObject(*this, c.object, c.from, FetchedResultsChangeType::Delete,
                                            std::nullopt);
    for (const auto& c : inserts)
        delegate->controllerDidChangeObject(*this, c.object, std::nullopt, FetchedResultsChangeType::Insert,
                                            c.to);
    for (const auto& c : moves)
        delegate->controllerDidChangeObject(*this, c.object, c.from, FetchedResultsChangeType::Move, c.to);
    for (const auto& c : updates)
        delegate->controllerDidChangeObject(*this, c.object, c.from, FetchedResultsChangeType::Update, c.to);
    delegate->controllerDidChangeContent(*this);
}

// For entity X without predicate, sorted ascending by name with comparator value 0, no section
// key, no limit and sub-entities included, this gives "X||name 1 0||0|1". A section-name function
// leaves no trace in it.
QString FetchedResultsController::requestDescription() const {
    QStringList sorts;
    for (const auto& s : request_.sortDescriptors)
        sorts << QStringLiteral("%1 %2 %3").arg(s.key).arg(s.ascending ? 1 : 0).arg(int(s.comparator));
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(request_.entityName, request_.predicate ? request_.predicate->predicateFormat() : QString(),
             sorts.join(u','), sectionNameKeyPath_)
        .arg(request_.fetchLimit)
        .arg(request_.includesSubentities ? 1 : 0);
}

// Does nothing without a cache name. Failures are passed over silently, as the controller does not
// depend on the file.
void FetchedResultsController::writeCache() const {
    if (cacheName_.isEmpty())
        return;
    QJsonArray sections;
    for (const auto& s : sections_)
        sections.append(QJsonObject{{QStringLiteral("name"), s.name},
                                    {QStringLiteral("count"), qint64(s.objects.size())}});
    const QJsonObject root{{QStringLiteral("request"), requestDescription()},
                           {QStringLiteral("sections"), sections}};
    // QJsonObject keeps its keys sorted, so the same state gives the same bytes and comparing them
    // is enough to detect a change.
    QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Compact);
    const QString path = cachePathForName(cacheName_);
    // A change cycle that moved or updated rows leaves the sections as they were: nothing to write.
    if (data == writtenCache_ && fnd::FileManager::fileExists(path))
        return;
    if (!fnd::FileManager::createDirectory(frcCacheDirectory()))
        return;
    // Remembered only after a successful write, so that after a failure the next call tries again
    // even if the sections are the same.
    if (fnd::FileManager::writeData(path, data, std::nullopt, false))
        writtenCache_ = std::move(data);
}

} // namespace store
