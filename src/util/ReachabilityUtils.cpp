#include "util/ReachabilityUtils.h"

#include "platform/foundation/Reachability.h"

namespace ReachabilityUtils {

bool isOnWifi() {
    // The local Wi-Fi object is this platform's reachability of the link-local address.
    return fnd::Reachability::forLocalWiFi()->currentStatus() == fnd::Reachability::Status::ReachableViaWiFi;
}

} // namespace ReachabilityUtils
