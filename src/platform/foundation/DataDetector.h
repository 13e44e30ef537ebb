// Finding data in free text: the stand-in for the platform's natural-language data detection.
//
// Only street addresses are detected. The detector is a set of patterns for the ways addresses are
// commonly written: a house number before an English street name with its street type ("1 Infinite
// Loop", "221B Baker Street", "350 5th Ave"), German, Dutch and Nordic street names before the house
// number ("Hauptstraße 5", "Berliner Str. 12", "Keizersgracht 123"), Romance streets with the number
// before or after ("10 rue de Rivoli", "Via Roma 10", "Calle Mayor 5") and post-office boxes
// ("P.O. Box 42"). Like any such detector it can miss an address or take text for one.
//
// Thread-safe; searches are bounded in time (RegularExpression).
#pragma once

#include "platform/foundation/Range.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace fnd {

class DataDetector {
public:
    // The ranges of the street addresses found in `text`, from left to right, not overlapping.
    static QList<Range> streetAddressRanges(const QString& text);
};

} // namespace fnd
