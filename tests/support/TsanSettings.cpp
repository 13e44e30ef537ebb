// ThreadSanitizer settings of the test binaries in the ThreadSanitizer tree (build/tsan).
//
// A report ends the process at once with a failure (halt_on_error), so it fails its test whatever
// way the test main leaves. The exceptions below are the only ones: each names the one hand-off the
// tool cannot see and why the report is not a race.
extern "C" {
__attribute__((visibility("default"))) const char* __tsan_default_options() {
    return "halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4";
}

__attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // A block handed to the main thread (the main queue, through Qt's queued call) travels in a slot
    // object that the poster and the main thread share, counted by a reference count that lives in
    // the uninstrumented Qt library: when the main thread has run the block and let go first, the
    // tool does not see that, and reports the poster's release (inside invokeMethodImpl, after the
    // block was queued) freeing what the block read. Only that release is excepted.
    return "race:QMetaObject::invokeMethodImpl\n";
}
}
