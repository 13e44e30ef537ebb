/*
 * Finds the device's own IPv4 address for reaching a host: the reachability status picks the Wi-Fi
 * or cellular interface, whose name is then looked up in a freshly read address map. No state is
 * kept between calls, so the answer can change with the network.
 */
#include "logging/TvnNetworkInformation.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/Reachability.h"

int TvnNetworkInformation::howIsHostReachable(const QString& hostName) const {
    if (hostName.isEmpty())
        return 0;
    const auto reachability = fnd::Reachability::forHostName(hostName);
    if (!reachability)
        return 0;
    switch (reachability->currentStatus()) {
    case fnd::Reachability::Status::ReachableViaWWAN:
        return 1;
    case fnd::Reachability::Status::ReachableViaWiFi:
        return 2;
    case fnd::Reachability::Status::NotReachable:
        break;
    }
    return 0;
}

std::optional<QVariantMap> TvnNetworkInformation::getIpAddresses() const {
    QVariantMap result;
    const auto addresses = fnd::Device::ipv4Addresses();
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (!it.value().isEmpty())
            result.insert(it.key(), it.value().last());
    }
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> TvnNetworkInformation::ipAddressToGetToGivenHostName(const QString& hostName) const {
    // Only a null host gives no value; an empty but non-null one gets status 0 below and so the
    // loopback address.
    if (hostName.isNull())
        return std::nullopt;
    const QString loopback = QStringLiteral("127.0.0.1");
    std::optional<QString> interface;
    switch (howIsHostReachable(hostName)) {
    case 2:
        interface = fnd::Device::wifiInterfaceName();
        break;
    case 1:
        interface = fnd::Device::cellularInterfaceName();
        break;
    default:
        return loopback;
    }
    if (!interface)
        return loopback;
    const auto addresses = getIpAddresses();
    // A reachable interface may hold no IPv4 address, as on an IPv6-only network; loopback then
    // stands in.
    if (!addresses || !addresses->contains(*interface))
        return loopback;
    return addresses->value(*interface).toString();
}
