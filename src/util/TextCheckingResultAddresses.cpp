/*
 * Joins the address parts of a detector result by walking a fixed list of keys, so the order of
 * that list decides the order in the text.
 */
#include "util/TextCheckingResultAddresses.h"

namespace TextCheckingResultAddresses {

QString toAddressString(const fnd::TextCheckingResult& result) {
    QString line;
    for (const auto key : {fnd::kTextCheckingStreetKey, fnd::kTextCheckingCityKey, fnd::kTextCheckingStateKey,
                           fnd::kTextCheckingZIPKey, fnd::kTextCheckingCountryKey}) {
        const QString component = result.addressComponents.value(QString::fromUtf16(key));
        if (component.isEmpty())
            continue;
        // Tested on the text so far, so a missing street leaves no leading separator: "Seattle,
        // WA".
        if (!line.isEmpty())
            line += QStringLiteral(", ");
        line += component;
    }
    return line;
}

} // namespace TextCheckingResultAddresses
