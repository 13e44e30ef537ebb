// What the diagnostics tool installs in the layers below it at start-up: the HTTP request class's
// management provider (the management library's client certificate, with the tool's note that one
// was presented, which is how the client-certificate probe learns of it). The account set-up's
// configuration checks are installed per test by the test manager; the progress overlay by the
// screens.
#pragma once

namespace DiagnosticsServicesInstaller {
// Idempotent; main thread, before the first request.
void install();
// Puts the defaults back (tests).
void uninstall();
} // namespace DiagnosticsServicesInstaller
