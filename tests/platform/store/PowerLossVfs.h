// A power cut for the store's crash test: an SQLite VFS over the default one that remembers, for
// every store file (database, WAL, rollback journal), what each write and truncation since that
// file's last sync replaced. Armed with a count, it cuts the power in place of the write that
// reaches it: every file goes back to what its last sync made durable, and the process ends at
// once with kPowerCutExitCode. What a sync made durable is kept; what was only written is lost.
#pragma once

#include <cstdint>

namespace storetest {

class PowerLossVfs {
public:
    // The exit code of a process whose power was cut.
    static constexpr int kPowerCutExitCode = 75;

    // Registers the VFS as SQLite's default (once; before the store opens its files).
    static void install();
    // Writes to store files since install().
    static std::int64_t writeCount();
    // Cuts the power in place of the `writes`-th write from now (1: the next one).
    static void cutPowerAfter(std::int64_t writes);
};

} // namespace storetest
