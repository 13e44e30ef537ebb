// One item found by a data detector in a text: a link, a street address or a phone number, with the
// range it covers and what was read from it.
//
// Only the value is defined here; detectors fill it in.
#pragma once

#include "platform/foundation/Range.h"
#include "platform/foundation/Url.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>

namespace fnd {

// Keys of TextCheckingResult::addressComponents, as the platform names them.
inline constexpr auto kTextCheckingStreetKey = u"Street";
inline constexpr auto kTextCheckingCityKey = u"City";
inline constexpr auto kTextCheckingStateKey = u"State";
inline constexpr auto kTextCheckingZIPKey = u"ZIP";
inline constexpr auto kTextCheckingCountryKey = u"Country";

struct TextCheckingResult {
    // The platform's type bits.
    enum class Type : quint64 {
        Address = 1ULL << 4,
        Link = 1ULL << 5,
        PhoneNumber = 1ULL << 11,
    };

    Type resultType = Type::Link;
    // Where the item stands in the text that was searched.
    Range range;
    // Links: the address the text denotes ("mailto:a@b.example" for a bare mail address).
    std::optional<Url> url;
    // Street addresses: the components found, under the keys above.
    QMap<QString, QString> addressComponents;
    // Phone numbers: the number as written.
    QString phoneNumber;
};

} // namespace fnd
