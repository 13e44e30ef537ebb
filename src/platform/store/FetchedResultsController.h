// A fetched-results controller: the live result of one fetch request in one context, grouped into
// sections, kept up to date from the context's change notices and reported to a delegate as row and
// section changes a list view can apply.
//
//   store::FetchedResultsController frc(request, mainContext, u"groupName"_s, u"contactsCache"_s);
//   frc.setDelegate(&listDelegate);
//   frc.performFetch();
//   frc.sections()[0].objects ...
//
// - Runs on the context's thread. It listens to the context's objects-did-change notice
//   (kObjectsDidChangeNotification): changes made in the context itself (posted by
//   processPendingChanges, which fetches and saves run) and saves of other contexts merged into it
//   (mergeChangesFromContextDidSaveNotification), including rows the merge updated that the
//   context held no object for.
// - Changed objects are judged in memory by the request's predicate and placed by its sort
//   descriptors (the same evaluation the store uses for unsaved objects); with a fetch limit the
//   request is run again. Changes are only tracked while a delegate is set (as on the platform).
// - Sections: with a section key path, objects are grouped by the text of that key's value (or of
//   the section-name function's answer), sections in the order of their first object; the request's
//   first sort descriptor should order by the section key. Without one, there is one section (none
//   before the first fetch; one, possibly empty, after it).
// - Reporting, in one cycle per notice: controllerWillChangeContent; then section deletions (old
//   indexes) and insertions (new indexes); then object deletions (old index paths), insertions (new
//   index paths), moves (old and new) and updates (old index path); then controllerDidChangeContent.
//   A changed object whose place among the others changed is reported as a move, one whose place
//   stayed as an update; objects merely shifted by others' insertions and deletions are not
//   reported. When the delegate is called the controller already answers with the new state.
// - The named cache: a small file per cache name under Library/Caches holding the request's
//   description and the section names and counts of the last state, written after each fetch and
//   change cycle. It is a record for the screens' section index that the controller itself never
//   reads back; deleteCacheWithName removes one (or, with an empty name, all).
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/IndexPath.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace store {

class FetchedResultsController;

struct FetchedResultsSection {
    QString name;
    QString indexTitle; // the name's first character, upper-cased
    std::vector<ManagedObjectPtr> objects;
    qsizetype numberOfObjects() const { return static_cast<qsizetype>(objects.size()); }
};

enum class FetchedResultsChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController& /*controller*/) {}
    virtual void controllerDidChangeObject(FetchedResultsController& /*controller*/,
                                           const ManagedObjectPtr& /*object*/,
                                           const std::optional<fnd::IndexPath>& /*indexPath*/,
                                           FetchedResultsChangeType /*type*/,
                                           const std::optional<fnd::IndexPath>& /*newIndexPath*/) {}
    virtual void controllerDidChangeSection(FetchedResultsController& /*controller*/,
                                            const FetchedResultsSection& /*section*/,
                                            qsizetype /*sectionIndex*/, FetchedResultsChangeType /*type*/) {}
    virtual void controllerDidChangeContent(FetchedResultsController& /*controller*/) {}
};

class FetchedResultsController {
public:
    // The section name of an object for a section key path that is not a stored key.
    using SectionNameFunction = std::function<QString(ManagedObject& object)>;

    FetchedResultsController(FetchRequest request, ManagedObjectContextPtr context,
                             QString sectionNameKeyPath = {}, QString cacheName = {});
    ~FetchedResultsController();
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    // Removes the named cache file; an empty name removes every cache.
    static void deleteCacheWithName(const QString& name);
    // Where the named cache lives (for tests and diagnostics).
    static QString cachePathForName(const QString& name);

    // The live request: entity, predicate, sort descriptors, limit and sub-entities may be changed
    // between fetches; they take effect at the next performFetch.
    FetchRequest& fetchRequest() { return request_; }
    const FetchRequest& fetchRequest() const { return request_; }
    const ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    const QString& sectionNameKeyPath() const { return sectionNameKeyPath_; }
    const QString& cacheName() const { return cacheName_; }
    void setSectionNameFunction(SectionNameFunction function) { sectionNameFunction_ = std::move(function); }

    // Not owned; the delegate outlives the controller or is reset first.
    void setDelegate(FetchedResultsControllerDelegate* delegate) { delegate_ = delegate; }
    FetchedResultsControllerDelegate* delegate() const { return delegate_; }

    // Runs the request; on failure the previous result stays and the error is returned.
    fnd::Status performFetch();
    bool hasFetched() const { return fetched_; }

    const std::vector<FetchedResultsSection>& sections() const { return sections_; }
    // Every object, section by section (with a batch size in the request, the faults among them
    // are read first, in a few statements).
    std::vector<ManagedObjectPtr> fetchedObjects() const;
    qsizetype count() const { return static_cast<qsizetype>(sorted_.size()); }
    // Null when the path is outside the result. With a batch size in the request, a fault is read
    // with the rest of its batch (the section's rows from the multiple of the batch size below it),
    // unless the controller hands out faults (below).
    ManagedObjectPtr objectAtIndexPath(const fnd::IndexPath& indexPath) const;
    // Whether objectAtIndexPath hands a fault out as it is, its batch not read: a list whose rows
    // show only what its faults hold (FetchRequest::propertiesHeldByFaults) reads no row to show
    // them; anything else asked of such a fault reads that fault's row alone. Off by default.
    void setHandsOutFaults(bool handsOut) { handsOutFaults_ = handsOut; }
    bool handsOutFaults() const { return handsOutFaults_; }
    std::optional<fnd::IndexPath> indexPathForObject(const ManagedObjectPtr& object) const;
    std::optional<fnd::IndexPath> indexPathForObject(const ManagedObject* object) const;

private:
    struct Compiled;
    void contextObjectsDidChange(const fnd::Notification& notification);
    QString sectionNameForObject(ManagedObject& object) const;
    std::vector<FetchedResultsSection> buildSections(const std::vector<ManagedObjectPtr>& sorted) const;
    void adopt(std::vector<ManagedObjectPtr> sorted);
    void writeCache() const;
    QString requestDescription() const;

    FetchRequest request_;
    ManagedObjectContextPtr context_;
    QString sectionNameKeyPath_;
    QString cacheName_;
    SectionNameFunction sectionNameFunction_;
    FetchedResultsControllerDelegate* delegate_ = nullptr;
    fnd::ObserverToken observer_;
    bool fetched_ = false;
    bool handsOutFaults_ = false;
    std::unique_ptr<Compiled> compiled_;
    std::vector<ManagedObjectPtr> sorted_; // in sort order
    std::vector<FetchedResultsSection> sections_;
    QHash<const ManagedObject*, fnd::IndexPath> paths_;
    mutable QByteArray writtenCache_; // what the cache file holds, as last written
};

} // namespace store
