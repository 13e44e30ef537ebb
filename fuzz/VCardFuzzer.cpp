// Feeds arbitrary bytes to the vCard reader (every card of the text, with and without a fallback
// code page) and to its one-card form. Any outcome but cards, none or an error that says why is a
// finding.
#include "FuzzSupport.h"
#include "contacts/VCardParser.h"

#include <QtCore/QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool started = (fuzzsupport::startQuietly(), true);
    (void)started;
    const QByteArray data(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    const auto fallback =
        size % 2 == 0 ? std::optional<fnd::StringEncoding>(fnd::kWindowsCP1252StringEncoding) : std::nullopt;
    const auto cards = VCardParser::parseVCard(data, fallback);
    if (cards) {
        for (const auto& card : *cards) {
            for (const QString& name : VCardParser::stringFieldNames())
                (void)card->stringField(name).size();
            (void)card->picture.size();
        }
    } else if (cards.error().localizedDescription().isEmpty()) {
        __builtin_trap();
    }
    qsizetype used = 0;
    (void)VCardParser::parseVCard(data, &used, fallback);
    if (used < 0 || used > data.size())
        __builtin_trap();
    return 0;
}
