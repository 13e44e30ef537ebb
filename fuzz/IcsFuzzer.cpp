// Feeds arbitrary bytes to the iCalendar reader (every event of the text). Any outcome but a result
// or a refusal is a finding.
#include "FuzzSupport.h"
#include "calendar/ICalendar.h"

#include <QtCore/QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = (fuzzsupport::startQuietly(), true);
    (void)started;
    const auto events = ICSFileParser::parseEvents(
        QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)));
    if (events.ok()) {
        for (const ICSEvent& event : *events) {
            (void)event.summary.size();
            (void)event.attendees.size();
        }
    }
    return 0;
}
