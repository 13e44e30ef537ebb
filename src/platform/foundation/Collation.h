// Comparing, folding and searching text, with and without a locale's collation.
//
// Two families:
// - Literal-order operations (`compareStrings`, `caseInsensitiveCompare`, `fold`, `rangeOfString`)
//   work on UTF-16 code units after folding. They are the same on every locale (except that `fold`
//   keeps Turkish and Azerbaijani dotted and dotless i apart). They always treat canonically equivalent
//   text as equal: "é" written as one character matches "e" followed by a combining acute accent.
// - Localized comparisons (`localized...Compare`) use the ICU collator of a locale, given by its
//   identifier ("en_US", "de_DE", "sv_SE"; "" means the process's default locale, which ICU takes
//   from LC_ALL, LC_MESSAGES or LANG). Collators are cached per thread and locale, so repeated
//   comparisons (sorting) are cheap.
//
// Every function may be called from any thread.
#pragma once

#include "platform/foundation/Range.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace fnd {

enum class ComparisonResult { Ascending = -1, Same = 0, Descending = 1 };

struct FoldOptions {
    // Full Unicode case folding: "ß" matches "SS", "ﬁ" matches "FI".
    bool caseInsensitive = false;
    // Nonspacing marks are removed after canonical decomposition: "é" matches "e", "Å" matches "A".
    bool diacriticInsensitive = false;
    // Full-width and half-width forms match their ordinary forms: "Ａ" matches "A", "ｶ" matches "カ".
    bool widthInsensitive = false;
};

struct CompareOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
    // Runs of the digits 0-9 compare by their numeric value ("1.9" before "1.10"; "007" equals "7").
    bool numeric = false;
};

struct SearchOptions {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
    bool widthInsensitive = false;
    // Only a match that starts at the start of the searched range counts.
    bool anchored = false;
};

// Literal-order comparison of the folded texts (UTF-16 code unit order, digit runs as numbers when
// `numeric` is set).
ComparisonResult compareStrings(const QString& a, const QString& b, CompareOptions options = {});
// compareStrings with caseInsensitive: independent of the locale.
ComparisonResult caseInsensitiveCompare(const QString& a, const QString& b);

// The locale's collation ignoring case (accents still count): "a" and "A" are the same.
ComparisonResult localizedCaseInsensitiveCompare(const QString& a, const QString& b,
                                                 const QString& localeIdentifier = {});
// The order of names in a file browser: the locale's collation with digit runs by numeric value
// ("File 2" before "File 10"). Letters decide first; case and accents only break ties, so texts that
// differ only in case or accents are still ordered ("apple" before "Apple"), never the same.
ComparisonResult localizedStandardCompare(const QString& a, const QString& b,
                                          const QString& localeIdentifier = {});

// Collation keys: two texts' keys, compared byte by byte (QByteArray's order), order them as
// localizedStandardCompare (or localizedCaseInsensitiveCompare) of the same locale does; equal keys
// are texts that compare the same. For sorting many texts: one key per text instead of a collation
// per pair compared. Nothing when the locale has no collation data (those comparisons then fall back
// to a locale-independent order).
std::optional<QByteArray> localizedStandardSortKey(const QString& text, const QString& localeIdentifier = {});
std::optional<QByteArray> localizedCaseInsensitiveSortKey(const QString& text,
                                                          const QString& localeIdentifier = {});
// The same keys appended to `out` (one buffer for many keys); false, and `out` unchanged, where the
// functions above give nothing.
bool appendLocalizedStandardSortKey(QByteArray& out, const QString& text,
                                    const QString& localeIdentifier = {});
bool appendLocalizedCaseInsensitiveSortKey(QByteArray& out, const QString& text,
                                           const QString& localeIdentifier = {});
// What the standard keys of a locale depend on, as text: the collator's locale and its version
// ("sv_SE 153.112.41.0"). Keys kept across runs (a stored sort column) are good while it stays the
// same; under another answer they may order differently. Empty when the locale has no collation data.
QString localizedStandardSortKeyVersion(const QString& localeIdentifier = {});

// `text` with the differences selected by `options` removed, for keys of case- or accent-insensitive
// lookups. The result is in composed form (NFC). With Turkish ("tr") or Azerbaijani ("az") locales,
// case folding maps "I" to dotless "ı" and "İ" to "i".
QString fold(const QString& text, FoldOptions options, const QString& localeIdentifier = {});

// The first occurrence of `target` in `range` of `text` under the folding of `options`, as the range
// it covers in `text`; {kNotFound, 0} when there is none or `target` folds to nothing. Matches cover
// whole characters: they never end inside a character ("s" is not found in "ß") or before a combining
// mark that counts, and they take along the marks after them that fold to nothing. Ranges reaching
// outside the text are clamped to it.
Range rangeOfString(const QString& text, const QString& target, SearchOptions options = {},
                    Range range = {0, kNotFound});

} // namespace fnd
