#pragma once

namespace fnd {

// For the end of main, after the dispatch workers were stopped (stopDispatchWorkers, which the end of
// the application object runs): when that stop left a block running, ends the process at once with
// `status` (standard streams flushed, the leak check run under the address sanitizer) instead of
// letting the exit handlers destroy static objects that the block may still use. Otherwise returns.
void endProcessIfWorkLeftRunning(int status);

} // namespace fnd
