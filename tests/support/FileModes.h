// Permission bits of what the code under test wrote: a table of the items below a folder, and a
// scoped umask.
#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace testsupport {

// Sets the process umask for the life of the object. Tests that must see what the code itself asks
// for set the usual one (022), with which a file made without a mode of its own is readable by others.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

struct ItemMode {
    QString path; // relative to the folder listed
    bool isDirectory = false;
    unsigned permissions = 0;
};

// Every item below `folder` (not the folder itself), depth first, with its permission bits.
inline std::vector<ItemMode> itemModesBelow(const QString& folder) {
    std::vector<ItemMode> items;
    const auto paths = fnd::FileManager::subpathsOfDirectory(folder);
    if (!paths)
        return items;
    for (const QString& relative : *paths) {
        const auto attributes = fnd::FileManager::attributesOfItem(fnd::Paths::join(folder, relative));
        if (attributes)
            items.push_back({relative, attributes->isDirectory, attributes->permissions});
    }
    return items;
}

// The permission bits of `path` (07777), or -1 when nothing is there.
inline int permissionsOf(const QString& path) {
    const auto attributes = fnd::FileManager::attributesOfItem(path);
    return attributes ? static_cast<int>(attributes->permissions) : -1;
}

// "path 0644" lines of the items that are not private: a file not 0600, a folder not 0700.
inline QStringList itemsNotPrivate(const std::vector<ItemMode>& items) {
    QStringList lines;
    for (const ItemMode& item : items) {
        if (item.permissions != (item.isDirectory ? 0700u : 0600u))
            lines << QStringLiteral("%1 %2").arg(item.path).arg(item.permissions, 4, 8, QLatin1Char('0'));
    }
    return lines;
}

} // namespace testsupport
