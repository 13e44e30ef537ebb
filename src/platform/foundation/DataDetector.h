// Finding data in free text: the stand-in for the platform's natural-language data detection.
//
// Three kinds of item are found:
// - links: addresses with a scheme of the web (http, https, ftp), addresses that start with "www."
//   (read as http) and bare mail addresses (read as mailto:), each kept only when QUrl reads it as
//   a valid address with a host; punctuation that ends a sentence, and a closing bracket that
//   opens nowhere in the link, are not part of it;
// - phone numbers: libphonenumber's matcher over the text, in the region of the current locale
//   (US when it names none), at its "valid" leniency: numbers written in international form or as
//   that region writes them;
// - street addresses, see below.
// Where items overlap, links win over phone numbers and phone numbers over addresses.
//
// The street-address detector is a set of patterns for the ways addresses are
// commonly written: a house number before an English street name with its street type ("1 Infinite
// Loop", "221B Baker Street", "350 5th Ave"), German, Dutch and Nordic street names before the house
// number ("Hauptstraße 5", "Berliner Str. 12", "Keizersgracht 123"), Romance streets with the number
// before or after ("10 rue de Rivoli", "Via Roma 10", "Calle Mayor 5") and post-office boxes
// ("P.O. Box 42"). Like any such detector it can miss an address or take text for one.
//
// Thread-safe; searches are bounded in time (RegularExpression).
#pragma once

#include "platform/foundation/Range.h"
#include "platform/foundation/TextCheckingResult.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <vector>

namespace fnd {

class DataDetector {
public:
    // The ranges of the street addresses found in `text`, from left to right, not overlapping.
    static QList<Range> streetAddressRanges(const QString& text);

    // The items of the kinds in `types` (TextCheckingResult::Type bits, or-ed) found in `text`,
    // from left to right, not overlapping. Links carry their url, phone numbers the number as
    // written, addresses the matched text as their street component.
    static std::vector<TextCheckingResult> matchesInString(const QString& text, quint64 types);
};

} // namespace fnd
