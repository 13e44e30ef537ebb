/*
 * Finds, inserts, stamps and deletes the rows of flag values in a context that the caller
 * supplies. The reads go through one fetch helper, which logs a failure and returns nullopt, so an
 * empty vector means a fetch that worked and matched nothing. Changes stay in the context until
 * the caller saves it.
 */
#include "management/features/FeatureFlag.h"

#include "logging/TvnLog.h"

namespace {

void logFetchError(const fnd::Error& error) {
    const QVariant userInfo(error.userInfo());
    TVN_LOG_MODULE(kTvnModuleLaunchDarkly, TVNLOG_ERROR,
                   u"executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld",
                   userInfo, error.domain(), error.code());
}

// Callers that want every matching row pass a limit of 0. The error is written only on failure, so
// a caller's earlier value survives a successful fetch.
std::optional<std::vector<std::shared_ptr<FeatureFlag>>>
fetchFlags(const store::ManagedObjectContextPtr& context, std::optional<store::Predicate> predicate,
           qint64 limit, fnd::Error* error) {
    auto request = store::FetchRequest::withEntityName(FeatureFlag::entityName());
    request.predicate = std::move(predicate);
    request.fetchLimit = limit;
    auto rows = context->fetch<FeatureFlag>(request);
    if (!rows) {
        logFetchError(rows.error());
        if (error)
            *error = rows.error();
        return std::nullopt;
    }
    return std::move(rows.value());
}

} // namespace

std::shared_ptr<FeatureFlag> FeatureFlag::findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(
    const QString& featureFlagKey, const QString& userKey, const store::ManagedObjectContextPtr& context) {
    using A = _FeatureFlagAttributes;
    // One row is enough and no order is set, so if the key and user had several rows, the store
    // would decide which one is returned. A null result covers both a failed fetch and no match.
    auto rows = fetchFlags(
        context, store::key(A::featureFlagKey) == featureFlagKey && store::key(A::userKey) == userKey, 1,
        nullptr);
    if (!rows || rows->empty())
        return nullptr;
    return rows->front();
}

// Inserts without looking for an existing row, so the caller has to search first or the key and
// user end up with two.
std::shared_ptr<FeatureFlag>
FeatureFlag::createFeatureFlagWithFeatureKeyFeatureFlagStatusUserKeyManagedObjectContext(
    const QString& featureFlagKey, bool featureFlagStatus, const QString& userKey,
    const store::ManagedObjectContextPtr& context) {
    auto row = insertInManagedObjectContext(context);
    if (!row)
        return nullptr;
    row->setFeatureFlagKey(featureFlagKey);
    row->setFeatureFlagStatusValue(featureFlagStatus);
    row->setUserKey(userKey);
    // A set date means there is no change to tell the user about; an empty one is kept for a value
    // that has changed.
    row->setFeatureFlagToggleHandled(fnd::Date::distantPast());
    return row;
}

bool FeatureFlag::deleteFeatureFlagsWithFeatureKeysForUserKeyManagedObjectContext(
    const QStringList& featureFlagKeys, const QString& userKey, const store::ManagedObjectContextPtr& context,
    int* deleted) {
    using A = _FeatureFlagAttributes;
    // Cleared before the fetch, so the count is also right when the fetch fails.
    if (deleted)
        *deleted = 0;
    // Keys without a row match nothing and are no error: three keys of which two have one row each
    // give a count of 2.
    auto rows = fetchFlags(
        context, store::key(A::userKey) == userKey && store::key(A::featureFlagKey).in(featureFlagKeys), 0,
        nullptr);
    if (!rows)
        return false;
    for (const auto& row : *rows)
        context->deleteObject(row);
    if (deleted)
        *deleted = static_cast<int>(rows->size());
    return false;
}

void FeatureFlag::setFeatureFlagToggleHandledValueForFeatureKeyForUserKeyManagedObjectContext(
    const QString& featureFlagKey, const QString& userKey, const store::ManagedObjectContextPtr& context) {
    // Uses the one-row lookup, so a single row is stamped, and a failed fetch leaves everything as
    // it was.
    if (auto row = findFeatureFlagWithFeatureKeyUserKeyManagedObjectContext(featureFlagKey, userKey, context))
        row->setFeatureFlagToggleHandled(fnd::Date::now());
}

std::optional<std::vector<std::shared_ptr<FeatureFlag>>>
FeatureFlag::allFeatureFlagsUsingManagedObjectContext(const store::ManagedObjectContextPtr& context,
                                                      fnd::Error* error) {
    return fetchFlags(context, std::nullopt, 0, error);
}
