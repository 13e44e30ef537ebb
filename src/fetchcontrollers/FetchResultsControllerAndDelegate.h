// The list controller behind every list screen: one store entity as a live list.
//
// FetchResultsControllerAndDelegate wraps a store::FetchedResultsController over the screen's
// context, keeps its fetch request's predicate and sort order in step with the screen's filters and
// search text (rebuilt only at performFetch, and only when marked stale), maps the screen's index
// paths onto the fetched results when the screen shows `sectionOffset` leading sections of its own,
// and passes every change of the results on to the screen's items view and delegates, one by one
// (plain mode) or collected into one batch per change cycle (batched mode; the change pipeline is in
// FetchResultsControllerAndDelegate+Changes.cpp).
//
// Subclasses fix an entity, a sort order and a predicate (MessageFetchController, ContactFetchController
// and the rest): they override searchPredicate and sortArray and mark the predicate or the sort stale
// from their filter setters. Predicates are composed as format text of the platform's predicate
// language and read by store::predicateWithFormat, so every value stays a bound value.
//
// Calling order expected from a screen: construct; set filters and the search text; set the cell
// delegate and the insert/delete delegate; performFetch; read through sections, objectAtIndexPath
// and indexPathForObject; performFetch again after any filter or search change.
//
// Main thread (the context's thread) only; no locks.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/IndexPath.h"
#include "platform/store/FetchedResultsController.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class FetchResultsControllerAndDelegate;

using FetchIndexSet = std::set<qsizetype>;

// What a list view offers the pipeline (the table-view and collection-view adapters adopt it).
// Cells are the view's own cell objects (QObjects; null when the row is not on screen).
class FetchResultsItemsViewInsertDeleteMove {
public:
    virtual ~FetchResultsItemsViewInsertDeleteMove() = default;
    virtual void beginCellUpdates() = 0;
    virtual void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) = 0;
    virtual void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& indexPaths) = 0;
    virtual void moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) = 0;
    virtual void insertCellSections(const FetchIndexSet& sections) = 0;
    virtual void deleteCellSections(const FetchIndexSet& sections) = 0;
    virtual void endCellUpdates() = 0;
    virtual QObject* viewForIndexPath(const fnd::IndexPath& indexPath) = 0;
    // Runs `updates` as one batch; `completion` (finished) once the view has applied it, possibly
    // later.
    virtual void batchUpdates(std::function<void()> updates,
                              std::function<void(bool finished)> completion) = 0;
    // Optional: nothing when the view does not answer (a table view); a collection view answers true.
    virtual std::optional<bool> requiresBatching() const { return std::nullopt; }
};

// Configures cells and reloads the view. The controller is its own cell delegate (doing nothing)
// until the screen sets one.
class FetchResultCellDelegate {
public:
    virtual ~FetchResultCellDelegate() = default;
    virtual void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                               FetchResultsControllerAndDelegate& controller) = 0;
    virtual void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                            FetchResultsControllerAndDelegate& controller) = 0;
};

// The screen told about row and section changes. Every operation is optional: a delegate names the
// ones it implements in implementedCallbacks(); the pipeline sends only those.
class FetchResultsCellInsertDeleteDelegate {
public:
    enum Callback : unsigned {
        InsertCell = 1u << 0,
        DeleteCell = 1u << 1,
        MoveCell = 1u << 2,
        InsertSection = 1u << 3,
        DeleteSection = 1u << 4,
        DidInsertCell = 1u << 5,
        DidDeleteCell = 1u << 6,
        DidMoveCell = 1u << 7,
        DidInsertSection = 1u << 8,
        DidDeleteSection = 1u << 9,
        DidDeleteObject = 1u << 10,
        BeginUpdates = 1u << 11,
        EndUpdates = 1u << 12,
        RequiresBatching = 1u << 13,
    };
    using ItemsView = FetchResultsItemsViewInsertDeleteMove;
    using Controller = FetchResultsControllerAndDelegate;

    virtual ~FetchResultsCellInsertDeleteDelegate() = default;
    virtual unsigned implementedCallbacks() const = 0;

    // In place of the view update (the screen updates the view itself).
    virtual void insertCell(const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void deleteCell(const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void moveCell(const fnd::IndexPath&, const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void insertSection(const FetchIndexSet&, ItemsView*, Controller&) {}
    virtual void deleteSection(const FetchIndexSet&, ItemsView*, Controller&) {}
    // Right after the controller applied the update (take precedence over the forms above).
    virtual void didInsertCell(const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void didDeleteCell(const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void didMoveCell(const fnd::IndexPath&, const fnd::IndexPath&, ItemsView*, Controller&) {}
    virtual void didInsertSection(const FetchIndexSet&, ItemsView*, Controller&) {}
    virtual void didDeleteSection(const FetchIndexSet&, ItemsView*, Controller&) {}
    virtual void didDeleteObject(const store::ManagedObjectPtr&, Controller&) {}
    virtual void beginUpdatesForItemsView(ItemsView*, Controller&) {}
    virtual void endUpdatesForItemsView(ItemsView*, Controller&) {}
    virtual bool requiresBatching() const { return false; }
};

class FetchResultsControllerAndDelegate : public store::FetchedResultsControllerDelegate,
                                          public FetchResultCellDelegate {
public:
    using ItemsViewPtr = std::shared_ptr<FetchResultsItemsViewInsertDeleteMove>;
    using IndexPathAction = std::function<void(const fnd::IndexPath&)>;
    using MoveAction = std::function<void(const fnd::IndexPath&, const fnd::IndexPath&)>;
    using UpdateAction = std::function<void(const fnd::IndexPath&, const store::ManagedObjectPtr&)>;
    using SectionAction = std::function<void(const FetchIndexSet&)>;

    // The batch size of the long lists (a folder's messages; the contacts have a smaller one of their
    // own): the first batch is read whole with the fetch, the rest a batch at a time as rows are shown
    // (a few screens' rows).
    static constexpr qint64 kListFetchBatchSize = 50;

    // The designated construction: a request over the entity (sub-entities excluded), the sort
    // descriptors when there are any, the limit (0: none); the cache name through
    // safeCacheNameForCacheName, its old cache removed.
    FetchResultsControllerAndDelegate(const QString& cacheName, ItemsViewPtr itemsView,
                                      const QString& entityName,
                                      std::vector<store::SortDescriptor> sortKeyArray,
                                      const QString& sectionKeyPath, qint64 fetchLimit,
                                      store::ManagedObjectContextPtr context);
    ~FetchResultsControllerAndDelegate() override;
    FetchResultsControllerAndDelegate(const FetchResultsControllerAndDelegate&) = delete;
    FetchResultsControllerAndDelegate& operator=(const FetchResultsControllerAndDelegate&) = delete;

    // One sort key: a non-empty key becomes one ascending descriptor compared as Finder sorts
    // (localized standard compare); an empty key gives none.
    static std::vector<store::SortDescriptor> sortDescriptorsForSortKey(const QString& sortKey);
    // The platform dropped cache names on a few operating-system versions; none of ours is one.
    static QString safeCacheNameForCacheName(const QString& cacheName);

    // Trimmed of blanks and line breaks; empty counts as none. A change marks the predicate stale.
    virtual void setSearchString(const QString& searchString);
    const QString& searchString() const { return searchString_; }

    // Applies a stale predicate and sort, fetches, and tells the cell delegate to reload (whatever
    // the fetch's result).
    virtual fnd::Status performFetch();

    void setNeedNewPredicate(bool value) { needNewPredicate_ = value; }
    bool needNewPredicate() const { return needNewPredicate_; }
    void setNeedNewSortDescriptor(bool value) { needNewSortDescriptor_ = value; }
    bool needNewSortDescriptor() const { return needNewSortDescriptor_; }

    // Subclasses: the filter (none: every object) and the sort order (none: unsorted).
    virtual std::optional<store::Predicate> searchPredicate() { return std::nullopt; }
    virtual std::optional<std::vector<store::SortDescriptor>> sortArray() { return std::nullopt; }
    // The object's server identity for the change trace; empty: no trace.
    virtual QString serverIdForObject(const store::ManagedObjectPtr& /*object*/) const { return {}; }

    // Whole-text search: the header (format and arguments), then "AND" and the search format with one
    // argument per argument format, each the argument format with the trimmed text put in for its
    // "%@". None when both the header and the text are empty.
    static std::optional<store::Predicate> buildPredicateForSearchString(
        const QString& searchString, const QString& predicateFormat, const QStringList& predicateArrayFormat,
        const QString& predicateHeaderFormat, const QVariantList& predicateHeaderArray);
    // Word-by-word search: the search format once per word (split at white space), joined by "AND".
    static std::optional<store::Predicate> buildPredicateForSplitSearchString(
        const QString& searchString, const QString& predicateFormat, const QStringList& predicateArrayFormat,
        const QString& predicateHeaderFormat, const QVariantList& predicateHeaderArray);
    // The format text read by the store's parser; a text it cannot read is logged and matches nothing.
    static store::Predicate predicateFromFormat(const QString& format, const QVariantList& arguments);

    // ---- Reading (list index paths: sections grown by sectionOffset)
    store::ManagedObjectPtr objectAtIndexPath(const fnd::IndexPath& indexPath) const;
    std::optional<fnd::IndexPath> indexPathForObject(const store::ManagedObjectPtr& object) const;
    std::optional<fnd::IndexPath>
    fetchIndexPathFromTableIndexPath(const std::optional<fnd::IndexPath>& path) const;
    std::optional<fnd::IndexPath>
    tableIndexPathFromFetchIndexPath(const std::optional<fnd::IndexPath>& path) const;
    // The leading empty sections, then the fetched ones.
    std::vector<const store::FetchedResultsSection*> sections() const;
    // The fetched objects only.
    qsizetype count() const;
    store::FetchRequest& fetchRequest();
    std::vector<store::ManagedObjectPtr> fetchedObjects() const;
    quint64 sectionOffset() const { return sectionOffset_; }
    void setSectionOffset(quint64 offset) { sectionOffset_ = offset; }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return managedObjectContext_; }
    store::FetchedResultsController& fetchedResultsController() { return *fetchedResultsController_; }

    // ---- Views and delegates
    // Stores the view; a view that answers requiresBatching sets the mode.
    void setItemsView(ItemsViewPtr itemsView);
    const ItemsViewPtr& itemsView() const { return itemsView_; }
    // Held weakly; an empty pointer makes the controller its own cell delegate again.
    virtual void setCellDelegate(std::weak_ptr<FetchResultCellDelegate> cellDelegate);
    FetchResultCellDelegate* cellDelegate() const;
    // Held weakly; sets the mode when the view does not decide it, then chooses the view actions.
    void setCellInsDelDelegate(std::weak_ptr<FetchResultsCellInsertDeleteDelegate> delegate);
    std::shared_ptr<FetchResultsCellInsertDeleteDelegate> cellInsDelDelegate() const {
        return cellInsDelDelegate_.lock();
    }

    // FetchResultCellDelegate: nothing, until the screen sets a cell delegate.
    void configureCell(QObject* cell, const store::ManagedObjectPtr& object,
                       FetchResultsControllerAndDelegate& controller) override;
    void reloadData(FetchResultsItemsViewInsertDeleteMove* itemsView,
                    FetchResultsControllerAndDelegate& controller) override;

    // ---- The change pipeline
    void controllerWillChangeContent(store::FetchedResultsController& controller) override;
    void controllerDidChangeObject(store::FetchedResultsController& controller,
                                   const store::ManagedObjectPtr& object,
                                   const std::optional<fnd::IndexPath>& indexPath,
                                   store::FetchedResultsChangeType type,
                                   const std::optional<fnd::IndexPath>& newIndexPath) override;
    void controllerDidChangeSection(store::FetchedResultsController& controller,
                                    const store::FetchedResultsSection& section, qsizetype sectionIndex,
                                    store::FetchedResultsChangeType type) override;
    void controllerDidChangeContent(store::FetchedResultsController& controller) override;
    // Chooses the six view actions for the present insert/delete delegate.
    void setupCellBlocks();
    // Hands the collected actions to the view as one batch.
    void batchedControllerDidChangeContent();

    bool requiresBatching() const { return requiresBatching_; }
    void setRequiresBatching(bool value) { requiresBatching_ = value; }
    bool waitingForPreviousUpdate() const { return waitingForPreviousUpdate_; }
    bool pendingUpdateComplete() const { return pendingUpdateComplete_; }
    // Reported inserts minus reported deletes whose actions have not run yet.
    qint64 uncommittedChanges() const { return uncommittedChanges_; }
    // The collected actions of batched cycles not yet handed to the view.
    size_t batchedActionCount() const { return batchedDisplayIndexPathBlocks_.size(); }

protected:
    // Subclasses that replace the request's entity (the conversation list) reach the request here.
    store::FetchedResultsController& platformController() { return *fetchedResultsController_; }
    // Empty once the controller is gone: for callbacks that may outlive it.
    std::weak_ptr<FetchResultsControllerAndDelegate*> liveToken() const { return self_; }

private:
    void decideBatchingMode();
    void runOrCollect(std::function<void()> action);

    store::ManagedObjectContextPtr managedObjectContext_;
    std::unique_ptr<store::FetchedResultsController> fetchedResultsController_;
    ItemsViewPtr itemsView_;
    std::weak_ptr<FetchResultsCellInsertDeleteDelegate> cellInsDelDelegate_;
    std::weak_ptr<FetchResultCellDelegate> cellDelegate_;
    bool cellDelegateSet_ = false;
    QString searchString_;
    bool needNewPredicate_ = false;
    bool needNewSortDescriptor_ = false;
    quint64 sectionOffset_ = 0;

    bool requiresBatching_ = false;
    bool waitingForPreviousUpdate_ = false;
    bool pendingUpdateComplete_ = false;
    qint64 uncommittedChanges_ = 0;
    IndexPathAction insertedDisplayIndexPath_;
    IndexPathAction deletedDisplayIndexPath_;
    MoveAction moveDisplayIndexPath_;
    UpdateAction updatedDisplayIndexPath_;
    SectionAction insertSection_;
    SectionAction deleteSection_;
    std::vector<std::function<void()>> batchedDisplayIndexPathBlocks_;
    // Actions reach the controller through this token: once the controller is gone they do nothing.
    std::shared_ptr<FetchResultsControllerAndDelegate*> self_;
};
