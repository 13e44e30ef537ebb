// NetworkRequestOperation: the base of an asynchronous network step run as an operation (the
// autodiscovery steps, the single-message fetch, the tenant-id look-up). The work ends later, in a
// callback; the base owns the executing and finished flags, announces their changes in the order
// an operation queue expects, and passes a cancel on to the HTTP request in flight.
//
// The contract of a subclass:
//   1. start() first asks isCancelled(); a cancelled operation logs, records its own cancelled
//      status and calls coreCompleteOperation() without ever executing;
//   2. otherwise it calls moveToExecutingState() and begins the work: an HTTP request goes through
//      startRequest(), which keeps its handle and calls onRequestCompletedWithRequest or
//      onRequestFailedWithRequest when it ends (work without an HTTP request keeps no handle);
//   3. exactly one completion path runs when the work ends: it stores the results and the status,
//      then calls coreCompleteOperation() once;
//   4. the queue then runs the operation's completion block, where the owner reads the results.
// A cancel while executing reaches the request, which fails with the HTTP class's cancel error
// (code 4); the subclass completes as cancelled through step 3.
#pragma once

#include "ews_activesync_shared/AsyncOperationHandle.h"
#include "net/http/HQHTTPRequest.h"
#include "platform/foundation/OperationQueue.h"

#include <atomic>
#include <memory>
#include <mutex>

class NetworkRequestOperation : public fnd::Operation {
public:
    bool isAsynchronous() const override { return true; }
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }
    // The platform cancel, then a cancel of the request in flight that lets its failure path run.
    void cancel() override;

    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle() const;
    void setAsyncOperationHandle(std::shared_ptr<AsyncOperationHandle> handle);

protected:
    // Will-change "isExecuting" and "isFinished", executing YES and finished NO, did-change
    // "isFinished" and "isExecuting".
    void moveToExecutingState();
    // The same with executing NO and finished YES. Overrides release their own resources first and
    // then call this.
    virtual void coreCompleteOperation();

    // Starts the request and keeps its handle for a cancel; when it ends, one of the two calls below
    // runs on this operation if it still exists (the request does not keep it alive).
    void startRequest(const HQHTTPRequestPtr& request);
    virtual void onRequestCompletedWithRequest(const HQHTTPRequestPtr& /*request*/) {}
    virtual void onRequestFailedWithRequest(const HQHTTPRequestPtr& /*request*/) {}
    // The error a failed request reports (an internal one if it reports none).
    static fnd::Error errorOfFailedRequest(const HQHTTPRequest& request);
    // Whether the error is the HTTP class's cancel.
    static bool isCancelError(const fnd::Error& error);

private:
    void setFlags(bool executing, bool finished);

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    mutable std::mutex handleLock_;
    std::shared_ptr<AsyncOperationHandle> asyncOperationHandle_;
};
