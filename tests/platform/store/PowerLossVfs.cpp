/*
 * Puts a thin layer between SQLite and its default VFS that can undo what has not been synced yet.
 * shimOpen gives each database, WAL and main journal file a history, kept by path in one shared
 * State. Writes and truncations first save there what they are about to replace, and a successful
 * sync empties the list. When the write count reaches cutAt, cutPower plays the histories back and
 * ends the process from inside that write. Reads and locks go straight to the real file, which
 * lies right behind ShimFile in memory. install has to run first, because the forwarding relies on
 * the base VFS it looks up.
 */
#include "PowerLossVfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace power_loss_vfs {

// What one write or truncation replaced: the bytes from `offset` that were there, and the size.
struct Undo {
    std::int64_t offset = 0;
    std::string bytes;
    // Needed even when no bytes were saved: a write past the old end is undone by the size alone.
    std::int64_t sizeBefore = 0;
};

// A store file's changes since its last sync, with a descriptor of its own to read and restore.
struct FileHistory {
    int fd = -1;
    // Oldest first. It has to be undone from the back, since later entries may cover bytes that
    // earlier ones changed.
    std::vector<Undo> undo;
};

struct State {
    // Guards the histories, the write count and cutAt. The base VFS and the two tables are filled
    // in once by install and only read afterwards.
    std::mutex mutex;
    std::map<std::string, FileHistory> files; // by path; entries stay put while the map grows
    std::int64_t writes = 0;
    std::int64_t cutAt = 0; // the write that cuts the power; 0 while not armed
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
};

State& state() {
    // Never freed: SQLite keeps pointers to the VFS and its method table, and open files point
    // into the map, so all of it has to outlive static destruction.
    static auto* shared = new State;
    return *shared;
}

// Our file, followed in the same allocation by the default VFS's file it forwards to.
struct ShimFile {
    // Must stay the first member. SQLite only knows the sqlite3_file at this address, and shim()
    // casts that pointer back to the whole ShimFile.
    sqlite3_file base;
    FileHistory* history; // null for files the power cut does not concern (temporary files)
    // The real file starts right after this struct; install asks for enough room for both through
    // szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* shim(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}

std::int64_t sizeOf(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// Remembers what [offset, offset + length) held before it changes.
void remember(FileHistory& history, std::int64_t offset, std::int64_t length) {
    Undo undo;
    undo.offset = offset;
    undo.sizeBefore = sizeOf(history.fd);
    // Only bytes that existed can be saved. With a file of 4096 bytes, writing 8192 at offset 0
    // keeps 4096, and writing at offset 4096 keeps none.
    const std::int64_t kept = std::min(length, undo.sizeBefore - offset);
    if (kept > 0) {
        undo.bytes.resize(static_cast<size_t>(kept));
        if (::pread(history.fd, undo.bytes.data(), undo.bytes.size(), offset) != static_cast<ssize_t>(kept))
            std::abort(); // the test cannot go on without what it has to restore
    }
    history.undo.push_back(std::move(undo));
}

// The power goes: every file back to what its last sync made durable, and the process ends.
[[noreturn]] void cutPower(State& s) {
    for (auto& [path, history] : s.files) {
        // Newest first: if a page went from A to B to C, this puts back B and then A, the synced
        // state.
        for (auto it = history.undo.rbegin(); it != history.undo.rend(); ++it) {
            if (!it->bytes.empty() && ::pwrite(history.fd, it->bytes.data(), it->bytes.size(), it->offset) !=
                                          static_cast<ssize_t>(it->bytes.size()))
                std::abort();
            // Comes after the bytes. Undoing a truncation writes the lost tail back, which extends
            // the file again; undoing a write that grew the file cuts off the added part here.
            if (::ftruncate(history.fd, it->sizeBefore) != 0)
                std::abort();
        }
        history.undo.clear();
    }
    // _exit skips destructors and exit handlers and does not flush stdio, so buffered test output
    // has to be written out first.
    std::fflush(nullptr);
    ::_exit(storetest::PowerLossVfs::kPowerCutExitCode);
}

int shimClose(sqlite3_file* file) {
    // Closes SQLite's file only. The history's descriptor stays open: on POSIX, closing any
    // descriptor of a file drops the locks the process holds on it, including those of other
    // connections.
    return shim(file)->real()->pMethods->xClose(shim(file)->real());
}

int shimRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return shim(file)->real()->pMethods->xRead(shim(file)->real(), buffer, amount, offset);
}

int shimWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    ShimFile* f = shim(file);
    if (!f->history)
        return f->real()->pMethods->xWrite(f->real(), buffer, amount, offset);
    State& s = state();
    std::lock_guard lock(s.mutex);
    ++s.writes;
    // The count is raised before the test, so with 10 writes done and cutAt at 11 the next write
    // is the one that never happens. The mutex is still held here, which keeps other threads from
    // changing recorded files during the rollback.
    if (s.cutAt > 0 && s.writes >= s.cutAt)
        cutPower(s); // in place of this write
    // Has to run before the real write, while the old bytes are still in the file.
    remember(*f->history, offset, amount);
    return f->real()->pMethods->xWrite(f->real(), buffer, amount, offset);
}

int shimTruncate(sqlite3_file* file, sqlite3_int64 size) {
    ShimFile* f = shim(file);
    if (!f->history)
        return f->real()->pMethods->xTruncate(f->real(), size);
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::int64_t current = sizeOf(f->history->fd);
    // Saves the tail that is cut off: going from 8192 to 4096 bytes keeps 4096 bytes from offset
    // 4096. If the size does not shrink, the length is 0 and only the old size is kept.
    // Truncations do not advance the write count.
    remember(*f->history, size, std::max<std::int64_t>(current - size, 0));
    return f->real()->pMethods->xTruncate(f->real(), size);
}

int shimSync(sqlite3_file* file, int flags) {
    ShimFile* f = shim(file);
    if (!f->history)
        return f->real()->pMethods->xSync(f->real(), flags);
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The lock is held across the real sync, so no recorded write can slip in between it and the
    // clearing of the list. After a failed sync the list stays, and a power cut would still undo
    // those changes.
    const int rc = f->real()->pMethods->xSync(f->real(), flags);
    if (rc == SQLITE_OK)
        f->history->undo.clear(); // durable from here on
    return rc;
}

int shimFileSize(sqlite3_file* file, sqlite3_int64* size) {
    return shim(file)->real()->pMethods->xFileSize(shim(file)->real(), size);
}
int shimLock(sqlite3_file* file, int level) {
    return shim(file)->real()->pMethods->xLock(shim(file)->real(), level);
}
int shimUnlock(sqlite3_file* file, int level) {
    return shim(file)->real()->pMethods->xUnlock(shim(file)->real(), level);
}
int shimCheckReservedLock(sqlite3_file* file, int* out) {
    return shim(file)->real()->pMethods->xCheckReservedLock(shim(file)->real(), out);
}
int shimFileControl(sqlite3_file* file, int op, void* argument) {
    return shim(file)->real()->pMethods->xFileControl(shim(file)->real(), op, argument);
}
int shimSectorSize(sqlite3_file* file) {
    return shim(file)->real()->pMethods->xSectorSize(shim(file)->real());
}
int shimDeviceCharacteristics(sqlite3_file* file) {
    return shim(file)->real()->pMethods->xDeviceCharacteristics(shim(file)->real());
}
int shimShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return shim(file)->real()->pMethods->xShmMap(shim(file)->real(), region, size, extend, out);
}
int shimShmLock(sqlite3_file* file, int offset, int count, int flags) {
    return shim(file)->real()->pMethods->xShmLock(shim(file)->real(), offset, count, flags);
}
void shimShmBarrier(sqlite3_file* file) {
    shim(file)->real()->pMethods->xShmBarrier(shim(file)->real());
}
int shimShmUnmap(sqlite3_file* file, int deleteFlag) {
    return shim(file)->real()->pMethods->xShmUnmap(shim(file)->real(), deleteFlag);
}
int shimFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    // No memory-mapped reads: every page goes through xRead (and every change through xWrite).
    (void)file;
    (void)offset;
    (void)amount;
    *out = nullptr;
    // A null page with SQLITE_OK tells SQLite that no mapping is available, and it falls back to
    // xRead.
    return SQLITE_OK;
}
int shimUnfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    State& s = state();
    ShimFile* f = shim(file);
    // SQLite calls xClose on a file whose pMethods is set, even if opening failed, so the field
    // stays null until the real file is open.
    f->base.pMethods = nullptr;
    f->history = nullptr;
    const int rc = s.base->xOpen(s.base, name, f->real(), flags, outFlags);
    if (rc != SQLITE_OK || !f->real()->pMethods)
        return rc;
    f->base.pMethods = &s.methods;
    const int kinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL;
    // Temporary files may come without a name and are not among these kinds; they keep a null
    // history and are merely forwarded.
    if (name && (flags & kinds) != 0) {
        std::lock_guard lock(s.mutex);
        // Connections that open the same path share one history, so a sync through one also
        // settles what another wrote.
        FileHistory& history = s.files[name];
        if (history.fd < 0)
            history.fd = ::open(name, O_RDWR | O_CLOEXEC);
        if (history.fd >= 0)
            f->history = &history;
    }
    return rc;
}

} // namespace power_loss_vfs

namespace storetest {

void PowerLossVfs::install() {
    using namespace power_loss_vfs;
    State& s = state();
    std::lock_guard lock(s.mutex);
    // A second call must stop here: by then the default VFS is this one, and taking it as the base
    // would make it forward to itself.
    if (s.base)
        return;
    s.base = sqlite3_vfs_find(nullptr);
    // Version 3 of the table includes the shared memory calls that WAL needs and the two fetch
    // calls, so all of those entries must be filled in.
    s.methods = sqlite3_io_methods{3,
                                   shimClose,
                                   shimRead,
                                   shimWrite,
                                   shimTruncate,
                                   shimSync,
                                   shimFileSize,
                                   shimLock,
                                   shimUnlock,
                                   shimCheckReservedLock,
                                   shimFileControl,
                                   shimSectorSize,
                                   shimDeviceCharacteristics,
                                   shimShmMap,
                                   shimShmLock,
                                   shimShmBarrier,
                                   shimShmUnmap,
                                   shimFetch,
                                   shimUnfetch};
    sqlite3_vfs& vfs = s.vfs;
    // Version 2 ends with xCurrentTimeInt64, so the system call hooks of version 3 are not
    // offered.
    vfs.iVersion = 2;
    // SQLite allocates this many bytes for each file, which makes room for the base VFS's own file
    // behind ShimFile.
    vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + s.base->szOsFile;
    vfs.mxPathname = s.base->mxPathname;
    vfs.zName = "vesquor-power-loss";
    vfs.xOpen = shimOpen;
    vfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
        return state().base->xDelete(state().base, name, syncDir);
    };
    // These members are plain C function pointers, so the lambdas cannot capture anything and
    // reach the base through state(). They pass the base's own pointer on, not the one SQLite
    // hands them, which is this VFS.
    vfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
        return state().base->xAccess(state().base, name, flags, out);
    };
    vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
        return state().base->xFullPathname(state().base, name, size, out);
    };
    vfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return state().base->xDlOpen(state().base, name); };
    vfs.xDlError = [](sqlite3_vfs*, int size, char* out) { state().base->xDlError(state().base, size, out); };
    vfs.xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol) {
        return state().base->xDlSym(state().base, handle, symbol);
    };
    vfs.xDlClose = [](sqlite3_vfs*, void* handle) { state().base->xDlClose(state().base, handle); };
    vfs.xRandomness = [](sqlite3_vfs*, int size, char* out) {
        return state().base->xRandomness(state().base, size, out);
    };
    vfs.xSleep = [](sqlite3_vfs*, int microseconds) {
        return state().base->xSleep(state().base, microseconds);
    };
    vfs.xCurrentTime = [](sqlite3_vfs*, double* out) {
        return state().base->xCurrentTime(state().base, out);
    };
    vfs.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
        return state().base->xGetLastError(state().base, size, out);
    };
    vfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
        return state().base->xCurrentTimeInt64(state().base, out);
    };
    // The 1 makes this the default VFS, so connections opened afterwards without naming a VFS go
    // through it.
    sqlite3_vfs_register(&vfs, 1);
}

std::int64_t PowerLossVfs::writeCount() {
    auto& s = power_loss_vfs::state();
    std::lock_guard lock(s.mutex);
    return s.writes;
}

void PowerLossVfs::cutPowerAfter(std::int64_t writes) {
    auto& s = power_loss_vfs::state();
    std::lock_guard lock(s.mutex);
    // Counted from the writes already made: after 10 writes, an argument of 3 sets 13, and two
    // more writes get through before the cut. Zero or less is treated as 1, because a cutAt equal
    // to 0 would mean not armed.
    s.cutAt = s.writes + std::max<std::int64_t>(writes, 1);
}

} // namespace storetest
