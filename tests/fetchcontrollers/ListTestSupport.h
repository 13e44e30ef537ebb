// Shared set-up of the list tests: a store stack over a fresh Documents folder with worker saves
// merged into the main context (as the application registers them), an account and its folders,
// workers that save on threads of their own, and an items view that records what it is told.
#pragma once

#include "TestSupport.h"
#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "store/Folder.h"
#include "store/StoreStack.h"
#include "store/TKExchangeAccount.h"

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace listtest {

class ListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    store::ManagedObjectContextPtr mainContext() const { return stack_->managedObjectContext(); }
    // A saved account with an inbox (type 2), Drafts (3), Deleted Items (4) and a contacts folder (9).
    void makeAccount();
    // Saves `count` messages "m0", "m1", ... into the inbox, each received a second after the one
    // before (so the newest, listed first, is the last).
    void addInboxMessages(int count);
    // Runs `work` in a worker context on its own thread and saves it; the main thread merges.
    void onWorker(const std::function<void(const store::ManagedObjectContextPtr&)>& work);

    QTemporaryDir documents_;
    std::shared_ptr<StoreStack> stack_;
    TKExchangeAccountPtr account_;
    FolderPtr inbox_, drafts_, deleted_, contacts_;
};

// Records every call, as text, in order.
class RecordingItemsView : public FetchResultsItemsViewInsertDeleteMove {
public:
    void beginCellUpdates() override { calls << QStringLiteral("begin"); }
    void insertCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) override;
    void deleteCellsAtIndexPaths(const std::vector<fnd::IndexPath>& paths) override;
    void moveCellAtIndexPath(const fnd::IndexPath& from, const fnd::IndexPath& to) override;
    void insertCellSections(const FetchIndexSet& sections) override;
    void deleteCellSections(const FetchIndexSet& sections) override;
    void endCellUpdates() override { calls << QStringLiteral("end"); }
    QObject* viewForIndexPath(const fnd::IndexPath& path) override;
    // Holds the batch when `deferBatches` (a collection view applying it later); runBatch applies it.
    void batchUpdates(std::function<void()> updates, std::function<void(bool)> completion) override;
    std::optional<bool> requiresBatching() const override { return batching; }
    void runHeldUpdates();
    void completeHeldBatch();

    QStringList calls;
    std::optional<bool> batching;
    bool deferBatches = false;
    std::function<void()> heldUpdates;
    std::function<void(bool)> heldCompletion;
    QObject cell;
};

QString pathText(const fnd::IndexPath& path);

} // namespace listtest
