// Sanitizer settings of the test binaries that embed Chromium (Qt WebEngine), in place of the test
// main's: Chromium's own allocations free objects through base-class pointers of another size
// (reported as new-delete type mismatches inside libQt6WebEngineCore) and keep process-wide
// objects to the end; neither is the application's. The sound layer's PulseAudio client, the
// scroller a PDF view grabs and its page renderer's thread (which the renderer stops but never
// frees) are kept to the end too, as is the block QtPdf keeps of a document whose load failed (the
// preview refuses files that are plainly no PDF before QtPdf sees them; a damaged one still fails
// there).
extern "C" {
__attribute__((visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0:"
           "new_delete_type_mismatch=0";
}
__attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgio\nleak:libgobject\nleak:libsecret\n"
           "leak:libicuuc\nleak:libQt6DBus\nleak:libQt6WebEngineCore\nleak:libQt6Quick\nleak:libQt6Qml\n"
           "leak:libpulse\nleak:QScroller::grabGesture\nleak:QPdfPageRenderer::setRenderMode\n"
           "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}
}
