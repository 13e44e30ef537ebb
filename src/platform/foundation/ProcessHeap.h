// How the process's heap hands memory back to the system, set once at start-up.
//
// The application works in bursts: a sync reply or a store save makes thousands of objects and
// SQLite's page cache grows beside them; when the burst ends, all of it is freed at once. By default
// glibc then returns the top of the heap to the system, and the next burst takes every page back by
// a page fault (several thousand per save of a few thousand messages). The process keeps up to
// kRetainedFreeBytes of free heap instead, and takes blocks below kHeapBlockLimit from the heap (the
// limit glibc's own adaptive threshold ends at after the first large block is freed), so that large
// buffers are not mapped and unmapped on every use.
#pragma once

#include <cstddef>

namespace fnd {

class ProcessHeap {
public:
    static constexpr std::size_t kRetainedFreeBytes = 32 * 1024 * 1024;
    static constexpr std::size_t kHeapBlockLimit = 16 * 1024 * 1024;

    // Called first thing in main (before other threads start); false when the C library refused the
    // settings or is not glibc (the defaults then stay).
    static bool configureForApplication();
};

} // namespace fnd
