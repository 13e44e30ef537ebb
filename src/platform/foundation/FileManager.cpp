/*
 * Implements file operations on POSIX calls and reports failures as Errors built from errno. Each
 * write, copy or folder creation also records a protection class, in an extended attribute where
 * the file system takes one and otherwise in an in-memory table shared by the whole process. That
 * table is keyed by canonical path, so moves and removals must update it along with the disk.
 * Writing and creating give private permissions regardless of the umask. The helpers return
 * errno-based results at once, because later calls may overwrite errno.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace fnd {

namespace {

// Linux lets ordinary processes set attributes in the "user." namespace on regular files and
// folders, given write permission.
constexpr char kProtectionAttribute[] = "user.vesquor.protection";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirectoryMode = 0700;

// While true, storing and reading the class both skip the extended attributes and use the table,
// as on a file system that answers ENOTSUP. It is atomic because file calls may run on several
// threads.
std::atomic<bool> gExtendedAttributesRefused{false};

QByteArray encode(const QString& path) {
    return QFile::encodeName(path);
}

Error errnoError(int errnoValue, const QString& path) {
    return Error::fromErrno(errnoValue, path);
}

// Protection classes of items on file systems without extended attributes, by canonical path.
class ProtectionTable {
public:
    void set(const QString& key, FileProtection protection) {
        std::lock_guard lock(mutex_);
        entries_[key] = protection;
    }

    std::optional<FileProtection> get(const QString& key) {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(key);
        return it == entries_.end() ? std::nullopt : std::optional(it->second);
    }

    // Forgets `key` and everything below it.
    void eraseTree(const QString& key) {
        std::lock_guard lock(mutex_);
        entries_.erase(key);
        const QString prefix = childPrefix(key);
        // Keys below a folder share its prefix and are therefore neighbours in the sorted map, so
        // the walk can stop at the first mismatch. The slash at the end of the prefix keeps "/a"
        // from matching "/ab".
        auto it = entries_.lower_bound(prefix);
        while (it != entries_.end() && it->first.startsWith(prefix))
            it = entries_.erase(it);
    }

    // Re-keys `from` and everything below it to `to`; whatever `to` held before is forgotten.
    void moveTree(const QString& from, const QString& to) {
        std::lock_guard lock(mutex_);
        // The moved entries wait in a separate map until `to` has been cleared; put into entries_
        // directly, they would be erased with the stale ones.
        std::map<QString, FileProtection> moved;
        if (const auto it = entries_.find(from); it != entries_.end()) {
            moved.emplace(to, it->second);
            entries_.erase(it);
        }
        const QString prefix = childPrefix(from);
        auto it = entries_.lower_bound(prefix);
        while (it != entries_.end() && it->first.startsWith(prefix)) {
            // For a move from "/a" to "/b", the key "/a/x" loses the three characters of "/a/" and
            // "x" is joined to "/b".
            moved.emplace(Paths::join(to, it->first.mid(prefix.size())), it->second);
            it = entries_.erase(it);
        }
        entries_.erase(to);
        const QString toPrefix = childPrefix(to);
        auto stale = entries_.lower_bound(toPrefix);
        while (stale != entries_.end() && stale->first.startsWith(toPrefix))
            stale = entries_.erase(stale);
        // merge keeps an entry that already exists under the same key, so the old entries of `to`
        // have to be gone by now.
        entries_.merge(moved);
    }

private:
    static QString childPrefix(const QString& key) {
        // The root already ends in a slash; adding another would give "//", which matches no clean
        // path.
        return key.endsWith(QLatin1Char('/')) ? key : key + u'/';
    }

    std::mutex mutex_;
    std::map<QString, FileProtection> entries_;
};

ProtectionTable& protectionTable() {
    // Created on first use and kept in memory only, so classes recorded here do not outlive the
    // process.
    static ProtectionTable table;
    return table;
}

QString absoluteCleanPath(const QString& path) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Folder and last component of an absolute, clean path ("/" has an empty name).
std::pair<QString, QString> splitPath(const QString& absolute) {
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    // "/a/b" gives "/a" and "b". "/a" has its slash at index 0 and gives "/" and "a", where
    // left(0) would have given an empty folder.
    return {slash <= 0 ? QStringLiteral("/") : absolute.left(slash), absolute.mid(slash + 1)};
}

std::optional<QString> realPath(const QString& path) {
    // With a null buffer realpath allocates the result, which has to be freed here. It fails when
    // any component is missing, so callers need a fallback for items that do not exist.
    char* resolved = ::realpath(encode(path).constData(), nullptr);
    if (!resolved)
        return std::nullopt;
    QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// The canonical path of the item `path` names itself (a symbolic link is not followed).
QString itemKey(const QString& path) {
    const auto [folder, name] = splitPath(absoluteCleanPath(path));
    // Only the folder is resolved, so the key can be computed for an item that does not exist yet
    // or is already gone. A folder that cannot be resolved is used as its clean absolute path.
    return Paths::join(realPath(folder).value_or(folder), name);
}

// The canonical path of what `path` resolves to.
QString targetKey(const QString& path) {
    return realPath(path).value_or(itemKey(path));
}

enum class AttributeResult { Stored, Refused, Failed };

// Stores the class in the extended attribute of the open file `fd`, or of `path` when fd is -1.
// Failed leaves errno set.
AttributeResult storeProtectionAttribute(int fd, const QString& path, FileProtection protection) {
    if (gExtendedAttributesRefused.load())
        return AttributeResult::Refused;
    const QByteArray value = fileProtectionName(protection).toLatin1();
    // Both calls follow a symbolic link in `path`, so the class lands on the link's target; the
    // table matches this by using resolved paths.
    const int rc = fd >= 0 ? ::fsetxattr(fd, kProtectionAttribute, value.constData(), value.size(), 0)
                           : ::setxattr(encode(path).constData(), kProtectionAttribute, value.constData(),
                                        value.size(), 0);
    if (rc == 0)
        return AttributeResult::Stored;
    // Only ENOTSUP sends the caller to the table. Other errors, such as a full disk or missing
    // permission, make the operation fail.
    return errno == ENOTSUP ? AttributeResult::Refused : AttributeResult::Failed;
}

// Writes every byte, retrying on interruption; false with errno set on failure.
bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that accepts nothing without an error would repeat for ever, so it is turned
        // into EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // write may take only part of the data: after 4096 of 10000 bytes the next round offers
        // the remaining 5904.
        p += n;
        left -= n;
    }
    return true;
}

// Makes a rename in `folder` durable; file systems that cannot sync folders are fine as they are.
void syncDirectory(const QString& folder) {
    FileDescriptor fd(::open(encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

Status writeAtomically(const QString& path, const QByteArray& data, FileProtection protection) {
    const QString folder = splitPath(absoluteCleanPath(path)).first;
    // The temporary file sits in the target's own folder because rename cannot cross file systems.
    // mkostemp replaces the X characters in this buffer, so the later unlink and rename use the
    // real name.
    QByteArray temporary = encode(Paths::join(folder, QStringLiteral(".vesquor-write-XXXXXX")));
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid())
        return errnoError(errno, path);
    // The errno value is passed as an argument, and so is read before unlink can change it. The
    // descriptor, if still open, is closed by its owner on return.
    const auto fail = [&](int errnoValue) {
        ::unlink(temporary.constData());
        return errnoError(errnoValue, path);
    };
    if (::fchmod(fd.get(), kFileMode) != 0 || !writeAll(fd.get(), data))
        return fail(errno);
    const AttributeResult stored = storeProtectionAttribute(fd.get(), {}, protection);
    // Content, permissions and class are complete and synced before the rename, so the final name
    // does not point at a half-written file after a crash. The result of close counts too, since
    // some file systems report a lost write only there.
    if (stored == AttributeResult::Failed || ::fsync(fd.get()) != 0 || fd.close() != 0)
        return fail(errno);
    // rename replaces an existing file in one step: readers see either the old content or the new.
    // A symbolic link at `path` is itself replaced, not its target.
    if (::rename(temporary.constData(), encode(path).constData()) != 0)
        return fail(errno);
    syncDirectory(folder);
    // The table is updated after the rename, when `path` exists and resolves to the new file;
    // recording earlier would leave a wrong class behind if the rename failed.
    if (stored == AttributeResult::Refused)
        protectionTable().set(targetKey(path), protection);
    return {};
}

Status writeInPlace(const QString& path, const QByteArray& data, FileProtection protection) {
    // Writes into the existing file, so hard links and descriptors already open on it see the new
    // content, and a symbolic link is followed. The mode given to open applies only to a file
    // created here, hence the fchmod below.
    FileDescriptor fd(::open(encode(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode));
    if (!fd.valid())
        return errnoError(errno, path);
    // Permissions first: when they cannot be set the old content stays.
    if (::fchmod(fd.get(), kFileMode) != 0 || ::ftruncate(fd.get(), 0) != 0 || !writeAll(fd.get(), data))
        return errnoError(errno, path);
    const AttributeResult stored = storeProtectionAttribute(fd.get(), {}, protection);
    if (stored == AttributeResult::Failed || fd.close() != 0)
        return errnoError(errno, path);
    if (stored == AttributeResult::Refused)
        protectionTable().set(targetKey(path), protection);
    return {};
}

// mkdir with exactly 0700 and the protection class; EEXIST when anything is there.
Status makeDirectory(const QString& path, FileProtection protection) {
    const QByteArray encoded = encode(path);
    if (::mkdir(encoded.constData(), kDirectoryMode) != 0)
        return errnoError(errno, path);
    // Used only after mkdir succeeded, so the folder taken away is the one just made.
    const auto fail = [&](int errnoValue) {
        ::rmdir(encoded.constData());
        return errnoError(errnoValue, path);
    };
    // The umask may have removed bits from the mode passed to mkdir; chmod sets the exact value.
    if (::chmod(encoded.constData(), kDirectoryMode) != 0)
        return fail(errno);
    switch (storeProtectionAttribute(-1, path, protection)) {
    case AttributeResult::Stored:
        break;
    case AttributeResult::Refused:
        protectionTable().set(targetKey(path), protection);
        break;
    case AttributeResult::Failed:
        return fail(errno);
    }
    return {};
}

// Names in the folder, unsorted, without "." and "..".
Result<QStringList> entryNames(DIR* dir, const QString& path) {
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call so that an older value is not taken for a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names << QFile::decodeName(entry->d_name);
    }
    if (errno != 0)
        return errnoError(errno, path);
    return names;
}

Result<QStringList> sortedEntryNames(const QString& path) {
    DIR* dir = ::opendir(encode(path).constData());
    if (!dir)
        return errnoError(errno, path);
    // The names or the Error are complete before closedir runs, so its effect on errno does not
    // matter.
    Result<QStringList> names = entryNames(dir, path);
    ::closedir(dir);
    if (names)
        names->sort();
    return names;
}

bool isNotFound(const Status& status) {
    return !status && status.error().code() == ENOENT &&
           status.error().domain() == QString::fromUtf16(kPosixErrorDomain);
}

// Removes `name` in the folder open as `parentFd`; `path` names it in errors. Folders are opened with
// O_NOFOLLOW relative to their parent, so a symbolic link (even one swapped in meanwhile) is removed
// as a link and never entered. An entry inside the tree that is gone by the time it is reached was
// removed by someone else meanwhile (another removal of a folder within the tree, say): that is
// what was wanted, and the rest of the tree is still removed.
Status removeAt(int parentFd, const QByteArray& name, const QString& path) {
    struct stat st {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errnoError(errno, path);
    if (S_ISDIR(st.st_mode)) {
        FileDescriptor fd(
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid())
            return errnoError(errno, path);
        // closedir also closes the descriptor it was given. The duplicate lets the listing end
        // while `fd` stays open for removing the children relative to it.
        DIR* dir = ::fdopendir(::dup(fd.get()));
        if (!dir)
            return errnoError(errno, path);
        const Result<QStringList> names = entryNames(dir, path);
        ::closedir(dir);
        if (!names)
            return names.error();
        // The listing was read in full before the first removal, so deleting cannot disturb it.
        // Each level of nesting keeps one descriptor open until its children are gone.
        for (const QString& child : *names) {
            if (Status removed = removeAt(fd.get(), encode(child), Paths::join(path, child));
                !removed && !isNotFound(removed))
                return removed;
        }
    }
    // unlinkat refuses a folder without AT_REMOVEDIR and refuses anything else with it. A folder
    // that gained an entry after the listing is not empty, so the call fails and the error goes
    // back to the caller.
    if (::unlinkat(parentFd, name.constData(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        return errnoError(errno, path);
    return {};
}

Status copyFile(const QString& from, const QString& to) {
    // O_NOFOLLOW makes the open fail if the last component is a symbolic link, so a link that took
    // the file's place after copyTree's check is not followed.
    FileDescriptor source(::open(encode(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid())
        return errnoError(errno, from);
    const QByteArray target = encode(to);
    // O_EXCL refuses an existing target instead of overwriting it. `fail`, which unlinks the
    // target, is defined only after this open succeeded, so a file that was there before is left
    // alone.
    FileDescriptor destination(
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode));
    if (!destination.valid())
        return errnoError(errno, to);
    const auto fail = [&](int errnoValue, const QString& path) {
        ::unlink(target.constData());
        return errnoError(errnoValue, path);
    };
    if (::fchmod(destination.get(), kFileMode) != 0)
        return fail(errno, to);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(source.get(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, from);
        }
        if (n == 0)
            break;
        // fromRawData wraps the buffer without copying it, which is fine because writeAll is done
        // with it before the next read refills it.
        if (!writeAll(destination.get(), QByteArray::fromRawData(buffer.constData(), n)))
            return fail(errno, to);
    }
    // The copy inherits the source's class, or the default when none is recorded. Its permissions
    // are not inherited: a 0644 file is copied as 0600.
    const FileProtection protection =
        FileManager::protectionOfItem(from).value_or(FileManager::kDefaultProtection);
    const AttributeResult stored = storeProtectionAttribute(destination.get(), {}, protection);
    if (stored == AttributeResult::Failed || destination.close() != 0)
        return fail(errno, to);
    if (stored == AttributeResult::Refused)
        protectionTable().set(targetKey(to), protection);
    return {};
}

Status copyTree(const QString& from, const QString& to) {
    struct stat st {};
    if (::lstat(encode(from).constData(), &st) != 0)
        return errnoError(errno, from);
    if (S_ISREG(st.st_mode))
        return copyFile(from, to);
    if (S_ISLNK(st.st_mode)) {
        // A link is copied as a link with the same target text, even if that target is missing.
        // readlink writes no terminating zero, so the array is cut to the length it returned.
        QByteArray target(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
        const ssize_t n =
            ::readlink(encode(from).constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0)
            return errnoError(errno, from);
        target.truncate(n);
        if (::symlink(target.constData(), encode(to).constData()) != 0)
            return errnoError(errno, to);
        return {};
    }
    if (!S_ISDIR(st.st_mode))
        return errnoError(ENOTSUP, from); // sockets, pipes and devices are not copied
    // The source is listed before the new folder is made, so an unreadable folder leaves nothing
    // at the destination.
    const Result<QStringList> names = sortedEntryNames(from);
    if (!names)
        return names.error();
    if (Status made =
            makeDirectory(to, FileManager::protectionOfItem(from).value_or(FileManager::kDefaultProtection));
        !made)
        return made;
    for (const QString& name : *names) {
        if (Status copied = copyTree(Paths::join(from, name), Paths::join(to, name)); !copied)
            return copied;
    }
    return {};
}

Status subpathsInto(const QString& root, const QString& relative, QStringList& out) {
    const QString folder = relative.isEmpty() ? root : Paths::join(root, relative);
    const Result<QStringList> names = sortedEntryNames(folder);
    if (!names)
        return names.error();
    for (const QString& name : *names) {
        const QString child = relative.isEmpty() ? name : Paths::join(relative, name);
        // A folder is added before its contents: with "b" inside "a" and a file "c" beside it, the
        // result is "a", "a/b", "c".
        out << child;
        struct stat st {};
        // lstat reports a symbolic link as a link, so a linked folder is listed but not entered,
        // and links pointing upwards cannot cause endless recursion.
        if (::lstat(encode(Paths::join(root, child)).constData(), &st) != 0)
            return errnoError(errno, Paths::join(root, child));
        if (S_ISDIR(st.st_mode)) {
            if (Status listed = subpathsInto(root, child, out); !listed)
                return listed;
        }
    }
    return {};
}

Date dateFromTimestamp(const struct statx_timestamp& ts) {
    // tv_nsec counts forward from tv_sec even before 1970, so -1 s with 500000000 ns gives -1000 +
    // 500 = -500 ms. Anything finer than a millisecond is dropped.
    return Date::fromMSecsSinceEpoch(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

} // namespace

namespace detail {
void setExtendedAttributesRefusedForTesting(bool refused) {
    gExtendedAttributesRefused = refused;
}
} // namespace detail

QString fileProtectionName(FileProtection protection) {
    // These names are the stored form of the class, in the extended attribute too. Changing one
    // makes values already written unreadable to fileProtectionFromName.
    switch (protection) {
    case FileProtection::None:
        return QStringLiteral("NSFileProtectionNone");
    case FileProtection::Complete:
        return QStringLiteral("NSFileProtectionComplete");
    case FileProtection::CompleteUnlessOpen:
        return QStringLiteral("NSFileProtectionCompleteUnlessOpen");
    case FileProtection::CompleteUntilFirstUserAuthentication:
        return QStringLiteral("NSFileProtectionCompleteUntilFirstUserAuthentication");
    }
    return {};
}

std::optional<QString> fileProtectionName(const std::optional<FileProtection>& protection) {
    if (!protection)
        return std::nullopt;
    return fileProtectionName(*protection);
}

std::optional<FileProtection> fileProtectionFromName(const QString& name) {
    // Compares with the names that fileProtectionName produces, so both directions stay in step; a
    // new class has to be added to this list as well. An unknown name gives nullopt.
    for (const FileProtection protection :
         {FileProtection::None, FileProtection::Complete, FileProtection::CompleteUnlessOpen,
          FileProtection::CompleteUntilFirstUserAuthentication}) {
        if (name == fileProtectionName(protection))
            return protection;
    }
    return std::nullopt;
}

bool FileManager::fileExists(const QString& path, bool* isDirectory) {
    struct stat st {};
    // stat follows links, so a link whose target is missing counts as not existing. The
    // out-parameter is written in either case.
    const bool exists = !path.isEmpty() && ::stat(encode(path).constData(), &st) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(st.st_mode);
    return exists;
}

Status FileManager::writeData(const QString& path, const QByteArray& data,
                              std::optional<FileProtection> protection, bool atomically) {
    if (path.isEmpty())
        return errnoError(ENOENT, path);
    // Without a class the default is applied, even when the file being overwritten had another
    // one.
    const FileProtection effective = protection.value_or(kDefaultProtection);
    return atomically ? writeAtomically(path, data, effective) : writeInPlace(path, data, effective);
}

Result<QByteArray> FileManager::readData(const QString& path) {
    FileDescriptor fd(::open(encode(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return errnoError(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errnoError(errno, path);
    // The size is a hint only: files may grow meanwhile and some report 0.
    QByteArray data(static_cast<qsizetype>(st.st_size) + 1, Qt::Uninitialized);
    // The buffer has one byte more than the reported size, so a 10-byte file is read into 11 bytes
    // and the end is found by a second read without growing.
    qsizetype used = 0;
    for (;;) {
        // A full buffer must grow first: a read of zero bytes returns 0 and would look like the
        // end of the file.
        if (used == data.size())
            data.resize(data.size() + 64 * 1024);
        const ssize_t n = ::read(fd.get(), data.data() + used, static_cast<size_t>(data.size() - used));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoError(errno, path);
        }
        if (n == 0)
            break;
        used += n;
    }
    data.truncate(used);
    return data;
}

Status FileManager::createDirectory(const QString& path, bool intermediate,
                                    std::optional<FileProtection> protection) {
    if (path.isEmpty())
        return errnoError(ENOENT, path);
    const FileProtection effective = protection.value_or(kDefaultProtection);
    if (!intermediate)
        return makeDirectory(path, effective);

    // Walk up to the first folder that exists, then create the missing ones top-down.
    const QString target = absoluteCleanPath(path);
    QStringList missing;
    // The walk ends at "/" at the latest, which exists. For "/a/b/c" with only "/a" present,
    // `missing` becomes "/a/b", "/a/b/c", parents first. Folders that already exist keep their
    // permissions and class.
    for (QString current = target;; current = splitPath(current).first) {
        struct stat st {};
        if (::stat(encode(current).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return errnoError(EEXIST, current);
            break;
        }
        if (errno != ENOENT)
            return errnoError(errno, current);
        missing.prepend(current);
    }
    for (const QString& folder : missing) {
        Status made = makeDirectory(folder, effective);
        // fileExists follows links, so a dangling symbolic link in the way still comes back as
        // EEXIST.
        if (!made && !(made.error().code() == EEXIST && fileExists(folder))) // lost a race: fine
            return made;
    }
    return {};
}

Status FileManager::removeItem(const QString& path) {
    if (path.isEmpty())
        return errnoError(ENOENT, path);
    const QString absolute = absoluteCleanPath(path);
    const auto [folder, name] = splitPath(absolute);
    // Only the root has an empty name here, and it is refused before anything is touched.
    if (name.isEmpty())
        return errnoError(EBUSY, path);
    // itemKey leaves a final link unresolved, so removing a link does not forget the class
    // recorded for its target.
    const QString key = itemKey(absolute);
    FileDescriptor parent(::open(encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errnoError(errno, path);
    Status removed = removeAt(parent.get(), encode(name), path);
    // After a failure part-way, the entries stay: some of them describe items that are still there
    // (entries of removed items are replaced when something is written there again).
    if (removed)
        protectionTable().eraseTree(key);
    return removed;
}

Status FileManager::moveItem(const QString& from, const QString& to) {
    const QString fromKey = itemKey(from);
    const QByteArray source = encode(from);
    const QByteArray target = encode(to);
    // RENAME_NOREPLACE makes the kernel check for an existing target within the rename itself, so
    // nothing can appear there in between and be overwritten.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // File systems without no-replace renames: check, then rename.
            struct stat st {};
            if (::lstat(target.constData(), &st) == 0)
                return errnoError(EEXIST, to);
            error = ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
        }
        // A rename cannot cross file systems, so the item is copied and the original removed. Both
        // calls keep the table up to date themselves, so moveTree is not needed on this path. If
        // the removal fails, the complete copy stays and the error is returned.
        if (error == EXDEV) {
            if (Status copied = copyItem(from, to); !copied)
                return copied;
            return removeItem(from);
        }
        // EEXIST concerns the destination, so the error names `to`; the others name `from`.
        if (error != 0)
            return errnoError(error, error == EEXIST ? to : from);
    }
    protectionTable().moveTree(fromKey, itemKey(to));
    return {};
}

Status FileManager::copyItem(const QString& from, const QString& to) {
    struct stat source {};
    if (::lstat(encode(from).constData(), &source) != 0)
        return errnoError(errno, from);
    struct stat existing {};
    // lstat also finds a dangling link, which stat would report as missing.
    if (::lstat(encode(to).constData(), &existing) == 0)
        return errnoError(EEXIST, to);
    // Both keys have their folders resolved, so different spellings of one path compare equal. The
    // added slash refuses "/a" into "/a/b" but allows "/ab".
    if (S_ISDIR(source.st_mode) && itemKey(to).startsWith(itemKey(from) + u'/'))
        return errnoError(EINVAL, to); // a folder copied into itself would never end
    Status copied = copyTree(from, to);
    // Takes away what a failed copy left behind. The result of the removal is ignored so that the
    // caller gets the error that stopped the copy.
    if (!copied && ::lstat(encode(to).constData(), &existing) == 0)
        (void)removeItem(to);
    return copied;
}

Result<QStringList> FileManager::contentsOfDirectory(const QString& path) {
    return sortedEntryNames(path);
}

Result<QStringList> FileManager::subpathsOfDirectory(const QString& path) {
    QStringList paths;
    if (Status listed = subpathsInto(path, {}, paths); !listed)
        return listed.error();
    return paths;
}

Result<FileAttributes> FileManager::attributesOfItem(const QString& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, encode(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0)
        return errnoError(errno, path);
    FileAttributes attributes;
    attributes.size = static_cast<qint64>(sx.stx_size);
    attributes.modificationDate = dateFromTimestamp(sx.stx_mtime);
    // Not every file system records a creation time; the mask tells whether the field was filled
    // in. The fallback is the time of the last status change.
    attributes.creationDate = dateFromTimestamp((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
    attributes.isDirectory = S_ISDIR(sx.stx_mode);
    attributes.isSymbolicLink = S_ISLNK(sx.stx_mode);
    attributes.permissions = sx.stx_mode & 07777;
    attributes.protection = protectionOfItem(path);
    return attributes;
}

Status FileManager::makePrivate(const QString& path) {
    const QByteArray native = encode(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errnoError(errno, path);
    // chmod follows symbolic links and would change the target, so a link is refused with ELOOP.
    if (S_ISLNK(info.st_mode))
        return errnoError(ELOOP, path);
    const mode_t current = info.st_mode & 07777;
    // Clears group and other access and leaves the owner's bits alone: 0644 becomes 0600 and 0755
    // becomes 0700. An item that is already private needs no chmod.
    const mode_t wanted = current & ~static_cast<mode_t>(077);
    if (wanted != current && ::chmod(native.constData(), wanted) != 0)
        return errnoError(errno, path);
    return {};
}

Status FileManager::setProtection(const QString& path, FileProtection protection) {
    switch (storeProtectionAttribute(-1, path, protection)) {
    case AttributeResult::Stored:
        return {};
    case AttributeResult::Failed:
        return errnoError(errno, path);
    case AttributeResult::Refused:
        break;
    }
    // The table needs an existing item: for a missing one realpath fails, and its errno is
    // reported.
    const std::optional<QString> key = realPath(path);
    if (!key)
        return errnoError(errno, path);
    protectionTable().set(*key, protection);
    return {};
}

std::optional<FileProtection> FileManager::protectionOfItem(const QString& path) {
    if (!gExtendedAttributesRefused.load()) {
        // The longest class name has 52 characters and fits. A longer foreign value makes getxattr
        // fail with ERANGE, which ends in nullopt.
        char value[64];
        const ssize_t n = ::getxattr(encode(path).constData(), kProtectionAttribute, value, sizeof value);
        if (n >= 0)
            return fileProtectionFromName(QString::fromLatin1(value, n));
        // A file system that supports attributes but holds none for this item ends here, without a
        // look at the table. Only ENOTSUP leads on to it.
        if (errno != ENOTSUP)
            return std::nullopt;
    }
    const std::optional<QString> key = realPath(path);
    return key ? protectionTable().get(*key) : std::nullopt;
}

Result<qint64> FileManager::freeSpace(const QString& path) {
    struct statvfs sv {};
    if (::statvfs(encode(path).constData(), &sv) != 0)
        return errnoError(errno, path);
    // f_bavail leaves out the blocks reserved for privileged users. Both factors are widened
    // before multiplying: 1000 blocks of 4096 bytes give 4096000.
    return static_cast<qint64>(sv.f_bavail) * static_cast<qint64>(sv.f_frsize);
}

Result<qint64> FileManager::totalSpace(const QString& path) {
    struct statvfs sv {};
    if (::statvfs(encode(path).constData(), &sv) != 0)
        return errnoError(errno, path);
    // f_blocks is counted in units of f_frsize, so that is the factor here and not f_bsize.
    return static_cast<qint64>(sv.f_blocks) * static_cast<qint64>(sv.f_frsize);
}

} // namespace fnd
