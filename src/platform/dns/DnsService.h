// DNS record queries: the stand-in for the platform's DNS service discovery interface (a record
// query, the queue its answers arrive on, and releasing it), on c-ares.
//
//   std::unique_ptr<dns::RecordQuery> query;
//   auto error = dns::RecordQuery::queryRecord(&query, dns::kDNSServiceFlagsTimeout, 0, name,
//                                              dns::kDNSServiceType_SRV, dns::kDNSServiceClass_IN, callback);
//   if (!error) error = query->setDispatchQueue(queue);   // the query runs from here on
//   ...
//   query.reset();                                        // releasing: no callback runs afterwards
//
// The query asks the configured name servers (setServers(); by default the system's) once, with the
// configured time-out. Its outcome reaches the callback on the given queue as the platform delivers
// it: one callback per answer record, flagged kDNSServiceFlagsAdd, all but the last also
// kDNSServiceFlagsMoreComing; or one callback with an error number (a time-out is
// kDNSServiceErr_Timeout, a name that does not exist kDNSServiceErr_NoSuchName, a name without
// records of the type kDNSServiceErr_NoSuchRecord, anything else kDNSServiceErr_Unknown). The data of
// an SRV record is handed over as the platform does: priority, weight and port followed by the target
// name in uncompressed wire form (compression pointers of the answer message resolved).
#pragma once

#include "platform/foundation/Dispatch.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace dns {

using ServiceFlags = std::uint32_t;
inline constexpr ServiceFlags kDNSServiceFlagsMoreComing = 0x1;
inline constexpr ServiceFlags kDNSServiceFlagsAdd = 0x2;
inline constexpr ServiceFlags kDNSServiceFlagsTimeout = 0x10000;

using ServiceErrorType = std::int32_t;
inline constexpr ServiceErrorType kDNSServiceErr_NoError = 0;
inline constexpr ServiceErrorType kDNSServiceErr_Unknown = -65537;
inline constexpr ServiceErrorType kDNSServiceErr_NoSuchName = -65538;
inline constexpr ServiceErrorType kDNSServiceErr_NoMemory = -65539;
inline constexpr ServiceErrorType kDNSServiceErr_BadParam = -65540;
inline constexpr ServiceErrorType kDNSServiceErr_BadReference = -65541;
inline constexpr ServiceErrorType kDNSServiceErr_NoSuchRecord = -65554;
inline constexpr ServiceErrorType kDNSServiceErr_Timeout = -65568;

inline constexpr std::uint16_t kDNSServiceType_SRV = 33;
inline constexpr std::uint16_t kDNSServiceClass_IN = 1;

// One callback's arguments.
struct RecordReply {
    ServiceFlags flags = 0;
    std::uint32_t interfaceIndex = 0;
    ServiceErrorType errorCode = kDNSServiceErr_NoError;
    QString fullname;
    std::uint16_t rrtype = 0;
    std::uint16_t rrclass = 0;
    QByteArray rdata;
    std::uint32_t ttl = 0;
};

// The name servers asked, as "address:port" entries separated by commas (IPv6 addresses in
// brackets); empty: the system's (resolv.conf).
void setServers(const QString& servers);
QString servers();
// How long one query waits for an answer, in seconds (5 by default).
void setQueryTimeout(double seconds);
double queryTimeout();

class RecordQuery {
public:
    using Callback = std::function<void(const RecordReply& reply)>;

    // Prepares a query for `fullname` (UTF-8 on the wire) of that type and class; nothing is sent
    // before setDispatchQueue. Flags other than kDNSServiceFlagsTimeout and interfaces other than 0
    // (any) are not supported (kDNSServiceErr_BadParam), nor is an empty name or a null callback.
    static ServiceErrorType queryRecord(std::unique_ptr<RecordQuery>* query, ServiceFlags flags,
                                        std::uint32_t interfaceIndex, const QString& fullname,
                                        std::uint16_t rrtype, std::uint16_t rrclass, Callback callback);
    // Starts the query; its callbacks run on `queue` (a serial queue). Once only.
    ServiceErrorType setDispatchQueue(const fnd::DispatchQueuePtr& queue);
    // Releases the query: no callback runs after this returns (also from within a callback).
    ~RecordQuery();
    RecordQuery(const RecordQuery&) = delete;
    RecordQuery& operator=(const RecordQuery&) = delete;

    struct State;

private:
    RecordQuery(QString fullname, std::uint16_t rrtype, std::uint16_t rrclass, Callback callback);
    std::shared_ptr<State> state_;
};

} // namespace dns
