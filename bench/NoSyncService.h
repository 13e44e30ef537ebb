// An account controller that never syncs, for the benchmarks that show a mail list: the folder
// counts as synchronised.
#pragma once

#include "ui/folderrefresh/BaseFolderRefreshViewController.h"

namespace benchsupport {

class NoSync : public FolderSyncService {
public:
    bool isFolderBeingSynced(const QString&, const QString&) const override { return false; }
    bool syncFolderContent(const QString&, const QString&, fnd::Error*) override { return true; }
};

} // namespace benchsupport
