#include "activesync/autodiscovery/ServiceRecordParser.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFixedPartLength = 6;
// The longest name in wire form (RFC 1035).
constexpr std::size_t kMaximumNameLength = 255;

std::uint16_t readUInt16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

} // namespace

void service_record_free(service_record* record) {
    if (!record)
        return;
    std::free(record->target);
    delete record;
}

bool parse_service_record_internal(const unsigned char* rdata, std::size_t rdlen, service_record* record) {
    if (!rdata || !record || rdlen < kFixedPartLength + 1)
        return false;
    record->priority = readUInt16(rdata);
    record->weight = readUInt16(rdata + 2);
    record->port = readUInt16(rdata + 4);

    std::string target;
    std::size_t wireLength = 0;
    std::size_t offset = kFixedPartLength;
    // Each position is jumped to at most once: a second visit is a loop.
    std::vector<bool> visited(rdlen, false);
    for (;;) {
        if (offset >= rdlen)
            return false;
        const unsigned char length = rdata[offset];
        if ((length & 0xC0) == 0xC0) {
            if (offset + 1 >= rdlen)
                return false;
            const std::size_t pointer = (static_cast<std::size_t>(length & 0x3F) << 8) | rdata[offset + 1];
            if (pointer >= rdlen || visited[pointer])
                return false;
            visited[pointer] = true;
            offset = pointer;
            continue;
        }
        if (length == 0)
            break;
        if (offset + 1 + length > rdlen)
            return false;
        wireLength += 1 + length;
        if (wireLength + 1 > kMaximumNameLength)
            return false;
        if (!target.empty())
            target.push_back('.');
        target.append(reinterpret_cast<const char*>(rdata + offset + 1), length);
        offset += 1 + length;
    }
    char* text = static_cast<char*>(std::malloc(target.size() + 1));
    if (!text)
        return false;
    std::memcpy(text, target.data(), target.size());
    text[target.size()] = '\0';
    record->target = text;
    return true;
}

ServiceRecordPtr parse_service_record(const unsigned char* rdata, std::size_t rdlen) {
    ServiceRecordPtr record(new service_record);
    if (!parse_service_record_internal(rdata, rdlen, record.get()))
        return nullptr;
    return record;
}
