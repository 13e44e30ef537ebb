/*
 * Compiles patterns with ICU and runs them over QString text, turning ICU status codes into Error
 * values. create() compiles once and records the group count; after that the searches all go
 * through forEachMatch(), which makes a new matcher, sets its limits and region, and hands each
 * match to a callback. The public searches differ in that callback and in what they answer on
 * failure. Replacement also uses expandTemplate() to fill captured groups into the template.
 */
#include "platform/foundation/RegularExpression.h"

#include "platform/foundation/IcuSupport.h"

#include <algorithm>
#include <limits>
#include <unicode/parseerr.h>
#include <unicode/regex.h>

namespace fnd {

namespace {

Error invalidPatternError(const QString& pattern, UErrorCode status, const UParseError& parseError) {
    QVariantMap info;
    info.insert(QStringLiteral("NSInvalidValue"), pattern);
    info.insert(QString::fromUtf16(kLocalizedDescriptionKey),
                QStringLiteral("The value \u201c%1\u201d is invalid (%2 at offset %3).")
                    .arg(pattern, QString::fromLatin1(u_errorName(status)))
                    .arg(parseError.offset));
    return Error(QString::fromUtf16(kCocoaErrorDomain), RegularExpression::kInvalidPatternError,
                 std::move(info));
}

// Time-out and stack overflow get codes of their own, so callers can tell a pattern that is too
// costly from other failures, which share one code and carry ICU's name for the status.
Error matchingError(UErrorCode status) {
    qint64 code = RegularExpression::kMatchingFailedError;
    QString description = QStringLiteral("Matching the regular expression failed (%1).")
                              .arg(QString::fromLatin1(u_errorName(status)));
    if (status == U_REGEX_TIME_OUT) {
        code = RegularExpression::kTimeLimitExceededError;
        description = QStringLiteral("Matching the regular expression took too long.");
    } else if (status == U_REGEX_STACK_OVERFLOW) {
        code = RegularExpression::kStackLimitExceededError;
        description = QStringLiteral("Matching the regular expression needed too much memory.");
    }
    return Error::withDescription(QString::fromUtf16(RegularExpression::kErrorDomain), code, description);
}

// Each option sets one bit: caseInsensitive with anchorsMatchLines gives UREGEX_CASE_INSENSITIVE |
// UREGEX_MULTILINE, and no options give 0.
uint32_t icuFlags(const RegularExpression::Options& options) {
    uint32_t flags = 0;
    if (options.caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options.allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options.ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options.dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    return flags;
}

} // namespace

Result<RegularExpression> RegularExpression::create(const QString& pattern, Options options) {
    // ICU's pattern length is a 32-bit count.
    if (pattern.size() > std::numeric_limits<int32_t>::max()) {
        // Just the first 64 units go into the error, which holds the pattern twice: in its info
        // and in its description. The blank UParseError reports offset 0.
        return invalidPatternError(pattern.left(64), U_REGEX_PATTERN_TOO_BIG, UParseError{});
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu_support::toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled)
        return invalidPatternError(pattern, status, parseError);

    // Only a matcher knows the number of groups.
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    if (U_FAILURE(status) || !matcher)
        return invalidPatternError(pattern, status, parseError);

    RegularExpression expression;
    expression.groupCount_ = matcher->groupCount();
    // Hands over ownership without moving the pattern object itself, so the matcher above, which
    // refers to it, stays valid until it is destroyed on return.
    expression.compiled_ = std::move(compiled);
    expression.pattern_ = pattern;
    expression.options_ = options;
    return expression;
}

QString RegularExpression::escapedPattern(const QString& text) {
    static const QString special = QStringLiteral("\\*?+[](){}^$|./#- \t\n\r\f\v");
    QString escaped;
    escaped.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Calls `onMatch(const Match&)` for each match in `range` until it returns false. Answers false (and
// sets `error`) when ICU fails, including on the time and memory limits.
template <typename OnMatch>
bool RegularExpression::forEachMatch(const QString& text, Range range, Error* error,
                                     OnMatch&& onMatch) const {
    if (!compiled_) // a moved-from expression
        return true;
    // ICU's offsets here are 32-bit, so a longer text is refused before any matching and reported
    // as a matching error.
    if (text.size() > std::numeric_limits<int32_t>::max()) {
        setError(error, matchingError(U_INDEX_OUTOFBOUNDS_ERROR));
        return false;
    }
    // For a text of 10 units, {3, 100} becomes {3, 7}, so bounds.end() is 10 and region() is not
    // given an offset past the text.
    const Range bounds = range.clampedTo(text.size());
    // The matcher keeps a reference to this string instead of a copy. It is declared before the
    // matcher so that it is destroyed after it.
    const icu::UnicodeString input = icu_support::aliasUnicode(text);

    UErrorCode status = U_ZERO_ERROR;
    // A matcher carries the state of one search, so each call makes its own and leaves the shared
    // compiled pattern unchanged.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(status));
    // Setting the limits resets the matcher, region included: limits first.
    if (U_SUCCESS(status))
        matcher->setTimeLimit(kMatchTimeLimit, status);
    if (U_SUCCESS(status))
        matcher->setStackLimit(kMatchStackLimit, status);
    if (U_SUCCESS(status))
        matcher->reset(input);
    // With ICU's default bounds, ^ and $ also match at the edges of the region, and look-around
    // does not see the text beyond them.
    if (U_SUCCESS(status))
        matcher->region(bounds.location, bounds.end(), status);

    // find() also answers false when it fails, for instance on the time limit; the status check
    // after the loop tells that from having no more matches.
    while (U_SUCCESS(status) && matcher->find(status)) {
        Match match;
        match.ranges.reserve(groupCount_ + 1);
        // Group 0 is the whole match, hence groupCount_ + 1 entries. "(a)|(b)" on "b" gives {0,
        // 1}, notFound, {0, 1}, because ICU answers -1 for a group that took no part.
        for (int group = 0; group <= groupCount_ && U_SUCCESS(status); ++group) {
            const int32_t start = matcher->start(group, status);
            const int32_t end = matcher->end(group, status);
            match.ranges.append(start < 0 ? Range::notFound() : Range{start, end - start});
        }
        // The status is checked first, so a match with half-read groups never reaches the
        // callback. A callback that stops the search counts as success.
        if (U_SUCCESS(status) && !onMatch(match))
            return true;
    }
    if (U_FAILURE(status)) {
        setError(error, matchingError(status));
        return false;
    }
    return true;
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(const QString& text, Range range,
                                                                      Error* error) const {
    std::optional<Match> first;
    forEachMatch(text, range, error, [&](const Match& match) {
        // Returning false ends the search after one match. With no match or on failure `first`
        // stays empty, and just the failure sets the error.
        first = match;
        return false;
    });
    return first;
}

QList<RegularExpression::Match> RegularExpression::matches(const QString& text, Range range,
                                                           Error* error) const {
    QList<Match> all;
    const bool ok = forEachMatch(text, range, error, [&](const Match& match) {
        all.append(match);
        return true;
    });
    // Matches found before a failure are dropped, so a partial list is not mistaken for a full
    // one.
    return ok ? all : QList<Match>{};
}

qsizetype RegularExpression::numberOfMatches(const QString& text, Range range, Error* error) const {
    qsizetype count = 0;
    const bool ok = forEachMatch(text, range, error, [&](const Match&) {
        ++count;
        return true;
    });
    return ok ? count : 0;
}

QString RegularExpression::stringByReplacingMatches(const QString& text, const QString& replacementTemplate,
                                                    Error* error) const {
    QString result;
    qsizetype copied = 0;
    const bool ok = forEachMatch(text, kWholeText, error, [&](const Match& match) {
        const Range whole = match.range();
        // Copies the text between the previous match and this one. With "a1b2", pattern "\d" and
        // template "<$0>", the rounds add "a" and "<1>", then "b" and "<2>", with `copied` going
        // from 0 to 2 to 4.
        result += QStringView(text).mid(copied, whole.location - copied);
        result += expandTemplate(text, match, replacementTemplate);
        copied = whole.end();
        return true;
    });
    // A failure part-way gives back the text untouched, not half replaced.
    if (!ok)
        return text;
    result += QStringView(text).mid(copied);
    return result;
}

QString RegularExpression::expandTemplate(const QString& text, const Match& match,
                                          const QString& replacementTemplate) const {
    QString out;
    const qsizetype size = replacementTemplate.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = replacementTemplate.at(i);
        // A backslash makes the next character literal, so "\$1" yields "$1". One at the very end
        // has nothing to escape and is copied as it is.
        if (c == QLatin1Char('\\') && i + 1 < size) {
            out += replacementTemplate.at(++i);
            continue;
        }
        const auto digitAt = [&](qsizetype at) {
            return at < size && replacementTemplate.at(at) >= QLatin1Char('0') &&
                   replacementTemplate.at(at) <= QLatin1Char('9');
        };
        if (c != QLatin1Char('$') || !digitAt(i + 1)) {
            out += c;
            continue;
        }
        // Takes the first digit, then further ones while the number is still an existing group:
        // with one group "$12" is group 1 followed by "2", with twelve it is group 12. Stopping at
        // groupCount_ also keeps a long run of digits from overflowing.
        qsizetype group = replacementTemplate.at(++i).unicode() - '0';
        while (digitAt(i + 1)) {
            const qsizetype longer = group * 10 + (replacementTemplate.at(i + 1).unicode() - '0');
            if (longer > groupCount_)
                break;
            group = longer;
            ++i;
        }
        const Range captured = match.rangeAt(group);
        // A group that took no part in the match adds nothing.
        if (captured.isFound())
            out += QStringView(text).mid(captured.location, captured.length);
    }
    return out;
}

} // namespace fnd
