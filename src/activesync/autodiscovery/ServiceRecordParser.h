// The reader of the data of one DNS SRV record (RFC 2782): priority, weight and port, then the
// target host name as labels. Compression pointers are followed within the record data; every byte
// read must lie inside it, a pointer loop or a label running past the end fails the decoding, and
// so does data shorter than 7 bytes or a name longer than a DNS name may be (255 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct service_record {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    // The labels joined by "." without a trailing dot, zero-terminated; "" for the root name.
    char* target = nullptr;
};

// Releases a record and its target; null is ignored.
void service_record_free(service_record* record);

struct ServiceRecordDeleter {
    void operator()(service_record* record) const { service_record_free(record); }
};
using ServiceRecordPtr = std::unique_ptr<service_record, ServiceRecordDeleter>;

// The decoded record, or null (nothing allocated is left behind).
ServiceRecordPtr parse_service_record(const unsigned char* rdata, std::size_t rdlen);
// The worker: decodes into `record` (whose target it sets on success only).
bool parse_service_record_internal(const unsigned char* rdata, std::size_t rdlen, service_record* record);
