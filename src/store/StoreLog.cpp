/*
 * Turns store failures into log lines and plain results that a caller can test. The save and count
 * helpers pass a failure to the matching log function before they return, so their callers need
 * not log it again. A null context is answered before the store is asked and leaves no log line.
 */
#include "store/StoreLog.h"

#include "logging/TvnLog.h"

namespace StoreLog {

void logFetchFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"executeFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), error.code());
}

void logCountFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR,
            u"countForFetchRequest failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), error.code());
}

void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), error.code());
}

bool saveContext(const store::ManagedObjectContextPtr& context) {
    if (!context)
        return false;
    const fnd::Status status = context->save();
    if (!status) {
        logSaveFailure(status.error());
        return false;
    }
    return true;
}

// Without changes the default Status is returned, which counts as success. A failed save discards
// the pending edits, so a second call without redoing them finds nothing to save and reports
// success.
fnd::Status saveOrRollBack(store::ManagedObjectContext& context) {
    if (!context.hasChanges())
        return {};
    const fnd::Status saved = context.save();
    if (!saved) {
        logSaveFailure(saved.error());
        context.rollback();
    }
    return saved;
}

std::optional<qint64> count(const store::ManagedObjectContextPtr& context,
                            const store::FetchRequest& request) {
    if (!context)
        return std::nullopt;
    auto result = context->countForFetchRequest(request);
    if (!result) {
        logCountFailure(result.error());
        return std::nullopt;
    }
    return *result;
}

} // namespace StoreLog
