// Which network reaches a host, and the device's IPv4 addresses.
#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <optional>

class TvnNetworkInformation {
public:
    // 0 not reachable (or no host), 1 reachable over a transient (cellular) connection, 2 otherwise.
    int howIsHostReachable(const QString& hostName) const;
    // Interface name -> its IPv4 address (the last one when it has several), for interfaces that are
    // up; nothing when there is none.
    std::optional<QVariantMap> getIpAddresses() const;
    // The address of the Wi-Fi interface for reachability 2, of the cellular one for 1, else (or when
    // that interface has no address) "127.0.0.1"; nothing for an empty host.
    std::optional<QString> ipAddressToGetToGivenHostName(const QString& hostName) const;
};
