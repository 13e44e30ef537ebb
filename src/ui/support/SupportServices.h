// What the support screens ask of the rest of the application: the feedback mail handed over as the
// user's intent, and the analytics. The application's composition fills it once; tests give recording or real
// ones. Main thread only.
#pragma once

#include "platform/store/ObjectID.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class AnalyticsManager;
class SendMailService;

struct SupportServices {
    // Builds, saves and queues the feedback mail of the account with the text; false (nothing
    // queued) when it could not be saved. Null: nothing can be sent.
    std::function<bool(const store::ManagedObjectID& account, const QString& text)> sendFeedback;
    // The process's usage-event sender as it is now (null, or answering null: no event is sent).
    std::function<std::shared_ptr<AnalyticsManager>()> analytics;

    // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
    // counts the members, so one added here and not listed stops the build.
    template <class List> void listHooks(List& list) const {
        [[maybe_unused]] const auto& [_1, _2] = *this;
        list(u"sendFeedback", sendFeedback);
        list(u"analytics", analytics);
    }
};

// The feedback mail through `outbox`: built and saved in a worker context of the store, to the
// feedback mailbox with the feedback subject, then queued for delivery. False (nothing queued) when
// the account cannot be fetched there or the save fails.
bool sendFeedbackMailThroughOutbox(SendMailService& outbox, const store::ManagedObjectID& account,
                                   const QString& text);
