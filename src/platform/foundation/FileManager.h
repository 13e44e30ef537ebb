// Files and folders of the application's data.
//
// Every write records a protection class with the file (kept in an extended attribute, or in a
// process-wide table where the file system has none) and leaves the file readable by its owner only
// (0600); folders made here are 0700. Writes are atomic unless asked otherwise: the data goes to a
// temporary file beside the target, is flushed, and replaces the target by rename.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace fnd {

enum class FileProtection {
    None,
    Complete,
    CompleteUnlessOpen,
    CompleteUntilFirstUserAuthentication,
};

// "NSFileProtectionNone", "NSFileProtectionComplete", ... as the platform names them.
QString fileProtectionName(FileProtection protection);
std::optional<FileProtection> fileProtectionFromName(const QString& name);

struct FileAttributes {
    qint64 size = 0;
    Date modificationDate;
    Date creationDate; // the birth time where the file system records one, else the change time
    bool isDirectory = false;
    bool isSymbolicLink = false;
    unsigned permissions = 0; // POSIX mode bits (07777)
    std::optional<FileProtection> protection;
};

class FileManager {
public:
    static bool fileExists(const QString& path, bool* isDirectory = nullptr);

    // Writes `data` to `path`; the parent folder must exist.
    static Status writeData(const QString& path, const QByteArray& data,
                            std::optional<FileProtection> protection = std::nullopt, bool atomically = true);
    static Result<QByteArray> readData(const QString& path);

    // Creates the folder (and, with `intermediate`, its missing parents) with mode 0700.
    static Status createDirectory(const QString& path, bool intermediate = true,
                                  std::optional<FileProtection> protection = std::nullopt);
    // Removes a file, or a folder with everything in it.
    static Status removeItem(const QString& path);
    static Status moveItem(const QString& from, const QString& to);
    static Status copyItem(const QString& from, const QString& to);

    // Names of the entries of a folder (not "." or ".."), sorted.
    static Result<QStringList> contentsOfDirectory(const QString& path);
    // Paths relative to `path` of every entry below it, depth first, sorted per folder.
    static Result<QStringList> subpathsOfDirectory(const QString& path);
    static Result<FileAttributes> attributesOfItem(const QString& path);

    static Status setProtection(const QString& path, FileProtection protection);
    static std::optional<FileProtection> protectionOfItem(const QString& path);

    // Bytes free for the user and in all on the file system holding `path`.
    static Result<qint64> freeSpace(const QString& path);
    static Result<qint64> totalSpace(const QString& path);
};

} // namespace fnd
