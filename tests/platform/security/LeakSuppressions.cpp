// GIO keeps D-Bus proxy state for the life of the process (allocated inside GDBusProxy's
// asynchronous set-up that libsecret starts); the leak checker is told so here, in the binary itself,
// so the suppression holds however the test is started.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib\nleak:libgio\nleak:libgobject\nleak:libsecret\n";
}
