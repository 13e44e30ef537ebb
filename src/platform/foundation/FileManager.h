// Files and folders of the application's data.
//
// - Protection classes: every file written and every folder made here gets a protection class (the
//   one asked for, else CompleteUntilFirstUserAuthentication, the platform's default). It is kept in
//   the extended attribute "user.vesquor.protection"; where the file system refuses extended
//   attributes it is kept in a process-wide table keyed by canonical path, which removeItem and
//   moveItem keep up to date. Protection always describes the item a path resolves to (symbolic
//   links are followed).
// - Permissions: files written here are 0600 and folders made here 0700, whatever they were before
//   and whatever the umask says. Files other code (SQLite, the log writer, the zip writer) makes in
//   the application's folders are made private by makePrivate, which also mends items left readable
//   by others by an earlier version.
// - Atomic writes (the default) go to a temporary file in the target's folder, are flushed to disk
//   and then renamed over the target: readers see the old or the new content, never a mix, and on any
//   failure the old file is untouched and no temporary file is left behind.
// - Failures are POSIX-domain errors carrying the real errno and the path involved.
// - Every member is thread-safe.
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
// The class's name, or nothing for no class.
std::optional<QString> fileProtectionName(const std::optional<FileProtection>& protection);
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
    // The class given to items written or made without one.
    static constexpr FileProtection kDefaultProtection = FileProtection::CompleteUntilFirstUserAuthentication;

    // Whether something exists at `path` (following symbolic links); `isDirectory` tells whether it
    // is a folder.
    static bool fileExists(const QString& path, bool* isDirectory = nullptr);

    // Writes `data` to `path` (replacing any file there), mode 0600, with `protection` (else the
    // default class); the parent folder must exist. Non-atomic writes rewrite the file in place.
    static Status writeData(const QString& path, const QByteArray& data,
                            std::optional<FileProtection> protection = std::nullopt, bool atomically = true);
    static Result<QByteArray> readData(const QString& path);

    // Creates the folder (and, with `intermediate`, its missing parents) with mode 0700 and the
    // protection class, on each folder it creates. An existing folder is success with `intermediate`
    // and EEXIST without it.
    static Status createDirectory(const QString& path, bool intermediate = true,
                                  std::optional<FileProtection> protection = std::nullopt);
    // Removes a file or symbolic link, or a folder with everything in it. Symbolic links inside are
    // removed, never followed. Refuses the root folder.
    static Status removeItem(const QString& path);
    // Moves (renames) an item; fails with EEXIST when `to` exists. Across file systems the item is
    // copied and the source removed.
    static Status moveItem(const QString& from, const QString& to);
    // Copies a file, symbolic link or folder tree to `to`, which must not exist; files are 0600,
    // folders 0700, each with the protection class of its source. On failure nothing is left at `to`.
    static Status copyItem(const QString& from, const QString& to);

    // Names of the entries of a folder (not "." or ".."), sorted.
    static Result<QStringList> contentsOfDirectory(const QString& path);
    // Paths relative to `path` of every entry below it, depth first, sorted per folder. Folders
    // reached through symbolic links are listed but not entered.
    static Result<QStringList> subpathsOfDirectory(const QString& path);
    // Attributes of the item itself (a symbolic link is not followed, except for its protection).
    static Result<FileAttributes> attributesOfItem(const QString& path);

    // Takes every permission of the group and others away from the item at `path` (a 0644 file
    // becomes 0600, a 0755 folder 0700); the owner's bits are kept. Nothing is changed when it has none
    // to take. A symbolic link is refused (ELOOP), never followed; a missing item is ENOENT.
    static Status makePrivate(const QString& path);

    static Status setProtection(const QString& path, FileProtection protection);
    // The recorded class, or nullopt when the item has none (or does not exist).
    static std::optional<FileProtection> protectionOfItem(const QString& path);

    // Bytes free for the user and in all on the file system holding `path`.
    static Result<qint64> freeSpace(const QString& path);
    static Result<qint64> totalSpace(const QString& path);
};

namespace detail {
// Tests only: behave as if no file system took extended attributes, so the table is used.
void setExtendedAttributesRefusedForTesting(bool refused);
} // namespace detail

} // namespace fnd
