/*
 * Evaluates text predicates and sort orders on plain strings. With no options a test works on
 * exact UTF-16 text through QString or the code-point comparison; with options it goes through the
 * foundation's folding search and compare, which get the same two flags. LIKE is matched here by a
 * small glob matcher, after both sides are folded. Nothing keeps state between calls, so a result
 * depends on the arguments and, for the localized sorts, on the foundation's collation.
 */
#include "platform/store/detail/TextOps.h"

#include "platform/foundation/Collation.h"

namespace store::detail {

namespace {

fnd::SearchOptions searchOptions(int options, bool anchored) {
    fnd::SearchOptions o;
    o.caseInsensitive = options & kCaseInsensitive;
    o.diacriticInsensitive = options & kDiacriticInsensitive;
    o.anchored = anchored;
    return o;
}

QString folded(const QString& text, int options) {
    if (!options)
        return text;
    fnd::FoldOptions o;
    o.caseInsensitive = options & kCaseInsensitive;
    o.diacriticInsensitive = options & kDiacriticInsensitive;
    return fnd::fold(text, o);
}

// Length in UTF-16 units of the code point starting at `i`.
qsizetype codePointLength(QStringView s, qsizetype i) {
    // Both halves are checked, so an unpaired surrogate counts as one unit. The result is at least
    // 1, which keeps the matcher moving forward.
    if (i + 1 < s.size() && s[i].isHighSurrogate() && s[i + 1].isLowSurrogate())
        return 2;
    return 1;
}

// Glob match: "*" any run, "?" one code point, "\" makes the next unit literal.
bool globMatch(QStringView text, QStringView pattern) {
    qsizetype t = 0, p = 0;
    // Where to resume after a mismatch: the pattern position after the latest "*" and the text
    // position its run has reached; -1 means no star yet. For "*ab" on "aab", "b" fails against
    // the second "a", so the star takes one "a" and the match succeeds from index 1.
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (pc == QLatin1Char('*')) {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == QLatin1Char('?')) {
                t += codePointLength(text, t);
                ++p;
                continue;
            }
            qsizetype lp = p;
            // A backslash that ends the pattern has nothing to escape and stands for itself.
            if (pc == QLatin1Char('\\') && p + 1 < pattern.size())
                lp = p + 1;
            if (pattern[lp] == text[t]) {
                p = lp + 1;
                ++t;
                continue;
            }
        }
        // Without an earlier star nothing can be stretched, so the first mismatch decides. This
        // also covers a pattern that is used up while text remains.
        if (starP < 0)
            return false;
        starT += codePointLength(text, starT);
        t = starT;
        p = starP;
    }
    // The text is used up: leftover stars match an empty run, anything else left in the pattern
    // fails.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

int compareCodePoints(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (U+D800..U+DFFF) stand for code points above U+FFFF: they sort after U+E000..U+FFFF.
        const bool xs = x >= 0xD800 && x <= 0xDFFF;
        const bool ys = y >= 0xD800 && y <= 0xDFFF;
        // Example: U+1F600 starts with unit D83D, below FF01, yet it must sort after U+FF01.
        // Comparing the raw units would reverse them.
        if (xs != ys)
            return xs ? 1 : -1; // a code point above U+FFFF against one of the basic plane
        return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // One text is a prefix of the other here; the shorter sorts first.
    return a.size() < b.size() ? -1 : 1;
}

bool textOperation(ComparisonOperator op, int options, const QString& text, const QString& operand) {
    switch (op) {
    case ComparisonOperator::EqualTo:
        if (!options)
            return text == operand;
        // Uses the same comparison as ordering, so two texts are equal exactly when neither sorts
        // before the other.
        return compareText(text, operand, options) == 0;
    case ComparisonOperator::BeginsWith:
        if (!options)
            return text.startsWith(operand);
        // The operand can fold to nothing though it isn't empty itself, so the test is made on the
        // folded form before any search.
        if (folded(operand, options).isEmpty())
            return true;
        return fnd::rangeOfString(text, operand, searchOptions(options, true)).isFound();
    case ComparisonOperator::Contains:
        if (!options)
            return text.contains(operand);
        if (folded(operand, options).isEmpty())
            return true;
        return fnd::rangeOfString(text, operand, searchOptions(options, false)).isFound();
    case ComparisonOperator::EndsWith: {
        if (!options)
            return text.endsWith(operand);
        if (folded(operand, options).isEmpty())
            return true;
        qsizetype start = 0;
        while (start <= text.size()) {
            const fnd::Range r = fnd::rangeOfString(text, operand, searchOptions(options, false),
                                                    {start, text.size() - start});
            if (!r.isFound())
                return false;
            if (r.end() == text.size())
                return true;
            // Moves one unit past the match's start, not past its end, so overlapping matches are
            // seen. With "aaa" in "aaaa" the first match ends at 3, the next one starts at 1 and
            // ends at 4, the end of the text.
            start = r.location + 1;
        }
        return false;
    }
    case ComparisonOperator::Like:
        // The pattern is folded as a whole, wildcards and escapes included, before it is matched.
        return globMatch(folded(text, options), folded(operand, options));
    default:
        return false;
    }
}

int compareText(const QString& a, const QString& b, int options) {
    if (!options)
        return compareCodePoints(a, b);
    fnd::CompareOptions o;
    o.caseInsensitive = options & kCaseInsensitive;
    o.diacriticInsensitive = options & kDiacriticInsensitive;
    return static_cast<int>(fnd::compareStrings(a, b, o));
}

int compareForSort(SortComparator comparator, const QString& a, const QString& b) {
    switch (comparator) {
    case SortComparator::Compare:
        return compareCodePoints(a, b);
    case SortComparator::CaseInsensitiveCompare:
        return static_cast<int>(fnd::caseInsensitiveCompare(a, b));
    case SortComparator::LocalizedCaseInsensitiveCompare:
        return static_cast<int>(fnd::localizedCaseInsensitiveCompare(a, b));
    case SortComparator::LocalizedStandardCompare:
        return static_cast<int>(fnd::localizedStandardCompare(a, b));
    }
    return 0;
}

} // namespace store::detail
