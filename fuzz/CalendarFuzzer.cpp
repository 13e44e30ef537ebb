// Feeds arbitrary bytes to the calendar readers: the first byte picks what reads the rest.
//   0: the iCalendar reader (every event of the text);
//   1: the time-zone blob as bytes: its fields, its changes over a few years, its offsets, and the
//      comparison with one zone;
//   2: the time-zone blob as base64 text through the whole zone lookup.
// Any outcome but a result or a refusal is a finding.
#include "FuzzSupport.h"
#include "calendar/ICalendar.h"
#include "calendar/TimeZoneProcessor.h"

#include <QtCore/QByteArray>
#include <cstdint>

namespace {

void readIcs(const QByteArray& data) {
    const auto events = ICSFileParser::parseEvents(data);
    if (!events.ok())
        return;
    for (const ICSEvent& event : *events) {
        (void)event.summary.size();
        (void)event.attendees.size();
    }
}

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
    switch (bytes[0] % 3) {
    case 0:
        readIcs(data);
        break;
    case 1:
        readBlob(data);
        break;
    default:
        (void)TimeZoneProcessor::timezoneFromb64TimeZoneString(QString::fromLatin1(data));
        break;
    }
    return 0;
}
