/*
 * Folds, orders and searches text, either by plain UTF-16 code units or through an ICU collator.
 * The locale-independent operations send text through Folder one code point at a time and then
 * compare or search the folded units; the search also records where each unit came from, so that a
 * hit can be mapped back to the original text. The localized comparisons and sort keys all get
 * their collator from threadCollator, which keeps a small cache for the calling thread. When it
 * has no collator to give, comparisons drop to the folded order, while sort keys report failure.
 */
#include "platform/foundation/Collation.h"

#include "platform/foundation/IcuSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>
#include <unordered_map>
#include <vector>

namespace fnd {

namespace {

// Only the sign of `order` counts, so both ICU results and the arbitrary magnitudes of
// QString::compare can be passed in.
ComparisonResult fromOrder(int order) {
    return order < 0   ? ComparisonResult::Ascending
           : order > 0 ? ComparisonResult::Descending
                       : ComparisonResult::Same;
}

// An empty identifier is resolved at each call, so a change of ICU's default locale takes effect
// in the next one.
icu::Locale icuLocale(const QString& identifier) {
    if (identifier.isEmpty())
        return icu::Locale::getDefault();
    return icu::Locale(identifier.toUtf8().constData());
}

// ---- Folding ------------------------------------------------------------------------------------

// Folds text one code point at a time, so that every folded unit can be traced back to the code point
// it came from.
class Folder {
public:
    Folder(FoldOptions options, bool turkic)
        : options_(options) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU owns these shared normalizer instances, so Folder keeps plain pointers and must not
        // delete them.
        nfd_ = icu::Normalizer2::getNFDInstance(status);
        if (options.widthInsensitive)
            nfkd_ = icu::Normalizer2::getNFKDInstance(status);
        // One status covers both lookups, so a failure of either clears both pointers, and
        // append() then skips the width and decomposition steps.
        if (U_FAILURE(status)) // ICU data missing: fold case only
            nfd_ = nfkd_ = nullptr;
        // The special-I option maps "I" to dotless "ı" and "İ" to "i"; default folding maps "I" to
        // "i" and "İ" to "i" plus a combining dot.
        caseOptions_ = turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    }

    // Appends the folded form of `c` (possibly nothing) to `out`.
    void append(char32_t c, QString& out) const {
        // ASCII has no decompositions, marks or width forms; only Turkic "I" folds to a non-ASCII letter.
        if (c < 0x80 && !(c == 'I' && options_.caseInsensitive && caseOptions_ != U_FOLD_CASE_DEFAULT)) {
            if (options_.caseInsensitive && c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            out += QChar(static_cast<char16_t>(c));
            return;
        }
        icu::UnicodeString s(static_cast<UChar32>(c));
        if (nfkd_) {
            const auto type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE);
            // Other compatibility decompositions, such as superscripts or ligatures, are left
            // alone, because only width differences should vanish here. This step must precede
            // case folding: it replaces `s` with the decomposition of the original `c`, which
            // would undo folding already done. Full-width "Ａ" becomes "A" here and "a" below.
            if (type == U_DT_WIDE || type == U_DT_NARROW) {
                icu::UnicodeString compatible;
                if (nfkd_->getDecomposition(static_cast<UChar32>(c), compatible))
                    s = compatible;
            }
        }
        if (options_.caseInsensitive)
            s.foldCase(caseOptions_);
        // Decomposition comes after case folding, which can itself produce composed letters: "É"
        // folds to "é", and only then splits into "e" and U+0301. The loop below relies on marks
        // standing apart from their letters.
        if (nfd_) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString decomposed = nfd_->normalize(s, status);
            if (U_SUCCESS(status))
                s = decomposed;
        }
        for (int32_t i = 0; i < s.length();) {
            const UChar32 folded = s.char32At(i);
            i += U16_LENGTH(folded);
            // Only nonspacing marks go; spacing and enclosing marks stay even when diacritics are
            // ignored. A code point that is itself such a mark therefore adds nothing to `out`.
            if (options_.diacriticInsensitive && u_charType(folded) == U_NON_SPACING_MARK)
                continue;
            if (U_IS_BMP(folded)) {
                out += QChar(static_cast<char16_t>(folded));
            } else {
                out += QChar(static_cast<char16_t>(U16_LEAD(folded)));
                out += QChar(static_cast<char16_t>(U16_TRAIL(folded)));
            }
        }
    }

    QString fold(QStringView text) const {
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            const char32_t c = codePointAt(text, i);
            i += c > 0xFFFF ? 2 : 1;
            append(c, out);
        }
        return out;
    }

    static char32_t codePointAt(QStringView text, qsizetype i) {
        const QChar c = text[i];
        // An unpaired surrogate, including a high one at the very end, is returned as its own
        // value and counts as one unit, so callers that advance by 2 above 0xFFFF and by 1
        // otherwise stay in step.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1]);
        return c.unicode();
    }

private:
    FoldOptions options_;
    const icu::Normalizer2* nfd_ = nullptr;
    const icu::Normalizer2* nfkd_ = nullptr;
    uint32_t caseOptions_ = U_FOLD_CASE_DEFAULT;
};

// For an empty identifier the language of ICU's default locale decides.
bool isTurkic(const QString& localeIdentifier) {
    const std::string language = icuLocale(localeIdentifier).getLanguage();
    return language == "tr" || language == "az";
}

// Orders two folded texts, comparing runs of ASCII digits by value.
int compareNumerically(QStringView a, QStringView b) {
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype runA = i;
            qsizetype runB = j;
            // Leading zeros are skipped before lengths are compared: "007" and "7" both leave one
            // digit and tie. A run of zeros leaves an empty run, so "0" equals "00". No number is
            // built, so long runs cannot overflow.
            while (runA < a.size() && a[runA] == QLatin1Char('0'))
                ++runA;
            while (runB < b.size() && b[runB] == QLatin1Char('0'))
                ++runB;
            qsizetype endA = runA;
            qsizetype endB = runB;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // More significant digits is the larger number; equal lengths compare digit by digit.
            if (endA - runA != endB - runB)
                return endA - runA < endB - runB ? -1 : 1;
            if (const int order = a.mid(runA, endA - runA).compare(b.mid(runB, endB - runB)); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and all before it tied, so the text with units left over is the later
    // one.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// ---- Collators ----------------------------------------------------------------------------------

enum class CollatorKind { CaseInsensitive, Standard };

// The collator of `localeIdentifier` for `kind`, owned by the calling thread, or null when ICU has none.
const icu::Collator* threadCollator(const QString& localeIdentifier, CollatorKind kind) {
    // A null collator is cached too, so a locale that failed is not tried again until the cache is
    // cleared. Returned pointers belong to this map: they hold only on this thread, and only until
    // a later call clears it, so use them at once and do not store them.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::Collator>> cache;
    // The default locale's collator of each kind as last answered: a sort compares thousands of
    // pairs in the default locale, each of which would otherwise copy the locale and build its key.
    struct LastDefault {
        std::string name;
        const icu::Collator* collator = nullptr;
        // Needed besides the pointer because null is a legitimate remembered answer.
        bool valid = false;
    };
    thread_local LastDefault lastDefault[2];
    LastDefault& last = lastDefault[kind == CollatorKind::Standard ? 1 : 0];
    if (localeIdentifier.isEmpty()) {
        // Comparing the name catches a default locale that was changed since the last answer.
        const char* name = icu::Locale::getDefault().getName();
        if (last.valid && last.name == name)
            return last.collator;
    }

    const icu::Locale locale = icuLocale(localeIdentifier);
    std::string key = locale.getName();
    // The kinds set different strengths on their collators, so they must not share an entry for
    // the same locale.
    key += kind == CollatorKind::Standard ? "|standard" : "|case-insensitive";
    const auto remember = [&](const icu::Collator* collator) {
        if (localeIdentifier.isEmpty())
            last = {locale.getName(), collator, true};
        return collator;
    };
    if (const auto found = cache.find(key); found != cache.end())
        return remember(found->second.get());
    if (cache.size() >= 32) { // many distinct locales on one thread: start over rather than grow
        cache.clear();
        // Both remembered answers point into the cache just emptied, so both must be dropped with
        // it.
        lastDefault[0].valid = lastDefault[1].valid = false;
    }

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // ICU's warnings count as success, so a locale without rules of its own still gets the
    // collator ICU falls back to.
    if (U_SUCCESS(status) && collator) {
        if (kind == CollatorKind::Standard) {
            // Tertiary strength lets case break ties that letters and accents leave; the secondary
            // strength below stops at accents, which makes "a" and "A" equal.
            collator->setStrength(icu::Collator::TERTIARY);
            collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        } else {
            collator->setStrength(icu::Collator::SECONDARY);
        }
    }
    // Also catches a failed setAttribute, so a collator without numeric ordering is not handed out
    // as the standard one.
    if (U_FAILURE(status))
        collator.reset();
    return remember(cache.emplace(std::move(key), std::move(collator)).first->second.get());
}

ComparisonResult collate(const QString& a, const QString& b, const QString& localeIdentifier,
                         CollatorKind kind) {
    const icu::Collator* collator = threadCollator(localeIdentifier, kind);
    if (!collator) // no collation data: fall back to the locale-independent order
        return compareStrings(a, b, {.caseInsensitive = true, .numeric = kind == CollatorKind::Standard});
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult order =
        collator->compare(icu_support::aliasUnicode(a), icu_support::aliasUnicode(b), status);
    // If the comparison itself fails, the unfolded texts are ordered by code unit.
    return fromOrder(U_SUCCESS(status) ? order : a.compare(b));
}

bool appendSortKey(QByteArray& out, const QString& text, const QString& localeIdentifier, CollatorKind kind) {
    const icu::Collator* collator = threadCollator(localeIdentifier, kind);
    if (!collator)
        return false;
    const icu::UnicodeString source = icu_support::aliasUnicode(text);
    const qsizetype start = out.size();
    constexpr int32_t kRoom = 64;
    out.resize(start + kRoom);
    // getSortKey returns the size the whole key needs, terminator included, even when the buffer
    // is too small. A key of 90 bytes thus fails to fit the first 64, `out` grows to start + 90,
    // and the second call writes it in full.
    int32_t length = collator->getSortKey(source, reinterpret_cast<uint8_t*>(out.data() + start), kRoom);
    if (length > kRoom) {
        out.resize(start + length);
        length = collator->getSortKey(source, reinterpret_cast<uint8_t*>(out.data() + start), length);
    }
    if (length <= 0) {
        // Brings `out` back to its old length, so a caller collecting many keys keeps the earlier
        // ones intact.
        out.resize(start);
        return false;
    }
    // ICU keys hold no zero byte before the terminator, so dropping it does not alter their order.
    // The 90-byte key above adds 89 bytes.
    out.resize(start + length - 1); // without the terminating zero
    return true;
}

std::optional<QByteArray> sortKey(const QString& text, const QString& localeIdentifier, CollatorKind kind) {
    QByteArray key;
    if (!appendSortKey(key, text, localeIdentifier, kind))
        return std::nullopt;
    return key;
}

} // namespace

ComparisonResult compareStrings(const QString& a, const QString& b, CompareOptions options) {
    // The options are passed by position, so their order must match the fields of FoldOptions;
    // they are all bool, and a swap would compile. The false keeps Turkic folding out, whatever
    // the default locale.
    const Folder folder({options.caseInsensitive, options.diacriticInsensitive, options.widthInsensitive},
                        false);
    const QString foldedA = folder.fold(a);
    const QString foldedB = folder.fold(b);
    return fromOrder(options.numeric ? compareNumerically(foldedA, foldedB) : foldedA.compare(foldedB));
}

ComparisonResult caseInsensitiveCompare(const QString& a, const QString& b) {
    return compareStrings(a, b, {.caseInsensitive = true});
}

ComparisonResult localizedCaseInsensitiveCompare(const QString& a, const QString& b,
                                                 const QString& localeIdentifier) {
    return collate(a, b, localeIdentifier, CollatorKind::CaseInsensitive);
}

ComparisonResult localizedStandardCompare(const QString& a, const QString& b,
                                          const QString& localeIdentifier) {
    return collate(a, b, localeIdentifier, CollatorKind::Standard);
}

std::optional<QByteArray> localizedStandardSortKey(const QString& text, const QString& localeIdentifier) {
    return sortKey(text, localeIdentifier, CollatorKind::Standard);
}

std::optional<QByteArray> localizedCaseInsensitiveSortKey(const QString& text,
                                                          const QString& localeIdentifier) {
    return sortKey(text, localeIdentifier, CollatorKind::CaseInsensitive);
}

bool appendLocalizedStandardSortKey(QByteArray& out, const QString& text, const QString& localeIdentifier) {
    return appendSortKey(out, text, localeIdentifier, CollatorKind::Standard);
}

bool appendLocalizedCaseInsensitiveSortKey(QByteArray& out, const QString& text,
                                           const QString& localeIdentifier) {
    return appendSortKey(out, text, localeIdentifier, CollatorKind::CaseInsensitive);
}

QString localizedStandardSortKeyVersion(const QString& localeIdentifier) {
    const icu::Collator* collator = threadCollator(localeIdentifier, CollatorKind::Standard);
    if (!collator)
        return {};
    UVersionInfo version;
    collator->getVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    // The name comes from the locale asked for, or from the default one when the identifier is
    // empty, so changing the default locale also changes this text.
    return QString::fromLatin1(icuLocale(localeIdentifier).getName()) + QLatin1Char(' ') +
           QString::fromLatin1(text);
}

QString fold(const QString& text, FoldOptions options, const QString& localeIdentifier) {
    // The locale matters for case folding alone; without it, the identifier is not looked at.
    const bool turkic = options.caseInsensitive && isTurkic(localeIdentifier);
    const QString folded = Folder(options, turkic).fold(text);
    // Folder leaves letters and marks decomposed, so they are composed again here.
    return folded.normalized(QString::NormalizationForm_C);
}

Range rangeOfString(const QString& text, const QString& target, SearchOptions options, Range range) {
    const Folder folder({options.caseInsensitive, options.diacriticInsensitive, options.widthInsensitive},
                        false);
    const QString needle = folder.fold(target);
    const Range bounds = range.clampedTo(text.size());
    // Tested after folding: a target made up only of ignored marks is as empty as "".
    if (needle.isEmpty())
        return Range::notFound();

    // The searched text folded, and for each folded unit the start of the code point it came from.
    const QStringView view = QStringView(text).mid(bounds.location, bounds.length);
    QString haystack;
    haystack.reserve(view.size());
    std::vector<qsizetype> origin;
    origin.reserve(view.size());
    for (qsizetype i = 0; i < view.size();) {
        const char32_t c = Folder::codePointAt(view, i);
        folder.append(c, haystack);
        // Gives every unit just appended the offset `i`, and adds nothing when the code point
        // folded to nothing. With case ignored, "aßb" becomes "assb" with origins 0, 1, 1, 2.
        origin.resize(haystack.size(), i);
        i += c > 0xFFFF ? 2 : 1;
    }
    const auto startsCodePoint = [&](qsizetype unit) {
        return unit == 0 || origin[unit - 1] != origin[unit];
    };
    // A match ends at the end of a character: after a whole code point and not before a combining
    // mark that survived folding ("cafe" is not found in "café" written with a combining accent).
    const auto endsCharacter = [&](qsizetype unit) {
        if (unit == haystack.size())
            return true;
        // The next unit stems from the same code point, so the match would stop inside it, as "s"
        // would in the "ss" of "ß".
        if (origin[unit] == origin[unit - 1])
            return false;
        return (U_GET_GC_MASK(static_cast<UChar32>(Folder::codePointAt(view, origin[unit]))) & U_GC_M_MASK) ==
               0;
    };

    for (qsizetype from = 0;;) {
        const qsizetype at = haystack.indexOf(needle, from);
        // Later candidates lie further right, so an anchored search can stop at the first one not
        // at 0.
        if (at < 0 || (options.anchored && at != 0))
            return Range::notFound();
        const qsizetype endUnit = at + needle.size();
        if (!startsCodePoint(at) || !endsCharacter(endUnit)) {
            // Moves on by a single unit, since a valid match may overlap the rejected one.
            from = at + 1;
            continue;
        }
        // The match runs up to the next code point that folds to something, so that it takes the
        // nonspacing marks after its last character along.
        const qsizetype end = endUnit < haystack.size() ? origin[endUnit] : view.size();
        // Origins count from the start of the clamped range, hence the added location.
        return {bounds.location + origin[at], end - origin[at]};
    }
}

} // namespace fnd
