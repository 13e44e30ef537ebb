// Feeds arbitrary bytes to the ActiveSync time-zone blob: the first byte picks what reads the rest.
//   even: the blob as bytes: its fields, its changes over a few years, its offsets, and the
//         comparison with one zone;
//   odd:  the blob as base64 text through the whole zone lookup.
// Any outcome but a result or a refusal is a finding.
#include "FuzzSupport.h"
#include "calendar/TimeZoneProcessor.h"

#include <QtCore/QByteArray>
#include <cstdint>

namespace {

void readBlob(const QByteArray& data) {
    const auto blob = ActiveSyncTimeZoneBlob::fromBytes(data);
    if (!blob)
        return;
    static const auto berlin = fnd::TimeZone::withName(QStringLiteral("Europe/Berlin"));
    for (int year : {1970, 2024, 2100}) {
        for (const auto& [when, offset] : blob->transitionsInYear(year))
            (void)blob->offsetAt(when);
        if (berlin)
            (void)TimeZoneProcessor::zoneMatchesBlobInYear(*berlin, *blob, year);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = (fuzzsupport::startQuietly(), true);
    (void)started;
    if (size == 0)
        return 0;
    const QByteArray data(reinterpret_cast<const char*>(bytes) + 1, static_cast<qsizetype>(size - 1));
    if (bytes[0] % 2 == 0)
        readBlob(data);
    else
        (void)TimeZoneProcessor::timezoneFromb64TimeZoneString(QString::fromLatin1(data));
    return 0;
}
