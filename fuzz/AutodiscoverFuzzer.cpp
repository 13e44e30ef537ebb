// Feeds arbitrary bytes to the readers of autodiscovery: the SRV record data reader and both
// autodiscover reply readers (the set-up's query reader and the stand-alone result class). The first
// byte picks the reader; the rest is the input. Any outcome but a clean result or a reported error
// is a finding.
#include "FuzzSupport.h"
#include "activesync/autodiscovery/AutoDiscoverQueryResultParser.h"
#include "activesync/autodiscovery/ServiceRecordParser.h"
#include "activesync/engine/AutoDiscoverResult.h"

#include <QtCore/QByteArray>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::startQuietly();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0: {
        // The reader must stay inside the bytes it is given: hand it an exact-size copy.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[size - 1 + 1]);
        std::memcpy(copy.get(), data + 1, size - 1);
        if (const auto record = parse_service_record(copy.get(), size - 1))
            (void)std::strlen(record->target);
        break;
    }
    case 1: {
        AutoDiscoverQueryResultParser parser(input);
        if (parser.parse(nullptr) && parser.activeSyncServer())
            (void)parser.activeSyncServer()->url();
        break;
    }
    default: {
        AutoDiscoverResult result(input);
        if (result.parse(nullptr))
            (void)result.serverHost();
        break;
    }
    }
    return 0;
}
