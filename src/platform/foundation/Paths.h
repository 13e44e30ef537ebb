// The application's folders.
//
// Everything the application writes lives under one data root: the environment variable
// VESQUOR_DATA_ROOT when set (each test process gets its own), else $XDG_DATA_HOME/Vesquor (when
// that is an absolute path), else ~/.local/share/Vesquor. Under it: Documents, Library,
// Library/Caches and tmp. Each accessor creates its folder and any missing parent (mode 0700) when
// it is missing, and leaves an existing one as it is.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>

namespace fnd {

class Paths {
public:
    static QString dataRoot();
    // Whether the data root can hold the application's files: it is (or could be made) a folder in
    // which a file can be created and a block of bytes written (a full disk or a file size limit
    // fails here with ENOSPC, EDQUOT or EFBIG). The error names the folder and what is wrong.
    static Status checkDataRoot();
    // Makes the data root and every folder in it owner-only (0700), mending those an earlier version
    // left open to others; the application does so at start.
    static void makeFoldersPrivate();
    static QString documentsDirectory();
    static QString libraryDirectory();
    static QString cachesDirectory();
    static QString temporaryDirectory();
    // `name` joined to `directory` with exactly one separator.
    static QString join(const QString& directory, const QString& name);
};

} // namespace fnd
