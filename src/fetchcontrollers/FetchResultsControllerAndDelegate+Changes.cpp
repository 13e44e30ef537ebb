// The change pipeline: the fetched-results controller's change notices become view updates, applied
// at once between beginCellUpdates and endCellUpdates (plain mode), or collected per cycle and handed
// to the view as one batch (batched mode). A cycle that ends while the previous batch is still being
// applied is held and handed over when that batch completes; a cycle that starts meanwhile adds to
// the held actions, so the view receives every reported change once and in order.
#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "logging/TvnLog.h"

#include <exception>

namespace {

using Self = FetchResultsControllerAndDelegate;
using WeakSelf = std::weak_ptr<Self*>;
using Callbacks = FetchResultsCellInsertDeleteDelegate;

// self_ holds a pointer to the controller that its destructor sets to null. A closure therefore
// gets null both when the shared holder is gone and when the holder still exists but the
// controller is being destroyed. Each deferred action must go through this check before it touches
// the controller.
Self* aliveController(const WeakSelf& weak) {
    const auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// The delegate announces its callbacks as a bit mask; a missing delegate counts as implementing
// none.
bool implementsCallback(const std::shared_ptr<FetchResultsCellInsertDeleteDelegate>& delegate,
                        unsigned callback) {
    return delegate && (delegate->implementedCallbacks() & callback) != 0;
}

} // namespace

// Builds the actions that carry a single change to the view. The choice between the variants is
// made here, from the callbacks the delegate announces now, and is fixed until the next call, so
// this must run again whenever the delegate is replaced. The closures hold only weak references
// and look up the view and delegate each time they run.
void FetchResultsControllerAndDelegate::setupCellBlocks() {
    const WeakSelf weak = self_;
    const auto delegate = cellInsDelDelegate_.lock();

    // The same three-way choice is made for each kind of change. A "did" callback wins: the
    // controller changes the view and then tells the delegate. Otherwise a plain callback hands
    // the whole job to the delegate, and with neither the controller changes the view alone.
    if (implementsCallback(delegate, Callbacks::DidInsertCell)) {
        insertedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (!c)
                return;
            if (c->itemsView_)
                c->itemsView_->insertCellsAtIndexPaths({path});
            if (auto d = c->cellInsDelDelegate())
                d->didInsertCell(path, c->itemsView_.get(), *c);
        };
    } else if (implementsCallback(delegate, Callbacks::InsertCell)) {
        // The controller leaves the view alone here, so the delegate must insert the cell itself;
        // doing both would insert it twice. The view pointer it gets may be null.
        insertedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                d->insertCell(path, c->itemsView_.get(), *c);
        };
    } else {
        insertedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->insertCellsAtIndexPaths({path});
        };
    }

    // Deletion follows the same precedence; a delegate that announces both DidDeleteCell and
    // DeleteCell gets only didDeleteCell.
    if (implementsCallback(delegate, Callbacks::DidDeleteCell)) {
        deletedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (!c)
                return;
            if (c->itemsView_)
                c->itemsView_->deleteCellsAtIndexPaths({path});
            if (auto d = c->cellInsDelDelegate())
                d->didDeleteCell(path, c->itemsView_.get(), *c);
        };
    } else if (implementsCallback(delegate, Callbacks::DeleteCell)) {
        deletedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                d->deleteCell(path, c->itemsView_.get(), *c);
        };
    } else {
        deletedDisplayIndexPath_ = [weak](const fnd::IndexPath& path) {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->deleteCellsAtIndexPaths({path});
        };
    }

    // A move is passed on as one step with both paths, not as a delete and an insert.
    if (implementsCallback(delegate, Callbacks::DidMoveCell)) {
        moveDisplayIndexPath_ = [weak](const fnd::IndexPath& from, const fnd::IndexPath& to) {
            auto* c = aliveController(weak);
            if (!c)
                return;
            if (c->itemsView_)
                c->itemsView_->moveCellAtIndexPath(from, to);
            if (auto d = c->cellInsDelDelegate())
                d->didMoveCell(from, to, c->itemsView_.get(), *c);
        };
    } else if (implementsCallback(delegate, Callbacks::MoveCell)) {
        moveDisplayIndexPath_ = [weak](const fnd::IndexPath& from, const fnd::IndexPath& to) {
            auto* c = aliveController(weak);
            if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                d->moveCell(from, to, c->itemsView_.get(), *c);
        };
    } else {
        moveDisplayIndexPath_ = [weak](const fnd::IndexPath& from, const fnd::IndexPath& to) {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->moveCellAtIndexPath(from, to);
        };
    }

    // Section actions receive table section numbers; controllerDidChangeSection has already added
    // the offset.
    if (implementsCallback(delegate, Callbacks::DidInsertSection)) {
        insertSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (!c)
                return;
            if (c->itemsView_)
                c->itemsView_->insertCellSections(sections);
            if (auto d = c->cellInsDelDelegate())
                d->didInsertSection(sections, c->itemsView_.get(), *c);
        };
    } else if (implementsCallback(delegate, Callbacks::InsertSection)) {
        insertSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                d->insertSection(sections, c->itemsView_.get(), *c);
        };
    } else {
        insertSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->insertCellSections(sections);
        };
    }

    if (implementsCallback(delegate, Callbacks::DidDeleteSection)) {
        deleteSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (!c)
                return;
            if (c->itemsView_)
                c->itemsView_->deleteCellSections(sections);
            if (auto d = c->cellInsDelDelegate())
                d->didDeleteSection(sections, c->itemsView_.get(), *c);
        };
    } else if (implementsCallback(delegate, Callbacks::DeleteSection)) {
        deleteSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                d->deleteSection(sections, c->itemsView_.get(), *c);
        };
    } else {
        deleteSection_ = [weak](const FetchIndexSet& sections) {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->deleteCellSections(sections);
        };
    }

    // The update action does not depend on the delegate.
    updatedDisplayIndexPath_ = [weak](const fnd::IndexPath& path, const store::ManagedObjectPtr& object) {
        auto* c = aliveController(weak);
        if (!c)
            return;
        // The cell can be null, since there may be no view; configureCell is called all the same,
        // so a cell delegate must accept a null cell.
        QObject* cell = c->itemsView_ ? c->itemsView_->viewForIndexPath(path) : nullptr;
        if (auto* cellDelegate = c->cellDelegate())
            cellDelegate->configureCell(cell, object, *c);
    };
}

void FetchResultsControllerAndDelegate::decideBatchingMode() {
    const auto delegate = cellInsDelDelegate_.lock();
    // Asked at the start of each cycle, so the delegate may change its answer between cycles. Its
    // answer outranks the one taken from the view. Without it, a view that has its own answer
    // keeps the value already in requiresBatching_, and with neither the mode is plain.
    if (implementsCallback(delegate, Callbacks::RequiresBatching))
        requiresBatching_ = delegate->requiresBatching();
    else if (!(itemsView_ && itemsView_->requiresBatching().has_value()))
        requiresBatching_ = false;
    // Actions still held for the view keep the cycle batched, so that they stay first.
    if (!batchedDisplayIndexPathBlocks_.empty())
        requiresBatching_ = true;
}

// The single point where the two modes part. In batched mode the action runs later, so it must
// capture by value everything it needs; references to the notice's arguments would no longer be
// valid.
void FetchResultsControllerAndDelegate::runOrCollect(std::function<void()> action) {
    if (requiresBatching_)
        batchedDisplayIndexPathBlocks_.push_back(std::move(action));
    else
        action();
}

void FetchResultsControllerAndDelegate::controllerWillChangeContent(store::FetchedResultsController&) {
    // The mode must be settled before anything else, because the rest of the cycle, up to
    // controllerDidChangeContent, reads requiresBatching_ to choose its path.
    decideBatchingMode();
    // Actions held while a batch waits for its completion are kept (and the count of their
    // inserts and deletes with them); otherwise the cycle starts afresh.
    const bool holding = !batchedDisplayIndexPathBlocks_.empty();
    if (!holding)
        uncommittedChanges_ = 0;
    if (requiresBatching_) {
        if (holding)
            return; // the held actions already open the batch

        const WeakSelf weak = self_;
        // The opening call is collected as the first action, so it runs inside the batch and pairs
        // with the endCellUpdates that the batch makes after its last action. With two held cycles
        // there is still one opening and one closing call.
        batchedDisplayIndexPathBlocks_.push_back([weak] {
            auto* c = aliveController(weak);
            if (c && c->itemsView_)
                c->itemsView_->beginCellUpdates();
        });
    } else {
        // The delegate is told before the view opens its updates, and controllerDidChangeContent
        // closes in the reverse order, so the delegate's pair encloses the view's pair.
        const auto delegate = cellInsDelDelegate_.lock();
        if (implementsCallback(delegate, Callbacks::BeginUpdates))
            delegate->beginUpdatesForItemsView(itemsView_.get(), *this);
        if (itemsView_)
            itemsView_->beginCellUpdates();
    }
}

void FetchResultsControllerAndDelegate::controllerDidChangeObject(
    store::FetchedResultsController& controller, const store::ManagedObjectPtr& object,
    const std::optional<fnd::IndexPath>& indexPath, store::FetchedResultsChangeType type,
    const std::optional<fnd::IndexPath>& newIndexPath) {
    (void)controller;
    // The id serves only the log; an object without one is still processed below, just not logged.
    const QString serverId = serverIdForObject(object);
    if (!serverId.isEmpty()) {
        auto pathText = [](const std::optional<fnd::IndexPath>& p) {
            return p ? QStringLiteral("[%1, %2]").arg(p->section).arg(p->row) : QStringLiteral("(null)");
        };
        TVN_LOG(TVNLOG_DETAIL,
                u"Controller.class:%@ didChangeObject:%@ atIndexPath:%@ forChangeType:%d newIndexPath:%@",
                QStringLiteral("FetchedResultsController"), serverId, pathText(indexPath), int(type),
                pathText(newIndexPath));
    }
    // The notice speaks in fetched sections, the view in table sections. The paths are converted
    // now, so a collected action already carries the table path.
    const auto from = tableIndexPathFromFetchIndexPath(indexPath);
    const auto to = tableIndexPathFromFetchIndexPath(newIndexPath);
    const WeakSelf weak = self_;
    switch (type) {
    case store::FetchedResultsChangeType::Insert: {
        // An insert has only a new path; without one there is no place to put the cell, and the
        // notice is dropped before the counter is touched.
        if (!to)
            return;
        // The counter tracks inserts minus deletes that were reported but not yet applied. Three
        // inserts and one delete collected in a cycle starting at 0 leave it at 2, and running
        // those four actions brings it back to 0. In plain mode the action runs at once and the
        // change is undone right away.
        ++uncommittedChanges_;
        runOrCollect([weak, path = *to] {
            auto* c = aliveController(weak);
            if (!c)
                return;
            // Taken back before the view is changed, so that code called during the insert and
            // reading the counter finds this row already counted as applied.
            --c->uncommittedChanges_;
            c->insertedDisplayIndexPath_(path);
        });
        break;
    }
    case store::FetchedResultsChangeType::Delete: {
        if (!from)
            return;
        // The mirror of an insert: lowered when reported, raised again when the action runs.
        --uncommittedChanges_;
        runOrCollect([weak, path = *from] {
            auto* c = aliveController(weak);
            if (!c)
                return;
            ++c->uncommittedChanges_;
            c->deletedDisplayIndexPath_(path);
        });
        // Queued as a separate action after the deletion, so in both modes the delegate hears of
        // the lost object only once the cell action has run. The closure keeps its own handle to
        // the object until then.
        if (implementsCallback(cellInsDelDelegate_.lock(), Callbacks::DidDeleteObject)) {
            runOrCollect([weak, object] {
                auto* c = aliveController(weak);
                if (auto d = c ? c->cellInsDelDelegate() : nullptr)
                    d->didDeleteObject(object, *c);
            });
        }
        break;
    }
    case store::FetchedResultsChangeType::Move: {
        if (!from || !to)
            return;
        // A move that ends where it began, such as [0, 3] to [0, 3], has nothing to shift in the
        // view, but the object may have changed, so the cell is configured again instead.
        if (*from == *to) {
            runOrCollect([weak, path = *from, object] {
                if (auto* c = aliveController(weak))
                    c->updatedDisplayIndexPath_(path, object);
            });
        } else {
            runOrCollect([weak, a = *from, b = *to] {
                if (auto* c = aliveController(weak))
                    c->moveDisplayIndexPath_(a, b);
            });
        }
        break;
    }
    case store::FetchedResultsChangeType::Update: {
        // An update is located by its old path; newIndexPath is not consulted.
        if (!from)
            return;
        runOrCollect([weak, path = *from, object] {
            if (auto* c = aliveController(weak))
                c->updatedDisplayIndexPath_(path, object);
        });
        break;
    }
    }
}

void FetchResultsControllerAndDelegate::controllerDidChangeSection(store::FetchedResultsController&,
                                                                   const store::FetchedResultsSection&,
                                                                   qsizetype sectionIndex,
                                                                   store::FetchedResultsChangeType type) {
    const WeakSelf weak = self_;
    // With an offset of 1, fetched section 0 is reported to the view as section 1, behind the
    // leading section that the fetch knows nothing about.
    const FetchIndexSet sections{sectionIndex + qsizetype(sectionOffset_)};
    // Other change types are ignored for sections.
    if (type == store::FetchedResultsChangeType::Insert) {
        runOrCollect([weak, sections] {
            if (auto* c = aliveController(weak))
                c->insertSection_(sections);
        });
    } else if (type == store::FetchedResultsChangeType::Delete) {
        runOrCollect([weak, sections] {
            if (auto* c = aliveController(weak))
                c->deleteSection_(sections);
        });
    }
}

void FetchResultsControllerAndDelegate::controllerDidChangeContent(store::FetchedResultsController&) {
    if (!requiresBatching_) {
        // The cell actions have already run in this mode, so only the closing call is left, first
        // for the view and then for the delegate.
        if (itemsView_)
            itemsView_->endCellUpdates();
        batchedDisplayIndexPathBlocks_.clear();
        const auto delegate = cellInsDelDelegate_.lock();
        if (implementsCallback(delegate, Callbacks::EndUpdates))
            delegate->endUpdatesForItemsView(itemsView_.get(), *this);
        return;
    }
    // The collected actions stay in the list and only the flag is set; the running batch's
    // completion hands them over. Several cycles ending in this time set the same flag and go out
    // as one batch.
    if (waitingForPreviousUpdate_) {
        pendingUpdateComplete_ = true;
        return;
    }
    batchedControllerDidChangeContent();
}

void FetchResultsControllerAndDelegate::batchedControllerDidChangeContent() {
    // Set before the view is called, because the completion may run before this method returns.
    // Set afterwards, the flag would overwrite the completion's reset and hold back every later
    // cycle.
    waitingForPreviousUpdate_ = true;
    const WeakSelf weak = self_;
    // The batch takes the actions collected so far; later cycles collect anew.
    auto updates = [weak, actions = std::move(batchedDisplayIndexPathBlocks_)] {
        // Each action is guarded on its own, so one that throws is logged and skipped while the
        // others still run and the closing call below is still reached.
        for (const auto& action : actions) {
            try {
                action();
            } catch (const std::exception& e) {
                TVN_LOG(TVNLOG_ERROR, u"DEBUG: failure to batch update.  %@ stack = %@",
                        QString::fromUtf8(e.what()), QString());
            } catch (...) {
                TVN_LOG(TVNLOG_ERROR, u"DEBUG: failure to batch update.  %@ stack = %@",
                        QStringLiteral("unknown exception"), QString());
            }
        }
        // Looked up again after the actions, since they call out to the view and the delegate and
        // the controller may have gone in the meantime.
        auto* c = aliveController(weak);
        if (c && c->itemsView_)
            c->itemsView_->endCellUpdates();
    };
    // A moved-from vector has no guaranteed content. Clearing it makes the list surely empty,
    // which controllerWillChangeContent and decideBatchingMode rely on to tell held actions from a
    // fresh start.
    batchedDisplayIndexPathBlocks_.clear();
    auto completion = [weak](bool /*finished*/) {
        auto* c = aliveController(weak);
        if (!c)
            return;
        // Read into a local before the flags are reset and the delegate is called, so that the
        // reset does not lose the request for another batch.
        const bool pending = c->pendingUpdateComplete_;
        c->waitingForPreviousUpdate_ = false;
        c->pendingUpdateComplete_ = false;
        // The delegate's end notice waits for the view to finish, unlike in plain mode, where it
        // follows endCellUpdates directly. It is sent once for each batch, not for each cycle.
        const auto delegate = c->cellInsDelDelegate_.lock();
        if (implementsCallback(delegate, Callbacks::EndUpdates))
            delegate->endUpdatesForItemsView(c->itemsView_.get(), *c);
        // The delegate may have destroyed the controller in the call above, so c must be checked
        // again before it is used. If a cycle ended while this batch was running, its held actions
        // now go out as the next batch, which sets the waiting flag anew.
        if (pending && aliveController(weak))
            c->batchedControllerDidChangeContent();
    };
    // The view takes over both closures and may run them later; through the weak reference they do
    // nothing to a controller that has gone.
    if (itemsView_) {
        itemsView_->batchUpdates(std::move(updates), std::move(completion));
    } else {
        // No view to wait for: apply and complete at once, so that later cycles are not held forever.
        updates();
        // Completing after the updates keeps the view's order: a cycle that ends while the actions
        // run is marked pending and is handed over from here.
        completion(true);
    }
}
