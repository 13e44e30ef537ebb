// The server half of a list screen's search: the ActiveSync Search for the text typed in the search
// bar, shown page by page in one section of the results table, with a footer that tells the state.
//
// - Typing is debounced: every change cancels the running request and the pending start; a text left
//   unchanged for 1.0 s starts a fresh search (on Wi-Fi, or on any network with behaviour
//   StartOnAnyNetwork); elsewhere the footer offers "Continue search on server" and nothing is sent
//   until it is tapped.
// - Each fresh search gets a new search UID. The answers are not kept here: the delegate's request
//   stores them under that UID and the delegate's fetch controller lists the rows of the current UID
//   only. An answer that carries another UID (a search that has ended) is discarded.
// - At most one request runs. Windows of `searchWindowSize` results (20 unless set) are asked for as
//   the owner reports that the last server row came into view, up to the delegate's maxSearchResults.
// - A request that cannot start or fails leaves the rows received and shows a retry footer ("Your
//   network is not available. Tap to retry." for a connection failure, else "There was a problem.
//   Wait a few minutes and try again."); the tap asks for the next window again.
//
// Subclasses are their own ServerSearchDelegate (the mailbox search, the directory search). Main
// thread only; the delegate delivers its callbacks on the main queue.
#pragma once

#include "fetchcontrollers/FetchResultsControllerAndDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/TableView.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <functional>
#include <memory>

class AsyncOperationHandle;
class DynamicTypeButton;
class IndeterminateProgressView;

class ServerSearchDelegate {
public:
    // (search UID of the answer, results in this answer, total the server reports)
    using Success = std::function<void(const QString& searchUID, qint64 count, qint64 total)>;
    using Failure = std::function<void(const fnd::Error& error)>;

    virtual ~ServerSearchDelegate() = default;
    // Starts one request for the text and the inclusive range; null with `error` set when it cannot.
    virtual std::shared_ptr<AsyncOperationHandle>
    issueSearchRequestToServerWithSearchTarget(const QString& searchTarget, quint64 startOffset,
                                               quint64 endOffset, Success success, Failure failure,
                                               fnd::Error* error) = 0;
    // The results list, made on first use; dropped by resetFetchController.
    virtual FetchResultsControllerAndDelegate& fetchController() = 0;
    virtual FetchResultsControllerAndDelegate* existingFetchController() const = 0;
    virtual void resetFetchController() = 0;
    virtual quint64 maxSearchResults() const { return 100; }
};

class ServerSearchController {
public:
    enum Status : int { Idle = 0, WaitingForTap = 1, Running = 2, Complete = 3, Failed = 4 };
    enum NetworkBehaviour : int { StartOnWifiOnly = 0, StartOnAnyNetwork = 1 };
    static constexpr int kSearchDelayMilliseconds = 1000;
    // The window size that stands for maxSearchResults.
    static constexpr quint64 kWholeWindow = ~quint64(0);

    ServerSearchController(QString cacheName, ui::TableView* tableView, quint64 sectionOffset,
                           store::ManagedObjectContextPtr context, QString accountId);
    virtual ~ServerSearchController();
    ServerSearchController(const ServerSearchController&) = delete;
    ServerSearchController& operator=(const ServerSearchController&) = delete;

    // Every change of the search text (null or empty: none).
    void setSearchString(const QString& text);
    const QString& searchString() const { return searchString_; }
    // The next window: the owner's call when the last server row shows, and the footer buttons'.
    void fetchNextSearchWindowFromServer();
    // Cancels a pending start and the running request, resets, and forgets the text.
    void cancelCurrentServerSearch();
    void resetSearch();
    void startFreshServerSearch();
    void issueSearchRequestToServerWithStartOffset(quint64 startOffset, quint64 endOffset);
    virtual bool shouldStartSearchBasedOnNetwork() const;
    void scaleDynamicType();

    int searchStatus() const { return status_; }
    int searchNetworkBehaviour() const { return networkBehaviour_; }
    void setSearchNetworkBehaviour(int behaviour) { networkBehaviour_ = behaviour; }
    quint64 searchWindowSize() const { return windowSize_; }
    void setSearchWindowSize(quint64 size) { windowSize_ = size; }
    const QString& searchUid() const { return searchUid_; }
    quint64 currentSearchEndOffset() const { return currentEndOffset_; }
    quint64 searchTotal() const { return searchTotal_; }
    const fnd::Error& lastError() const { return lastError_; }
    void setLastError(const fnd::Error& error);
    bool isRequestRunning() const { return searchHandle_ != nullptr; }
    // The footer the table shows now (null until the table has one).
    ui::View* footerView() const;

    const QString& cacheName() const { return cacheName_; }
    quint64 sectionOffset() const { return sectionOffset_; }
    const QString& accountId() const { return accountId_; }
    ui::TableView* tableView() const { return tableView_.data(); }
    const store::ManagedObjectContextPtr& managedObjectContext() const { return context_; }
    ServerSearchDelegate* serverSearchDelegate() const { return delegate_; }
    // Whether the device is on Wi-Fi; tests and the owner may replace it.
    std::function<bool()> isOnWifi;
    // Told after every change of the status and each redraw of the rows: for an owner that draws the
    // state itself (a controller made without a table shows no footer).
    std::function<void()> onChange;

protected:
    void setServerSearchDelegate(ServerSearchDelegate* delegate) { delegate_ = delegate; }
    quint64 windowSize() const;
    void reloadTable();

private:
    void setStatus(int status);
    void placeFooter();
    std::shared_ptr<DynamicTypeButton> footerButton(const QString& title);

    QString cacheName_;
    QPointer<ui::TableView> tableView_;
    quint64 sectionOffset_;
    store::ManagedObjectContextPtr context_;
    QString accountId_;
    ServerSearchDelegate* delegate_ = nullptr;
    QString searchString_;
    QString searchUid_;
    int status_ = Idle;
    int networkBehaviour_ = StartOnWifiOnly;
    quint64 windowSize_ = 20;
    quint64 currentEndOffset_ = 0;
    quint64 searchTotal_ = 0;
    fnd::Error lastError_;
    std::shared_ptr<AsyncOperationHandle> searchHandle_;
    QTimer delay_;
    std::shared_ptr<ui::View> emptyFooter_;
    std::shared_ptr<IndeterminateProgressView> spinner_;
    std::shared_ptr<DynamicTypeButton> tapToStart_;
    std::shared_ptr<DynamicTypeButton> errorButton_;
    std::shared_ptr<DynamicTypeButton> networkErrorButton_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
