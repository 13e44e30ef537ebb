#include "platform/net/CurlGlobal.h"

#include <curl/curl.h>
#include <mutex>

namespace net {

void ensureCurlInitialised() {
    static std::once_flag once;
    // Never cleaned up: the network thread may still use libcurl while the process exits.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace net
