// The Wi-Fi test of the network reachability helper.
#pragma once

namespace ReachabilityUtils {

// True when the device reaches the local network through Wi-Fi now (the reachability of the
// link-local network, 169.254.0.0, reports Wi-Fi).
bool isOnWifi();

} // namespace ReachabilityUtils
