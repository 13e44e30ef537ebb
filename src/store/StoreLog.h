// The fixed log lines of store failures, shared by the entity classes of the local store, and the
// small fetch helpers that log them. A failure is logged at level 2 and answered with nothing.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/store/ManagedObjectContext.h"

#include <memory>
#include <optional>
#include <vector>

namespace StoreLog {

// "executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld"
void logFetchFailure(const fnd::Error& error);
// "countForFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld"
void logCountFailure(const fnd::Error& error);
// "MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld"
void logSaveFailure(const fnd::Error& error);

// Saves the context; a failure is logged and answered false.
bool saveContext(const store::ManagedObjectContextPtr& context);
// Saves the context's changes (none: nothing to do); a failure is logged and the changes rolled
// back, so the context holds what the store holds. The context must be given.
fnd::Status saveOrRollBack(store::ManagedObjectContext& context);

// The fetch's objects, or nullopt (logged) when it failed or there is no context.
template <typename T>
std::optional<std::vector<std::shared_ptr<T>>> fetch(const store::ManagedObjectContextPtr& context,
                                                     const store::FetchRequest& request) {
    if (!context)
        return std::nullopt;
    auto result = context->fetch<T>(request);
    if (!result) {
        logFetchFailure(result.error());
        return std::nullopt;
    }
    return std::move(*result);
}

// The first object of the fetch, or null (a failure logged).
template <typename T>
std::shared_ptr<T> fetchFirst(const store::ManagedObjectContextPtr& context, store::FetchRequest request) {
    auto objects = fetch<T>(context, request);
    if (!objects || objects->empty())
        return nullptr;
    return objects->front();
}

// The count, or nullopt (logged) when it failed or there is no context.
std::optional<qint64> count(const store::ManagedObjectContextPtr& context,
                            const store::FetchRequest& request);

} // namespace StoreLog
