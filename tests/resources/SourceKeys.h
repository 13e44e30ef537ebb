// The string-table keys the application's sources ask for, read from the C++ text (no compiler):
// every call of `localized(...)` or `localizedString(...)` and the keys that reach its key argument
//
// - as literals in the argument itself (also both sides of a `?:` and through
//   QString::fromUtf16 and the like);
// - through tables: an array, list or map defined with a braced initializer in the same file whose
//   element the argument takes (`words[i]`, `names.at(i)`, a range-for variable over the table, a
//   variable set from a lookup in it, a function whose body holds the table); a field of a table's
//   rows (`entry.label`, `spec->title`) takes that field's position in every table of the struct
//   that declares the field (or the designated `.label = ...`);
// - through a parameter of the function or lambda around the call: the literal the same file's
//   calls of that function pass at the parameter's position.
//
// With each key comes what the call does with the text: formats it with arguments (`fnd::format`
// of the text and n arguments: n conversions), replaces one "%@" in it, or shows it as it stands
// (no "%@"); when the text goes into a variable that is formatted or replaced later, that use; else
// the use is not known.
#pragma once

#include <QtCore/QString>
#include <functional>
#include <optional>
#include <vector>

namespace sourcekeys {

struct Use {
    enum Kind { Unknown, Plain, Replace, Format } kind = Unknown;
    int arguments = 0; // Format: the arguments after the text
};

struct AskedKey {
    QString key;
    int line = 0;
    QString via; // "literal", "table", "field", "parameter"
    Use use;
};

// The keys the C++ text asks for.
std::vector<AskedKey> keysAsked(const QString& source);

// "%@" in a text, and its printf-style conversions ("%@", "%d", "%2$@", ...; "%%" is none).
int objectPlaceholders(const QString& text);
int conversions(const QString& text);

// An identifier rather than English text: no blank and a capital after a small letter.
bool looksLikeIdentifier(const QString& key);

// What is wrong with one asked key, given the table's entry for it (none when it has no entry):
// an identifier without entry, or an entry that does not fit the use (a plain text with "%@", a
// replaced text without exactly one "%@", a formatted text whose conversions are not its
// arguments). Empty when nothing is.
QString problemOf(const AskedKey& asked, const std::optional<QString>& entry);

} // namespace sourcekeys
