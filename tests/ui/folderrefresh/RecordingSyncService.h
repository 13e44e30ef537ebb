// The account controller as the refresh base sees it, recorded: which folders sync now, the syncs
// asked for, and the failure the next sync ends with. Thread-safe (the base syncs on the global queue).
#pragma once

#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

#include <QtCore/QStringList>
#include <mutex>
#include <optional>

namespace foldersync_test {

class RecordingSyncService : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString& folderId, const QString& accountId) const override {
        std::lock_guard lock(mutex_);
        return beingSynced_.contains(accountId + u'/' + folderId);
    }
    bool syncFolderContent(const QString& accountId, const QString& folderId, fnd::Error* error) override {
        std::lock_guard lock(mutex_);
        syncs_ << accountId + u'/' + folderId;
        if (!failure_)
            return true;
        fnd::setError(error, *failure_);
        return false;
    }
    void setBeingSynced(const QString& accountId, const QString& folderId) {
        std::lock_guard lock(mutex_);
        beingSynced_ << accountId + u'/' + folderId;
    }
    void failWith(std::optional<fnd::Error> failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
    }
    QStringList syncs() const {
        std::lock_guard lock(mutex_);
        return syncs_;
    }

private:
    mutable std::mutex mutex_;
    QStringList beingSynced_;
    QStringList syncs_;
    std::optional<fnd::Error> failure_;
};

} // namespace foldersync_test
