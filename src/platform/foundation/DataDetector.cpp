#include "platform/foundation/DataDetector.h"

#include "platform/foundation/RegularExpression.h"

#include <optional>

namespace fnd {

namespace {

// Each alternative is one way of writing a street address. The pattern is read with comments and
// white space ignored, so literal blanks are written as \s.
constexpr auto kStreetAddressPattern = uR"(
  # A house number, then up to four words of a street name, then an English street type:
  # "1 Infinite Loop", "221B Baker Street", "350 5th Ave.", "10 Downing St".
  \b \d{1,6} [a-z]? (?: [-/] \d{1,4} )? ,? \s+
  (?: (?! (?: am | pm | a\.m\. | p\.m\. | o'clock ) \b ) [\p{L}\d'.\-]+ \s+ ){0,4}
  (?: street | st | avenue | ave | road | rd | boulevard | blvd | drive | dr | lane | ln | way
    | court | ct | place | pl | square | sq | parkway | pkwy | highway | hwy | terrace | ter
    | circle | cir | loop | trail | trl | crescent | close | row | alley | plaza | expressway
    | freeway | pike | mews | grove | gardens | walk )
  \b \.?
|
  # A German, Dutch or Nordic street name, then the house number: "Hauptstraße 5",
  # "Berliner Str. 12", "Am Weg 3a", "Keizersgracht 123", "Storgatan 7".
  \b (?: \p{L}{2,} (?: straße | strasse | str\. | weg | gasse | platz | allee | damm | ufer | chaussee
                    | gracht | straat | laan | plein | kade | vej | gade | gatan | vägen | veien | gata )
       | \p{L}+ \s+ (?: straße | strasse | str\. | weg | gasse | platz | allee | damm | ufer ) )
  \s* \d{1,5} (?: \s? [a-z] )? \b
|
  # A house number, then a French street type and the name: "10 rue de Rivoli", "5 bis avenue Foch".
  \b \d{1,5} (?: \s? (?: bis | ter ) )? ,? \s+
  (?: rue | avenue | boulevard | bd | place | chemin | allée | impasse | quai | cours | route )
  \s+ \p{L} [\p{L}'\-]*
|
  # A Romance street type and name, then the house number: "Via Roma 10", "Calle Mayor, 5",
  # "Avenida da Liberdade 110".
  \b (?: calle | avenida | paseo | carrer | rua | via | viale | piazza | piazzale | corso | largo | vicolo )
  \s+ (?: [\p{L}'.\-]+ \s+ ){0,2} [\p{L}'.\-]+ ,? \s+ (?: n [º°o.] \s* )? \d{1,5} \b
|
  # A post-office box: "P.O. Box 42", "PO Box 1234".
  \b p \.? \s? o \.? \s+ box \s+ \d+
)";

const std::optional<RegularExpression>& streetAddressExpression() {
    static const std::optional<RegularExpression> expression = [] {
        RegularExpression::Options options;
        options.caseInsensitive = true;
        options.allowCommentsAndWhitespace = true;
        auto created = RegularExpression::create(QString::fromUtf16(kStreetAddressPattern), options);
        return created.ok() ? std::optional<RegularExpression>(std::move(created.value())) : std::nullopt;
    }();
    return expression;
}

} // namespace

QList<Range> DataDetector::streetAddressRanges(const QString& text) {
    QList<Range> ranges;
    const auto& expression = streetAddressExpression();
    if (!expression || text.isEmpty())
        return ranges;
    for (const auto& match : expression->matches(text))
        ranges.append(match.range());
    return ranges;
}

} // namespace fnd
